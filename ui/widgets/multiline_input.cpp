#include "ui/widgets/multiline_input.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/util/utf.h"
#include "ui/widgets/text_field_keys.h"
#include "ui/widgets/text_input_bridge.h"
#include "uikit/clipboard.h"
#include "uikit/div.h"
#include "uikit/keymap.h"
#include "uikit/text_element.h"

namespace qm::widgets {

namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::Point;
using uikit::Window;

// Marks an App whose keymap holds the field's bindings.
struct MultilineInputBindingsInstalled {};

// The twenty bindings, in their order.
void install_bindings(App& app) {
    app.actions()
        .add_all<clip_multiline::Backspace, clip_multiline::Delete, clip_multiline::Left,
                 clip_multiline::Right, clip_multiline::SelectLeft, clip_multiline::SelectRight,
                 clip_multiline::Up, clip_multiline::Down, clip_multiline::SelectUp,
                 clip_multiline::SelectDown, clip_multiline::Home, clip_multiline::End,
                 clip_multiline::SelectHome, clip_multiline::SelectEnd,
                 clip_multiline::DocumentHome, clip_multiline::DocumentEnd,
                 clip_multiline::SelectAll, clip_multiline::Copy, clip_multiline::Cut,
                 clip_multiline::Paste>();
    const TextFieldBinding table[] = {
        {"backspace", std::make_unique<clip_multiline::Backspace>()},
        {"delete", std::make_unique<clip_multiline::Delete>()},
        {"left", std::make_unique<clip_multiline::Left>()},
        {"right", std::make_unique<clip_multiline::Right>()},
        {"shift-left", std::make_unique<clip_multiline::SelectLeft>()},
        {"shift-right", std::make_unique<clip_multiline::SelectRight>()},
        {"up", std::make_unique<clip_multiline::Up>()},
        {"down", std::make_unique<clip_multiline::Down>()},
        {"shift-up", std::make_unique<clip_multiline::SelectUp>()},
        {"shift-down", std::make_unique<clip_multiline::SelectDown>()},
        {"home", std::make_unique<clip_multiline::Home>()},
        {"end", std::make_unique<clip_multiline::End>()},
        {"shift-home", std::make_unique<clip_multiline::SelectHome>()},
        {"shift-end", std::make_unique<clip_multiline::SelectEnd>()},
        {"ctrl-home", std::make_unique<clip_multiline::DocumentHome>()},
        {"ctrl-end", std::make_unique<clip_multiline::DocumentEnd>()},
        {"ctrl-a", std::make_unique<clip_multiline::SelectAll>()},
        {"ctrl-c", std::make_unique<clip_multiline::Copy>()},
        {"ctrl-x", std::make_unique<clip_multiline::Cut>()},
        {"ctrl-v", std::make_unique<clip_multiline::Paste>()},
    };
    install_text_field_bindings<MultilineInputBindingsInstalled>(app, kMultilineInputKeyContext,
                                                                 table);
}

bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

// The start of the code point that ends at `offset` (offset > 0).
std::size_t code_point_start_before(std::string_view text, std::size_t offset) {
    return utf8_boundary_at_or_before(text, offset - 1);
}

// The run of non-white-space characters around `o`.
ByteRange word_around(std::string_view text, std::size_t o) {
    std::size_t start = o;
    while (start > 0) {
        const std::size_t prev = code_point_start_before(text, start);
        if (is_white_space(decode_utf8_at(text, prev).code_point))
            break;
        start = prev;
    }
    std::size_t end = o;
    while (end < text.size()) {
        const Utf8Char c = decode_utf8_at(text, end);
        if (is_white_space(c.code_point))
            break;
        end += c.length;
    }
    return {start, end};
}

MultilineTextStyle text_style_of(const MultilineInput& input, const uikit::Font& font,
                                 float width) {
    return {font, input.font_size, input.line_height(), input.text_color, std::max(width, 1.0f)};
}

// Brings the field's layout up to the current text and shapes what a viewport `h` px high shows
// (plus the frame's budget), following the caret when asked.
void lay_out(MultilineInput& input, const uikit::Font& font, Bounds bounds, App& app,
             std::size_t budget) {
    const MultilineTextStyle style = text_style_of(input, font, bounds.size.width);
    input.layout.update(input.edit.text, input.edit.marked_range, style);
    const float h = bounds.size.height;
    // Shaping changes row counts and so the tops that the scroll follows: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        keep_caret_in_view(input, input.layout, h);
        if (!input.layout.shape(app.text_system(), input.scroll_y, input.scroll_y + h,
                                input.caret(), round == 0 ? budget : 0))
            break;
    }
    keep_caret_in_view(input, input.layout, h);
}

// The element that draws the field's text (it fills the padded box).
class MultilineTextElement final : public uikit::Element {
public:
    explicit MultilineTextElement(uikit::Entity<MultilineInput> input) : input_(std::move(input)) {}

    uikit::LayoutId request_layout(Window& window, App&) override {
        uikit::Style style;
        style.width = uikit::full();
        style.height = uikit::full();
        return window.request_layout(style, {});
    }

    void prepaint(Bounds bounds, Window& window, App& app) override {
        const uikit::Font font = window.text_style().font;
        input_.update(app, [&](MultilineInput& input, Context<MultilineInput>&) {
            lay_out(input, font, bounds, app, kShapeBudgetBytes);
            if (!input.layout.complete())
                window.request_animation_frame();
            focused_ = input.focus_handle.is_focused(window);
            build_marks(input, bounds, window, app);
        });
    }

    void paint(Bounds bounds, Window& window, App& app) override {
        input_.update(app, [&](MultilineInput& input, Context<MultilineInput>& cx) {
            if (focused_) {
                window.handle_input(
                    input.focus_handle,
                    std::make_shared<TextInputBridge<MultilineInput>>(cx.weak_entity()), bounds);
            }
            window.with_content_mask(uikit::ContentMask{bounds}, [&] {
                for (AnyElement& mark : selection_)
                    mark.paint(window, app);
                const uikit::Bounds clip = window.content_mask().bounds;
                const Point origin{bounds.left(), bounds.top() - input.scroll_y};
                std::string shown;
                input.layout.for_visible_lines(origin, clip, [&](std::size_t line, float) {
                    input.layout.paint_line(line, origin, clip, window);
                    const LineEntry& entry = input.layout.lines()[line];
                    if (!shown.empty())
                        shown += '\n';
                    shown.append(input.edit.text, entry.start, entry.length());
                });
                if (!shown.empty())
                    window.inspector_add_text(shown);
                if (!caret_.is_empty())
                    caret_.paint(window, app);
            });
            input.last_font = input.layout.style().font;
            input.layout_current = true;
            // While pieces wait for shaping the caret's row may still move: keep following it.
            if (input.layout.complete())
                input.scroll_to_caret = false;
            input.last_bounds = bounds;
        });
        listen_release_outside(bounds, window);
    }

private:
    // The selection rows and the caret as boxes, so that they are painted and inspected like
    // any element ("selection.N", "caret").
    void build_marks(const MultilineInput& input, Bounds bounds, Window& window, App& app) {
        selection_.clear();
        caret_ = AnyElement();
        if (!focused_)
            return;
        const MultilineLayout& layout = input.layout;
        const float lh = layout.line_height();
        const ByteRange sel = input.edit.selected_range;
        const Point origin{bounds.left(), bounds.top() - input.scroll_y};
        if (!sel.empty()) {
            layout.for_visible_lines(origin, bounds, [&](std::size_t i, float screen_top) {
                const LineEntry& entry = layout.lines()[i];
                if (!(entry.end >= sel.start && entry.start < sel.end))
                    return;
                const Point a =
                    layout.line_position(i, sel.start > entry.start ? sel.start - entry.start : 0);
                const Point b = layout.line_position(
                    i, std::min(sel.end - std::min(sel.end, entry.start), entry.length()));
                const auto first = std::size_t(std::floor((a.y - entry.top) / lh));
                const auto last = std::size_t(std::floor((b.y - entry.top) / lh));
                for (std::size_t j = first; j <= last; ++j) {
                    const float top = screen_top + float(j) * lh;
                    if (top + lh < bounds.top() || top > bounds.bottom())
                        continue;
                    const float left = j == first ? a.x : 0;
                    const float right = j == last ? std::max(b.x, left + 2) : bounds.size.width;
                    add_mark(selection_, "selection", selection_.size(),
                             {{bounds.left() + left, top}, {right - left, lh}},
                             input.selection_color, window, app);
                }
            });
        } else {
            const Point p = caret_position(layout, input.caret());
            std::vector<AnyElement> one;
            add_mark(one, "caret", std::nullopt,
                     {{bounds.left() + p.x, bounds.top() + p.y - input.scroll_y}, {1, lh}},
                     input.caret_color, window, app);
            caret_ = std::move(one.front());
        }
    }

    static void add_mark(std::vector<AnyElement>& out, std::string name,
                         std::optional<std::size_t> index, Bounds at, uikit::Rgba color,
                         Window& window, App& app) {
        uikit::Div mark = uikit::div();
        if (index)
            mark.id(std::move(name), *index);
        else
            mark.id(std::move(name));
        mark.w(uikit::px(at.size.width)).h(uikit::px(at.size.height)).bg(color);
        AnyElement element(std::move(mark));
        element.prepaint_as_root(at.origin, at.size, window, app);
        out.push_back(std::move(element));
    }

    // A left release anywhere outside the field ends a drag selection.
    void listen_release_outside(Bounds text_area, Window& window) {
        uikit::WeakEntity<MultilineInput> weak = input_.downgrade();
        window.on_mouse_event<uikit::MouseUpEvent>(
            [weak, text_area](const uikit::MouseUpEvent& event, uikit::DispatchPhase phase, Window&,
                              App& app) {
                if (phase != uikit::DispatchPhase::Capture ||
                    event.button != uikit::MouseButton::Left)
                    return;
                (void)weak.update(app, [&](MultilineInput& input, Context<MultilineInput>&) {
                    const Bounds field{
                        {text_area.left() - input.padding_x, text_area.top() - input.padding_y},
                        {text_area.size.width + 2 * input.padding_x,
                         text_area.size.height + 2 * input.padding_y}};
                    if (!field.contains(event.position))
                        input.is_selecting = false;
                });
            });
    }

    uikit::Entity<MultilineInput> input_;
    bool focused_ = false;
    std::vector<AnyElement> selection_;
    AnyElement caret_;
};

// Every caret movement and selection change: follow the caret, repaint.
void moved(MultilineInput& input, Context<MultilineInput>& cx) {
    input.scroll_to_caret = true;
    cx.notify();
}

// The after-step of an edit: the layout no longer matches, the caret is followed, and a change
// of the committed text is announced.
void after_edit(MultilineInput& input, Context<MultilineInput>& cx) {
    input.layout_current = false;
    input.scroll_to_caret = true;
    if (input.edit.text != input.committed_text) {
        input.committed_text = input.edit.text;
        cx.emit(MultilineInputEvent{MultilineInputEvent::Kind::Changed, input.edit.text});
    }
    cx.notify();
}

// Hands a change to an owner that records edits.
void emit_report(std::optional<TextFieldEdit> report, Context<MultilineInput>& cx) {
    if (report)
        cx.emit(std::move(*report));
}

// Inserts `text` unchanged (but for malformed UTF-8) in place of `range` (else the
// composition, else the selection). `before`: the selection before the action began, when the
// action selected what it replaces itself.
void replace(MultilineInput& input, std::optional<Utf16Range> range, std::string_view text,
             Context<MultilineInput>& cx, std::optional<SelectionBefore> before_action = {}) {
    const SelectionBefore before = before_action.value_or(selection_before(input.edit));
    const bool was_composing = input.edit.composing();
    const std::optional<TextReplacement> applied =
        replace_utf16_range(input.edit, range, text, false);
    if (!applied)
        return;
    emit_report(report_replacement(input.reporting, input.edit, *applied, before, was_composing),
                cx);
    after_edit(input, cx);
}

// The logical line's start before the caret: after the last LF strictly before it.
std::size_t line_start_before(std::string_view text, std::size_t caret) {
    if (caret == 0)
        return 0;
    const std::size_t lf = text.rfind('\n', caret - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

// The logical line's end from the caret: its LF (or the text's end), before a CR right there.
std::size_t line_end_after(std::string_view text, std::size_t caret) {
    std::size_t e = text.find('\n', caret);
    if (e == std::string_view::npos)
        e = text.size();
    if (e > 0 && text[e - 1] == '\r')
        --e;
    return e;
}

void vertical_move(MultilineInput& input, int direction, bool extend, Context<MultilineInput>& cx) {
    const MultilineLayout* layout = input.last_layout();
    if (layout == nullptr || layout->lines().empty())
        return;
    const float lh = input.line_height();
    const Point at = caret_position(*layout, input.caret());
    const float target_y = std::max(at.y + float(direction) * lh, 0.0f);
    const std::size_t line = layout->line_at_y(target_y);
    const LineEntry& entry = layout->lines()[line];
    const std::size_t index =
        layout->line_index_at(line, {at.x, std::max(target_y - entry.top, 0.0f)});
    const std::size_t o = entry.start + std::min(index, entry.length());
    if (input.composing())
        return;
    if (extend)
        select_caret_to(input.edit, o);
    else
        move_caret_to(input.edit, o);
    moved(input, cx);
}

}  // namespace

MultilineInput::MultilineInput(App& app) : focus_handle(app) {}

MultilineInput new_multiline_input(App& app) {
    install_bindings(app);
    return MultilineInput(app);
}

void set_multiline_text(MultilineInput& input, std::string_view text, Context<MultilineInput>& cx) {
    input.edit.text = to_valid_utf8(text);
    input.committed_text = input.edit.text;
    input.edit.selected_range = {0, 0};
    input.edit.selection_reversed = false;
    input.edit.marked_range.reset();
    forget_reported_composition(input.reporting);
    input.layout_current = false;
    input.scroll_y = 0;
    input.scroll_to_caret = true;
    cx.notify();
}

void set_multiline_state(MultilineInput& input, std::string_view text, ByteRange selection,
                         bool reversed, Context<MultilineInput>& cx) {
    input.edit.text = to_valid_utf8(text);
    input.committed_text = input.edit.text;
    input.edit.marked_range.reset();
    select_range(input.edit, selection);
    input.edit.selection_reversed = reversed && !input.edit.selected_range.empty();
    forget_reported_composition(input.reporting);
    input.layout_current = false;
    input.scroll_to_caret = true;
    cx.notify();
}

void clear_multiline_text(MultilineInput& input, Context<MultilineInput>& cx) {
    set_multiline_text(input, "", cx);
}

void set_multiline_read_only(MultilineInput& input, bool read_only, Context<MultilineInput>& cx) {
    input.edit.read_only = read_only;
    cx.notify();
}

AnyElement MultilineInput::render(Window&, Context<MultilineInput>& cx) {
    using namespace clip_multiline;
    return uikit::div()
        .id(std::string(kMultilineInputElementId))
        .w_full()
        .h(fill_height ? uikit::relative(1) : uikit::px(height))
        .min_h(fill_height ? uikit::px(height) : uikit::auto_length())
        .pt(uikit::px(padding_y))
        .pb(uikit::px(padding_y))
        .px_(uikit::px(padding_x))
        .bg(background_color)
        .text_color(text_color)
        .text_size(font_size)
        .line_height(uikit::px(line_height()))
        .key_context(kMultilineInputKeyContext)
        .track_focus(focus_handle)
        .cursor(uikit::CursorStyle::IBeam)
        .on_action<Left>(cx.listener(&MultilineInput::left))
        .on_action<Right>(cx.listener(&MultilineInput::right))
        .on_action<SelectLeft>(cx.listener(&MultilineInput::select_left))
        .on_action<SelectRight>(cx.listener(&MultilineInput::select_right))
        .on_action<Up>(cx.listener(&MultilineInput::up))
        .on_action<Down>(cx.listener(&MultilineInput::down))
        .on_action<SelectUp>(cx.listener(&MultilineInput::select_up))
        .on_action<SelectDown>(cx.listener(&MultilineInput::select_down))
        .on_action<Home>(cx.listener(&MultilineInput::home))
        .on_action<End>(cx.listener(&MultilineInput::end))
        .on_action<SelectHome>(cx.listener(&MultilineInput::select_home))
        .on_action<SelectEnd>(cx.listener(&MultilineInput::select_end))
        .on_action<DocumentHome>(cx.listener(&MultilineInput::document_home))
        .on_action<DocumentEnd>(cx.listener(&MultilineInput::document_end))
        .on_action<SelectAll>(cx.listener(&MultilineInput::select_all))
        .on_action<Backspace>(cx.listener(&MultilineInput::backspace))
        .on_action<Delete>(cx.listener(&MultilineInput::delete_forward))
        .on_action<Copy>(cx.listener(&MultilineInput::copy))
        .on_action<Cut>(cx.listener(&MultilineInput::cut))
        .on_action<Paste>(cx.listener(&MultilineInput::paste))
        .on_key_down(cx.listener(&MultilineInput::on_key_down))
        .on_mouse_down(uikit::MouseButton::Left, cx.listener(&MultilineInput::on_mouse_down))
        .on_mouse_move(cx.listener(&MultilineInput::on_mouse_move))
        .on_mouse_up(uikit::MouseButton::Left, cx.listener(&MultilineInput::on_mouse_up))
        .on_scroll_wheel(cx.listener(&MultilineInput::on_scroll_wheel))
        .child(MultilineTextElement(cx.entity()));
}

// ----- Actions

void MultilineInput::left(const clip_multiline::Left&, Window&, Context<MultilineInput>& cx) {
    if (composing())
        return;
    step_caret(edit, EditDirection::Backward);
    moved(*this, cx);
}

void MultilineInput::right(const clip_multiline::Right&, Window&, Context<MultilineInput>& cx) {
    if (composing())
        return;
    step_caret(edit, EditDirection::Forward);
    moved(*this, cx);
}

void MultilineInput::select_left(const clip_multiline::SelectLeft&, Window&,
                                 Context<MultilineInput>& cx) {
    if (composing())
        return;
    select_caret_to(edit, previous_grapheme_boundary(edit.text, caret()));
    moved(*this, cx);
}

void MultilineInput::select_right(const clip_multiline::SelectRight&, Window&,
                                  Context<MultilineInput>& cx) {
    if (composing())
        return;
    select_caret_to(edit, next_grapheme_boundary(edit.text, caret()));
    moved(*this, cx);
}

void MultilineInput::up(const clip_multiline::Up&, Window&, Context<MultilineInput>& cx) {
    vertical_move(*this, -1, false, cx);
}

void MultilineInput::down(const clip_multiline::Down&, Window&, Context<MultilineInput>& cx) {
    vertical_move(*this, 1, false, cx);
}

void MultilineInput::select_up(const clip_multiline::SelectUp&, Window&,
                               Context<MultilineInput>& cx) {
    vertical_move(*this, -1, true, cx);
}

void MultilineInput::select_down(const clip_multiline::SelectDown&, Window&,
                                 Context<MultilineInput>& cx) {
    vertical_move(*this, 1, true, cx);
}

void MultilineInput::home(const clip_multiline::Home&, Window&, Context<MultilineInput>& cx) {
    if (composing())
        return;
    move_caret_to(edit, line_start_before(edit.text, caret()));
    moved(*this, cx);
}

void MultilineInput::end(const clip_multiline::End&, Window&, Context<MultilineInput>& cx) {
    if (composing())
        return;
    move_caret_to(edit, line_end_after(edit.text, caret()));
    moved(*this, cx);
}

void MultilineInput::select_home(const clip_multiline::SelectHome&, Window&,
                                 Context<MultilineInput>& cx) {
    if (composing())
        return;
    select_caret_to(edit, line_start_before(edit.text, caret()));
    moved(*this, cx);
}

void MultilineInput::select_end(const clip_multiline::SelectEnd&, Window&,
                                Context<MultilineInput>& cx) {
    if (composing())
        return;
    select_caret_to(edit, line_end_after(edit.text, caret()));
    moved(*this, cx);
}

void MultilineInput::document_home(const clip_multiline::DocumentHome&, Window&,
                                   Context<MultilineInput>& cx) {
    if (composing())
        return;
    move_caret_to(edit, 0);
    moved(*this, cx);
}

void MultilineInput::document_end(const clip_multiline::DocumentEnd&, Window&,
                                  Context<MultilineInput>& cx) {
    if (composing())
        return;
    move_caret_to(edit, edit.text.size());
    moved(*this, cx);
}

void MultilineInput::select_all(const clip_multiline::SelectAll&, Window&,
                                Context<MultilineInput>& cx) {
    if (composing())
        return;
    select_range(edit, {0, edit.text.size()});
    moved(*this, cx);
}

void MultilineInput::backspace(const clip_multiline::Backspace&, Window&,
                               Context<MultilineInput>& cx) {
    if (composing() || read_only())
        return;
    const SelectionBefore before = selection_before(edit);
    select_deletion_range(edit, EditDirection::Backward);
    replace(*this, std::nullopt, "", cx, before);
}

void MultilineInput::delete_forward(const clip_multiline::Delete&, Window&,
                                    Context<MultilineInput>& cx) {
    if (composing() || read_only())
        return;
    const SelectionBefore before = selection_before(edit);
    select_deletion_range(edit, EditDirection::Forward);
    replace(*this, std::nullopt, "", cx, before);
}

void MultilineInput::copy(const clip_multiline::Copy&, Window&, Context<MultilineInput>& cx) {
    if (edit.selected_range.empty())
        return;
    (void)cx.app().clipboard().write_text(selected_text(edit));
}

void MultilineInput::cut(const clip_multiline::Cut&, Window&, Context<MultilineInput>& cx) {
    if (composing() || read_only() || edit.selected_range.empty())
        return;
    // A clipboard that cannot be written leaves the text as it is: deleting what was never
    // copied would lose it.
    if (!cx.app().clipboard().write_text(selected_text(edit)))
        return;
    replace(*this, std::nullopt, "", cx);
}

void MultilineInput::paste(const clip_multiline::Paste&, Window&, Context<MultilineInput>& cx) {
    if (composing() || read_only())
        return;
    std::optional<std::string> text = cx.app().clipboard().read_text();
    if (!text)
        return;
    reporting.pending_kind = EditKind::Paste;
    replace(*this, std::nullopt, *text, cx);
}

// ----- Keys and mouse

void MultilineInput::on_key_down(const uikit::KeyDownEvent& event, Window& window,
                                 Context<MultilineInput>& cx) {
    const std::string& k = event.keystroke.key;
    const uikit::Modifiers& m = event.keystroke.modifiers;
    if (read_only() && k == "escape")
        return;
    if (read_only() && m.control && k == "s")
        return;
    if (k == "pageup" || k == "pagedown") {
        window.stop_propagation();
        return;
    }
    if (m.control && k == "s") {
        window.stop_propagation();
        if (!event.is_held && !composing())
            cx.emit(MultilineInputEvent{MultilineInputEvent::Kind::Submit, {}});
        return;
    }
    const bool special = k == "enter" || k == "tab" || k == "escape";
    if (!special || m.any())
        return;
    window.stop_propagation();
    if (event.is_held || composing())
        return;
    if (k == "escape") {
        cx.emit(MultilineInputEvent{MultilineInputEvent::Kind::Escape, {}});
    } else if (!read_only()) {
        replace(*this, std::nullopt, k == "enter" ? "\n" : "\t", cx);
    }
}

void MultilineInput::on_mouse_down(const uikit::MouseDownEvent& event, Window& window,
                                   Context<MultilineInput>& cx) {
    window.focus(focus_handle);
    window.stop_propagation();
    if (composing())
        return;
    is_selecting = true;
    const std::size_t o = offset_for_point(*this, event.position);
    if (event.modifiers.shift)
        select_caret_to(edit, o);
    else
        move_caret_to(edit, o);
    if (event.click_count > 1) {
        select_range(edit, word_around(edit.text, o));
        is_selecting = false;
    }
    cx.notify();
}

void MultilineInput::on_mouse_move(const uikit::MouseMoveEvent& event, Window&,
                                   Context<MultilineInput>& cx) {
    if (!is_selecting || event.pressed_button != uikit::MouseButton::Left)
        return;
    select_caret_to(edit, offset_for_point(*this, event.position));
    moved(*this, cx);
}

void MultilineInput::on_mouse_up(const uikit::MouseUpEvent&, Window&, Context<MultilineInput>&) {
    is_selecting = false;
}

void MultilineInput::on_scroll_wheel(const uikit::ScrollWheelEvent& event, Window& window,
                                     Context<MultilineInput>& cx) {
    const MultilineLayout* laid = last_layout();
    if (laid == nullptr)
        return;
    const float h = last_bounds ? last_bounds->size.height : height;
    const float content = laid->content_height();
    if (!(h < content))
        return;
    const float dy = event.delta.pixel_delta(line_height()).y;
    scroll_to_caret = false;
    scroll_y = std::clamp(scroll_y - dy, 0.0f, std::max(content - h, 0.0f));
    window.stop_propagation();
    cx.notify();
}

// ----- The input-method contract

void MultilineInput::ime_replace(std::optional<Utf16Range> range, std::string_view text, Window&,
                                 Context<MultilineInput>& cx) {
    replace(*this, range, text, cx);
}

void MultilineInput::ime_replace_and_mark(std::optional<Utf16Range> range, std::string_view text,
                                          std::optional<Utf16Range> selected, Window&,
                                          Context<MultilineInput>& cx) {
    const SelectionBefore before = selection_before(edit);
    const std::optional<TextReplacement> applied =
        replace_and_mark_utf16_range(edit, range, text, selected, false);
    if (!applied)
        return;
    if (!edit.composing()) {
        // An empty update ended the composition: what it left is announced.
        emit_report(report_composition_update(reporting, edit, *applied, before), cx);
        after_edit(*this, cx);
        return;
    }
    (void)report_composition_update(reporting, edit, *applied, before);
    // Composing text is never announced.
    layout_current = false;
    scroll_to_caret = true;
    cx.notify();
}

void MultilineInput::ime_commit_marked(Window&, Context<MultilineInput>& cx) {
    // Also on a read-only field: the composition ends and what it left is announced.
    edit.marked_range.reset();
    emit_report(report_composition_end(reporting, edit), cx);
    after_edit(*this, cx);
}

std::optional<Bounds> MultilineInput::ime_bounds_for_range(Utf16Range range, Bounds element_bounds,
                                                           Window& window,
                                                           Context<MultilineInput>& cx) {
    const ByteRange r = utf16_range_to_utf8(edit.text, range.start, range.end);
    const uikit::Font font = last_font.value_or(window.text_style().font);
    if (!layout_current) {
        lay_out(*this, font, element_bounds, cx.app(), 0);
        last_font = font;
        layout_current = true;
    } else {
        keep_caret_in_view(*this, layout, element_bounds.size.height);
    }
    const float lh = line_height();
    const Point s = caret_position(layout, r.start);
    const Point e = caret_position(layout, r.end);
    const float width = s.y == e.y ? std::max(e.x - s.x, 1.0f) : 1.0f;
    Point origin{element_bounds.left() + s.x, element_bounds.top() + s.y - scroll_y};
    origin.x =
        std::max(std::min(origin.x, std::max(element_bounds.right() - 1, element_bounds.left())),
                 element_bounds.left());
    origin.y =
        std::max(std::min(origin.y, std::max(element_bounds.bottom() - lh, element_bounds.top())),
                 element_bounds.top());
    return Bounds{
        origin,
        {std::min(width, element_bounds.size.width), std::min(lh, element_bounds.size.height)}};
}

std::optional<std::size_t> MultilineInput::ime_index_at_point(Point point, Window&,
                                                              Context<MultilineInput>&) {
    if (!last_bounds)
        return std::nullopt;
    const std::size_t o = offset_for_point(*this, point);
    return utf8_range_to_utf16(edit.text, o, o).start;
}

// ----- Geometry

Point caret_position(const MultilineLayout& layout, std::size_t offset) {
    if (layout.lines().empty())
        return {};
    const std::size_t line = layout.line_containing(offset);
    const LineEntry& entry = layout.lines()[line];
    return layout.line_position(line, offset < entry.start ? 0 : offset - entry.start);
}

std::size_t offset_for_point(const MultilineInput& input, Point point) {
    const MultilineLayout* layout = input.last_layout();
    if (layout == nullptr || !input.last_bounds || layout->lines().empty())
        return 0;
    const float y = point.y - input.last_bounds->top() + input.scroll_y;
    const float x = point.x - input.last_bounds->left();
    const std::size_t line = layout->line_at_y(y);
    const LineEntry& entry = layout->lines()[line];
    const std::size_t i = layout->line_index_at(line, {x, std::max(y - entry.top, 0.0f)});
    return code_point_floor(input.edit.text, entry.start + std::min(i, entry.length()));
}

void keep_caret_in_view(MultilineInput& input, const MultilineLayout& layout, float h) {
    float s = input.scroll_y;
    if (input.scroll_to_caret) {
        const float t = caret_position(layout, input.caret()).y;
        if (t < s)
            s = t;
        else if (t + input.line_height() > s + h)
            s = t + input.line_height() - h;
    }
    input.scroll_y = std::min(std::max(s, 0.0f), std::max(layout.content_height() - h, 0.0f));
}

}  // namespace qm::widgets
