#include "core/search/matching/match_signature.h"

#include <array>
#include <cstring>
#include <memory>

#include "core/search/matching/pinyin.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::uint8_t kDigitKeys = 26;
constexpr std::uint8_t kOtherAsciiKeys = 36;
constexpr std::uint8_t kWideKeys = 64;
// Set in a reading mask when some reading holds a character other than a to z; its keys are
// then looked up one by one.
constexpr std::uint32_t kUnusualReading = std::uint32_t{1} << 31;

// The key of a unit: that of its folded unit, so that the cases of a letter share one key.
// Any function of the unit would keep the condition necessary; this one keeps ASCII letters and
// digits apart, since Latin queries and texts are made of them.
std::uint8_t key_of(char16_t unit, const char16_t* fold) {
    const char16_t f = fold[unit];
    if (f < 0x80) {
        if (f >= u'A' && f <= u'Z') {
            return static_cast<std::uint8_t>(f - u'A');
        }
        if (f >= u'a' && f <= u'z') {
            return static_cast<std::uint8_t>(f - u'a');
        }
        if (f >= u'0' && f <= u'9') {
            return static_cast<std::uint8_t>(kDigitKeys + (f - u'0'));
        }
        return static_cast<std::uint8_t>(kOtherAsciiKeys + f % (kWideKeys - kOtherAsciiKeys));
    }
    return static_cast<std::uint8_t>(kWideKeys + ((std::uint32_t{f} * 0x9E37'79B1U) >> 26));
}

void set_key(MatchKeys& keys, std::uint8_t key) {
    if (key < kWideKeys) {
        keys.low |= std::uint64_t{1} << key;
    } else {
        keys.high |= std::uint64_t{1} << (key - kWideKeys);
    }
}

bool contains_all(const MatchKeys& have, const MatchKeys& need) {
    return ((need.low & ~have.low) | (need.high & ~have.high)) == 0;
}

MatchKeys keys_of(std::u16string_view units) {
    const char16_t* fold = unit_fold_table();
    MatchKeys keys;
    for (const char16_t unit : units) {
        set_key(keys, key_of(unit, fold));
    }
    return keys;
}

MatchKeys keys_of_bytes(std::string_view bytes) {
    const char16_t* fold = unit_fold_table();
    MatchKeys keys;
    for (const char byte : bytes) {
        set_key(keys, key_of(static_cast<unsigned char>(byte), fold));
    }
    return keys;
}

// The letter keys of every reading of each ideograph of U+4E00..U+9FFF, built once.
constexpr std::size_t kIdeographs = kPinyinLastCodePoint - kPinyinFirstCodePoint + 1;
using ReadingMasks = std::array<std::uint32_t, kIdeographs>;

const std::uint32_t* reading_masks() {
    static const std::unique_ptr<const ReadingMasks> masks = [] {
        auto out = std::make_unique<ReadingMasks>();
        for (char32_t c = kPinyinFirstCodePoint; c <= kPinyinLastCodePoint; ++c) {
            std::uint32_t mask = 0;
            const PinyinSyllables syllables = pinyin_syllables(c);
            for (const std::string_view syllable : syllables.view()) {
                for (const char ch : syllable) {
                    mask |=
                        ch >= 'a' && ch <= 'z' ? std::uint32_t{1} << (ch - 'a') : kUnusualReading;
                }
            }
            (*out)[c - kPinyinFirstCodePoint] = mask;
        }
        return std::unique_ptr<const ReadingMasks>(std::move(out));
    }();
    return masks->data();
}

void add_lower_case_keys(MatchSignature& signature, char32_t c, const char16_t* fold) {
    const CaseUnits lowered = lower_case_units(c);
    for (const char16_t unit : lowered.view()) {
        set_key(signature.keys, key_of(unit, fold));
    }
}

// The keys of one distinct unit: the unit itself and its folded unit (containment, gapped and
// word initials compare those), the units of its lower-case mapping (the pinyin words and unit
// lists of text other than ideographs), and an ideograph's reading letters.
void add_unit_keys(MatchSignature& signature, char16_t unit, const char16_t* fold,
                   const char16_t* lower) {
    set_key(signature.keys, key_of(unit, fold));
    set_key(signature.keys, key_of(fold[unit], fold));
    if (!is_surrogate(unit)) {
        if (lower[unit] != 0 || unit == 0) {
            set_key(signature.keys, key_of(lower[unit], fold));
        } else {
            add_lower_case_keys(signature, unit, fold);
        }
    }
    if (is_cjk_ideograph(unit)) {
        signature.cjk = true;
    }
    if (unit >= kPinyinFirstCodePoint && unit <= kPinyinLastCodePoint) {
        const std::uint32_t mask = reading_masks()[unit - kPinyinFirstCodePoint];
        signature.readings |= mask & ~kUnusualReading;
        if ((mask & kUnusualReading) != 0) {
            const PinyinSyllables syllables = pinyin_syllables(unit);
            for (const std::string_view syllable : syllables.view()) {
                for (const char ch : syllable) {
                    set_key(signature.keys, key_of(static_cast<unsigned char>(ch), fold));
                }
            }
        }
    }
}

// The keys of each unit below 0x100, built once: most texts are made of those alone.
using NarrowKeys = std::array<MatchKeys, 0x100>;

const NarrowKeys& narrow_keys() {
    static const NarrowKeys keys = [] {
        NarrowKeys out;
        for (unsigned u = 0; u < 0x100; ++u) {
            MatchSignature one;
            add_unit_keys(one, static_cast<char16_t>(u), unit_fold_table(), unit_lower_table());
            out[u] = one.keys;
        }
        return out;
    }();
    return keys;
}

// What an ideograph of U+4E00..U+9FFF adds, for the common one that folds and lower-cases to
// itself and reads as letters a to z only: its key (in `high`) and its reading letters; the
// others are marked kUnusualReading and take the general way.
struct IdeographKeys {
    std::array<std::uint32_t, kIdeographs> readings{};
    std::array<std::uint8_t, kIdeographs> key{};
};

const IdeographKeys& ideograph_keys() {
    static const std::unique_ptr<const IdeographKeys> keys = [] {
        auto out = std::make_unique<IdeographKeys>();
        const char16_t* fold = unit_fold_table();
        const char16_t* lower = unit_lower_table();
        const std::uint32_t* masks = reading_masks();
        for (std::size_t d = 0; d < kIdeographs; ++d) {
            const auto u = static_cast<char16_t>(kPinyinFirstCodePoint + d);
            const bool plain = fold[u] == u && lower[u] == u;
            out->readings[d] = plain ? masks[d] : kUnusualReading;
            out->key[d] = static_cast<std::uint8_t>(key_of(u, fold) - kWideKeys);
        }
        return std::unique_ptr<const IdeographKeys>(std::move(out));
    }();
    return *keys;
}

void add_keys(MatchKeys& to, const MatchKeys& keys) {
    to.low |= keys.low;
    to.high |= keys.high;
}

// Which units of a text were seen, one bit a unit, and the distinct units in the order seen,
// kept per thread: a text adds the keys of each distinct unit once.
struct SeenUnits {
    std::array<std::uint64_t, 0x10000 / 64> bits{};
    std::array<char16_t, 0x10000> distinct{};
};

bool group_admits(const MatchNeed& need, const MatchKeys& keys) {
    return need.possible && contains_all(keys, need.keys);
}

// Narrows a group's need by one more of its matchers: a match by the group uses one of them, so
// it needs what all of them need.
void add_matcher(MatchNeed& need, const MatchKeys& keys) {
    if (!need.possible) {
        need.possible = true;
        need.keys = keys;
        return;
    }
    need.keys.low &= keys.low;
    need.keys.high &= keys.high;
}

}  // namespace

void add_units_to_signature(MatchSignature& signature, UnitsView units) {
    const char16_t* fold = unit_fold_table();
    const char16_t* lower = unit_lower_table();
    alignas(std::uint64_t) std::array<std::uint8_t, 0x100> narrow_seen{};
    if (!units.is_wide()) {
        for (std::size_t i = 0; i < units.size; ++i) {
            narrow_seen[units.narrow[i]] = 1;
        }
    } else {
        // Ideographs (most units of Chinese text) are added straight from their table, units
        // below 0x100 are noted, and any other unit is added once.
        const IdeographKeys& ideographs = ideograph_keys();
        // Made on a thread's first wide text: a thread that never builds signatures does not
        // carry it.
        thread_local std::unique_ptr<SeenUnits> seen;
        if (!seen) {
            seen = std::make_unique<SeenUnits>();
        }
        std::uint64_t* const bits = seen->bits.data();
        char16_t* const distinct = seen->distinct.data();
        std::size_t count = 0;
        std::uint64_t high = 0;
        std::uint32_t readings = 0;
        bool any_ideograph = false;
        bool surrogates = false;
        const char16_t* t = units.wide;
        for (std::size_t i = 0; i < units.size; ++i) {
            const char16_t u = t[i];
            const std::size_t d = static_cast<std::size_t>(u) - kPinyinFirstCodePoint;
            if (d < kIdeographs && (ideographs.readings[d] & kUnusualReading) == 0) {
                high |= std::uint64_t{1} << ideographs.key[d];
                readings |= ideographs.readings[d];
                any_ideograph = true;
                continue;
            }
            if (u < 0x100) {
                narrow_seen[u] = 1;
                continue;
            }
            const std::uint64_t word = bits[u >> 6];
            const std::uint64_t bit = std::uint64_t{1} << (u & 63);
            if ((word & bit) == 0) {
                bits[u >> 6] = word | bit;
                distinct[count++] = u;
                surrogates = surrogates || is_surrogate(u);
            }
        }
        signature.keys.high |= high;
        signature.readings |= readings;
        signature.cjk = signature.cjk || any_ideograph;
        if (surrogates) {
            // A pair's character lower-cases as a whole.
            for (std::size_t i = 0; i + 1 < units.size; ++i) {
                if (is_high_surrogate(t[i]) && is_low_surrogate(t[i + 1])) {
                    add_lower_case_keys(signature, combine_surrogates(t[i], t[i + 1]), fold);
                }
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            bits[distinct[k] >> 6] = 0;
            add_unit_keys(signature, distinct[k], fold, lower);
        }
    }
    const NarrowKeys& keys = narrow_keys();
    for (unsigned block = 0; block < 0x100; block += 8) {
        std::uint64_t any = 0;
        std::memcpy(&any, narrow_seen.data() + block, sizeof any);
        for (unsigned u = block; any != 0 && u < block + 8; ++u) {
            if (narrow_seen[u] != 0) {
                add_keys(signature.keys, keys[u]);
            }
        }
    }
}

void add_bytes_to_signature(MatchSignature& signature, std::string_view bytes) {
    add_keys(signature.keys, keys_of_bytes(bytes));
}

MatchClause admit_all_clause() {
    MatchClause clause;
    clause.plain.possible = true;
    return clause;
}

MatchClause fuzzy_match_clause(const TextQueryForms& query) {
    if (query.trimmed_empty || query.empty) {
        return admit_all_clause();
    }
    MatchClause clause;
    add_matcher(clause.plain, keys_of(query.folded.pattern.units));
    const FuzzyQueryForms& fuzzy = query.refuzzy;
    if (fuzzy.initials) {
        add_matcher(clause.plain, keys_of_bytes(fuzzy.compacted));
    }
    if (fuzzy.gapped) {
        add_matcher(clause.plain, keys_of(fuzzy.stripped.units));
    }
    add_matcher(clause.pinyin, keys_of(query.lowered.query.units));
    add_matcher(clause.pinyin, keys_of(fuzzy.unit_query.units));
    return clause;
}

std::vector<MatchClause> any_text_match_clauses(const AnyTextQueryForms& query) {
    std::vector<MatchClause> clauses;
    if (query.blank) {
        return clauses;
    }
    clauses.reserve(query.terms.size());
    for (const TermQueryForms& term : query.terms) {
        MatchClause clause;
        add_matcher(clause.plain, keys_of(term.folded.pattern.units));
        add_matcher(clause.pinyin, keys_of(term.lowered.query.units));
        if (term.fuzzy) {
            if (term.fuzzy->initials) {
                add_matcher(clause.plain, keys_of_bytes(term.fuzzy->compacted));
            }
            if (term.fuzzy->gapped) {
                add_matcher(clause.plain, keys_of(term.fuzzy->stripped.units));
            }
            add_matcher(clause.pinyin, keys_of(term.fuzzy->unit_query.units));
        }
        clauses.push_back(clause);
    }
    return clauses;
}

MatchNeed byte_containment_need(std::string_view lowered_query) {
    return MatchNeed{true, keys_of_bytes(lowered_query)};
}

bool signature_admits(const MatchSignature& signature, const MatchClause& clause) {
    if (group_admits(clause.plain, signature.keys)) {
        return true;
    }
    if (!signature.cjk) {
        return false;  // the pinyin matchers read only text that holds an ideograph
    }
    MatchKeys with_readings = signature.keys;
    with_readings.low |= signature.readings;
    return group_admits(clause.pinyin, with_readings);
}

bool signature_admits(const MatchSignature& signature, const MatchNeed& need) {
    return group_admits(need, signature.keys);
}

}  // namespace qm
