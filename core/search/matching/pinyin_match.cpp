#include "core/search/matching/pinyin_match.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_set>

#include "core/search/matching/pinyin.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kBar = u'|';
// Most units skipped in a row between two matched units of `match_pinyin_with_skips`.
constexpr std::size_t kMaxSkips = 4;

bool has_readings(char32_t c) {
    return c >= kPinyinFirstCodePoint && c <= kPinyinLastCodePoint;
}

// The syllable a unit carries, or empty when the unit carries the lower-cased character.
std::string_view primary_syllable(char32_t c) {
    if (!has_readings(c)) {
        return {};
    }
    const std::string_view syllable = primary_pinyin_syllable(c);
    return syllable.size() <= PinyinUnit{}.units.size() ? syllable : std::string_view{};
}

// The units of a character's full lower-case mapping, with the common single-unit cases read
// from the table.
CaseUnits lower_units(char32_t c, const char16_t* lower_table) {
    if (c < 0x10000) {
        const char16_t lower = lower_table[c];
        if (lower != 0 || c == 0) {
            CaseUnits out;
            out.units[0] = lower;
            out.length = 1;
            return out;
        }
    }
    return lower_case_units(c);
}

// Appends the ideograph word "reading|reading|字" of an ideograph of U+4E00..U+9FFF, one unit at
// a time.
template <typename Put>
void put_ideograph_word(char32_t c, Put& put) {
    const PinyinSyllables syllables = pinyin_syllables(c);
    const auto put_text = [&put](std::string_view text) {
        for (const char16_t unit : to_utf16(text)) {
            put(unit);
        }
    };
    if (syllables.count > 0) {
        for (const std::string_view syllable : syllables.view()) {
            for (const char ch : syllable) {
                put(static_cast<char16_t>(static_cast<unsigned char>(ch)));
            }
            put(kBar);
        }
    } else {
        // No syllable: the readings are the character itself (or nothing for an empty list).
        put_text(pinyin_readings(c));
        put(kBar);
    }
    put(static_cast<char16_t>(c));
}

// Leading units of `text` equal to query[offset], query[offset + 1], ...
std::size_t common_prefix(std::u16string_view text, std::u16string_view query, std::size_t offset) {
    const std::size_t limit = std::min(text.size(), query.size() - offset);
    std::size_t m = 0;
    while (m < limit && text[m] == query[offset + m]) {
        ++m;
    }
    return m;
}

std::size_t common_prefix(std::string_view ascii, std::u16string_view query, std::size_t offset) {
    const std::size_t limit = std::min(ascii.size(), query.size() - offset);
    std::size_t m = 0;
    while (m < limit &&
           static_cast<char16_t>(static_cast<unsigned char>(ascii[m])) == query[offset + m]) {
        ++m;
    }
    return m;
}

// The alternatives of a word's units (split at "|"): the largest number of leading query
// units from `offset` that one of them spells; the scan stops once the rest of the query is
// covered.
std::size_t alternatives_contribution(std::u16string_view word, std::u16string_view query,
                                      std::size_t offset) {
    const std::size_t need = query.size() - offset;
    std::size_t best = 0;
    std::size_t start = 0;
    while (start <= word.size()) {
        std::size_t end = word.find(kBar, start);
        if (end == std::u16string_view::npos) {
            end = word.size();
        }
        best = std::max(best, common_prefix(word.substr(start, end - start), query, offset));
        if (best >= need) {
            return best;
        }
        start = end + 1;
    }
    return best;
}

// ---- Pinyin words ------------------------------------------------------------------------
//
// The words of a text's pinyin text are split once, by split_words, into a sink: the built
// PinyinWords of the string functions, or the compact words of prepared texts, where an
// ideograph word is held as its ideograph and its alternatives are read from the reading tables
// when the walk asks for them.

// Splits the first kPinyinMaxWords words of a text's pinyin text exactly as build_pinyin_text
// does, calling sink.open() at a word's start, sink.ideograph(c) for an ideograph word,
// sink.plain(unit) for each unit of a plain word and sink.close() at its end.
template <typename Unit, typename Sink>
void split_words(const Unit* t, std::size_t n, Sink& sink) {
    std::size_t count = 0;
    bool in_word = false;
    const char16_t* lower_table = unit_lower_table();
    for (std::size_t i = 0; i < n;) {
        char32_t c = t[i];
        std::size_t width = 1;
        if constexpr (std::is_same_v<Unit, char16_t>) {
            if (is_high_surrogate(t[i]) && i + 1 < n && is_low_surrogate(t[i + 1])) {
                c = combine_surrogates(t[i], t[i + 1]);
                width = 2;
            }
        }
        i += width;
        if (c == U' ') {
            if (in_word) {
                sink.close();
                in_word = false;
            }
            continue;
        }
        const bool ideograph = has_readings(c);
        if (ideograph || !in_word) {
            if (in_word) {
                sink.close();
                in_word = false;
            }
            if (count == kPinyinMaxWords) {
                return;
            }
            ++count;
            sink.open();
            in_word = true;
        }
        if (ideograph) {
            sink.ideograph(c);
            sink.close();
            in_word = false;
        } else {
            const CaseUnits lower = lower_units(c, lower_table);
            for (const char16_t unit : lower.view()) {
                sink.plain(unit);
            }
        }
    }
    if (in_word) {
        sink.close();
    }
}

// Units of plain words, each alternative kept to at most `limit` units (a word contributes at
// most as many units as the query has, so a query of n units never looks further), noting
// whether an alternative begins with `first`.
struct AlternativeUnits {
    std::u16string* units;
    std::size_t limit;
    std::optional<char16_t> first;
    bool found = false;
    std::size_t length = 0;  // of the current alternative

    void start() { length = 0; }
    void put(char16_t unit) {
        if (unit == kBar) {
            units->push_back(unit);
            length = 0;
            return;
        }
        if (length == 0 && first && unit == *first) {
            found = true;
        }
        if (length < limit) {
            units->push_back(unit);
            ++length;
        }
    }
};

// Builds PinyinWords, ideograph words written out as "reading|reading|字".
struct BuiltWordsSink {
    PinyinWords& words;
    AlternativeUnits alternatives;

    void open() {
        const auto at = static_cast<std::uint32_t>(words.units.size());
        words.words[words.count++] = {at, at};
        alternatives.start();
    }
    void ideograph(char32_t c) {
        const auto put = [this](char16_t unit) { alternatives.put(unit); };
        put_ideograph_word(c, put);
    }
    void plain(char16_t unit) { alternatives.put(unit); }
    void close() {
        words.words[words.count - 1].end = static_cast<std::uint32_t>(words.units.size());
    }
};

// The words of a text for the prepared walk: plain words as units, ideograph words as the
// ideograph.
struct CompactWords {
    struct Word {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        char32_t ideograph = 0;          // 0 for a plain word
        PinyinSyllableIndices readings;  // of the ideograph
    };
    std::u16string units;
    std::array<Word, kPinyinMaxWords> words{};
    std::size_t count = 0;
};

struct CompactWordsSink {
    CompactWords& words;
    AlternativeUnits alternatives;

    void open() {
        const auto at = static_cast<std::uint32_t>(words.units.size());
        words.words[words.count++] = {at, at, 0, {}};
        alternatives.start();
    }
    void ideograph(char32_t c) {
        CompactWords::Word& word = words.words[words.count - 1];
        word.ideograph = c;
        word.readings = pinyin_syllable_indices(c);
    }
    void plain(char16_t unit) { alternatives.put(unit); }
    void close() {
        words.words[words.count - 1].end = static_cast<std::uint32_t>(words.units.size());
    }
};

// c(j, o) over built words.
struct BuiltWords {
    const PinyinWords& words;

    std::size_t count() const { return words.count; }
    std::size_t contribution(std::size_t j, std::u16string_view q, std::size_t o) const {
        const std::u16string_view word(words.units.data() + words.words[j].begin,
                                       words.words[j].end - words.words[j].begin);
        return alternatives_contribution(word, q, o);
    }
};

// c(j, o) over compact words: an ideograph word's alternatives are its readings (from the
// query's prefix table when it has one), or the ideograph itself when it has no syllable, and
// the ideograph.
struct CompactWordsView {
    const CompactWords& words;
    const PinyinUnitQuery& query;

    std::size_t count() const { return words.count; }
    std::size_t contribution(std::size_t j, std::u16string_view q, std::size_t o) const {
        const CompactWords::Word& word = words.words[j];
        if (word.ideograph == 0) {
            return alternatives_contribution(
                std::u16string_view(words.units.data() + word.begin, word.end - word.begin), q, o);
        }
        const std::size_t n = q.size();
        std::size_t best = q[o] == static_cast<char16_t>(word.ideograph) ? 1 : 0;
        const PinyinSyllableIndices& readings = word.readings;
        const auto syllables = pinyin_data::syllable_table();
        for (std::size_t r = 0; r < readings.count && best < n - o; ++r) {
            const std::size_t m = query.prefixes.empty()
                                      ? common_prefix(syllables[readings.items[r]], q, o)
                                      : query.prefixes[readings.items[r] * n + o];
            best = std::max(best, m);
        }
        return best;
    }
    // Whether the word has an alternative beginning with the query's first unit.
    bool may_start(std::size_t j) const {
        const CompactWords::Word& word = words.words[j];
        return word.ideograph != 0 && contribution(j, query.units, 0) > 0;
    }
};

// The walk of pinyin_text_matches: consecutive words each contribute a prefix of one
// alternative. When a word contributes nothing after a partial run, the previous word may give
// back up to all but two of its units; failing that the run restarts one word after its first
// word.
template <typename Words>
bool walk_words(const Words& words, std::u16string_view q) {
    const std::size_t n = q.size();
    if (n == 0 || words.count() == 0) {
        return false;
    }
    std::size_t s = 0;
    std::size_t j = 0;
    std::optional<std::size_t> k;
    std::size_t p = 0;
    while (j < words.count() && s < n) {
        const std::size_t d = words.contribution(j, q, s);
        if (d > 0) {
            s += d;
            if (!k) {
                k = j;
            }
            p = d;
            ++j;
            continue;
        }
        if (s == 0) {
            ++j;
            continue;
        }
        bool resumed = false;
        for (std::size_t l = 1; l + 2 <= p; ++l) {
            const std::size_t d2 = words.contribution(j, q, s - l);
            if (d2 > 0) {
                s = s - l + d2;
                p = d2;
                ++j;
                resumed = true;
                break;
            }
        }
        if (!resumed) {
            j = *k + 1;
            s = 0;
            k.reset();
            p = 0;
        }
    }
    return s == n;
}

// ---- Unit lists ----------------------------------------------------------------------------
//
// The two unit matchers are written once over a unit source: a built list of PinyinUnit, or the
// prepared units of a text read in place (a unit is then named by the UTF-16 position of its
// character, and its text is looked up when it is compared).

// Whether one of the (up to) five units after unit v gives a non-empty prefix of the query at
// offset o: what a use of v needs to continue.
template <typename Source>
bool window_continues_by_units(const Source& s, std::size_t v, std::u16string_view q,
                               std::size_t o) {
    std::size_t look = s.next(v);
    for (std::size_t tried = 0; tried <= kMaxSkips && !s.at_end(look); ++tried) {
        if (s.prefix(look, q, o) != 0) {
            return true;
        }
        look = s.next(look);
    }
    return false;
}

struct ListUnits {
    std::span<const PinyinUnit> units;

    std::size_t first() const { return 0; }
    bool at_end(std::size_t u) const { return u >= units.size(); }
    std::size_t next(std::size_t u) const { return u + 1; }
    std::size_t key(std::size_t u) const { return u; }
    std::size_t key_count() const { return units.size(); }
    std::size_t pos(std::size_t u) const { return units[u].pos; }
    std::size_t width(std::size_t u) const { return units[u].width; }
    bool starts_with(std::size_t u, char16_t unit) const {
        return units[u].length != 0 && units[u].units[0] == unit;
    }
    // Calls fn(u) for each unit u whose text begins with `unit`, in order, until fn is true;
    // true when it was.
    template <typename Fn>
    bool for_each_start(char16_t unit, Fn&& fn) const {
        for (std::size_t u = 0; u < units.size(); ++u) {
            if (starts_with(u, unit) && fn(u)) {
                return true;
            }
        }
        return false;
    }
    std::size_t prefix(std::size_t u, std::u16string_view q, std::size_t o) const {
        return common_prefix(units[u].text(), q, o);
    }
    bool window_continues(std::size_t v, std::u16string_view q, std::size_t o) const {
        return window_continues_by_units(*this, v, q, o);
    }
};

// Unit classes of the prefix tables of PinyinUnitQuery: the syllables, then the ASCII characters.
std::size_t syllable_count() {
    return pinyin_data::syllable_table().size();
}

constexpr std::uint16_t kNoClass = 0xFFFF;
// Longest query that gets prefix tables.
constexpr std::size_t kMaxTabledQuery = 64;

// The class of every ideograph of U+4E00..U+9FFF: its primary syllable, or kNoClass.
const std::uint16_t* ideograph_classes() {
    static const std::vector<std::uint16_t> classes = [] {
        std::vector<std::uint16_t> out(kPinyinLastCodePoint - kPinyinFirstCodePoint + 1, kNoClass);
        for (char32_t c = kPinyinFirstCodePoint; c <= kPinyinLastCodePoint; ++c) {
            if (!primary_syllable(c).empty()) {
                out[c - kPinyinFirstCodePoint] =
                    static_cast<std::uint16_t>(*primary_syllable_index(c));
            }
        }
        return out;
    }();
    return classes.data();
}

// The first letter of the primary syllable of every ideograph of U+4E00..U+9FFF, or 0.
const char* ideograph_first_letters() {
    static const std::vector<char> letters = [] {
        std::vector<char> out(kPinyinLastCodePoint - kPinyinFirstCodePoint + 1, 0);
        for (char32_t c = kPinyinFirstCodePoint; c <= kPinyinLastCodePoint; ++c) {
            if (const std::string_view syllable = primary_syllable(c); !syllable.empty()) {
                out[c - kPinyinFirstCodePoint] = syllable[0];
            }
        }
        return out;
    }();
    return letters.data();
}

// Every Unicode white-space character (all lie in the Basic Multilingual Plane).
const std::vector<char16_t>& white_space_units() {
    static const std::vector<char16_t> units = [] {
        std::vector<char16_t> out;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (is_unicode_whitespace(c)) {
                out.push_back(static_cast<char16_t>(c));
            }
        }
        return out;
    }();
    return units;
}

// The first unit of the unit text of every character of the Basic Multilingual Plane (its
// primary syllable's first letter, or the first unit of its lower-case mapping).
const char16_t* unit_leads() {
    static const std::vector<char16_t> leads = [] {
        std::vector<char16_t> out(0x10000);
        const char16_t* lower_table = unit_lower_table();
        for (std::uint32_t u = 0; u < 0x10000; ++u) {
            out[u] = lower_units(u, lower_table).units[0];
        }
        for (char32_t c = kPinyinFirstCodePoint; c <= kPinyinLastCodePoint; ++c) {
            if (const std::string_view syllable = primary_syllable(c); !syllable.empty()) {
                out[c] = static_cast<char16_t>(syllable[0]);
            }
        }
        return out;
    }();
    return leads.data();
}

// (lead, unit) for every unit whose lead is another unit, sorted, so that the units with a given
// lead can be listed.
const std::vector<std::pair<char16_t, char16_t>>& lead_sources() {
    static const std::vector<std::pair<char16_t, char16_t>> sources = [] {
        std::vector<std::pair<char16_t, char16_t>> out;
        const char16_t* leads = unit_leads();
        for (std::uint32_t u = 0; u < 0x10000; ++u) {
            if (leads[u] != u) {
                out.emplace_back(leads[u], static_cast<char16_t>(u));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return sources;
}

template <typename Unit>
struct TextUnitsSource {
    const Unit* t;
    std::size_t n;
    const std::uint8_t* prefixes = nullptr;  // of the query, when tabled
    std::size_t query_size = 0;
    char16_t first_query_unit = 0;
    const std::uint64_t* starts = nullptr;  // of the query
    const std::uint8_t* leads = nullptr;    // of the text, when prepared (pinyin_unit_leads)
    const char16_t* lower_table = unit_lower_table();
    const std::uint16_t* ideographs = ideograph_classes();
    const char* ideograph_leads = ideograph_first_letters();
    std::size_t ascii_base = syllable_count();

    // Unicode white space, which produces no unit (every such character is one UTF-16 unit).
    static bool is_space(Unit u) {
        if (u <= 0x20) {
            return u == 0x20 || (u >= 0x09 && u <= 0x0D);
        }
        if (u == 0x85 || u == 0xA0) {
            return true;
        }
        return u >= 0x1680 && u <= 0x3000 && is_unicode_whitespace(u);
    }
    std::size_t skip_space(std::size_t i) const {
        while (i < n && is_space(t[i])) {
            ++i;
        }
        return i;
    }
    std::size_t first() const { return skip_space(0); }
    bool at_end(std::size_t u) const { return u >= n; }
    std::size_t width(std::size_t u) const {
        if constexpr (std::is_same_v<Unit, char16_t>) {
            return is_high_surrogate(t[u]) && u + 1 < n && is_low_surrogate(t[u + 1]) ? 2 : 1;
        } else {
            return 1;
        }
    }
    std::size_t next(std::size_t u) const { return skip_space(u + width(u)); }
    std::size_t key(std::size_t u) const { return u; }
    std::size_t key_count() const { return n; }
    std::size_t pos(std::size_t u) const { return u; }
    // Calls fn(u) for each unit u whose text begins with `unit`, in order, until fn is true;
    // true when it was. With the query's bitmap the scan looks at each UTF-16 unit once, and at
    // a character above the Basic Multilingual Plane through its lower-case mapping.
    template <typename Fn>
    bool for_each_start(char16_t unit, Fn&& fn) const {
        if (leads != nullptr && unit < kLeadOther) {
            // Only a character whose unit text begins with this ASCII unit has it as its lead.
            for (std::size_t i = 0; i < n; ++i) {
                const void* hit = std::memchr(leads + i, unit, n - i);
                if (hit == nullptr) {
                    return false;
                }
                i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - leads);
                if (fn(i)) {
                    return true;
                }
            }
            return false;
        }
        if (starts == nullptr || unit != first_query_unit) {
            for (std::size_t u = first(); !at_end(u); u = next(u)) {
                if (starts_with(u, unit) && fn(u)) {
                    return true;
                }
            }
            return false;
        }
        const Unit* const units = t;
        const std::uint64_t* const bits = starts;
        const auto hit = [bits](char16_t c) {
            return static_cast<std::uint32_t>((bits[c >> 6] >> (c & 63)) & 1U);
        };
        const auto surrogate = [](char16_t c) {
            return static_cast<std::uint32_t>(is_surrogate(c));
        };
        // Eight units at a time: a mask of the starts among them, without a branch per unit.
        // A block that holds a surrogate is read one unit at a time instead.
        constexpr std::size_t kBlock = 8;
        std::size_t i = 0;
        while (i < n) {
            if (i + kBlock <= n) {
                std::uint32_t found = 0;
                std::uint32_t pairs = 0;
                for (std::size_t k = 0; k < kBlock; ++k) {
                    found |= hit(units[i + k]) << k;
                    pairs |= surrogate(units[i + k]);
                }
                if (pairs == 0) {
                    for (; found != 0; found &= found - 1) {
                        if (fn(i + static_cast<std::size_t>(std::countr_zero(found)))) {
                            return true;
                        }
                    }
                    i += kBlock;
                    continue;
                }
            }
            const char16_t c = units[i];
            if (hit(c) != 0) {
                if (fn(i)) {
                    return true;
                }
            } else if constexpr (std::is_same_v<Unit, char16_t>) {
                if (is_high_surrogate(c) && width(i) == 2) {
                    if (lower_units(code_point(i), lower_table).units[0] == unit && fn(i)) {
                        return true;
                    }
                    ++i;
                } else if (surrogate(c) != 0 && c == unit && fn(i)) {
                    return true;  // an unpaired surrogate stands for itself
                }
            }
            ++i;
        }
        return false;
    }
    char32_t code_point(std::size_t u) const {
        if (width(u) == 2) {
            return combine_surrogates(t[u], t[u + 1]);
        }
        return t[u];
    }
    // The class of the unit's text, or kNoClass when it is neither a syllable nor ASCII.
    std::uint16_t class_of(Unit u) const {
        if (u < 0x80) {
            const auto lower = static_cast<std::size_t>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
            return static_cast<std::uint16_t>(ascii_base + lower);
        }
        if (u >= kPinyinFirstCodePoint && u <= kPinyinLastCodePoint) {
            return ideographs[u - kPinyinFirstCodePoint];
        }
        return kNoClass;
    }
    bool starts_with(std::size_t u, char16_t unit) const {
        if (starts != nullptr && unit == first_query_unit && !is_high_surrogate(t[u])) {
            return ((starts[t[u] >> 6] >> (t[u] & 63)) & 1U) != 0;
        }
        if (const std::uint16_t c = class_of(t[u]); c != kNoClass) {
            if (prefixes != nullptr && unit == first_query_unit) {
                return prefixes[c * query_size] != 0;
            }
            if (c >= ascii_base) {
                return static_cast<char16_t>(c - ascii_base) == unit;
            }
            return static_cast<char16_t>(pinyin_data::syllable_table()[c][0]) == unit;
        }
        return lower_units(code_point(u), lower_table).units[0] == unit;
    }
    // window_continues_by_units, with the common case of five ideographs in a row (no white
    // space to skip, no surrogates) read from the first-letter table alone.
    bool window_continues(std::size_t v, std::u16string_view q, std::size_t o) const {
        if (leads != nullptr && q[o] < kLeadOther && width(v) == 1 && v + kMaxSkips + 2 <= n) {
            // Five units with ASCII leads in a row: one of them must lead with the wanted unit.
            bool plain = true;
            bool any = false;
            for (std::size_t k = 1; k <= kMaxSkips + 1; ++k) {
                plain = plain && leads[v + k] < kLeadOther;
                any = any || leads[v + k] == q[o];
            }
            if (plain) {
                return any;
            }
        }
        if constexpr (std::is_same_v<Unit, char16_t>) {
            if (width(v) == 1 && v + kMaxSkips + 2 <= n) {
                const char16_t want = q[o];
                bool all_ideographs = true;
                bool any = false;
                for (std::size_t k = 1; k <= kMaxSkips + 1; ++k) {
                    const char16_t c = t[v + k];
                    const bool ideograph = c >= kPinyinFirstCodePoint && c <= kPinyinLastCodePoint;
                    all_ideographs = all_ideographs && ideograph;
                    if (ideograph) {
                        const char lead = ideograph_leads[c - kPinyinFirstCodePoint];
                        any = any || (lead != 0 ? static_cast<char16_t>(lead) == want : c == want);
                    }
                }
                if (all_ideographs) {
                    return any;
                }
            }
        }
        return window_continues_by_units(*this, v, q, o);
    }
    std::size_t prefix(std::size_t u, std::u16string_view q, std::size_t o) const {
        if (leads != nullptr && leads[u] < kLeadOther && leads[u] != q[o]) {
            return 0;
        }
        // An ideograph's unit text rarely begins with the wanted unit; its first letter, from a
        // table a quarter the size of the classes', says so before the class is read.
        if (t[u] >= kPinyinFirstCodePoint && t[u] <= kPinyinLastCodePoint) {
            const char lead = ideograph_leads[t[u] - kPinyinFirstCodePoint];
            if (lead == 0) {
                return q[o] == t[u] ? 1 : 0;  // no syllable: the ideograph itself
            }
            if (static_cast<char16_t>(lead) != q[o]) {
                return 0;
            }
        }
        const std::uint16_t c = class_of(t[u]);
        if (c != kNoClass) {
            if (prefixes != nullptr) {
                return prefixes[c * query_size + o];
            }
            if (c >= ascii_base) {
                return static_cast<char16_t>(c - ascii_base) == q[o] ? 1 : 0;
            }
            return common_prefix(pinyin_data::syllable_table()[c], q, o);
        }
        return common_prefix(lower_units(code_point(u), lower_table).view(), q, o);
    }
};

// The run reported covers the whole last character, so that a final character above U+FFFF is
// not cut in half.
template <typename Source>
std::optional<PinyinRun> run_impl(const Source& s, std::u16string_view q) {
    const std::size_t n = q.size();
    if (n == 0) {
        return std::nullopt;
    }
    std::optional<PinyinRun> found;
    s.for_each_start(q[0], [&](std::size_t i) {
        std::size_t o = 0;
        for (std::size_t j = i; !s.at_end(j); j = s.next(j)) {
            const std::size_t m = s.prefix(j, q, o);
            if (m == 0) {
                return false;
            }
            o += m;
            if (o == n) {
                found = PinyinRun{s.pos(i), s.pos(j) + s.width(j) - s.pos(i)};
                return true;
            }
        }
        return false;
    });
    return found;
}

// Epoch-stamped flags kept per thread: a flag is set when its stamp is the current epoch, so a
// new search clears them all by moving to the next epoch.
struct EpochFlags {
    std::vector<std::uint32_t> stamps;
    std::uint32_t epoch = 0;
};

// The (unit, query offset) pairs from which using the unit was found to lead nowhere: dense
// epoch-stamped flags of the thread while the table stays small, else a set of the pairs
// visited, so that long texts with long queries cannot demand a huge table.
class FailedUses {
public:
    FailedUses(std::size_t keys, std::size_t offsets) : offsets_(offsets) {
        if (keys != 0 && offsets <= kDenseLimit / keys) {
            thread_local EpochFlags flags;
            const std::size_t size = keys * offsets;
            if (flags.stamps.size() < size) {
                flags.stamps.resize(size, 0);
            }
            if (++flags.epoch == 0) {
                std::fill(flags.stamps.begin(), flags.stamps.end(), 0);
                flags.epoch = 1;
            }
            stamps_ = flags.stamps.data();
            epoch_ = flags.epoch;
        }
    }
    bool contains(std::size_t key, std::size_t o) const {
        const std::size_t i = key * offsets_ + o;
        return stamps_ != nullptr ? stamps_[i] == epoch_ : sparse_.contains(i);
    }
    void insert(std::size_t key, std::size_t o) {
        const std::size_t i = key * offsets_ + o;
        if (stamps_ != nullptr) {
            stamps_[i] = epoch_;
        } else {
            sparse_.insert(i);
        }
    }

private:
    static constexpr std::size_t kDenseLimit = std::size_t{1} << 20;
    std::size_t offsets_;
    std::uint32_t* stamps_ = nullptr;
    std::uint32_t epoch_ = 0;
    std::unordered_set<std::size_t> sparse_;
};

// The depth-first search of match_pinyin_with_skips over (unit, query offset, units skipped in a
// row), trying "use this unit" before "skip it". Unrolled, a state (u, o, s) tries to use each
// unit of u and the 4 - s units after it in turn, so the search is written over uses: using unit
// v at offset o (v contributes m units) continues by trying to use, in order, each of the five
// units after v at offset o + m, and succeeds once the query is covered. Whether a use leads
// anywhere depends only on (v, o), so a failed use is remembered by that pair; the exploration
// order, and so the path found, is that of the state search. It runs on an explicit stack
// (one frame per used unit) because a path can be as long as the query.
template <typename Source>
bool skips_impl(const Source& s, std::u16string_view q, std::vector<std::size_t>* path_out) {
    const std::size_t n = q.size();
    if (n == 0 || s.at_end(s.first())) {
        return false;
    }
    struct Frame {
        std::size_t v;      // the used unit
        std::size_t o;      // the query offset it was used at
        std::size_t after;  // the query offset after it
        std::size_t next;   // the next unit of its window to try
        std::size_t tried;  // units of its window tried so far
    };
    FailedUses failed(s.key_count(), n);
    thread_local std::vector<Frame> stack;
    std::vector<std::size_t> local_path;
    std::vector<std::size_t>& path = path_out != nullptr ? *path_out : local_path;
    return s.for_each_start(q[0], [&](std::size_t i) {
        const std::size_t first = s.prefix(i, q, 0);
        if (path_out != nullptr) {
            path.assign(1, i);
        }
        if (first >= n) {
            return true;
        }
        // Most starts lead nowhere (no unit of their window continues the query); that is seen
        // before the frames are set up.
        if (!s.window_continues(i, q, first)) {
            return false;
        }
        stack.assign(1, Frame{i, 0, first, s.next(i), 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            bool used = false;
            while (f.tried <= kMaxSkips && !s.at_end(f.next)) {
                const std::size_t w = f.next;
                f.next = s.next(w);
                ++f.tried;
                const std::size_t m = s.prefix(w, q, f.after);
                if (m == 0 || failed.contains(s.key(w), f.after)) {
                    continue;
                }
                if (path_out != nullptr) {
                    path.push_back(w);
                }
                if (f.after + m >= n) {
                    return true;
                }
                const Frame use{w, f.after, f.after + m, s.next(w), 0};
                stack.push_back(use);
                used = true;
                break;
            }
            if (used) {
                continue;
            }
            failed.insert(s.key(f.v), f.o);
            stack.pop_back();
            if (path_out != nullptr && !stack.empty()) {
                path.pop_back();
            }
        }
        return false;
    });
}

// No unit's text can begin with an ideograph that has a syllable: such an ideograph's own unit
// carries the syllable, and no other character's lower-case mapping is an ideograph.
bool no_unit_can_start_with(char16_t unit) {
    return has_readings(unit) && !primary_syllable(unit).empty();
}

template <typename Fn>
decltype(auto) with_source(UnitsView view, const PinyinUnitQuery& query, const std::uint8_t* leads,
                           Fn&& fn) {
    const std::uint8_t* prefixes = query.prefixes.empty() ? nullptr : query.prefixes.data();
    const char16_t first = query.units.empty() ? char16_t{0} : query.units[0];
    const std::uint64_t* starts = query.starts.empty() ? nullptr : query.starts.data();
    if (view.is_wide()) {
        return fn(TextUnitsSource<char16_t>{view.wide, view.size, prefixes, query.units.size(),
                                            first, starts, leads});
    }
    return fn(TextUnitsSource<std::uint8_t>{view.narrow, view.size, prefixes, query.units.size(),
                                            first, starts, leads});
}

}  // namespace

std::string build_pinyin_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    bool in_word = false;
    const auto start_word = [&out, &in_word] {
        if (!out.empty()) {
            out.push_back(' ');
        }
        in_word = true;
    };
    std::u16string word;
    const auto put = [&word](char16_t unit) { word.push_back(unit); };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        i += ch.length;
        if (has_readings(ch.code_point)) {
            start_word();
            word.clear();
            put_ideograph_word(ch.code_point, put);
            out += to_utf8(word);
            in_word = false;
        } else if (ch.code_point == U' ') {
            in_word = false;
        } else {
            if (!in_word) {
                start_word();
            }
            out += to_utf8(lower_case_units(ch.code_point).view());
        }
    }
    return out;
}

PinyinWords pinyin_words_of_pinyin_text(std::string_view pinyin_text) {
    PinyinWords words;
    words.units = to_utf16(pinyin_text);
    const std::u16string& u = words.units;
    for (std::size_t i = 0; i < u.size() && words.count < kPinyinMaxWords;) {
        if (u[i] == kSpace) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < u.size() && u[i] != kSpace) {
            ++i;
        }
        words.words[words.count++] = {static_cast<std::uint32_t>(begin),
                                      static_cast<std::uint32_t>(i)};
    }
    return words;
}

PinyinWords pinyin_words_of_text(std::string_view text) {
    PinyinWords words;
    BuiltWordsSink sink{words,
                        {&words.units, std::numeric_limits<std::size_t>::max(), std::nullopt}};
    const TextUnits units = text_units(text);
    const UnitsView view = units.view();
    if (view.is_wide()) {
        split_words(view.wide, view.size, sink);
    } else {
        split_words(view.narrow, view.size, sink);
    }
    return words;
}

bool pinyin_words_match(const PinyinWords& words, std::u16string_view q) {
    return walk_words(BuiltWords{words}, q);
}

bool pinyin_words_match_units(UnitsView text, const PinyinUnitQuery& lowered_query) {
    const std::u16string_view q = lowered_query.units;
    if (q.empty()) {
        return false;
    }
    thread_local CompactWords words;
    words.units.clear();
    words.count = 0;
    CompactWordsSink sink{words, {&words.units, q.size(), q[0]}};
    if (text.is_wide()) {
        split_words(text.wide, text.size, sink);
    } else {
        split_words(text.narrow, text.size, sink);
    }
    const CompactWordsView view{words, lowered_query};
    bool may_match = sink.alternatives.found;
    for (std::size_t j = 0; j < words.count && !may_match; ++j) {
        may_match = view.may_start(j);
    }
    return may_match && walk_words(view, q);
}

bool pinyin_text_matches(std::string_view pinyin_text, std::string_view query) {
    if (query.empty()) {
        return false;
    }
    return pinyin_words_match(pinyin_words_of_pinyin_text(pinyin_text),
                              lower_case_chars_utf16(query));
}

std::vector<PinyinUnit> build_pinyin_units(std::string_view text) {
    std::vector<PinyinUnit> units;
    units.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const Utf8Char ch = lead < 0x80 ? Utf8Char{lead, 1} : decode_utf8_at(text, i);
        i += ch.length;
        const std::uint8_t width = ch.code_point >= 0x10000 ? 2 : 1;
        const std::size_t at = pos;
        pos += width;
        if (is_unicode_whitespace(ch.code_point)) {
            continue;
        }
        PinyinUnit& unit = units.emplace_back();
        unit.pos = at;
        unit.width = width;
        const std::string_view syllable = primary_syllable(ch.code_point);
        if (!syllable.empty()) {
            for (const char c : syllable) {
                unit.units[unit.length++] = static_cast<char16_t>(static_cast<unsigned char>(c));
            }
        } else {
            const CaseUnits lower = lower_case_units(ch.code_point);
            unit.units = lower.units;
            unit.length = lower.length;
        }
    }
    return units;
}

std::optional<PinyinRun> match_pinyin_run(std::span<const PinyinUnit> units,
                                          std::string_view query) {
    return run_impl(ListUnits{units}, to_utf16(query));
}

void pinyin_unit_leads(UnitsView text, std::span<std::uint8_t> out) {
    const char16_t* table = unit_leads();
    for (std::size_t i = 0; i < text.size; ++i) {
        const char16_t u = text[i];
        if (is_surrogate(u)) {
            out[i] = kLeadOther;
        } else if (TextUnitsSource<char16_t>::is_space(u)) {
            out[i] = kLeadSpace;
        } else {
            out[i] = table[u] < kLeadOther ? static_cast<std::uint8_t>(table[u]) : kLeadOther;
        }
    }
}

PinyinUnitQuery make_pinyin_unit_query(std::u16string_view query, bool tables) {
    PinyinUnitQuery out;
    out.units.assign(query);
    const std::size_t n = query.size();
    if (!tables || n == 0 || n > kMaxTabledQuery) {
        return out;
    }
    // Every character of the plane whose unit text begins with the first query unit; surrogates
    // and white space (which has no unit) excluded.
    out.starts.assign(0x10000 / 64, 0);
    const auto set = [&out](char16_t u) { out.starts[u >> 6] |= std::uint64_t{1} << (u & 63); };
    if (unit_leads()[query[0]] == query[0]) {
        set(query[0]);
    }
    const std::vector<std::pair<char16_t, char16_t>>& sources = lead_sources();
    const auto range =
        std::equal_range(sources.begin(), sources.end(), std::pair{query[0], char16_t{0}},
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        set(it->second);
    }
    std::fill(out.starts.begin() + 0xD800 / 64, out.starts.begin() + 0xE000 / 64, 0);
    for (const char16_t space : white_space_units()) {
        out.starts[space >> 6] &= ~(std::uint64_t{1} << (space & 63));
    }
    const auto syllables = pinyin_data::syllable_table();
    out.prefixes.resize((syllables.size() + 0x80) * n);
    for (std::size_t c = 0; c < syllables.size(); ++c) {
        for (std::size_t o = 0; o < n; ++o) {
            out.prefixes[c * n + o] =
                static_cast<std::uint8_t>(common_prefix(syllables[c], query, o));
        }
    }
    for (std::size_t a = 0; a < 0x80; ++a) {
        const auto lower = static_cast<char16_t>(a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a);
        for (std::size_t o = 0; o < n; ++o) {
            out.prefixes[(syllables.size() + a) * n + o] = lower == query[o] ? 1 : 0;
        }
    }
    return out;
}

std::optional<PinyinRun> match_pinyin_run_units(UnitsView text, const PinyinUnitQuery& query,
                                                const std::uint8_t* leads) {
    if (query.units.empty() || no_unit_can_start_with(query.units[0])) {
        return std::nullopt;
    }
    return with_source(text, query, leads,
                       [&](const auto& source) { return run_impl(source, query.units); });
}

std::optional<std::vector<std::size_t>> match_pinyin_with_skips(std::span<const PinyinUnit> units,
                                                                std::string_view query) {
    std::vector<std::size_t> path;
    if (!skips_impl(ListUnits{units}, to_utf16(query), &path)) {
        return std::nullopt;
    }
    return path;
}

bool pinyin_skips_match_units(UnitsView text, const PinyinUnitQuery& query,
                              const std::uint8_t* leads) {
    if (query.units.empty() || no_unit_can_start_with(query.units[0])) {
        return false;
    }
    return with_source(text, query, leads, [&](const auto& source) {
        return skips_impl(source, query.units, nullptr);
    });
}

}  // namespace qm
