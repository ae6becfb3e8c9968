#include "core/search/matching/match_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/utf.h"

namespace qm {

// Found by argument-dependent lookup, so failures print ranges readably.
void PrintTo(const HighlightHitRangeDto& range, std::ostream* os) {
    *os << "(" << range.start << ", " << range.end << ")";
}

namespace {

using Ranges = std::vector<HighlightHitRangeDto>;

TEST(ScoreFuzzyMatch, RatesEachTierOfMatch) {
    const std::string long_text = std::string(1000, 'x') + "needle";
    std::string many_words = "a";
    for (int i = 0; i < 30; ++i) {
        many_words += " x";
    }
    many_words += "中国";
    struct Case {
        std::string text;
        std::string query;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hello", 100},
        {"Hello World", "  HELLO ", 100},
        {"Hello World", "world", 64},  // 80 - 6 * 30 / 11
        {"Hello World", "hw", 55},
        {"Hello World", "xyz", 0},
        {"", "hello", 0},
        {"Hello", " \u3000", 0},
        {"Ｈｅｌｌｏ", "hello", 100},  // both sides normalised
        {"我爱中国", "中国", 65},      // 80 - 2 * 30 / 4
        {"我爱中国", "zhongguo", 50},
        {"中华人民共和国", "zhonghua", 50},
        {"中华人民共和国", "zhrm", 20},
        {"你好世界", "你世", 25},
        // Gapped ideographs rank above a pinyin match with skips that would find them as well.
        {"\u3400x\u3401", "\u3400\u3401", 25},
        // Every reading counts in the word form of the text.
        {"长城", "changcheng", 50},
        // Past the thirty words of the word form, the primary readings still find a run.
        {many_words, "zhongguo", 50},
        // The position is always below the length, so a substring scores above 50.
        {long_text, "needle", 51},
        {"abc", "中", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_fuzzy_match(c.text, c.query), c.expected) << c.text << " / " << c.query;
    }
}

TEST(FindMatchRanges, HighlightsTheWayTheMatchWasFound) {
    struct Case {
        std::string text;
        std::string query;
        std::optional<Ranges> expected;
    };
    const std::vector<Case> cases = {
        {"Hello World", "WORLD", Ranges{{6, 11}}},
        {"a😀 world", " world ", Ranges{{4, 9}}},
        {"Hello World", "hewo", Ranges{{0, 2}, {6, 8}}},
        {"Hello World", "hw", Ranges{{0, 1}, {6, 7}}},
        // Found only in the normalised text, moved back by the character walk.
        {"Ｈｅｌｌｏ", "hello", Ranges{{0, 5}}},
        {"我爱中国", "zhongguo", Ranges{{2, 4}}},
        {"中华人民共和国", "zhrm", Ranges{{0, 1}, {2, 4}}},
        {"你好世界", "你世", Ranges{{0, 1}, {2, 3}}},
        // Scores 50 through the word form, but the units carry only the primary reading.
        {"长城", "changcheng", std::nullopt},
        {"Hello World", "xyz", std::nullopt},
        {" \t", "a", std::nullopt},
        {"abc", "  ", std::nullopt},
        // A character above U+FFFF is never highlighted by one of its two units.
        {"中😀", "zhong😀", Ranges{{0, 3}}},
        {"中一😀", "zhong😀", Ranges{{0, 1}, {2, 4}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_match_ranges(c.text, c.query), c.expected) << c.text << " / " << c.query;
    }
}

TEST(FindMatchRanges, MovesRangesOfTheNormalisedTextBackOntoTheText) {
    // Word initials of the full-width text, moved unit by unit.
    EXPECT_EQ(find_match_ranges("Ｈｅｌｌｏ Ｗｏｒｌｄ", "hw"), (Ranges{{0, 1}, {6, 7}}));
    // A ligature expands to two units; the highlight covers the whole ligature.
    EXPECT_EQ(find_match_ranges("ﬁx", "ix"), (Ranges{{0, 2}}));
    // Where normalisation joined characters nothing can be moved back.
    EXPECT_EQ(find_match_ranges("e\u0301t", "\u00E9t"), std::nullopt);
}

TEST(MergeRanges, SortsAndJoinsOverlappingOrTouchingRanges) {
    EXPECT_EQ(merge_ranges({{5, 6}, {0, 2}, {2, 3}}), (Ranges{{0, 3}, {5, 6}}));
    EXPECT_EQ(merge_ranges({{0, 10}, {2, 3}, {11, 12}}), (Ranges{{0, 10}, {11, 12}}));
    EXPECT_EQ(merge_ranges({{4, 1}}), (Ranges{{4, 1}}));
    EXPECT_EQ(merge_ranges({}), Ranges{});
}

TEST(MapRangeToText, MovesOneRangeOfTheNormalisedForm) {
    struct Case {
        std::string text;
        std::string normalised;
        std::int32_t start;
        std::int32_t end;
        std::optional<HighlightHitRangeDto> expected;
    };
    const std::vector<Case> cases = {
        {"abc", "abc", 1, 3, HighlightHitRangeDto{1, 3}},
        {"abc", "abc", 2, 2, std::nullopt},
        {"abc", "abc", 2, 4, std::nullopt},
        {"abc", "abc", -1, 2, std::nullopt},
        // The end is bounded by the UTF-16 length, not the byte length.
        {"ab\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80", 2, 4, HighlightHitRangeDto{2, 4}},
        {"ab\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80", 2, 5, std::nullopt},
        // The piece is searched in the text first.
        {"Ｈｉ hi", "Hi hi", 3, 5, HighlightHitRangeDto{3, 5}},
        // Otherwise the character walk lines the forms up.
        {"Ｈｉ", "Hi", 1, 2, HighlightHitRangeDto{1, 2}},
        {"ﬁx", "fix", 1, 3, HighlightHitRangeDto{0, 2}},
        {"a①b", "a1b", 1, 2, HighlightHitRangeDto{1, 2}},
        {"e\u0301x", "\u00E9x", 0, 1, std::nullopt},
        // Forms that do not belong together.
        {"ｘｙ", "ab", 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map_range_to_text(c.text, c.normalised, c.start, c.end), c.expected)
            << c.text << " [" << c.start << ", " << c.end << ")";
    }
}

TEST(MapRangesToText, KeepsUnchangedRangesAndDropsThoseThatCannotMove) {
    EXPECT_EQ(map_ranges_to_text("abc", "abc", true, {}), std::nullopt);
    EXPECT_EQ(map_ranges_to_text("abc", "abc", true, {{0, 1}, {2, 3}}), (Ranges{{0, 1}, {2, 3}}));
    EXPECT_EQ(map_ranges_to_text("ﬁｘ", "fix", false, {{0, 1}, {1, 2}, {2, 3}}), (Ranges{{0, 2}}));
    EXPECT_EQ(map_ranges_to_text("ｘ", "x", false, {{0, 1}, {3, 4}}), (Ranges{{0, 1}}));
    EXPECT_EQ(map_ranges_to_text("ｘ", "x", false, {{3, 4}}), std::nullopt);
}

TEST(Utf16SliceUtf8, EqualsCuttingTheUtf16FormForEveryRange) {
    const std::string texts[] = {
        "",
        "plain ascii",
        "\xE4\xB8\xAD\xE6\x96\x87 and \xF0\x9F\x98\x80\xF0\x9F\x98\x81!",  // CJK, pairs
        "\xF0\x9F\x98\x80",
        "a\xFF"
        "b\xC3 \xE4\xB8x\xED\xA0\x80\xF4\x90\x80\x80z",  // malformed parts
        "\xEF\xBF\xBD real replacement",
        "tail \xF0\x9F\x98",  // truncated at the end
    };
    for (const std::string& text : texts) {
        const std::u16string units = to_utf16(text);
        for (std::size_t first = 0; first <= units.size() + 1; ++first) {
            for (std::size_t last = 0; last <= units.size() + 2; ++last) {
                const std::string expected =
                    first < last && first < units.size()
                        ? to_utf8(std::u16string_view(units).substr(first, last - first))
                        : std::string();
                ASSERT_EQ(utf16_slice_utf8(text, first, last), expected)
                    << text << " [" << first << ", " << last << ")";
            }
        }
    }
    std::string out = "x";
    append_utf16_slice_utf8(out, "abc", 1, 3);
    EXPECT_EQ(out, "xbc");
}

}  // namespace
}  // namespace qm
