/*
 * Lets a settings field capture a key chord and store it as text. A click on the box marks the
 * field in the form and focuses a shared handle; the next render then installs the key and action
 * listeners. Both listeners lead to record_settings_hotkey, which has hotkey_key_outcome classify
 * the press and then keeps waiting, cancels, clears or writes the value. The form holds the
 * recording key, the focus handle and its focus-out subscription, while an application global
 * holds the last key press of each window. That watch has to exist before the chord is pressed,
 * because an action listener receives no keystroke.
 */
#include "ui/settings/hotkey_recorder.h"

#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <variant>

#include "core/util/text.h"
#include "ui/settings/field_headings.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/key_names.h"
#include "uikit/keymap.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

// Indexed by the letter's distance from 'a', so the order must stay alphabetical.
constexpr std::array<std::string_view, 26> kHotkeyLetterNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

// Indexed by the digit's value. hotkey_part_label removes the "D" again for display.
constexpr std::array<std::string_view, 10> kHotkeyDigitNames = {"D0", "D1", "D2", "D3", "D4",
                                                                "D5", "D6", "D7", "D8", "D9"};

constexpr std::array<std::string_view, 24> kHotkeyFunctionNames = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// Pairs a framework key name with its stored name. `ui_key` must be in lower case, since the
// lookup compares it with a lower-cased key.
struct HotkeyNamedKey {
    std::string_view ui_key;
    std::string_view stored;
};

// The keys named by a whole word or one punctuation character (the unshifted character of a US
// layout, which is how the UI framework names the key whatever Shift does).
constexpr std::array<HotkeyNamedKey, 25> kHotkeyNamedKeys = {{
    {"'", "OemQuotes"},
    {",", "OemComma"},
    {"-", "OemMinus"},
    {".", "OemPeriod"},
    {"/", "OemQuestion"},
    {";", "OemSemicolon"},
    {"=", "OemPlus"},
    {"[", "OemOpenBrackets"},
    {"\\", "OemPipe"},
    {"]", "OemCloseBrackets"},
    {"`", "Oem3"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"insert", "Insert"},
    {"delete", "Delete"},
    {"backspace", "Back"},
    {"tab", "Tab"},
    {"space", "Space"},
    {"enter", "Enter"},
}};

// "f" and a decimal number 1..24 (no sign, no leading zero).
std::optional<std::string_view> hotkey_function_key(std::string_view key) {
    // Rejects a leading zero up front, so "f0" and "f05" give nothing. The length limit leaves
    // room for two digits at most.
    if (key.size() < 2 || key.size() > 3 || key.front() != 'f' || key[1] == '0') {
        return std::nullopt;
    }
    const std::string_view digits = key.substr(1);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole remainder must be consumed and lie within the table: "f1a" stops early and "f25"
    // is out of range, while "f12" reads 12 and returns entry 11, "F12".
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1 ||
        number > kHotkeyFunctionNames.size()) {
        return std::nullopt;
    }
    return kHotkeyFunctionNames[number - 1];
}

}  // namespace

// Tries letters, digits, the named keys and then function keys. The returned view refers to the
// constant tables, not to the local lower-cased copy, so it stays valid after the call.
std::optional<std::string_view> hotkey_key_name(std::string_view ui_key) {
    const std::string key = ascii_lower(ui_key);
    if (key.size() == 1 && key.front() >= 'a' && key.front() <= 'z') {
        return kHotkeyLetterNames[static_cast<std::size_t>(key.front() - 'a')];
    }
    if (key.size() == 1 && key.front() >= '0' && key.front() <= '9') {
        return kHotkeyDigitNames[static_cast<std::size_t>(key.front() - '0')];
    }
    for (const HotkeyNamedKey& named : kHotkeyNamedKeys) {
        if (named.ui_key == key) {
            return named.stored;
        }
    }
    return hotkey_function_key(key);
}

HotkeyKeyOutcome hotkey_key_outcome(const uikit::Keystroke& keystroke) {
    const std::string key = ascii_lower(keystroke.key);
    // Pressing Ctrl on the way to a chord arrives as a key press of its own; the default outcome
    // is Ignore, so recording waits for the main key.
    if (key.empty() || uikit::is_modifier_key_name(key)) {
        return {};
    }
    const uikit::Modifiers& held = keystroke.modifiers;
    // These keys have their editing meaning just when pressed bare. Ctrl+Backspace passes on and
    // records "Ctrl+Back"; Ctrl+Escape passes on too but has no stored name and is ignored.
    if (!held.control && !held.alt && !held.shift && !held.platform) {
        if (key == "backspace" || key == "delete") {
            return {HotkeyKeyOutcome::Kind::Clear, {}};
        }
        if (key == "escape") {
            return {HotkeyKeyOutcome::Kind::Cancel, {}};
        }
    }
    const std::optional<std::string_view> name = hotkey_key_name(key);
    if (!name) {
        return {};
    }
    std::string text;
    // Puts the separator before every part but the first. No stored name contains "+" (the "=" key
    // is "OemPlus"), so the text can be split at "+" again.
    const auto add = [&text](std::string_view part) {
        if (!text.empty()) {
            text += '+';
        }
        text += part;
    };
    // This fixed order gives a chord one spelling whatever order the modifiers went down in:
    // Shift, then Ctrl, then "`" gives "Ctrl+Shift+Oem3".
    if (held.control) {
        add("Ctrl");
    }
    if (held.alt) {
        add("Alt");
    }
    if (held.shift) {
        add("Shift");
    }
    if (held.platform) {
        add("Win");
    }
    add(*name);
    return {HotkeyKeyOutcome::Kind::Record, std::move(text)};
}

std::string hotkey_field_text(const Json& field, bool recording, std::uint8_t language) {
    // Any language value other than 2 gets the Chinese texts.
    const bool english = language == 2;
    if (recording) {
        return english ? "Press a shortcut (Esc cancels, Backspace clears)"
                       : "请按下快捷键（Esc 取消，Backspace 清除）";
    }
    const std::string value = settings_field_value_text(field);
    if (value.empty()) {
        return english ? "Not set" : "未设置";
    }
    const std::vector<std::string> captions = hotkey_key_captions(value);
    std::string shown;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // A stored "Ctrl+Shift+D5" is shown as "Ctrl + Shift + 5".
        shown += i == 0 ? captions[i] : " + " + captions[i];
    }
    return shown;
}

namespace {

using uikit::px;

constexpr std::chrono::milliseconds kHotkeyBoxHoverFade{120};
constexpr float kHotkeyBoxPaddingY = 5;
constexpr float kHotkeyBoxPaddingX = 10;
constexpr float kHotkeyBoxRadius = 8;
constexpr float kHotkeyBoxTextSize = 12;
constexpr float kHotkeyBoxLineHeight = 1.4f;

// The last key press each window received, seen before any key binding or listener: a bound
// action that the recorder takes while it records carries no keystroke of its own.
struct HotkeyRecorderKeyWatch {
    std::map<uikit::WindowId, std::shared_ptr<std::optional<uikit::KeyDownEvent>>> last_key_down;
};

// Returns the window's slot, creating the slot and its input observer on the first call. Later
// calls return the same slot and add no second observer, so this can run on each render. The slot
// is empty until a key press is seen.
std::shared_ptr<std::optional<uikit::KeyDownEvent>> hotkey_last_key_down(uikit::Window& window,
                                                                         uikit::App& app) {
    if (!app.has_global<HotkeyRecorderKeyWatch>()) {
        app.set_global(HotkeyRecorderKeyWatch{});
    }
    auto& slot = app.global<HotkeyRecorderKeyWatch>().last_key_down[window.id()];
    if (!slot) {
        // The observer and the action listeners share ownership of this one optional, so a
        // listener made earlier still sees the newest press.
        slot = std::make_shared<std::optional<uikit::KeyDownEvent>>();
        // One watch per window, for the window's whole life.
        window
            .observe_window_input([last = slot](const uikit::InputEvent& event, uikit::Window&) {
                // Other input, such as mouse events, leaves the last key press in place.
                if (const auto* down = std::get_if<uikit::KeyDownEvent>(&event)) {
                    *last = *down;
                }
            })
            .detach();
    }
    return slot;
}

// Clears just the marker. The focus handle and the focus-out subscription stay in the form for the
// next recording.
void end_hotkey_recording(SettingsForm& form) {
    form.recording_key.reset();
}

}  // namespace

bool hotkey_field_recording(const SettingsForm& form, std::string_view key, uikit::Window& window) {
    // An unset recording key equals no field key. The focus test also stops the box from looking
    // active when the marker is set but the keyboard is elsewhere.
    return form.recording_key == key && form.recorder_focus &&
           form.recorder_focus->is_focused(window);
}

void start_hotkey_recording(SettingsForm& form, const std::string& key, uikit::Window& window,
                            uikit::Context<SettingsForm>& cx) {
    if (form.locked) {
        return;
    }
    // Overwriting the key is what moves recording from one field to another, as all hotkey fields
    // of the form share a single focus handle.
    form.recording_key = key;
    if (!form.recorder_focus) {
        form.recorder_focus.emplace(cx.app());
    }
    // Subscribed once and reused. The callback holds the form weakly, so the subscription does not
    // keep it alive.
    if (!form.recorder_focus_out) {
        // A click elsewhere or another window taking the keyboard ends the recording.
        form.recorder_focus_out = window.on_focus_out(
            *form.recorder_focus, [weak = cx.weak_entity()](uikit::Window&, uikit::App& app) {
                (void)weak.update(app, [](SettingsForm& f, uikit::Context<SettingsForm>& fcx) {
                    // Recording may already have ended through a key press; then losing focus
                    // needs no redraw.
                    if (f.recording_key) {
                        end_hotkey_recording(f);
                        fcx.notify();
                    }
                });
            });
    }
    form.recorder_focus->focus(window);
    // Called for its side effect: the window's key watch must be running before the first press,
    // or a bound chord would find no keystroke to record.
    hotkey_last_key_down(window, cx.app());
    // The redraw is needed for more than the prompt: the box tracks the focus and listens for keys
    // only when rendered as recording.
    cx.notify();
}

bool record_settings_hotkey(SettingsForm& form, const uikit::KeyDownEvent& event,
                            uikit::Window& window, uikit::Context<SettingsForm>& cx) {
    if (form.locked || !form.recording_key) {
        return false;
    }
    // Copied because end_hotkey_recording resets the optional before the write uses the key.
    const std::string key = *form.recording_key;
    HotkeyKeyOutcome outcome = hotkey_key_outcome(event.keystroke);
    switch (outcome.kind) {
        // Still returns true below, so an unusable key is swallowed and the field goes on
        // recording.
        case HotkeyKeyOutcome::Kind::Ignore:
            break;
        case HotkeyKeyOutcome::Kind::Cancel:
            end_hotkey_recording(form);
            // Cancelling writes nothing, so the redraw is requested here.
            cx.notify();
            break;
        case HotkeyKeyOutcome::Kind::Clear:
            end_hotkey_recording(form);
            update_field_value_unless_locked(form, key, Json(std::string()), window, cx);
            break;
        case HotkeyKeyOutcome::Kind::Record:
            // Recording ends before the write, so the form is already out of recording mode when
            // the new value is applied.
            end_hotkey_recording(form);
            update_field_value_unless_locked(form, key, Json(std::move(outcome.text)), window, cx);
            break;
    }
    return true;
}

uikit::AnyElement render_hotkey_field_editor(SettingsForm& form, const Json& field,
                                             uikit::Window& window,
                                             uikit::Context<SettingsForm>& cx) {
    const std::string key = field_key(field).value_or(std::string());
    const bool recording = hotkey_field_recording(form, key, window);
    const ThemeTokens& theme = settings_form_theme(form);
    const widgets::SettingsControlScope scope =
        settings_control_scope(form, theme, settings_form_palette(form), cx);
    const std::string id = "hotkey-" + key;
    // Hover progress from 0 to 1 over 120 ms. It drives the border and the background, and uses
    // the same id as the box and its hover listener.
    const float h = scope.hover(id, kHotkeyBoxHoverFade);
    const auto palette = [&](SettingsPaletteEntry entry) { return scope.palette.hsla(entry); };
    namespace p = settings_palette;
    const uikit::Hsla accent = theme_color_hsla(scope.theme.accent);
    // While recording, the border starts at the accent and moves to the focus colour on hover;
    // otherwise it goes from the normal border to the hover border.
    const uikit::Hsla border =
        recording ? widgets::blend_settings_colors(accent, palette(p::kControlFocusBorder), h)
                  : widgets::blend_settings_colors(palette(p::kControlBorder),
                                                   palette(p::kControlHoverBorder), h);

    uikit::Div box = uikit::div();
    box.id(id)
        .flex()
        .flex_row()
        .w_full()
        .min_h(px(scope.metrics.control_height))
        .items_center()
        .justify_center()
        .py(px(kHotkeyBoxPaddingY))
        .px_(px(kHotkeyBoxPaddingX))
        .rounded(kHotkeyBoxRadius)
        .border(1.0f)
        .border_color(border)
        .bg(widgets::blend_settings_colors(palette(p::kControlBackground),
                                           palette(p::kControlHoverBackground), h))
        .text_size(px(kHotkeyBoxTextSize))
        .line_height(kHotkeyBoxLineHeight)
        .text_color(recording ? accent : theme_color_hsla(scope.theme.text))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(uikit::text(hotkey_field_text(field, recording, form.language)));
    if (scope.hover_listener) {
        box.on_hover(scope.hover_listener(id));
    }
    // A locked form gets no click handler; start_hotkey_recording tests the lock again in case it
    // was set after this render.
    if (!form.locked) {
        box.on_click(cx.listener(
            [key](SettingsForm& f, const uikit::ClickEvent&, uikit::Window& w,
                  uikit::Context<SettingsForm>& fcx) { start_hotkey_recording(f, key, w, fcx); }));
    }
    if (recording) {
        // `recording` is true only if the form has a focus handle, so the dereference relies on
        // hotkey_field_recording above.
        box.track_focus(*form.recorder_focus);
        box.on_key_down(cx.listener([](SettingsForm& f, const uikit::KeyDownEvent& event,
                                       uikit::Window& w, uikit::Context<SettingsForm>& fcx) {
            // A press the recorder refuses, as when the form was locked meanwhile, continues to
            // other listeners.
            if (record_settings_hotkey(f, event, w, fcx)) {
                w.prevent_default();
                w.stop_propagation();
            }
        }));
        // A key bound to an action anywhere in the window would run that action instead of
        // reaching the key listener: the box takes every bound action while it records and
        // records the key press that triggered it.
        const auto last = hotkey_last_key_down(window, cx.app());
        // Several bindings can trigger the same action, so names are collected to register one
        // listener per action.
        std::set<std::string, std::less<>> taken;
        for (const uikit::KeyBinding& binding : cx.app().keymap().bindings()) {
            if (!binding.action || !taken.emplace(binding.action->name()).second) {
                continue;
            }
            box.on_action(binding.action->name(),
                          cx.listener([last](SettingsForm& f, const uikit::Action&,
                                             uikit::Window& w, uikit::Context<SettingsForm>& fcx) {
                              // `*last` is the optional and `**last` the event. With no press
                              // seen, or one the recorder refuses, the action is passed on to its
                              // usual handlers.
                              if (!*last || !record_settings_hotkey(f, **last, w, fcx)) {
                                  w.propagate();
                              }
                          }));
        }
    }
    // The zero minimum width lets the wrapper shrink below the width of its text when the row is
    // narrow.
    return uikit::AnyElement(uikit::div().flex_1().min_w(px(0)).child(std::move(box)));
}

}  // namespace qm
