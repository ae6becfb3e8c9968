#pragma once
// Yes-or-no search tests of a query against clip texts (case-blind, normalised, pinyin, fuzzy).

#include <span>
#include <string>
#include <string_view>

namespace qm {

// The fuzzy part shared by the tests below (word initials, gapped ideographs, pinyin units);
// both arguments already NFKC-normalised.
bool fuzzy_match_core(std::string_view text, std::string_view query);

// NFKC-normalises the text and the trimmed query, then runs fuzzy_match_core.
bool fuzzy_matches_normalized(std::string_view text, std::string_view query);

// The full test of one text: substring, pinyin words, then the fuzzy matchers.
bool fuzzy_matches_text(std::string_view text, std::string_view query);

// The multi-word test: true when one non-blank text matches every term of the query.
bool query_matches_any_text(std::string_view query, std::span<const std::string> texts);

}  // namespace qm
