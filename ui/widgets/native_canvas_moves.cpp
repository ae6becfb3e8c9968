// The canvas's caret and selection: caret stops (grapheme clusters, objects as one stop), the
// seventeen move actions, vertical moves at the caret's x, the mouse (click, Shift+click, drag,
// double click on a word or an object) and the wheel. Every move lands on a caret position
// (within the caret limit, on a code-point boundary) and ends with notify_canvas_selection.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "ui/widgets/native_canvas.h"

namespace qm::widgets {

namespace {

using uikit::Context;

// The code point that starts at `offset` (U+FFFD for a malformed sequence).
UChar32 moves_code_point_at(std::string_view text, std::size_t offset) {
    std::int32_t i = static_cast<std::int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i,
            static_cast<std::int32_t>(text.size()), c);
    return c < 0 ? 0xFFFD : c;
}

// The start of the code point that ends at `offset` (offset > 0).
std::size_t moves_code_point_before(std::string_view text, std::size_t offset) {
    return code_point_floor(text, offset - 1);
}

// `position` lies in an object's range for word selection: start <= position < end.
bool moves_in_object_range(const NativeCanvas& canvas, std::size_t position) {
    return std::any_of(canvas.objects.begin(), canvas.objects.end(), [&](const CanvasObject& o) {
        return o.start <= position && position < o.end;
    });
}

// Collapses the selection at `q` (boundary-clamped).
void moves_collapse(NativeCanvas& canvas, std::size_t q) {
    q = canvas_boundary_clamp(canvas, q);
    canvas.edit.selected_range = {q, q};
    canvas.edit.selection_reversed = false;
}

// Moves the caret to `q` (boundary-clamped), keeping the anchor.
void moves_extend(NativeCanvas& canvas, std::size_t q) {
    q = canvas_boundary_clamp(canvas, q);
    const std::size_t a = canvas.anchor();
    canvas.edit.selected_range = {std::min(q, a), std::max(q, a)};
    canvas.edit.selection_reversed = q < a;
}

void moves_collapse_or_extend(NativeCanvas& canvas, std::size_t q, bool extend) {
    if (extend)
        moves_extend(canvas, q);
    else
        moves_collapse(canvas, q);
}

// The last layout line whose start is at or before `offset` (the first when it precedes it).
const LayoutLine& moves_line_of(const CanvasLayout& layout, std::size_t offset) {
    const LayoutLine* found = &layout.lines.front();
    for (const LayoutLine& line : layout.lines) {
        if (line.start <= offset)
            found = &line;
    }
    return *found;
}

// The caret and selection moves, in the order of the key table.
enum class CanvasMove : std::uint8_t {
    Left,
    Right,
    SelectLeft,
    SelectRight,
    Up,
    Down,
    SelectUp,
    SelectDown,
    Home,
    End,
    SelectHome,
    SelectEnd,
    DocumentHome,
    DocumentEnd,
    SelectDocumentHome,
    SelectDocumentEnd,
    SelectAll,
};

struct CanvasMoveName {
    std::string_view name;
    CanvasMove move;
};

constexpr std::array<CanvasMoveName, 17> kCanvasMoveNames = {{
    {clip_native_canvas::Left::kActionName, CanvasMove::Left},
    {clip_native_canvas::Right::kActionName, CanvasMove::Right},
    {clip_native_canvas::SelectLeft::kActionName, CanvasMove::SelectLeft},
    {clip_native_canvas::SelectRight::kActionName, CanvasMove::SelectRight},
    {clip_native_canvas::Up::kActionName, CanvasMove::Up},
    {clip_native_canvas::Down::kActionName, CanvasMove::Down},
    {clip_native_canvas::SelectUp::kActionName, CanvasMove::SelectUp},
    {clip_native_canvas::SelectDown::kActionName, CanvasMove::SelectDown},
    {clip_native_canvas::Home::kActionName, CanvasMove::Home},
    {clip_native_canvas::End::kActionName, CanvasMove::End},
    {clip_native_canvas::SelectHome::kActionName, CanvasMove::SelectHome},
    {clip_native_canvas::SelectEnd::kActionName, CanvasMove::SelectEnd},
    {clip_native_canvas::DocumentHome::kActionName, CanvasMove::DocumentHome},
    {clip_native_canvas::DocumentEnd::kActionName, CanvasMove::DocumentEnd},
    {clip_native_canvas::SelectDocumentHome::kActionName, CanvasMove::SelectDocumentHome},
    {clip_native_canvas::SelectDocumentEnd::kActionName, CanvasMove::SelectDocumentEnd},
    {clip_native_canvas::SelectAll::kActionName, CanvasMove::SelectAll},
}};

// Home or End on the caret's layout line; false without a laid-out line.
bool moves_line_edge(NativeCanvas& canvas, bool end, bool extend, uikit::TextSystem& text_system) {
    canvas_layout_through_offset(canvas, text_system, canvas.caret());
    if (!canvas.layout || canvas.layout->lines.empty())
        return false;
    const LayoutLine& line = moves_line_of(*canvas.layout, canvas.caret());
    moves_collapse_or_extend(canvas, end ? line.end : line.start, extend);
    return true;
}

// Applies one move; false when it did nothing (no layout for the moves that need one).
bool apply_canvas_move(NativeCanvas& canvas, CanvasMove move, Context<NativeCanvas>& cx) {
    const ByteRange sel = canvas.edit.selected_range;
    switch (move) {
        case CanvasMove::Left:
            moves_collapse(canvas, sel.empty() ? previous_caret_stop(canvas) : sel.start);
            return true;
        case CanvasMove::Right:
            moves_collapse(canvas, sel.empty() ? next_caret_stop(canvas) : sel.end);
            return true;
        case CanvasMove::SelectLeft:
            moves_extend(canvas, previous_caret_stop(canvas));
            return true;
        case CanvasMove::SelectRight:
            moves_extend(canvas, next_caret_stop(canvas));
            return true;
        case CanvasMove::Up:
        case CanvasMove::Down:
        case CanvasMove::SelectUp:
        case CanvasMove::SelectDown:
            move_caret_vertically(
                canvas, move == CanvasMove::Up || move == CanvasMove::SelectUp ? -1 : 1,
                move == CanvasMove::SelectUp || move == CanvasMove::SelectDown, cx);
            return false;  // notified by the vertical move itself
        case CanvasMove::Home:
            return moves_line_edge(canvas, false, false, cx.app().text_system());
        case CanvasMove::End:
            return moves_line_edge(canvas, true, false, cx.app().text_system());
        case CanvasMove::SelectHome:
            return moves_line_edge(canvas, false, true, cx.app().text_system());
        case CanvasMove::SelectEnd:
            return moves_line_edge(canvas, true, true, cx.app().text_system());
        case CanvasMove::DocumentHome:
            moves_collapse(canvas, 0);
            return true;
        case CanvasMove::DocumentEnd:
            moves_collapse(canvas, canvas_caret_limit(canvas));
            return true;
        case CanvasMove::SelectDocumentHome: {
            const std::size_t a = canvas_boundary_clamp(canvas, canvas.anchor());
            canvas.edit.selected_range = {0, a};
            canvas.edit.selection_reversed = a != 0;
            return true;
        }
        case CanvasMove::SelectDocumentEnd:
            moves_extend(canvas, canvas_caret_limit(canvas));
            return true;
        case CanvasMove::SelectAll:
            canvas.edit.selected_range = {0, canvas_caret_limit(canvas)};
            canvas.edit.selection_reversed = false;
            return true;
    }
    return false;
}

// The cached layout laid out down past a window point (for a hit test).
void moves_lay_out_to_point(NativeCanvas& canvas, uikit::Point p, Context<NativeCanvas>& cx) {
    if (canvas.bounds)
        canvas_layout_through_y(canvas, cx.app().text_system(),
                                p.y - canvas.bounds->origin.y + canvas.scroll_y);
}

// The object item of the layout under a window point (double click), if any.
const LayoutObjectItem* moves_object_item_at(const NativeCanvas& canvas, uikit::Point p) {
    if (!canvas.bounds || !canvas.layout)
        return nullptr;
    for (const LayoutItem& item : canvas.layout->items) {
        const auto* object = std::get_if<LayoutObjectItem>(&item);
        if (object == nullptr)
            continue;
        const float x = object->x + canvas.bounds->origin.x;
        const float y = object->y + canvas.bounds->origin.y - canvas.scroll_y;
        if (x <= p.x && p.x <= x + object->width && y <= p.y && p.y <= y + object->height)
            return object;
    }
    return nullptr;
}

}  // namespace

std::size_t canvas_caret_limit(const NativeCanvas& canvas) {
    const std::string& text = canvas.edit.text;
    if (canvas.terminal_newline && !text.empty() && text.back() == '\n')
        return text.size() - 1;
    return text.size();
}

std::size_t canvas_boundary_clamp(const NativeCanvas& canvas, std::size_t position) {
    return code_point_floor(canvas.edit.text, std::min(position, canvas_caret_limit(canvas)));
}

std::size_t previous_caret_stop(const NativeCanvas& canvas) {
    const std::size_t caret = canvas.caret();
    std::size_t p = previous_grapheme_boundary(canvas.edit.text, caret);
    for (const CanvasObject& o : canvas.objects) {
        if (o.start < caret && o.start > p)
            p = o.start;
        if (o.end < caret && o.end > p)
            p = o.end;
    }
    for (const CanvasObject& o : canvas.objects) {
        if (o.start < p && p < o.end) {
            p = o.start;
            break;
        }
    }
    return std::min(p, canvas_caret_limit(canvas));
}

std::size_t next_caret_stop(const NativeCanvas& canvas) {
    const std::size_t caret = canvas.caret();
    std::size_t n = next_grapheme_boundary(canvas.edit.text, caret);
    for (const CanvasObject& o : canvas.objects) {
        if (o.start > caret && o.start < n)
            n = o.start;
        if (o.end > caret && o.end < n)
            n = o.end;
    }
    for (const CanvasObject& o : canvas.objects) {
        if (o.start < n && n < o.end) {
            n = o.end;
            break;
        }
    }
    return std::min(n, canvas_caret_limit(canvas));
}

void move_canvas_caret(NativeCanvas& canvas, const uikit::Action& action,
                       Context<NativeCanvas>& cx) {
    if (canvas.composing())
        return;
    const auto found =
        std::find_if(kCanvasMoveNames.begin(), kCanvasMoveNames.end(),
                     [&](const CanvasMoveName& m) { return m.name == action.name(); });
    if (found == kCanvasMoveNames.end())
        return;
    if (apply_canvas_move(canvas, found->move, cx))
        notify_canvas_selection(canvas, cx);
}

void move_caret_vertically(NativeCanvas& canvas, int direction, bool extend,
                           Context<NativeCanvas>& cx) {
    if (canvas.composing() || !canvas.layout || canvas.layout->lines.empty())
        return;
    // The caret's line and the one after it laid out (a long text's layout may hold only its
    // first lines).
    uikit::TextSystem& text_system = cx.app().text_system();
    canvas_layout_through_offset(canvas, text_system, canvas.caret());
    const LayoutLine& caret_line = moves_line_of(*canvas.layout, canvas.caret());
    if (&caret_line == &canvas.layout->lines.back() && !canvas.layout->complete())
        canvas_layout_through_offset(canvas, text_system, *canvas.layout->rest);
    const CanvasLayout& layout = *canvas.layout;
    const LayoutLine& line = moves_line_of(layout, canvas.caret());
    const CanvasCaretPoint at = canvas_caret_point(layout, canvas.edit.text, canvas.caret(), line);
    std::size_t v = 0;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        if (layout.lines[i].top == at.top) {
            v = i;
            break;
        }
    }
    const auto last = static_cast<std::int64_t>(layout.lines.size()) - 1;
    auto target = static_cast<std::size_t>(
        std::clamp(static_cast<std::int64_t>(v) + direction, std::int64_t{0}, last));
    if (!layout.cells.empty()) {
        // In and around tables the lines of a row's cells stand side by side: the line to go to
        // is the nearest one above or below the caret's line that takes the caret's x (a line
        // outside tables, or one of the cell whose column holds x).
        const float bottom = line.top + line.height;
        std::optional<std::size_t> nearest;
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            const LayoutLine& candidate = layout.lines[i];
            const bool beyond = direction > 0 ? candidate.top >= bottom - 0.5f
                                              : candidate.top + candidate.height <= line.top + 0.5f;
            const bool takes_x =
                !candidate.cell_columns ||
                (candidate.cell_columns->first <= at.x && at.x < candidate.cell_columns->second);
            if (!beyond || !takes_x)
                continue;
            if (!nearest || (direction > 0 ? candidate.top < layout.lines[*nearest].top
                                           : candidate.top > layout.lines[*nearest].top))
                nearest = i;
        }
        // With none the caret stays on its line.
        target = nearest ? *nearest : static_cast<std::size_t>(&line - layout.lines.data());
    }
    const LayoutLine& to = layout.lines[target];
    const std::size_t q =
        canvas_offset_for_point(layout, canvas.edit.text, at.x, to.top + to.height * 0.5f);
    moves_collapse_or_extend(canvas, q, extend);
    notify_canvas_selection(canvas, cx);
}

void notify_canvas_selection(NativeCanvas& canvas, Context<NativeCanvas>& cx) {
    if (canvas.history) {
        CanvasEditState state = snapshot_text_state(canvas.edit);
        normalize_snapshot_selection(state);
        TextUndoHistory& history = *canvas.history;
        if (!history.last_state || history.last_state->text != state.text) {
            reset_text_history(history, std::move(state));
        } else {
            if (history.last_state->selected_range != state.selected_range ||
                history.last_state->selection_reversed != state.selection_reversed)
                history.last_time.reset();
            history.last_state = std::move(state);
        }
    }
    canvas.reveal_caret = true;
    cx.emit(NativeCanvasEvent{.kind = NativeCanvasEvent::Kind::SelectionChanged});
    cx.notify();
}

void set_canvas_selection(NativeCanvas& canvas, std::size_t start, std::size_t end, bool reversed,
                          Context<NativeCanvas>& cx) {
    if (canvas.composing())
        return;
    auto place = [&canvas](std::size_t p) {
        p = canvas_boundary_clamp(canvas, p);
        for (const CanvasObject& o : canvas.objects) {
            if (o.start < p && p < o.end)
                return o.start;
        }
        return p;
    };
    const std::size_t a = place(start);
    const std::size_t b = place(end);
    canvas.edit.selected_range = {std::min(a, b), std::max(a, b)};
    canvas.edit.selection_reversed = reversed && a != b;
    canvas.reveal_caret = true;
    cx.notify();
}

ByteRange canvas_word_at(const NativeCanvas& canvas, std::size_t position) {
    const std::string_view text = canvas.edit.text;
    const std::size_t p = code_point_floor(text, position);
    auto stops_word = [&](std::size_t at) {
        return u_isUWhiteSpace(moves_code_point_at(text, at)) || moves_in_object_range(canvas, at);
    };
    std::size_t start = p;
    while (start > 0) {
        const std::size_t before = moves_code_point_before(text, start);
        if (stops_word(before))
            break;
        start = before;
    }
    std::size_t end = p;
    while (end < text.size() && !stops_word(end))
        end += std::max<std::size_t>(U8_LENGTH(moves_code_point_at(text, end)), 1);
    end = std::min(end, text.size());
    return {start, end};
}

void canvas_mouse_down(NativeCanvas& canvas, const uikit::MouseDownEvent& event,
                       uikit::Window& window, Context<NativeCanvas>& cx) {
    window.focus(canvas.focus_handle);
    if (canvas.composing())
        return;
    moves_lay_out_to_point(canvas, event.position, cx);
    const std::size_t p =
        canvas_offset_for_window_point(canvas, event.position.x, event.position.y);
    canvas.drag_selecting = true;
    moves_collapse_or_extend(canvas, p, event.modifiers.shift);
    if (event.click_count > 1) {
        if (const LayoutObjectItem* object = moves_object_item_at(canvas, event.position)) {
            canvas.edit.selected_range = {canvas_boundary_clamp(canvas, object->start),
                                          canvas_boundary_clamp(canvas, object->end)};
        } else {
            const ByteRange word = canvas_word_at(canvas, canvas.caret());
            canvas.edit.selected_range = {canvas_boundary_clamp(canvas, word.start),
                                          canvas_boundary_clamp(canvas, word.end)};
        }
        canvas.edit.selection_reversed = false;
        canvas.drag_selecting = false;
    }
    notify_canvas_selection(canvas, cx);
}

void canvas_mouse_move(NativeCanvas& canvas, const uikit::MouseMoveEvent& event, uikit::Window&,
                       Context<NativeCanvas>& cx) {
    if (!canvas.drag_selecting || event.pressed_button != uikit::MouseButton::Left ||
        canvas.composing())
        return;
    if (canvas.bounds) {
        if (event.position.y < canvas.bounds->top())
            canvas.scroll_y = std::max(canvas.scroll_y - 16.0f, 0.0f);
        else if (event.position.y > canvas.bounds->bottom())
            canvas.scroll_y += 16.0f;
    }
    moves_lay_out_to_point(canvas, event.position, cx);
    moves_extend(canvas,
                 canvas_offset_for_window_point(canvas, event.position.x, event.position.y));
    notify_canvas_selection(canvas, cx);
}

void canvas_mouse_up(NativeCanvas& canvas, const uikit::MouseUpEvent&, uikit::Window&,
                     Context<NativeCanvas>&) {
    canvas.drag_selecting = false;
}

void canvas_scroll_wheel(NativeCanvas& canvas, const uikit::ScrollWheelEvent& event,
                         uikit::Window& window, Context<NativeCanvas>& cx) {
    if (!canvas.layout)
        return;
    canvas.reveal_caret = false;
    const float dy = event.delta.pixel_delta(canvas.theme.typography.font_size + 6.0f).y;
    const float viewport = canvas.bounds ? canvas.bounds->size.height : canvas.min_height;
    // The lines down past the view's new bottom laid out, so that the clamp below is the one
    // the whole layout gives.
    canvas_layout_through_y(canvas, cx.app().text_system(),
                            std::max(canvas.scroll_y - dy, 0.0f) + viewport);
    const float max_scroll = std::max(canvas.layout->height - viewport, 0.0f);
    canvas.scroll_y = std::clamp(canvas.scroll_y - dy, 0.0f, max_scroll);
    window.stop_propagation();
    cx.notify();
}

}  // namespace qm::widgets
