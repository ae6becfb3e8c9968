#include "core/search/index/pinyin_pair_keys.h"

#include <bit>
#include <optional>
#include <string_view>
#include <vector>

#include "core/search/matching/pinyin.h"
#include "core/search/matching/pinyin_match.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

int pinyin_symbol(char16_t unit) {
    if (unit >= 'a' && unit <= 'z') {
        return unit - 'a';
    }
    if (unit >= '0' && unit <= '9') {
        return 26 + (unit - '0');
    }
    return -1;
}

char16_t pinyin_symbol_unit(int symbol) {
    return static_cast<char16_t>(symbol < 26 ? 'a' + symbol : '0' + (symbol - 26));
}

namespace {

// What a matcher reads of one unit text or alternative: its symbols (bit by symbol), the symbol
// of its first unit (or -1), and the pairs of consecutive units inside it (added to `pairs`).
struct PinyinUnitText {
    std::uint64_t symbols = 0;
    int lead = -1;
};

// Reads units of one text into `out`, `before` being the symbol of the unit before (-1 when
// none or not a symbol).
void read_unit(char16_t unit, PinyinUnitText& out, int& before, bool first, PinyinPairs& pairs) {
    const int symbol = pinyin_symbol(unit);
    if (first) {
        out.lead = symbol;
    }
    if (symbol >= 0) {
        out.symbols |= std::uint64_t{1} << symbol;
        if (before >= 0) {
            pairs[static_cast<std::size_t>(symbol)] |= std::uint64_t{1} << before;
        }
    }
    before = symbol;
}

PinyinUnitText read_unit_text(std::u16string_view text, PinyinPairs& pairs) {
    PinyinUnitText out;
    int before = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        read_unit(text[i], out, before, i == 0, pairs);
    }
    return out;
}

// A syllable as PinyinUnitText, with its inner pairs (each pair as its two symbols).
struct SyllableSymbols {
    PinyinUnitText text;
    std::array<std::array<std::int8_t, 2>, 8> inner{};
    std::uint8_t inner_count = 0;
};

// Every syllable of the reading tables, read once.
const std::vector<SyllableSymbols>& syllable_symbols() {
    static const std::vector<SyllableSymbols> table = [] {
        std::vector<SyllableSymbols> out;
        for (const std::string_view syllable : pinyin_data::syllable_table()) {
            SyllableSymbols entry;
            int before = -1;
            PinyinPairs unused{};
            for (std::size_t i = 0; i < syllable.size(); ++i) {
                const auto unit = static_cast<char16_t>(static_cast<unsigned char>(syllable[i]));
                const int symbol = pinyin_symbol(unit);
                if (symbol >= 0 && before >= 0 && entry.inner_count < entry.inner.size()) {
                    entry.inner[entry.inner_count++] = {static_cast<std::int8_t>(before),
                                                        static_cast<std::int8_t>(symbol)};
                }
                read_unit(unit, entry.text, before, i == 0, unused);
            }
            out.push_back(entry);
        }
        return out;
    }();
    return table;
}

// The syllable's symbols, its inner pairs added to `pairs`.
PinyinUnitText read_syllable(const SyllableSymbols& syllable, PinyinPairs& pairs) {
    for (std::size_t i = 0; i < syllable.inner_count; ++i) {
        pairs[static_cast<std::size_t>(syllable.inner[i][1])] |= std::uint64_t{1}
                                                                 << syllable.inner[i][0];
    }
    return syllable.text;
}

// The units of a text as characters: a surrogate pair is one.
template <typename Each>
void for_each_char(const UnitsView& units, Each each) {
    for (std::size_t i = 0; i < units.size;) {
        char32_t c = units[i];
        std::size_t width = 1;
        if (units.is_wide() && is_high_surrogate(c) && i + 1 < units.size &&
            is_low_surrogate(units[i + 1])) {
            c = combine_surrogates(c, units[i + 1]);
            width = 2;
        }
        i += width;
        each(c);
    }
}

bool is_white_space(char32_t c) {
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x80 && is_unicode_whitespace(c));
}

bool has_readings(char32_t c) {
    return c >= kPinyinFirstCodePoint && c <= kPinyinLastCodePoint;
}

constexpr std::uint16_t kNoSyllable = 0xFFFF;

// The primary syllable's index of every ideograph of the reading tables, or kNoSyllable where
// the skip matcher reads the character itself (no syllable, or one longer than a unit holds).
const std::vector<std::uint16_t>& primary_syllables() {
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> out(kPinyinLastCodePoint - kPinyinFirstCodePoint + 1,
                                       kNoSyllable);
        const auto syllables = pinyin_data::syllable_table();
        for (char32_t c = kPinyinFirstCodePoint; c <= kPinyinLastCodePoint; ++c) {
            const std::optional<std::size_t> index = primary_syllable_index(c);
            if (index && syllables[*index].size() <= CaseUnits{}.units.size()) {
                out[c - kPinyinFirstCodePoint] = static_cast<std::uint16_t>(*index);
            }
        }
        return out;
    }();
    return table;
}

// The units of a character's full lower-case mapping.
CaseUnits lower_of(char32_t c, const char16_t* lower_table) {
    if (c < 0x10000 && (lower_table[c] != 0 || c == 0)) {
        CaseUnits out;
        out.units[0] = lower_table[c];
        out.length = 1;
        return out;
    }
    return lower_case_units(c);
}

// The unit text the skip matcher compares for one character, read: its primary syllable when
// it is an ideograph with one, else its full lower-case mapping.
PinyinUnitText read_char_unit(char32_t c, const char16_t* lower_table,
                              const std::vector<SyllableSymbols>& syllables, PinyinPairs& pairs) {
    if (c < 0x80) {
        PinyinUnitText out;
        out.lead = pinyin_symbol(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        out.symbols = out.lead >= 0 ? std::uint64_t{1} << out.lead : 0;
        return out;
    }
    if (has_readings(c)) {
        const std::uint16_t syllable = primary_syllables()[c - kPinyinFirstCodePoint];
        if (syllable != kNoSyllable) {
            return read_syllable(syllables[syllable], pairs);
        }
    }
    return read_unit_text(lower_of(c, lower_table).view(), pairs);
}

// The pairs of the pinyin word matcher over a form holding an ideograph: its first
// kPinyinMaxWords words (split at U+0020; each ideograph a word of its own, its alternatives its
// readings; other runs lower-cased, alternatives split at '|') each spell a non-empty prefix
// of one of their alternatives, so two consecutive query units are two consecutive units of one
// alternative, or a unit of a word's alternative and the first unit of an alternative of the
// next word.
class WordPairs {
public:
    explicit WordPairs(PinyinPairs& pairs) : pairs_(pairs) {}

    void add(const UnitsView& units) {
        const char16_t* lower_table = unit_lower_table();
        const std::vector<SyllableSymbols>& syllables = syllable_symbols();
        std::size_t count = 0;
        bool in_word = false;
        bool stopped = false;
        for_each_char(units, [&](char32_t c) {
            if (stopped) {
                return;
            }
            if (c == U' ') {
                if (in_word) {
                    close();
                    in_word = false;
                }
                return;
            }
            const bool ideograph = has_readings(c);
            if (ideograph || !in_word) {
                if (in_word) {
                    close();
                    in_word = false;
                }
                if (count == kPinyinMaxWords) {
                    stopped = true;
                    return;
                }
                ++count;
                open();
                in_word = true;
            }
            if (ideograph) {
                const PinyinSyllableIndices readings = pinyin_syllable_indices(c);
                for (std::size_t r = 0; r < readings.count; ++r) {
                    const PinyinUnitText text = read_syllable(syllables[readings.items[r]], pairs_);
                    symbols_ |= text.symbols;
                    leads_ |= text.lead >= 0 ? std::uint64_t{1} << text.lead : 0;
                }
                close();
                in_word = false;
            } else {
                const CaseUnits lower = lower_of(c, lower_table);
                for (const char16_t unit : lower.view()) {
                    plain(unit);
                }
            }
        });
        if (in_word) {
            close();
        }
    }

private:
    void open() {
        symbols_ = 0;
        leads_ = 0;
        before_ = -1;
        alternative_start_ = true;
    }
    void plain(char16_t unit) {
        if (unit == u'|') {
            before_ = -1;
            alternative_start_ = true;
            return;
        }
        PinyinUnitText text;
        read_unit(unit, text, before_, alternative_start_, pairs_);
        if (alternative_start_ && text.lead >= 0) {
            leads_ |= std::uint64_t{1} << text.lead;
        }
        alternative_start_ = false;
        symbols_ |= text.symbols;
    }
    void close() {
        for (std::uint64_t leads = leads_; leads != 0; leads &= leads - 1) {
            pairs_[static_cast<std::size_t>(std::countr_zero(leads))] |= previous_;
        }
        previous_ = symbols_;
    }

    PinyinPairs& pairs_;
    std::uint64_t previous_ = 0;  // the symbols of the previous word's alternatives
    std::uint64_t symbols_ = 0;
    std::uint64_t leads_ = 0;
    int before_ = -1;
    bool alternative_start_ = true;
};

}  // namespace

// The pairs of the skip matcher over a form holding an ideograph: its units are the
// non-white-space characters, each spelling a non-empty prefix of the rest of the query, the
// next used one among the five units after it. Two consecutive query units are then either
// two consecutive units of one unit text, or a unit of one unit text and the first unit of one
// of the five after it.
void add_skip_pairs(const UnitsView& units, PinyinPairs& pairs) {
    constexpr std::size_t kWindow = 5;
    std::array<std::uint64_t, kWindow> recent{};  // the symbols of the last units, in a ring
    std::size_t next = 0;
    const char16_t* lower_table = unit_lower_table();
    const std::vector<SyllableSymbols>& syllables = syllable_symbols();
    for_each_char(units, [&](char32_t c) {
        if (is_white_space(c)) {
            return;
        }
        const PinyinUnitText text = read_char_unit(c, lower_table, syllables, pairs);
        if (text.lead >= 0) {
            pairs[static_cast<std::size_t>(text.lead)] |=
                recent[0] | recent[1] | recent[2] | recent[3] | recent[4];
        }
        recent[next] = text.symbols;
        next = next + 1 == kWindow ? 0 : next + 1;
    });
}

void add_word_pairs(const UnitsView& units, PinyinPairs& pairs) {
    WordPairs(pairs).add(units);
}

}  // namespace qm
