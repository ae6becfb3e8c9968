/*
 * Runs patterns through translate_character_classes and compares the rewritten text, or the
 * refusal message, exactly. The table tests hand ClassCase rows to expect_class_cases, so a new
 * input usually needs just another row. Without the ECMAScript option a class comes out as a
 * double-bracketed set; with it, shorthands, classes and cased letters come out in groups that
 * switch case folding off. The later tests call the helpers below the pass directly, along with
 * the shared case-group table whose member order shows up in the rewritten classes. No regex
 * engine is run here, so the expected strings fix the spelling, not what a pattern matches.
 */
#include "core/text_actions/regex_character_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/text_actions/regex_ecmascript.h"
#include "core/text_actions/regex_mask.h"

namespace qm {
namespace {

constexpr RegexOptions kNone = 0;
constexpr RegexOptions kEcma = kRegexEcmaScript;
constexpr RegexOptions kEcmaCase = kRegexEcmaScript | kRegexIgnoreCase;
constexpr RegexOptions kEcmaCaseInvariant = kEcmaCase | kRegexCultureInvariant;

// The ECMAScript word class, as the word-boundary forms spell it.
#define QM_W "[A-Za-z0-9_\\x{130}]"

// One pattern through the pass: its rewritten text, or (when `error` is set) the failure.
struct ClassCase {
    std::string_view pattern;
    RegexOptions options;
    std::string_view output;
    // Empty means the pattern must be accepted, and `output` is compared. When it is set, `output`
    // is not looked at, which is why the refused rows leave that field empty.
    std::string_view error = {};
};

// The options appear as the decimal value of the combined bits, enough to tell apart two rows that
// share a pattern.
std::string class_case_label(const ClassCase& c) {
    return std::string(c.pattern) + " with options " + std::to_string(c.options);
}

// Returns void because the ASSERT macros leave the function with a plain return. A row whose
// outcome is of the wrong kind therefore ends the whole table, while a mere text difference is
// recorded and the next row still runs.
void expect_class_cases(const std::vector<ClassCase>& cases) {
    for (const ClassCase& c : cases) {
        const auto result = translate_character_classes(c.pattern, c.options);
        if (c.error.empty()) {
            // Has to come before `*result`, which needs a value to be present. The streamed
            // operands are evaluated only on failure, so error() is not called on a successful
            // result.
            ASSERT_TRUE(result.has_value()) << class_case_label(c) << ": " << result.error();
            EXPECT_EQ(*result, c.output) << class_case_label(c);
        } else {
            ASSERT_FALSE(result.has_value()) << class_case_label(c) << " gave " << *result;
            EXPECT_EQ(result.error(), c.error) << class_case_label(c);
        }
    }
}

// Refusals are compared with the complete English message, so rewording that message does not
// break these rows.
constexpr std::string_view kClassInvalid = kCharacterClassInvalid.english;

// Members are spelled as `\x{...}` in lower-case hex, so no character of the output can be
// mistaken for class syntax. Sets such as `\d` and `\p{Lu}` pass through, while `\w` becomes a
// nested class of its four categories.
TEST(RegexCharacterClassTest, ClassesWithoutEcmaScriptSpellEveryMember) {
    // A hyphen is literal at either end, after a set (`[\d-z]`) and after an escaped hyphen:
    // `[\--a]` has three members, 2d, 2d and 61. Octal escapes take at most three digits and keep
    // the low eight bits: `\1234` is octal 123 = 0x53 followed by the digit 4 (0x34), and `\777`
    // is 511, cut to 0xff. In `[[a]]` the inner bracket is a member, so the class ends at the
    // first `]` and the second is copied as text.
    expect_class_cases({
        {R"([abc])", kNone, R"([[\x{61}\x{62}\x{63}]])"},
        {R"([^a])", kNone, R"([[^\x{61}]])"},
        {R"([]a])", kNone, R"([[\x{5d}\x{61}]])"},
        {R"([^]a])", kNone, R"([[^\x{5d}\x{61}]])"},
        {R"([a-])", kNone, R"([[\x{61}\x{2d}]])"},
        {R"([-a])", kNone, R"([[\x{2d}\x{61}]])"},
        {R"([\d-z])", kNone, R"([[\d\x{2d}\x{7a}]])"},
        {R"([a-z0-9])", kNone, R"([[\x{61}-\x{7a}\x{30}-\x{39}]])"},
        {R"([a-a])", kNone, R"([[\x{61}-\x{61}]])"},
        {R"([\w])", kNone, R"([[[\p{L}\p{Mn}\p{Nd}\p{Pc}]]])"},
        {R"([\W\s\S\D])", kNone, R"([[[^\p{L}\p{Mn}\p{Nd}\p{Pc}]\s\S\D]])"},
        {R"([\.])", kNone, R"([[\x{2e}]])"},
        {R"([\b\t\n\e\a\f\r\v])", kNone, R"([[\x{8}\x{9}\x{a}\x{1b}\x{7}\x{c}\x{d}\x{b}]])"},
        {R"([\x41-\u0043])", kNone, R"([[\x{41}-\x{43}]])"},
        {R"([\cA\cz])", kNone, R"([[\x{1}\x{1a}]])"},
        {R"([\0\12\377\777])", kNone, R"([[\x{0}\x{a}\x{ff}\x{ff}]])"},
        {R"([\1234])", kNone, R"([[\x{53}\x{34}]])"},
        {R"([\p{Lu}\P{Nd}\p{IsGreek}])", kNone, R"([[\p{Lu}\P{Nd}\p{IsGreek}]])"},
        {R"([\\\]\[\^])", kNone, R"([[\x{5c}\x{5d}\x{5b}\x{5e}]])"},
        {R"([\--a])", kNone, R"([[\x{2d}\x{2d}\x{61}]])"},
        {R"([[a]])", kNone, R"([[\x{5b}\x{61}]]])"},
        {"[é-ü😀]", kNone, R"([[\x{e9}-\x{fc}\x{1f600}]])"},
        {R"(x[a]y)", kRegexIgnoreCase, R"(x[[\x{61}]]y)"},
    });
}

// A `-[` inside a class starts the subtracted class. The member set is closed first, then `--` and
// the nested class follow, and each outer class adds one more `]` at the end.
TEST(RegexCharacterClassTest, SubtractionWithoutEcmaScriptNestsTheSubtractedClass) {
    // The subtraction must be the last thing in its class: `[a-[b]c]` is refused for the `c` after
    // it, and `[a-[b]` because just the inner class is closed. In `[a-[]]]` the first `]` is a
    // member of the inner class, the next two close the inner and the outer one.
    expect_class_cases({
        {R"([a-z-[aeiou]])", kNone, R"([[\x{61}-\x{7a}]--[[\x{61}\x{65}\x{69}\x{6f}\x{75}]]])"},
        {R"([ab-[b]])", kNone, R"([[\x{61}\x{62}]--[[\x{62}]]])"},
        {R"([a-[^b]])", kNone, R"([[\x{61}]--[[^\x{62}]]])"},
        {R"([a-[b-[c]]])", kNone, R"([[\x{61}]--[[\x{62}]--[[\x{63}]]]])"},
        {R"([a-[]]])", kNone, R"([[\x{61}]--[[\x{5d}]]])"},
        {R"([a-[b]c])", kNone, "", kClassInvalid},
        {R"([a-[b])", kNone, "", kClassInvalid},
    });
}

// Reserves the final size up front, so building the very long patterns below does not reallocate.
// A count of 0 gives an empty string.
std::string repeated(std::string_view text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// Subtractions nest as deep as the pattern says; the pass neither runs out of stack nor goes
// quadratic on them.
TEST(RegexCharacterClassTest, DeeplyNestedSubtractionsAreWalkedInOnePass) {
    // Deep enough that one stack frame per level would mean 200000 nested calls. The pattern has
    // kDepth + 1 opening brackets, hence the kDepth + 1 closing ones, and is 800003 bytes long.
    constexpr std::size_t kDepth = 200000;
    const std::string pattern = "[a" + repeated("-[a", kDepth) + repeated("]", kDepth + 1);

    const auto net = translate_character_classes(pattern, kNone);
    ASSERT_TRUE(net.has_value()) << net.error();
    // At depth 1 this reads `[[\x{61}]--[[\x{61}]]]`: each level opens with the same two brackets
    // whether or not a subtraction follows.
    EXPECT_EQ(*net,
              R"([[\x{61})" + repeated(R"(]--[[\x{61})", kDepth) + "]]" + repeated("]", kDepth));

    const auto ecma = translate_character_classes(pattern, kEcma);
    ASSERT_TRUE(ecma.has_value()) << ecma.error();
    // Here the extra outer bracket is present just where a subtraction follows, so the text before
    // a class's members depends on what comes after them. At depth 1 the result is
    // `(?-i:[[\x{61}]--[\x{61}]])`, with one case group around the whole nest rather than one per
    // level.
    EXPECT_EQ(*ecma, "(?-i:" + repeated(R"([[\x{61}]--)", kDepth) + R"([\x{61}])" +
                         repeated("]", kDepth) + ")");

    // One closing bracket short.
    const std::string short_one = pattern.substr(0, pattern.size() - 1);
    // Brackets close from the inside out, so the outermost class is the one left open, and that
    // shows only at the end of the pattern.
    EXPECT_FALSE(translate_character_classes(short_one, kNone).has_value());
    EXPECT_FALSE(translate_character_classes(short_one, kEcma).has_value());
}

// Escapes that name one fixed character become `\x{...}`. `\1` stays as written here, although
// inside a class such an escape is read as octal.
TEST(RegexCharacterClassTest, EscapesOutsideClassesWithoutEcmaScript) {
    // Control escapes ignore the letter's case: M is 77 and 77 - 64 = 13, so `\cM` and `\cm` both
    // give `\x{d}`. After `\0` at most two more octal digits are taken, so `\0123` is octal 012 =
    // 10 (`\x{a}`) and a literal 3, while `\08` stops at once because 8 is not octal. The bracket
    // in `(?#[x)` is comment text and opens no class.
    expect_class_cases({
        {R"(\x41)", kNone, R"(\x{41})"},
        {R"(\u00e9)", kNone, R"(\x{e9})"},
        {R"(\cM\cm)", kNone, R"(\x{d}\x{d})"},
        {R"(\a\e)", kNone, R"(\x{7}\x{1b})"},
        {R"(\0)", kNone, R"(\x{0})"},
        {R"(\012)", kNone, R"(\x{a})"},
        {R"(\0123)", kNone, R"(\x{a}3)"},
        {R"(\08)", kNone, R"(\x{0}8)"},
        // Left to the engines and the scanner.
        {R"(\w\d\b\t\p{L}\1\k<n>)", kNone, R"(\w\d\b\t\p{L}\1\k<n>)"},
        {R"(\[a]\(\))", kNone, R"(\[a]\(\))"},
        {"\\é", kNone, "\\é"},
        {"a😀b", kNone, "a😀b"},
        {R"((?#[x)[a])", kNone, R"((?#[x)[[\x{61}]])"},
    });
}

// When whitespace is ignored, `#` starts a comment that runs to the line's end, and a bracket in
// it must not open a class. The pass therefore has to follow the x option through inline groups.
TEST(RegexCharacterClassTest, CommentModeLeavesCommentsUnread) {
    // In `((?x)a)#[a]` the option ends with the outer group, so `#` is plain text and `[a]` is
    // translated. In `(?x-x)` the part after the minus wins. A `#` inside a class is a member, so
    // in `[#]#[` just the second one starts a comment, and its unclosed bracket does no harm. A
    // comment may also end with the pattern instead of a newline.
    expect_class_cases({
        {"# [x\n[a]", kRegexIgnorePatternWhitespace, "# [x\n[[\\x{61}]]"},
        {"# [x", kRegexIgnorePatternWhitespace, "# [x"},
        {"#[a]", kNone, R"(#[[\x{61}]])"},
        {"(?x)# [\n[a]", kNone, "(?x)# [\n[[\\x{61}]]"},
        // A scoped option ends with its group; an unscoped one lasts to the enclosing group's end.
        {"(?x:a)#[a]", kNone, R"((?x:a)#[[\x{61}]])"},
        {"((?x)a)#[a]", kNone, R"(((?x)a)#[[\x{61}]])"},
        {"(?-x)#[a]", kRegexIgnorePatternWhitespace, R"((?-x)#[[\x{61}]])"},
        {"(?x-x)#[a]", kNone, R"((?x-x)#[[\x{61}]])"},
        {"[#]#[", kRegexIgnorePatternWhitespace, R"([[\x{23}]]#[)"},
    });
}

// Each of these gives the same message, whatever the cause, and no partial output.
TEST(RegexCharacterClassTest, MalformedPatternsAreRefused) {
    expect_class_cases({
        {R"(\)", kNone, "", kClassInvalid},
        {R"(\)", kEcma, "", kClassInvalid},
        {R"([abc)", kNone, "", kClassInvalid},
        {R"([)", kNone, "", kClassInvalid},
        {R"([])", kNone, "", kClassInvalid},
        {R"([]abc)", kEcma, "", kClassInvalid},
        {R"([a\)", kNone, "", kClassInvalid},
        {R"((?#a)", kNone, "", kClassInvalid},
        {R"(\x4g)", kNone, "", kClassInvalid},
        {R"(\x4)", kNone, "", kClassInvalid},
        {R"(\u12)", kNone, "", kClassInvalid},
        {R"(\ud800)", kNone, "", kClassInvalid},
        {R"([\udfff])", kEcma, "", kClassInvalid},
        {R"(\c)", kNone, "", kClassInvalid},
        {R"(\c1)", kNone, "", kClassInvalid},
        {R"([\c{])", kNone, "", kClassInvalid},
        {R"([\q])", kNone, "", kClassInvalid},
        {R"([\8])", kNone, "", kClassInvalid},
        {"[\\é]", kNone, "", kClassInvalid},
        {"[\\\xe2\x80\x8c]", kNone, "", kClassInvalid},
        {R"([\p])", kNone, "", kClassInvalid},
        {R"([\pL])", kNone, "", kClassInvalid},
        {R"([\p{Lu])", kNone, "", kClassInvalid},
        {R"([\p{Foo}])", kNone, "", kClassInvalid},
        {R"([\p{lu}])", kNone, "", kClassInvalid},
        {R"([\P{Greek}])", kEcma, "", kClassInvalid},
        {R"([z-a])", kNone, "", kClassInvalid},
        {R"([a-\d])", kNone, "", kClassInvalid},
        {R"([b-\x61])", kEcma, "", kClassInvalid},
        {R"([a-\w])", kEcma, "", kClassInvalid},
        // The first failure stops the pass, wherever it stands.
        {R"([a]b\x4g[c])", kNone, "", kClassInvalid},
    });
}

// Shorthands are written out as fixed sets, mostly ASCII, inside `(?-i:...)`, so that a
// surrounding ignore-case option cannot widen them.
TEST(RegexCharacterClassTest, EscapesOutsideClassesUnderEcmaScript) {
    // `\b` becomes two lookaround pairs: a word character on exactly one side. `\B` is the pair
    // with one on both sides or on neither. Octal after `\0` stops once the value reaches 32:
    // `\037` is 31, `\0400` is `\040` = 32 plus a literal 0, and `\0101` is `\010` = 8 plus a
    // literal 1. An escaped letter without a meaning is that letter (`\q` gives `\x{71}`), while
    // `\1`, `\12` and `\400` are left alone outside a class.
    expect_class_cases({
        {R"(\d)", kEcma, R"((?-i:[0-9]))"},
        {R"(\D\s\S)", kEcma, R"((?-i:[^0-9])(?-i:[\x{9}-\x{d}\x{20}])(?-i:[^\x{9}-\x{d}\x{20}]))"},
        {R"(\w\W)", kEcma, R"((?-i:[A-Za-z0-9_\x{130}])(?-i:[^A-Za-z0-9_\x{130}]))"},
        {R"(\b)", kEcma, "(?-i:(?:(?<=" QM_W ")(?!" QM_W ")|(?<!" QM_W ")(?=" QM_W ")))"},
        {R"(\B)", kEcma, "(?-i:(?:(?<=" QM_W ")(?=" QM_W ")|(?<!" QM_W ")(?!" QM_W ")))"},
        {R"(\t\n\.)", kEcma, R"(\x{9}\x{a}\x{2e})"},
        {R"(\q\é)", kEcma, R"(\x{71}\x{e9})"},
        {R"(\0\0101)", kEcma, R"(\x{0}\x{8}1)"},
        {R"(\037\040\0400)", kEcma, R"(\x{1f}\x{20}\x{20}0)"},
        {R"(\x41\u0042\cJ)", kEcma, R"(\x{41}\x{42}\x{a})"},
        {R"(\1\12\400\A\G\Z\z)", kEcma, R"(\1\12\400\A\G\Z\z)"},
        {R"(\p{Lu}\P{IsGreek}\pL)", kEcma, R"(\p{Lu}\P{IsGreek}\pL)"},
        {R"(\k<name>\k'other'\kx)", kEcma, R"(\k<name>\k'other'\kx)"},
        {R"(\p{Lu)", kEcma, "", kClassInvalid},
        {R"(\k<name)", kEcma, "", kClassInvalid},
        {R"(\k'name)", kEcma, "", kClassInvalid},
    });
}

// `[^]` is a complete class here that matches any character, so `[^]a]` ends at its first `]` and
// leaves `a]` as text. A leading `]` without the caret is still a member.
TEST(RegexCharacterClassTest, ClassesUnderEcmaScript) {
    // `\400` reads 4, then octal 40 = 32, which is no longer below 32, so the last 0 becomes a
    // member of its own: `\x{20}\x{30}`. The set `[\40\400]` thus holds 20, 20 and 30. `[\q\8]` is
    // accepted here and refused without ECMAScript.
    expect_class_cases({
        {R"([^])", kEcma, R"((?-i:[\s\S]))"},
        {R"([^]a])", kEcma, R"((?-i:[\s\S])a])"},
        {R"([]a])", kEcma, R"((?-i:[\x{5d}\x{61}]))"},
        {R"([a-z])", kEcma, R"((?-i:[\x{61}-\x{7a}]))"},
        {R"([\d\w])", kEcma, R"((?-i:[[0-9][A-Za-z0-9_\x{130}]]))"},
        {R"([\q\8])", kEcma, R"((?-i:[\x{71}\x{38}]))"},
        {R"([\40\400])", kEcma, R"((?-i:[\x{20}\x{20}\x{30}]))"},
        {R"([a-z-[^aeiou]])", kEcma,
         R"((?-i:[[\x{61}-\x{7a}]--[^\x{61}\x{65}\x{69}\x{6f}\x{75}]]))"},
        {R"([a-[]]])", kEcma, R"((?-i:[[\x{61}]--[\x{5d}]]))"},
        {R"([a-[^]])", kEcma, R"((?-i:[[\x{61}]--[\s\S]]))"},
        {R"([a-[b-[c]]])", kEcma, R"((?-i:[[\x{61}]--[[\x{62}]--[\x{63}]]]))"},
        {R"([a-[b]c])", kEcma, "", kClassInvalid},
        {R"([a-[b])", kEcma, "", kClassInvalid},
    });
}

// A character with case variants is replaced by a class that lists them, wrapped so the engine
// does no folding of its own. Group members come with the lower-case key first, but the
// culture-sensitive i set is in ascending order: 49, 69, 130.
TEST(RegexCharacterClassTest, EcmaScriptIgnoreCaseSpellsTheCaseVariants) {
    // Plain characters without variants stay as they are (`1.-_`), yet an escaped one is still
    // wrapped: `\.` gives `(?-i:[\x{2e}])`. The case mode is tracked per group, so in `(?i:a)a`
    // just the first letter is expanded. In `(?m-si)` the i stands after the minus and is switched
    // off; in `(?i-m)` it is switched on.
    expect_class_cases({
        {"a", kEcmaCase, R"((?-i:[\x{61}\x{41}]))"},
        {"A", kEcmaCase, R"((?-i:[\x{61}\x{41}]))"},
        {"K", kEcmaCase, R"((?-i:[\x{6b}\x{4b}\x{212a}]))"},
        {"i", kEcmaCase, R"((?-i:[\x{49}\x{69}\x{130}]))"},
        {"I", kEcmaCaseInvariant, R"((?-i:[\x{69}\x{49}]))"},
        {"i", kEcmaCaseInvariant, R"((?-i:[\x{69}\x{49}]))"},
        // Its lower-case mapping is two characters: alone when culture invariant.
        {"\u0130", kEcmaCase, R"((?-i:[\x{49}\x{69}\x{130}]))"},
        {"\u0130", kEcmaCaseInvariant, R"((?-i:[\x{130}]))"},
        // The upper-case mapping of the sharp s is two characters.
        {"ß", kEcmaCase, R"((?-i:[\x{df}\x{1e9e}]))"},
        {"é", kEcmaCase, R"((?-i:[\x{e9}\x{c9}]))"},
        {"1.-_", kEcmaCase, "1.-_"},
        {R"(\x41\.)", kEcmaCase, R"((?-i:[\x{61}\x{41}])(?-i:[\x{2e}]))"},
        {R"(\d)", kEcmaCase, R"((?-i:[0-9]))"},
        {"a", kRegexIgnoreCase, "a"},
        {"(?i)a", kEcma, R"((?i)(?-i:[\x{61}\x{41}]))"},
        {"(?i:a)a", kEcma, R"((?i:(?-i:[\x{61}\x{41}]))a)"},
        {"(?-i)a", kEcmaCase, "(?-i)a"},
        // An unscoped option lasts to the end of its enclosing group only.
        {"(?:(?-i)a)a", kEcmaCase, R"((?:(?-i)a)(?-i:[\x{61}\x{41}]))"},
        {"(?m-si)a", kEcmaCase, "(?m-si)a"},
        {"(?i-m)a", kEcma, R"((?i-m)(?-i:[\x{61}\x{41}]))"},
        // An escaped parenthesis neither opens nor closes a group.
        {R"((?i:\)a))", kEcma, R"((?i:(?-i:[\x{29}])(?-i:[\x{61}\x{41}])))"},
        {R"((?i:a\(b)c)", kEcma, R"((?i:(?-i:[\x{61}\x{41}])(?-i:[\x{28}])(?-i:[\x{62}\x{42}]))c)"},
    });
}

// Names must be copied untouched, because expanding their letters into classes would destroy the
// group syntax and break the match between `(?<Name>` and `\k<Name>`.
TEST(RegexCharacterClassTest, EcmaScriptGroupNamesKeepTheirCase) {
    // `(?<=` and `(?<!` start like a named group but are lookbehinds, so the letters after them
    // are expanded. In `(?(Name)a)` the condition is a name and is copied; the space in `(?(a
    // b)c)` makes it an expression, whose letters are treated like the others.
    expect_class_cases({
        {"(?<Name>x)", kEcmaCase, R"((?<Name>(?-i:[\x{78}\x{58}])))"},
        {"(?'Name'x)", kEcmaCase, R"((?'Name'(?-i:[\x{78}\x{58}])))"},
        {R"((?<Name>x)\k<Name>)", kEcmaCase, R"((?<Name>(?-i:[\x{78}\x{58}]))\k<Name>)"},
        {"(?(Name)a)", kEcmaCase, R"((?(Name)(?-i:[\x{61}\x{41}])))"},
        {"(?(12)a)", kEcmaCase, R"((?(12)(?-i:[\x{61}\x{41}])))"},
        // Not a group name: an ordinary group whose letters take the case treatment.
        {"(?(a b)c)", kEcmaCase,
         R"((?((?-i:[\x{61}\x{41}]) (?-i:[\x{62}\x{42}]))(?-i:[\x{63}\x{43}])))"},
        {"(?<=a)", kEcmaCase, R"((?<=(?-i:[\x{61}\x{41}])))"},
        {"(?<!a)", kEcmaCase, R"((?<!(?-i:[\x{61}\x{41}])))"},
        // A named group restores the case mode that held before it.
        {"(?<n>(?-i)a)a", kEcmaCase, R"((?<n>(?-i)a)(?-i:[\x{61}\x{41}]))"},
        {"(?<Name", kEcmaCase, "", kClassInvalid},
        {"(?'Name", kEcmaCase, "", kClassInvalid},
        // Without ECMAScript the name is copied as any other text.
        {"(?<Name>[a])", kRegexIgnoreCase, R"((?<Name>[[\x{61}]]))"},
    });
}

// The members are kept as written, and the whole group of each case key they touch is appended.
// `[a]` becomes 61, then 61 and 41; the repeat is harmless since a class is a set.
TEST(RegexCharacterClassTest, EcmaScriptIgnoreCaseClassesGainTheirGroups) {
    // `[Ba]` gives 42, 61, then a's group (61, 41) and b's (62, 42): key order, not pattern order.
    // In `[^a]` the additions fall under the caret, so A is excluded too. `[a-c-[b]]` removes both
    // b and B because the right side is completed as well. A block can gain members outside
    // itself: `\p{IsBasicLatin}` picks up U+212A through k.
    expect_class_cases({
        {"[a]", kEcmaCase, R"((?-i:[\x{61}\x{61}\x{41}]))"},
        {"[K]", kEcmaCase, R"((?-i:[\x{4b}\x{6b}\x{4b}\x{212a}]))"},
        {"[^a]", kEcmaCase, R"((?-i:[^\x{61}\x{61}\x{41}]))"},
        {"[i]", kEcmaCase, R"((?-i:[\x{69}\x{69}\x{49}\x{49}\x{69}\x{130}]))"},
        {"[i]", kEcmaCaseInvariant, R"((?-i:[\x{69}\x{69}\x{49}]))"},
        {"[0-9]", kEcmaCase, R"((?-i:[\x{30}-\x{39}]))"},
        // Groups are appended in the order of their keys.
        {"[Ba]", kEcmaCase, R"((?-i:[\x{42}\x{61}\x{61}\x{41}\x{62}\x{42}]))"},
        {"[\\d]", kEcmaCase, R"((?-i:[[0-9]]))"},
        {"[\\p{Nd}]", kEcmaCase, R"((?-i:[\p{Nd}]))"},
        {"[\\p{IsBasicLatin}]", kEcmaCaseInvariant,
         "(?-i:[\\p{IsBasicLatin}\\x{61}\\x{41}\\x{62}\\x{42}\\x{63}\\x{43}\\x{64}\\x{44}"
         "\\x{65}\\x{45}\\x{66}\\x{46}\\x{67}\\x{47}\\x{68}\\x{48}\\x{69}\\x{49}\\x{6a}\\x{4a}"
         "\\x{6b}\\x{4b}\\x{212a}\\x{6c}\\x{4c}\\x{6d}\\x{4d}\\x{6e}\\x{4e}\\x{6f}\\x{4f}"
         "\\x{70}\\x{50}\\x{71}\\x{51}\\x{72}\\x{52}\\x{73}\\x{53}\\x{74}\\x{54}\\x{75}\\x{55}"
         "\\x{76}\\x{56}\\x{77}\\x{57}\\x{78}\\x{58}\\x{79}\\x{59}\\x{7a}\\x{5a}])"},
        // Each side of a subtraction is completed on its own.
        {"[a-c-[b]]", kEcmaCase,
         R"((?-i:[[\x{61}-\x{63}\x{61}\x{41}\x{62}\x{42}\x{63}\x{43}]--[\x{62}\x{62}\x{42}]]))"},
        {"[^]", kEcmaCase, R"((?-i:[\s\S]))"},
        // With the case mode off the class is written as it stands.
        {"(?-i:[a])", kEcmaCase, R"((?-i:(?-i:[\x{61}])))"},
    });
}

// Finding the case groups of a class takes its real members, so a block name has to be resolved
// just when ignore-case is on.
TEST(RegexCharacterClassTest, UnknownBlockFailsOnlyWhenTheSetIsNeeded) {
    // Without case treatment the block name is passed on for the engine to resolve.
    const auto passed = translate_character_classes(R"([\p{IsNoSuchBlock}])", kEcma);
    ASSERT_TRUE(passed.has_value()) << passed.error();
    EXPECT_EQ(*passed, R"((?-i:[\p{IsNoSuchBlock}]))");

    // `Is` with nothing after it has the form of a block name but names no block, so it gets as
    // far as the lookup and fails there.
    for (const std::string_view pattern : {R"([\p{IsNoSuchBlock}])", R"([a\P{Is}])"}) {
        const auto refused = translate_character_classes(pattern, kEcmaCase);
        ASSERT_FALSE(refused.has_value()) << pattern;
        // This failure has its own message, not the general one. The checks below cover its fixed
        // start and end and leave the detail between them open.
        EXPECT_NE(refused.error(), kCharacterClassInvalid.english) << pattern;
        EXPECT_TRUE(refused.error().starts_with("The character class cannot be read: "))
            << refused.error();
        EXPECT_TRUE(refused.error().ends_with("); nothing was replaced.")) << refused.error();
    }
}

TEST(RegexCharacterClassTest, ClassAtomsReportTheirEndAndRangeStart) {
    struct AtomCase {
        std::string_view pattern;
        bool ecmascript;
        ClassAtom::Kind kind;
        char32_t character;
        // False for an escaped hyphen, which is why `[\--a]` is three members rather than a range.
        bool may_start_range;
        std::string_view fragment;
        // Byte offset just past the atom, counted from the start of the text: é ends at 2 because
        // it takes two bytes in UTF-8.
        std::size_t end;
    };
    constexpr auto kChar = ClassAtom::Kind::Character;
    constexpr auto kFragment = ClassAtom::Kind::Fragment;
    // In ECMAScript `\377` goes 3, then 31, which is below 32, so the third digit is taken: 255,
    // end 4. `\400` reaches 32 after two digits and ends at 3. Without ECMAScript it takes all
    // three, and 256 cut to eight bits is 0.
    const std::vector<AtomCase> cases = {
        {"ab", false, kChar, 'a', true, "", 1},
        {"é", false, kChar, 0xE9, true, "", 2},
        {R"(\-)", false, kChar, '-', false, "", 2},
        {R"(\x41z)", false, kChar, 0x41, true, "", 4},
        {R"(\u20ACz)", true, kChar, 0x20AC, true, "", 6},
        {R"(\1234)", false, kChar, 0x53, true, "", 4},
        // ECMAScript takes a third octal digit only while the value is below 32.
        {R"(\400)", true, kChar, 0x20, true, "", 3},
        {R"(\377)", true, kChar, 0xFF, true, "", 4},
        {R"(\400)", false, kChar, 0x00, true, "", 4},
        {R"(\d)", false, kFragment, 0, false, R"(\d)", 2},
        {R"(\s)", true, kFragment, 0, false, R"([\x{9}-\x{d}\x{20}])", 2},
        {R"(\p{Lu}x)", false, kFragment, 0, false, R"(\p{Lu})", 6},
        {R"(\P{IsGreek})", true, kFragment, 0, false, R"(\P{IsGreek})", 11},
    };
    for (const AtomCase& c : cases) {
        const auto atom = parse_class_atom(c.pattern, 0, c.ecmascript);
        ASSERT_TRUE(atom.has_value()) << c.pattern;
        EXPECT_EQ(atom->kind, c.kind) << c.pattern;
        EXPECT_EQ(atom->end, c.end) << c.pattern;
        // The fields that belong to the other kind are not compared, so the 0, false and "" in
        // those rows are fillers.
        if (c.kind == kChar) {
            EXPECT_EQ(static_cast<std::uint32_t>(atom->character),
                      static_cast<std::uint32_t>(c.character))
                << c.pattern;
            EXPECT_EQ(atom->may_start_range, c.may_start_range) << c.pattern;
        } else {
            EXPECT_EQ(atom->fragment, c.fragment) << c.pattern;
        }
    }
    // Read from inside a longer pattern.
    const auto inner = parse_class_atom("[a\\cJ]", 2, false);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(static_cast<std::uint32_t>(inner->character), 10U);
    // An absolute offset, not a length: the atom starts at 2 and is three bytes long. Its value is
    // J, 74 - 64 = 10.
    EXPECT_EQ(inner->end, 5U);
    // Position 2 is the end of "ab", where no atom can start.
    EXPECT_FALSE(parse_class_atom("ab", 2, false).has_value());
}

TEST(RegexCharacterClassTest, HexEscapesTakeExactlyTheirDigits) {
    // Digits may be of either case, and text after the requested count is ignored: four digits of
    // "12345" give 0x1234.
    for (const auto& [text, position, digits, value] :
         std::vector<std::tuple<std::string_view, std::size_t, std::size_t, std::uint32_t>>{
             {"x4a", 1, 2, 0x4A}, {"FfFf", 0, 4, 0xFFFF}, {"12345", 0, 4, 0x1234}}) {
        const auto read = read_hex_escape(text, position, digits);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(*read, value) << text;
    }
    // The rows " 12" and "-1" matter because number parsers of the strtoul kind skip leading
    // blanks and accept a sign. Here each position has to hold a hex digit.
    for (const auto& [text, digits] : std::vector<std::pair<std::string_view, std::size_t>>{
             {"4", 2}, {"4g", 2}, {"123", 4}, {"", 2}, {" 12", 2}, {"-1", 2}}) {
        const auto value = read_hex_escape(text, 0, digits);
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_EQ(value.error(), kCharacterClassInvalid.english);
    }
    // The position lies past the end of the text, where std::string_view::substr would throw; the
    // call has to report a failure instead.
    EXPECT_FALSE(read_hex_escape("12", 3, 2).has_value());
}

TEST(RegexCharacterClassTest, WordEscapeAndCategoryNames) {
    // U+200C and U+200D count as word characters here but not in `\w`, so this predicate and
    // is_regex_word_character cannot stand in for each other.
    for (const char32_t c :
         {U'a', U'Z', U'é', U'_', U'7', U'\u0301', U'\u200c', U'\u200d', U'\u4e2d', U'\u203f'}) {
        // The cast prints the code point as a number; C++20 deletes the stream operator for
        // char32_t on narrow streams.
        EXPECT_TRUE(is_word_escape_char(c)) << static_cast<std::uint32_t>(c);
    }
    for (const char32_t c : {U'.', U'-', U' ', U'\u200b', U'\u0903', U'\u00b2', U'$'}) {
        EXPECT_FALSE(is_word_escape_char(c)) << static_cast<std::uint32_t>(c);
    }
    // `Is` alone is accepted because this checks the form of a name; whether the block exists is
    // decided when its members are looked up.
    for (const std::string_view name : {"C", "L", "Z", "Lu", "Cn", "Pc", "Is", "IsGreek"}) {
        EXPECT_TRUE(is_category_name(name)) << name;
    }
    for (const std::string_view name : {"", "lu", "LU", "Xx", "I", "isGreek", "Greek", "L&"}) {
        EXPECT_FALSE(is_category_name(name)) << name;
    }
}

// The opening is appended to what `out` already holds, and the return value is the position of the
// first member, after the bracket and the caret if there is one.
TEST(RegexCharacterClassTest, OpenNetClassCopiesTheNegation) {
    std::string out = "x";
    EXPECT_EQ(open_net_class("[^a]", 0, out), 2U);
    EXPECT_EQ(out, "x[[^");
    out.clear();
    EXPECT_EQ(open_net_class("a[b]", 1, out), 2U);
    EXPECT_EQ(out, "[[");
}

TEST(RegexEcmaScriptTest, CaseGroupsFollowTheLowerCaseMapping) {
    const auto& groups = ecmascript_case_groups();
    EXPECT_EQ(groups.at(U'k'), (std::vector<char32_t>{U'k', U'K', 0x212A}));
    // U+0130 is absent since its lower-case mapping has two characters; the culture-sensitive i
    // set that contains it does not come from this group.
    EXPECT_EQ(groups.at(U'i'), (std::vector<char32_t>{U'i', U'I'}));
    EXPECT_EQ(groups.at(U'å'), (std::vector<char32_t>{U'å', U'Å', 0x212B}));
    // Members after the key in ascending order.
    EXPECT_EQ(groups.at(0x1C6), (std::vector<char32_t>{0x1C6, 0x1C4, 0x1C5}));
    EXPECT_EQ(groups.at(0x3C9), (std::vector<char32_t>{0x3C9, 0x3A9, 0x2126}));
    // Two-character lower-case mapping, no lower-case mapping, not a key.
    for (const char32_t c : {char32_t{0x130}, char32_t{U'1'}, char32_t{U'A'}, char32_t{0xFB00}}) {
        EXPECT_FALSE(groups.contains(c)) << static_cast<std::uint32_t>(c);
        for (const auto& [key, members] : groups) {
            // A is left out of this check because it is a member of a's group, though not a key.
            // U+0130 and the digit 1 must not occur in a group at all.
            if (c == 0x130 || c == U'1') {
                EXPECT_EQ(std::count(members.begin(), members.end(), c), 0)
                    << static_cast<std::uint32_t>(key);
            }
        }
    }
    for (const auto& [key, members] : groups) {
        // Fatal, because front() and begin() + 1 below need a filled vector. The key is skipped in
        // the sort check since it may be larger than the others, as with 0x1C6 before 0x1C4.
        ASSERT_GE(members.size(), 2U) << static_cast<std::uint32_t>(key);
        EXPECT_EQ(members.front(), key);
        EXPECT_TRUE(std::is_sorted(members.begin() + 1, members.end()))
            << static_cast<std::uint32_t>(key);
    }
}

TEST(RegexEcmaScriptTest, CaseClassOfOneCharacter) {
    // The argument may be any member of a group: K and the Kelvin sign give the same class, with
    // the lower-case key first.
    EXPECT_EQ(ecmascript_case_class(U'K', false), R"((?-i:[\x{6b}\x{4b}\x{212a}]))");
    EXPECT_EQ(ecmascript_case_class(0x212A, false), R"((?-i:[\x{6b}\x{4b}\x{212a}]))");
    EXPECT_EQ(ecmascript_case_class(U'I', false), R"((?-i:[\x{49}\x{69}\x{130}]))");
    EXPECT_EQ(ecmascript_case_class(U'I', true), R"((?-i:[\x{69}\x{49}]))");
    EXPECT_EQ(ecmascript_case_class(U'$', false), R"((?-i:[\x{24}]))");
    // Above U+FFFF: no group is built there, so the character stands alone.
    EXPECT_EQ(ecmascript_case_class(0x10400, false), R"((?-i:[\x{10400}]))");
    EXPECT_TRUE(ecmascript_has_case_variant(U'a'));
    EXPECT_TRUE(ecmascript_has_case_variant(0xDF));
    // True although U+0130 belongs to no group, since it is part of the culture-sensitive i set.
    // The function takes no culture flag, so under the invariant option the character is still
    // wrapped, as a class of one.
    EXPECT_TRUE(ecmascript_has_case_variant(0x130));
    EXPECT_FALSE(ecmascript_has_case_variant(U'1'));
    EXPECT_FALSE(ecmascript_has_case_variant(U'\u4e2d'));
}

TEST(RegexEcmaScriptTest, CaseGroupsAreBuiltOnceForAllThreads) {
    // Each thread writes its own element and the vector does not grow meanwhile, so no lock is
    // needed.
    std::vector<const void*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // `i` is captured by value, since the loop changes it while the thread may still be
        // running.
        threads.emplace_back([&seen, i] { seen[i] = &ecmascript_case_groups(); });
    }
    // Joining makes the threads' writes visible to this one, so `seen` may be read only after this
    // loop.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const void* table : seen) {
        EXPECT_EQ(table, &ecmascript_case_groups());
    }
}

#undef QM_W

}  // namespace
}  // namespace qm
