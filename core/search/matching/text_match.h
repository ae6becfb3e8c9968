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

// A text's UTF-16 units as the matchers read them: one byte per unit when every unit is below
// 0x100 (each byte then is the unit itself), else the UTF-16 units. A view; it owns nothing.
struct UnitsView {
    const std::uint8_t* narrow = nullptr;
    const char16_t* wide = nullptr;
    std::size_t size = 0;
    bool is_wide() const { return wide != nullptr; }
    char16_t operator[](std::size_t i) const { return wide != nullptr ? wide[i] : narrow[i]; }
};

// The UTF-16 units of a text (malformed UTF-8 read as U+FFFD), narrow when they can be.
struct TextUnits {
    std::vector<std::uint8_t> narrow;
    std::u16string wide;
    bool is_wide = false;
    UnitsView view() const;
};

// A case-blind search pattern: its folded units, and every unit that folds to its first unit
// and to its last (what a scan for a match looks for).
struct FoldedPattern {
    // The units that fold to one folded unit (at most eleven do); `listed` is false when they
    // did not fit, and a scan then folds every unit instead.
    struct Sources {
        std::array<char16_t, 12> units{};
        std::uint8_t count = 0;
        bool listed = true;
    };
    std::u16string units;
    Sources first;
    Sources last;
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

// The tables behind fold_unit and lower_case_units, one entry per UTF-16 unit, built once: the
// folded unit, and the single-unit lower-case mapping (0 where the mapping has several units).
const char16_t* unit_fold_table();
const char16_t* unit_lower_table();

// Full lower-case mapping of one character (root locale, no context).
CaseUnits lower_case_units(char32_t c);
// The text with every character replaced by its full lower-case mapping, in UTF-8 / UTF-16.
std::string lower_case_chars(std::string_view text);
std::u16string lower_case_chars_utf16(std::string_view text);

// The text's UTF-16 units, each folded.
std::u16string folded_utf16(std::string_view text);

// The units of a text, narrow when every unit is below 0x100.
TextUnits text_units(std::string_view text);
// Whether the units hold a CJK ideograph.
bool units_contain_cjk(UnitsView text);
// Whether the units are empty or only Unicode white space.
bool units_are_blank(UnitsView text);

// The search pattern of a text (its units folded).
FoldedPattern folded_pattern(std::string_view text);

// find_ignore_case over prepared units and a prepared pattern.
std::optional<std::size_t> find_folded_units(UnitsView text, const FoldedPattern& pattern);
// True when the text's first units match every unit of the pattern (unit folding).
bool starts_with_folded_units(UnitsView text, const FoldedPattern& pattern);
// match_word_initials over prepared units; the positions are written only when asked for.
bool match_word_initials_units(UnitsView text, std::string_view query,
                               std::vector<std::size_t>* positions);
// match_gapped_sequence over prepared units and the query's pattern; the positions are written
// only when asked for.
bool match_gapped_sequence_units(UnitsView text, const FoldedPattern& query,
                                 std::vector<std::size_t>* positions);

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
