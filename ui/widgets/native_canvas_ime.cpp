/*
 * Connects the input method to a text canvas and translates between text offsets and points on
 * screen. The handler holds the canvas weakly and looks it up on each call; queries read its edit
 * state or layout, while text changes go through NativeCanvasEditHost into the same recording core
 * as key edits. Outside the handler's interface offsets are bytes; they become UTF-16 where they
 * meet the input method. The geometry functions need a layout and the bounds of the canvas, and
 * fall back to fixed answers without them.
 */
#include "ui/widgets/native_canvas_ime.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/widgets/canvas_edit_recording.h"
#include "ui/widgets/native_canvas_edit.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::widgets {

namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// The weak handle means that whoever keeps the handler does not keep the canvas alive. Once the
// canvas is gone, queries answer nullopt and edits do nothing.
class ImeCanvasInputHandler final : public uikit::InputHandler {
public:
    explicit ImeCanvasInputHandler(uikit::WeakEntity<NativeCanvas> canvas)
        : canvas_(std::move(canvas)) {}

    std::optional<std::string> text_for_range(Utf16Range range,
                                              std::optional<Utf16Range>& adjusted_range, Window&,
                                              App& app) override {
        const auto canvas = canvas_.upgrade();
        if (!canvas)
            return std::nullopt;
        Utf16Range adjusted;
        std::string text = canvas_text_for_range(app.read(*canvas), range, adjusted);
        // Written only when the canvas still exists; on the early return above the caller's value
        // stays as it was.
        adjusted_range = adjusted;
        return text;
    }
    std::optional<Utf16Selection> selected_text_range(Window&, App& app) override {
        const auto canvas = canvas_.upgrade();
        if (!canvas)
            return std::nullopt;
        return canvas_selected_utf16_range(app.read(*canvas));
    }
    std::optional<Utf16Range> marked_text_range(Window&, App& app) override {
        const auto canvas = canvas_.upgrade();
        if (!canvas)
            return std::nullopt;
        return canvas_marked_utf16_range(app.read(*canvas));
    }
    void unmark_text(Window&, App& app) override {
        (void)canvas_.update(
            app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) { unmark_canvas_text(c, cx); });
    }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window&,
                               App& app) override {
        (void)canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            // The same entry point that Tab, Enter and Paste use, so committed text follows their
            // rules.
            replace_canvas_text_in_range(c, range, text, cx);
        });
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                        std::optional<Utf16Range> selected, Window&,
                                        App& app) override {
        (void)canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            replace_and_mark_canvas_text(c, range, text, selected, cx);
        });
    }
    std::optional<uikit::Bounds> bounds_for_range(Utf16Range range, uikit::Bounds element_bounds,
                                                  Window& window, App& app) override {
        auto result = canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>&) {
            return canvas_range_bounds(c, range, element_bounds, window);
        });
        // update wraps the answer in a second optional: the outer one is empty when the canvas is
        // gone, the inner one when no bounds are known. Both come out as nullopt.
        return result ? *result : std::nullopt;
    }
    std::optional<std::size_t> character_index_for_point(uikit::Point point, Window& window,
                                                         App& app) override {
        // An update rather than a read, because extending the layout changes the canvas.
        auto result = canvas_.update(app, [&](NativeCanvas& c, Context<NativeCanvas>&) {
            // A long text's layout may hold only its first lines: the point's line first.
            if (c.bounds)
                canvas_layout_through_y(c, window.text_system(),
                                        point.y - c.bounds->origin.y + c.scroll_y);
            // Looked up only after the layout reaches the point; otherwise a point below the lines
            // laid out so far would land on the last of them. With the point at y 300, the canvas
            // at 100 and a scroll of 50, the layout must reach 250.
            return canvas_character_index_for_point(c, point);
        });
        return result ? *result : std::nullopt;
    }

private:
    uikit::WeakEntity<NativeCanvas> canvas_;
};

// The byte range of a layout item.
ByteRange ime_item_range(const LayoutItem& item) {
    return std::visit([](const auto& i) { return ByteRange{i.start, i.end}; }, item);
}
// The horizontal extent of a layout item: x and width.
std::pair<float, float> ime_item_extent(const LayoutItem& item) {
    return std::visit([](const auto& i) { return std::pair<float, float>{i.x, i.width}; }, item);
}

}  // namespace

std::shared_ptr<uikit::InputHandler> make_native_canvas_input_handler(
    uikit::WeakEntity<NativeCanvas> canvas) {
    return std::make_shared<ImeCanvasInputHandler>(std::move(canvas));
}

// ----- The input handler's operations

std::string canvas_text_for_range(const NativeCanvas& canvas, Utf16Range range,
                                  Utf16Range& adjusted) {
    return text_for_utf16_range(canvas.edit, range, adjusted);
}

Utf16Selection canvas_selected_utf16_range(const NativeCanvas& canvas) {
    return selected_utf16_range(canvas.edit);
}

std::optional<Utf16Range> canvas_marked_utf16_range(const NativeCanvas& canvas) {
    return marked_utf16_range(canvas.edit);
}

void replace_and_mark_canvas_text(NativeCanvas& canvas, std::optional<Utf16Range> range,
                                  std::string_view text, std::optional<Utf16Range> selected,
                                  Context<NativeCanvas>& cx) {
    NativeCanvasEditHost host(canvas, cx);
    canvas_replace_and_mark_utf16_range(canvas, host, range, text, selected);
}

void finish_canvas_composition(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    NativeCanvasEditHost host(canvas, cx);
    close_pending_region(canvas, host);
}

void unmark_canvas_text(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    NativeCanvasEditHost host(canvas, cx);
    canvas_commit_marked_text(canvas, host);
}

std::optional<std::size_t> canvas_character_index_for_point(const NativeCanvas& canvas,
                                                            uikit::Point point) {
    // Checked here because canvas_offset_for_window_point answers 0 without bounds, which could
    // not be told from a real hit at the start of the text.
    if (!canvas.bounds)
        return std::nullopt;
    const std::size_t p = canvas_offset_for_window_point(canvas, point.x, point.y);
    // Converts the empty range p..p and keeps its start: in "é!", the caret after "é" is byte 2
    // and UTF-16 index 1.
    return utf8_range_to_utf16(canvas.edit.text, p, p).start;
}

// ----- Geometry

CanvasCaretPoint canvas_caret_point(const CanvasLayout& layout, std::string_view text,
                                    std::size_t offset, const LayoutLine& line) {
    // Clamped so that a line whose item indices reach beyond the list gives a shorter or empty
    // range, not a read out of bounds.
    const std::size_t first = std::min(line.items_start, layout.items.size());
    const std::size_t last = std::min(line.items_end, layout.items.size());
    // Walks backwards so that the later item wins where two meet: with text at 0..4 and an object
    // at 4..5, offset 4 gives the object's left edge.
    for (std::size_t i = last; i > first; --i) {
        const LayoutItem& item = layout.items[i - 1];
        if (const auto* object = std::get_if<LayoutObjectItem>(&item)) {
            if (object->start <= offset && offset <= object->end) {
                // An object has only two caret positions. For one at 4..7, offset 4 is its left
                // edge, while 5, 6 and 7 all give the right edge.
                const float x = offset == object->start ? object->x : object->x + object->width;
                return {x, line.top, line.height};
            }
            continue;
        }
        const auto& run = std::get<LayoutTextItem>(item);
        if (run.start <= offset && offset <= run.end) {
            const float x =
                offset == run.end
                    ? run.x + run.width
                    : run.x + canvas_item_line(layout, text, run).x_for_index(offset - run.start);
            return {x, line.top, line.height};
        }
    }
    // Reached when no item covers the offset, as on an empty line, whose start gives line.x.
    const float x = offset == line.start ? line.x : line.width;
    return {x, line.top, line.height};
}

// Picks a line by y, then a caret position in it by x. The point is in layout coordinates, with
// the canvas's origin and scrolling already applied by the caller. A point below all lines falls
// to the last one.
std::size_t canvas_offset_for_point(const CanvasLayout& layout, std::string_view text, float x,
                                    float y) {
    if (layout.lines.empty())
        return 0;
    // A line of a table cell takes the points of its column only; a point below a cell's last
    // line but within its row goes to that last line.
    const LayoutLine* line = &layout.lines.back();
    const LayoutLine* cell_line = nullptr;
    for (const LayoutLine& candidate : layout.lines) {
        if (candidate.cell_columns) {
            const auto [left, right] = *candidate.cell_columns;
            if (x >= left && x < right && candidate.top <= y) {
                // Remembered, not final: a later line of the same column that also starts at or
                // above y replaces it, which leads to the cell's last line when the point is below
                // its text.
                cell_line = &candidate;
                if (y < candidate.top + candidate.height)
                    break;
            }
            continue;
        }
        if (candidate.top + candidate.height > y) {
            // Take a cell line at 0..20 and a paragraph at 60..80. A point at y 45 in the cell's
            // column is above the paragraph, so the cell line wins; at y 70 the paragraph does.
            line = cell_line != nullptr && y < candidate.top ? cell_line : &candidate;
            // Cleared because the decision is made; otherwise the check after the loop would put
            // the cell line back over the paragraph.
            cell_line = nullptr;
            break;
        }
    }
    // Still set when the loop stopped inside a cell line, or when no ordinary line follows the
    // row.
    if (cell_line != nullptr)
        line = cell_line;
    const std::size_t first = std::min(line->items_start, layout.items.size());
    const std::size_t last = std::min(line->items_end, layout.items.size());
    if (first >= last)
        return line->start;
    std::size_t best = line->start;
    // Starting from the line's own start means a point left of every item gets that offset unless
    // an item edge is closer.
    float best_distance = std::fabs(x - line->x);
    for (std::size_t i = first; i < last; ++i) {
        const LayoutItem& item = layout.items[i];
        const ByteRange range = ime_item_range(item);
        const auto [item_x, width] = ime_item_extent(item);
        if (item_x <= x && x <= item_x + width) {
            // An object at x 10 with width 20 splits at 20: x 19 gives its start, x 20 its end.
            if (std::holds_alternative<LayoutObjectItem>(item))
                return x >= item_x + width * 0.5f ? range.end : range.start;
            // The nearest caret position of the shaped text, its end included (a point over the
            // right half of the last character lands after it).
            const std::size_t local = canvas_item_line(layout, text, std::get<LayoutTextItem>(item))
                                          .closest_index_for_x(x - item_x);
            return range.start + std::min(range.size(), local);
        }
        // Used when x lies in a gap or beyond the ends. If one item ends at 50 and the next begins
        // at 70, x 58 goes to the first one's end, 8 against 12. The strict comparison keeps the
        // earlier candidate on a tie.
        const float to_start = std::fabs(x - item_x);
        if (to_start < best_distance) {
            best = range.start;
            best_distance = to_start;
        }
        const float to_end = std::fabs(x - (item_x + width));
        if (to_end < best_distance) {
            best = range.end;
            best_distance = to_end;
        }
    }
    return best;
}

std::size_t canvas_offset_for_window_point(const NativeCanvas& canvas, float x, float y) {
    if (!canvas.layout || !canvas.bounds)
        return 0;
    const uikit::Bounds& bounds = *canvas.bounds;
    std::size_t p = canvas_offset_for_point(*canvas.layout, canvas.edit.text, x - bounds.origin.x,
                                            y - bounds.origin.y + canvas.scroll_y);
    // Clamped before the object check, so the offset compared below is already a valid boundary.
    p = canvas_boundary_clamp(canvas, p);
    for (const ObjectRange& object : detail::current_object_ranges(canvas)) {
        // Strict on both sides, so the edges of an object stay valid carets: for 4..7, offsets 5
        // and 6 move to 4, while 4 and 7 are kept.
        if (object.start < p && p < object.end)
            return object.start;
    }
    return p;
}

}  // namespace qm::widgets
