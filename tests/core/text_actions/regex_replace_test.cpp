// The replace driver: which route a pattern takes, the group table each route keeps, the data
// keys and option bits the driver reads, the right-to-left assembly and the cache of compiled
// patterns. What patterns match is the conformance table's business
// (regex_conformance_test.cpp).

#include "core/text_actions/regex_replace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "core/text_actions/regex_advanced.h"
#include "core/text_actions/regex_directional.h"
#include "core/text_actions/regex_pattern.h"
#include "core/text_actions/text_action_budget.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using Kind = CompiledPattern::Kind;

std::shared_ptr<const CompiledPattern> compiled(std::string_view pattern,
                                                RegexOptions options = 0) {
    auto result = compiled_replace_pattern(pattern, options);
    EXPECT_TRUE(result.has_value()) << pattern << ": " << result.error();
    return result ? *result : nullptr;
}

std::string replaced(const Json& data, std::string_view input) {
    const auto result = run_single_replace_action(data, input);
    return result ? *result : "error: " + result.error();
}

Json regex_data(std::string_view pattern, std::string_view replacement, Json options = 0) {
    return Json{{"Pattern", pattern},
                {"ReplaceMent", replacement},
                {"UseRegex", true},
                {"Options", std::move(options)}};
}

// These cases pin the Chinese wording of the messages (the one the log keeps): they run in
// the Chinese UI.
class ReplaceInChinese : public ::testing::Test {
    test::ScopedProcessLanguage language_{UiLanguageCode::Chinese};
};
class ReplacePattern : public ReplaceInChinese {};
class ReplaceAction : public ReplaceInChinese {};
class ReplaceBudget : public ReplaceInChinese {};

TEST_F(ReplacePattern, ChoosesTheRouteEachPatternNeeds) {
    struct Case {
        const char* pattern;
        RegexOptions options;
        Kind kind;
    };
    const Case cases[] = {
        {"a+b", 0, Kind::Automaton},
        {"(?<n>a)(b)", 0, Kind::Automaton},
        {"(\\d+)", kRegexRightToLeft, Kind::Automaton},
        // Word boundaries need .NET's word characters, which the automaton engine lacks.
        {"\\bword\\b", 0, Kind::Backtracking},
        {"(?<5>a)\\5", 0, Kind::Backtracking},
        {"(a)\\1", 0, Kind::Backtracking},
        {"(?<=a)(b)", 0, Kind::Backtracking},
        {"(a)\\1", kRegexEcmaScript, Kind::Directional},
        {"(a)(?<1>b)", 0, Kind::Directional},
        {"(?<x>a)|(?<x>b)", 0, Kind::Directional},
        {"(?<=(a))b", 0, Kind::Directional},
        {"(?(1)a|b)(c)", 0, Kind::Directional},
        {"(?<o>a)(?<c-o>b)", 0, Kind::Directional},
        {"a|b", kRegexNonBacktracking, Kind::Automaton},
        {"(a)(?<1>b)", kRegexNonBacktracking, Kind::Automaton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto pattern = compiled(c.pattern, c.options);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->kind, c.kind);
    }
}

TEST_F(ReplacePattern, TheDirectRouteMapsDotNetNumbersToTheEnginesGroups) {
    // .NET numbers the unnamed (b) 1 and n 2, while the engine knows them in written order.
    const auto pattern = compiled("(?<n>a)(b)");
    ASSERT_NE(pattern, nullptr);
    ASSERT_EQ(pattern->kind, Kind::Automaton);
    EXPECT_EQ(pattern->table.numbers.at(1), 2u);
    EXPECT_EQ(pattern->table.numbers.at(2), 1u);
    EXPECT_EQ(replaced(regex_data("(?<n>a)(b)", "$1$2${n}"), "ab"), "baa");
}

TEST_F(ReplacePattern, ReferencePrefixAvoidsTheUsersText) {
    EXPECT_EQ(choose_reference_prefix("abc"), "StowLarkRef");
    EXPECT_EQ(choose_reference_prefix("StowLarkRef"), "StowLarkRefX");
    EXPECT_EQ(choose_reference_prefix("StowLarkRef StowLarkRefX"), "StowLarkRefXX");
    // A user's group named like a generated one still means the user's group.
    EXPECT_EQ(replaced(regex_data("(?<StowLarkRefGroup0>a)\\k<StowLarkRefGroup0>", "[$1]"), "aa"),
              "[a]");
}

TEST_F(ReplacePattern, RefusalsCarryTheTextOfTheStageThatRefused) {
    struct Case {
        const char* pattern;
        RegexOptions options;
        std::string error;
    };
    const Case cases[] = {
        {"(?<=a)b", kRegexNonBacktracking, std::string(kNonBacktrackingUnsupportedText.chinese)},
        {"(a)\\1", kRegexNonBacktracking, std::string(kNonBacktrackingUnsupportedText.chinese)},
        {"a\\Gb", 0, std::string(kUnsupportedStructureText.chinese)},
        {"a\\Z", 0, std::string(kUnsupportedAssertionText.chinese)},
        {"(?<c-o>b)", 0, std::string(kMissingBalancingGroupPrefix.chinese) + "o"},
        {"(?(1)a|b)", 0, std::string(kMissingConditionGroupPrefix.chinese) + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto result = compiled_replace_pattern(c.pattern, c.options);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
    // The inline n option is no option letter of the engines' syntax: the parser refuses it.
    EXPECT_FALSE(compiled_replace_pattern("(?n:(a))", 0).has_value());
}

TEST_F(ReplaceAction, ReadsTheDataKeysAsStoredActionsWriteThem) {
    struct Case {
        const char* name;
        Json data;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain dollar is literal", Json{{"Pattern", "a"}, {"ReplaceMent", "$0"}}, "banana",
         "b$0n$0n$0"},
        {"plain empty pattern", Json{{"Pattern", ""}}, "x",
         "error: " + std::string(kEmptyFindText.chinese)},
        {"data not an object", Json::array(), "x", "error: " + std::string(kEmptyFindText.chinese)},
        {"escaped pattern", Json{{"Pattern", "\\n"}, {"EscapePattern", true}, {"ReplaceMent", "|"}},
         "a\nb", "a|b"},
        {"pattern not escaped by default", Json{{"Pattern", "\\n"}, {"ReplaceMent", "|"}},
         "a\\nb\n", "a|b\n"},
        {"replacement escaped by default", Json{{"Pattern", "-"}, {"ReplaceMent", "\\t"}}, "a-b",
         "a\tb"},
        {"replacement escape off",
         Json{{"Pattern", "-"}, {"ReplaceMent", "\\t"}, {"EscapeReplaceMent", false}}, "a-b",
         "a\\tb"},
        {"UseRegex must be the boolean true",
         Json{{"Pattern", "a+"}, {"ReplaceMent", "x"}, {"UseRegex", 1}}, "aa a+", "aa x"},
        {"empty matches", regex_data("a*", "X"), "baaac", "XbXXcX"},
        {"empty pattern", regex_data("", "-"), "ab", "-a-b-"},
        {"right to left", regex_data("\\d+", "<$&>", kRegexRightToLeft), "a12b345", "a<12>b<345>"},
        {"right to left lazy takes from the right", regex_data("\\d+?", "<$&>", kRegexRightToLeft),
         "12", "<1><2>"},
        {"right to left before and after the match", regex_data("b", "[$`|$']", kRegexRightToLeft),
         "abc", "a[a|c]c"},
        {"no match", regex_data("z", "y"), "abc", "abc"},
        {"fractional options count as none", regex_data("A", "x", 12.5), "aA", "ax"},
        {"unsupported option", regex_data("a", "x", 2048), "a",
         "error: 当前正则引擎不支持选项 0x800，已停止替换。"},
        {"negative options", regex_data("a", "x", -1), "a",
         "error: 当前正则引擎不支持选项 0xFFFFF880，已停止替换。"},
        {"options of 2^63 or more count as none", regex_data("A", "x", std::uint64_t{1} << 63),
         "aA", "ax"},
        {"ECMAScript with Singleline", regex_data("a", "x", 256 + 16), "a",
         "error: ECMAScript 不能与此正则选项组合，已停止替换。"},
        {"ECMAScript with what it allows", regex_data("A", "x", 256 + 1 + 2 + 8 + 512), "a", "x"},
        {"NonBacktracking with RightToLeft", regex_data("a", "x", 1024 + 64), "a",
         "error: 非回溯模式不能与从右向左模式同时使用，已停止替换。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaced(c.data, c.input), c.expected);
    }
}

TEST_F(ReplaceAction, RefusesInputThatIsNotUtf8WithoutOutput) {
    const auto result = run_single_replace_action(regex_data("a", "b"), std::string("a\xff", 2));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "输入文本不是有效的 UTF-8，已停止替换。");
}

TEST_F(ReplaceAction, RightToLeftKeepsCharactersWholeAcrossRoutes) {
    // Every route walks the reversed text; multi-byte characters must come back intact.
    const std::string input = "é1😀22中";
    EXPECT_EQ(replaced(regex_data("\\d+", "<$&>", kRegexRightToLeft), input), "é<1>😀<22>中");
    EXPECT_EQ(replaced(regex_data("(?<=😀)(\\d)", "[$1]", kRegexRightToLeft), input), "é1😀[2]2中");
    EXPECT_EQ(replaced(regex_data("(?<=(😀))\\d", "[$1]", kRegexRightToLeft), input), "é1😀[😀]2中");
}

TEST_F(ReplaceAction, RunsAreSharedThroughTheCacheOfCompiledPatterns) {
    const auto first = compiled("cache(d)+");
    const auto again = compiled("cache(d)+");
    EXPECT_EQ(first, again);
    EXPECT_NE(compiled("cache(d)+", kRegexIgnoreCase), first);
    // Enough other patterns push the first one out; it is compiled afresh then.
    for (int k = 0; k < 80; ++k) {
        (void)compiled("filler" + std::to_string(k));
    }
    EXPECT_NE(compiled("cache(d)+"), first);
}

TEST_F(ReplaceAction, TheBacktrackLimitLeavesLongOrdinarySearchesAlone) {
    // One search over a long text that holds no match tries every start position: the limit must
    // stop runaway backtracking, not an ordinary search that is merely long.
    std::string prose;
    while (prose.size() < (1 << 20)) {
        prose += "the report of item42 and the meeting notes, version 7 of the draft.\n";
    }
    for (const char* pattern : {"\\b(\\w+)@(\\w+)\\b", "(?<=\\s)(\\w+)\\s+\\1\\b", "(\\w+)(?=;)"}) {
        SCOPED_TRACE(pattern);
        const auto result = run_single_replace_action(regex_data(pattern, "x"), prose);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, prose);
    }
}

TEST_F(ReplaceAction, CatastrophicPatternsEndInsteadOfRunningOn) {
    const std::string input = std::string(10 << 20, 'a') + "b";
    // The automaton engine runs it in linear time: nothing matches.
    const auto linear = run_single_replace_action(regex_data("(a+)+$", "x"), input);
    ASSERT_TRUE(linear.has_value()) << linear.error();
    EXPECT_EQ(linear->size(), input.size());
    // The look-ahead sends it to the backtracking engine, whose backtrack limit ends it.
    const auto bounded = run_single_replace_action(regex_data("(a+)+(?=$)", "x"), input);
    ASSERT_FALSE(bounded.has_value());
    EXPECT_TRUE(bounded.error().starts_with("正则匹配失败，已停止替换：")) << bounded.error();
    // The directional executor (a balancing group) stops at its step budget.
    const auto stepped = run_single_replace_action(regex_data("(?<o>a)(a|aa)*(?<-o>)b", "x"),
                                                   std::string(5000, 'a'));
    ASSERT_FALSE(stepped.has_value());
    EXPECT_TRUE(stepped.error() == kStepLimitText.chinese ||
                stepped.error() == kBacktrackLimitText.chinese)
        << stepped.error();
}

// A whole run is bounded: one deadline for all its searches together, and a cap on its output.
// A budget with no time left ends a run at its first reading of the clock, wherever that is.
TEST_F(ReplaceBudget, TheDeadlineEndsARunInsideEveryEngine) {
    constexpr std::size_t kMegabyte = 1 << 20;
    // Every start position inside a long word backtracks through the rest of the word, each
    // within the backtrack limit: one search over the whole text that ran for many seconds.
    std::string long_words;
    while (long_words.size() < kMegabyte) {
        long_words += std::string(16000, 'a') + ' ';
    }
    const std::string letters(kMegabyte, 'a');
    struct Case {
        const char* what;
        const char* pattern;
        RegexOptions options;
        Kind kind;
        const std::string& input;
    };
    const Case cases[] = {
        {"backtracking, one long search", "(\\w+)[0-9](?=[;,])", 0, Kind::Backtracking, long_words},
        {"backtracking, many matches", "(?<=a)a", 0, Kind::Backtracking, letters},
        {"automaton, many matches", "(a)", 0, Kind::Automaton, letters},
        {"automaton from the right", "(a)", 64, Kind::Automaton, letters},
        // One search that would stop at the executor's own step budget.
        {"directional, one long search", "(?<o>a)(a|aa)*(?<-o>)b", 0, Kind::Directional, letters},
        {"directional, many matches", "(?<o>a)(?<-o>)", 0, Kind::Directional, letters},
        {"directional from the right", "(?<o>a)|(?<o>b)", 64, Kind::Directional, letters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(compiled(c.pattern, c.options)->kind, c.kind);
        TextActionBudget budget(std::chrono::seconds(0), text_action_output_cap(c.input.size()));
        const auto result =
            run_single_replace_action(regex_data(c.pattern, "x", c.options), c.input, budget);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), TextActionBudget::time_limit_text());
    }
}

TEST_F(ReplaceBudget, OutputBeyondTheCapEndsTheRunWithoutOutput) {
    const std::string input(1 << 20, 'a');
    Json plain = regex_data("a", std::string(100, 'x'));
    plain["UseRegex"] = false;
    struct Case {
        const char* what;
        Json data;
    };
    const Case cases[] = {
        {"the whole input per match", regex_data("a", "$_")},
        {"before and after every match", regex_data("a", "$`$'")},
        {"the whole input, from the right", regex_data("a", "$_", 64)},
        {"the text before, backtracking engine", regex_data("(?<=a)a", "$`")},
        {"the text after, directional executor", regex_data("(?<o>a)(?<-o>)", "$'")},
        {"a long plain replacement", plain},
    };
    // The entry every caller uses: the budget of the input, 64 MiB for this one.
    const std::string expected = TextActionBudget::for_input(input.size()).output_limit_text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run_single_replace_action(c.data, input);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), expected);
    }
}

TEST_F(ReplaceBudget, TheCapIsTheLargestOutputAllowed) {
    // "abc" with b replaced by the whole input is "aabcc": five bytes.
    for (const int options : {0, 64}) {
        SCOPED_TRACE(options);
        TextActionBudget enough(std::chrono::seconds(60), 5);
        const auto fits = run_single_replace_action(regex_data("b", "$_", options), "abc", enough);
        ASSERT_TRUE(fits.has_value()) << fits.error();
        EXPECT_EQ(*fits, "aabcc");
        TextActionBudget short_by_one(std::chrono::seconds(60), 4);
        const auto over =
            run_single_replace_action(regex_data("b", "$_", options), "abc", short_by_one);
        ASSERT_FALSE(over.has_value());
        EXPECT_EQ(over.error(), short_by_one.output_limit_text());
    }
    EXPECT_EQ(text_action_output_cap(0), kTextActionOutputFloor);
    EXPECT_EQ(text_action_output_cap(8 << 20), std::size_t{128} << 20);
}

// The output cap leaves ordinary replacements over a megabyte whole in every engine. The time a
// run takes is the benchmark's to measure (a sanitizer build runs several times slower), so the
// runs here get the cap of their input and time to spare.
TEST_F(ReplaceBudget, OrdinaryRunsOverAMegabyteFitTheBudget) {
    std::string prose;
    while (prose.size() < (1 << 20)) {
        prose += "the report of item42 and the meeting notes, version 7 of the draft.\n";
    }
    struct Case {
        const char* what;
        const char* pattern;
        RegexOptions options;
        Kind kind;
    };
    const Case cases[] = {
        {"automaton", "(?<word>[a-z]+)(\\d+)", 0, Kind::Automaton},
        {"automaton from the right", "(?<word>[a-z]+)(\\d+)", 64, Kind::Automaton},
        {"backtracking", "\\b(?<word>[a-z]+)(\\d+)\\b", 0, Kind::Backtracking},
        {"backtracking from the right", "\\b(?<word>[a-z]+)(\\d+)\\b", 64, Kind::Backtracking},
        // Two groups of one name.
        {"directional", "(?<word>item)(\\d+)|(?<word>none)(\\d+)", 0, Kind::Directional},
        {"directional from the right", "(?<word>item)(\\d+)|(?<word>none)(\\d+)", 64,
         Kind::Directional},
    };
    std::string expected = prose;
    for (std::size_t at = expected.find("item42"); at != std::string::npos;
         at = expected.find("item42", at)) {
        expected.replace(at, 6, "item-42");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(compiled(c.pattern, c.options)->kind, c.kind);
        TextActionBudget budget(std::chrono::minutes(10), text_action_output_cap(prose.size()));
        const auto result = run_single_replace_action(
            regex_data(c.pattern, "${word}-$1", c.options), prose, budget);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, expected);
    }
}

TEST_F(ReplaceBudget, ItsErrorsAreInTheUiLanguage) {
    const TextActionBudget budget(std::chrono::seconds(1), std::size_t{64} << 20);
    const UiLanguageCode before = process_resolved_ui_language();
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(TextActionBudget::time_limit_text(),
              "The text action ran for more than 5 seconds and was stopped; the text is "
              "unchanged.");
    EXPECT_EQ(budget.output_limit_text(),
              "The text action's result would be larger than 64 MiB, so it was stopped; the "
              "text is unchanged.");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(TextActionBudget::time_limit_text(), "文本操作运行超过 5 秒，已停止，文本未改变。");
    EXPECT_EQ(budget.output_limit_text(), "文本操作的结果超过 64 MiB，已停止，文本未改变。");
    set_process_resolved_ui_language(before);
}

// Every refusal of a run reaches the window that ran the action: it is one whole message in the
// UI language, the engine's own text (where there is one) its detail.
TEST(ReplaceMessagesInTheUiLanguage, EveryRefusalIsInTheUiLanguage) {
    struct Case {
        const char* what;
        Json data;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"empty find text", Json{{"Pattern", ""}}, "a"},
        {"option outside the mask", regex_data("a", "b", 2048), "a"},
        {"ECMAScript with Singleline", regex_data("a", "b", 256 + 16), "a"},
        {"non-backtracking right to left", regex_data("a", "b", 1024 + 64), "a"},
        {"unclosed comment", regex_data("(?#abc", ""), "a"},
        {"unclosed named back-reference", regex_data("(?<x>a)\\k<x", ""), "a"},
        {"three branches in a condition", regex_data("(?(1)a|b|c)", ""), "a"},
        {"single-digit reference to no group", regex_data("(a)\\2", ""), "a"},
        {"bad octal escape", regex_data("\\81", ""), "a"},
        {"group number 0", regex_data("(?<0>a)", ""), "a"},
        {"undefined group number", regex_data("(?<01>a)", ""), "a"},
        {"replacement reference out of range", regex_data("a", "$99999999999"), "a"},
        {"invalid class", regex_data("[z-a]", ""), "a"},
        {"missing balancing group", regex_data("(?<c-o>b)", ""), "b"},
        {"missing condition group", regex_data("(?(1)a|b)", ""), "a"},
        {"non-backtracking repetition too large", regex_data("a{5000000000}", "", 1024), "a"},
        {"non-backtracking look-ahead", regex_data("(?=a)b", "", 1024), "a"},
        {"unsupported structure", regex_data("a\\Gb", ""), "a"},
        {"unclosed group", regex_data("(a", ""), "a"},
        {"input not UTF-8", regex_data("a", "b"), "\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string english;
        {
            test::ScopedProcessLanguage language(UiLanguageCode::English);
            const auto run = run_single_replace_action(c.data, c.input);
            ASSERT_FALSE(run.has_value());
            english = run.error();
        }
        test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
        const auto run = run_single_replace_action(c.data, c.input);
        ASSERT_FALSE(run.has_value());
        const std::string& chinese = run.error();
        EXPECT_FALSE(test::has_cjk(english)) << english;
        // The Chinese one is the wording the other cases pin.
        EXPECT_TRUE(test::has_cjk(chinese)) << chinese;
        EXPECT_NE(english, chinese);
    }
}

}  // namespace
}  // namespace qm
