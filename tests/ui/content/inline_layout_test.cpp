// The inline-flow layout: lines, tokens and their wrapping, white space, boxes and their sizes,
// measured with the real text system so that positions are what the element draws.
#include "ui/content/inline_layout.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uikit/text_system.h"

namespace qm {
namespace {

InlineFragment text(std::string value) {
    return InlineTextFragment{std::nullopt, false, std::move(value)};
}
InlineFragment line_break() {
    return InlineLineBreak{};
}
// A chip that is not a placeholder. Its label may hold line breaks, which make the box higher.
InlineFragment chip(std::string label) {
    return InlineAtomicFragment{std::nullopt, false, InlineChipAtom{std::move(label), {}, false}};
}
// No picture is set, because the layout works from the width and height alone.
InlineFragment image(float width, float height) {
    InlineImageAtom atom;
    atom.width = width;
    atom.height = height;
    return InlineAtomicFragment{std::nullopt, false, atom};
}
InlineFragment swatch(std::string literal) {
    return InlineAtomicFragment{std::nullopt, false,
                                InlineSwatchAtom{std::move(literal), 0, 0, Rgba8{255, 0, 0, 255}}};
}

// A line as "piece|piece|[fragment]": text pieces by their text, boxes by their fragment.
std::string describe(const InlineLine& line) {
    // The separator shows where one piece ends and the next begins: "ab|cd" is two pieces and
    // "abcd" is one. Box numbers are fragment indices, so "[1]" is the second fragment.
    std::string out;
    for (const InlinePlacedItem& item : line.items) {
        if (!out.empty())
            out += "|";
        if (const auto* piece = std::get_if<InlineTextPiece>(&item))
            out += piece->text;
        else
            out += "[" + std::to_string(std::get<InlineAtomicPiece>(item).fragment) + "]";
    }
    return out;
}

std::vector<std::string> describe(const InlineLayout& layout) {
    std::vector<std::string> lines;
    for (const InlineLine& line : layout.lines)
        lines.push_back(describe(line));
    return lines;
}

class InlineLayoutTest : public ::testing::Test {
protected:
    // Measures at 13 px, the font size in style_. The two have to change together.
    float width_of(std::string_view value) { return measure_line_width(value, measure_, 13); }
    // Without a maximum height the limit is infinite, so every line is built.
    InlineLayout lay_out(const std::vector<InlineFragment>& fragments, float width,
                         bool preserve = false,
                         float max_height = std::numeric_limits<float>::infinity()) {
        return layout_inline_flow(fragments, style_, preserve, measure_, width, max_height);
    }
    // 13 * 1.35 = 17.55 px, the height of a line that holds only text.
    float line_height() const { return style_.font_size * style_.line_height; }

    // Members are initialised in the order they are declared, and measure_ is made from
    // text_system_, so text_system_ has to come first.
    uikit::TextSystem text_system_;
    InlineMeasure measure_{text_system_, uikit::Font{"DejaVu Sans"}};
    InlineFlowStyle style_{3, 0, 13, 1.35f};
};

TEST_F(InlineLayoutTest, CollapsesEveryAsciiWhiteSpaceRunToOneSpace) {
    // The run between a and b is a space, a tab, a carriage return, a line feed and a form feed,
    // and becomes one space. The runs at both ends shrink to one space as well and are not
    // removed.
    EXPECT_EQ(collapse_ascii_whitespace(" a \t\r\n\fb  "), " a b ");
    // The no-break space and the vertical tab come back unchanged.
    EXPECT_EQ(collapse_ascii_whitespace("a\u00A0\vb"), "a\u00A0\vb");  // not ASCII white space
    EXPECT_EQ(collapse_ascii_whitespace(""), "");
}

TEST_F(InlineLayoutTest, TextBlocksEndALineAtEveryBreakCharacter) {
    const float row = 10;
    // An empty text still takes one row, so an empty label keeps its height.
    EXPECT_EQ(measure_text_block("", measure_, 13, row).height, row);
    // The carriage return and the line feed each end a line here: "a", an empty line and "b" make
    // three rows.
    EXPECT_EQ(measure_text_block("a\r\nb", measure_, 13, row).height, 3 * row);
    EXPECT_EQ(measure_text_block("a\u2028b\u2029c\rd", measure_, 13, row).height, 4 * row);
    // The width is that of the widest line, not of the first or the last.
    EXPECT_FLOAT_EQ(measure_text_block("ab\nabcd", measure_, 13, row).width, width_of("abcd"));
}

// Lines of text fragments at a width given as the text that just fits on a line.
struct WrapCase {
    const char* name;
    // Each string becomes a fragment of its own, so a case can put a fragment border inside a
    // word.
    std::vector<std::string> texts;
    const char* fits;  // the width is the width of this text plus half a pixel
    bool preserve;
    std::vector<std::string> lines;
};

// GoogleTest finds this by name and uses it when it prints the parameter, so a failure shows the
// name of the case.
void PrintTo(const WrapCase& c, std::ostream* out) {
    *out << c.name;
}

class InlineWrapTest : public InlineLayoutTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(InlineWrapTest, BreaksLinesBetweenTokens) {
    const WrapCase& c = GetParam();
    std::vector<InlineFragment> fragments;
    for (const std::string& t : c.texts)
        fragments.push_back(text(t));
    // The extra half pixel keeps rounding in the measured width from pushing the last fitting
    // token to the next line.
    const InlineLayout layout = lay_out(fragments, width_of(c.fits) + 0.5f, c.preserve);
    EXPECT_EQ(describe(layout), c.lines);
}

// Each case gives a name, the texts, the text that sets the width, the white space flag and the
// expected lines. In "WrapsAtSpaces" the width holds "aa bb", so "cc" moves down and the space
// before it is dropped: "aa bb" and "cc". The names become part of the test names, so they have to
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tokens, InlineWrapTest,
    ::testing::Values(
        WrapCase{"Fits", {"aa bb cc"}, "aa bb cc", false, {"aa bb cc"}},
        WrapCase{"WrapsAtSpaces", {"aa bb cc"}, "aa bb", false, {"aa bb", "cc"}},
        WrapCase{
            "LeadingAndTrailingSpaceDropped", {"   aa bb   "}, "aa bb cc dd", false, {"aa bb"}},
        WrapCase{"PreservedSpaceStays", {"  aa  "}, "  aa    ", true, {"  aa  "}},
        // The space and the tab are two white space tokens; only the last one is kept.
        WrapCase{
            "OnlyTheLastWhiteSpaceTokenSurvives", {"aa \tbb"}, "aa \tbb cc", false, {"aa|\tbb"}},
        WrapCase{
            "OpeningParenthesisStaysWithTheWordAfterIt", {"ab (cd"}, "ab (", false, {"ab", "(cd"}},
        WrapCase{"CommaStaysWithTheWordBeforeIt", {"ab cd, e"}, "ab cd", false, {"ab", "cd, e"}},
        WrapCase{"FullStopStaysWithTheWordBeforeIt", {"ab cd."}, "ab cd", false, {"ab", "cd."}},
        WrapCase{"IdeographicFullStopStaysWithTheWordBeforeIt",
                 {"ab cd\u3002"},
                 "ab cd",
                 false,
                 {"ab", "cd\u3002"}},
        WrapCase{
            "NoBreakSpaceJoinsTwoWords", {"ab cd\u00A0ef"}, "ab cd", false, {"ab", "cd\u00A0ef"}},
        WrapCase{"NarrowNoBreakSpaceJoinsTwoWords",
                 {"ab cd\u202Fef"},
                 "ab cd",
                 false,
                 {"ab", "cd\u202Fef"}},
        // Adjacent fragments make one token but keep a piece each.
        WrapCase{
            "TwoFragmentsOneTokenTwoPieces", {"xx ", "ab", "cd"}, "xx ab", false, {"xx", "ab|cd"}},
        WrapCase{"PiecesOfOneFragmentMerge", {"aa bb", " cc"}, "aa bb cc", false, {"aa bb| cc"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(InlineLayoutTest, LineBreaksMakeLines) {
    const float L = line_height();
    // No fragments at all give no line and no height, unlike a single break, which gives two empty
    // lines.
    EXPECT_TRUE(lay_out({}, 100).lines.empty());
    EXPECT_EQ(lay_out({}, 100).height, 0);

    // A break ends the (empty) line before it; a trailing break leaves an empty last line.
    const InlineLayout one = lay_out({line_break()}, 100);
    ASSERT_EQ(one.lines.size(), 2u);
    EXPECT_FLOAT_EQ(one.lines[0].height, L);
    EXPECT_FLOAT_EQ(one.lines[1].y, L);
    EXPECT_FLOAT_EQ(one.height, 2 * L);

    EXPECT_EQ(describe(lay_out({text("a"), line_break()}, 100)),
              (std::vector<std::string>{"a", ""}));
    // The first break ends the line of "a" and the second ends an empty one, which leaves a blank
    // line before "b".
    EXPECT_EQ(describe(lay_out({text("a"), line_break(), line_break(), text("b")}, 100)),
              (std::vector<std::string>{"a", "", "b"}));
    const InlineLayout lines = lay_out({text("a"), line_break(), text("b")}, 100);
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines.lines[1].y, L);
    // Two lines of 17.55 px make 35.1. The break itself adds no height.
    EXPECT_FLOAT_EQ(lines.height, 2 * L);
}

TEST_F(InlineLayoutTest, AWidthOfZeroOrNanLaysOutAsOnePixel) {
    // NaN compares false with every number, so a plain test for less than one would let it
    // through. All three widths have to end up as 1.
    for (const float width : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const InlineLayout layout = lay_out({text("ab")}, width);
        EXPECT_EQ(layout.width, 1);
        // Each grapheme is wider than the line and still placed, one per line.
        EXPECT_EQ(describe(layout), (std::vector<std::string>{"a", "b"}));
        // The line reports the real width of its letter, so a caller can see that it is wider than
        // the layout.
        EXPECT_GT(layout.lines[0].width, 1);
    }
}

TEST_F(InlineLayoutTest, TrailingWhiteSpaceDoesNotCountInTheLineWidth) {
    // The layout does not collapse runs of white space itself, so the three spaces before the chip
    // stay three. Only those at the end of the line are left out.
    const InlineLayout layout = lay_out({text("aa bb   "), chip("x"), text("  ")}, 1000);
    ASSERT_EQ(layout.lines.size(), 1u);
    const InlineLayout trimmed = lay_out({text("aa bb")}, 1000);
    const auto& piece = std::get<InlineTextPiece>(layout.lines[0].items[0]);
    EXPECT_EQ(piece.text, "aa bb   ");  // white space before a box stays
    EXPECT_FLOAT_EQ(trimmed.lines[0].width, width_of("aa bb"));

    const InlineLayout preserved = lay_out({text("aa  ")}, 1000, true);
    // With white space preserved, the trailing spaces count in the width like any other text.
    EXPECT_FLOAT_EQ(preserved.lines[0].width, width_of("aa  "));
}

TEST_F(InlineLayoutTest, AnOverLongWordIsCutAtGraphemesFillingTheCurrentLineFirst) {
    // "é" written as e and a combining acute accent is one grapheme and is never split.
    const std::string word = "cde\u0301fghijklmnopqrstuvwxyz";
    // The width holds "ab " and the start of the long word up to f. The word is cut there instead
    // of moving whole to the next line, where it would not fit either.
    const float width = width_of("ab cde\u0301f") + 0.5f;
    const InlineLayout layout = lay_out({text("ab " + word)}, width);
    ASSERT_GE(layout.lines.size(), 3u);
    EXPECT_EQ(describe(layout.lines[0]), "ab cde\u0301f");
    std::string joined;
    for (const InlineLine& line : layout.lines) {
        const std::string shown = describe(line);
        EXPECT_FALSE(shown.starts_with("\u0301")) << shown;
        // The small allowance is for rounding when widths are added up.
        EXPECT_LE(line.width, width + 0.001f);
        // Everything comes from one fragment, so describe puts no separator into a line and the
        // joined lines can be compared with the input. The comparison shows that cutting neither
        // loses nor repeats a letter.
        joined += shown;
    }
    EXPECT_EQ(joined, "ab " + word);
}

TEST_F(InlineLayoutTest, AtomicBoxesAreNeverSplitAndOverflowAlone) {
    const InlineLayout layout =
        lay_out({text("ab"), chip("a rather long label"), text("cd")}, width_of("ab cd") + 0.5f);
    // The chip is wider than the line, so it gets a line of its own. The text before and after it
    // is not pulled onto that line.
    EXPECT_EQ(describe(layout), (std::vector<std::string>{"ab", "[1]", "cd"}));
    EXPECT_GT(layout.lines[1].width, layout.width);
}

TEST_F(InlineLayoutTest, BoxSizesByKind) {
    // An image 400 px wide in a layout 200 px wide: scaled by 192/400 with 8 px of room.
    const InlineLayout picture = lay_out({image(400, 100)}, 200);
    const auto& scaled = std::get<InlineAtomicPiece>(picture.lines[0].items[0]);
    // 200 - 8 = 192 px are left for the picture and 192 / 400 = 0.48, so it is 192 by 48. The 8 px
    // of room make the box 200 wide again.
    EXPECT_FLOAT_EQ(scaled.width, 200);
    EXPECT_FLOAT_EQ(scaled.height, 48);
    // Images never grow.
    const InlineAtomicPiece small =
        std::get<InlineAtomicPiece>(lay_out({image(20, 10)}, 200).lines[0].items[0]);
    // The picture keeps its 20 px, and the same 8 px of room give 28. The room is added to the
    // width only, so the height stays 10.
    EXPECT_FLOAT_EQ(small.width, 28);
    EXPECT_FLOAT_EQ(small.height, 10);

    // A chip is its label (12 px, 16.2 px lines) with 8 px on each side and 2 above and below.
    const InlineAtomicPiece one =
        std::get<InlineAtomicPiece>(lay_out({chip("tag")}, 200).lines[0].items[0]);
    // One line of 12 * 1.35 = 16.2 px plus 2 px above and below makes 20.2.
    EXPECT_NEAR(one.height, 20.2f, 1e-4);
    EXPECT_FLOAT_EQ(one.width, measure_line_width("tag", measure_, 12) + 16);
    const InlineAtomicPiece three =
        std::get<InlineAtomicPiece>(lay_out({chip("a\r\nb")}, 200).lines[0].items[0]);
    // The label's break pair counts as two breaks, so there are three lines: 3 * 16.2 + 4 = 52.6
    // px.
    EXPECT_NEAR(three.height, 3 * 16.2f + 4, 1e-4);

    // A swatch is its text plus 16 px, one line high, or as many lines as its text wraps to.
    const InlineAtomicPiece colour =
        std::get<InlineAtomicPiece>(lay_out({swatch("#ff0000")}, 200).lines[0].items[0]);
    EXPECT_FLOAT_EQ(colour.width, width_of("#ff0000") + 16);
    EXPECT_FLOAT_EQ(colour.height, line_height());
    // Beside the 16 px there is room for about five of the 14 characters, so the literal needs at
    // least three lines.
    const InlineLayout narrow = lay_out({swatch("rgb(255, 0, 0)")}, width_of("rgb(2") + 16);
    const auto& wrapped = std::get<InlineAtomicPiece>(narrow.lines[0].items[0]);
    // Once its text wraps, the box takes the whole width of the layout.
    EXPECT_FLOAT_EQ(wrapped.width, narrow.width);
    EXPECT_GE(wrapped.height, 3 * line_height());
}

TEST_F(InlineLayoutTest, ItemsAreCentredOnTheTallestOfTheLine) {
    const InlineLayout layout = lay_out({text("ab "), chip("a\nb")}, 1000);
    ASSERT_EQ(layout.lines.size(), 1u);
    const InlineLine& line = layout.lines[0];
    const auto& piece = std::get<InlineTextPiece>(line.items[0]);
    const auto& box = std::get<InlineAtomicPiece>(line.items[1]);
    // The chip has two lines, 2 * 16.2 + 4 = 36.4 px, and sets the height of the line. The text,
    // 17.55 px high, then starts at (36.4 - 17.55) / 2 = 9.425.
    EXPECT_FLOAT_EQ(line.height, box.height);
    EXPECT_FLOAT_EQ(box.y, 0);
    EXPECT_FLOAT_EQ(piece.height, line_height());
    EXPECT_FLOAT_EQ(piece.y, (box.height - line_height()) / 2);
    // The space after "ab" is part of the piece's width, so the box starts after it.
    EXPECT_FLOAT_EQ(box.x, piece.width);
}

TEST_F(InlineLayoutTest, TextAfterABoxIsMeasuredAfresh) {
    const InlineLayout layout = lay_out({text("ab"), chip("x"), text("cd")}, 1000);
    const InlineLine& line = layout.lines[0];
    const auto& after = std::get<InlineTextPiece>(line.items[2]);
    // The width is that of "cd" alone, with nothing of the text before the box in it.
    EXPECT_FLOAT_EQ(after.width, width_of("cd"));
    EXPECT_EQ(after.fragment, 2u);
    // Start and end are byte offsets into the piece's own fragment, so they begin at 0 again after
    // the box.
    EXPECT_EQ(after.start, 0u);
    EXPECT_EQ(after.end, 2u);
}

TEST_F(InlineLayoutTest, NoLineIsBuiltBelowTheMaximumHeight) {
    std::vector<InlineFragment> fragments;
    for (int i = 0; i < 50; ++i) {
        fragments.push_back(text("line " + std::to_string(i)));
        fragments.push_back(line_break());
    }
    const InlineLayout full = lay_out(fragments, 300);
    const float limit = 2 * line_height();
    const InlineLayout bounded = lay_out(fragments, 300, false, limit);
    ASSERT_EQ(bounded.lines.size(), 2u);
    // The limit only stops the building of lines. Those that are built are the same as without it.
    EXPECT_EQ(bounded.lines[0], full.lines[0]);
    EXPECT_EQ(bounded.lines[1], full.lines[1]);
    EXPECT_GT(bounded.height, limit + 0.001f);  // still says that more follows

    // Content that ends exactly at the limit is not taken for more.
    const InlineLayout exact = lay_out({text("a"), line_break(), text("b")}, 300, false, limit);
    // Two lines of 17.55 px fill the limit of 35.1 exactly. A height above the limit is the sign
    // for hidden content, so it must not go over here.
    EXPECT_FLOAT_EQ(exact.height, limit);
}

TEST_F(InlineLayoutTest, AOneMebibyteWordLaysOutOnlyTheLinesThatShow) {
    // 1048576 letters without a place to break. Measuring the word as a whole before cutting it
    // would be very slow, so the limit has to stop the work early.
    const std::string word(std::size_t{1} << 20, 'x');
    const float limit = 3 * line_height();
    const InlineLayout layout = lay_out({text("ab " + word)}, 200, false, limit);
    ASSERT_EQ(layout.lines.size(), 3u);
    // The word starts on the line of "ab " and fills it, as over-long words do without a limit
    // too.
    EXPECT_EQ(describe(layout.lines[0]).substr(0, 3), "ab ");
    for (const InlineLine& line : layout.lines)
        EXPECT_LE(line.width, 200.001f);
    EXPECT_GT(layout.height, limit);
}

TEST_F(InlineLayoutTest, VisualLinesAndGraphemePrefixes) {
    const float limit = width_of("abc") + 0.5f;
    const std::vector<InlineTextRange> lines =
        split_visual_lines("abcdef\r\n\u2028x", measure_, 13, limit);
    // The offsets are bytes. "abcdef" is cut into 0-3 and 3-6 by its width. The carriage return
    // and line feed at 6 and 7 end one line together, which leaves an empty line at 8. U+2028
    // takes the three bytes 8 to 10, so "x" is 11-12. measure_text_block, in contrast, counts the
    // pair as two breaks.
    EXPECT_EQ(lines, (std::vector<InlineTextRange>{{0, 3}, {3, 6}, {8, 8}, {11, 12}}));
    EXPECT_EQ(fit_grapheme_prefix("abcdef", measure_, 13, limit), 3u);
    // Nothing fits in half a pixel, so the prefix is empty. A caller that cuts a text in a loop
    // has to take at least one grapheme itself, or it would not move on.
    EXPECT_EQ(fit_grapheme_prefix("abcdef", measure_, 13, 0.5f), 0u);
    // The combining accent has no width of its own but is never cut from its letter.
    EXPECT_EQ(fit_grapheme_prefix("ae\u0301f", measure_, 13, width_of("a") + 0.1f), 1u);
    // The result is a byte count: a and e take one byte each and the accent two, so "ae" with its
    // accent is 4.
    EXPECT_EQ(fit_grapheme_prefix("ae\u0301f", measure_, 13, width_of("ae") + 0.1f), 4u);
}

}  // namespace
}  // namespace qm
