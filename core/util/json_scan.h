#pragma once
// Internal to the JSON writer and reader: finding the end of a run of string bytes that need
// no escaping, eight bytes at a time.

#include <bit>
#include <cstdint>
#include <cstring>

namespace qm::json_scan {

// Bytes that stand for themselves inside a string: ASCII from U+0020 on, except '"' and '\'.
constexpr bool is_plain_string_byte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The first byte at or after `p` that is not plain (see above), or `end`. Eight bytes are
// tested at a time: a byte's top bit in the mask is set when it is below 0x20 (the subtraction
// borrows), equal to '"' or '\' (its XOR is zero and the subtraction borrows) or non-ASCII. A
// borrow can only carry upwards from a byte that is itself flagged, so the lowest flag is exact.
inline const char* skip_plain_string_bytes(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kTops = 0x8080808080808080;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t flags = ((word - kOnes * 0x20) | ((word ^ (kOnes * '"')) - kOnes) |
                                         ((word ^ (kOnes * '\\')) - kOnes) | word) &
                                        kTops;
            if (flags != 0) {
                return p + std::countr_zero(flags) / 8;
            }
            p += 8;
        }
    }
    while (p != end && is_plain_string_byte(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

}  // namespace qm::json_scan
