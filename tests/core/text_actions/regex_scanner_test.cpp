#include "core/text_actions/regex_mask.h"
#include "tests/support/scoped_ui_language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {
namespace {

// A short prefix keeps the expected texts readable; callers choose it, the scanner only uses it.
constexpr std::string_view kPrefix = "P";

constexpr auto kBack = PatternReferenceKind::BackReference;
constexpr auto kCondition = PatternReferenceKind::ConditionReference;

CaptureSite unnamed(std::size_t position) {
    return {std::nullopt, position};
}
CaptureSite named(std::string name, std::size_t position) {
    return {std::move(name), position};
}

// Second-pass group positions: group number -> offset of its '('; group 0 is added at offset 0
// and capture_top is the largest number plus one.
GroupPositions positions(std::map<std::uint64_t, std::size_t> groups) {
    groups.emplace(0, 0);
    return {groups, groups.rbegin()->first + 1};
}

// The N-th group "(a)" of a run of `count` opens at offset 3 * N.
GroupPositions groups_of_run(std::size_t count, std::size_t first_offset = 0) {
    std::map<std::uint64_t, std::size_t> groups;
    for (std::size_t n = 1; n <= count; ++n) {
        groups.emplace(n, first_offset + 3 * (n - 1));
    }
    return positions(groups);
}

// The sites of `count` groups "(a)" from offset 0.
std::vector<CaptureSite> sites_of_run(std::size_t count) {
    std::vector<CaptureSite> sites;
    for (std::size_t n = 0; n < count; ++n) {
        sites.push_back(unnamed(3 * n));
    }
    return sites;
}

std::string repeat(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

struct MaskCase {
    std::string pattern;
    RegexOptions options;
    std::optional<GroupPositions> groups;
    std::string text;
    std::vector<PatternReference> references;
    std::vector<CaptureSite> sites;
};

void expect_masked(const std::vector<MaskCase>& cases) {
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " options " << c.options
                                        << (c.groups ? " second pass" : " first pass"));
        const auto masked = mask_pattern(c.pattern, kPrefix, c.options, c.groups);
        ASSERT_TRUE(masked.has_value()) << masked.error();
        EXPECT_EQ(masked->text, c.text);
        EXPECT_EQ(masked->references, c.references);
        EXPECT_EQ(masked->capture_sites, c.sites);
    }
}

struct FailCase {
    std::string pattern;
    RegexOptions options;
    std::optional<GroupPositions> groups;
    std::string message;
};

void expect_failures(const std::vector<FailCase>& cases) {
    for (const FailCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " options " << c.options);
        const auto masked = mask_pattern(c.pattern, kPrefix, c.options, c.groups);
        ASSERT_FALSE(masked.has_value()) << masked->text;
        EXPECT_EQ(masked.error(), c.message);
    }
}

// These cases pin the Chinese wording of the messages (the one the log keeps): they run in
// the Chinese UI.
class ScannerInChinese : public ::testing::Test {
    test::ScopedProcessLanguage language_{UiLanguageCode::Chinese};
};
class MaskPattern : public ScannerInChinese {};
class GroupNameTest : public ScannerInChinese {};
class ParseInlineOptions : public ScannerInChinese {};
class ParseGroupNumber : public ScannerInChinese {};

TEST_F(MaskPattern, CommentsHideTheirContents) {
    const RegexOptions x = kRegexIgnorePatternWhitespace;
    expect_masked({
        // An inline comment ends at its first ')'; what follows is ordinary text again.
        {"(?#a(b)c)", 0, std::nullopt, "(?#a(b)c)", {}, {}},
        {"(?#a)(b)", 0, std::nullopt, "(?#a)(b)", {}, {unnamed(5)}},
        // With the option, '#' comments to the end of the line; the '(' in it opens no group
        // and the ')' after the line feed is a stray one.
        {"a#(\n)", x, std::nullopt, "a#(\n)", {}, {}},
        {"a#(\n)", 0, std::nullopt, "a#(\n)", {}, {unnamed(2)}},
        {"#\\1", x, std::nullopt, "#\\1", {}, {}},
        // "(?x)" lasts until the group around it closes.
        {"((?x)#(\n)#()", 0, std::nullopt, "((?x)#(\n)#()", {}, {unnamed(0), unnamed(10)}},
        // "(?x:" only inside; "(?-x:" turns comments off inside.
        {"(?x:#()\n)#()", 0, std::nullopt, "(?x:#()\n)#()", {}, {unnamed(10)}},
        {"(?-x:#())#()", x, std::nullopt, "(?-x:#())#()", {}, {unnamed(6)}},
        // An unscoped "(?-x)" turns comments off for the rest of the enclosing group, here the
        // whole pattern; the other letters leave the comment mode alone.
        {"(?im-sx)#(", x, std::nullopt, "(?im-sx)#(", {}, {unnamed(9)}},
        {"(?i)#(", x, std::nullopt, "(?i)#(", {}, {}},
    });
}

TEST_F(MaskPattern, CaptureSitesAndGeneratedGroupNames) {
    const RegexOptions n = kRegexExplicitCapture;
    expect_masked({
        {"(a)(?<n>b)(c)",
         0,
         std::nullopt,
         "(a)(?<PGroup0>b)(c)",
         {},
         {unnamed(0), named("n", 3), unnamed(10)}},
        {"(a)(?<n>b)(c)", n, std::nullopt, "(a)(?<PGroup0>b)(c)", {}, {named("n", 3)}},
        {"(?'n'a)(?<m>b)",
         0,
         std::nullopt,
         "(?<PGroup0>a)(?<PGroup1>b)",
         {},
         {named("n", 0), named("m", 7)}},
        {"(?<a-b>x)", 0, std::nullopt, "(?<PGroup0>x)", {}, {named("a", 0)}},
        {"(?<-b>x)", 0, std::nullopt, "(?<PGroup0>x)", {}, {}},
        {"(?<12>x)", 0, std::nullopt, "(?<PGroup0>x)", {}, {named("12", 0)}},
        {"(?<名字_1>x)", 0, std::nullopt, "(?<PGroup0>x)", {}, {named("名字_1", 0)}},
        // No valid name: the '(' is an ordinary non-capturing parenthesis, the rest is copied.
        {"(?<1x>a)", 0, std::nullopt, "(?<1x>a)", {}, {}},
        {"(?<a b>c)", 0, std::nullopt, "(?<a b>c)", {}, {}},
        {"(?<a-1x>c)", 0, std::nullopt, "(?<a-1x>c)", {}, {}},
        {"(?<a->c)", 0, std::nullopt, "(?<a->c)", {}, {}},
        {"(?<abc", 0, std::nullopt, "(?<abc", {}, {}},
        {"(?<a b>(?<c>d))", 0, std::nullopt, "(?<a b>(?<PGroup0>d))", {}, {named("c", 7)}},
        {"(?'a b'(?'c'd))", 0, std::nullopt, "(?'a b'(?<PGroup0>d))", {}, {named("c", 7)}},
        // Look-behinds, non-capturing and atomic groups capture nothing.
        {"(?<=a)(?<!b)(?:c)(?>d)(?=e)", 0, std::nullopt, "(?<=a)(?<!b)(?:c)(?>d)(?=e)", {}, {}},
        // Classes hide parentheses; a ']' outside a class changes nothing.
        {"[(](a)", 0, std::nullopt, "[(](a)", {}, {unnamed(3)}},
        {"[\\]](a)", 0, std::nullopt, "[\\]](a)", {}, {unnamed(4)}},
        {"a](b)", 0, std::nullopt, "a](b)", {}, {unnamed(2)}},
        {"[a[b](]x](c)", 0, std::nullopt, "[a[b](]x](c)", {}, {unnamed(9)}},
        // Non-ASCII text is copied whole; positions stay byte offsets.
        {"é(a)", 0, std::nullopt, "é(a)", {}, {unnamed(2)}},
    });
}

TEST_F(MaskPattern, GeneratedNamesMapToTheNamesAsWritten) {
    const auto masked = mask_pattern("(?<x>a)(?<a-b>c)(?'-x'd)", "StowLarkRefX", 0);
    ASSERT_TRUE(masked.has_value()) << masked.error();
    EXPECT_EQ(masked->text,
              "(?<StowLarkRefXGroup0>a)(?<StowLarkRefXGroup1>c)(?<StowLarkRefXGroup2>d)");
    const std::unordered_map<std::string, std::string> names = {
        {"StowLarkRefXGroup0", "x"}, {"StowLarkRefXGroup1", "a-b"}, {"StowLarkRefXGroup2", "-x"}};
    EXPECT_EQ(masked->group_names, names);
}

TEST_F(MaskPattern, ConditionalsAndReferencePlaceholders) {
    expect_masked({
        {"(?(1)(a|b)|c)",
         0,
         std::nullopt,
         "(?((?<P0>a))(?=)(a|b)|c)",
         {{kCondition, "1"}},
         {unnamed(5)}},
        {"(?(name)a|b)", 0, std::nullopt, "(?((?<P0>a))(?=)a|b)", {{kCondition, "name"}}, {}},
        {"(?(a+)b|c)", 0, std::nullopt, "(?((?:a+))(?=)b|c)", {}, {}},
        // A look-around condition; its own bar is no branch of the conditional.
        {"(?(?=a|b)c|d)", 0, std::nullopt, "(?((?=a|b))(?=)c|d)", {}, {}},
        {"(?(?<!a)b)", 0, std::nullopt, "(?((?<!a))(?=)b)", {}, {}},
        // Each test name runs to the first ')' after its own "(?(" or '<'.
        {"(?((?(x)y)z)",
         0,
         std::nullopt,
         "(?((?:(?((?<P0>a))(?=)y)z))(?=)",
         {{kCondition, "x"}},
         {}},
        {"(?(a b)x)(?(c)y)",
         0,
         std::nullopt,
         "(?((?:a b))(?=)x)(?((?<P0>a))(?=)y)",
         {{kCondition, "c"}},
         {}},
        // Groups inside the condition expression are scanned like any other.
        {"(?((x))y)", 0, std::nullopt, "(?((?:(x)))(?=)y)", {}, {unnamed(3)}},
        {"\\k<name>\\k'n'\\1",
         0,
         std::nullopt,
         "(?<P0>a)(?<P1>a)(?<P2>a)",
         {{kBack, "name"}, {kBack, "n"}, {kBack, "1"}},
         {}},
        // The first pass takes every numbered escape as a reference by its whole digit run.
        {"\\12(a)\\099", 0, std::nullopt, "(?<P0>a)(a)\\099", {{kBack, "12"}}, {unnamed(3)}},
        // Other escapes and a \k without a delimiter reach the translation as written.
        {"\\kx\\0\\x41\\u0041\\p{L}\\b\\G\\(",
         0,
         std::nullopt,
         "\\kx\\0\\x41\\u0041\\p{L}\\b\\G\\(",
         {},
         {}},
        // Inside a class a numbered escape is only copied.
        {"[\\1](a)", 0, positions({{1, 4}}), "[\\1](a)", {}, {unnamed(4)}},
        // A trailing backslash stays for the engine's parser to refuse.
        {"a\\", 0, std::nullopt, "a\\", {}, {}},
        {"[a\\", 0, std::nullopt, "[a\\", {}, {}},
    });
}

TEST_F(MaskPattern, SecondPassSettlesNumberedEscapes) {
    const RegexOptions e = kRegexEcmaScript;
    const std::string twelve = repeat("(a)", 12);
    const std::string eleven = repeat("(a)", 11);
    expect_masked({
        // .NET rules: a number that names a group anywhere is a reference, else octal.
        {"\\1(a)", 0, positions({{1, 2}}), "(?<P0>a)(a)", {{kBack, "1"}}, {unnamed(2)}},
        {"(a)\\1", 0, groups_of_run(1), "(a)(?<P0>a)", {{kBack, "1"}}, {unnamed(0)}},
        {"(a)\\12", 0, groups_of_run(1), "(a)\\x{a}", {}, {unnamed(0)}},
        {"\\18", 0, positions({}), "\\x{1}8", {}, {}},
        {"\\777", 0, positions({}), "\\x{ff}", {}, {}},
        {"\\400", 0, positions({}), "\\x{0}", {}, {}},
        {"\\1234", 0, positions({}), "\\x{53}4", {}, {}},
        {twelve + "\\12",
         0,
         groups_of_run(12),
         twelve + "(?<P0>a)",
         {{kBack, "12"}},
         sites_of_run(12)},
        // ECMAScript: only groups that open before the escape count, digits taken while the
        // value stays within capture_top.
        {"\\1(a)", e, positions({{1, 2}}), "\\x{1}(a)", {}, {unnamed(2)}},
        {"(a)\\12", e, groups_of_run(1), "(a)(?<P0>a)2", {{kBack, "1"}}, {unnamed(0)}},
        {"(a)\\10", e, groups_of_run(1), "(a)(?<P0>a)0", {{kBack, "1"}}, {unnamed(0)}},
        {"\\8\\9", e, positions({}), "\\x{38}\\x{39}", {}, {}},
        {"\\81", e, positions({}), "\\x{38}1", {}, {}},
        {"\\477", e, positions({}), "\\x{27}7", {}, {}},
        {"\\377", e, positions({}), "\\x{ff}", {}, {}},
        {"\\1", e, positions({}), "\\x{1}", {}, {}},
        {twelve + "\\12",
         e,
         groups_of_run(12),
         twelve + "(?<P0>a)",
         {{kBack, "12"}},
         sites_of_run(12)},
        // The twelfth group opens after the escape: reference 1, and the '2' goes with it.
        {eleven + "\\12(a)",
         e,
         [] {
             GroupPositions groups = groups_of_run(11);
             groups.positions.emplace(12, 36);
             groups.capture_top = 13;
             return groups;
         }(),
         eleven + "(?<P0>a)(a)",
         {{kBack, "1"}},
         [] {
             std::vector<CaptureSite> sites = sites_of_run(11);
             sites.push_back(unnamed(36));
             return sites;
         }()},
    });
}

TEST_F(MaskPattern, Failures) {
    const RegexOptions e = kRegexEcmaScript;
    expect_failures({
        {"(?#abc", 0, std::nullopt, "正则注释缺少结束符。"},
        {"a(?#", kRegexIgnorePatternWhitespace, std::nullopt, "正则注释缺少结束符。"},
        {"\\k<abc", 0, std::nullopt, "反向引用缺少结束符。"},
        {"\\k'abc>", 0, std::nullopt, "反向引用缺少结束符。"},
        {"(?(1)a|b|c)", 0, std::nullopt, "条件组只能包含两个分支，已停止替换。"},
        {"(?(?=x)a|b|c)", 0, std::nullopt, "条件组只能包含两个分支，已停止替换。"},
        {"\\99999999999", 0, positions({}), "捕获组编号超过范围，已停止替换。"},
        {"(a)\\2", 0, groups_of_run(1), "反向引用的分组不存在：2"},
        {"\\8", 0, positions({}), "反向引用的分组不存在：8"},
        {"\\81", 0, positions({}), "正则八进制转义无效，已停止替换。"},
        {"\\91", 0, positions({}), "正则八进制转义无效，已停止替换。"},
    });
    // The numbered-escape failures belong to the second pass without ECMAScript only.
    for (const std::string pattern : {"(a)\\2", "\\81", "\\99999999999"}) {
        SCOPED_TRACE(pattern);
        EXPECT_TRUE(mask_pattern(pattern, kPrefix, 0).has_value());
        EXPECT_TRUE(mask_pattern(pattern, kPrefix, e, positions({})).has_value());
    }
}

TEST_F(GroupNameTest, NamesDigitsAndBalancingPairs) {
    struct Case {
        std::string_view name;
        bool valid;
    };
    const std::vector<Case> names = {
        {"a", true},    {"_x1", true},     {"名字", true},     {"é", true},       {"12", true},
        {"0", true},    {"x\u0301", true}, {"a\u203Fb", true}, {"", false},       {"1x", false},
        {"a b", false}, {"a-b", false},    {"\u0301a", true},  {"\u0661", false}, {"a\u0661", true},
        {"$", false},   {"\xff", false},   {"a\xc3", false},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_group_name(c.name), c.valid);
    }

    struct Split {
        std::string_view name;
        std::optional<std::pair<std::string_view, std::string_view>> parts;
    };
    const std::vector<Split> splits = {
        {"a-b", std::pair{"a", "b"}}, {"-b", std::pair{"", "b"}}, {"a-1", std::pair{"a", "1"}},
        {"a-b-c", std::nullopt},      {"a-", std::nullopt},       {"ab", std::nullopt},
        {"1x-b", std::nullopt},       {"a-b c", std::nullopt},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(s.name);
        const auto split = split_balancing_name(s.name);
        ASSERT_EQ(split.has_value(), s.parts.has_value());
        if (split) {
            EXPECT_EQ(split->own, s.parts->first);
            EXPECT_EQ(split->other, s.parts->second);
        }
    }
}

TEST_F(ParseInlineOptions, LettersEndAndCommentMode) {
    struct Case {
        std::string_view text;
        bool comment_mode;
        std::optional<InlineOptions> result;
    };
    const std::vector<Case> cases = {
        {"(?i)", false, InlineOptions{4, false, false}},
        {"(?x)", false, InlineOptions{4, true, false}},
        {"(?-x:", true, InlineOptions{5, false, true}},
        {"(?x-x)", false, InlineOptions{6, false, false}},
        {"(?imns:", true, InlineOptions{7, true, true}},
        {"(?-i)", false, InlineOptions{5, false, false}},
        {"(?)", false, std::nullopt},
        {"(?-)", false, std::nullopt},
        {"(?:", false, std::nullopt},
        {"(?iq)", false, std::nullopt},
        {"(?i", false, std::nullopt},
        {"(?<n>", false, std::nullopt},
        {"(a", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto options = parse_inline_options(c.text, 0, c.comment_mode);
        ASSERT_EQ(options.has_value(), c.result.has_value());
        if (options) {
            EXPECT_EQ(options->end, c.result->end);
            EXPECT_EQ(options->comment_mode, c.result->comment_mode);
            EXPECT_EQ(options->scoped, c.result->scoped);
        }
    }
}

TEST_F(ParseGroupNumber, SignedThirtyTwoBitOrRangeError) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"12", 12},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1a", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto number = parse_group_number(c.text);
        if (c.value) {
            ASSERT_TRUE(number.has_value()) << number.error();
            EXPECT_EQ(*number, *c.value);
        } else {
            ASSERT_FALSE(number.has_value());
            EXPECT_EQ(number.error(), "捕获组编号超过范围，已停止替换。");
        }
    }
}

}  // namespace
}  // namespace qm
