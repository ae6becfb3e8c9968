#pragma once
// Hexadecimal writing of byte strings.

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

}  // namespace qm
