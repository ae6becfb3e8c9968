/*
 * Checks the CSS colour functions against tables of literal inputs: trimming, parsing one colour,
 * finding colours in running text, the same search cut into segments, and a text that as a whole
 * is one colour. Most tables run through a loop that prints the input, so a failing row names
 * itself. Offsets are byte offsets into the argument, with the end one past the last byte. A
 * literal and its colour are separate results: the finders can return a literal that has the right
 * shape and yet no colour.
 */
#include "ui/content/content_colors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/content/content_test_values.h"

namespace qm {

// Lives in qm, not in the unnamed namespace, because GoogleTest reaches it by argument-dependent
// lookup, which does not search an unnamed namespace. The int{} conversions make the channels
// print as numbers; 8-bit values would otherwise go out as characters.
std::ostream& operator<<(std::ostream& out, const Rgba8& c) {
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a}
               << ")";
}

std::ostream& operator<<(std::ostream& out, const ColorLiteral& literal) {
    out << "`" << literal.text << "` " << literal.start << ".." << literal.end << " ";
    if (literal.color) {
        return out << *literal.color;
    }
    return out << "no colour";
}

namespace {

struct ColorCase {
    std::string_view text;
    std::optional<Rgba8> color;
};

constexpr std::optional<Rgba8> kNoColor = std::nullopt;

using test::rgba;

// Every row shares one source line, so the streamed text is what identifies a failure. EXPECT
// rather than ASSERT lets the rows after a failing one still run.
void expect_colors(const std::vector<ColorCase>& cases) {
    for (const ColorCase& c : cases) {
        EXPECT_EQ(parse_css_color(c.text), c.color) << "text: `" << c.text << "`";
    }
}

TEST(ContentColors, TrimsUnicodeWhiteSpaceAndTheByteOrderMarkButNotNextLine) {
    EXPECT_EQ(trim_whitespace_and_bom("\xEF\xBB\xBF \t#fff\xE3\x80\x80\n"), "#fff");
    // The escapes are UTF-8: U+00A0 and U+202F in front, U+2028 behind. The plain space between x
    // and y stays, since only the two ends are trimmed.
    EXPECT_EQ(trim_whitespace_and_bom("\xC2\xA0\xE2\x80\xAFx y\xE2\x80\xA8"), "x y");
    EXPECT_EQ(trim_whitespace_and_bom("\xC2\x85x\xC2\x85"), "\xC2\x85x\xC2\x85");
    // White space and the byte-order mark are mixed here, so trimming one kind first and then the
    // other once would leave something over.
    EXPECT_EQ(trim_whitespace_and_bom(" \xEF\xBB\xBF\v\f "), "");
    // A view into the argument, not a copy.
    const std::string_view text = "  abc ";
    EXPECT_EQ(trim_whitespace_and_bom(text).data(), text.data() + 2);
}

// Three digits are doubled one by one: f, 8, 0 become ff, 88, 00, which is 255, 136, 0. Eight
// digits carry alpha last, 0x80 being 128. Four and five digits are refused.
TEST(ContentColors, HexForms) {
    expect_colors({
        {"#f80", rgba(255, 136, 0)},
        {"#FF880080", rgba(255, 136, 0, 128)},
        {"#aBcDeF", rgba(0xAB, 0xCD, 0xEF)},
        {"\xEF\xBB\xBF#000", rgba(0, 0, 0)},
        {"  #ffffff  ", rgba(255, 255, 255)},
        {"#f808", kNoColor},  // #rgba is not a CSS colour here
        {"#ggg", kNoColor},
        {"#fffff", kNoColor},
        {"#", kNoColor},
        {"   ", kNoColor},
        {"", kNoColor},
        {"red", kNoColor},  // names belong to the HTML colour parser
    });
}

// Channels clamp to 0..255 and halves round up: 50% of 255 is 127.5 and gives 128, and an alpha of
// 0.25 is 63.75 and gives 64. The separator decides what else is allowed: "none", mixed units and
// "/" before alpha belong to the space syntax and fail with commas. A CSS comment separates values
// as white space does.
TEST(ContentColors, RgbForms) {
    expect_colors({
        {"rgb(255 128 0 / 50%)", rgba(255, 128, 0, 128)},
        {"rgba(100%, 50%, 0%, 0.25)", rgba(255, 128, 0, 64)},
        {"rgb(100%, 128, 0)", kNoColor},  // mixed units in comma syntax
        {"rgb(100% 128 0)", rgba(255, 128, 0)},
        {"rgb(300, -20, 127.5)", rgba(255, 0, 128)},
        {"rgba(0, 0, 0, 1.5)", rgba(0, 0, 0, 255)},
        {"rgba(0, 0, 0, -1)", rgba(0, 0, 0, 0)},
        {"rgb(1e2, 2.5e1, .5)", rgba(100, 25, 1)},
        {"rgb(+1.25e+2, 007, 0)", rgba(125, 7, 0)},
        {"rgb(1., 2, 3)", kNoColor},
        {"rgb(1e, 2, 3)", kNoColor},
        {"rgb(1.2.3, 2, 3)", kNoColor},
        {"rgb(inf, 2, 3)", kNoColor},
        {"rgb(1e400, 2, 3)", kNoColor},
        {"rgb(1e-400, 2, 3)", rgba(0, 2, 3)},  // too small is zero, not an error
        {"rgb(1 2 3 4)", kNoColor},
        {"rgb(1, 2)", kNoColor},
        {"rgb(1, 2, 3, 4, 5)", kNoColor},
        {"rgba(1, 2, 3)", rgba(1, 2, 3)},
        {"rgb(1, 2, 3, 0.5)", rgba(1, 2, 3, 128)},
        {"rgb(1 2 3 / none)", rgba(1, 2, 3, 0)},
        {"rgb(1, 2, 3, none)", kNoColor},
        {"rgb(none 0 0)", rgba(0, 0, 0)},
        {"rgb(none, 0, 0)", kNoColor},
        {"rgb(1, 2, 3 / 0.5)", kNoColor},
        {"rgb(1 2 3 / 0.5 / 1)", kNoColor},
        {"rgb(1 2 3 /)", kNoColor},
        {"rgb(1 2 3 / 50%%)", kNoColor},
        {"rgb(% 2 3)", kNoColor},
        {"rgb(none% 2 3)", kNoColor},
        {"rgb(/* note */ 1, 2, 3)", rgba(1, 2, 3)},
        {"rgb(1/**/2/**/3)", rgba(1, 2, 3)},
        {"rgb(1, 2, 3 /* open)", kNoColor},
        {"RGB(1,2,3)", rgba(1, 2, 3)},
        {"rgb (1,2,3)", kNoColor},
        {"rgb(1,2,3", kNoColor},
        {"rgb()", kNoColor},
        {"rgb(1\v2\v3)", kNoColor},  // vertical tab is not CSS white space
        {"rgb(1\t2\n3)", rgba(1, 2, 3)},
    });
}

// All hue units reduce to one turn: 0.5turn, 200grad and pi rad are 180 degrees, and -120 wraps to
// 240, blue. For hsl(30, 50%, 60%) the chroma is 0.4 and the base 0.4, so the channels are 0.8,
// 0.6 and 0.4 of 255: 204, 153, 102. Saturation and lightness without "%" pass only in the space
// syntax.
TEST(ContentColors, HslForms) {
    expect_colors({
        {"Hsl(0 100% 50%)", rgba(255, 0, 0)},
        {"hsl(120deg 100% 25%)", rgba(0, 128, 0)},
        {"hsl(120 100 50)", rgba(0, 255, 0)},
        {"hsl(120, 100, 50)", kNoColor},
        {"hsl(0.5turn, 100%, 50%)", rgba(0, 255, 255)},
        {"hsl(200grad 100% 50%)", rgba(0, 255, 255)},
        {"hsl(180, 100%, 50%)", rgba(0, 255, 255)},
        {"hsl(3.141592653589793rad 100% 50%)", rgba(0, 255, 255)},
        {"hsl(-120, 100%, 50%)", rgba(0, 0, 255)},
        {"hsl(30, 50%, 60%)", rgba(204, 153, 102)},
        {"hsl(720 100% 50%)", rgba(255, 0, 0)},
        {"hsla(0, 0%, 100%, 0.5)", rgba(255, 255, 255, 128)},
        {"hsl(none 0% 0%)", rgba(0, 0, 0)},
        {"hsl(90% 50% 50%)", kNoColor},        // no percentage hue
        {"hsl(1e308turn 50% 50%)", kNoColor},  // infinite after scaling
        {"hsl(10grads 50% 50%)", kNoColor},
        {"hsl(0 200% -5%)", rgba(0, 0, 0)},  // saturation and lightness clamp to 0..1
    });
}

TEST(ContentColors, FindsLiteralsInRunningText) {
    struct Case {
        std::string_view text;
        std::vector<ColorLiteral> literals;
    };
    // A hex literal must not run on into a letter, digit or underscore, while a following Chinese
    // character ends it. What stands before does not matter, as in "abc#fff" and "xrgb(". A closed
    // function with unreadable arguments is still reported, without a colour; an unclosed one is
    // not.
    const std::vector<Case> cases{
        {"abc#fff;", {{"#fff", 3, 7, rgba(255, 255, 255)}}},
        {"#fffx", {}},
        {"#fff_", {}},
        {"#abcd", {}},
        {"#abcdef12 and #12345678x", {{"#abcdef12", 0, 9, rgba(0xAB, 0xCD, 0xEF, 0x12)}}},
        {"#fff\xE4\xB8\xAD", {{"#fff", 0, 4, rgba(255, 255, 255)}}},
        {"xrgb(1,2,3)", {{"rgb(1,2,3)", 1, 11, rgba(1, 2, 3)}}},
        {"rgb(1,2 and 3) and more", {{"rgb(1,2 and 3)", 0, 14, std::nullopt}}},
        {"rgb(1,2,3", {}},
        {"\xE4\xB8\xAD hsl(0 100% 50%) #000",
         {{"hsl(0 100% 50%)", 4, 19, rgba(255, 0, 0)}, {"#000", 20, 24, rgba(0, 0, 0)}}},
        // The literal ends at the first ")", nesting is not considered.
        {"rgb(rgb(1,2,3))", {{"rgb(rgb(1,2,3)", 0, 14, std::nullopt}}},
        {"##fff", {{"#fff", 1, 5, rgba(255, 255, 255)}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_color_literals(c.text), c.literals) << "text: `" << c.text << "`";
    }
}

TEST(ContentColors, AnUnclosedFunctionRepeatedOverAMegabyteLineFindsOnlyTheClosedOnes) {
    // Every "rgb(" would search the rest of the line for ")" if the search were not shared;
    // the result must still be exact: nothing, then the one literal closed at the end.
    std::string line;
    line.reserve(1 << 20);
    while (line.size() < (1 << 20)) {
        line += "rgb(";
    }
    EXPECT_TRUE(find_color_literals(line).empty());
    const std::size_t size = line.size();
    line += "1,2,3) #abc";
    const auto literals = find_color_literals(line);
    ASSERT_EQ(literals.size(), 2U);
    EXPECT_EQ(literals[0].start, 0U);
    // The first "rgb(" takes everything up to the only ")", six bytes after the repeated part, so
    // the inner "rgb(" texts give no literals of their own. Its arguments are not numbers, hence
    // no colour.
    EXPECT_EQ(literals[0].end, size + 6);
    EXPECT_FALSE(literals[0].color.has_value());
    EXPECT_EQ(literals[1].text, "#abc");
    EXPECT_EQ(literals[1].color, rgba(0xAA, 0xBB, 0xCC));
}

TEST(ContentColors, SegmentsSplitTheScanAtTheirBoundaries) {
    struct Case {
        std::string_view text;
        std::vector<std::size_t> offsets;
        std::vector<ColorLiteral> literals;
    };
    // Cutting "#ffffff" at 4 leaves "#fff", complete in its segment, and "ff", which has no "#".
    // Cutting "rgb(1,2,3)" at 5 leaves neither half with both the name and the ")". Reported
    // offsets still count from the start of the whole text.
    const std::vector<Case> cases{
        // A boundary inside a literal: each side is scanned alone.
        {"#ffffff", {4}, {{"#fff", 0, 4, rgba(255, 255, 255)}}},
        {"rgb(1,2,3)", {5}, {}},
        // Offsets beyond the text or inside a character are ignored.
        {"\xE4\xB8\xAD#abc", {1, 2, 99}, {{"#abc", 3, 7, rgba(0xAA, 0xBB, 0xCC)}}},
        // Repeated and unordered offsets make no empty segments or duplicates.
        {"#000 rgb(1,2,3)",
         {5, 0, 5, 15, 15},
         {{"#000", 0, 4, rgba(0, 0, 0)}, {"rgb(1,2,3)", 5, 15, rgba(1, 2, 3)}}},
        {"a#fff", {1}, {{"#fff", 1, 5, rgba(255, 255, 255)}}},
        {"", {0, 3}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_color_literals_in_segments(c.text, c.offsets), c.literals)
            << "text: `" << c.text << "`";
    }
}

TEST(ContentColors, WholeTextColor) {
    struct Case {
        std::string_view text;
        std::optional<ColorLiteral> literal;
    };
    // Three outcomes are kept apart: no literal, a literal with a colour, and a literal without
    // one, as for "rgb(1,2)". White space is trimmed only outside, so a space after a comma rules
    // the text out. Offsets refer to the untrimmed text: two leading spaces make the first match
    // 2..12.
    const std::vector<Case> cases{
        {"  rgb(1,2,3)\n", ColorLiteral{"rgb(1,2,3)", 2, 12, rgba(1, 2, 3)}},
        {"rgb(1, 2, 3)", std::nullopt},
        {"rgb(1,2)", ColorLiteral{"rgb(1,2)", 0, 8, std::nullopt}},
        {"\xEF\xBB\xBF#ABC", ColorLiteral{"#ABC", 3, 7, rgba(0xAA, 0xBB, 0xCC)}},
        {"#abcd", std::nullopt},
        {"#abc x", std::nullopt},
        {"rgb(1,\xC2\xA0"
         "2,3)",
         std::nullopt},
        {"hsl(0,100%,50%)", ColorLiteral{"hsl(0,100%,50%)", 0, 15, rgba(255, 0, 0)}},
        {"rgb(1,2,3)x", std::nullopt},
        {"   ", std::nullopt},
        {"red", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_whole_text_color(c.text), c.literal) << "text: `" << c.text << "`";
    }
}

}  // namespace
}  // namespace qm
