/*
 * Scans the text once for numeric character references, sums each one's digits in 64 bits, and
 * makes a copy to edit only when a value passes the limit.
 */
#include "ui/html_values/html_parser_input.h"

#include <cstddef>
#include <cstdint>

#include "core/util/hex.h"

namespace qm {

std::optional<std::string> clamp_numeric_references(std::string_view text) {
    constexpr std::uint64_t kParserLimit = 0x7FFFFFFF;
    std::optional<std::string> out;
    for (std::size_t at = text.find("&#"); at != std::string_view::npos;
         at = text.find("&#", at)) {
        std::size_t start = at + 2;
        const bool hex = start < text.size() && (text[start] == 'x' || text[start] == 'X');
        if (hex) {
            ++start;
        }
        std::size_t end = start;
        std::uint64_t value = 0;
        for (; end < text.size(); ++end) {
            const int digit = decimal_or_hex_digit_value(text[end], hex);
            if (digit < 0) {
                break;
            }
            // Saturates: one past the limit is enough to know.
            value = value > kParserLimit ? value : value * (hex ? 16 : 10) + digit;
        }
        at = end;
        // A reference without digits, such as "&#;", has value 0 and is left as it is.
        if (value <= kParserLimit) {
            continue;
        }
        // The scan goes on in `text`; its offsets also fit the copy because each replacement keeps
        // the length.
        if (!out) {
            out.emplace(text);
        }
        // Past the limit there are at least 8 hex or 10 decimal digits, room for the spelling.
        const std::string_view spelling = hex ? "110000" : "1114112";
        const std::size_t length = end - start;
        // For "&#2147483648;" length is 10 and the spelling takes 7, so three zeros go in front.
        out->replace(start, length, std::string(length - spelling.size(), '0').append(spelling));
    }
    return out;
}

}  // namespace qm
