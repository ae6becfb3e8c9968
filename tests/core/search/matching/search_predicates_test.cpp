#include "core/search/matching/search_predicates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(FuzzyMatchCore, MatchesInitialsGappedIdeographsAndPinyinUnits) {
    struct Case {
        std::string text;
        std::string query;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hw", true},
        {"Hello World", "h w", true},    // spaces leave the compacted query
        {"Hello World", "h", false},     // initials need two letters
        {"Hello World", "orld", false},  // no substring test here
        {"你好世界", "你世", true},
        {"你好世界", "你 世", true},
        {"我爱中国", "zhongguo", true},
        {"中华人民共和国", "zhrm", true},
        {"中一二三四五国", "zhongguo", false},
        {"长城", "changcheng", false},  // the units carry only the primary reading
        {"abc", "zg", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzzy_match_core(c.text, c.query), c.expected) << c.text << " / " << c.query;
    }
}

TEST(FuzzyMatchesNormalized, NormalisesTextAndTrimmedQueryFirst) {
    EXPECT_TRUE(fuzzy_matches_normalized("Ｈｅｌｌｏ Ｗｏｒｌｄ", " ｈｗ "));
    EXPECT_FALSE(fuzzy_match_core("Ｈｅｌｌｏ Ｗｏｒｌｄ", "hw"));
    EXPECT_FALSE(fuzzy_matches_normalized("Hello", "   "));
}

TEST(FuzzyMatchesText, RunsSubstringPinyinWordsThenFuzzyMatchers) {
    struct Case {
        std::string text;
        std::string query;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", " ", true},
        {"", "a", false},
        {"Hello World", "ｗｏｒｌｄ", true},
        {"Hello World", "LO WO", true},
        {"Hello World", "hw", true},
        {"Hello World", "xyz", false},
        {"长城", "changcheng", true},
        {"abc中国", "zg", true},
        {"中华人民共和国", "zhrm", true},
        {"你好世界", "你世", true},
        {"你好世界", "世你", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzzy_matches_text(c.text, c.query), c.expected) << c.text << " / " << c.query;
    }
}

TEST(QueryMatchesAnyText, NeedsEveryTermInOneText) {
    struct Case {
        std::string query;
        std::vector<std::string> texts;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"hello wor", {"Hello World"}, true},
        {"hello foo", {"hello", "foo"}, false},
        {"hello foo", {"hello", "foo hello"}, true},
        {"'''", {"a"}, true},
        {"'''", {"  "}, false},
        {"  ", {}, true},
        {"a", {}, false},
        {"a", {"", " \u3000", "A"}, true},
        {"xi'an", {"西安"}, true},
        {"xi an", {"西安"}, true},
        {"xian", {"西 安"}, true},
        // The substring test runs on the text as passed in; the fuzzy test on its normal form.
        {"hello", {"Ｈｅｌｌｏ"}, true},
        {"lo", {"Ｈｅｌｌｏ"}, false},
        {"zg hello", {"中国", "hello"}, false},
        {"zg hello", {"hello 中国"}, true},
        {"sj 你世", {"你好世界"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(query_matches_any_text(c.query, c.texts), c.expected) << c.query;
    }
}

}  // namespace
}  // namespace qm
