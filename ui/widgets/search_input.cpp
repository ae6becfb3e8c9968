#include "ui/widgets/search_input.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/widgets/text_field_keys.h"
#include "ui/widgets/text_input_bridge.h"
#include "uikit/clipboard.h"
#include "uikit/div.h"
#include "uikit/keymap.h"

namespace qm::widgets {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::Point;
using uikit::Window;

// Marks an App whose keymap already holds the field's bindings.
struct SearchInputBindingsInstalled {};

enum class SearchAction : std::uint8_t {
    Backspace,
    Delete,
    Left,
    Right,
    SelectLeft,
    SelectRight,
    Home,
    End,
    SelectHome,
    SelectEnd,
    SelectAll,
    Copy,
    Cut,
    Paste,
    Submit,
    Escape,
};

void install_search_input_bindings(App& app) {
    namespace a = clip_search_input;
    app.actions()
        .add_all<a::Backspace, a::Delete, a::Left, a::Right, a::SelectLeft, a::SelectRight, a::Home,
                 a::End, a::SelectHome, a::SelectEnd, a::SelectAll, a::Copy, a::Cut, a::Paste,
                 a::Submit, a::Escape>();
    const TextFieldBinding bindings[] = {
        {"backspace", std::make_unique<a::Backspace>()},
        {"delete", std::make_unique<a::Delete>()},
        {"left", std::make_unique<a::Left>()},
        {"right", std::make_unique<a::Right>()},
        {"shift-left", std::make_unique<a::SelectLeft>()},
        {"shift-right", std::make_unique<a::SelectRight>()},
        {"home", std::make_unique<a::Home>()},
        {"end", std::make_unique<a::End>()},
        {"shift-home", std::make_unique<a::SelectHome>()},
        {"shift-end", std::make_unique<a::SelectEnd>()},
        {"ctrl-a", std::make_unique<a::SelectAll>()},
        {"ctrl-c", std::make_unique<a::Copy>()},
        {"ctrl-x", std::make_unique<a::Cut>()},
        {"ctrl-v", std::make_unique<a::Paste>()},
    };
    install_text_field_bindings<SearchInputBindingsInstalled>(app, kSearchInputKeyContext,
                                                              bindings);
}

// The horizontal scroll that keeps `caret_x` inside `visible` px of a line `line_width` wide,
// starting from `scroll`: the caret is brought just into view, then the scroll is kept inside
// the line; a line that fits does not scroll.
float scroll_for_caret(float scroll, float caret_x, float line_width, float visible) {
    if (line_width <= visible) {
        return 0;
    }
    float s = scroll;
    if (caret_x < s) {
        s = caret_x;
    } else if (caret_x > s + visible) {
        s = caret_x - visible;
    }
    return std::clamp(s, 0.0f, line_width - visible);
}

Json number_or_null(float value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json utf16_pair(Utf16Range range) {
    return Json::array({range.start, range.end});
}

// What the text element needs of the field for one frame.
struct TextSnapshot {
    uikit::WeakEntity<SearchInput> input;
    TextEditState edit;
    std::string placeholder;
    uikit::FocusHandle focus;
    uikit::Rgba text_color;
    uikit::Rgba placeholder_color;
    uikit::Rgba selection_color;
    uikit::Rgba caret_color;
    float scroll_x = 0;
    bool selection_shown_unfocused = false;
};

// The text element: one shaped line, scrolled to keep the caret in view, with the selection
// and the caret drawn while the field is focused; it registers the field as the input-method
// handler while focused and hands the shaped line back to the field for hit tests and the
// input method.
class SearchInputText final : public uikit::Element {
public:
    explicit SearchInputText(TextSnapshot snapshot) : s_(std::move(snapshot)) {}

    std::optional<uikit::ElementId> id() const override {
        return uikit::element_id("search-input-text");
    }

    uikit::LayoutId request_layout(Window& window, App&) override {
        uikit::Style style;
        style.width = uikit::relative(1);
        style.height = uikit::px(line_height(window));
        return window.request_layout(style, {});
    }

    void prepaint(Bounds bounds, Window& window, App& app) override {
        const uikit::TextStyle inherited = window.text_style();
        font_ = inherited.font;
        line_height_ = line_height(window);
        const std::string& text = s_.edit.text;
        const bool placeholder = text.empty();
        const std::string& shown = placeholder ? s_.placeholder : text;
        const uikit::Rgba color = placeholder ? s_.placeholder_color : s_.text_color;

        std::vector<uikit::TextRun> runs;
        auto add_run = [&](std::size_t len, bool underline) {
            if (len == 0) {
                return;
            }
            uikit::TextRun run{len, font_, color, std::nullopt, std::nullopt, std::nullopt};
            if (underline) {
                run.underline = uikit::UnderlineStyle{color, 1, false};
            }
            runs.push_back(std::move(run));
        };
        if (!placeholder && s_.edit.marked_range) {
            const ByteRange m = *s_.edit.marked_range;
            add_run(m.start, false);
            add_run(m.size(), true);
            add_run(text.size() - m.end, false);
        } else {
            add_run(shown.size(), false);
        }
        line_ = window.text_system().shape_line(shown, inherited.font_size, runs);

        const float caret_x = line_.x_for_index(placeholder ? 0 : s_.edit.caret());
        const float visible = std::max(bounds.size.width - 2, 0.0f);
        scroll_ = placeholder ? 0 : scroll_for_caret(s_.scroll_x, caret_x, line_.width(), visible);
        origin_ = Point{bounds.origin.x - scroll_, bounds.origin.y};

        focused_ = s_.focus.is_focused(window);
        const ByteRange selected = s_.edit.selected_range;
        if (!focused_ && !(s_.selection_shown_unfocused && !selected.empty())) {
            return;
        }
        if (selected.empty()) {
            caret_ = marker("caret", origin_.x + caret_x, 1, s_.caret_color, bounds, window, app);
        } else {
            const float start = line_.x_for_index(selected.start);
            const float end = line_.x_for_index(selected.end);
            selection_ = marker("selection", origin_.x + start, end - start, s_.selection_color,
                                bounds, window, app);
        }
    }

    void paint(Bounds bounds, Window& window, App& app) override {
        if (focused_) {
            window.handle_input(s_.focus, std::make_shared<TextInputBridge<SearchInput>>(s_.input),
                                bounds);
        }
        window.inspector_add_text(line_.text());
        window.with_content_mask(uikit::ContentMask{bounds}, [&] {
            if (!selection_.is_empty()) {
                selection_.paint(window, app);
            }
            window.paint_text_line(line_, origin_, line_height_);
            if (!caret_.is_empty()) {
                caret_.paint(window, app);
            }
        });
        // A release anywhere ends a drag selection (also outside the row).
        window.on_mouse_event<uikit::MouseUpEvent>(
            [input = s_.input](const uikit::MouseUpEvent& event, uikit::DispatchPhase phase,
                               Window&, App& a) {
                if (phase != uikit::DispatchPhase::Capture ||
                    event.button != uikit::MouseButton::Left) {
                    return;
                }
                (void)input.update(a, [](SearchInput& field, Context<SearchInput>&) {
                    field.is_selecting = false;
                });
            });
        (void)s_.input.update(app, [&](SearchInput& field, Context<SearchInput>&) {
            field.last_layout = line_;
            field.last_font = font_;
            field.last_bounds = bounds;
            field.scroll_x = scroll_;
        });
    }

private:
    static float line_height(Window& window) {
        return std::round(window.text_style().line_height_px(window.rem_size()));
    }

    // A filled box of the element's height at x (window coordinates), laid out as its own root so
    // that it shows in the inspection with its bounds and colour.
    static AnyElement marker(std::string name, float x, float width, uikit::Rgba color,
                             Bounds bounds, Window& window, App& app) {
        AnyElement box(uikit::div()
                           .id(std::move(name))
                           .w(uikit::px(width))
                           .h(uikit::px(bounds.size.height))
                           .bg(color));
        box.prepaint_as_root(Point{x, bounds.origin.y}, uikit::Size{width, bounds.size.height},
                             window, app);
        return box;
    }

    TextSnapshot s_;
    uikit::Font font_;
    uikit::ShapedLine line_;
    float line_height_ = 0;
    float scroll_ = 0;
    Point origin_;
    bool focused_ = false;
    AnyElement selection_;
    AnyElement caret_;
};

}  // namespace

SearchInput::SearchInput(App& app) : focus_handle(app) {}

SearchInput new_search_input(App& app) {
    install_search_input_bindings(app);
    SearchInput input(app);
    input.placeholder = std::string(process_ui_is_chinese() ? kSearchPlaceholderChinese
                                                            : kSearchPlaceholderEnglish);
    return input;
}

void set_input_text(SearchInput& input, std::string_view text, Context<SearchInput>& cx) {
    input.edit.text = normalize_inserted_text(true, text);
    input.edit.marked_range.reset();
    input.edit.selection_reversed = false;
    input.edit.selected_range = {input.edit.text.size(), input.edit.text.size()};
    input.selection_shown_unfocused = false;
    forget_reported_composition(input.reporting);
    input.last_layout.reset();
    input.committed_text = input.edit.text;
    cx.notify();
}

void set_input_state(SearchInput& input, std::string_view text, ByteRange selection, bool reversed,
                     Context<SearchInput>& cx) {
    input.edit.text = normalize_inserted_text(true, text);
    input.edit.marked_range.reset();
    select_range(input.edit, selection);
    input.edit.selection_reversed = reversed && !input.edit.selected_range.empty();
    forget_reported_composition(input.reporting);
    input.last_layout.reset();
    input.committed_text = input.edit.text;
    cx.notify();
}

void set_input_read_only(SearchInput& input, bool read_only, Context<SearchInput>& cx) {
    input.edit.read_only = read_only;
    cx.notify();
}

std::size_t search_input_index_for_x(const uikit::ShapedLine& line, float x) {
    return code_point_floor(line.text(), line.closest_index_for_x(x));
}

std::string routed_search_edit(const SearchInput* input, std::string_view text,
                               std::string_view typed) {
    std::string edited(text);
    const ByteRange selected = input ? input->edit.selected_range : ByteRange{};
    if (input && input->edit.text == text && selected.start < selected.end &&
        selected.end <= text.size()) {
        edited.replace(selected.start, selected.end - selected.start, typed);
    } else if (typed.empty()) {
        edited.resize(previous_grapheme_boundary(edited, edited.size()));
    } else {
        edited += typed;
    }
    return edited;
}

void select_all_input_text(SearchInput& input, Context<SearchInput>& cx) {
    if (input.edit.composing() || input.edit.text.empty()) {
        return;
    }
    input.edit.selected_range = ByteRange{0, input.edit.text.size()};
    input.edit.selection_reversed = false;
    input.selection_shown_unfocused = true;
    input.last_layout.reset();
    cx.notify();
}

Json search_input_state_report(const SearchInput& input) {
    const TextEditState& edit = input.edit;
    const SearchInputCounters& c = input.counters;
    Json report = Json::object();
    report["displayedText"] = edit.text;
    report["committedText"] = input.committed_text;
    report["selectionUtf16"] = utf16_pair(utf8_range_to_utf16(edit.text, edit.selected_range));
    report["selectionReversed"] = edit.selection_reversed;
    report["markedRangeUtf16"] =
        edit.marked_range ? utf16_pair(utf8_range_to_utf16(edit.text, *edit.marked_range))
                          : Json(nullptr);
    report["compositionUpdates"] = c.composition_updates;
    report["compositionCommits"] = c.composition_commits;
    report["compositionCancels"] = c.composition_cancels;
    report["changedEvents"] = c.changed_events;
    report["submitEvents"] = c.submit_events;
    report["escapeEvents"] = c.escape_events;
    report["candidateBoundsRequests"] = c.candidate_bounds_requests;
    report["heldEnterKeysSuppressed"] = c.held_enter_keys_suppressed;
    report["heldEscapeKeysSuppressed"] = c.held_escape_keys_suppressed;
    if (input.candidate_bounds) {
        const Bounds& b = *input.candidate_bounds;
        Json bounds = Json::object();
        bounds["x"] = number_or_null(b.origin.x);
        bounds["y"] = number_or_null(b.origin.y);
        bounds["width"] = number_or_null(b.size.width);
        bounds["height"] = number_or_null(b.size.height);
        report["candidateBounds"] = std::move(bounds);
    } else {
        report["candidateBounds"] = nullptr;
    }
    return report;
}

// ----- The field's own steps

namespace {

// Tells the owner about a change of the committed text, once per effective change.
void announce_text_change(SearchInput& input, Context<SearchInput>& cx) {
    if (input.edit.text != input.committed_text) {
        input.committed_text = input.edit.text;
        ++input.counters.changed_events;
        cx.emit(SearchInputEvent{SearchInputEvent::Kind::Changed, input.edit.text});
    }
    cx.notify();
}

// A replace with the field's steps: the composition commit or cancel is counted, the line
// dropped and the change announced.
// `before_action`: the selection before the action began, when the action selected what it
// replaces itself.
void replace_with_steps(SearchInput& input, std::optional<Utf16Range> range, std::string_view text,
                        Context<SearchInput>& cx,
                        std::optional<SelectionBefore> before_action = std::nullopt) {
    if (input.edit.read_only) {
        return;
    }
    const bool was_composing = input.edit.composing();
    if (was_composing) {
        if (text.empty()) {
            ++input.counters.composition_cancels;
        } else {
            ++input.counters.composition_commits;
        }
    }
    const SelectionBefore before = before_action.value_or(selection_before(input.edit));
    const std::optional<TextReplacement> applied =
        replace_utf16_range(input.edit, range, text, true);
    if (applied) {
        if (auto report =
                report_replacement(input.reporting, input.edit, *applied, before, was_composing)) {
            cx.emit(std::move(*report));
        }
    }
    input.last_layout.reset();
    announce_text_change(input, cx);
}

// The text index under a window x: nearest boundary of the last painted line, 0 before the
// first paint or on an empty text.
std::size_t index_at_window_x(const SearchInput& input, float x) {
    if (!input.last_bounds || !input.last_layout || input.edit.text.empty()) {
        return 0;
    }
    const float local = x - input.last_bounds->origin.x + input.scroll_x;
    return code_point_floor(input.edit.text, search_input_index_for_x(*input.last_layout, local));
}

void run_action(SearchInput& input, SearchAction action, Context<SearchInput>& cx) {
    TextEditState& edit = input.edit;
    const bool composing = edit.composing();
    const bool editable = !edit.read_only && !composing;
    switch (action) {
        case SearchAction::Left:
        case SearchAction::Right:
        case SearchAction::SelectLeft:
        case SearchAction::SelectRight:
        case SearchAction::Home:
        case SearchAction::End:
        case SearchAction::SelectHome:
        case SearchAction::SelectEnd:
        case SearchAction::SelectAll:
            if (composing) {
                return;
            }
            break;
        case SearchAction::Backspace:
        case SearchAction::Delete:
        case SearchAction::Paste:
            if (!editable) {
                return;
            }
            break;
        case SearchAction::Cut:
            if (!editable || edit.selected_range.empty()) {
                return;
            }
            break;
        case SearchAction::Submit:
        case SearchAction::Escape:
            if (composing) {
                return;
            }
            break;
        case SearchAction::Copy:
            break;
    }

    const std::size_t caret = edit.caret();
    switch (action) {
        case SearchAction::Left:
            step_caret(edit, EditDirection::Backward);
            break;
        case SearchAction::Right:
            step_caret(edit, EditDirection::Forward);
            break;
        case SearchAction::SelectLeft:
            select_caret_to(edit, previous_grapheme_boundary(edit.text, caret));
            break;
        case SearchAction::SelectRight:
            select_caret_to(edit, next_grapheme_boundary(edit.text, caret));
            break;
        case SearchAction::Home:
            move_caret_to(edit, 0);
            break;
        case SearchAction::End:
            move_caret_to(edit, edit.text.size());
            break;
        case SearchAction::SelectHome:
            select_caret_to(edit, 0);
            break;
        case SearchAction::SelectEnd:
            select_caret_to(edit, edit.text.size());
            break;
        case SearchAction::SelectAll:
            select_range(edit, {0, edit.text.size()});
            break;
        case SearchAction::Backspace:
        case SearchAction::Delete: {
            const SelectionBefore before = selection_before(edit);
            select_deletion_range(edit, action == SearchAction::Backspace ? EditDirection::Backward
                                                                          : EditDirection::Forward);
            replace_with_steps(input, std::nullopt, "", cx, before);
            return;
        }
        case SearchAction::Copy:
        case SearchAction::Cut:
            if (!edit.selected_range.empty()) {
                // A clipboard that cannot be written leaves the text as it is.
                if (!cx.app().clipboard().write_text(selected_text(edit))) {
                    return;
                }
            }
            if (action == SearchAction::Cut) {
                replace_with_steps(input, std::nullopt, "", cx);
            }
            return;
        case SearchAction::Paste:
            if (auto text = cx.app().clipboard().read_text()) {
                input.reporting.pending_kind = EditKind::Paste;
                replace_with_steps(input, std::nullopt, *text, cx);
            }
            return;
        case SearchAction::Submit:
            ++input.counters.submit_events;
            cx.emit(SearchInputEvent{SearchInputEvent::Kind::Submit, {}});
            return;
        case SearchAction::Escape:
            ++input.counters.escape_events;
            cx.emit(SearchInputEvent{SearchInputEvent::Kind::Escape, {}});
            return;
    }
    cx.notify();
}

// Runs `action` on the field when the action A fires.
template <class A>
auto action_listener(SearchAction action, Context<SearchInput>& cx) {
    return cx.listener([action](SearchInput& input, const A&, Window&,
                                Context<SearchInput>& inner) { run_action(input, action, inner); });
}

void on_key_down(SearchInput& input, const uikit::KeyDownEvent& event, Window& window,
                 Context<SearchInput>& cx) {
    const uikit::Keystroke& key = event.keystroke;
    const bool enter = key.key == "enter";
    if ((!enter && key.key != "escape") || key.modifiers.any()) {
        return;
    }
    window.stop_propagation();
    if (event.is_held) {
        if (enter) {
            ++input.counters.held_enter_keys_suppressed;
        } else {
            ++input.counters.held_escape_keys_suppressed;
        }
        return;
    }
    if (!input.edit.composing()) {
        run_action(input, enter ? SearchAction::Submit : SearchAction::Escape, cx);
    }
}

void on_mouse_down(SearchInput& input, const uikit::MouseDownEvent& event, Window& window,
                   Context<SearchInput>& cx) {
    input.focus_handle.focus(window);
    window.stop_propagation();
    window.prevent_default();
    if (input.edit.composing()) {
        cx.notify();
        return;
    }
    input.is_selecting = true;
    if (event.click_count >= 2) {
        input.is_selecting = false;
        select_range(input.edit, {0, input.edit.text.size()});
        if (input.clear_on_double_click && !input.edit.read_only) {
            replace_with_steps(input, std::nullopt, "", cx);
        }
    } else {
        const std::size_t at = index_at_window_x(input, event.position.x);
        if (event.modifiers.shift) {
            select_caret_to(input.edit, at);
        } else {
            move_caret_to(input.edit, at);
        }
    }
    cx.notify();
}

void on_mouse_move(SearchInput& input, const uikit::MouseMoveEvent& event, Window&,
                   Context<SearchInput>& cx) {
    if (!input.is_selecting || event.pressed_button != uikit::MouseButton::Left) {
        return;
    }
    select_caret_to(input.edit, index_at_window_x(input, event.position.x));
    cx.notify();
}

}  // namespace

AnyElement SearchInput::render(Window&, Context<SearchInput>& cx) {
    namespace a = clip_search_input;
    const std::string& shown_placeholder =
        placeholder_by_language ? (*placeholder_by_language)[process_ui_is_chinese() ? 0 : 1]
                                : placeholder;
    TextSnapshot snapshot{cx.weak_entity(),  edit,
                          shown_placeholder, focus_handle,
                          text_color,        placeholder_color,
                          selection_color,   caret_color,
                          scroll_x,          selection_shown_unfocused};
    return uikit::div()
        .id("search-input")
        .flex()
        .items_center()
        .overflow_hidden()
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(uikit::relative(0))
        .h(uikit::px(height))
        .px_(uikit::px(padding_x))
        .bg(background_color)
        .text_color(text_color)
        .text_size(font_size)
        .line_height(uikit::px(font_size + 4))
        .cursor(uikit::CursorStyle::IBeam)
        .key_context(kSearchInputKeyContext)
        .track_focus(focus_handle)
        .on_action<a::Backspace>(action_listener<a::Backspace>(SearchAction::Backspace, cx))
        .on_action<a::Delete>(action_listener<a::Delete>(SearchAction::Delete, cx))
        .on_action<a::Left>(action_listener<a::Left>(SearchAction::Left, cx))
        .on_action<a::Right>(action_listener<a::Right>(SearchAction::Right, cx))
        .on_action<a::SelectLeft>(action_listener<a::SelectLeft>(SearchAction::SelectLeft, cx))
        .on_action<a::SelectRight>(action_listener<a::SelectRight>(SearchAction::SelectRight, cx))
        .on_action<a::Home>(action_listener<a::Home>(SearchAction::Home, cx))
        .on_action<a::End>(action_listener<a::End>(SearchAction::End, cx))
        .on_action<a::SelectHome>(action_listener<a::SelectHome>(SearchAction::SelectHome, cx))
        .on_action<a::SelectEnd>(action_listener<a::SelectEnd>(SearchAction::SelectEnd, cx))
        .on_action<a::SelectAll>(action_listener<a::SelectAll>(SearchAction::SelectAll, cx))
        .on_action<a::Copy>(action_listener<a::Copy>(SearchAction::Copy, cx))
        .on_action<a::Cut>(action_listener<a::Cut>(SearchAction::Cut, cx))
        .on_action<a::Paste>(action_listener<a::Paste>(SearchAction::Paste, cx))
        .on_action<a::Submit>(action_listener<a::Submit>(SearchAction::Submit, cx))
        .on_action<a::Escape>(action_listener<a::Escape>(SearchAction::Escape, cx))
        .on_key_down(cx.listener(&on_key_down))
        .on_mouse_down(uikit::MouseButton::Left, cx.listener(&on_mouse_down))
        .on_mouse_move(cx.listener(&on_mouse_move))
        .child(SearchInputText(std::move(snapshot)));
}

// ----- The input-method contract

void SearchInput::ime_replace(std::optional<Utf16Range> range, std::string_view text, Window&,
                              Context<SearchInput>& cx) {
    replace_with_steps(*this, range, text, cx);
}

void SearchInput::ime_replace_and_mark(std::optional<Utf16Range> range, std::string_view text,
                                       std::optional<Utf16Range> selected, Window&,
                                       Context<SearchInput>& cx) {
    if (edit.read_only) {
        return;
    }
    ++counters.composition_updates;
    const SelectionBefore before = selection_before(edit);
    const std::optional<TextReplacement> applied =
        replace_and_mark_utf16_range(edit, range, text, selected, true);
    last_layout.reset();
    if (applied) {
        std::optional<TextFieldEdit> report =
            report_composition_update(reporting, edit, *applied, before);
        if (!edit.composing()) {
            // An empty update ended the composition: what it left is announced.
            if (report) {
                cx.emit(std::move(*report));
            }
            announce_text_change(*this, cx);
            return;
        }
    }
    cx.notify();
}

void SearchInput::ime_commit_marked(Window&, Context<SearchInput>& cx) {
    if (edit.read_only) {
        return;
    }
    if (edit.composing()) {
        ++counters.composition_commits;
    }
    (void)commit_marked_text(edit);
    if (auto report = report_composition_end(reporting, edit)) {
        cx.emit(std::move(*report));
    }
    announce_text_change(*this, cx);
}

std::optional<Bounds> SearchInput::ime_bounds_for_range(Utf16Range range, Bounds element_bounds,
                                                        Window& window, Context<SearchInput>&) {
    ++counters.candidate_bounds_requests;
    if (!last_layout) {
        const uikit::Font font = last_font.value_or(window.text_style().font);
        const uikit::TextRun run{edit.text.size(), font,         text_color,
                                 std::nullopt,     std::nullopt, std::nullopt};
        last_layout = window.text_system().shape_line(edit.text, font_size, {&run, 1});
    }
    const uikit::ShapedLine& line = *last_layout;
    const float caret_x = line.x_for_index(edit.caret());
    const float visible = std::max(element_bounds.size.width - 2, 0.0f);
    scroll_x = scroll_for_caret(scroll_x, caret_x, line.width(), visible);

    const ByteRange r = utf16_range_to_utf8(edit.text, range.start, range.end);
    const float xs = line.x_for_index(r.start);
    const float xe = line.x_for_index(r.end);
    const float element_left = element_bounds.origin.x;
    const float element_right = element_left + element_bounds.size.width;
    const float left = std::clamp(element_left + xs - scroll_x, element_left,
                                  std::max(element_left, element_right - 1));
    float right = std::max(element_left + xe - scroll_x, left);
    right = std::min(right, element_right);
    right = std::max(right, left + 1);
    const Bounds result{{left, element_bounds.origin.y},
                        {right - left, element_bounds.size.height}};
    candidate_bounds = result;
    return result;
}

std::optional<std::size_t> SearchInput::ime_index_at_point(Point point, Window&,
                                                           Context<SearchInput>&) {
    if (!last_bounds || !last_layout) {
        return std::nullopt;
    }
    const std::size_t at = index_at_window_x(*this, point.x);
    return utf8_range_to_utf16(edit.text, at, at).start;
}

}  // namespace qm::widgets
