#pragma once
// The digits of standard base64 (A-Z, a-z, 0-9, "+", "/").

namespace qm {

// The value of a standard base64 digit, or -1 for any other character ("=" included).
constexpr int base64_digit_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace qm
