#pragma once
// The hotkey field of a settings form and its recorder. A click on the field's box starts
// recording: the form remembers the field's key and focuses its recorder focus handle, which the
// box tracks, so the next key presses reach `record_settings_hotkey` and nothing else of the
// window or the application (neither key listeners further up nor key bindings). The recorder
// turns one key press into the stored text of the hotkey grammar (core/input/hotkeys/
// hotkey_text.h): the held modifiers in the order Ctrl, Alt, Shift, Win, then one key name,
// joined by "+" ("Ctrl+Shift+Oem3", "Alt+Win+D1", "F13", "A"). Escape alone cancels,
// Backspace or Delete alone clears the value; bare modifiers and keys without a stored name are
// ignored and recording goes on.
//
// The recorder registers nothing: whether the chord can be registered is decided by the core
// when the value is stored, and a chord another program holds comes back as a warning of the
// write reply, which the form shows as its notice while the value stays.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/input_events.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The stored key name of a key as the UI framework names it (compared after ASCII
// lowercasing): "a".."z" -> "A".."Z", "0".."9" -> "D0".."D9", "f1".."f24" -> "F1".."F24", the
// unshifted punctuation of a US layout -> its "Oem" name ("`" -> "Oem3", "=" -> "OemPlus"), the
// navigation and editing keys ("pageup" -> "PageUp", "backspace" -> "Back"), "tab", "space" and
// "enter". None for every other key (modifiers, escape, f25, media keys, ...). Every name
// given here is read back by parse_hotkey.
std::optional<std::string_view> hotkey_key_name(std::string_view ui_key);

// What one key press does while a field records.
struct HotkeyKeyOutcome {
    enum class Kind : std::uint8_t {
        Ignore,  // a bare modifier or a key without a stored name: recording goes on
        Cancel,  // Escape without modifiers: recording ends, the value stays
        Clear,   // Backspace or Delete without modifiers: the value becomes the empty text
        Record,  // `text` is the new value
    };
    Kind kind = Kind::Ignore;
    std::string text;

    bool operator==(const HotkeyKeyOutcome&) const = default;
};

// The outcome of `keystroke` (pure). The Fn modifier is neither written nor counted as held.
HotkeyKeyOutcome hotkey_key_outcome(const uikit::Keystroke& keystroke);

// The text of a hotkey field's box: the recording prompt while `recording`; otherwise the
// value's captions (hotkey_key_captions of field_headings.h) joined by " + ", or "未设置" /
// "Not set" for an empty value. Texts in `language` (1 Chinese, 2 English).
std::string hotkey_field_text(const Json& field, bool recording, std::uint8_t language);

// Whether the field `key` records: it is the recording field and the recorder focus holds the
// keyboard focus in `window`.
bool hotkey_field_recording(const SettingsForm& form, std::string_view key, uikit::Window& window);

// The click on a hotkey box: unless the form is locked, the field `key` records (replacing any
// other field's recording), the recorder focus takes the keyboard focus and the form redraws.
// Nothing is written.
void start_hotkey_recording(SettingsForm& form, const std::string& key, uikit::Window& window,
                            uikit::Context<SettingsForm>& cx);

// A key press while a field of the form may record. Returns false (the key is not the
// recorder's and goes on as usual) while the form is locked or no field records; otherwise
// true (the key is consumed) after applying hotkey_key_outcome: Clear and Record end the
// recording and write through update_field_value_unless_locked, Cancel ends it and redraws,
// Ignore keeps recording.
bool record_settings_hotkey(SettingsForm& form, const uikit::KeyDownEvent& event,
                            uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The editor of a Hotkey field: the box "hotkey-" + key showing hotkey_field_text, which starts
// recording on a click and, while recording, tracks the recorder focus and hands every key press
// to record_settings_hotkey.
uikit::AnyElement render_hotkey_field_editor(SettingsForm& form, const Json& field,
                                             uikit::Window& window,
                                             uikit::Context<SettingsForm>& cx);

}  // namespace qm
