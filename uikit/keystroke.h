#pragma once
// Keystrokes: the modifiers held and the key pressed, written as text like "ctrl-shift-home".
// Key names are the lower-case names of the UNSHIFTED key (see key_names.h), so shift-= is
// written "shift-=" and never "+".

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm::uikit {

// The modifier keys held during a key or mouse event.
struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;  // the Super ("Windows") key
    bool function = false;  // the Fn key, where the keyboard reports it

    bool operator==(const Modifiers&) const = default;
    // True when any modifier is held.
    bool any() const { return control || alt || shift || platform || function; }
};

// One key press with its modifiers. `key` is the unshifted key's name ("=", "a", "f5",
// "shift" for a modifier-only press); `key_char` is the text the press types, when it types
// any ("+" for shift-=). Equality compares all three fields.
struct Keystroke {
    Modifiers modifiers;
    std::string key;
    std::optional<std::string> key_char;

    bool operator==(const Keystroke&) const = default;
};

// Parses one keystroke: modifiers "ctrl"/"control", "alt", "shift", "super"/"platform"/"cmd"/
// "win", "fn"/"function", each followed by "-", then one key name ("ctrl-shift-home", "alt-`",
// "shift-=", "f24", and "-" or "ctrl--" for the minus key). Fails with a text naming the problem
// (empty text, unknown modifier, repeated modifier, missing or unknown key).
Expected<Keystroke, std::string> parse_keystroke(std::string_view text);

// Parses a sequence of keystrokes separated by single spaces ("ctrl-k ctrl-c").
Expected<std::vector<Keystroke>, std::string> parse_keystrokes(std::string_view text);

// The canonical text of a keystroke: modifiers in the order ctrl, alt, shift, super, fn, then
// the key ("ctrl-shift-home"); parse_keystroke reads it back to an equal keystroke (key_char
// aside).
std::string keystroke_text(const Keystroke& keystroke);

// The texts of a sequence joined by spaces.
std::string keystrokes_text(std::span<const Keystroke> keystrokes);

// True when a typed keystroke triggers a binding's keystroke: the same key and exactly the same
// modifiers ("shift-=" matches = pressed with shift). A binding written with a shifted character
// and no shift ("?") also matches a press with shift whose typed character is that text.
bool keystroke_matches(const Keystroke& binding, const Keystroke& typed);

}  // namespace qm::uikit
