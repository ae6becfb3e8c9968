/*
 * Answers each string-based search test by building one-off forms and passing them to the prepared
 * matchers. The forms come from no context and share id 0, so every call passes a null memo.
 */
#include "core/search/matching/search_predicates.h"

#include <vector>

#include "core/search/matching/prepared_match.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"

namespace qm {

bool fuzzy_match_core(std::string_view text, std::string_view query) {
    const TextUnits units = text_units(text);
    return prepared_fuzzy_match_core(prepared_text(units.view()), make_fuzzy_query_forms(query),
                                     nullptr);
}

bool fuzzy_matches_normalized(std::string_view text, std::string_view query) {
    // The temporary behind the view lives until the end of this full expression, so the view stays
    // valid during the call.
    return fuzzy_match_core(nfkc_view(text).view(), nfkc(trim_unicode(query)));
}

bool fuzzy_matches_text(std::string_view text, std::string_view query) {
    const TextQueryForms forms = make_text_query_forms(query);
    if (forms.trimmed_empty) {
        return true;
    }
    return prepared_fuzzy_matches_text(make_text_forms(text).view(), forms, nullptr);
}

bool query_matches_any_text(std::string_view query, std::span<const std::string> texts) {
    const AnyTextQueryForms forms = make_any_text_query_forms(query);
    if (forms.blank) {
        return true;
    }
    std::vector<OwnedTextForms> owned;
    // Keeps the elements of `owned` from moving, because the prepared views point into them.
    owned.reserve(texts.size());
    std::vector<PreparedTextForms> prepared;
    prepared.reserve(texts.size());
    for (const std::string& text : texts) {
        owned.push_back(make_text_forms(text));
        prepared.push_back(owned.back().view());
    }
    return prepared_query_matches_any_text(forms, prepared, nullptr);
}

}  // namespace qm
