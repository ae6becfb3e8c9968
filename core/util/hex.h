#pragma once
// Hexadecimal writing of byte strings, the digits' values, and the decoding of form-encoded
// text.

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

// The bytes of form-encoded text (a URL query's values): "+" is a space, "%" and two
// hexadecimal digits are that byte, everything else (a "%" without two digits included) stays.
// The result need not be UTF-8.
std::string form_decode_bytes(std::string_view text);

}  // namespace qm
