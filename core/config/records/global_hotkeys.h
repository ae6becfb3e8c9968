#pragma once
// The four global hotkeys (GlobalHotkeys.json, or the hotkey keys of GlobalConfig.json) and
// their JSON reader and writer.

#include <array>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/json_mapping.h"

namespace qm {

// Hotkey texts in the chord notation ("Ctrl+Shift+Oem3"); empty when the hotkey is off.
// A default-built value holds the default hotkeys.
struct GlobalHotkeys {
    std::string hotkey_show_clipboard = "Ctrl+Oem3";
    std::string hotkey_favor_toggle = "Ctrl+Shift+Oem3";
    std::string hotkey_quick_paste = "Alt+Oem3";
    std::string hotkey_super_menu = "Win+Oem3";

    bool operator==(const GlobalHotkeys&) const = default;
};

// The JSON fields of the record in order (HotkeyShowClipboard, HotkeyFavorToggle,
// HotkeyQuickPaste, HotkeySuperMenu), for the code that looks the hotkeys up in other files.
inline constexpr std::array kGlobalHotkeyFields{
    record_json::field("HotkeyShowClipboard", &GlobalHotkeys::hotkey_show_clipboard),
    record_json::field("HotkeyFavorToggle", &GlobalHotkeys::hotkey_favor_toggle),
    record_json::field("HotkeyQuickPaste", &GlobalHotkeys::hotkey_quick_paste),
    record_json::field("HotkeySuperMenu", &GlobalHotkeys::hotkey_super_menu),
};

// Reads the hotkeys from an object (the four PascalCase keys matched exactly, other keys
// skipped, a missing key at its default) or from an array of at most four texts in order. A
// non-text value (null included), a repeated key or another root fails; the error names it.
Expected<GlobalHotkeys, std::string> deserialize_global_hotkeys(const Json& value);

// A new object with HotkeyShowClipboard, HotkeyFavorToggle, HotkeyQuickPaste, HotkeySuperMenu.
Json global_hotkeys_json_fields(const GlobalHotkeys& hotkeys);
// The same members as GlobalConfig.json holds them: the first under its older name
// HotkeyClipToggle.
Json global_config_hotkey_members(const GlobalHotkeys& hotkeys);

}  // namespace qm
