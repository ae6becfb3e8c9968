/*
 * Checks how capture groups get their numbers and how a replacement text such as "$1" or "${x}" is
 * compiled into pieces. A capture list goes through number_capture_groups, and the resulting table
 * is passed on, next to a capture list, to resolve_replacement_group or compile_replacement. Most
 * replacement cases then run the pieces through expand, a small evaluator kept here, and compare
 * the text a match would yield. One test compares the pieces themselves, because the expanded text
 * cannot show whether neighbouring literals were merged. The fixtures fix the UI language since
 * error messages are compared word for word.
 */
#include "core/text_actions/regex_captures.h"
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

// A capture list from the names of the groups after entry 0 (nullopt for an unnamed group).
CaptureList captures_of(std::vector<std::optional<std::string>> groups) {
    // Entry 0 is the whole match and has no name. With it in place, the index of a group in the
    // list is also its slot in a match, so the first group of a pattern sits at index 1.
    CaptureList list{std::nullopt};
    list.insert(list.end(), groups.begin(), groups.end());
    return list;
}

constexpr std::nullopt_t kUnnamed = std::nullopt;

// These cases pin the Chinese wording of the messages (the one the log keeps): they run in
// the Chinese UI.
class GroupsInChinese : public ::testing::Test {
    // GoogleTest makes a new fixture object per test, built before the body and destroyed after
    // it, so the language covers the whole body.
    test::ScopedProcessLanguage language_{UiLanguageCode::Chinese};
};
// TEST_F takes the suite name from the fixture class; the empty subclasses give each function
// under test its own suite while sharing the language setup.
class NumberCaptureGroups : public GroupsInChinese {};
class ParseExplicitGroupNumber : public GroupsInChinese {};
class ResolveReplacementGroup : public GroupsInChinese {};
class CompileReplacement : public GroupsInChinese {};

// Unnamed groups count 1, 2, 3 from the left as if the named ones were not there. A name that is a
// plain number keeps that number, and the remaining names take the lowest numbers still free. In
// (?<x>a)(?<3>b)(c), (c) gets 1, the second group has 3, and x gets 2.
TEST_F(NumberCaptureGroups, DotNetNumbering) {
    struct Case {
        std::string_view written;  // the pattern the list stands for
        CaptureList captures;
        // Maps a group number to its slot. Numbers may have gaps: (?<9>a)(?<x>b) yields 0, 1 and
        // 9.
        std::map<std::uint64_t, std::size_t> numbers;
        // The slot that the entry at the same index captures into. It differs from the index where
        // two groups share a number: in (?<1>b)(c), entry 1 points to slot 2.
        std::vector<std::size_t> owners;
    };
    const std::vector<Case> cases = {
        {"", captures_of({}), {{0, 0}}, {0}},
        {"(a)(b)", captures_of({kUnnamed, kUnnamed}), {{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}},
        {"(a)(?<x>b)(c)",
         captures_of({kUnnamed, "x", kUnnamed}),
         {{0, 0}, {1, 1}, {2, 3}, {3, 2}},
         {0, 1, 2, 3}},
        {"(a)(?<2>b)", captures_of({kUnnamed, "2"}), {{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}},
        // The group named "1" shares number 1 with (c): both capture into (c)'s slot.
        {"(?<1>b)(c)", captures_of({"1", kUnnamed}), {{0, 0}, {1, 2}}, {0, 2, 2}},
        {"(?<x>a)(?<3>b)(c)",
         captures_of({"x", "3", kUnnamed}),
         {{0, 0}, {1, 3}, {2, 1}, {3, 2}},
         {0, 1, 2, 3}},
        // Named groups skip the numbers numeric names took.
        {"(?<a>x)(?<1>y)(?<b>z)",
         captures_of({"a", "1", "b"}),
         {{0, 0}, {1, 2}, {2, 1}, {3, 3}},
         {0, 1, 2, 3}},
        {"(?<9>a)(?<x>b)", captures_of({"9", "x"}), {{0, 0}, {1, 2}, {9, 1}}, {0, 1, 2}},
        {"(?<2147483647>a)", captures_of({"2147483647"}), {{0, 0}, {2147483647, 1}}, {0, 1}},
        // A leading zero joins the group of that number, wherever it stands.
        {"(a)(?<01>b)", captures_of({kUnnamed, "01"}), {{0, 0}, {1, 1}}, {0, 1, 1}},
        {"(?<001>b)(?<x>a)", captures_of({"001", "x"}), {{0, 0}, {1, 2}}, {0, 2, 2}},
        {"(?<0x>a)", captures_of({"0x"}), {{0, 0}, {1, 1}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const auto table = number_capture_groups(c.captures);
        // A failed assertion leaves the test here, before an absent table is dereferenced. The
        // streamed error() is evaluated only in that failing case.
        ASSERT_TRUE(table.has_value()) << table.error();
        EXPECT_EQ(table->numbers, c.numbers);
        EXPECT_EQ(table->owners, c.owners);
    }
}

// A numeric name with a leading zero claims no number; it has to join a group that has that
// number. So 01 alone is undefined, and so is 02 beside a single unnamed group, which is number 1.
// Zero and values above 2147483647 fail the range check instead, even with more digits than 64
// bits can hold.
TEST_F(NumberCaptureGroups, NumericNameErrors) {
    struct Case {
        CaptureList captures;
        std::string message;
    };
    const std::vector<Case> cases = {
        {captures_of({"01"}), "捕获组编号尚未定义：01，已停止替换。"},
        {captures_of({kUnnamed, "02"}), "捕获组编号尚未定义：02，已停止替换。"},
        {captures_of({"0"}), "捕获组编号必须在 1 到 2147483647 之间：0，已停止替换。"},
        {captures_of({kUnnamed, "00"}), "捕获组编号必须在 1 到 2147483647 之间：00，已停止替换。"},
        {captures_of({"2147483648"}),
         "捕获组编号必须在 1 到 2147483647 之间：2147483648，已停止替换。"},
        {captures_of({"99999999999999999999999"}),
         "捕获组编号必须在 1 到 2147483647 之间：99999999999999999999999，已停止替换。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto table = number_capture_groups(c.captures);
        ASSERT_FALSE(table.has_value());
        EXPECT_EQ(table.error(), c.message);
    }
}

// Leading zeros are dropped, so 007 gives 7. An empty name, a sign or a trailing letter gets the
// same range message as a value that is too small or too large.
TEST_F(ParseExplicitGroupNumber, DigitsFromOneToInt32Max) {
    EXPECT_EQ(parse_explicit_group_number("1"), 1u);
    EXPECT_EQ(parse_explicit_group_number("007"), 7u);
    EXPECT_EQ(parse_explicit_group_number("2147483647"), 2147483647u);
    for (const std::string_view name : {"", "0", "000", "2147483648", "+1", "1a", "-1"}) {
        SCOPED_TRACE(name);
        const auto number = parse_explicit_group_number(name);
        ASSERT_FALSE(number.has_value());
        // The message quotes the name as it was passed in: 000 is reported as 000, not as 0.
        EXPECT_EQ(number.error(),
                  "捕获组编号必须在 1 到 2147483647 之间：" + std::string(name) + "，已停止替换。");
    }
}

TEST_F(ResolveReplacementGroup, NumbersAndExactNames) {
    // (?<Name>a)(b)(?<Name2>c): (b) is 1, Name 2, Name2 3.
    const CaptureList captures = captures_of({"Name", kUnnamed, "Name2", "Name"});
    // The table is built from three groups, whereas the list passed along with it holds Name a
    // second time, at index 4. The lookup of Name must therefore stop at index 1, and number 4
    // stays unknown.
    const auto table = number_capture_groups(captures_of({"Name", kUnnamed, "Name2"}));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(resolve_replacement_group(*table, captures, "0"), 0u);
    EXPECT_EQ(resolve_replacement_group(*table, captures, "1"), 2u);
    EXPECT_EQ(resolve_replacement_group(*table, captures, "01"), 2u);
    EXPECT_EQ(resolve_replacement_group(*table, captures, "2"), 1u);
    EXPECT_EQ(resolve_replacement_group(*table, captures, "4"), std::nullopt);
    // This is 2 to the power of 64, plus 1. Arithmetic that wrapped at 64 bits would read it as 1
    // and return slot 2.
    EXPECT_EQ(resolve_replacement_group(*table, captures, "18446744073709551617"), std::nullopt);
    // The first entry of a name gives the slot; names compare exactly.
    EXPECT_EQ(resolve_replacement_group(*table, captures, "Name"), 1u);
    EXPECT_EQ(resolve_replacement_group(*table, captures, "Name2"), 3u);
    EXPECT_EQ(resolve_replacement_group(*table, captures, "name"), std::nullopt);
    EXPECT_EQ(resolve_replacement_group(*table, captures, ""), std::nullopt);
    EXPECT_EQ(resolve_replacement_group(*table, captures, "+1"), std::nullopt);
}

// One match as the replacement sees it: the input, where the match stands and what each slot
// captured (none for a group that did not take part).
struct MatchView {
    // The views own nothing, so the text behind input and slots must outlive the match. The
    // offsets below count bytes, and end is one past the last matched byte.
    std::string_view input;
    std::size_t begin = 0;
    std::size_t end = 0;
    // Slot 0 holds the whole match; the others follow the order of the capture list.
    std::vector<std::optional<std::string_view>> slots;
};

// Appends what the pieces stand for, in order. Pieces carry slots rather than group numbers, so
// the numbering table is no longer needed at this stage.
std::string expand(const std::vector<ReplacementPiece>& pieces, const MatchView& match) {
    std::string out;
    for (const ReplacementPiece& piece : pieces) {
        switch (piece.kind) {
            case ReplacementPieceKind::Literal:
                out += piece.text;
                break;
            case ReplacementPieceKind::Group:
                // A slot past the end and a group without a capture both add nothing.
                if (piece.slot < match.slots.size() && match.slots[piece.slot]) {
                    out += *match.slots[piece.slot];
                }
                break;
            case ReplacementPieceKind::BeforeMatch:
                out += match.input.substr(0, match.begin);
                break;
            case ReplacementPieceKind::AfterMatch:
                // An end equal to the input's length gives an empty tail; a larger one would make
                // substr throw.
                out += match.input.substr(match.end);
                break;
            case ReplacementPieceKind::WholeInput:
                out += match.input;
                break;
        }
    }
    return out;
}

struct ReplacementCase {
    std::string replacement;
    // Changes how a run of digits after "$" is read; see DigitRunsWithAndWithoutEcmaScript.
    bool ecmascript;
    std::string output;
};

// The assertions return from this helper alone, so the calling test goes on with its next table
// after a failure. The slots of match have to line up with the entries of captures.
void expect_replacements(const CaptureList& captures, const MatchView& match,
                         const std::vector<ReplacementCase>& cases) {
    const auto table = number_capture_groups(captures);
    ASSERT_TRUE(table.has_value()) << table.error();
    for (const ReplacementCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.replacement << (c.ecmascript ? " (ECMAScript)" : ""));
        const auto pieces = compile_replacement(c.replacement, *table, captures, c.ecmascript);
        ASSERT_TRUE(pieces.has_value()) << pieces.error();
        EXPECT_EQ(expand(*pieces, match), c.output);
    }
}

// Numbers and slots differ in the first table: x is entry 2 but number 3, so "$3" gives b and "$2"
// gives c. For the same reason "$+" picks x and not the last slot. Names are case-sensitive, so
// "${X}" resolves to no group and stays as text.
TEST_F(CompileReplacement, NumberedAndNamedGroups) {
    // (a)(?<x>b)(c) on "abc": (a) is 1, (c) 2, x 3.
    expect_replacements(captures_of({kUnnamed, "x", kUnnamed}),
                        {"abc", 0, 3, {"abc", "a", "b", "c"}},
                        {
                            {"$2$1", false, "ca"},
                            {"${x}", false, "b"},
                            {"$3", false, "b"},
                            {"${2}-${1}", false, "c-a"},
                            {"$01", false, "a"},
                            {"$0|$&", false, "abc|abc"},
                            {"$+", false, "b"},
                            {"[$1]", true, "[a]"},
                            {"${X}", false, "${X}"},
                        });
    // (a)(b)(c) on "xabcx": "$+" is the highest number.
    expect_replacements(captures_of({kUnnamed, kUnnamed, kUnnamed}),
                        {"xabcx", 1, 4, {"abc", "a", "b", "c"}},
                        {{"$+", false, "c"}, {"$+", true, "c"}});
    // A group named by a number is reached by that number.
    expect_replacements(captures_of({"5"}), {"a", 0, 1, {"a", "a"}},
                        {{"$5", false, "a"}, {"${5}", false, "a"}, {"$1", false, "$1"}});
    // A group that did not take part gives nothing.
    expect_replacements(captures_of({kUnnamed, kUnnamed}), {"a", 0, 1, {"a", "a", std::nullopt}},
                        {{"<$2>", false, "<>"}});
}

// Without ECMAScript the whole digit run is one number, and "$12" stays as text when there is no
// group 12. With it, the longest leading part that names a group is used and the remaining digits
// are text: "$12" becomes group 1 followed by "2". Braces switch this shortening off.
TEST_F(CompileReplacement, DigitRunsWithAndWithoutEcmaScript) {
    // Groups 1 and 2 only.
    expect_replacements(captures_of({kUnnamed, kUnnamed}), {"ab", 0, 2, {"ab", "a", "b"}},
                        {
                            {"$12", false, "$12"},
                            {"$12", true, "a2"},
                            {"$3", false, "$3"},
                            {"$3", true, "$3"},
                            {"$21", true, "b1"},
                            {"$02", true, "b"},
                            {"$00", true, "ab"},
                            {"${12}", true, "${12}"},
                        });
    // With twelve groups the whole run names one.
    CaptureList twelve{std::nullopt};
    MatchView match{"abcdefghijkl", 0, 12, {"abcdefghijkl"}};
    for (std::size_t n = 0; n < 12; ++n) {
        twelve.push_back(std::nullopt);
        // Slot n + 1 receives the letter at offset n, so slot 12 is "l".
        match.slots.push_back(match.input.substr(n, 1));
    }
    expect_replacements(twelve, match,
                        {{"$12", false, "l"}, {"$12", true, "l"}, {"$123", true, "l3"}});
}

// "$$" is consumed as a pair and its result is not read again, so "$$1" gives the text "$1" and
// not group 1. A "$" that starts no known reference stands for itself.
TEST_F(CompileReplacement, SpecialTokensAndLiteralDollars) {
    // (b) matched in "abc".
    expect_replacements(captures_of({kUnnamed}), {"abc", 1, 2, {"b", "b"}},
                        {
                            {"$`", false, "a"},
                            {"$'", false, "c"},
                            {"$_", false, "abc"},
                            {"$&", false, "b"},
                            {"$$", false, "$"},
                            {"$$1", false, "$1"},
                            {"$", false, "$"},
                            {"x$", false, "x$"},
                            {"$x", false, "$x"},
                            {"$-1", false, "$-1"},
                            {"${name}", false, "${name}"},
                            {"${", false, "${"},
                            {"${1", false, "${1"},
                            {"${}", false, "${}"},
                            // After an unresolved reference the text is read on as usual.
                            {"${a$1}", false, "${ab}"},
                            {"${$1", false, "${b"},
                            {"plain text", false, "plain text"},
                            {"", false, ""},
                            {"价$1格", false, "价b格"},
                        });
    // Without groups "$+" is the whole match.
    expect_replacements(captures_of({}), {"abc", 1, 2, {"b"}}, {{"$+", false, "b"}});
}

// Neighbouring text, including the "$" from "$$", must end up in one literal: "a$$b" is the single
// piece "a$b". Pieces that are no group are expected with slot 0, and those that are no literal
// with empty text.
TEST_F(CompileReplacement, PiecesAndOverflow) {
    const CaptureList captures = captures_of({kUnnamed});
    const auto table = number_capture_groups(captures);
    ASSERT_TRUE(table.has_value());
    const auto pieces = compile_replacement("a$$b$1$_c", *table, captures, false);
    ASSERT_TRUE(pieces.has_value());
    const std::vector<ReplacementPiece> expected = {
        {ReplacementPieceKind::Literal, "a$b", 0},
        {ReplacementPieceKind::Group, "", 1},
        {ReplacementPieceKind::WholeInput, "", 0},
        {ReplacementPieceKind::Literal, "c", 0},
    };
    EXPECT_EQ(*pieces, expected);

    // A number above 2147483647 fails the whole replacement instead of staying as text. This holds
    // in ECMAScript mode too, where the run is not shortened to rescue it, and with ordinary text
    // around the reference.
    for (const std::string_view replacement :
         {"$99999999999", "${99999999999}", "$2147483648", "x${2147483648}y"}) {
        for (const bool ecmascript : {false, true}) {
            SCOPED_TRACE(testing::Message() << replacement << " " << ecmascript);
            const auto failed = compile_replacement(replacement, *table, captures, ecmascript);
            ASSERT_FALSE(failed.has_value());
            EXPECT_EQ(failed.error(), "捕获组编号超过范围，已停止替换。");
        }
    }
    // The largest signed 32-bit number is a reference to no group, not an error.
    const auto largest = compile_replacement("$2147483647", *table, captures, false);
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(*largest,
              (std::vector<ReplacementPiece>{{ReplacementPieceKind::Literal, "$2147483647", 0}}));
}

}  // namespace
}  // namespace qm
