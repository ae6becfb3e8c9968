/*
 * Checks the code point sets below the regex translation: membership in sorted, inclusive ranges,
 * the word-character set, simple case folding, the closure of a set under that folding, and the
 * sets behind category and block names. The later tests build on the first one, since they look up
 * members through code_point_ranges_contain. Closure results are compared as whole range lists, so
 * their order and merging count as well as their members. Property sets are only sampled at chosen
 * code points.
 */
#include "core/text_actions/regex_code_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::regex_code_points_test {
namespace {

// The first two fold to the ASCII letters k and s, so closing those letters leaves ASCII. The two
// i forms fold to themselves and stay apart from plain i.
constexpr char32_t kKelvinSign = 0x212A;
constexpr char32_t kLongS = 0x17F;
constexpr char32_t kCapitalIWithDot = 0x130;
constexpr char32_t kDotlessI = 0x131;

// Both ends of a range are inclusive, so a single character is a range that starts and ends on it.
CodePointRanges single(char32_t c) {
    return {{c, c}};
}

TEST(CodePointRanges, ContainFindsEveryRangeAndItsEnds) {
    // Ranges are in ascending order with gaps between them. The cases probe both ends and the
    // direct neighbours: the backquote is 0x60, just before a, and the brace 0x7B, just after z.
    const CodePointRanges ranges = {{'a', 'c'}, {'x', 'z'}, {0x1F600, 0x1F600}};
    struct Case {
        char32_t c;
        bool contained;
    };
    for (const Case& c : std::vector<Case>{{0, false},
                                           {'`', false},
                                           {'a', true},
                                           {'b', true},
                                           {'c', true},
                                           {'d', false},
                                           {'w', false},
                                           {'x', true},
                                           {'z', true},
                                           {'{', false},
                                           {0x1F5FF, false},
                                           {0x1F600, true},
                                           {0x1F601, false},
                                           {0x10FFFF, false}}) {
        EXPECT_EQ(code_point_ranges_contain(ranges, c.c), c.contained)
            << std::hex << static_cast<std::uint32_t>(c.c);
    }
    EXPECT_FALSE(code_point_ranges_contain({}, 'a'));
    // The end is inclusive up to the last code point, 0x10FFFF.
    EXPECT_TRUE(code_point_ranges_contain({{0, 0x10FFFF}}, 0x10FFFF));
}

// The same four categories that `\w` is spelled with in a translated class: L, Mn, Nd and Pc.
TEST(CodePointRanges, WordCharactersAreLettersMarksDigitsAndConnectors) {
    struct Case {
        char32_t c;
        bool word;
    };
    // The false rows include near misses: U+0903 is a mark but a spacing one, U+2160 a number but
    // not a decimal digit, and U+200D a joiner that is_word_escape_char does accept.
    for (const Case& c : std::vector<Case>{
             {'a', true},
             {'Z', true},
             {0xE9, true},  // letters
             {0x4E2D, true},
             {0x2B0, true},  // Lo, Lm
             {0x301, true},  // Mn
             {'7', true},
             {0x663, true},  // Nd (ASCII, Arabic-Indic)
             {'_', true},
             {0x203F, true},  // Pc
             {' ', false},
             {'-', false},
             {0xB2, false},   // Zs, Pd, No
             {0x903, false},  // Mc
             {0x200D, false},
             {0x1F600, false},
             {0x2160, false}  // Cf, So, Nl
         }) {
        EXPECT_EQ(is_regex_word_character(c.c), c.word)
            << std::hex << static_cast<std::uint32_t>(c.c);
    }
}

TEST(CodePointRanges, WordCharactersAreBuiltOnceForAllThreads) {
    std::vector<const CodePointRanges*> seen(4, nullptr);
    std::vector<std::thread> threads;
    // Each thread stores to its own slot of a vector that keeps its size, and the slots are read
    // after the joins below.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &regex_word_characters(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const CodePointRanges* ranges : seen) {
        EXPECT_EQ(ranges, seen.front());
    }
    // Equal addresses say nothing about the contents, so one known member shows that the shared
    // set is filled.
    EXPECT_TRUE(code_point_ranges_contain(*seen.front(), 'q'));
}

// Simple folding maps one code point to one code point, so foldings that need two characters
// cannot be expressed and leave the input unchanged.
TEST(CodePointRanges, FoldingIsSimpleCaseFolding) {
    struct Case {
        char32_t c;
        char32_t folded;
    };
    // Folding a folded character changes nothing: a stays a, and both the capital and the final
    // sigma end at 0x3C3, which makes all three forms equal.
    for (const Case& c : std::vector<Case>{
             {'A', 'a'},
             {'a', 'a'},
             {kKelvinSign, 'k'},
             {kLongS, 's'},
             {0x3A3, 0x3C3},  // capital sigma
             {0x3C2, 0x3C3},  // final sigma
             {0x1E9E, 0xDF},  // capital sharp s folds to ß, not to "ss"
             {0xDF, 0xDF},
             {kCapitalIWithDot, kCapitalIWithDot},  // only a full (two-character) folding
             {kDotlessI, kDotlessI},
             {'1', '1'},
             {0x10400, 0x10428},  // Deseret, outside the basic plane
         }) {
        EXPECT_EQ(fold_regex_case(c.c), c.folded) << std::hex << static_cast<std::uint32_t>(c.c);
    }
}

TEST(CodePointRanges, CaseClosureAddsSimpleVariantsOnly) {
    struct Case {
        std::string_view label;
        CodePointRanges ranges;
        CodePointRanges closed;
    };
    // The Kelvin sign row shows that closure works from any member: it folds to k, and that brings
    // in K as well. For a-z the result is four ranges, as s and k add U+017F and U+212A. Sigma's
    // 0x3C2 and 0x3C3 are adjacent and come out as one range. In "A-Y and z" the variant Z joins
    // A-Y, and a-y joins z.
    const std::vector<Case> cases = {
        {"a-c", {{'a', 'c'}}, {{'A', 'C'}, {'a', 'c'}}},
        {"k gains the Kelvin sign",
         single('k'),
         {{'K', 'K'}, {'k', 'k'}, {kKelvinSign, kKelvinSign}}},
        {"Kelvin sign gains k and K",
         single(kKelvinSign),
         {{'K', 'K'}, {'k', 'k'}, {kKelvinSign, kKelvinSign}}},
        {"a-z",
         {{'a', 'z'}},
         {{'A', 'Z'}, {'a', 'z'}, {kLongS, kLongS}, {kKelvinSign, kKelvinSign}}},
        {"sigma", single(0x3C3), {{0x3A3, 0x3A3}, {0x3C2, 0x3C3}}},
        {"sharp s", single(0xDF), {{0xDF, 0xDF}, {0x1E9E, 0x1E9E}}},
        // Full folding would tie i to U+0130 and ß to "ss", and the two ligatures "ſt" and "st"
        // to each other; simple folding does not.
        {"i", single('i'), {{'I', 'I'}, {'i', 'i'}}},
        {"capital I with dot", single(kCapitalIWithDot), single(kCapitalIWithDot)},
        {"long s t ligature", single(0xFB05), single(0xFB05)},
        {"iota with dialytika and tonos", single(0x390), single(0x390)},
        {"digits", {{'0', '9'}}, {{'0', '9'}}},
        {"empty", {}, {}},
        {"everything", {{0, 0x10FFFF}}, {{0, 0x10FFFF}}},
        // Variants that touch a range are merged with it.
        {"A-Y and z",
         {{'A', 'Y'}, {'z', 'z'}},
         {{'A', 'Z'}, {'a', 'z'}, {kLongS, kLongS}, {kKelvinSign, kKelvinSign}}},
    };
    for (const Case& c : cases) {
        // Whole-list equality: a closure with the right members in split or unsorted ranges would
        // fail too.
        EXPECT_EQ(case_closed_ranges(c.ranges), c.closed) << c.label;
    }
}

TEST(CodePointRanges, PropertiesByCategoryAndBlock) {
    struct Case {
        std::string_view name;
        std::vector<char32_t> members;
        // Chosen close to the set, often just outside its edges, to catch a range that is too
        // wide.
        std::vector<char32_t> others;
    };
    // The Greek block runs from 0x370 to 0x3FF, so 0x36F and 0x400 are its outer neighbours, and
    // 0x1F00 lies in a separate block of extended Greek. A newline is a control character and so
    // not in Zs. U+0378 is unassigned and still has to be in C.
    const std::vector<Case> cases = {
        {"Lu", {'A', 0xC9, 0x3A3}, {'a', '1', 0x3C3}},
        {"L", {'a', 'A', 0x4E2D, 0x2B0}, {'1', '_', 0x301}},
        {"Nd", {'0', 0x663}, {'a', 0x2160}},
        {"C", {0x0, 0x7F, 0xE000, 0x378}, {'a', ' '}},  // Cc, Co and unassigned Cn
        {"Zs", {' ', 0x3000}, {'\n', 'a'}},
        {"IsGreek", {0x370, 0x3B1, 0x3FF}, {0x36F, 0x400, 0x1F00}},
        {"IsBasicLatin", {0x0, 'a', 0x7F}, {0x80}},
        {"IsGreekandCoptic", {0x3B1}, {'a'}},
        {"IsCJKUnifiedIdeographs", {0x4E2D}, {'a'}},
    };
    for (const Case& c : cases) {
        const auto ranges = regex_property_ranges(c.name);
        // Stops the test on a failed lookup, because the loops below read the ranges through
        // `*ranges`.
        ASSERT_TRUE(ranges.has_value()) << c.name << ": " << ranges.error();
        for (const char32_t member : c.members) {
            EXPECT_TRUE(code_point_ranges_contain(*ranges, member))
                << c.name << " " << std::hex << static_cast<std::uint32_t>(member);
        }
        for (const char32_t other : c.others) {
            EXPECT_FALSE(code_point_ranges_contain(*ranges, other))
                << c.name << " " << std::hex << static_cast<std::uint32_t>(other);
        }
    }
    // Category names are taken as .NET writes them; unknown blocks fail.
    for (const std::string_view name : {"lu", "Letter", "Foo", "Is", "IsNoSuchBlock", ""}) {
        // `Is` and `IsNoSuchBlock` have the form of a block name, but there is no set to return
        // for them. The empty name fails too rather than giving an empty set.
        EXPECT_FALSE(regex_property_ranges(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace qm::regex_code_points_test
