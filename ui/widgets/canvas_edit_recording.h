#pragma once
// What a rich text canvas adds to the shared editing core (text_edit.h): its formatting lists
// (inline style spans, embedded objects, block attributes) follow every edit by byte range, its
// undo history records every edit, and listeners hear of every applied change.
//
// - Every edit range is widened so that it never begins or ends inside an embedded object and,
//   in a rich document, never takes in the line feed that ends the text.
// - While the input method composes, the lists are not rewritten per keystroke: the edits are
//   gathered in one pending region (old bytes -> new bytes), through which list positions are
//   read, and applied and recorded once, as one Composition edit, when the composition ends.
// - apply_canvas_edit is the one routine that applies a finished edit to the lists, records it
//   and tells the listeners.
//
// The canvas's record types are its own: the lists hold any Span, Object and Block with
// `std::size_t start, end` members; everything else in them is copied unchanged. What the
// recording asks of the canvas around an edit (its clock, its event, its layout and redraw) is
// the CanvasEditHost it is handed. UI thread, inside an update of the canvas.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_undo_history.h"

namespace qm::widgets {

// The composition edit not yet applied to the lists: bytes old_start..old_end of the recorded
// coordinates (the text after the last applied edit) became new_start..new_end of the current
// text. new_start always equals old_start.
struct PendingRegion {
    std::size_t old_start = 0;
    std::size_t old_end = 0;
    std::size_t new_start = 0;
    std::size_t new_end = 0;

    bool operator==(const PendingRegion&) const = default;
};

// A range's start at recorded offset x, in current offsets.
std::size_t map_region_start(const PendingRegion& region, std::size_t x);
// A range's end at recorded offset x, in current offsets.
std::size_t map_region_end(const PendingRegion& region, std::size_t x);
// The region grown by an edit that replaced current bytes `edit` with `inserted_length` bytes:
// it covers every edit since it opened, in both coordinate systems.
PendingRegion extend_pending_region(const PendingRegion& region, ByteRange edit,
                                    std::size_t inserted_length);

// Sent to the canvas's listeners after an applied edit that changed the text: the inserted
// text and the replaced range in offsets of the text before the edit.
struct TextEdited {
    std::string text;
    std::size_t start = 0;
    std::size_t old_end = 0;

    bool operator==(const TextEdited&) const = default;
};

// The canvas around an edit.
class CanvasEditHost {
public:
    virtual ~CanvasEditHost() = default;
    // The monotonic clock edits are stamped with.
    virtual EditTimestamp now() = 0;
    // Delivers TextEdited to the canvas's subscribers.
    virtual void emit_text_edited(TextEdited event) = 0;
    // The text (or its composition) changed: drop the cached layout.
    virtual void drop_layout() = 0;
    virtual void request_redraw() = 0;
};

// The fields of a canvas the recording reads and writes.
template <class Span, class Object, class Block>
struct CanvasEditCore {
    TextEditState edit;
    // Inserted line breaks become spaces.
    bool single_line = false;
    // The line feed that ends the text is protected.
    bool terminal_newline = false;
    std::vector<Span> spans;
    std::vector<Object> objects;  // each range is one indivisible object
    std::vector<Block> blocks;
    std::optional<PendingRegion> composition;
    // Absent: the canvas records no undo.
    std::optional<TextUndoHistory> history;
    // The state when the open composition began (kept only with an undo history).
    std::optional<TextStateSnapshot> pre_edit;
    // The kind the next plain replace records (the paste action sets Paste); reset after it.
    EditKind edit_kind = EditKind::Typing;
    // The text after the last applied edit (the coordinates of the lists).
    std::string text_copy;
    // Raised by every change of the text.
    std::uint64_t revision = 0;
    // Bring the caret into view at the next layout pass.
    bool reveal_caret = false;
};

// The object ranges as an edit sees them now: stored, or shifted through the pending region
// (objects the region overlaps are left out).
struct ObjectRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

// `start`..`end` made safe: capped below a protected final line feed, and moved off the inside
// of every object (a range end inside one widens to the object's edge; a caret inside one goes
// to its start).
ByteRange widen_edit_range(std::string_view text, bool terminal_newline,
                           std::span<const ObjectRange> objects, std::size_t start,
                           std::size_t end);

// Walks the object runs of the edit region `region`, yielding each run that survives it as a
// new copy: runs after the replaced range shifted, runs before it unchanged, runs it overlaps
// dropped.
template <class Object>
class ObjectRunCursor {
public:
    ObjectRunCursor(std::span<const Object> runs, PendingRegion region)
        : runs_(runs), region_(region) {}
    std::optional<Object> next_shifted_object_run() {
        while (index_ < runs_.size()) {
            const Object& run = runs_[index_++];
            if (run.start >= region_.old_end) {
                Object copy = run;
                copy.start = run.start - region_.old_end + region_.new_end;
                copy.end = run.end - region_.old_end + region_.new_end;
                return copy;
            }
            if (run.end <= region_.old_start)
                return run;
        }
        return std::nullopt;
    }

private:
    std::span<const Object> runs_;
    PendingRegion region_;
    std::size_t index_ = 0;
};

namespace detail {

template <class Span, class Object, class Block>
std::vector<ObjectRange> current_object_ranges(const CanvasEditCore<Span, Object, Block>& c) {
    std::vector<ObjectRange> out;
    out.reserve(c.objects.size());
    for (const Object& run : c.objects) {
        if (!c.composition) {
            out.push_back({run.start, run.end});
        } else if (run.start >= c.composition->old_end) {
            const PendingRegion& r = *c.composition;
            out.push_back({run.start - r.old_end + r.new_end, run.end - r.old_end + r.new_end});
        } else if (run.end <= c.composition->old_start) {
            out.push_back({run.start, run.end});
        }
    }
    return out;
}

template <class Item>
std::vector<Item> remap_ranges(const std::vector<Item>& items, const PendingRegion& region) {
    std::vector<Item> out;
    out.reserve(items.size());
    for (const Item& item : items) {
        Item copy = item;
        copy.start = map_region_start(region, item.start);
        copy.end = map_region_end(region, item.end);
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace detail

// The target range of an edit on the canvas: the core's target, then widened.
template <class Span, class Object, class Block>
ByteRange canvas_edit_range(const CanvasEditCore<Span, Object, Block>& canvas,
                            std::optional<Utf16Range> range) {
    const ByteRange r = edit_target_range(canvas.edit, range);
    const std::vector<ObjectRange> objects = detail::current_object_ranges(canvas);
    return widen_edit_range(canvas.edit.text, canvas.terminal_newline, objects, r.start, r.end);
}

// Applies a finished edit (the text, selection and composition already hold its result): the
// edit is recorded when `before` is given and the canvas has an undo history, the lists follow
// it, and the listeners hear of it when the text changed.
template <class Span, class Object, class Block>
void apply_canvas_edit(CanvasEditCore<Span, Object, Block>& canvas, CanvasEditHost& host,
                       std::size_t start, std::size_t old_end, std::string inserted,
                       std::optional<TextStateSnapshot> before, EditKind kind) {
    TextStateSnapshot after = snapshot_text_state(canvas.edit);
    const bool changed = !before || before->text != after.text;
    if (before && canvas.history) {
        record_text_edit(*canvas.history, std::move(*before), std::move(after), start, old_end,
                         inserted, kind, host.now());
    }
    const PendingRegion region{start, old_end, start, start + inserted.size()};
    canvas.spans = detail::remap_ranges(canvas.spans, region);
    std::vector<Object> objects;
    objects.reserve(canvas.objects.size());
    ObjectRunCursor<Object> cursor(canvas.objects, region);
    while (std::optional<Object> run = cursor.next_shifted_object_run())
        objects.push_back(std::move(*run));
    canvas.objects = std::move(objects);
    canvas.blocks = detail::remap_ranges(canvas.blocks, region);
    canvas.text_copy = canvas.edit.text;
    ++canvas.revision;
    host.drop_layout();
    canvas.reveal_caret = true;
    if (changed)
        host.emit_text_edited(TextEdited{std::move(inserted), start, old_end});
    host.request_redraw();
}

// Applies and records the open composition as one Composition edit; nothing without one.
template <class Span, class Object, class Block>
void close_pending_region(CanvasEditCore<Span, Object, Block>& canvas, CanvasEditHost& host) {
    if (!canvas.composition)
        return;
    const PendingRegion region = *std::exchange(canvas.composition, std::nullopt);
    canvas.edit.marked_range.reset();
    const std::string_view text = canvas.edit.text;
    std::string inserted;
    if (region.new_start <= region.new_end && region.new_end <= text.size() &&
        code_point_floor(text, region.new_start) == region.new_start &&
        code_point_floor(text, region.new_end) == region.new_end)
        inserted = std::string(text.substr(region.new_start, region.new_end - region.new_start));
    std::optional<TextStateSnapshot> before = std::exchange(canvas.pre_edit, {});
    apply_canvas_edit(canvas, host, region.old_start, region.old_end, std::move(inserted),
                      std::move(before), EditKind::Composition);
}

// The input method's commit, or a plain insertion (the canvas's keys and actions call it too).
template <class Span, class Object, class Block>
void canvas_replace_utf16_range(CanvasEditCore<Span, Object, Block>& canvas, CanvasEditHost& host,
                                std::optional<Utf16Range> range, std::string_view new_text) {
    if (canvas.edit.read_only)
        return;
    std::string inserted = normalize_inserted_text(canvas.single_line, new_text);
    const ByteRange r = canvas_edit_range(canvas, range);
    if (canvas.composition) {
        canvas.composition = extend_pending_region(*canvas.composition, r, inserted.size());
        (void)replace_text_range(canvas.edit, r, inserted);
        close_pending_region(canvas, host);
        return;
    }
    std::optional<TextStateSnapshot> before;
    if (canvas.history) {
        before = std::exchange(canvas.pre_edit, {});
        if (!before)
            before = snapshot_text_state(canvas.edit);
    }
    EditKind kind = canvas.edit_kind;
    if (kind == EditKind::Typing && inserted.empty())
        kind = EditKind::Deletion;
    canvas.edit_kind = EditKind::Typing;
    (void)replace_text_range(canvas.edit, r, inserted);
    apply_canvas_edit(canvas, host, r.start, r.end, std::move(inserted), std::move(before), kind);
}

// The input method's composition update: the text changes, the lists wait for the region to
// close.
template <class Span, class Object, class Block>
void canvas_replace_and_mark_utf16_range(CanvasEditCore<Span, Object, Block>& canvas,
                                         CanvasEditHost& host, std::optional<Utf16Range> range,
                                         std::string_view new_text,
                                         std::optional<Utf16Range> selected) {
    if (canvas.edit.read_only)
        return;
    const std::string inserted = normalize_inserted_text(canvas.single_line, new_text);
    const ByteRange r = canvas_edit_range(canvas, range);
    if (canvas.composition) {
        canvas.composition = extend_pending_region(*canvas.composition, r, inserted.size());
    } else {
        if (canvas.history)
            canvas.pre_edit = snapshot_text_state(canvas.edit);
        canvas.composition = PendingRegion{r.start, r.end, r.start, r.start + inserted.size()};
    }
    (void)replace_and_mark_text_range(canvas.edit, r, inserted, selected);
    ++canvas.revision;
    host.drop_layout();
    canvas.reveal_caret = true;
    host.request_redraw();
}

// Ends the composition keeping its text, and applies it.
template <class Span, class Object, class Block>
void canvas_commit_marked_text(CanvasEditCore<Span, Object, Block>& canvas, CanvasEditHost& host) {
    canvas.edit.marked_range.reset();
    close_pending_region(canvas, host);
}

}  // namespace qm::widgets
