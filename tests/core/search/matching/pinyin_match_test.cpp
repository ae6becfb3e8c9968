#include "core/search/matching/pinyin_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using Indices = std::optional<std::vector<std::size_t>>;

std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

TEST(BuildPinyinText, MakesIdeographWordsAndLowerCasedPlainWords) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ABC中国", "abc zhong|中 guo|国"},
        {"行 x", "xing|hang|heng|行 x"},
        {"长城", "zhang|chang|长 cheng|城"},
        // A character without a reading stands for itself.
        {"兙a", "兙|兙 a"},
        {"  a   b ", "a b"},
        {"a\tb\u3000c", "a\tb\u3000c"},  // only U+0020 separates words
        {"ÄB-中x", "äb- zhong|中 x"},
        // Extension A and compatibility ideographs are plain characters here.
        {"\u3400\uF900", "\u3400\uF900"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build_pinyin_text(c.text), c.expected) << c.text;
    }
}

TEST(PinyinTextMatches, CoversQueryWithConsecutiveWordPrefixes) {
    const std::string zhongguo = build_pinyin_text("中国");
    for (const char* query : {"zhongguo", "zhongg", "zg", "zguo", "中国", "zhong国", "ZG"}) {
        EXPECT_TRUE(pinyin_text_matches(zhongguo, query)) << query;
    }
    for (const char* query : {"zhong guo", "guozhong", "", "zhongguox"}) {
        EXPECT_FALSE(pinyin_text_matches(zhongguo, query)) << query;
    }
    const std::string changcheng = build_pinyin_text("长城");
    EXPECT_TRUE(pinyin_text_matches(changcheng, "changcheng"));
    EXPECT_TRUE(pinyin_text_matches(changcheng, "zc"));
    EXPECT_TRUE(pinyin_text_matches(build_pinyin_text("x 中国"), "zg"));
    EXPECT_FALSE(pinyin_text_matches("", "a"));
}

TEST(PinyinTextMatches, CountsEachAlternativeFromTheStart) {
    // The alternatives ab, ab and a each give 1 against "aab".
    EXPECT_FALSE(pinyin_text_matches("ab|ab|a", "aab"));
    EXPECT_TRUE(pinyin_text_matches("ab|ab|a ab", "aab"));
    // A plain word holding "|" is split the same way.
    EXPECT_TRUE(pinyin_text_matches(build_pinyin_text("foo|bar"), "bar"));
}

TEST(PinyinTextMatches, GivesBackUnitsOfThePreviousWordOrRestarts) {
    // xian gives back "n" then "an" is tried: "xi" + "ang".
    EXPECT_TRUE(pinyin_text_matches("xian ang", "xiang"));
    // A word of two units gives nothing back, and the restart after it finds no run.
    EXPECT_FALSE(pinyin_text_matches("ab bc", "abc"));
    // A broken run restarts at the word after its first word.
    EXPECT_TRUE(pinyin_text_matches("zhong xx zhong guo", "zg"));
}

TEST(PinyinTextMatches, LooksAtTheFirstThirtyWordsOnly) {
    EXPECT_TRUE(pinyin_text_matches(build_pinyin_text(repeat("一", 29) + "中"), "zhong"));
    EXPECT_FALSE(pinyin_text_matches(build_pinyin_text(repeat("一", 30) + "中"), "zhong"));
    EXPECT_FALSE(pinyin_text_matches(build_pinyin_text(repeat("a ", 30) + "中"), "zhong"));
}

TEST(PinyinWords, BuiltFromTextEqualTheWordsOfThePinyinText) {
    const std::vector<std::string> texts = {
        "ABC中国",      "  行 x  ", "兙a|b中", repeat("一", 35),   repeat("ab ", 40) + "中",
        "x\t中\u3000y", "",         "中😀国",   repeat("中z ", 20), "Straße İ",
    };
    for (const std::string& text : texts) {
        const PinyinWords direct = pinyin_words_of_text(text);
        const PinyinWords parsed = pinyin_words_of_pinyin_text(build_pinyin_text(text));
        ASSERT_EQ(direct.count, parsed.count) << text;
        for (std::size_t j = 0; j < direct.count; ++j) {
            const auto word = [](const PinyinWords& w, std::size_t i) {
                return std::u16string_view(w.units).substr(w.words[i].begin,
                                                           w.words[i].end - w.words[i].begin);
            };
            EXPECT_EQ(word(direct, j), word(parsed, j)) << text << " word " << j;
        }
    }
}

TEST(BuildPinyinUnits, GivesPrimarySyllablesAndLowerCasedCharacters) {
    const std::vector<PinyinUnit> units = build_pinyin_units("A 长😀\u3000兙\u3400\u0130");
    ASSERT_EQ(units.size(), 6u);
    const std::vector<std::u16string> texts = {u"a", u"zhang", u"😀", u"兙", u"\u3400", u"i\u0307"};
    const std::vector<std::size_t> positions = {0, 2, 3, 6, 7, 8};
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].text(), texts[i]) << i;
        EXPECT_EQ(units[i].pos, positions[i]) << i;
    }
    EXPECT_EQ(units[2].width, 2);
    EXPECT_TRUE(build_pinyin_units(" \t\u3000").empty());
}

TEST(MatchPinyinRun, FindsConsecutiveUnitsSpellingTheQuery) {
    struct Case {
        std::string text;
        std::string query;
        std::optional<PinyinRun> expected;
    };
    const std::vector<Case> cases = {
        {"我爱中国", "zhongguo", PinyinRun{2, 2}},
        {"我爱中国", "aizg", PinyinRun{1, 3}},
        {"我爱中国", "zhongg", PinyinRun{2, 2}},
        {"我爱中国", "zhonggx", std::nullopt},
        {"我爱中国", "wg", std::nullopt},
        // White space makes no unit but still counts in positions.
        {"中 国", "zg", PinyinRun{0, 3}},
        {"abc中国", "czg", PinyinRun{2, 3}},
        // Only the primary reading counts here.
        {"长城", "changcheng", std::nullopt},
        {"长城", "zhangc", PinyinRun{0, 2}},
        // A final character above U+FFFF is covered whole.
        {"中😀", "zhong😀", PinyinRun{0, 3}},
        {"", "a", std::nullopt},
        {"中", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_pinyin_run(build_pinyin_units(c.text), c.query), c.expected)
            << c.text << " / " << c.query;
    }
}

TEST(MatchPinyinWithSkips, SkipsAtMostFourUnitsBetweenMatches) {
    struct Case {
        std::string text;
        std::string query;
        Indices expected;
    };
    const std::vector<Case> cases = {
        {"中一二三四国", "zhongguo", std::vector<std::size_t>{0, 5}},
        {"中一二三四五国", "zhongguo", std::nullopt},
        {"中国人民", "zhrm", std::vector<std::size_t>{0, 2, 3}},
        {"中华人民共和国", "zhrm", std::vector<std::size_t>{0, 2, 3}},
        // Using a unit is preferred to skipping it, and failed branches back off.
        {"中中国", "zhongguo", std::vector<std::size_t>{0, 2}},
        {"我中国", "zg", std::vector<std::size_t>{1, 2}},
        {"中", "zhongguo", std::nullopt},
        {"", "a", std::nullopt},
        {"中", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_pinyin_with_skips(build_pinyin_units(c.text), c.query), c.expected)
            << c.text << " / " << c.query;
    }
}

TEST(MatchPinyinWithSkips, HandlesPathsAsLongAsAHugeText) {
    // A path of 200,000 used units must not exhaust the stack.
    const std::string text = repeat("a", 200000);
    const Indices found = match_pinyin_with_skips(build_pinyin_units(text), text);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size(), 200000u);
    EXPECT_EQ(found->back(), 199999u);
    // A failing search over a long text with a long query stays within its bounds.
    const std::string query = repeat("b", 40) + "c";
    EXPECT_FALSE(match_pinyin_with_skips(build_pinyin_units(repeat("b", 5000)), query));
}

}  // namespace
}  // namespace qm
