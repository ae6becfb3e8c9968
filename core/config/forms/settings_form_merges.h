#pragma once
// The merges of the quickPaste and trigger forms into copies of the quick-paste settings and
// the global hotkeys, their defaults, the JSON object saved for the hotkeys, and the side
// button that arms quick paste by wheel. Unusable submitted values are skipped one by one;
// `values` that is not an object (null for an absent one) changes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/config/records/global_hotkeys.h"
#include "core/config/records/quick_paste_config.h"
#include "core/util/json.h"

namespace qm {

// The side button that arms quick paste by wheel.
enum class MouseSideButton : std::uint8_t { None, X1, X2 };

// The default quick-paste settings (list of 25, trigger "none", every shortcut on, ...).
QuickPasteConfig default_quick_paste_config();
// The default hotkeys: Ctrl+Oem3, Ctrl+Shift+Oem3, Alt+Oem3, Win+Oem3.
GlobalHotkeys default_global_hotkeys();

// Merges the submitted quick-paste values into the record, clamping the numbers to their
// ranges; Shortcut1Action and Shortcut2Action are not taken.
void merge_quick_paste_values(QuickPasteConfig& config, const Json& values);

// Rewrites a hotkey text in its canonical form ("Ctrl+Shift+Oem3"); the empty text when it does
// not parse as a hotkey.
using CanonicalHotkeyText = std::function<std::string(std::string_view)>;

// Merges the submitted hotkey texts (HotkeyQuickPaste, HotkeyClipToggle or else
// HotkeyShowClipboard, HotkeyFavorToggle, HotkeySuperMenu) in canonical form; a text that does
// not parse turns that hotkey off. `canonical` must be callable.
void merge_hotkey_values(GlobalHotkeys& hotkeys, const Json& values,
                         const CanonicalHotkeyText& canonical);

// The object saved to GlobalHotkeys.json: HotkeyShowClipboard, HotkeyFavorToggle,
// HotkeyQuickPaste, HotkeySuperMenu in this order; an error when a text cannot be written as
// JSON (it is not valid UTF-8).
Expected<Json, std::string> global_hotkeys_json_object(const GlobalHotkeys& hotkeys);

// The configured wheel trigger: "x1" or "x2" after trimming and in any ASCII letter case,
// anything else none.
MouseSideButton parse_mouse_side_button(std::string_view text);

}  // namespace qm
