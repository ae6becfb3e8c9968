#include "core/search/matching/query_narrowing.h"

#include <string>
#include <vector>

#include "core/search/matching/text_match.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// Every form a matcher derives from a query (folded, lower-cased, compacted, stripped of white
// space, split into terms) is made character by character, so a query's forms are prefixes of
// the forms of a query it begins. Each matcher finds the longer form only where it also finds
// the shorter one: containment at the same place, the pinyin word walk and the word-initials
// scan along the same path (each step's share of the query is the same until the shorter query
// is covered), the gapped and pinyin-skip searches by the same units. What can break this is a
// query whose forms are not made character by character (trimming, NFKC composing across the
// join, white space other than U+0020, which terms do not split at but trimming removes) and a
// matcher that applies to the longer query only.

bool unchanged_by_preparation(std::string_view query) {
    return trim_unicode(query).size() == query.size() && nfkc_view(query).unchanged();
}

bool spaced_by_space_only(std::string_view query) {
    for (std::size_t i = 0; i < query.size();) {
        const Utf8Char ch = decode_utf8_at(query, i);
        if (ch.code_point != U' ' && is_unicode_whitespace(ch.code_point)) {
            return false;
        }
        i += ch.length;
    }
    return true;
}

// The fuzzy forms' switches of make_fuzzy_query_forms.
bool takes_initials(std::string_view query) {
    const std::string compacted = compact_query(query);
    return compacted.size() >= 2 && is_ascii_lowercase_word(compacted);
}

bool takes_gapped(std::string_view query) {
    const std::string stripped = strip_whitespace(query);
    return contains_cjk(stripped) && utf16_len(stripped) >= 2;
}

// For a query `longer` that begins with `shorter`: no matcher applies to `longer` that does not
// apply to `shorter`, and the pinyin unit matchers read the same form of both (the compacted
// form, or the lower-cased one when nothing is left after compacting).
bool keeps_matchers(std::string_view shorter, std::string_view longer, bool initials_may_start) {
    if (!initials_may_start && takes_initials(longer) && !takes_initials(shorter)) {
        return false;
    }
    if (takes_gapped(longer) && !takes_gapped(shorter)) {
        return false;
    }
    return compact_query(shorter).empty() == compact_query(longer).empty();
}

// The terms of make_any_text_query_forms: apostrophes dropped, split at U+0020.
std::vector<std::string> terms_of(std::string_view query) {
    std::string cleaned;
    for (const char c : query) {
        if (c != '\'') {
            cleaned.push_back(c);
        }
    }
    std::vector<std::string> terms;
    for (std::size_t i = 0; i < cleaned.size();) {
        const std::size_t space = std::min(cleaned.find(' ', i), cleaned.size());
        if (space > i) {
            terms.push_back(cleaned.substr(i, space - i));
        }
        i = space + 1;
    }
    return terms;
}

// query_narrows, or with `initials_may_start` the same but for the word-initials matcher
// turning on.
bool narrows(std::string_view broader, std::string_view narrower, bool initials_may_start) {
    if (is_blank(narrower) || !narrower.starts_with(broader)) {
        return false;
    }
    for (const std::string_view query : {broader, narrower}) {
        if (!unchanged_by_preparation(query) || !spaced_by_space_only(query)) {
            return false;
        }
    }
    // The texts' own matchers read the whole query.
    if (!keeps_matchers(broader, narrower, initials_may_start)) {
        return false;
    }
    // The kind's matchers need every term in one text: the broader query's terms are the
    // narrower one's, but for its last, which a term of the narrower query may extend.
    const std::vector<std::string> shorter = terms_of(broader);
    const std::vector<std::string> longer = terms_of(narrower);
    if (shorter.size() > longer.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        if (shorter[i] == longer[i]) {
            continue;
        }
        if (i + 1 != shorter.size() || !longer[i].starts_with(shorter[i]) ||
            !nfkc_view(shorter[i]).unchanged() || !nfkc_view(longer[i]).unchanged() ||
            !keeps_matchers(shorter[i], longer[i], initials_may_start)) {
            return false;
        }
    }
    return true;
}

bool is_ascii_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool query_narrows(std::string_view broader, std::string_view narrower) {
    if (broader == narrower || is_blank(broader)) {
        return true;
    }
    return narrows(broader, narrower, false);
}

bool query_may_narrow_but_for_initials(std::string_view broader) {
    return broader.size() == 1 && is_ascii_letter_or_digit(broader.front());
}

bool query_narrows_but_for_initials(std::string_view broader, std::string_view narrower) {
    return query_may_narrow_but_for_initials(broader) && broader != narrower &&
           narrows(broader, narrower, true);
}

}  // namespace qm
