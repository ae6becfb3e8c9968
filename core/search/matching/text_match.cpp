#include "core/search/matching/text_match.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::size_t kBmpSize = 0x10000;
// Gapped matching starts only within the first kGappedFirstWindow units, and skips at most
// kGappedMaxStep - 1 units between two matched ones.
constexpr std::size_t kGappedFirstWindow = 65;
constexpr std::size_t kGappedMaxStep = 4;

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Full case mapping of one character through ICU (root locale, the character alone, so no
// context such as a final sigma applies).
CaseUnits icu_case_units(char32_t c, bool upper) {
    std::array<char16_t, 2> src{};
    int32_t src_len = 0;
    if (c >= 0x10000) {
        src[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        src[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        src_len = 2;
    } else {
        src[0] = static_cast<char16_t>(c);
        src_len = 1;
    }
    CaseUnits out;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t capacity = static_cast<int32_t>(out.units.size());
    const int32_t len =
        upper ? u_strToUpper(out.units.data(), capacity, src.data(), src_len, "", &status)
              : u_strToLower(out.units.data(), capacity, src.data(), src_len, "", &status);
    if (U_FAILURE(status) || len <= 0 || len > capacity) {
        std::copy_n(src.begin(), src_len, out.units.begin());
        out.length = static_cast<std::uint8_t>(src_len);
        return out;
    }
    out.length = static_cast<std::uint8_t>(len);
    return out;
}

// Case tables of the Basic Multilingual Plane, computed once. `fold` is the folded unit of every
// unit; `lower` is the single-unit lower-case mapping, or 0 where the mapping has several units
// (U+0000 itself is handled by the ASCII path).
struct BmpCaseTables {
    std::array<char16_t, kBmpSize> fold{};
    std::array<char16_t, kBmpSize> lower{};
};

const BmpCaseTables& bmp_case_tables() {
    static const std::unique_ptr<const BmpCaseTables> tables = [] {
        auto t = std::make_unique<BmpCaseTables>();
        for (char32_t c = 0; c < kBmpSize; ++c) {
            const auto unit = static_cast<char16_t>(c);
            if (c < 0x80) {
                t->fold[c] = (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 'a' + 'A') : unit;
                t->lower[c] = (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c - 'A' + 'a') : unit;
                continue;
            }
            if (is_surrogate(c)) {
                t->fold[c] = unit;
                t->lower[c] = unit;
                continue;
            }
            t->fold[c] = icu_case_units(c, true).units[0];
            const CaseUnits lower = icu_case_units(c, false);
            t->lower[c] = lower.length == 1 ? lower.units[0] : char16_t{0};
        }
        return std::unique_ptr<const BmpCaseTables>(std::move(t));
    }();
    return *tables;
}

// Walks UTF-8 text one character at a time, keeping the UTF-16 position.
struct Utf8Cursor {
    std::string_view text;
    std::size_t byte = 0;
    std::size_t pos = 0;

    bool done() const { return byte >= text.size(); }
    // Decodes the current character without advancing.
    Utf8Char peek() const {
        const auto lead = static_cast<unsigned char>(text[byte]);
        return lead < 0x80 ? Utf8Char{lead, 1} : decode_utf8_at(text, byte);
    }
    void advance(const Utf8Char& ch) {
        byte += ch.length;
        pos += ch.code_point >= 0x10000 ? 2 : 1;
    }
};

// Appends the UTF-16 units of a code point.
template <typename Out>
void put_units(Out& out, char32_t c) {
    if (c >= 0x10000) {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

bool is_ascii_word_unit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One word of `match_word_initials`: a maximal run of ASCII letters and digits.
struct InitialsWord {
    std::size_t byte = 0;  // offset in the UTF-8 text (the run is ASCII, so bytes are units)
    std::size_t pos = 0;   // UTF-16 position
    std::size_t length = 0;
};

// Finds the next word at or after the cursor and moves the cursor past it.
std::optional<InitialsWord> next_initials_word(Utf8Cursor& cursor) {
    while (!cursor.done()) {
        const char c = cursor.text[cursor.byte];
        if (is_ascii_word_unit(c)) {
            InitialsWord word{cursor.byte, cursor.pos, 0};
            while (cursor.byte < cursor.text.size() &&
                   is_ascii_word_unit(cursor.text[cursor.byte])) {
                ++cursor.byte;
                ++cursor.pos;
                ++word.length;
            }
            return word;
        }
        cursor.advance(cursor.peek());
    }
    return std::nullopt;
}

// Appends the full lower-case mapping of every character of the text, as UTF-8 or as UTF-16
// units, leaving out the ASCII characters that `skip` names.
template <typename Out, typename Skip>
void append_lower_case_chars(Out& out, std::string_view text, Skip skip) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (!skip(text[i])) {
                out.push_back(static_cast<typename Out::value_type>(ascii_lower_char(text[i])));
            }
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(text, i);
        if constexpr (std::is_same_v<Out, std::u16string>) {
            out += lower_case_units(ch.code_point).view();
        } else {
            out += to_utf8(lower_case_units(ch.code_point).view());
        }
        i += ch.length;
    }
}

}  // namespace

bool is_cjk_ideograph(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}

std::string nfkc(std::string_view text) {
    NfkcText view = nfkc_view(text);
    return view.changed ? std::move(*view.changed) : std::string(text);
}

NfkcText nfkc_view(std::string_view text) {
    NfkcText out{text, std::nullopt};
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return out;  // ASCII is invariant under NFKC
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return out;
    }
    const bool valid = is_valid_utf8(text);
    std::string sanitized;
    std::string_view source = text;
    if (!valid) {
        sanitized = to_valid_utf8(text);
        source = sanitized;
    } else if (normalizer->isNormalizedUTF8(
                   icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status) &&
               U_SUCCESS(status)) {
        return out;
    }
    status = U_ZERO_ERROR;
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(source.size()));
    normalizer->normalizeUTF8(0,
                              icu::StringPiece(source.data(), static_cast<int32_t>(source.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status)) {
        result.assign(source);
    }
    if (result != text) {
        out.changed = std::move(result);
    }
    return out;
}

std::string prepare_search_query(std::string_view query) {
    const std::string_view trimmed = trim_unicode(query);
    if (trimmed.empty()) {
        return {};
    }
    // UTF-8 Chinese that arrived as Latin-1 characters: every character below U+0100 is one of
    // the original bytes.
    std::string bytes;
    bool latin1 = true;
    for (std::size_t i = 0; i < trimmed.size() && latin1;) {
        const Utf8Char ch = decode_utf8_at(trimmed, i);
        latin1 = ch.code_point < 0x100;
        bytes.push_back(static_cast<char>(ch.code_point));
        i += ch.length;
    }
    if (latin1 && is_valid_utf8(bytes) && contains_cjk(bytes)) {
        return nfkc(bytes);
    }
    return nfkc(trimmed);
}

bool contains_cjk(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Every ideograph of the three blocks is a three-byte sequence led by 0xE3..0xEF.
        if (lead < 0xE3) {
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(text, i);
        if (is_cjk_ideograph(ch.code_point)) {
            return true;
        }
        i += ch.length;
    }
    return false;
}

std::size_t utf16_len(std::string_view text) {
    return utf16_length(text);
}

char16_t fold_unit(char16_t unit) {
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
    }
    return bmp_case_tables().fold[unit];
}

CaseUnits lower_case_units(char32_t c) {
    if (c < 0x80) {
        CaseUnits out;
        out.units[0] = (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c - 'A' + 'a')
                                              : static_cast<char16_t>(c);
        out.length = 1;
        return out;
    }
    if (c < kBmpSize) {
        const char16_t lower = bmp_case_tables().lower[c];
        if (lower != 0) {
            CaseUnits out;
            out.units[0] = lower;
            out.length = 1;
            return out;
        }
    }
    return icu_case_units(c, false);
}

std::string lower_case_chars(std::string_view text) {
    std::string out;
    append_lower_case_chars(out, text, [](char) { return false; });
    return out;
}

std::u16string lower_case_chars_utf16(std::string_view text) {
    std::u16string out;
    append_lower_case_chars(out, text, [](char) { return false; });
    return out;
}

std::u16string folded_utf16(std::string_view text) {
    std::u16string out = to_utf16(text);
    for (char16_t& unit : out) {
        unit = fold_unit(unit);
    }
    return out;
}

// The text is walked in UTF-8 and folded on the fly, so no UTF-16 copy of it is made. A match can
// only start at a character boundary: the folded pattern comes from valid UTF-16 and never begins
// with a low surrogate, which is the only unit found inside a character.
std::optional<std::size_t> find_folded(std::string_view text, std::u16string_view pattern) {
    if (pattern.empty()) {
        return 0;
    }
    const BmpCaseTables& tables = bmp_case_tables();
    const auto fold = [&tables](char16_t unit) { return tables.fold[unit]; };
    Utf8Cursor start{text};
    while (!start.done()) {
        const Utf8Char first = start.peek();
        const char16_t first_unit =
            first.code_point >= 0x10000
                ? static_cast<char16_t>(0xD800 + ((first.code_point - 0x10000) >> 10))
                : fold(static_cast<char16_t>(first.code_point));
        if (first_unit == pattern[0]) {
            // Compare the whole pattern from here.
            Utf8Cursor at = start;
            std::size_t k = 0;
            bool mismatch = false;
            while (k < pattern.size() && !at.done()) {
                const Utf8Char ch = at.peek();
                std::array<char16_t, 2> units{};
                std::size_t count = 1;
                if (ch.code_point >= 0x10000) {
                    units[0] = static_cast<char16_t>(0xD800 + ((ch.code_point - 0x10000) >> 10));
                    units[1] = static_cast<char16_t>(0xDC00 + ((ch.code_point - 0x10000) & 0x3FF));
                    count = 2;
                } else {
                    units[0] = fold(static_cast<char16_t>(ch.code_point));
                }
                for (std::size_t u = 0; u < count && k < pattern.size(); ++u, ++k) {
                    if (units[u] != pattern[k]) {
                        mismatch = true;
                        break;
                    }
                }
                if (mismatch) {
                    break;
                }
                at.advance(ch);
            }
            if (!mismatch && k == pattern.size()) {
                return start.pos;
            }
            if (!mismatch) {
                return std::nullopt;  // the text ran out: every later start is shorter still
            }
        }
        start.advance(first);
    }
    return std::nullopt;
}

std::optional<std::size_t> find_ignore_case(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) {
        return 0;
    }
    return find_folded(text, folded_utf16(pattern));
}

std::string compact_query(std::string_view query) {
    std::string out;
    append_lower_case_chars(out, query, [](char c) { return c == ' ' || c == '\''; });
    return out;
}

std::string strip_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        if (!is_unicode_whitespace(ch.code_point)) {
            out.append(text.substr(i, ch.length));
        }
        i += ch.length;
    }
    return out;
}

bool is_ascii_lowercase_word(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Each start word is tried greedily: every word takes the longest prefix of the rest of the query
// it can spell, and the contributing words are consecutive. Words are found lazily, so a text
// whose words never start with the query's first letter costs one scan and no allocation.
std::optional<std::vector<std::size_t>> match_word_initials(std::string_view text,
                                                            std::string_view query) {
    if (query.empty()) {
        return std::nullopt;
    }
    std::vector<std::size_t> positions;
    Utf8Cursor starts{text};
    while (const std::optional<InitialsWord> start = next_initials_word(starts)) {
        if (ascii_lower_char(text[start->byte]) != query[0]) {
            continue;
        }
        positions.clear();
        Utf8Cursor rest = starts;
        std::optional<InitialsWord> word = start;
        std::size_t offset = 0;
        while (word) {
            std::size_t k = 0;
            while (k < word->length && offset + k < query.size() &&
                   ascii_lower_char(text[word->byte + k]) == query[offset + k]) {
                ++k;
            }
            if (k == 0) {
                break;
            }
            for (std::size_t i = 0; i < k; ++i) {
                positions.push_back(word->pos + i);
            }
            offset += k;
            if (offset == query.size()) {
                return positions;
            }
            word = next_initials_word(rest);
        }
    }
    return std::nullopt;
}

// Level k holds the text positions that can carry query unit k; a position is reached from the
// smallest reached position of level k - 1 that lies one to four units before it. Only a prefix
// of the text can be reached (the first unit within 65 units, then four units per level), so only
// that prefix is converted. A query may be a long pasted text, so there is no table of text length
// times query length entries: each level keeps one bit for each position between its first and
// last reached one, and the predecessors are found again on the way back (the smallest reached
// position of the level before, one to four units back, is the one that was found first).
std::optional<std::vector<std::size_t>> match_gapped_sequence(std::string_view text,
                                                              std::string_view query) {
    const std::u16string q = folded_utf16(query);
    if (q.empty() || text.empty()) {
        return std::nullopt;
    }
    const std::size_t levels = q.size();
    const std::size_t reach = kGappedFirstWindow + kGappedMaxStep * (levels - 1);
    std::u16string t;
    t.reserve(std::min(reach, text.size()));
    for (Utf8Cursor cursor{text}; !cursor.done() && t.size() < reach;) {
        const Utf8Char ch = cursor.peek();
        put_units(t, ch.code_point);
        cursor.advance(ch);
    }
    if (t.size() > reach) {
        t.resize(reach);
    }
    for (char16_t& unit : t) {
        unit = fold_unit(unit);
    }
    const std::size_t len = t.size();
    if (levels > len) {
        return std::nullopt;  // every level moves at least one unit forward
    }
    // Most texts fail on the first level, so it is looked at before anything is allocated.
    const std::size_t first_window = std::min(len, kGappedFirstWindow);
    if (std::find(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(first_window), q[0]) ==
        t.begin() + static_cast<std::ptrdiff_t>(first_window)) {
        return std::nullopt;
    }
    // The reached positions of level k are spans[k].lo + i for every set bit
    // reached[spans[k].offset + i], i < spans[k].count; the first and last bits are set.
    struct Span {
        std::size_t lo = 0;
        std::size_t offset = 0;
        std::size_t count = 0;
    };
    std::vector<Span> spans;
    spans.reserve(levels);
    std::vector<bool> reached;
    reached.reserve(len);
    std::vector<std::uint8_t> window;  // the level being built, from text position `first`
    window.reserve(len);
    // Keeps `window` from its first to its last reached position as the next level; false when
    // it reached nothing.
    const auto keep_level = [&spans, &reached, &window](std::size_t first) {
        const auto lo = std::find(window.begin(), window.end(), std::uint8_t{1});
        if (lo == window.end()) {
            return false;
        }
        const auto hi = std::find(window.rbegin(), window.rend(), std::uint8_t{1}).base();
        spans.push_back({first + static_cast<std::size_t>(lo - window.begin()), reached.size(),
                         static_cast<std::size_t>(hi - lo)});
        reached.insert(reached.end(), lo, hi);
        return true;
    };
    const auto is_reached = [&spans, &reached](std::size_t k, std::size_t p) {
        const Span& span = spans[k];
        return p >= span.lo && p - span.lo < span.count && reached[span.offset + p - span.lo];
    };
    window.resize(first_window);
    for (std::size_t i = 0; i < first_window; ++i) {
        window[i] = t[i] == q[0] ? 1 : 0;
    }
    keep_level(0);
    for (std::size_t k = 1; k < levels; ++k) {
        const Span prev = spans[k - 1];
        const std::size_t first = prev.lo + 1;
        const std::size_t last = std::min(prev.lo + prev.count - 1 + kGappedMaxStep, len - 1);
        if (first > last) {
            return std::nullopt;
        }
        window.assign(last - first + 1, 0);
        for (std::size_t i = prev.lo; i < prev.lo + prev.count; ++i) {
            if (!reached[prev.offset + i - prev.lo]) {
                continue;
            }
            for (std::size_t p = i + 1; p <= std::min(i + kGappedMaxStep, last); ++p) {
                if (t[p] == q[k]) {
                    window[p - first] = 1;
                }
            }
        }
        if (!keep_level(first)) {
            return std::nullopt;
        }
    }
    std::vector<std::size_t> positions(levels);
    std::size_t p = spans[levels - 1].lo;
    for (std::size_t k = levels; k-- > 0;) {
        positions[k] = p;
        if (k > 0) {
            std::size_t i = p > kGappedMaxStep ? p - kGappedMaxStep : 0;
            while (!is_reached(k - 1, i)) {
                ++i;
            }
            p = i;
        }
    }
    return positions;
}

}  // namespace qm
