#pragma once
// Text matching primitives shared by every search: query preparation, NFKC, CJK detection,
// case-blind search in UTF-16 positions, derived query forms and the two fuzzy matchers.
// Every function is pure and safe to call from parallel workers; none can fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// UTF-16 units of one character's full case mapping. Unicode maps a character to at most three
// characters, so eight units always suffice.
struct CaseUnits {
    std::array<char16_t, 8> units{};
    std::uint8_t length = 0;
    std::u16string_view view() const { return {units.data(), length}; }
};

// A text's NFKC form without a copy when the text already is in that form.
struct NfkcText {
    std::string_view original;
    std::optional<std::string> changed;  // set only when the NFKC form differs from `original`
    std::string_view view() const { return changed ? std::string_view(*changed) : original; }
    bool unchanged() const { return !changed.has_value(); }
};

// True for an ideograph of U+4E00..U+9FFF, U+3400..U+4DBF or U+F900..U+FAFF.
bool is_cjk_ideograph(char32_t c);

// The prepared form of a raw search query: trimmed, UTF-8 read as Latin-1 repaired, NFKC.
std::string prepare_search_query(std::string_view query);

// Unicode normalisation form KC of a text (malformed UTF-8 is first read with U+FFFD).
std::string nfkc(std::string_view text);
// The same, borrowing the text when it is already normalised.
NfkcText nfkc_view(std::string_view text);

// True when the text holds a CJK ideograph.
bool contains_cjk(std::string_view text);

// Number of UTF-16 units of the text.
std::size_t utf16_len(std::string_view text);

// Unit folding of case-blind comparison: ASCII a-z to upper case, surrogates kept, any other
// unit replaced by the first UTF-16 unit of its character's full upper-case mapping.
char16_t fold_unit(char16_t unit);

// Full lower-case mapping of one character (root locale, no context).
CaseUnits lower_case_units(char32_t c);
// The text with every character replaced by its full lower-case mapping, in UTF-8 / UTF-16.
std::string lower_case_chars(std::string_view text);
std::u16string lower_case_chars_utf16(std::string_view text);

// The text's UTF-16 units, each folded; the pattern form `find_folded` expects.
std::u16string folded_utf16(std::string_view text);
// find_ignore_case with the pattern already folded (lets one pattern be folded once for many
// texts).
std::optional<std::size_t> find_folded(std::string_view text, std::u16string_view folded_pattern);

// First case-blind (unit folding) occurrence of `pattern` in `text`, in UTF-16 units of the
// text; 0 for an empty pattern.
std::optional<std::size_t> find_ignore_case(std::string_view text, std::string_view pattern);

// The query without U+0020 spaces and apostrophes, every other character lower-cased (full
// mapping).
std::string compact_query(std::string_view query);

// The text with every Unicode white-space character removed.
std::string strip_whitespace(std::string_view text);

// True when every character is an ASCII letter a to z (true for the empty text).
bool is_ascii_lowercase_word(std::string_view text);

// Positions (UTF-16 units, increasing) where a query of ASCII a-z is spelled by leading letters
// of consecutive words (runs of ASCII letters and digits) of the text.
std::optional<std::vector<std::size_t>> match_word_initials(std::string_view text,
                                                            std::string_view query);

// Positions (UTF-16 units, increasing) of the query's units found case-blind in order, the first
// within the text's first 65 units and at most three units skipped between two of them.
std::optional<std::vector<std::size_t>> match_gapped_sequence(std::string_view text,
                                                              std::string_view query);

}  // namespace qm
