#pragma once
// UTF-8 <-> UTF-16 conversion and character-level access to UTF-8 text.
// Invalid input never fails: a malformed UTF-8 sequence or an unpaired surrogate becomes U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// One decoded character: its code point (U+FFFD for a malformed sequence) and its byte length.
struct Utf8Char {
    char32_t code_point;
    std::size_t length;
};

// The slow path of decode_utf8_at: four-byte and malformed sequences.
Utf8Char decode_utf8_at_slow(std::string_view text, std::size_t offset);

// Decodes the character that starts at byte `offset` (offset < text.size()). Text loops run
// this for every character, so the common one- to three-byte forms are decoded inline.
inline Utf8Char decode_utf8_at(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + offset;
    const std::size_t left = text.size() - offset;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        return {lead, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && (bytes[1] & 0xC0) == 0x80) {
        return {static_cast<char32_t>(((lead & 0x1F) << 6) | (bytes[1] & 0x3F)), 2};
    }
    // E0 and ED restrict their second byte (overlong forms, surrogates): left to the slow path.
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && left >= 3 && (bytes[1] & 0xC0) == 0x80 &&
        (bytes[2] & 0xC0) == 0x80) {
        return {static_cast<char32_t>(((lead & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) |
                                      (bytes[2] & 0x3F)),
                3};
    }
    return decode_utf8_at_slow(text, offset);
}

// UTF-16 surrogates: a high unit (U+D800..U+DBFF) and a low one (U+DC00..U+DFFF) make a pair
// that stands for one code point above U+FFFF.
constexpr bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
constexpr bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// The code point of a high and a low surrogate.
constexpr char32_t combine_surrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// The high and the low surrogate of a code point above U+FFFF.
constexpr char16_t high_surrogate_of(char32_t code_point) {
    return static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
}
constexpr char16_t low_surrogate_of(char32_t code_point) {
    return static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
}

// Appends the UTF-8 form of a code point (surrogates and values above U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view bytes);
// The largest character boundary at or before byte `at` (the text's size when `at` is past it),
// for cutting UTF-8 text without splitting a character.
std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t at);
// The bytes as valid UTF-8, each malformed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

// Number of UTF-16 code units of the text's UTF-16 form.
std::size_t utf16_length(std::string_view utf8);
// Number of characters (Unicode scalar values; a malformed sequence counts as one).
std::size_t scalar_count(std::string_view utf8);
// The first `count` characters of the text (the whole text when it has fewer).
std::string_view first_scalars(std::string_view utf8, std::size_t count);

// The byte-order mark some editors put at the start of a UTF-8 file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// The bytes without one leading UTF-8 byte-order mark (unchanged when there is none).
std::string_view without_utf8_bom(std::string_view bytes);

}  // namespace qm
