#include "core/search/matching/text_match.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::size_t kBmpSize = 0x10000;
// Gapped matching starts only within the first kGappedFirstWindow units, and skips at most
// kGappedMaxStep - 1 units between two matched ones.
constexpr std::size_t kGappedFirstWindow = 65;
constexpr std::size_t kGappedMaxStep = 4;

// Full case mapping of one character through ICU (root locale, the character alone, so no
// context such as a final sigma applies).
CaseUnits icu_case_units(char32_t c, bool upper) {
    std::array<char16_t, 2> src{};
    int32_t src_len = 0;
    if (c >= 0x10000) {
        src[0] = high_surrogate_of(c);
        src[1] = low_surrogate_of(c);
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
// (U+0000 itself is handled by the ASCII path). `fold_sources` lists (folded, unit) for every
// unit that folds to another unit, sorted, so that the units folding to a value can be listed.
struct BmpCaseTables {
    std::array<char16_t, kBmpSize> fold{};
    std::array<char16_t, kBmpSize> lower{};
    std::vector<std::pair<char16_t, char16_t>> fold_sources;
};

const BmpCaseTables& bmp_case_tables() {
    static const std::unique_ptr<const BmpCaseTables> tables = [] {
        auto t = std::make_unique<BmpCaseTables>();
        for (char32_t c = 0; c < kBmpSize; ++c) {
            const auto unit = static_cast<char16_t>(c);
            if (c < 0x80) {
                t->fold[c] = (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 'a' + 'A') : unit;
                t->lower[c] = (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c - 'A' + 'a') : unit;
            } else if (is_surrogate(c)) {
                t->fold[c] = unit;
                t->lower[c] = unit;
            } else {
                t->fold[c] = icu_case_units(c, true).units[0];
                const CaseUnits lower = icu_case_units(c, false);
                t->lower[c] = lower.length == 1 ? lower.units[0] : char16_t{0};
            }
            if (t->fold[c] != unit) {
                t->fold_sources.emplace_back(t->fold[c], unit);
            }
        }
        std::sort(t->fold_sources.begin(), t->fold_sources.end());
        return std::unique_ptr<const BmpCaseTables>(std::move(t));
    }();
    return *tables;
}

// Appends the UTF-16 units of a code point.
template <typename Out>
void put_units(Out& out, char32_t c) {
    if (c >= 0x10000) {
        out.push_back(high_surrogate_of(c));
        out.push_back(low_surrogate_of(c));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

char ascii_lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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

// ---- Scanning prepared units -------------------------------------------------------------
//
// Every matcher below is written once, for units held as bytes (all below 0x100) and as UTF-16
// units alike. Searches look for the first unit of the pattern through the units that fold to it
// (usually two or three), sixteen bytes at a time, and verify each hit by folding.

template <typename Unit>
struct Lanes;
template <>
struct Lanes<std::uint8_t> {
    using Vector = std::uint8_t __attribute__((vector_size(16)));
    static constexpr std::size_t kCount = 16;
};
template <>
struct Lanes<char16_t> {
    using Vector = std::uint16_t __attribute__((vector_size(16)));
    static constexpr std::size_t kCount = 8;
};

template <typename Unit>
const Unit* units_of(UnitsView view) {
    if constexpr (std::is_same_v<Unit, char16_t>) {
        return view.wide;
    } else {
        return view.narrow;
    }
}

template <typename Unit>
using VectorOf = typename Lanes<Unit>::Vector;

template <typename Unit>
VectorOf<Unit> load(const Unit* t) {
    VectorOf<Unit> v;
    std::memcpy(&v, t, sizeof v);
    return v;
}

template <typename Unit>
VectorOf<Unit> splat(Unit value) {
    using Element = std::remove_cvref_t<decltype(std::declval<VectorOf<Unit>>()[0])>;
    return VectorOf<Unit>{} + static_cast<Element>(value);
}

// True when some lane of a comparison result is set.
template <typename Mask>
bool any_lane(const Mask& mask) {
    std::array<std::uint64_t, 2> words{};
    static_assert(sizeof(Mask) == sizeof(words));
    std::memcpy(words.data(), &mask, sizeof words);
    return (words[0] | words[1]) != 0;
}

// One bit per lane of a comparison result (lane i to bit i).
template <typename Unit, typename Mask>
std::uint32_t lane_bits(const Mask& mask) {
    std::array<std::uint64_t, 2> words{};
    static_assert(sizeof(Mask) == sizeof(words));
    std::memcpy(words.data(), &mask, sizeof words);
    std::uint32_t bits = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        if constexpr (sizeof(Unit) == 1) {
            // The top bit of each byte, gathered into the top byte by one multiplication.
            const std::uint64_t top = words[w] & 0x8080'8080'8080'8080ULL;
            bits |= static_cast<std::uint32_t>((top * 0x0002'0408'1020'4081ULL) >> 56) << (8 * w);
        } else {
            for (std::size_t k = 0; k < 4; ++k) {
                bits |= static_cast<std::uint32_t>((words[w] >> (16 * k + 15)) & 1U) << (4 * w + k);
            }
        }
    }
    return bits;
}

// The units that fold to one folded unit, as a text of `Unit` can hold them (a byte text holds
// none above 0xFF). Up to four listed units are also tested sixteen bytes at a time; a value
// whose sources were not listed is tested by folding.
template <typename Unit>
struct FoldSources {
    std::array<Unit, 12> values{};
    std::size_t count = 0;
    bool listed = true;
    char16_t folded = 0;
    const char16_t* fold = nullptr;
    std::array<VectorOf<Unit>, 4> lanes{};

    FoldSources(const FoldedPattern::Sources& sources, char16_t folded_unit)
        : listed(sources.listed), folded(folded_unit), fold(unit_fold_table()) {
        for (std::size_t i = 0; i < sources.count; ++i) {
            if (std::is_same_v<Unit, char16_t> || sources.units[i] < 0x100) {
                values[count++] = static_cast<Unit>(sources.units[i]);
            }
        }
        if (by_lanes() && count > 0) {
            for (std::size_t k = 0; k < lanes.size(); ++k) {
                lanes[k] = splat<Unit>(values[k < count ? k : 0]);
            }
        }
    }
    // No unit of the text can be one of them.
    bool none() const { return listed && count == 0; }
    bool by_lanes() const { return listed && count <= lanes.size(); }
    bool contains(Unit u) const {
        if (!listed) {
            return fold[u] == folded;
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (u == values[k]) {
                return true;
            }
        }
        return false;
    }
    // Lanes holding one of them, comparing with the first kWidth listed units only (the others
    // repeat the first).
    template <std::size_t kWidth = 4>
    auto lane_mask(const VectorOf<Unit>& v) const {
        if constexpr (kWidth == 1) {
            return v == lanes[0];
        } else if constexpr (kWidth == 2) {
            return (v == lanes[0]) | (v == lanes[1]);
        } else {
            return (v == lanes[0]) | (v == lanes[1]) | (v == lanes[2]) | (v == lanes[3]);
        }
    }
    // How many lanes lane_mask needs for them: 1, 2 or 4.
    std::size_t lane_width() const { return count <= 1 ? 1 : count <= 2 ? 2 : 4; }
    // The first index in [from, end) whose unit is one of them, else `end`.
    std::size_t next(const Unit* t, std::size_t from, std::size_t end) const {
        if (none() || from >= end) {
            return end;
        }
        if constexpr (std::is_same_v<Unit, std::uint8_t>) {
            if (listed && count == 1) {
                const void* hit = std::memchr(t + from, values[0], end - from);
                return hit == nullptr ? end
                                      : static_cast<std::size_t>(static_cast<const Unit*>(hit) - t);
            }
        }
        std::size_t i = from;
        if (by_lanes()) {
            while (i + Lanes<Unit>::kCount <= end && !any_lane(lane_mask(load(t + i)))) {
                i += Lanes<Unit>::kCount;
            }
        }
        while (i < end && !contains(t[i])) {
            ++i;
        }
        return i;
    }
};

template <typename Unit>
std::optional<std::size_t> find_folded_impl(const Unit* t, std::size_t n,
                                            const FoldedPattern& pattern) {
    const std::u16string& p = pattern.units;
    const std::size_t m = p.size();
    if (m == 0) {
        return 0;
    }
    if (m > n) {
        return std::nullopt;
    }
    const FoldSources<Unit> first(pattern.first, p.front());
    const FoldSources<Unit> last(pattern.last, p.back());
    if (first.none() || last.none()) {
        return std::nullopt;
    }
    const char16_t* fold = first.fold;
    const auto matches_at = [&](std::size_t i) {
        std::size_t k = 1;
        while (k < m && fold[t[i + k]] == p[k]) {
            ++k;
        }
        return k == m;
    };
    const std::size_t starts = n - m + 1;
    std::size_t i = 0;
    // A block of starts is looked at only when one of them has both the first unit and, m - 1
    // units later, the last unit of the pattern.
    constexpr std::size_t kCount = Lanes<Unit>::kCount;
    std::optional<std::size_t> found;
    const auto blocks = [&]<std::size_t kWidth>(std::integral_constant<std::size_t, kWidth>) {
        for (; i + (m - 1) + kCount <= n; i += kCount) {
            const auto mask = first.template lane_mask<kWidth>(load(t + i)) &
                              last.template lane_mask<kWidth>(load(t + i + (m - 1)));
            if (!any_lane(mask)) {
                continue;
            }
            for (std::uint32_t bits = lane_bits<Unit>(mask); bits != 0; bits &= bits - 1) {
                const std::size_t j = static_cast<std::size_t>(std::countr_zero(bits));
                if (matches_at(i + j)) {
                    found = i + j;
                    return;
                }
            }
        }
    };
    if (first.by_lanes() && last.by_lanes()) {
        switch (std::max(first.lane_width(), last.lane_width())) {
            case 1:
                blocks(std::integral_constant<std::size_t, 1>{});
                break;
            case 2:
                blocks(std::integral_constant<std::size_t, 2>{});
                break;
            default:
                blocks(std::integral_constant<std::size_t, 4>{});
                break;
        }
        if (found) {
            return found;
        }
    }
    for (i = first.next(t, i, starts); i < starts; i = first.next(t, i + 1, starts)) {
        if (matches_at(i)) {
            return i;
        }
    }
    return std::nullopt;
}

template <typename Unit>
bool starts_with_folded_impl(const Unit* t, std::size_t n, const FoldedPattern& pattern) {
    const std::u16string& p = pattern.units;
    if (p.size() > n) {
        return false;
    }
    const char16_t* fold = unit_fold_table();
    for (std::size_t k = 0; k < p.size(); ++k) {
        if (fold[t[k]] != p[k]) {
            return false;
        }
    }
    return true;
}

template <typename Unit>
bool is_word_unit(Unit u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

template <typename Unit>
char16_t ascii_lower_unit(Unit u) {
    return (u >= 'A' && u <= 'Z') ? static_cast<char16_t>(u - 'A' + 'a') : static_cast<char16_t>(u);
}

// Lanes holding an ASCII letter or digit.
template <typename Unit>
auto word_lanes(const VectorOf<Unit>& v) {
    const VectorOf<Unit> lower = v | splat<Unit>(0x20);
    return ((lower - splat<Unit>('a')) < splat<Unit>(26)) |
           ((v - splat<Unit>('0')) < splat<Unit>(10));
}

// Words are maximal runs of ASCII letters and digits. Only a word that begins with the query's
// first letter can start a match, so the scan looks for that letter (in either case) right after
// a unit that is not part of a word, sixteen bytes at a time; from each such start every word
// takes the longest prefix of the rest of the query it can spell.
template <typename Unit>
bool word_initials_impl(const Unit* t, std::size_t n, std::string_view q,
                        std::vector<std::size_t>* positions) {
    if (q.empty()) {
        return false;
    }
    const char first = q[0];
    FoldedPattern::Sources wanted;
    if (first >= 'a' && first <= 'z') {
        wanted.units[0] = static_cast<char16_t>(first);
        wanted.units[1] = static_cast<char16_t>(first - 'a' + 'A');
        wanted.count = 2;
    } else if (first >= '0' && first <= '9') {
        wanted.units[0] = static_cast<char16_t>(first);
        wanted.count = 1;
    } else {
        return false;  // no word begins with anything else in lower case
    }
    const FoldSources<Unit> starts(wanted, 0);
    const auto spells_from = [&](std::size_t w) {
        if (positions != nullptr) {
            positions->clear();
        }
        std::size_t offset = 0;
        while (true) {
            std::size_t k = 0;
            while (w + k < n && offset + k < q.size() && is_word_unit(t[w + k]) &&
                   ascii_lower_unit(t[w + k]) == static_cast<char16_t>(q[offset + k])) {
                ++k;
            }
            if (k == 0) {
                return false;
            }
            if (positions != nullptr) {
                for (std::size_t i = 0; i < k; ++i) {
                    positions->push_back(w + i);
                }
            }
            offset += k;
            if (offset == q.size()) {
                return true;
            }
            std::size_t e = w + k;
            while (e < n && is_word_unit(t[e])) {
                ++e;
            }
            while (e < n && !is_word_unit(t[e])) {
                ++e;
            }
            if (e == n) {
                return false;  // the words ran out
            }
            w = e;
        }
    };
    if (n == 0) {
        return false;
    }
    if (starts.contains(t[0]) && spells_from(0)) {
        return true;
    }
    std::size_t i = 1;
    constexpr std::size_t kCount = Lanes<Unit>::kCount;
    for (; i + kCount <= n; i += kCount) {
        const auto mask =
            starts.template lane_mask<2>(load(t + i)) & ~word_lanes<Unit>(load(t + i - 1));
        if (!any_lane(mask)) {
            continue;
        }
        for (std::uint32_t bits = lane_bits<Unit>(mask); bits != 0; bits &= bits - 1) {
            if (spells_from(i + static_cast<std::size_t>(std::countr_zero(bits)))) {
                return true;
            }
        }
    }
    for (; i < n; ++i) {
        if (starts.contains(t[i]) && !is_word_unit(t[i - 1]) && spells_from(i)) {
            return true;
        }
    }
    return false;
}

// Working storage of the gapped matcher, kept per thread so that a search over many texts
// allocates nothing once it has grown.
struct GappedScratch {
    struct Span {
        std::size_t lo = 0;
        std::size_t offset = 0;
        std::size_t count = 0;
    };
    std::vector<Span> spans;
    std::vector<std::uint8_t> reached;
    std::vector<std::uint8_t> window;
};

// Level k holds the text positions that can carry query unit k; a position is reached from the
// smallest reached position of level k - 1 that lies one to four units before it. Only a prefix
// of the text can be reached (the first unit within 65 units, then four units per level). A query
// may be a long pasted text, so there is no table of text length times query length entries:
// each level keeps one flag for each position between its first and last reached one, and the
// predecessors are found again on the way back (the smallest reached position of the level
// before, one to four units back, is the one that was found first).
template <typename Unit>
bool gapped_impl(const Unit* t, std::size_t text_size, const FoldedPattern& pattern,
                 std::vector<std::size_t>* positions) {
    const std::u16string& q = pattern.units;
    if (q.empty() || text_size == 0) {
        return false;
    }
    const std::size_t levels = q.size();
    const std::size_t reach = kGappedFirstWindow + kGappedMaxStep * (levels - 1);
    const std::size_t len = std::min(text_size, reach);
    if (levels > len) {
        return false;  // every level moves at least one unit forward
    }
    // Most texts fail on the first level, so it is looked at before anything else.
    const std::size_t first_window = std::min(len, kGappedFirstWindow);
    const FoldSources<Unit> starts(pattern.first, q[0]);
    const std::size_t first_hit = starts.next(t, 0, first_window);
    if (first_hit == first_window) {
        return false;
    }
    const char16_t* fold = starts.fold;
    thread_local GappedScratch scratch;
    using Span = GappedScratch::Span;
    std::vector<Span>& spans = scratch.spans;
    std::vector<std::uint8_t>& reached = scratch.reached;
    std::vector<std::uint8_t>& window = scratch.window;
    spans.clear();
    reached.clear();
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
        return p >= span.lo && p - span.lo < span.count && reached[span.offset + p - span.lo] != 0;
    };
    window.assign(first_window, 0);
    for (std::size_t i = first_hit; i < first_window; i = starts.next(t, i + 1, first_window)) {
        window[i] = 1;
    }
    keep_level(0);
    for (std::size_t k = 1; k < levels; ++k) {
        const Span prev = spans[k - 1];
        const std::size_t first = prev.lo + 1;
        const std::size_t last = std::min(prev.lo + prev.count - 1 + kGappedMaxStep, len - 1);
        if (first > last) {
            return false;
        }
        window.assign(last - first + 1, 0);
        for (std::size_t i = prev.lo; i < prev.lo + prev.count; ++i) {
            if (reached[prev.offset + i - prev.lo] == 0) {
                continue;
            }
            for (std::size_t p = i + 1; p <= std::min(i + kGappedMaxStep, last); ++p) {
                if (fold[t[p]] == q[k]) {
                    window[p - first] = 1;
                }
            }
        }
        if (!keep_level(first)) {
            return false;
        }
    }
    if (positions == nullptr) {
        return true;
    }
    positions->assign(levels, 0);
    std::size_t p = spans[levels - 1].lo;
    for (std::size_t k = levels; k-- > 0;) {
        (*positions)[k] = p;
        if (k > 0) {
            std::size_t i = p > kGappedMaxStep ? p - kGappedMaxStep : 0;
            while (!is_reached(k - 1, i)) {
                ++i;
            }
            p = i;
        }
    }
    return true;
}

// Runs `fn` on the units of the view, typed as bytes or as UTF-16 units.
template <typename Fn>
decltype(auto) with_units(UnitsView view, Fn&& fn) {
    if (view.is_wide()) {
        return fn(view.wide);
    }
    return fn(view.narrow);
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

const char16_t* unit_fold_table() {
    return bmp_case_tables().fold.data();
}

const char16_t* unit_lower_table() {
    return bmp_case_tables().lower.data();
}

char16_t fold_unit(char16_t unit) {
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
    }
    return bmp_case_tables().fold[unit];
}

// Above the Basic Multilingual Plane every full lower-case mapping is the simple one-character
// mapping (no special casing applies there), which ICU answers without building a string.
CaseUnits lower_case_units(char32_t c) {
    CaseUnits out;
    if (c < 0x80) {
        out.units[0] = (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c - 'A' + 'a')
                                              : static_cast<char16_t>(c);
        out.length = 1;
        return out;
    }
    if (c < kBmpSize) {
        const char16_t lower = bmp_case_tables().lower[c];
        if (lower != 0) {
            out.units[0] = lower;
            out.length = 1;
            return out;
        }
        return icu_case_units(c, false);
    }
    if (c > 0x10FFFF) {
        return icu_case_units(c, false);
    }
    const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    if (lower >= 0x10000) {
        out.units[0] = high_surrogate_of(lower);
        out.units[1] = low_surrogate_of(lower);
        out.length = 2;
    } else {
        out.units[0] = static_cast<char16_t>(lower);
        out.length = 1;
    }
    return out;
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
    const char16_t* fold = unit_fold_table();
    for (char16_t& unit : out) {
        unit = fold[unit];
    }
    return out;
}

UnitsView TextUnits::view() const {
    UnitsView out;
    if (is_wide) {
        out.wide = wide.data();
        out.size = wide.size();
    } else {
        out.narrow = narrow.data();
        out.size = narrow.size();
    }
    return out;
}

// The units are written into buffers sized for the worst case (a text has at most as many
// UTF-16 units as UTF-8 bytes) and cut to size at the end; a text turns wide at its first
// character from U+0100 on.
TextUnits text_units(std::string_view text) {
    TextUnits out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    // The ASCII start, eight bytes at a time.
    for (std::uint64_t word = 0; i + 8 <= size; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        if ((word & 0x8080'8080'8080'8080ULL) != 0) {
            break;
        }
    }
    while (i < size && bytes[i] < 0x80) {
        ++i;
    }
    out.narrow.resize(size);
    if (i != 0) {  // an empty text has no bytes to copy (and may have no storage at all)
        std::memcpy(out.narrow.data(), bytes, i);
    }
    std::size_t written = i;
    while (i < size) {
        const Utf8Char ch = decode_utf8_at(text, i);
        if (ch.code_point >= 0x100) {
            break;
        }
        out.narrow[written++] = static_cast<std::uint8_t>(ch.code_point);
        i += ch.length;
    }
    if (i == size) {
        out.narrow.resize(written);
        return out;
    }
    out.is_wide = true;
    out.wide.resize(written + (size - i));
    std::copy_n(out.narrow.begin(), written, out.wide.begin());
    out.narrow = {};
    char16_t* w = out.wide.data() + written;
    while (i < size) {
        const auto lead = bytes[i];
        if (lead < 0x80) {
            *w++ = lead;
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(text, i);
        if (ch.code_point >= 0x10000) {
            *w++ = high_surrogate_of(ch.code_point);
            *w++ = low_surrogate_of(ch.code_point);
        } else {
            *w++ = static_cast<char16_t>(ch.code_point);
        }
        i += ch.length;
    }
    out.wide.resize(static_cast<std::size_t>(w - out.wide.data()));
    return out;
}

bool units_contain_cjk(UnitsView text) {
    if (!text.is_wide()) {
        return false;
    }
    return std::any_of(text.wide, text.wide + text.size,
                       [](char16_t u) { return is_cjk_ideograph(u); });
}

bool units_are_blank(UnitsView text) {
    for (std::size_t i = 0; i < text.size; ++i) {
        const char16_t u = text[i];
        // No white-space character lies outside the Basic Multilingual Plane.
        if (is_surrogate(u) || !is_unicode_whitespace(u)) {
            return false;
        }
    }
    return true;
}

namespace {

// The units that fold to `folded`.
FoldedPattern::Sources fold_sources_of(char16_t folded) {
    const BmpCaseTables& tables = bmp_case_tables();
    FoldedPattern::Sources out;
    const auto add = [&out](char16_t unit) {
        if (out.count == out.units.size()) {
            out.listed = false;
            return;
        }
        out.units[out.count++] = unit;
    };
    if (tables.fold[folded] == folded) {
        add(folded);
    }
    const auto range = std::equal_range(
        tables.fold_sources.begin(), tables.fold_sources.end(), std::pair{folded, char16_t{0}},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        add(it->second);
    }
    return out;
}

}  // namespace

FoldedPattern folded_pattern(std::string_view text) {
    FoldedPattern out;
    out.units = folded_utf16(text);
    if (!out.units.empty()) {
        out.first = fold_sources_of(out.units.front());
        out.last = fold_sources_of(out.units.back());
    }
    return out;
}

std::optional<std::size_t> find_folded_units(UnitsView text, const FoldedPattern& pattern) {
    return with_units(text, [&](const auto* t) { return find_folded_impl(t, text.size, pattern); });
}

bool starts_with_folded_units(UnitsView text, const FoldedPattern& pattern) {
    return with_units(
        text, [&](const auto* t) { return starts_with_folded_impl(t, text.size, pattern); });
}

bool match_word_initials_units(UnitsView text, std::string_view query,
                               std::vector<std::size_t>* positions) {
    return with_units(
        text, [&](const auto* t) { return word_initials_impl(t, text.size, query, positions); });
}

bool match_gapped_sequence_units(UnitsView text, const FoldedPattern& query,
                                 std::vector<std::size_t>* positions) {
    return with_units(text,
                      [&](const auto* t) { return gapped_impl(t, text.size, query, positions); });
}

std::optional<std::size_t> find_ignore_case(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) {
        return 0;
    }
    const TextUnits units = text_units(text);
    return find_folded_units(units.view(), folded_pattern(pattern));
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

std::optional<std::vector<std::size_t>> match_word_initials(std::string_view text,
                                                            std::string_view query) {
    std::vector<std::size_t> positions;
    if (!match_word_initials_units(text_units(text).view(), query, &positions)) {
        return std::nullopt;
    }
    return positions;
}

std::optional<std::vector<std::size_t>> match_gapped_sequence(std::string_view text,
                                                              std::string_view query) {
    std::vector<std::size_t> positions;
    if (!match_gapped_sequence_units(text_units(text).view(), folded_pattern(query), &positions)) {
        return std::nullopt;
    }
    return positions;
}

}  // namespace qm
