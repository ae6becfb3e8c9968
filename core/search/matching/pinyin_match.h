#pragma once
// Pinyin matching: a Latin query finds Chinese text by the Mandarin readings of its ideographs,
// through a word form of the text (every reading of each ideograph) or a unit list (each
// character's primary reading). Every function is pure and safe on parallel workers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/matching/text_match.h"

namespace qm {

// Most pinyin words the word matcher looks at; later words are ignored.
inline constexpr std::size_t kPinyinMaxWords = 30;

// One non-white-space character of a text: the UTF-16 units to match against (the primary
// syllable of an ideograph of U+4E00..U+9FFF, else the character's full lower-case mapping; at
// most eight units), its UTF-16 position in the text and its own UTF-16 width (1 or 2).
struct PinyinUnit {
    std::array<char16_t, 8> units{};
    std::uint8_t length = 0;
    std::uint8_t width = 1;
    std::size_t pos = 0;
    std::u16string_view text() const { return {units.data(), length}; }
};

// A contiguous run of units found by `match_pinyin_run`, in UTF-16 units of the text.
struct PinyinRun {
    std::size_t start = 0;
    std::size_t length = 0;
    bool operator==(const PinyinRun&) const = default;
};

// The first kPinyinMaxWords words of a pinyin text in UTF-16, each word a range of `units`.
struct PinyinWords {
    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::u16string units;
    std::array<Range, kPinyinMaxWords> words{};
    std::size_t count = 0;
};

// The pinyin text of a text: ideographs as words "reading|reading|字", other runs lower-cased,
// words separated by single spaces.
std::string build_pinyin_text(std::string_view text);

// Whether the query (lower-cased here) is covered by consecutive words of a pinyin text, each word
// contributing a prefix of one of its alternatives.
bool pinyin_text_matches(std::string_view pinyin_text, std::string_view query);

// The words `pinyin_text_matches` looks at, read from a pinyin text.
PinyinWords pinyin_words_of_pinyin_text(std::string_view pinyin_text);
// The same words built straight from a text, without its whole pinyin text.
PinyinWords pinyin_words_of_text(std::string_view text);
// pinyin_text_matches over prepared words and a query already lower-cased (full mapping).
bool pinyin_words_match(const PinyinWords& words, std::u16string_view lowered_query);

// The unit list of a text (white space produces no unit).
std::vector<PinyinUnit> build_pinyin_units(std::string_view text);

// A lower-cased query of the pinyin matchers (unit lists and words), prepared once for many texts:
// its units and, for every syllable and every ASCII character, how many leading units of its
// text equal the query's units from each offset on.
struct PinyinUnitQuery {
    std::u16string units;
    std::vector<std::uint8_t> prefixes;  // [class * units.size() + offset]; empty when long
    // One bit per UTF-16 unit: the unit is a character whose unit text begins with the query's
    // first unit (surrogates are looked at one character at a time instead).
    std::vector<std::uint64_t> starts;
};
// The query with its tables when it will be matched against many texts (`tables`), else the
// units alone (the matchers then compare syllables directly).
PinyinUnitQuery make_pinyin_unit_query(std::u16string_view query, bool tables = true);

// One byte per UTF-16 unit of a text for the unit matchers, prepared with the text: the first
// unit of the unit text of the character there when that is ASCII, else kLeadOther (also for
// surrogates), or kLeadSpace for white space (which has no unit).
inline constexpr std::uint8_t kLeadOther = 0x80;
inline constexpr std::uint8_t kLeadSpace = 0x81;
void pinyin_unit_leads(UnitsView text, std::span<std::uint8_t> out);

// pinyin_text_matches(build_pinyin_text(text), query) over the text's prepared units, the query
// already lower-cased (full mapping) and prepared.
bool pinyin_words_match_units(UnitsView text, const PinyinUnitQuery& lowered_query);

// A run of consecutive units spelling the (lower-cased) query, each unit giving a non-empty
// prefix of its text; the first such run by start unit.
std::optional<PinyinRun> match_pinyin_run(std::span<const PinyinUnit> units,
                                          std::string_view query);
// The same over the units of a text, read from its prepared units (and their leads, when
// prepared: they spare looking up the characters that cannot match).
std::optional<PinyinRun> match_pinyin_run_units(UnitsView text, const PinyinUnitQuery& query,
                                                const std::uint8_t* leads = nullptr);

// Indices of units spelling the (lower-cased) query in order, each giving a non-empty prefix of
// its text, with at most four units skipped between two matched ones.
std::optional<std::vector<std::size_t>> match_pinyin_with_skips(std::span<const PinyinUnit> units,
                                                                std::string_view query);
// Whether match_pinyin_with_skips finds the query in the units of a text, read from its
// prepared units (and leads, as above).
bool pinyin_skips_match_units(UnitsView text, const PinyinUnitQuery& query,
                              const std::uint8_t* leads = nullptr);

}  // namespace qm
