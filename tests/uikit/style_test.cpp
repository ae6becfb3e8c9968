/*
 * Checks styling as plain values: colours, backgrounds, text styles and the chained builder
 * methods. Nothing is laid out or drawn; a test builds a value and compares it with the one it
 * expects. Builder calls write into a Style, whose text member is a refinement in which a field
 * may be unset. refine_text_style lays such a refinement over a complete TextStyle, and
 * merge_text_refinements combines two of them first. The tests share no state, so they can run in
 * any order.
 */
#include "uikit/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/uikit/styled_box.h"
#include "uikit/color.h"
#include "uikit/styled.h"

namespace qm::uikit {
namespace {

// Hex digits as the colour components they stand for.
Rgba bytes(int r, int g, int b, int a) {
    // The cast comes before the division because integer division would turn every component below
    // 255 into 0. Dividing by 255 rather than 256 makes 0xff exactly 1.0, which is what kWhite
    // holds.
    return {static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255,
            static_cast<float>(a) / 255};
}

TEST(Color, ParsesSixAndEightDigitHexInEitherCase) {
    // Six digits leave the alpha out and mean opaque, hence the 255; with eight digits the last
    // pair is the alpha.
    EXPECT_EQ(parse_hex_color("#FF8000"), bytes(255, 128, 0, 255));
    EXPECT_EQ(parse_hex_color("#ff8000"), bytes(255, 128, 0, 255));
    EXPECT_EQ(parse_hex_color("#1a2B3c80"), bytes(0x1a, 0x2b, 0x3c, 0x80));
    EXPECT_EQ(parse_hex_color("#00000000"), kTransparent);
    EXPECT_EQ(parse_hex_color("#FFFFFF"), kWhite);
}

TEST(Color, RejectsAnythingButHashAndSixOrEightHexDigits) {
    // Wrong digit counts sit on both sides of the accepted six and eight. "#+F8000" and "#0xFF80"
    // have the right total length, so a length check followed by a number parser that takes signs
    // or a 0x prefix would let them through.
    for (std::string text :
         {"", "#", "FF8000", "#FFF", "#FF800", "#FF80000", "#FF8000000", "#GG0000", "#FF 800",
          "#FF8000 ", " #FF8000", "#+F8000", "#0xFF80", "rgb(1,2,3)"}) {
        // The quotes make the empty string and stray spaces visible in a failure message.
        EXPECT_EQ(parse_hex_color(text), std::nullopt) << "\"" << text << "\"";
    }
}

TEST(Color, HexConstructorsAndByteRoundTrip) {
    // The lowest byte is blue for rgb and alpha for rgba, so the two take differently shifted
    // numbers for the same colour.
    EXPECT_EQ(rgb(0x336699), bytes(0x33, 0x66, 0x99, 255));
    EXPECT_EQ(rgba(0x33669980), bytes(0x33, 0x66, 0x99, 0x80));
    // Every byte must survive the trip to a float and back. Truncating on the way back could lose
    // one whenever the product with 255 falls just short of the whole number.
    for (std::uint32_t value : {0x00000000u, 0xffffffffu, 0x12345678u, 0x80ff01feu}) {
        EXPECT_EQ(to_rgba8(rgba(value)), value);
    }
    EXPECT_EQ(to_rgba8(*parse_hex_color("#1A2B3C")), 0x1a2b3cffu);
}

TEST(Color, ByteConversionClampsOutOfRangeComponents) {
    // 2.0 clamps to ff and -1.0 to 00, while 0.5 gives 127.5 and rounds up to 0x80.
    EXPECT_EQ(to_rgba8({2.0f, -1.0f, 0.5f, 1.0f}), 0xff0080ffu);
    // NaN fails every ordered comparison, so a clamp can let it slip through, and casting it to an
    // integer is undefined. It has to come out as 0.
    EXPECT_EQ(to_rgba8({std::nanf(""), 0, 0, 1}), 0x000000ffu);
}

TEST(Color, BackgroundOpacityScalesEveryColour) {
    Background solid = solid_background(rgba(0x10203040));
    // Only the alpha is multiplied; the colour components are not premultiplied by it.
    EXPECT_EQ(solid.opacity(0.5f).solid,
              (Rgba{solid.solid.r, solid.solid.g, solid.solid.b, solid.solid.a * 0.5f}));
    Background gradient = linear_gradient(90, {kBlack, 0}, {kWhite, 1});
    Background faded = gradient.opacity(0.25f);
    EXPECT_EQ(faded.kind, Background::Kind::LinearGradient);
    EXPECT_EQ(faded.angle, 90);
    // The alpha goes from 1 to 0.25 in both stops, while their positions and the angle carry over.
    EXPECT_EQ(faded.from, (ColorStop{{0, 0, 0, 0.25f}, 0}));
    EXPECT_EQ(faded.to, (ColorStop{{1, 1, 1, 0.25f}, 1}));
}

TEST(Color, TransparencyOfBackgrounds) {
    EXPECT_TRUE(solid_background(kTransparent).is_transparent());
    EXPECT_FALSE(solid_background(kBlack).is_transparent());
    EXPECT_TRUE(linear_gradient(0, {kTransparent, 0}, {kTransparent, 1}).is_transparent());
    // One visible stop is enough to make the whole gradient visible.
    EXPECT_FALSE(linear_gradient(0, {kTransparent, 0}, {kWhite, 1}).is_transparent());
    // The components stay white here and only the alpha is 0, so transparency has to be judged by
    // alpha and not by equality with kTransparent.
    EXPECT_TRUE(solid_background(kWhite).opacity(0).is_transparent());
}

TEST(TextStyle, RefinementReplacesOnlyTheFieldsItSets) {
    TextStyle base;
    // These fields are not in the refinement; they are given values so that losing one would show
    // in the comparison.
    base.background = kWhite;
    base.underline = UnderlineStyle{kBlack, 1, false};
    base.line_clamp = 3;
    TextStyleRefinement refinement;
    refinement.font_size = 12;
    refinement.font_weight = FontWeight::Bold;
    refinement.color = rgb(0xff0000);
    TextStyle refined = refine_text_style(base, refinement);

    // Starting from a copy of the base makes the comparison cover the untouched fields as well.
    TextStyle expected = base;
    expected.font_size = 12;
    expected.font.weight = FontWeight::Bold;
    expected.color = rgb(0xff0000);
    EXPECT_EQ(refined, expected);
    EXPECT_EQ(refine_text_style(base, {}), base);
}

TEST(TextStyle, RefinementCanClearInheritedOptionalFields) {
    TextStyle base;
    base.background = kWhite;
    base.underline = UnderlineStyle{kBlack, 1, false};
    base.strikethrough = StrikethroughStyle{kBlack, 1};
    base.line_clamp = 2;
    TextStyleRefinement refinement;
    // The field is an optional inside an optional: the outer one says whether the refinement sets
    // it, the inner one holds the value, here "none". Assigning std::nullopt directly would empty
    // the outer level and so inherit the white background.
    refinement.background = std::optional<Rgba>{};
    refinement.underline = std::optional<UnderlineStyle>{};
    refinement.strikethrough = std::optional<StrikethroughStyle>{};
    refinement.line_clamp = std::optional<std::uint32_t>{};
    TextStyle refined = refine_text_style(base, refinement);
    EXPECT_EQ(refined.background, std::nullopt);
    EXPECT_EQ(refined.underline, std::nullopt);
    EXPECT_EQ(refined.strikethrough, std::nullopt);
    EXPECT_EQ(refined.line_clamp, std::nullopt);
}

TEST(TextStyle, MergedRefinementsLetTheLaterWinFieldByField) {
    TextStyleRefinement outer;
    outer.font_family = "DejaVu Sans";
    outer.font_size = 14;
    outer.color = kBlack;
    outer.background = kWhite;
    TextStyleRefinement inner;
    inner.font_size = 10;
    inner.align = TextAlign::Right;
    inner.background = std::optional<Rgba>{};  // no background here, whatever the parent says

    TextStyleRefinement merged = merge_text_refinements(outer, inner);
    EXPECT_EQ(merged.font_family, "DejaVu Sans");
    EXPECT_EQ(merged.font_size, 10.0f);
    EXPECT_EQ(merged.color, kBlack);
    EXPECT_EQ(merged.align, TextAlign::Right);
    // This checks the outer level, that the merge still sets the field; the next line checks that
    // the value set is "none". It must be an ASSERT, as the dereference needs a value.
    ASSERT_TRUE(merged.background.has_value());
    EXPECT_EQ(*merged.background, std::nullopt);

    // Refining by the merge equals refining by each in turn.
    TextStyle base;
    EXPECT_EQ(refine_text_style(base, merged),
              refine_text_style(refine_text_style(base, outer), inner));
    EXPECT_EQ(merge_text_refinements(outer, {}), outer);
    EXPECT_TRUE(merge_text_refinements({}, {}).is_empty());
}

using test_support::StyledBox;

TEST(Styled, ChainsOnTemporariesAndNamedElements) {
    // The result is kept as a value because the StyledBox that starts the chain dies at the end of
    // this statement.
    StyledBox chained = StyledBox{}.flex().flex_col().gap(px(4)).p(px(8)).bg(rgb(0x202020));
    EXPECT_EQ(chained.s.flex_direction, FlexDirection::Column);
    EXPECT_EQ(chained.s.gap, (Size{4, 4}));
    EXPECT_EQ(chained.s.padding, Edges<Length>::all(px(8)));
    EXPECT_EQ(chained.s.background, solid_background(rgb(0x202020)));

    StyledBox named;
    named.w(px(10)).h_full();
    named.absolute().top(px(-2)).left(percent(50));
    EXPECT_EQ(named.s.width, px(10));
    EXPECT_EQ(named.s.height, full());
    EXPECT_EQ(named.s.position, Position::Absolute);
    EXPECT_EQ(named.s.inset.top, px(-2));
    // percent(50) is stored as the fraction 0.5.
    EXPECT_EQ(named.s.inset.left, relative(0.5f));
    EXPECT_TRUE(named.s.inset.right.is_auto());
}

TEST(Styled, FlexShorthandsSetGrowShrinkAndBasis) {
    Style one = StyledBox{}.flex_1().s;
    EXPECT_EQ(one.flex_grow, 1);
    EXPECT_EQ(one.flex_shrink, 1);
    EXPECT_EQ(one.flex_basis, relative(0));
    // flex_1 goes first so that flex_none has three values to undo; on a fresh box, a field it
    // forgot could still match the default.
    Style none = StyledBox{}.flex_1().flex_none().s;
    EXPECT_EQ(none.flex_grow, 0);
    EXPECT_EQ(none.flex_shrink, 0);
    EXPECT_TRUE(none.flex_basis.is_auto());
    Style grid = StyledBox{}.grid_cols(3).s;
    EXPECT_EQ(grid.display, Display::Grid);
    EXPECT_EQ(grid.grid_columns, 3);
}

TEST(Styled, PixelOnlyFieldsTakeLengthsInPixelsOrDefaultRems) {
    Style s = StyledBox{}
                  .gap_x(rems(0.5f))
                  .gap_y(px(3))
                  .border(px(2))
                  .border_l(1.5f)
                  .rounded(rems(0.25f))
                  .s;
    // Rems become pixels at 16 to the rem: 0.5 gives a gap of 8, and the 0.25 radius gives 4.
    EXPECT_EQ(s.gap, (Size{8, 3}));
    // border sets all four sides, so border_l has to follow it to keep its 1.5.
    EXPECT_EQ(s.border_widths, (Edges<float>{2, 2, 2, 1.5f}));
    EXPECT_EQ(s.corner_radii, Corners<float>::all(4));
}

TEST(Styled, TextMethodsFillTheTextRefinement) {
    Style s = StyledBox{}
                  .text_color(rgb(0x336699))
                  .text_size(px(12))
                  .font_family("Noto Sans CJK SC")
                  .font_weight(FontWeight::Semibold)
                  .italic()
                  .line_height(px(18))
                  .underline()
                  .whitespace_nowrap()
                  .text_ellipsis()
                  .line_clamp(2)
                  .text_right()
                  .s;
    EXPECT_EQ(s.text.color, rgb(0x336699));
    EXPECT_EQ(s.text.font_size, 12.0f);
    EXPECT_EQ(s.text.font_family, "Noto Sans CJK SC");
    EXPECT_EQ(s.text.font_weight, FontWeight::Semibold);
    EXPECT_EQ(s.text.font_style, FontStyle::Italic);
    EXPECT_EQ(s.text.line_height, (LineHeight{LineHeight::Kind::Px, 18}));
    // The underline takes the colour set before it.
    EXPECT_EQ(s.text.underline, (std::optional{UnderlineStyle{rgb(0x336699), 1, false}}));
    EXPECT_EQ(s.text.white_space, WhiteSpace::Nowrap);
    EXPECT_EQ(s.text.overflow, TextOverflow::Ellipsis);
    EXPECT_EQ(s.text.line_clamp, std::optional<std::uint32_t>{2});
    EXPECT_EQ(s.text.align, TextAlign::Right);
    // Line height keeps its unit: a bare number is a factor and rems stay rems, unlike the gap,
    // which is turned into pixels when set.
    EXPECT_EQ(StyledBox{}.line_height(1.5f).s.text.line_height,
              (LineHeight{LineHeight::Kind::Factor, 1.5f}));
    EXPECT_EQ(StyledBox{}.line_height(rems(2)).s.text.line_height,
              (LineHeight{LineHeight::Kind::Rems, 2}));
}

}  // namespace
}  // namespace qm::uikit
