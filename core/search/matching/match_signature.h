#pragma once
// A cheap necessary condition for a match, tested before any matcher runs. Every matcher compares
// units of a query form (folded, lower-cased, compacted, stripped) one for one with units that a
// text offers (its units, their folded units, the units of their lower-case mappings, the letters
// of its ideographs' readings), and a match uses every unit of the query form it matched by. So
// each such unit, mapped to one of 128 keys, must be among the keys of the text's units. A record
// keeps the keys of all its texts (a few bytes), a query the keys each group of matchers needs;
// a record that lacks them is rejected without running the matchers.
// Every function is pure and safe on parallel workers.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/search/matching/prepared_match.h"
#include "core/search/matching/text_match.h"

namespace qm {

// A set of the 128 keys.
struct MatchKeys {
    std::uint64_t low = 0;   // ASCII: the letters (either case), the digits, the rest hashed
    std::uint64_t high = 0;  // every other unit, hashed
    bool operator==(const MatchKeys&) const = default;
};

// The keys a record's texts offer the matchers.
struct MatchSignature {
    MatchKeys keys;              // of every unit of every form the matchers read
    std::uint32_t readings = 0;  // letter keys (of `low`) the ideographs' readings add
    bool cjk = false;            // some form holds an ideograph (the pinyin matchers may run)
    bool operator==(const MatchSignature&) const = default;
};

// Adds the keys of a text form that the matchers read.
void add_units_to_signature(MatchSignature& signature, UnitsView units);
// Adds the keys of a text that is compared byte by byte (a command's lower-cased UTF-8 text).
void add_bytes_to_signature(MatchSignature& signature, std::string_view bytes);

// The keys every match by one group of matchers needs; `possible` is false when none of the
// group's matchers can match at all.
struct MatchNeed {
    bool possible = false;
    MatchKeys keys;
};
// What one test needs: the keys of the matchers that compare with the text's own units
// (containment, word initials, gapped units), or those of the pinyin matchers (which also read
// the readings, and run only on text holding an ideograph). A clause that needs nothing admits
// every record.
struct MatchClause {
    MatchNeed plain;
    MatchNeed pinyin;
};
// A clause that admits every record.
MatchClause admit_all_clause();

// What prepared_fuzzy_matches_text needs of a text to match the query.
MatchClause fuzzy_match_clause(const TextQueryForms& query);
// What prepared_query_matches_any_text needs: one clause per term, all of which must hold.
std::vector<MatchClause> any_text_match_clauses(const AnyTextQueryForms& query);
// What a byte containment test of the (lower-cased) query needs.
MatchNeed byte_containment_need(std::string_view lowered_query);

// False when no text with the signature can pass the test the clause or need is of.
bool signature_admits(const MatchSignature& signature, const MatchClause& clause);
bool signature_admits(const MatchSignature& signature, const MatchNeed& need);

}  // namespace qm
