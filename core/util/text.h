#pragma once
// Small text helpers shared by every module: ASCII classes, Unicode white space, trimming,
// ASCII case.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// ASCII classes; a byte or code point outside ASCII is in none of them.
constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Space, tab, line feed or carriage return: the white space of JSON.
constexpr bool is_ascii_white_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The Unicode White_Space property (tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_whitespace(char32_t code_point);

// The text without Unicode white space at either end.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);
// The trim set of colours, icon names, file entries and configured paths: Unicode white space
// except U+0085, and the byte-order mark U+FEFF.
bool is_trimmed_with_bom(char32_t code_point);
// The text without characters of that set at either end (a view into the argument).
std::string_view trim_whitespace_and_bom(std::string_view text);
// True when the text is empty after trimming Unicode white space.
bool is_blank(std::string_view text);
// Every run of Unicode white space (line breaks included) as one space, none at either end.
std::string collapse_unicode_white_space(std::string_view text);

// ASCII-only case mapping; every other byte is kept.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ascii_ci(std::string_view a, std::string_view b);
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix);
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);

// Every occurrence of `from` replaced by `to`, left to right; the text unchanged when `from`
// is empty.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// The text between double quotes, as it is (nothing inside escaped).
std::string double_quoted(std::string_view text);

// Percent-encodes every byte but ASCII letters, digits and "-._~" (upper-case hex digits), as
// one component of a URL path or query.
std::string percent_encode_component(std::string_view text);
// Every occurrence of the character `first` or `second` replaced by `replacement`; the rest
// of the text (malformed UTF-8 included) is copied unchanged.
std::string replace_chars_with(std::string_view text, char32_t first, char32_t second,
                               char32_t replacement);

// The most bytes of one outside value (a request's argument, a verb line, an id) that a log line
// or an error reply repeats: a client's megabytes would otherwise be written to the log whole.
inline constexpr std::size_t kMaxLoggedValueBytes = 1024;
// The value as it is when it has at most `max_bytes` bytes; otherwise its longest prefix of at
// most `max_bytes` bytes that ends before a UTF-8 sequence start, followed by
// "... (N more bytes)" naming how many bytes were left out.
std::string capped_for_log(std::string_view value, std::size_t max_bytes = kMaxLoggedValueBytes);

// The offset of the first `>` at or after `from` that stands outside quoted attribute values of
// a markup tag (a double or single quote opens a stretch that the same quote byte closes), or
// npos.
std::size_t find_unquoted_tag_close(std::string_view source, std::size_t from);

// A view of the optional text (none stays none); valid while the text lives.
inline std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace qm
