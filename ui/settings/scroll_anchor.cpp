#include "ui/settings/scroll_anchor.h"

#include <cmath>
#include <utility>

#include "uikit/window.h"

namespace qm {
namespace {

// The memory of the kept column whose content is being laid out (the UI thread's; a column
// inside another keeps its own while its content is laid out).
thread_local ScrollAnchorMemory* g_laying_out = nullptr;

// The row the user holds in this frame: the one with the focus, else the one under the pointer.
const ScrollAnchorMemory::Mark* held_mark(const ScrollAnchorMemory& memory) {
    const ScrollAnchorMemory::Mark* pointed = nullptr;
    for (const ScrollAnchorMemory::Mark& mark : memory.marks) {
        if (mark.hold == ScrollAnchorHold::Focus)
            return &mark;
        if (mark.hold == ScrollAnchorHold::Pointer && pointed == nullptr)
            pointed = &mark;
    }
    return pointed;
}

// A row: no box of its own; it notes its layout in the column being laid out.
class ScrollAnchorMarkElement final : public uikit::Element {
public:
    ScrollAnchorMarkElement(uikit::AnyElement row, std::string id, ScrollAnchorHold hold)
        : row_(std::move(row)), id_(std::move(id)), hold_(hold) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        const uikit::LayoutId layout = row_.request_layout(window, app);
        if (g_laying_out != nullptr)
            g_laying_out->marks.push_back({id_, hold_, layout});
        return layout;
    }
    void prepaint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        row_.prepaint(window, app);
    }
    void paint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        row_.paint(window, app);
    }

private:
    uikit::AnyElement row_;
    std::string id_;
    ScrollAnchorHold hold_;
};

// The scrolling div: its box is the div's own.
class ScrollAnchorKeeper final : public uikit::Element {
public:
    ScrollAnchorKeeper(uikit::AnyElement scroller, uikit::ScrollHandle handle,
                       std::shared_ptr<ScrollAnchorMemory> memory, std::string context)
        : scroller_(std::move(scroller)),
          handle_(std::move(handle)),
          memory_(std::move(memory)),
          context_(std::move(context)) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        memory_->marks.clear();
        struct Restore {
            ScrollAnchorMemory* outer;
            ~Restore() { g_laying_out = outer; }
        } restore{std::exchange(g_laying_out, memory_.get())};
        return scroller_.request_layout(window, app);
    }

    void prepaint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override {
        ScrollAnchorMemory& memory = *memory_;
        const ScrollAnchorMemory::Mark* held = held_mark(memory);
        std::optional<float> top;
        if (held != nullptr)
            top = window.layout_bounds(held->layout).origin.y - bounds.origin.y;
        const uikit::Point offset = handle_.offset();
        // The same row held in the same column that nothing scrolled since the frame before:
        // what changed above it moves the offset by as much, so the row stays where it was. A
        // column of another width has reflowed; one that only lost or gained height at its
        // bottom (the status bar under it taking a second line) has not.
        if (top && memory.drawn && memory.held_id == held->id && memory.context == context_ &&
            memory.viewport.width == bounds.size.width && memory.offset == offset &&
            !handle_.has_pending_scroll() && std::isfinite(*top)) {
            const float moved = *top - memory.held_top;
            if (std::abs(moved) > 0.01f)
                handle_.set_offset(uikit::Point{offset.x, offset.y - moved});
        }
        scroller_.prepaint(window, app);

        memory.held_id = held != nullptr ? std::optional<std::string>(held->id) : std::nullopt;
        memory.held_top = top.value_or(0);
        memory.offset = handle_.offset();
        memory.viewport = bounds.size;
        memory.context = context_;
        memory.drawn = true;
        memory.marks.clear();
    }

    void paint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        scroller_.paint(window, app);
    }

private:
    uikit::AnyElement scroller_;
    uikit::ScrollHandle handle_;
    std::shared_ptr<ScrollAnchorMemory> memory_;
    std::string context_;
};

}  // namespace

uikit::AnyElement keep_scroll_anchor(uikit::AnyElement scroller, uikit::ScrollHandle handle,
                                     std::shared_ptr<ScrollAnchorMemory> memory,
                                     std::string context) {
    return uikit::AnyElement(ScrollAnchorKeeper(std::move(scroller), std::move(handle),
                                                std::move(memory), std::move(context)));
}

uikit::AnyElement scroll_anchor_mark(uikit::AnyElement row, std::string id, ScrollAnchorHold hold) {
    return uikit::AnyElement(ScrollAnchorMarkElement(std::move(row), std::move(id), hold));
}

}  // namespace qm
