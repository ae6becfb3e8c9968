#include "core/search/matching/prepared_match.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/search/matching/match_ranges.h"
#include "core/search/matching/pinyin.h"
#include "core/search/matching/pinyin_match.h"
#include "core/search/matching/search_predicates.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// ---- Plain reference forms of the matchers, written from their definitions -----------------
// Each works on whole UTF-16 copies with the obvious loops and full tables, so that the scans,
// shortcuts, prepared forms and memos of the library are checked against something simple.

using Units = std::u16string;
using Positions = std::optional<std::vector<std::size_t>>;

Units folded(std::string_view text) {
    Units units = to_utf16(text);
    for (char16_t& u : units) {
        u = fold_unit(u);
    }
    return units;
}

std::optional<std::size_t> ref_find(std::string_view text, std::string_view pattern) {
    const Units t = folded(text);
    const Units p = folded(pattern);
    if (p.empty()) {
        return 0;
    }
    if (p.size() > t.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i + p.size() <= t.size(); ++i) {
        if (t.compare(i, p.size(), p) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

bool is_word_unit(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

Positions ref_initials(std::string_view text, std::string_view query) {
    const Units t = to_utf16(text);
    std::vector<std::pair<std::size_t, std::size_t>> words;  // start, length
    for (std::size_t i = 0; i < t.size();) {
        if (!is_word_unit(t[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < t.size() && is_word_unit(t[i])) {
            ++i;
        }
        words.emplace_back(start, i - start);
    }
    const auto lower = [](char16_t u) {
        return u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u - 'A' + 'a') : u;
    };
    for (std::size_t s = 0; s < words.size(); ++s) {
        std::vector<std::size_t> positions;
        std::size_t offset = 0;
        for (std::size_t w = s; w < words.size() && offset < query.size(); ++w) {
            std::size_t k = 0;
            while (k < words[w].second && offset + k < query.size() &&
                   lower(t[words[w].first + k]) == static_cast<char16_t>(query[offset + k])) {
                ++k;
            }
            if (k == 0) {
                break;
            }
            for (std::size_t i = 0; i < k; ++i) {
                positions.push_back(words[w].first + i);
            }
            offset += k;
        }
        if (!query.empty() && offset == query.size()) {
            return positions;
        }
    }
    return std::nullopt;
}

Positions ref_gapped(std::string_view text, std::string_view query) {
    const Units t = folded(text);
    const Units q = folded(query);
    if (t.empty() || q.empty()) {
        return std::nullopt;
    }
    std::vector<std::vector<bool>> reached(q.size(), std::vector<bool>(t.size(), false));
    std::vector<std::vector<std::size_t>> pred(q.size(), std::vector<std::size_t>(t.size(), 0));
    for (std::size_t i = 0; i < t.size() && i <= 64; ++i) {
        reached[0][i] = t[i] == q[0];
    }
    for (std::size_t k = 1; k < q.size(); ++k) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (!reached[k - 1][i]) {
                continue;
            }
            for (std::size_t p = i + 1; p <= std::min(i + 4, t.size() - 1); ++p) {
                if (t[p] == q[k] && !reached[k][p]) {
                    reached[k][p] = true;
                    pred[k][p] = i;
                }
            }
        }
    }
    for (std::size_t p = 0; p < t.size(); ++p) {
        if (reached[q.size() - 1][p]) {
            std::vector<std::size_t> positions(q.size());
            for (std::size_t k = q.size(); k-- > 0;) {
                positions[k] = p;
                p = pred[k][p];
            }
            return positions;
        }
    }
    return std::nullopt;
}

bool ref_words_match(std::string_view pinyin_text, std::string_view query) {
    if (query.empty()) {
        return false;
    }
    const Units q = to_utf16(lower_case_chars(query));
    const Units p = to_utf16(pinyin_text);
    std::vector<Units> words;
    for (std::size_t i = 0; i < p.size() && words.size() < 30;) {
        if (p[i] == u' ') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < p.size() && p[i] != u' ') {
            ++i;
        }
        words.push_back(p.substr(start, i - start));
    }
    const std::size_t n = q.size();
    const auto c = [&](std::size_t j, std::size_t o) {
        std::size_t best = 0;
        std::size_t start = 0;
        const Units& word = words[j];
        while (start <= word.size()) {
            std::size_t end = word.find(u'|', start);
            if (end == Units::npos) {
                end = word.size();
            }
            std::size_t m = 0;
            while (start + m < end && o + m < n && word[start + m] == q[o + m]) {
                ++m;
            }
            best = std::max(best, m);
            start = end + 1;
        }
        return best;
    };
    std::size_t s = 0;
    std::size_t j = 0;
    std::optional<std::size_t> k;
    std::size_t prev = 0;
    while (j < words.size() && s < n) {
        const std::size_t d = c(j, s);
        if (d > 0) {
            s += d;
            k = k ? k : j;
            prev = d;
            ++j;
        } else if (s == 0) {
            ++j;
        } else {
            bool resumed = false;
            for (std::size_t l = 1; l + 2 <= prev && !resumed; ++l) {
                if (const std::size_t d2 = c(j, s - l); d2 > 0) {
                    s = s - l + d2;
                    prev = d2;
                    ++j;
                    resumed = true;
                }
            }
            if (!resumed) {
                j = *k + 1;
                s = 0;
                k.reset();
                prev = 0;
            }
        }
    }
    return s == n;
}

struct RefUnit {
    Units text;
    std::size_t pos = 0;
    std::size_t width = 1;
};

std::vector<RefUnit> ref_units(std::string_view text) {
    std::vector<RefUnit> units;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        i += ch.length;
        const std::size_t width = ch.code_point >= 0x10000 ? 2 : 1;
        if (!is_unicode_whitespace(ch.code_point)) {
            const auto reading = primary_pinyin_reading(ch.code_point);
            Units unit_text = reading && reading->kind == PinyinReadingKind::Syllable
                                  ? to_utf16(reading->text)
                                  : Units(lower_case_units(ch.code_point).view());
            units.push_back({unit_text, pos, width});
        }
        pos += width;
    }
    return units;
}

std::size_t prefix(const Units& text, const Units& q, std::size_t o) {
    std::size_t m = 0;
    while (m < text.size() && o + m < q.size() && text[m] == q[o + m]) {
        ++m;
    }
    return m;
}

std::optional<std::pair<std::size_t, std::size_t>> ref_run(std::string_view text,
                                                           std::string_view query) {
    const std::vector<RefUnit> units = ref_units(text);
    const Units q = to_utf16(query);
    if (units.empty() || q.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::size_t o = 0;
        for (std::size_t j = i; j < units.size(); ++j) {
            const std::size_t m = prefix(units[j].text, q, o);
            if (m == 0) {
                break;
            }
            o += m;
            if (o == q.size()) {
                return std::pair{units[i].pos, units[j].pos + units[j].width - units[i].pos};
            }
        }
    }
    return std::nullopt;
}

Positions ref_skips(std::string_view text, std::string_view query) {
    const std::vector<RefUnit> units = ref_units(text);
    const Units q = to_utf16(query);
    if (units.empty() || q.empty()) {
        return std::nullopt;
    }
    std::set<std::tuple<std::size_t, std::size_t, std::size_t>> failed;
    std::vector<std::size_t> path;
    const auto step = [&](const auto& self, std::size_t u, std::size_t o,
                          std::size_t skipped) -> bool {
        if (o >= q.size()) {
            return true;
        }
        if (u >= units.size() || failed.contains({u, o, skipped})) {
            return false;
        }
        if (const std::size_t m = prefix(units[u].text, q, o); m >= 1) {
            path.push_back(u);
            if (self(self, u + 1, o + m, 0)) {
                return true;
            }
            path.pop_back();
        }
        if (skipped < 4 && self(self, u + 1, o, skipped + 1)) {
            return true;
        }
        failed.insert({u, o, skipped});
        return false;
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (const std::size_t m = prefix(units[i].text, q, 0); m >= 1) {
            path.assign(1, i);
            if (step(step, i + 1, m, 0)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

std::string unit_query(std::string_view q) {
    const std::string compacted = compact_query(q);
    return compacted.empty() ? lower_case_chars(q) : compacted;
}

bool ref_core(std::string_view t, std::string_view q) {
    const std::string compacted = compact_query(q);
    if (compacted.size() >= 2 && is_ascii_lowercase_word(compacted) && ref_initials(t, compacted)) {
        return true;
    }
    const std::string stripped = strip_whitespace(q);
    if (contains_cjk(stripped) && utf16_len(stripped) >= 2 && ref_gapped(t, stripped)) {
        return true;
    }
    if (!contains_cjk(t)) {
        return false;
    }
    const std::string s = unit_query(q);
    return ref_run(t, s).has_value() || ref_skips(t, s).has_value();
}

bool ref_matches_normalized(std::string_view text, std::string_view query) {
    return ref_core(nfkc(text), nfkc(trim_unicode(query)));
}

bool ref_matches_text(std::string_view text, std::string_view query) {
    if (trim_unicode(query).empty()) {
        return true;
    }
    if (text.empty()) {
        return false;
    }
    const std::string t = nfkc(text);
    const std::string q = nfkc(trim_unicode(query));
    if (q.empty() || ref_find(t, q)) {
        return true;
    }
    if ((contains_cjk(t) || contains_cjk(q)) && ref_words_match(build_pinyin_text(t), q)) {
        return true;
    }
    return ref_core(t, nfkc(trim_unicode(q)));
}

bool ref_any_text(std::string_view query, const std::vector<std::string>& texts) {
    if (is_blank(query)) {
        return true;
    }
    std::string cleaned;
    for (const char c : query) {
        if (c != '\'') {
            cleaned.push_back(c);
        }
    }
    std::vector<std::string> terms;
    std::string current;
    for (const char c : cleaned + " ") {
        if (c == ' ') {
            if (!current.empty()) {
                terms.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    for (const std::string& text : texts) {
        if (is_blank(text)) {
            continue;
        }
        bool all = true;
        for (const std::string& term : terms) {
            const bool hit = ref_find(text, term).has_value() ||
                             ((contains_cjk(text) || contains_cjk(term)) &&
                              ref_words_match(build_pinyin_text(text), term)) ||
                             ref_matches_normalized(text, term);
            all = all && hit;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

std::uint32_t ref_score(std::string_view text, std::string_view query) {
    const std::string_view trimmed = trim_unicode(query);
    if (text.empty() || trimmed.empty()) {
        return 0;
    }
    const std::string t = nfkc(text);
    const std::string q = nfkc(trimmed);
    if (q.empty()) {
        return 0;
    }
    const Units tf = folded(t);
    const Units qf = folded(q);
    if (tf.size() >= qf.size() && tf.compare(0, qf.size(), qf) == 0) {
        return 100;
    }
    if (const auto p = ref_find(t, q)) {
        const std::size_t length = std::max<std::size_t>(1, tf.size());
        return 80 - static_cast<std::uint32_t>(std::min<std::size_t>(30, *p * 30 / length));
    }
    const std::string compacted = compact_query(q);
    if (compacted.size() >= 2 && is_ascii_lowercase_word(compacted) && ref_initials(t, compacted)) {
        return 55;
    }
    if ((contains_cjk(t) || contains_cjk(q)) && ref_words_match(build_pinyin_text(t), q)) {
        return 50;
    }
    if (!contains_cjk(t) && !contains_cjk(q)) {
        return 0;
    }
    const std::string s = unit_query(q);
    if (contains_cjk(t) && ref_run(t, s)) {
        return 50;
    }
    const std::string stripped = strip_whitespace(q);
    if (contains_cjk(stripped) && utf16_len(stripped) >= 2 && ref_gapped(t, stripped)) {
        return 25;
    }
    if (contains_cjk(t) && ref_skips(t, s)) {
        return 20;
    }
    return 0;
}

// ---- Generated texts and queries -------------------------------------------------------------

std::string generated_text(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        "hello",      "World",    "abc",      "zebra grid",
        "Xi'an",      "foo_bar",  "中国",     "中华人民共和国",
        "你好世界",   "长城",     "我爱中国", "西安",
        "行",         "重",       "一二三四", "，",
        "。",         "！",       "（",       "中一二三四国",
        "zhong",      "ZhongGuo", "😀",        "Ｈｅｌｌｏ",
        "ｗｏｒｌｄ", "ı",        "İ",        "Straße",
        "SS",         "ß",        "ΟΔΟΣ",     "ﬁ",
        "¨a",         "K",        "ǅ",        "a|b",
        "|",          "\t",       "\u3000",   " ",
        "\u00a0",     "'",        "x",        "z",
        "g",          "兙",       "\u3400",   "乄",
        "é",          "É",        "ÿ",        "µ",
        "123",        "\xFF",     "\xE4\xB8", "\U0001D400",
        "\U00010400", "ῼ",        "ΰ",
    };
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Mostly short texts, some long enough for the block scans and the 65-unit window.
    const int count = std::uniform_int_distribution<int>(0, 9)(rng) == 0
                          ? std::uniform_int_distribution<int>(20, 60)(rng)
                          : std::uniform_int_distribution<int>(0, 6)(rng);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += pieces[pick(rng)];
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
            text += ' ';
        }
    }
    return text;
}

const std::vector<std::string>& generated_queries() {
    static const std::vector<std::string> queries = {
        "",           " ",      "abc", "zg",     "zhongguo",   "中国",       "hello wor",
        "xi'an",      "xi an",  "'''", "ß",      "SS",         "ss",         "ı",
        "I",          "i",      "hw",  "zhrm",   "你世",       "ｗｏｒｌｄ", "world",
        "changcheng", "😀",      "st",  "a",      "zhong guo",  "中 国",      "中华",
        "¨a",         "ﬁ",      "fi",  "k",      "K",          "xian",       "\u3000中",
        "a|b",        "|",      "123", "zhongg", "gz",         "lo",         "ΣΟΣ",
        "ς",          "é",      "É",   "ÿ",      "Ÿ",          "µ",          "μ",
        "zgrmghg",    "中国人", "ῼ",   "ΰ",      "\U0001D400", "\U00010428", "y",
    };
    return queries;
}

TEST(PreparedMatch, PredicatesEqualTheirPlainDefinitionsOnGeneratedTexts) {
    std::mt19937 rng(7);
    const std::vector<std::string>& queries = generated_queries();
    for (int n = 0; n < 500; ++n) {
        const std::string text = generated_text(rng);
        const std::vector<std::string> others = {generated_text(rng), text};
        for (const std::string& q : queries) {
            SCOPED_TRACE("text=" + text + " query=" + q);
            ASSERT_EQ(fuzzy_matches_text(text, q), ref_matches_text(text, q));
            ASSERT_EQ(score_fuzzy_match(text, q), ref_score(text, q));
            ASSERT_EQ(fuzzy_matches_normalized(text, q), ref_matches_normalized(text, q));
            ASSERT_EQ(query_matches_any_text(q, others), ref_any_text(q, others));
        }
    }
}

TEST(PreparedMatch, MatchersEqualTheirPlainDefinitionsOnGeneratedTexts) {
    std::mt19937 rng(11);
    std::vector<std::string> queries = generated_queries();
    for (const std::string q : {"hwzgx", "abcdefghij", "ab", "gg", "zz", "中中", "一二", "z z"}) {
        queries.push_back(q);
    }
    for (int n = 0; n < 500; ++n) {
        const std::string text = generated_text(rng);
        const std::vector<PinyinUnit> units = build_pinyin_units(text);
        const TextUnits prepared = text_units(text);
        std::vector<std::uint8_t> leads(prepared.view().size);
        pinyin_unit_leads(prepared.view(), leads);
        for (const std::string& q : queries) {
            SCOPED_TRACE("text=" + text + " query=" + q);
            ASSERT_EQ(find_ignore_case(text, q), ref_find(text, q));
            const std::string compacted = compact_query(q);
            ASSERT_EQ(match_word_initials(text, compacted), ref_initials(text, compacted));
            ASSERT_EQ(match_gapped_sequence(text, q), ref_gapped(text, q));
            ASSERT_EQ(pinyin_text_matches(build_pinyin_text(text), q),
                      ref_words_match(build_pinyin_text(text), q));
            const Units lowered = to_utf16(lower_case_chars(q));
            ASSERT_EQ(pinyin_words_match_units(prepared.view(),
                                               make_pinyin_unit_query(lowered, n % 2 == 0)),
                      ref_words_match(build_pinyin_text(text), q));
            const std::string s = unit_query(q);
            const auto run = match_pinyin_run(units, s);
            const auto expected_run = ref_run(text, s);
            ASSERT_EQ(run.has_value(), expected_run.has_value());
            if (run) {
                ASSERT_EQ(run->start, expected_run->first);
                ASSERT_EQ(run->length, expected_run->second);
            }
            // With and without tables, and with the text's leads prepared every other time.
            const PinyinUnitQuery unit_query = make_pinyin_unit_query(to_utf16(s), n % 2 == 0);
            const std::uint8_t* with_leads = n % 4 < 2 ? leads.data() : nullptr;
            ASSERT_EQ(match_pinyin_run_units(prepared.view(), unit_query, with_leads), run);
            const Positions skips = match_pinyin_with_skips(units, s);
            ASSERT_EQ(skips, ref_skips(text, s));
            ASSERT_EQ(pinyin_skips_match_units(prepared.view(), unit_query, with_leads),
                      skips.has_value());
        }
    }
}

TEST(PreparedMatch, NamesEqualFormsAlikeAndTheMemoReturnsWhatWasPut) {
    QueryFormContext names(true);
    const TextQueryForms forms = make_text_query_forms(" hello ", &names);
    const AnyTextQueryForms terms = make_any_text_query_forms("hello", &names);
    ASSERT_EQ(terms.terms.size(), 1u);
    // The term and the trimmed query are the same text: same names, so shared results.
    EXPECT_EQ(terms.terms[0].folded.id, forms.folded.id);
    EXPECT_EQ(terms.terms[0].lowered.id, forms.lowered.id);
    EXPECT_EQ(terms.terms[0].fuzzy->id, forms.refuzzy.id);
    EXPECT_NE(make_text_query_forms("other", &names).folded.id, forms.folded.id);

    const TextUnits units = text_units("hello world");
    const PreparedText text = prepared_text(units.view());
    MatchMemo memo;
    EXPECT_EQ(memo.get(text, MatchMemo::Op::Find, 1), std::nullopt);
    memo.put(text, MatchMemo::Op::Find, 1, 6);
    EXPECT_EQ(memo.get(text, MatchMemo::Op::Find, 1), 6);
    EXPECT_EQ(memo.get(text, MatchMemo::Op::Find, 2), std::nullopt);
    EXPECT_EQ(memo.get(text, MatchMemo::Op::Words, 1), std::nullopt);
}

}  // namespace
}  // namespace qm
