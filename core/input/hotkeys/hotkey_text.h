#pragma once
// The one grammar of hotkey texts ("Ctrl+Shift+Oem3"): parsing into a virtual-key code with
// modifier flags, the canonical text used to compare and de-duplicate hotkeys, and the display
// label shown in notices. Pure functions; a malformed text never raises an error, it parses to
// none and prints as the empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A parsed hotkey. `key_name` is the canonical key name of the key table (static storage);
// `virtual_key` is never 0.
struct Hotkey {
    std::string_view key_name;
    std::uint32_t virtual_key = 0;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool win = false;

    bool operator==(const Hotkey&) const = default;
};

// One key of the key table: its canonical name (static storage) and virtual-key code.
struct KeyNameEntry {
    std::string_view name;
    std::uint32_t virtual_key = 0;

    bool operator==(const KeyNameEntry&) const = default;
};

// Modifiers and one key joined by "+", blanks around the pieces allowed, modifier order and
// letter case free; none when any piece is not understood.
std::optional<Hotkey> parse_hotkey(std::string_view text);

// The key table entry a key piece names (canonical name, alias such as a lone letter or digit,
// F1..F24, D0..D9, NumPad0..9), ignoring ASCII case; none for an unknown piece.
std::optional<KeyNameEntry> lookup_key_name(std::string_view piece);

// The present modifiers in the order Ctrl, Alt, Shift, Win and the canonical key name, joined
// by "+"; the empty text when the text does not parse (a switched-off hotkey).
std::string canonical_hotkey_text(std::string_view text);

// The same modifiers followed by the key as shown to the user ("`" for Oem3, "1" for D1, ...),
// the Win modifier by its Linux name "Super"; the empty text when the text does not parse.
std::string hotkey_display_label(std::string_view text);

}  // namespace qm
