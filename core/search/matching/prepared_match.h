#pragma once
// The search predicates and the match score over prepared texts and prepared queries: a text's
// units and NFKC form computed once and matched against many queries, a query's derived forms
// computed once and matched against many texts. The string functions of search_predicates.h and
// match_ranges.h are these same functions over forms built for the one call.
// Every function is pure and safe on parallel workers; none can fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/matching/pinyin_match.h"
#include "core/search/matching/text_match.h"

namespace qm {

// One form of a text with the facts the predicates ask first.
struct PreparedText {
    UnitsView units;
    bool has_cjk = false;                 // holds a CJK ideograph
    bool blank = false;                   // empty, or only Unicode white space
    const std::uint8_t* leads = nullptr;  // pinyin_unit_leads of the units, when prepared
};

// A text as the predicates read it: the text itself and its NFKC form (equal views when the
// text is already normalised).
struct PreparedTextForms {
    PreparedText raw;
    PreparedText normalized;
};

// Owned forms of one text, for one-off calls.
struct OwnedTextForms {
    TextUnits raw;
    std::optional<TextUnits> normalized;  // absent when equal to `raw`
    PreparedTextForms view() const;
};
OwnedTextForms make_text_forms(std::string_view text);
// The facts of one form of a text.
PreparedText prepared_text(UnitsView units);

// The forms of an NFKC-normalised query that the fuzzy matchers use. `id` names the forms within
// one prepared search (equal ids, equal forms; see QueryFormContext) so that results can be
// shared.
struct FuzzyQueryForms {
    std::uint32_t id = 0;
    std::string compacted;       // compact_query of the query
    bool initials = false;       // the compacted form is 2+ ASCII letters a-z
    FoldedPattern stripped;      // the query without white space
    bool gapped = false;         // the stripped form holds an ideograph and 2+ units
    PinyinUnitQuery unit_query;  // what the pinyin unit matchers take
};

// A folded search pattern, or a lower-cased query of the pinyin words, named within one
// prepared search like FuzzyQueryForms.
struct NamedPattern {
    std::uint32_t id = 0;
    FoldedPattern pattern;
};
struct NamedLowered {
    std::uint32_t id = 0;
    PinyinUnitQuery query;
};

// The forms of one query for fuzzy_matches_text and score_fuzzy_match.
struct TextQueryForms {
    bool trimmed_empty = true;  // the query is blank
    bool empty = true;          // Q, the NFKC form of the trimmed query, is empty
    NamedPattern folded;        // Q folded
    bool has_cjk = false;       // Q holds an ideograph
    NamedLowered lowered;       // Q lower-cased, for the pinyin words
    FuzzyQueryForms fuzzy;      // of Q (the score's matchers)
    FuzzyQueryForms refuzzy;    // of Q trimmed and normalised again (fuzzy_matches_text)
};

// One term of a multi-word query.
struct TermQueryForms {
    NamedPattern folded;                   // the term as typed, folded
    bool has_cjk = false;                  // the term holds an ideograph
    NamedLowered lowered;                  // the term lower-cased, for the pinyin words
    std::optional<FuzzyQueryForms> fuzzy;  // of the NFKC form of the trimmed term, when not empty
};

// The forms of a query for query_matches_any_text.
struct AnyTextQueryForms {
    bool blank = true;
    std::vector<TermQueryForms> terms;
};

// What the forms of one prepared search share: names, so that equal forms get equal ids (and
// their results can be shared), and whether the pinyin queries get their lookup tables (worth
// building only for a search over many texts). Forms built without a context (one-off calls)
// all have id 0 and no tables.
class QueryFormContext {
public:
    explicit QueryFormContext(bool lookup_tables) : lookup_tables_(lookup_tables) {}
    std::uint32_t name(char kind, std::u16string_view content);
    bool lookup_tables() const { return lookup_tables_; }

private:
    bool lookup_tables_;
    std::vector<std::pair<char, std::u16string>> seen_;
};

FuzzyQueryForms make_fuzzy_query_forms(std::string_view normalized_query,
                                       QueryFormContext* context = nullptr);
TextQueryForms make_text_query_forms(std::string_view query, QueryFormContext* context = nullptr);
AnyTextQueryForms make_any_text_query_forms(std::string_view query,
                                            QueryFormContext* context = nullptr);

// Results of the matchers for one (text form, query form) pair, kept while one record is
// evaluated so that texts and query forms that recur cost nothing the second time. A memo
// belongs to one thread and one prepared search.
class MatchMemo {
public:
    enum class Op : std::uint8_t { Find, Prefix, Words, Initials, Gapped, Run, Skips, Score };
    std::optional<std::int64_t> get(const PreparedText& text, Op op, std::uint32_t id) const;
    void put(const PreparedText& text, Op op, std::uint32_t id, std::int64_t value);

private:
    struct Entry {
        const void* text;
        std::size_t size;
        Op op;
        std::uint32_t id;
        std::int64_t value;
    };
    // Only the first count_ entries are set: a memo is made for every record of a search, so the
    // rest are left unwritten.
    std::array<Entry, 32> entries_;
    std::size_t count_ = 0;
};

// fuzzy_match_core of a (normalised) text form and a query's fuzzy forms.
bool prepared_fuzzy_match_core(const PreparedText& text, const FuzzyQueryForms& query,
                               MatchMemo* memo);
// fuzzy_matches_text of a text and a query.
bool prepared_fuzzy_matches_text(const PreparedTextForms& text, const TextQueryForms& query,
                                 MatchMemo* memo);
// The highest score prepared_score_fuzzy_match gives.
inline constexpr std::uint32_t kMaxFuzzyScore = 100;
// score_fuzzy_match of a text and a query.
std::uint32_t prepared_score_fuzzy_match(const PreparedTextForms& text, const TextQueryForms& query,
                                         MatchMemo* memo);
// query_matches_any_text of a query and texts, in order.
bool prepared_query_matches_any_text(const AnyTextQueryForms& query,
                                     std::span<const PreparedTextForms> texts, MatchMemo* memo);

}  // namespace qm
