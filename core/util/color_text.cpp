#include "core/util/color_text.h"

#include "core/util/hex.h"

namespace qm {

std::optional<HashHexColor> parse_hash_hex_color(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text.front() != '#') {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text.substr(1)) {
        const int digit = hex_digit_value(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return HashHexColor{value, text.size() == 9};
}

}  // namespace qm
