#include "core/search/matching/search_predicates.h"

#include <optional>
#include <vector>

#include "core/search/matching/pinyin_match.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The derived forms of one normalised query that the fuzzy matchers use.
struct FuzzyQuery {
    std::string compacted;   // compact_query of the query
    bool initials = false;   // the compacted form is 2+ ASCII letters a-z
    std::string stripped;    // the query without white space
    bool gapped = false;     // the stripped form holds an ideograph and 2+ units
    std::string unit_query;  // what the pinyin unit matchers take
};

FuzzyQuery fuzzy_query(std::string_view q) {
    FuzzyQuery out;
    out.compacted = compact_query(q);
    out.initials = out.compacted.size() >= 2 && is_ascii_lowercase_word(out.compacted);
    out.stripped = strip_whitespace(q);
    out.gapped = contains_cjk(out.stripped) && utf16_len(out.stripped) >= 2;
    out.unit_query = out.compacted.empty() ? lower_case_chars(q) : out.compacted;
    return out;
}

// A normalised text with the forms the fuzzy matchers need, built on first use so that several
// query terms share them.
class FuzzyText {
public:
    explicit FuzzyText(std::string_view text) : text_(text) {}
    std::string_view text() const { return text_; }
    bool has_cjk() {
        if (!cjk_) {
            cjk_ = contains_cjk(text_);
        }
        return *cjk_;
    }
    const std::vector<PinyinUnit>& units() {
        if (!units_) {
            units_ = build_pinyin_units(text_);
        }
        return *units_;
    }

private:
    std::string_view text_;
    std::optional<bool> cjk_;
    std::optional<std::vector<PinyinUnit>> units_;
};

bool fuzzy_core(FuzzyText& t, const FuzzyQuery& q) {
    if (q.initials && match_word_initials(t.text(), q.compacted)) {
        return true;
    }
    if (q.gapped && match_gapped_sequence(t.text(), q.stripped)) {
        return true;
    }
    if (!t.has_cjk() || !pinyin_units_may_match(t.text(), q.unit_query)) {
        return false;
    }
    return match_pinyin_run(t.units(), q.unit_query).has_value() ||
           match_pinyin_with_skips(t.units(), q.unit_query).has_value();
}

// One term of a multi-word query with its forms computed once for all texts.
struct Term {
    std::u16string folded;            // for the case-blind substring test
    bool cjk = false;                 // the term holds an ideograph
    std::u16string lowered;           // for the pinyin word form
    std::optional<FuzzyQuery> fuzzy;  // of the NFKC form of the trimmed term; absent when empty
};

Term make_term(std::string_view piece) {
    Term term;
    term.folded = folded_utf16(piece);
    term.cjk = contains_cjk(piece);
    term.lowered = lower_case_chars_utf16(piece);
    const std::string normalised = nfkc(trim_unicode(piece));
    if (!normalised.empty()) {
        term.fuzzy = fuzzy_query(normalised);
    }
    return term;
}

// One candidate text of `query_matches_any_text`, its derived forms built on first use.
class CandidateText {
public:
    explicit CandidateText(std::string_view text) : text_(text) {}

    bool matches(const Term& term) {
        if (find_folded(text_, term.folded)) {
            return true;
        }
        if ((term.cjk || has_cjk()) && pinyin_words_may_match(text_, term.lowered) &&
            pinyin_words_match(words(), term.lowered)) {
            return true;
        }
        // fuzzy_matches_normalized(text, term); an empty normalised term leaves every fuzzy
        // matcher without a query, so it matches nothing.
        return term.fuzzy && fuzzy_core(normalised(), *term.fuzzy);
    }

private:
    bool has_cjk() {
        if (!cjk_) {
            cjk_ = contains_cjk(text_);
        }
        return *cjk_;
    }
    const PinyinWords& words() {
        if (!words_) {
            words_ = pinyin_words_of_text(text_);
        }
        return *words_;
    }
    FuzzyText& normalised() {
        if (!nfkc_) {
            nfkc_ = nfkc_view(text_);
            fuzzy_.emplace(nfkc_->view());
        }
        return *fuzzy_;
    }

    std::string_view text_;
    std::optional<bool> cjk_;
    std::optional<PinyinWords> words_;
    std::optional<NfkcText> nfkc_;
    std::optional<FuzzyText> fuzzy_;
};

}  // namespace

bool fuzzy_match_core(std::string_view text, std::string_view query) {
    FuzzyText t(text);
    return fuzzy_core(t, fuzzy_query(query));
}

bool fuzzy_matches_normalized(std::string_view text, std::string_view query) {
    const NfkcText t = nfkc_view(text);
    return fuzzy_match_core(t.view(), nfkc(trim_unicode(query)));
}

bool fuzzy_matches_text(std::string_view text, std::string_view query) {
    const std::string_view trimmed = trim_unicode(query);
    if (trimmed.empty()) {
        return true;
    }
    if (text.empty()) {
        return false;
    }
    const NfkcText t_form = nfkc_view(text);
    const std::string_view t = t_form.view();
    const std::string q = nfkc(trimmed);
    if (q.empty()) {
        return true;
    }
    if (find_ignore_case(t, q)) {
        return true;
    }
    if (contains_cjk(t) || contains_cjk(q)) {
        const std::u16string lowered = lower_case_chars_utf16(q);
        if (pinyin_words_may_match(t, lowered) &&
            pinyin_words_match(pinyin_words_of_text(t), lowered)) {
            return true;
        }
    }
    return fuzzy_match_core(t, nfkc(trim_unicode(q)));
}

bool query_matches_any_text(std::string_view query, std::span<const std::string> texts) {
    if (is_blank(query)) {
        return true;
    }
    // Apostrophes are dropped first, so "xi'an" is the one term "xian".
    std::string cleaned;
    cleaned.reserve(query.size());
    for (const char c : query) {
        if (c != '\'') {
            cleaned.push_back(c);
        }
    }
    std::vector<Term> terms;
    for (std::size_t i = 0; i < cleaned.size();) {
        const std::size_t space = std::min(cleaned.find(' ', i), cleaned.size());
        if (space > i) {
            terms.push_back(make_term(std::string_view(cleaned).substr(i, space - i)));
        }
        i = space + 1;
    }
    for (const std::string& text : texts) {
        if (is_blank(text)) {
            continue;
        }
        if (terms.empty()) {
            return true;
        }
        CandidateText candidate(text);
        bool all = true;
        for (const Term& term : terms) {
            if (!candidate.matches(term)) {
                all = false;
                break;
            }
        }
        if (all) {
            return true;
        }
    }
    return false;
}

}  // namespace qm
