/*
 * Builds reusable forms of texts and queries, then answers the yes-or-no search tests and the
 * score over them. A shared context gives equal query forms equal ids. The tests reach the
 * matchers through small wrappers that look in the memo first, keyed by the text's address and
 * size, the operation and the form's id, so a result left by one test serves the next. Use a memo
 * only with forms from a single context and with text storage that stays in place.
 */
#include "core/search/matching/prepared_match.h"

#include <algorithm>

#include "core/search/matching/pinyin_match.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// A substring hit scores 80 minus a penalty that grows with its position and stays below 30, so it
// lands between 51 and 80. It can fall under the word-initials score of 55 but stays above
// pinyin's 50.
constexpr std::uint32_t kScorePrefix = 100;
constexpr std::uint32_t kScoreSubstringBest = 80;
constexpr std::uint32_t kScoreSubstringMaxPenalty = 30;
constexpr std::uint32_t kScoreInitials = 55;
constexpr std::uint32_t kScorePinyin = 50;
constexpr std::uint32_t kScoreGapped = 25;
constexpr std::uint32_t kScorePinyinSkips = 20;
static_assert(kScorePrefix <= kMaxFuzzyScore && kScoreSubstringBest <= kMaxFuzzyScore &&
              kScoreInitials <= kMaxFuzzyScore && kScorePinyin <= kMaxFuzzyScore &&
              kScoreGapped <= kMaxFuzzyScore && kScorePinyinSkips <= kMaxFuzzyScore);

using Op = MatchMemo::Op;

// The value of `compute` for the text and the named query form, looked up in the memo first.
template <typename Compute>
std::int64_t remembered(MatchMemo* memo, const PreparedText& text, Op op, std::uint32_t id,
                        Compute compute) {
    if (memo != nullptr) {
        if (const std::optional<std::int64_t> known = memo->get(text, op, id)) {
            return *known;
        }
    }
    const std::int64_t value = compute();
    if (memo != nullptr) {
        memo->put(text, op, id, value);
    }
    return value;
}

std::optional<std::size_t> find_in(const PreparedText& text, const NamedPattern& pattern,
                                   MatchMemo* memo) {
    const std::int64_t found = remembered(memo, text, Op::Find, pattern.id, [&] {
        const std::optional<std::size_t> p = find_folded_units(text.units, pattern.pattern);
        // The memo holds plain integers, so -1 stands for no match; position 0 is a real hit.
        return p ? static_cast<std::int64_t>(*p) : std::int64_t{-1};
    });
    return found < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(found));
}

// The pinyin words of a text can only hold an ideograph when the text does, and no lower-case
// mapping is an ideograph, so a text without one never matches a query that holds one: the
// step "text or query holds an ideograph" reduces to "the text holds one".
bool words_match(const PreparedText& text, const NamedLowered& query, MatchMemo* memo) {
    if (!text.has_cjk) {
        return false;
    }
    return remembered(memo, text, Op::Words, query.id, [&] {
               return std::int64_t{pinyin_words_match_units(text.units, query.query)};
           }) != 0;
}

bool initials_match(const PreparedText& text, const FuzzyQueryForms& query, MatchMemo* memo) {
    return remembered(memo, text, Op::Initials, query.id, [&] {
               return std::int64_t{match_word_initials_units(text.units, query.compacted, nullptr)};
           }) != 0;
}

// Callers check query.gapped first. Up to three other units may lie between two matched ones: "中国"
// is found in "中abc国" but not in "中abcd国".
bool gapped_match(const PreparedText& text, const FuzzyQueryForms& query, MatchMemo* memo) {
    return remembered(memo, text, Op::Gapped, query.id, [&] {
               return std::int64_t{
                   match_gapped_sequence_units(text.units, query.stripped, nullptr)};
           }) != 0;
}

bool run_match(const PreparedText& text, const FuzzyQueryForms& query, MatchMemo* memo) {
    return remembered(memo, text, Op::Run, query.id, [&] {
               return std::int64_t{
                   match_pinyin_run_units(text.units, query.unit_query, text.leads).has_value()};
           }) != 0;
}

bool skips_match(const PreparedText& text, const FuzzyQueryForms& query, MatchMemo* memo) {
    return remembered(memo, text, Op::Skips, query.id, [&] {
               return std::int64_t{
                   pinyin_skips_match_units(text.units, query.unit_query, text.leads)};
           }) != 0;
}

// The result points into the buffers of `units`, which must outlive it.
PreparedText text_of(const TextUnits& units) {
    return prepared_text(units.view());
}

// Without a context every form gets id 0, so different queries look alike to a memo; such forms go
// with a null memo.
std::uint32_t name_of(QueryFormContext* context, char kind, std::u16string_view content) {
    return context != nullptr ? context->name(kind, content) : 0;
}

NamedPattern named_pattern(std::string_view text, QueryFormContext* context) {
    NamedPattern out;
    out.pattern = folded_pattern(text);
    // Named by the folded units, so "Abc" and "aBC" share one id and one set of results.
    out.id = name_of(context, 'p', out.pattern.units);
    return out;
}

NamedLowered named_lowered(std::string_view text, QueryFormContext* context) {
    NamedLowered out;
    const std::u16string lowered = lower_case_chars_utf16(text);
    out.id = name_of(context, 'l', lowered);
    out.query = make_pinyin_unit_query(lowered, context != nullptr && context->lookup_tables());
    return out;
}

// The first two tests read the text and the term as typed, the fuzzy one their NFKC forms.
// Full-width "Ｒｅｐｏｒｔ" holds no raw "re", yet its normalised form "Report" matches by word
// initials.
bool term_matches(const PreparedTextForms& text, const TermQueryForms& term, MatchMemo* memo) {
    if (find_in(text.raw, term.folded, memo)) {
        return true;
    }
    if (words_match(text.raw, term.lowered, memo)) {
        return true;
    }
    // fuzzy_matches_normalized(text, term); an empty normalised term leaves every fuzzy
    // matcher without a query, so it matches nothing.
    return term.fuzzy && prepared_fuzzy_match_core(text.normalized, *term.fuzzy, memo);
}

}  // namespace

PreparedText prepared_text(UnitsView units) {
    return PreparedText{units, units_contain_cjk(units), units_are_blank(units), nullptr};
}

PreparedTextForms OwnedTextForms::view() const {
    const PreparedText raw_text = text_of(raw);
    // With no separate normalised form both halves point at the same units, so a memo shares
    // results between the raw and the normalised tests.
    return PreparedTextForms{raw_text, normalized ? text_of(*normalized) : raw_text};
}

OwnedTextForms make_text_forms(std::string_view text) {
    OwnedTextForms out;
    out.raw = text_units(text);
    const NfkcText normalized = nfkc_view(text);
    if (!normalized.unchanged()) {
        out.normalized = text_units(normalized.view());
    }
    return out;
}

// The id is the entry's index plus one, which leaves 0 for forms without a context. Entries are
// only appended, so an id keeps its meaning. The kind is part of the key: 'p' "AB" and then 'l'
// "ab" get 1 and 2, and 'p' "AB" asked again gives 1.
std::uint32_t QueryFormContext::name(char kind, std::u16string_view content) {
    for (std::size_t i = 0; i < seen_.size(); ++i) {
        if (seen_[i].first == kind && seen_[i].second == content) {
            return static_cast<std::uint32_t>(i + 1);
        }
    }
    seen_.emplace_back(kind, std::u16string(content));
    return static_cast<std::uint32_t>(seen_.size());
}

FuzzyQueryForms make_fuzzy_query_forms(std::string_view normalized_query,
                                       QueryFormContext* context) {
    FuzzyQueryForms out;
    out.id = name_of(context, 'f', to_utf16(normalized_query));
    out.compacted = compact_query(normalized_query);
    // The size test matters because an empty string also passes as a lower-case word. "re"
    // qualifies, "r" and "a1" do not.
    out.initials = out.compacted.size() >= 2 && is_ascii_lowercase_word(out.compacted);
    const std::string stripped = strip_whitespace(normalized_query);
    out.stripped = folded_pattern(stripped);
    out.gapped = contains_cjk(stripped) && utf16_len(stripped) >= 2;
    // A query made only of apostrophes compacts to nothing, so the lower-cased query stands in to
    // keep the unit query from being empty.
    out.unit_query = make_pinyin_unit_query(
        out.compacted.empty() ? lower_case_chars_utf16(normalized_query) : to_utf16(out.compacted),
        context != nullptr && context->lookup_tables());
    return out;
}

TextQueryForms make_text_query_forms(std::string_view query, QueryFormContext* context) {
    TextQueryForms out;
    const std::string_view trimmed = trim_unicode(query);
    out.trimmed_empty = trimmed.empty();
    const std::string q = nfkc(trimmed);
    out.empty = q.empty();
    out.folded = named_pattern(q, context);
    out.has_cjk = contains_cjk(q);
    out.lowered = named_lowered(q, context);
    out.fuzzy = make_fuzzy_query_forms(q, context);
    // NFKC can bring white space to the ends: U+00A8 becomes a space and U+0308, and a second trim
    // drops that space. When nothing changes, the copy keeps the id, so both forms share results.
    const std::string again = nfkc(trim_unicode(q));
    out.refuzzy = again == q ? out.fuzzy : make_fuzzy_query_forms(again, context);
    return out;
}

AnyTextQueryForms make_any_text_query_forms(std::string_view query, QueryFormContext* context) {
    AnyTextQueryForms out;
    out.blank = is_blank(query);
    if (out.blank) {
        return out;
    }
    // Apostrophes are dropped first, so "xi'an" is the one term "xian".
    std::string cleaned;
    cleaned.reserve(query.size());
    for (const char c : query) {
        if (c != '\'') {
            cleaned.push_back(c);
        }
    }
    // For "ab  c" i goes 0, 3, 4, 6: the second space gives an empty piece, which is skipped, and
    // the last search finds no space and ends at the size.
    for (std::size_t i = 0; i < cleaned.size();) {
        const std::size_t space = std::min(cleaned.find(' ', i), cleaned.size());
        if (space > i) {
            const std::string_view piece = std::string_view(cleaned).substr(i, space - i);
            TermQueryForms term;
            term.folded = named_pattern(piece, context);
            term.has_cjk = contains_cjk(piece);
            term.lowered = named_lowered(piece, context);
            const std::string normalized = nfkc(trim_unicode(piece));
            // A piece can be all white space other than U+0020, such as a tab; it then keeps only
            // the two tests on the typed text.
            if (!normalized.empty()) {
                term.fuzzy = make_fuzzy_query_forms(normalized, context);
            }
            out.terms.push_back(std::move(term));
        }
        i = space + 1;
    }
    return out;
}

// Texts are told apart by address and size, not by content, so a buffer reused for another text
// would bring back the old result.
std::optional<std::int64_t> MatchMemo::get(const PreparedText& text, Op op,
                                           std::uint32_t id) const {
    const void* data =
        text.units.is_wide() ? static_cast<const void*>(text.units.wide) : text.units.narrow;
    for (std::size_t i = 0; i < count_; ++i) {
        const Entry& e = entries_[i];
        if (e.text == data && e.size == text.units.size && e.op == op && e.id == id) {
            return e.value;
        }
    }
    return std::nullopt;
}

void MatchMemo::put(const PreparedText& text, Op op, std::uint32_t id, std::int64_t value) {
    // A full memo drops new results; callers still get the computed value and only lose the reuse.
    if (count_ == entries_.size()) {
        return;
    }
    const void* data =
        text.units.is_wide() ? static_cast<const void*>(text.units.wide) : text.units.narrow;
    entries_[count_++] = Entry{data, text.units.size, op, id, value};
}

// The pinyin run is not tried here: every run of consecutive units is also a path of the skip
// matcher (one that skips nothing), so "run or skips" is exactly "skips".
bool prepared_fuzzy_match_core(const PreparedText& text, const FuzzyQueryForms& query,
                               MatchMemo* memo) {
    if (query.initials && initials_match(text, query, memo)) {
        return true;
    }
    if (query.gapped && gapped_match(text, query, memo)) {
        return true;
    }
    if (!text.has_cjk) {
        return false;
    }
    return skips_match(text, query, memo);
}

bool prepared_fuzzy_matches_text(const PreparedTextForms& text, const TextQueryForms& query,
                                 MatchMemo* memo) {
    // The order of these guards sets the edge cases: a blank query matches even an empty text,
    // while a query that normalises to nothing matches any text but an empty one.
    if (query.trimmed_empty) {
        return true;
    }
    if (text.raw.units.size == 0) {
        return false;
    }
    if (query.empty) {
        return true;
    }
    const PreparedText& t = text.normalized;
    if (find_in(t, query.folded, memo)) {
        return true;
    }
    if (words_match(t, query.lowered, memo)) {
        return true;
    }
    return prepared_fuzzy_match_core(t, query.refuzzy, memo);
}

std::uint32_t prepared_score_fuzzy_match(const PreparedTextForms& text, const TextQueryForms& query,
                                         MatchMemo* memo) {
    // Unlike in the yes-or-no test, a blank query is worth 0 here.
    if (text.raw.units.size == 0 || query.trimmed_empty || query.empty) {
        return 0;
    }
    const PreparedText& t = text.normalized;
    return static_cast<std::uint32_t>(remembered(memo, t, Op::Score, query.folded.id, [&] {
        if (starts_with_folded_units(t.units, query.folded.pattern)) {
            return std::int64_t{kScorePrefix};
        }
        if (const std::optional<std::size_t> p = find_in(t, query.folded, memo)) {
            const std::size_t length = std::max<std::size_t>(1, t.units.size);
            // Integer division: a hit at position 5 of 20 units costs 5 * 30 / 20 = 7 and scores
            // 73.
            const std::size_t penalty = std::min<std::size_t>(
                kScoreSubstringMaxPenalty, *p * kScoreSubstringMaxPenalty / length);
            return std::int64_t{kScoreSubstringBest} - static_cast<std::int64_t>(penalty);
        }
        const FuzzyQueryForms& fuzzy = query.fuzzy;
        if (fuzzy.initials && initials_match(t, fuzzy, memo)) {
            return std::int64_t{kScoreInitials};
        }
        if (words_match(t, query.lowered, memo)) {
            return std::int64_t{kScorePinyin};
        }
        // The gapped matcher needs an ideograph in the query and the pinyin ones need it in the
        // text, so nothing below could match.
        if (!t.has_cjk && !query.has_cjk) {
            return std::int64_t{0};
        }
        // Must come before the skip test, which also accepts every run and would score it 20.
        if (t.has_cjk && run_match(t, fuzzy, memo)) {
            return std::int64_t{kScorePinyin};
        }
        if (fuzzy.gapped && gapped_match(t, fuzzy, memo)) {
            return std::int64_t{kScoreGapped};
        }
        if (t.has_cjk && skips_match(t, fuzzy, memo)) {
            return std::int64_t{kScorePinyinSkips};
        }
        return std::int64_t{0};
    }));
}

bool prepared_query_matches_any_text(const AnyTextQueryForms& query,
                                     std::span<const PreparedTextForms> texts, MatchMemo* memo) {
    if (query.blank) {
        return true;
    }
    for (const PreparedTextForms& text : texts) {
        if (text.raw.blank) {
            continue;
        }
        // One text has to satisfy every term: "foo bar" does not match the separate texts "foo"
        // and "bar". With no terms, as for a query of apostrophes alone, the first non-blank text
        // matches.
        if (std::all_of(query.terms.begin(), query.terms.end(), [&](const TermQueryForms& term) {
                return term_matches(text, term, memo);
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace qm
