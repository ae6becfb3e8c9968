/*
 * Lets the user edit a text in a small two-button window and hands the result, or none, to a
 * callback. The view holds one edit state with two sources of change: editing keys through on_key,
 * and typed or composed text through the input handler the field registers at each paint.
 * Accepting, cancelling and closing all end in one shared completion that keeps the first outcome,
 * so the outcome has to be given before the window is removed. A search of the App's windows by
 * X11 id supplies the prompt's owner.
 */
#include "ui/text_prompt/text_prompt_window.h"

#include <memory>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_input_bridge.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Window;
using widgets::EditDirection;
using widgets::TextEditState;
using widgets::Utf16Range;

// Client-area layout in pixels: the field at (10, 12) 360 x 24, the buttons at (210, 48) and
// (298, 48), 80 x 26 each.
constexpr uikit::Size kClientSize{388, 84};
constexpr float kFontSize = 12;

// Hands the outcome over exactly once; a prompt that goes without an answer answers none.
class PromptCompletion {
public:
    explicit PromptCompletion(TextPromptDone done) : done_(std::move(done)) {}
    ~PromptCompletion() { finish(std::nullopt); }
    PromptCompletion(const PromptCompletion&) = delete;
    PromptCompletion& operator=(const PromptCompletion&) = delete;

    // An accepted empty field arrives as an empty string, which stays distinct from the none of a
    // cancelled prompt.
    void finish(std::optional<std::string> outcome) {
        if (!done_) {
            return;
        }
        // Emptying done_ before the call makes a nested finish, or the destructor, return at once.
        TextPromptDone done = std::exchange(done_, nullptr);
        done(std::move(outcome));
    }

private:
    TextPromptDone done_;
};

// A button label with its mnemonic: "确认(_S)" is drawn "确认(S)" with the S underlined.
struct MnemonicLabel {
    std::string text;
    // Byte offsets into text, end exclusive; both are equal when there is no mnemonic.
    std::size_t mnemonic_begin = 0;
    std::size_t mnemonic_end = 0;
    std::string key;  // the lower-case key name ("s"), empty without a mnemonic
};

MnemonicLabel parse_mnemonic_label(std::string_view label) {
    MnemonicLabel out;
    const std::size_t marker = label.find('_');
    // A label without an underscore, or with its first one at the very end, is shown unchanged and
    // gets no key.
    if (marker == std::string_view::npos || marker + 1 >= label.size()) {
        out.text = std::string(label);
        return out;
    }
    // In "确认(_S)" the underscore is at byte 7, since each Chinese character takes three bytes. The
    // text becomes "确认(S)", the mnemonic spans bytes 7 to 8 and the key is "s"; "_Submit" gives 0
    // to 1.
    out.text = std::string(label.substr(0, marker));
    out.mnemonic_begin = out.text.size();
    // A single byte is taken, so the mnemonic has to be an ASCII character. Later underscores stay
    // in the text.
    const char letter = label[marker + 1];
    out.text += letter;
    out.mnemonic_end = out.text.size();
    out.text += label.substr(marker + 2);
    if (letter >= 'A' && letter <= 'Z') {
        out.key = std::string(1, char(letter - 'A' + 'a'));
    } else {
        out.key = std::string(1, letter);
    }
    return out;
}

bool no_modifiers(const uikit::Keystroke& keystroke) {
    const uikit::Modifiers& m = keystroke.modifiers;
    return !m.control && !m.alt && !m.shift && !m.platform;
}

bool alt_only(const uikit::Keystroke& keystroke) {
    const uikit::Modifiers& m = keystroke.modifiers;
    return m.alt && !m.control && !m.shift && !m.platform;
}

// The field's edit state holding `initial` as given (malformed UTF-8 repaired) with the caret
// at its end. The field keeps line breaks as it got them, from the caller or the input method.
TextEditState initial_field_state(std::string_view initial) {
    TextEditState state;
    state.text = widgets::normalize_inserted_text(false, initial);
    // The caret is a byte offset into the repaired text, whose size may differ from that of
    // `initial`.
    widgets::move_caret_to(state, state.text.size());
    return state;
}

// open_text_prompt_window fills the first five members by position and leaves the labels and the
// subscription to their defaults, so a member inserted or moved among those five needs the same
// change there.
struct TextPromptView {
    TextEditState field;
    std::shared_ptr<PromptCompletion> completion;
    uikit::FocusHandle field_focus;
    uikit::FocusHandle ok_focus;
    uikit::FocusHandle cancel_focus;
    // Parsed again at each render: an open prompt follows a switch of the UI language.
    MnemonicLabel ok_label = parse_mnemonic_label(text_prompt_ok_label());
    MnemonicLabel cancel_label = parse_mnemonic_label(text_prompt_cancel_label());
    uikit::Subscription close_subscription;

    void accept(Window& window) {
        // The outcome is given while the field still exists; after remove_window, the close
        // handler or the completion's destructor could only offer none.
        completion->finish(field.text);
        window.remove_window();
    }

    void cancel(Window& window) {
        completion->finish(std::nullopt);
        window.remove_window();
    }

    // The first matching test wins, so mnemonics, Enter, Escape and Tab are settled before text
    // editing. A key that matches nothing is not stopped and travels on, which leaves ordinary
    // characters to the field's input handler.
    void on_key(const uikit::KeyDownEvent& event, Window& window, Context<TextPromptView>& cx) {
        const uikit::Keystroke& key = event.keystroke;
        const bool plain = no_modifiers(key);
        // Space presses a button only outside the field; inside it, a space is text and has to
        // pass through unhandled.
        const bool in_field = field_focus.is_focused(window);
        bool handled = true;
        if (alt_only(key) && key.key == ok_label.key) {
            accept(window);
        } else if (alt_only(key) && key.key == cancel_label.key) {
            cancel(window);
        } else if (plain && key.key == "escape") {
            cancel(window);
        } else if (plain && key.key == "enter") {
            // Enter submits from the field as well as from the OK button; only a focused Cancel
            // button reverses that.
            if (cancel_focus.is_focused(window)) {
                cancel(window);
            } else {
                accept(window);
            }
        } else if (plain && key.key == "space" && !in_field && ok_focus.is_focused(window)) {
            accept(window);
        } else if (plain && key.key == "space" && !in_field && cancel_focus.is_focused(window)) {
            cancel(window);
        } else if (key.key == "tab" && !key.modifiers.control && !key.modifiers.alt) {
            if (key.modifiers.shift) {
                window.focus_prev();
            } else {
                window.focus_next();
            }
        } else if (plain && in_field && !field.composing()) {
            // Reached only without an open composition, so these keys cannot change the text under
            // a marked range.
            handled = edit_field(key.key);
        } else {
            handled = false;
        }
        if (handled) {
            window.stop_propagation();
            cx.notify();
        }
    }

    bool edit_field(std::string_view key) {
        if (key == "backspace" || key == "delete") {
            // Deleting takes two steps: the range the key would remove is selected, then the
            // selection is replaced with nothing. Both directions share that path.
            widgets::select_deletion_range(
                field, key == "backspace" ? EditDirection::Backward : EditDirection::Forward);
            widgets::replace_text_range(field, field.selected_range, "");
        } else if (key == "left") {
            widgets::step_caret(field, EditDirection::Backward);
        } else if (key == "right") {
            widgets::step_caret(field, EditDirection::Forward);
        } else if (key == "home") {
            widgets::move_caret_to(field, 0);
        } else if (key == "end") {
            widgets::move_caret_to(field, field.text.size());
        } else {
            return false;
        }
        return true;
    }

    AnyElement render(Window& window, Context<TextPromptView>& cx);

    // ----- The input-method contract (widgets::TextInputBridge)
    const TextEditState& edit_state() const { return field; }
    // `range` counts UTF-16 units while field.text is UTF-8, so it must not be used directly as an
    // offset into the text.
    void ime_replace(std::optional<Utf16Range> range, std::string_view text, Window&,
                     Context<TextPromptView>& cx) {
        if (widgets::replace_utf16_range(field, range, text, false)) {
            cx.notify();
        }
    }
    void ime_replace_and_mark(std::optional<Utf16Range> range, std::string_view text,
                              std::optional<Utf16Range> selected, Window&,
                              Context<TextPromptView>& cx) {
        if (widgets::replace_and_mark_utf16_range(field, range, text, selected, false)) {
            cx.notify();
        }
    }
    void ime_commit_marked(Window&, Context<TextPromptView>& cx) {
        if (widgets::commit_marked_text(field)) {
            cx.notify();
        }
    }
    // The field lays its text out as plain elements: the candidate window goes by the field.
    std::optional<uikit::Bounds> ime_bounds_for_range(Utf16Range, uikit::Bounds element_bounds,
                                                      Window&, Context<TextPromptView>&) {
        return element_bounds;
    }
    std::optional<std::size_t> ime_index_at_point(uikit::Point, Window&, Context<TextPromptView>&) {
        return std::nullopt;
    }
};

using FieldInputHandler = widgets::TextInputBridge<TextPromptView>;

// Registers the field's input handler while the field has the focus, over the field's box.
class FieldInputArea final : public uikit::Element {
public:
    FieldInputArea(uikit::FocusHandle focus, std::shared_ptr<FieldInputHandler> handler)
        : focus_(std::move(focus)), handler_(std::move(handler)) {}

    // Absolute with zero insets, the area takes no room in the row and stretches over the field's
    // box, whose bounds paint then receives.
    uikit::LayoutId request_layout(Window& window, App&) override {
        uikit::Style style;
        style.position = uikit::Position::Absolute;
        style.inset = uikit::Edges<uikit::Length>::all(uikit::px(0));
        return window.request_layout(style, {});
    }
    void prepaint(uikit::Bounds, Window&, App&) override {}
    void paint(uikit::Bounds bounds, Window& window, App&) override {
        // Registering at each paint gives the handler the field's bounds of that frame.
        window.handle_input(focus_, handler_, bounds);
    }

private:
    uikit::FocusHandle focus_;
    std::shared_ptr<FieldInputHandler> handler_;
};

// Each render makes a new input handler over a weak reference to the view, so the handler does not
// keep the view of a closed prompt alive.
AnyElement render_field(TextPromptView& view, Window& window, Context<TextPromptView>& cx) {
    const std::string_view text = view.field.text;
    // The text is split at the caret so that a one-pixel box can stand between the halves. The
    // caret must not lie past the end, or substr throws; the second half never shrinks and is
    // clipped by the field.
    const std::string before(text.substr(0, view.field.caret()));
    const std::string after(text.substr(view.field.caret()));
    // Without focus the caret box turns transparent instead of disappearing, so the text does not
    // shift by a pixel.
    const bool focused = view.field_focus.is_focused(window);
    // The text before the caret sits in a box that shrinks from the left, so that the caret
    // stays in view when the text is wider than the field.
    return uikit::div()
        .id("field")
        .absolute()
        .left(uikit::px(10))
        .top(uikit::px(12))
        .w(uikit::px(360))
        .h(uikit::px(24))
        .px_(uikit::px(4))
        .flex()
        .flex_row()
        .items_center()
        .overflow_hidden()
        .bg(uikit::rgb(0xffffff))
        .border(1.0f)
        .border_color(uikit::rgb(focused ? 0x3b78d8 : 0x7a7a7a))
        .cursor(uikit::CursorStyle::IBeam)
        .track_focus(view.field_focus)
        .whitespace_nowrap()
        .child(uikit::div().flex().flex_row().justify_end().flex_shrink().overflow_hidden().child(
            uikit::div().flex_shrink_0().child(uikit::text(before))))
        .child(uikit::div()
                   .id("caret")
                   .flex_shrink_0()
                   .w(uikit::px(1))
                   .h(uikit::px(16))
                   .bg(focused ? uikit::rgb(0x000000) : uikit::Rgba{0, 0, 0, 0}))
        .child(uikit::div().flex_shrink_0().child(uikit::text(after)))
        .child(FieldInputArea(view.field_focus,
                              std::make_shared<FieldInputHandler>(cx.weak_entity())));
}

AnyElement render_button(std::string id, const MnemonicLabel& label, float left,
                         const uikit::FocusHandle& focus, bool is_ok, Window& window,
                         Context<TextPromptView>& cx) {
    const bool focused = focus.is_focused(window);
    // This serves clicks; Enter and Space on a focused button are handled in on_key and end in the
    // same two methods.
    auto on_click = [is_ok](TextPromptView& view, const uikit::ClickEvent&, Window& w,
                            Context<TextPromptView>&) {
        if (is_ok) {
            view.accept(w);
        } else {
            view.cancel(w);
        }
    };
    std::vector<uikit::TextHighlight> underline;
    // An empty range means no mnemonic and adds no highlight; for "_Submit" the range 0 to 1
    // underlines the S.
    if (label.mnemonic_end > label.mnemonic_begin) {
        uikit::HighlightStyle style;
        style.underline = uikit::UnderlineStyle{uikit::rgb(0x000000)};
        underline.push_back({label.mnemonic_begin, label.mnemonic_end, style});
    }
    return uikit::div()
        .id(std::move(id))
        .absolute()
        .left(uikit::px(left))
        .top(uikit::px(48))
        .w(uikit::px(80))
        .h(uikit::px(26))
        .flex()
        .items_center()
        .justify_center()
        .bg(uikit::rgb(0xe1e1e1))
        .hover(
            [](uikit::Style& s) { s.background = uikit::solid_background(uikit::rgb(0xe5f1fb)); })
        .border(1.0f)
        .border_color(uikit::rgb(focused ? 0x0078d7 : 0xadadad))
        .track_focus(focus)
        .on_click(cx.listener(on_click))
        .child(uikit::text(label.text).with_highlights(std::move(underline)));
}

AnyElement TextPromptView::render(Window& window, Context<TextPromptView>& cx) {
    // The labels are replaced before the buttons are built from them, so the letters underlined
    // and the Alt keys on_key accepts come from the same parse.
    ok_label = parse_mnemonic_label(text_prompt_ok_label());
    cancel_label = parse_mnemonic_label(text_prompt_cancel_label());
    return uikit::div()
        .id("text-prompt")
        .key_context("TextPrompt")
        .relative()
        .size_full()
        .bg(uikit::rgb(0xf0f0f0))
        .text_color(uikit::rgb(0x000000))
        .text_size(kFontSize)
        .font_family("Noto Sans CJK SC")
        .on_key_down(cx.listener(&TextPromptView::on_key))
        .child(render_field(*this, window, cx))
        .child(render_button("ok", ok_label, 210, ok_focus, true, window, cx))
        .child(render_button("cancel", cancel_label, 298, cancel_focus, false, window, cx));
}

}  // namespace

std::string_view text_prompt_title() {
    return process_ui_text("输入文本", "Enter text");
}

// The underscore marks the Alt key. Both languages use S here and C for cancelling; the two
// letters must differ, because on_key tests this label first and would never reach the other.
std::string_view text_prompt_ok_label() {
    return process_ui_text("确认(_S)", "_Submit");
}

std::string_view text_prompt_cancel_label() {
    return process_ui_text("取消(_C)", "_Cancel");
}

std::optional<uikit::WindowId> own_window_with_x11_id(App& app, std::uint64_t x11_window) {
    for (const uikit::AnyWindowHandle& handle : app.windows()) {
        // A window without an X11 id counts as 0, so callers have to rule out 0 beforehand or it
        // could match such a window. A window whose update yields no value is passed over.
        const auto id = handle.update(
            app, [](Window& window, App&) { return window.native().x11_window_id().value_or(0); });
        if (id && *id == x11_window) {
            return handle.window_id();
        }
    }
    return std::nullopt;
}

Expected<uikit::AnyWindowHandle, std::string> open_text_prompt_window(
    App& app, std::string_view initial_text, std::optional<std::uint32_t> owner_x11_window,
    TextPromptDone done) {
    auto completion = std::make_shared<PromptCompletion>(std::move(done));
    uikit::WindowOptions options;
    options.centered_size = kClientSize;
    // The title is made once, in the UI language at opening; render renews only the button labels.
    options.title = "Quillmarsh · " + std::string(text_prompt_title());
    options.app_id = std::string(kTextPromptWindowClass);
    options.is_resizable = false;
    options.is_minimizable = false;
    // A missing id and an id of 0 both mean an unowned prompt, and so does an id that matches none
    // of the App's windows.
    if (owner_x11_window && *owner_x11_window != 0) {
        options.owner = own_window_with_x11_id(app, *owner_x11_window);
        // An owned window has no taskbar entry of its own; it is also what makes the desktop
        // keep it above its owner (X11 honours an owner only for such transient windows).
        options.tool_window = options.owner.has_value();
    }
    auto opened = app.open_window<TextPromptView>(options, [&](Window& window, App& owner) {
        auto view = owner.make<TextPromptView>([&](Context<TextPromptView>& cx) {
            // The tab indices 0, 1 and 2 make Tab go from the field to OK and then to Cancel.
            return TextPromptView{initial_field_state(initial_text), completion,
                                  uikit::FocusHandle(cx.app()).tab_index(0),
                                  uikit::FocusHandle(cx.app()).tab_index(1),
                                  uikit::FocusHandle(cx.app()).tab_index(2)};
        });
        view.update(owner, [&](TextPromptView& prompt, Context<TextPromptView>&) {
            // The field starts with the focus, which its input handler is tied to, so the user can
            // type at once.
            window.focus(prompt.field_focus);
            prompt.close_subscription = window.on_window_should_close([completion](Window&, App&) {
                // Has no effect when accept or cancel has already given the outcome.
                completion->finish(std::nullopt);
                return true;
            });
        });
        return view;
    });
    if (!opened) {
        // The caller gets the error, and `done` still receives none when the last owner of
        // `completion` goes, so a failed opening reaches the caller both ways.
        return std::unexpected(opened.error());
    }
    return uikit::AnyWindowHandle(*opened);
}

}  // namespace qm
