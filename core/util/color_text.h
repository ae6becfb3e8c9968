#pragma once
// Hexadecimal colour texts. The settings and the drawing layer take the strict form
// "#RRGGBB" or "#RRGGBBAA"; the HTML values and the canvas take CSS's forms, short ones
// included; the theme and list colours read the digits more loosely, each with its own rules,
// so the digits' reader takes the rules as options.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

struct HashHexColor {
    std::uint32_t value = 0;  // the digits' value: 0xRRGGBB, or 0xRRGGBBAA when has_alpha
    bool has_alpha = false;

    bool operator==(const HashHexColor&) const = default;
};

// The colour of a "#RRGGBB" or "#RRGGBBAA" text; none for any other length, a missing "#" or
// a character that is not a hexadecimal digit.
std::optional<HashHexColor> parse_hash_hex_color(std::string_view text);

// A colour as four bytes: red, green, blue, alpha (255 opaque).
struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    bool operator==(const Rgba8&) const = default;
};

// The colour of the digits after the "#" of a CSS hexadecimal colour: 3 or 4 digits, each
// standing for itself twice ("f" is 0xFF), or 6 or 8; the fourth digit or pair is the alpha,
// 255 without it. None for another count or a character that is not a hexadecimal digit (of
// either case).
std::optional<Rgba8> parse_css_hex_color_digits(std::string_view digits);

struct HexDigitRules {
    bool leading_plus = false;  // one "+" may stand before the digits
    // At most this many digits; 0: any number while the value fits in 32 bits.
    std::size_t max_digits = 8;
};
// The value of hexadecimal digits of either case; none when there are none, when another
// character stands among them or when the rules' bound is passed.
std::optional<std::uint32_t> parse_color_hex_digits(std::string_view digits, HexDigitRules rules);

// The text after its leading "#"s, however many there are (none included).
std::string_view skip_leading_hashes(std::string_view text);

}  // namespace qm
