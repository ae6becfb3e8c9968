#pragma once
// Colour texts in the strict hexadecimal form the settings and the drawing layer take:
// "#RRGGBB" or "#RRGGBBAA", digits of either case, nothing around them.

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

}  // namespace qm
