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

// Decodes the character that starts at byte `offset` (offset < text.size()).
Utf8Char decode_utf8_at(std::string_view text, std::size_t offset);
// Appends the UTF-8 form of a code point (surrogates and values above U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view bytes);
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

}  // namespace qm
