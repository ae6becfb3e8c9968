#pragma once
// Hexadecimal writing of byte strings and the digits' values.

#include <string>
#include <string_view>

namespace qm {

std::string hex_lower(std::string_view bytes);
std::string hex_upper(std::string_view bytes);

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr bool is_hex_digit(char c) {
    return hex_digit_value(c) >= 0;
}

// The value of a decimal digit, or with `hex` of a hexadecimal digit of either case (a numeric
// reference's digits); -1 for any other character.
constexpr int decimal_or_hex_digit_value(char c, bool hex) {
    if (hex) {
        return hex_digit_value(c);
    }
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

}  // namespace qm
