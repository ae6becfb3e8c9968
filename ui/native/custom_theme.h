#pragma once
// Custom theme colours typed into the settings: "#RRGGBB" or "#AARRGGBB" (alpha first), read
// leniently the way a script's base-16 integer parse reads each two-digit pair, with a fallback
// colour for anything else. Never fails.

#include <optional>
#include <string_view>

namespace qm {

// A custom colour: four channels on the 0..255 scale; a pair such as "-1" can make one negative.
struct CustomThemeColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    bool operator==(const CustomThemeColor&) const = default;
};

// The reading of one two-unit pair: whether it is a number, and its value.
struct HexPairValue {
    bool valid = false;
    int value = 0;

    bool operator==(const HexPairValue&) const = default;
};

// The colour of a settings text, trimmed of Unicode white space and U+FEFF (not U+0085):
// "#" and 6 units (RRGGBB, alpha 255) or 8 units (AARRGGBB), each pair read by hex_pair_value;
// no text, another shape or an invalid pair gives `fallback`.
CustomThemeColor parse_custom_theme_color(std::optional<std::string_view> text,
                                          CustomThemeColor fallback);

// Two UTF-16 units read as a base-16 integer the lenient way: a leading blank is skipped (then
// no sign may follow), a leading "-" or "+" signs the number, "0x" is refused, one or two
// digits are read and a following non-digit is ignored ("f " is 15, "-f" is -15).
HexPairValue hex_pair_value(char16_t u0, char16_t u1);

}  // namespace qm
