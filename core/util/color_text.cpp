/*
 * Turns hexadecimal colour digits into numbers or channel bytes with two separate readers.
 * parse_color_hex_digits gathers one 32-bit value and also serves parse_hash_hex_color, while the
 * CSS reader fills four channels itself. Both give up at the first character for which
 * hex_digit_value answers a negative number, and no state is kept between calls.
 */
#include "core/util/color_text.h"

#include "core/util/hex.h"

namespace qm {

std::optional<HashHexColor> parse_hash_hex_color(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text.front() != '#') {
        return std::nullopt;
    }
    const auto value = parse_color_hex_digits(text.substr(1), HexDigitRules{});
    if (!value) {
        return std::nullopt;
    }
    return HashHexColor{*value, text.size() == 9};
}

std::optional<Rgba8> parse_css_hex_color_digits(std::string_view digits) {
    const std::size_t count = digits.size();
    if (count != 3 && count != 4 && count != 6 && count != 8) {
        return std::nullopt;
    }
    const std::size_t width = count <= 4 ? 1 : 2;
    std::uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i * width < count; ++i) {
        int value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            // With one digit per channel both passes read the same digit, so "f80" gives 0xFF,
            // 0x88 and 0x00, and the alpha stays 255.
            const int digit = hex_digit_value(digits[i * width + (width == 2 ? j : 0)]);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        channels[i] = static_cast<std::uint8_t>(value);
    }
    return Rgba8{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<std::uint32_t> parse_color_hex_digits(std::string_view digits, HexDigitRules rules) {
    if (rules.leading_plus && digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || (rules.max_digits != 0 && digits.size() > rules.max_digits)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = hex_digit_value(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the value fits in 32 bits before the next shift and cannot
        // overflow its 64; leading zeros pass in any number when max_digits is 0.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::string_view skip_leading_hashes(std::string_view text) {
    const std::size_t hashes = text.find_first_not_of('#');
    return hashes == std::string_view::npos ? std::string_view{} : text.substr(hashes);
}

}  // namespace qm
