/*
 * Checks where a flexbox and grid layout engine puts its boxes, by laying out small trees of
 * styles and comparing positions and sizes with values worked out by hand. Trees are built from
 * the leaves up, since a parent is requested with the ids of its children; compute_layout then
 * runs on the root, and only after it are bounds, baselines and content sizes read. Single-level
 * cases sit in one parameter table, deeper trees have tests of their own, and random trees compare
 * a reused engine with a fresh one. Leaves with content use measuring functions of plain
 * arithmetic, so no fonts are involved. Each test makes its own engine, so no layout carries over
 * between tests.
 */
#include "uikit/layout_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/uikit/styled_box.h"
#include "uikit/styled.h"

namespace qm::uikit {
namespace {

using test_support::StyledBox;
// Starts a chain of style setters; the finished Style is read from the chain's member s. A
// property that is not set keeps the default of StyledBox, so a case shows just what differs from
// a plain box.
StyledBox box() {
    return {};
}

// Takes position and size as four plain numbers, x and y first. Expected rectangles in these tests
// are measured from the root's top left corner, not from the parent's.
Bounds rect(float x, float y, float w, float h) {
    return {{x, y}, {w, h}};
}

// A paragraph of `words` words, each 10 px wide, wrapping to the width it gets; lines are
// 10 px tall with the baseline 8 px down. Counts its calls.
struct Paragraph {
    // The default of seven makes the wrapped heights differ between widths: 70 px give one line,
    // 40 px two, 30 px three and 10 px seven.
    int words = 7;
    // A pointer, because the call operator is const and the engine gets the struct by value: the
    // count still lands in the test's own variable. Null means that nobody counts. The variable
    // has to live as long as the engine may measure.
    int* calls = nullptr;

    // Picks a width, then derives words per line, lines and height from it. The order of the
    // branches matters: a width already decided by the layout wins over the space on offer. With
    // neither a known width nor a definite or min-content space, the paragraph stays on one line.
    // Seven words in 30 px give three per line, three lines and a result of 30 by 30.
    MeasureResult operator()(const MeasureInput& in) const {
        if (calls)
            ++*calls;
        float width = static_cast<float>(words) * 10;
        // A known width is taken as it is, even beyond the text's own 70 px or below the 10 px of
        // one word.
        if (in.known_width) {
            width = *in.known_width;
        } else if (in.available_width.kind == AvailableSpace::Kind::MinContent) {
            // Min-content is the width of the longest unbreakable piece, here one word, since the
            // words are all equally wide.
            width = 10;
        } else if (in.available_width.is_definite()) {
            width = std::min(width, in.available_width.value);
        }
        // At least one word goes on a line however narrow the box is, which also keeps the
        // division below from dividing by zero. A width of 5 px gives 0 from the cast, so 1 is
        // used and seven words take seven lines.
        int per_line = std::max(1, static_cast<int>(width / 10));
        // Integer division rounded up, so a partly filled last line counts: seven words at four
        // per line give (7 + 3) / 4 = 2 lines.
        int lines = (words + per_line - 1) / per_line;
        // Without a known width the answer is the widest line, not the space on offer: 45 px
        // available hold four words, so 40 is reported. A known width is handed back unchanged.
        // Taking the smaller of per_line and words keeps a short text from claiming room for words
        // it does not have.
        float used = in.known_width ? width : static_cast<float>(std::min(per_line, words)) * 10;
        return {{used, static_cast<float>(lines) * 10}, 8.0f};
    }
};

// A leaf of a fixed content size and baseline.
MeasureFn fixed_leaf(Size size, float baseline) {
    // The result ignores the constraints, so the leaf cannot wrap or adapt: whatever size the
    // engine then gives it comes from the layout rules alone. The captures are copies, so the
    // function stays usable after this call returns.
    return [size, baseline](const MeasureInput&) { return MeasureResult{size, baseline}; };
}

// One flat layout: a root with children, all plain boxes.
struct FlatCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // characters GoogleTest accepts there: letters and digits, no spaces.
    std::string name;
    Style root;
    std::vector<Style> children;
    // Checked as well as the children, because an automatic width or height of the root is itself
    // a result: the wrapping case leaves the height open and expects 20 + 5 + 20 = 45.
    Bounds root_bounds;
    // One rectangle for each entry of children, in the same order; hidden and absolutely
    // positioned children need an entry too.
    std::vector<Bounds> expected;
    // Pixels per rem, passed to the engine with each request. The rem case sets it to 10, so a
    // width of 20 rem becomes 200 px and a padding of 1 rem becomes 10 px.
    float rem_size = 16;
    // The space offered to the root. It matters to roots with an automatic or percentage size: a
    // column whose widest child is 600 px, offered 400, becomes 400 px wide while that child keeps
    // its 600 and overflows.
    Size available{1000, 1000};
};

// GoogleTest prints a parameter with this operator if it exists; without it a failing case would
// be shown as a dump of the object's bytes.
std::ostream& operator<<(std::ostream& os, const FlatCase& c) {
    return os << c.name;
}

// Holds no state of its own: the case comes from GetParam() and the engine is made inside the test
// body, so cases cannot influence each other.
class FlatLayout : public testing::TestWithParam<FlatCase> {};

// Lays out one case and compares the root first, then the children in request order. The
// children's ids have to exist before the root is requested, as the root's request takes the list
// of them.
TEST_P(FlatLayout, PlacesChildrenExactly) {
    const FlatCase& c = GetParam();
    LayoutEngine engine;
    std::vector<LayoutId> ids;
    for (const Style& child : c.children)
        ids.push_back(engine.request_layout(child, c.rem_size, {}));
    LayoutId root = engine.request_layout(c.root, c.rem_size, ids);
    engine.compute_layout(root, c.available);
    EXPECT_EQ(engine.layout_bounds(root), c.root_bounds);
    // Has to stop the test rather than merely report: the loop below indexes expected by child
    // number and would read past its end if a case listed too few rectangles.
    ASSERT_EQ(ids.size(), c.expected.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Bounds& b = engine.layout_bounds(ids[i]);
        const Bounds& e = c.expected[i];
        // A failed comparison does not end the loop, so one run shows every child that is out of
        // place. This helps because one wrong size usually shifts the siblings after it.
        EXPECT_EQ(b, e) << "child " << i << ": got (" << b.origin.x << ", " << b.origin.y << ", "
                        << b.size.width << ", " << b.size.height << ") want (" << e.origin.x << ", "
                        << e.origin.y << ", " << e.size.width << ", " << e.size.height << ")";
    }
}

// Works on its own copy of the style. The border separates the padding box, against which absolute
// insets count, from the outer box: a 204 by 100 box with a border of 2 has a padding box of 200
// by 96 starting at (2, 2). So top 50% lands at 2 + 48 = 50, and right 10% with a width of 30 at 2
// + 200 - 20 - 30 = 152.
Style with_border(Style s, float width) {
    s.border_widths = Edges<float>::all(width);
    return s;
}

// A 100 px row that differs between cases only in how it spreads free space. Two 20 px items leave
// 60 px: space-around puts 60 / 4 = 15 on either side of an item, giving x = 15 and 65, and
// space-evenly makes three gaps of 60 / 3 = 20, giving 20 and 60.
Style justified(Justify justify) {
    Style s = box().w(px(100)).h(px(10)).s;
    s.justify_content = justify;
    return s;
}

// Three cases need some arithmetic. Growing: 300 less two gaps of 15 and the fixed 60 leaves 210,
// shared 1 to 2 as 70 and 140. Shrinking: items of 150, 150 and 50 overflow 200 by 150, and
// weights of 3 x 150 and 1 x 150 take 112.5 and 37.5. Clamping: three equal shares of 100 break a
// maximum by 50 and a minimum by 20; the larger breach is settled first, so the first item stays
// at 50 and the others get 125 each, which already satisfies the minimum of 120.
INSTANTIATE_TEST_SUITE_P(
    LayoutEngine, FlatLayout,
    testing::Values(
        FlatCase{"RowPlacesItemsInOrderAndStretchesAutoHeights",
                 box().w(px(300)).h(px(100)).s,
                 {box().w(px(50)).h(px(20)).s, box().w(px(100)).h(px(30)).s, box().w(px(40)).s,
                  box().w(px(10)).max_h(px(30)).s},
                 rect(0, 0, 300, 100),
                 {rect(0, 0, 50, 20), rect(50, 0, 100, 30), rect(150, 0, 40, 100),
                  rect(190, 0, 10, 30)}},
        FlatCase{"ColumnWithPaddingAndGap",
                 box().flex_col().w(px(200)).h(px(300)).p(px(10)).gap(px(5)).s,
                 {box().h(px(20)).s, box().h(px(30)).w(px(50)).s},
                 rect(0, 0, 200, 300),
                 {rect(10, 10, 180, 20), rect(10, 35, 50, 30)}},
        FlatCase{"ColumnReverseStacksFromTheBottom",
                 box().flex_col_reverse().w(px(10)).h(px(100)).s,
                 {box().h(px(20)).s, box().h(px(30)).s},
                 rect(0, 0, 10, 100),
                 {rect(0, 80, 10, 20), rect(0, 50, 10, 30)}},
        FlatCase{"RowReverseWithMarginsStartsAtTheRight",
                 box().flex_row_reverse().w(px(100)).h(px(10)).s,
                 {box().w(px(20)).mr(px(5)).s, box().w(px(30)).s},
                 rect(0, 0, 100, 10),
                 {rect(75, 0, 20, 10), rect(45, 0, 30, 10)}},
        FlatCase{"GrowFromZeroBasisSharesSpaceByFactor",
                 box().w(px(300)).h(px(50)).gap(px(15)).s,
                 {box().flex_1().s, box().flex_1().flex_grow(2).s, box().w(px(60)).flex_none().s},
                 rect(0, 0, 300, 50),
                 {rect(0, 0, 70, 50), rect(85, 0, 140, 50), rect(240, 0, 60, 50)}},
        FlatCase{"ShrinkIsWeightedByFactorTimesBasis",
                 box().w(px(200)).h(px(10)).s,
                 {box().w(px(150)).flex_shrink(3).s, box().w(px(150)).s,
                  box().w(px(50)).flex_shrink_0().s},
                 rect(0, 0, 200, 10),
                 {rect(0, 0, 37.5f, 10), rect(37.5f, 0, 112.5f, 10), rect(150, 0, 50, 10)}},
        FlatCase{
            "MinAndMaxClampFlexedSizesAndRedistribute",
            box().w(px(300)).h(px(10)).s,
            {box().flex_1().max_w(px(50)).s, box().flex_1().s, box().flex_1().min_w(px(120)).s},
            rect(0, 0, 300, 10),
            {rect(0, 0, 50, 10), rect(50, 0, 125, 10), rect(175, 0, 125, 10)}},
        FlatCase{"MinWidthBeatsMaxWidth",
                 box().w(px(300)).h(px(10)).items_start().s,
                 {box().w(px(80)).min_w(px(60)).max_w(px(40)).h(px(10)).s},
                 rect(0, 0, 300, 10),
                 {rect(0, 0, 60, 10)}},
        FlatCase{
            "WrapBreaksLinesWithGapsAndSizesTheContainer",
            box().flex_wrap().w(px(100)).gap_x(px(10)).gap_y(px(5)).s,
            {box().w(px(40)).h(px(20)).s, box().w(px(40)).h(px(20)).s, box().w(px(40)).h(px(20)).s,
             box().w(px(40)).h(px(20)).s},
            rect(0, 0, 100, 45),
            {rect(0, 0, 40, 20), rect(50, 0, 40, 20), rect(0, 25, 40, 20), rect(50, 25, 40, 20)}},
        FlatCase{
            "WrappedLinesAreCentredByAlignContent",
            box().flex_wrap().content_center().w(px(100)).h(px(65)).gap_x(px(10)).gap_y(px(5)).s,
            {box().w(px(40)).h(px(20)).s, box().w(px(40)).h(px(20)).s, box().w(px(40)).h(px(20)).s},
            rect(0, 0, 100, 65),
            {rect(0, 10, 40, 20), rect(50, 10, 40, 20), rect(0, 35, 40, 20)}},
        FlatCase{"WrappedLinesStretchToFillTheContainer",
                 box().flex_wrap().content_stretch().w(px(100)).h(px(60)).s,
                 {box().w(px(60)).s, box().w(px(60)).h(px(10)).s},
                 rect(0, 0, 100, 60),
                 {rect(0, 0, 60, 25), rect(0, 25, 60, 10)}},
        FlatCase{"JustifyStart",
                 justified(Justify::Start),
                 {box().w(px(20)).s, box().w(px(20)).s},
                 rect(0, 0, 100, 10),
                 {rect(0, 0, 20, 10), rect(20, 0, 20, 10)}},
        FlatCase{"JustifyCenter",
                 justified(Justify::Center),
                 {box().w(px(20)).s, box().w(px(20)).s},
                 rect(0, 0, 100, 10),
                 {rect(30, 0, 20, 10), rect(50, 0, 20, 10)}},
        FlatCase{"JustifyEnd",
                 justified(Justify::End),
                 {box().w(px(20)).s, box().w(px(20)).s},
                 rect(0, 0, 100, 10),
                 {rect(60, 0, 20, 10), rect(80, 0, 20, 10)}},
        FlatCase{"JustifySpaceBetween",
                 justified(Justify::SpaceBetween),
                 {box().w(px(20)).s, box().w(px(20)).s},
                 rect(0, 0, 100, 10),
                 {rect(0, 0, 20, 10), rect(80, 0, 20, 10)}},
        FlatCase{"JustifySpaceAround",
                 justified(Justify::SpaceAround),
                 {box().w(px(20)).s, box().w(px(20)).s},
                 rect(0, 0, 100, 10),
                 {rect(15, 0, 20, 10), rect(65, 0, 20, 10)}},
        FlatCase{"JustifySpaceEvenly",
                 justified(Justify::SpaceEvenly),
                 {box().w(px(20)).s, box().w(px(20)).s},
                 rect(0, 0, 100, 10),
                 {rect(20, 0, 20, 10), rect(60, 0, 20, 10)}},
        FlatCase{"SpaceBetweenWithOneItemStartsIt",
                 justified(Justify::SpaceBetween),
                 {box().w(px(20)).s},
                 rect(0, 0, 100, 10),
                 {rect(0, 0, 20, 10)}},
        FlatCase{"AlignCenterEndAndSelf",
                 box().w(px(100)).h(px(100)).items_center().s,
                 {box().w(px(10)).h(px(20)).s, box().w(px(10)).h(px(20)).self_end().s,
                  box().w(px(10)).h(px(20)).self_start().mt(px(3)).s},
                 rect(0, 0, 100, 100),
                 {rect(0, 40, 10, 20), rect(10, 80, 10, 20), rect(20, 3, 10, 20)}},
        FlatCase{"AspectRatioGivesTheMissingSide",
                 box().w(px(100)).h(px(100)).items_start().s,
                 {box().w(px(40)).aspect_ratio(2).s, box().h(px(10)).aspect_ratio(3).s},
                 rect(0, 0, 100, 100),
                 {rect(0, 0, 40, 20), rect(40, 0, 30, 10)}},
        FlatCase{"AbsoluteInsetsAreRelativeToThePaddingBox",
                 with_border(box().w(px(204)).h(px(100)).p(px(10)).s, 2),
                 {box().absolute().left(px(-5)).top(percent(50)).w(px(20)).h(px(10)).s,
                  box().absolute().right(percent(10)).bottom(px(-4)).w(px(30)).h(px(20)).s,
                  box().absolute().left(px(0)).right(px(0)).top(px(0)).h(px(10)).s,
                  box().absolute().w(px(10)).h(px(10)).s, box().w(px(10)).h(px(10)).s},
                 rect(0, 0, 204, 100),
                 {rect(-3, 50, 20, 10), rect(152, 82, 30, 20), rect(2, 2, 200, 10),
                  rect(12, 12, 10, 10), rect(12, 12, 10, 10)}},
        FlatCase{"RelativeInsetsMoveTheBoxButNotItsNeighbours",
                 with_border(box().w(px(104)).h(px(50)).s, 2),
                 {box().w(px(20)).h(px(10)).left(px(5)).right(px(50)).bottom(px(3)).s,
                  box().w(px(20)).h(px(10)).right(percent(10)).top(px(-2)).s,
                  box().w(px(20)).h(px(10)).s},
                 rect(0, 0, 104, 50),
                 {rect(7, -1, 20, 10), rect(12, 0, 20, 10), rect(42, 2, 20, 10)}},
        FlatCase{"DisplayNoneTakesNoSpace",
                 box().w(px(100)).h(px(20)).s,
                 {box().w(px(10)).s, box().w(px(50)).hidden().s, box().w(px(10)).s},
                 rect(0, 0, 100, 20),
                 {rect(0, 0, 10, 20), rect(0, 0, 0, 0), rect(10, 0, 10, 20)}},
        FlatCase{"RemsFollowTheRemSize",
                 box().w(rems(20)).h(rems(5)).p(rems(1)).s,
                 {box().w(rems(3)).s},
                 rect(0, 0, 200, 50),
                 {rect(10, 10, 30, 30)},
                 10},
        FlatCase{"GridOfEqualColumnsWithAutoRows",
                 box().grid_cols(3).w(px(320)).gap_x(px(10)).gap_y(px(4)).s,
                 {box().h(px(20)).s, box().h(px(30)).s, box().s, box().h(px(15)).s},
                 rect(0, 0, 320, 49),
                 {rect(0, 0, 100, 20), rect(110, 0, 100, 30), rect(220, 0, 100, 30),
                  rect(0, 34, 100, 15)}},
        FlatCase{"AutoSizedRootTakesItsContentWidthAtMostTheAvailable",
                 box().flex_col().s,
                 {box().w(px(150)).h(px(10)).s, box().w(px(600)).h(px(10)).s},
                 rect(0, 0, 400, 20),
                 {rect(0, 0, 150, 10), rect(0, 10, 600, 10)},
                 16,
                 {400, 300}},
        FlatCase{"FullSizeRootFillsTheViewport",
                 box().size_full().s,
                 {box().w(percent(25)).s},
                 rect(0, 0, 400, 300),
                 {rect(0, 0, 100, 300)},
                 16,
                 {400, 300}},
        // Overflowing items are not cut off at both ends: space-around and space-evenly fall
        // back to the box's left (top) edge in every direction, space-between to flex-start.
        FlatCase{"OverflowingSpaceEvenlyStartsAtTheLeftEdge",
                 justified(Justify::SpaceEvenly),
                 {box().w(px(80)).flex_none().s, box().w(px(60)).flex_none().s},
                 rect(0, 0, 100, 10),
                 {rect(0, 0, 80, 10), rect(80, 0, 60, 10)}},
        FlatCase{"OverflowingSpaceAroundInRowReverseStartsAtTheLeftEdge",
                 box().flex_row_reverse().justify_around().w(px(100)).h(px(10)).s,
                 {box().w(px(80)).flex_none().s, box().w(px(60)).flex_none().s},
                 rect(0, 0, 100, 10),
                 {rect(60, 0, 80, 10), rect(0, 0, 60, 10)}},
        FlatCase{"OverflowingSpaceAroundInColumnReverseStartsAtTheTop",
                 box().flex_col_reverse().justify_around().w(px(100)).h(px(20)).s,
                 {box().h(px(30)).flex_none().s},
                 rect(0, 0, 100, 20),
                 {rect(0, 0, 100, 30)}},
        FlatCase{"OverflowingSpaceBetweenInRowReverseStartsAtTheRight",
                 box().flex_row_reverse().justify_between().w(px(100)).h(px(10)).s,
                 {box().w(px(80)).flex_none().s, box().w(px(60)).flex_none().s},
                 rect(0, 0, 100, 10),
                 {rect(20, 0, 80, 10), rect(-40, 0, 60, 10)}},
        // A percentage of an auto height is auto: the box does not take (and so squeeze its
        // sibling out of) a height that came from the content.
        FlatCase{"PercentHeightInAnAutoHeightColumnIsAuto",
                 box().flex_col().w(px(100)).s,
                 {box().h_full().s, box().h(px(50)).s},
                 rect(0, 0, 100, 50),
                 {rect(0, 0, 100, 0), rect(0, 0, 100, 50)}},
        // Only an auto cross size stretches: a percentage of an indefinite height sizes the
        // box by its content and leaves it at the start.
        FlatCase{"PercentCrossSizeOfAnAutoHeightRowDoesNotStretch",
                 box().w(px(100)).s,
                 {box().w(px(10)).h(percent(30)).s, box().w(px(10)).h(px(80)).flex_none().s},
                 rect(0, 0, 100, 80),
                 {rect(0, 0, 10, 0), rect(10, 0, 10, 80)}},
        // A flex basis of a percentage of an indefinite height is "content": the box's own
        // height does not count.
        FlatCase{"PercentBasisInAnAutoHeightColumnIsTheContent",
                 box().flex_col().w(px(100)).s,
                 {box().flex_1().h(px(50)).s, box().h(px(20)).s},
                 rect(0, 0, 100, 20),
                 {rect(0, 0, 100, 0), rect(0, 0, 100, 20)}},
        // The flex base size is the given width before its limits: shrinking weighs 60 against
        // 60, and the clamped item then leaves the rest to the other.
        FlatCase{"ShrinkWeighsTheUnclampedFlexBaseSize",
                 box().w(px(60)).h(px(10)).s,
                 {box().w(px(60)).max_w(px(20)).s, box().w(px(60)).s},
                 rect(0, 0, 60, 10),
                 {rect(0, 0, 20, 10), rect(20, 0, 40, 10)}},
        // A wrapping row of auto width takes all the width it may, not its longest line.
        FlatCase{"WrappingRowOfAutoWidthFillsTheAvailableWidth",
                 box().flex_wrap().s,
                 {box().w(px(70)).h(px(10)).s, box().w(px(80)).h(px(10)).s},
                 rect(0, 0, 109, 20),
                 {rect(0, 0, 70, 10), rect(0, 10, 80, 10)},
                 16,
                 {109, 100}},
        // A grid item fills its cell only within its own limits.
        FlatCase{"GridItemKeepsItsMinWidth",
                 box().grid_cols(3).w(px(90)).s,
                 {box().min_w(px(50)).h(px(5)).s, box().h(px(5)).s},
                 rect(0, 0, 90, 5),
                 {rect(0, 0, 50, 5), rect(30, 0, 30, 5)}}),
    [](const testing::TestParamInfo<FlatCase>& param_info) { return param_info.param.name; });

// Percentages count against the parent's size without its padding. The child is half of 400 by
// 200, so 200 by 100; its padding of 10 leaves 180 by 80 inside, of which the grandchild takes 50%
// and 25%, so 90 by 20. Against the full box it would be 100 by 25.
TEST(LayoutEngine, NestedPercentagesResolveAgainstTheParentContentBox) {
    LayoutEngine engine;
    LayoutId grandchild = engine.request_layout(box().w(percent(50)).h(percent(25)).s, 16, {});
    LayoutId child = engine.request_layout(box().w(percent(50)).h(percent(50)).p(px(10)).s, 16,
                                           std::vector{grandchild});
    LayoutId root =
        engine.request_layout(box().size_full().items_start().s, 16, std::vector{child});
    engine.compute_layout(root, {400, 200});
    EXPECT_EQ(engine.layout_bounds(child), rect(0, 0, 200, 100));
    EXPECT_EQ(engine.layout_bounds(grandchild), rect(10, 10, 90, 20));
}

TEST(LayoutEngine, PercentHeightsResolveAgainstDefiniteHeightsOnly) {
    // In a column of auto height: a definite flex basis (even clamped by a min height) gives a
    // definite height; a stretched item's height is definite in a row of auto height too.
    LayoutEngine engine;
    // The three probes a1, c1 and d1 share one style, half of the parent's height, so their
    // heights show what height the engine took as definite for each parent.
    LayoutId a1 = engine.request_layout(box().w(px(10)).h(percent(50)).s, 16, {});
    LayoutId a = engine.request_layout(box().flex_col().flex_basis(px(100)).s, 16, std::vector{a1});
    LayoutId c1 = engine.request_layout(box().w(px(10)).h(percent(50)).s, 16, {});
    // The minimum of 130 wins over the basis of 100, and the percentage has to see the clamped
    // value: c1 becomes 65, not 50.
    LayoutId c = engine.request_layout(box().flex_col().flex_basis(px(100)).min_h(px(130)).s, 16,
                                       std::vector{c1});
    LayoutId d1 = engine.request_layout(box().w(px(10)).h(percent(50)).s, 16, {});
    LayoutId d = engine.request_layout(box().flex_col().w(px(20)).s, 16, std::vector{d1});
    LayoutId e = engine.request_layout(box().w(px(10)).h(px(80)).flex_none().s, 16, {});
    // The row has no height of its own; the 80 px of e set it. d is stretched to those 80 px, and
    // d1 must then resolve to 40 although the height became known only during layout.
    LayoutId row = engine.request_layout(box().w(px(100)).s, 16, std::vector{d, e});
    LayoutId column =
        engine.request_layout(box().flex_col().w(px(100)).s, 16, std::vector{a, c, row});
    engine.compute_layout(column, {1000, 1000});
    EXPECT_EQ(engine.layout_bounds(a1), rect(0, 0, 10, 50));
    EXPECT_EQ(engine.layout_bounds(c1), rect(0, 100, 10, 65));
    EXPECT_EQ(engine.layout_bounds(d1), rect(0, 230, 10, 40));
    // 100 from the basis of a, 130 from the clamped c and 80 from the row add up to 310. The same
    // sums give the tops of c1 and d1: 100 and 230.
    EXPECT_EQ(engine.layout_bounds(column), rect(0, 0, 100, 310));
}

TEST(LayoutEngine, ShrinkToFitBoxesAreNeverNarrowerThanTheirMinContent) {
    // A row of auto width in a column that does not stretch it: its content cannot shrink
    // below 300 px, so the row is 300 px wide and overflows the column (as in CSS), while the
    // auto-width root itself stays within the available width.
    LayoutEngine engine;
    LayoutId wide = engine.request_layout(box().w(px(300)).h(px(10)).s, 16, {});
    LayoutId row = engine.request_layout(Style{}, 16, std::vector{wide});
    LayoutId column = engine.request_layout(box().flex_col().items_start().s, 16, std::vector{row});
    engine.compute_layout(column, {200, 100});
    EXPECT_EQ(engine.layout_bounds(column), rect(0, 0, 200, 10));
    EXPECT_EQ(engine.layout_bounds(row), rect(0, 0, 300, 10));
    EXPECT_EQ(engine.layout_bounds(wide), rect(0, 0, 300, 10));
}

TEST(LayoutEngine, ColumnItemsAreMeasuredAtTheirShrinkToFitWidth) {
    // The card is as wide as its 80 px child; the paragraph's box is half of that, so its seven
    // words wrap four to a line into two lines, and the card's height holds them.
    LayoutEngine engine;
    // This bar sets the card's width: its 80 px are more than the paragraph's 70 px on a single
    // line. Measuring the paragraph at 70 or 80 instead of the final 40 would give one line and a
    // card too short by 10 px.
    LayoutId bar = engine.request_layout(box().w(px(80)).h(px(10)).s, 16, {});
    LayoutId text = engine.request_measured_layout(Style{}, 16, Paragraph{});
    LayoutId half = engine.request_layout(box().w(percent(50)).s, 16, std::vector{text});
    LayoutId card = engine.request_layout(box().flex_col().s, 16, std::vector{bar, half});
    LayoutId column =
        engine.request_layout(box().flex_col().items_start().w(px(200)).s, 16, std::vector{card});
    engine.compute_layout(column, {1000, 1000});
    EXPECT_EQ(engine.layout_bounds(half), rect(0, 10, 40, 20));
    EXPECT_EQ(engine.layout_bounds(card), rect(0, 0, 80, 30));
}

TEST(LayoutEngine, ABoxWithoutBaselineLendsItsBottomEdgeToItsParent) {
    // The label's baseline is its icon's bottom edge (16), not the label's own bottom (26):
    // the text (baseline 15) moves down by one pixel.
    LayoutEngine engine;
    // A plain box, not a measured leaf, so it reports no baseline and its bottom edge has to stand
    // in for one.
    LayoutId icon = engine.request_layout(box().w(px(16)).h(px(16)).s, 16, {});
    LayoutId label = engine.request_layout(box().pb(px(10)).s, 16, std::vector{icon});
    LayoutId text = engine.request_measured_layout(Style{}, 16, fixed_leaf({20, 20}, 15));
    LayoutId row =
        engine.request_layout(box().items_baseline().w(px(200)).s, 16, std::vector{label, text});
    engine.compute_layout(row, {500, 500});
    EXPECT_EQ(engine.baseline(label), 16.0f);
    EXPECT_EQ(engine.layout_bounds(label), rect(0, 0, 16, 26));
    EXPECT_EQ(engine.layout_bounds(text), rect(16, 1, 20, 20));
    EXPECT_EQ(engine.baseline(row), 16.0f);
}

// Together the items want 43 + 127 = 170 px in 84, so 86 px must go. The clipped item's share is
// 86 x 43 / 170, about 21.75, which leaves it 21.25; that is above its maximum, so it is fixed at
// 12 and the other gets 84 - 12 = 72. Weighing with 12 instead of 43 would leave the clipped item
// about 7 px and the other about 77.
TEST(LayoutEngine, ContentBasisIgnoresTheItemsOwnLimits) {
    // The clipped item's content is 43 px: it weighs 43 (not its 12 px maximum) against 127
    // while shrinking, hits its maximum and leaves the other item 72 px.
    LayoutEngine engine;
    LayoutId clipped = engine.request_measured_layout(box().max_w(px(12)).overflow_hidden().s, 16,
                                                      fixed_leaf({43, 5}, 5));
    LayoutId other =
        engine.request_layout(box().w(px(127)).flex_grow().overflow_hidden().s, 16, {});
    LayoutId row =
        engine.request_layout(box().w(px(84)).h(px(10)).s, 16, std::vector{clipped, other});
    engine.compute_layout(row, {500, 500});
    EXPECT_EQ(engine.layout_bounds(clipped), rect(0, 0, 12, 10));
    EXPECT_EQ(engine.layout_bounds(other), rect(12, 0, 72, 10));
}

// Offsets of all ancestors add up: the leaf is at x = 10 + 7 = 17 and y = 10 + 3 = 13. The root
// has no size of its own, so it wraps its content, margin included: 10 + 7 + 5 + 10 = 32 wide and
// 10 + 3 + 5 + 10 = 28 high.
TEST(LayoutEngine, BoundsAreRelativeToTheRoot) {
    LayoutEngine engine;
    LayoutId leaf = engine.request_layout(box().w(px(5)).h(px(5)).s, 16, {});
    LayoutId middle = engine.request_layout(box().ml(px(7)).pt(px(3)).s, 16, std::vector{leaf});
    LayoutId root = engine.request_layout(box().p(px(10)).s, 16, std::vector{middle});
    engine.compute_layout(root, {100, 100});
    EXPECT_EQ(engine.layout_bounds(root), rect(0, 0, 32, 28));
    EXPECT_EQ(engine.layout_bounds(middle), rect(17, 10, 5, 8));
    EXPECT_EQ(engine.layout_bounds(leaf), rect(17, 13, 5, 5));
}

TEST(LayoutEngine, BaselineAlignmentLinesUpMeasuredChildrenOfDifferentAscent) {
    LayoutEngine engine;
    // The padding belongs to the box's ascent: the text's baseline of 16 becomes 18 and the height
    // 22. That is 2 less than the other leaf's 20, so this box moves down by 2.
    LayoutId small =
        engine.request_measured_layout(box().pt(px(2)).s, 16, fixed_leaf({30, 20}, 16));
    LayoutId large = engine.request_measured_layout(Style{}, 16, fixed_leaf({40, 30}, 20));
    LayoutId row =
        engine.request_layout(box().items_baseline().w(px(200)).s, 16, std::vector{small, large});
    engine.compute_layout(row, {500, 500});
    // Ascents 18 and 20, descents 4 and 10: the line is 30 tall with the baseline at 20.
    EXPECT_EQ(engine.layout_bounds(small), rect(0, 2, 30, 22));
    EXPECT_EQ(engine.layout_bounds(large), rect(30, 0, 40, 30));
    EXPECT_EQ(engine.layout_bounds(row), rect(0, 0, 200, 30));
    EXPECT_EQ(engine.baseline(row), 20.0f);
    // A baseline is measured from the top of its own box, not from the row: the 2 px by which
    // alignment moved this box do not count.
    EXPECT_EQ(engine.baseline(small), 18.0f);
}

TEST(LayoutEngine, BaselineOfANestedContainerComesFromItsFirstChild) {
    LayoutEngine engine;
    LayoutId text = engine.request_measured_layout(Style{}, 16, fixed_leaf({10, 10}, 8));
    LayoutId label = engine.request_layout(box().pt(px(6)).s, 16, std::vector{text});
    LayoutId icon = engine.request_measured_layout(Style{}, 16, fixed_leaf({16, 16}, 12));
    LayoutId row = engine.request_layout(box().items_baseline().s, 16, std::vector{label, icon});
    engine.compute_layout(row, {500, 500});
    // The label's baseline is 6 + 8 = 14, the icon's 12: the icon moves down by 2.
    EXPECT_EQ(engine.layout_bounds(label), rect(0, 0, 10, 16));
    EXPECT_EQ(engine.layout_bounds(icon), rect(10, 2, 16, 16));
    EXPECT_EQ(engine.layout_bounds(text), rect(0, 6, 10, 10));
}

// The icon takes 15 of the row's 45 px and cannot shrink, so the text is measured again at the 30
// px left to it. The row's height must come from that wrapped text, and the icon, whose height is
// automatic, is then stretched to the same 30 px.
TEST(LayoutEngine, MeasuredTextWrapsToTheWidthItIsGiven) {
    LayoutEngine engine;
    LayoutId icon = engine.request_layout(box().w(px(15)).flex_none().s, 16, {});
    LayoutId text = engine.request_measured_layout(box().flex_1().s, 16, Paragraph{});
    LayoutId row = engine.request_layout(box().w(px(45)).s, 16, std::vector{icon, text});
    engine.compute_layout(row, {500, 500});
    // 30 px hold three 10 px words: seven words make three lines.
    EXPECT_EQ(engine.layout_bounds(text), rect(15, 0, 30, 30));
    EXPECT_EQ(engine.layout_bounds(row), rect(0, 0, 45, 30));
    EXPECT_EQ(engine.layout_bounds(icon), rect(0, 0, 15, 30));
}

// The padding comes off first: 40 less 2 x 5 leaves 30 px, so three lines. The column's automatic
// height adds the padding back, giving 30 + 10 = 40.
TEST(LayoutEngine, TextInAColumnWrapsToTheColumnWidth) {
    LayoutEngine engine;
    LayoutId text = engine.request_measured_layout(Style{}, 16, Paragraph{});
    LayoutId column =
        engine.request_layout(box().flex_col().w(px(40)).p(px(5)).s, 16, std::vector{text});
    engine.compute_layout(column, {500, 500});
    EXPECT_EQ(engine.layout_bounds(text), rect(5, 5, 30, 30));
    EXPECT_EQ(engine.layout_bounds(column), rect(0, 0, 40, 40));
}

TEST(LayoutEngine, AutomaticMinimumKeepsVisibleContentButNotClippedContent) {
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "overflow hidden" : "overflow visible");
        LayoutEngine engine;
        LayoutId fixed = engine.request_layout(box().w(px(15)).flex_shrink_0().s, 16, {});
        Style text_style;
        if (clipped)
            text_style = box().overflow_x_hidden().s;
        LayoutId text = engine.request_measured_layout(text_style, 16, Paragraph{});
        // The fixed item leaves 5 px of the 20, less than one word, so the two runs can differ
        // only by the automatic minimum width. Aligning to the start keeps the text at its
        // measured height.
        LayoutId row =
            engine.request_layout(box().w(px(20)).items_start().s, 16, std::vector{fixed, text});
        engine.compute_layout(row, {500, 500});
        // Visible: no narrower than its longest word (10). Clipped: shrinks to the 5 px left.
        if (clipped) {
            // No word fits into 5 px, but Paragraph still puts one on each line, so the height is
            // 70 here just as at 10 px.
            EXPECT_EQ(engine.layout_bounds(text), rect(15, 0, 5, 70));
        } else {
            EXPECT_EQ(engine.layout_bounds(text), rect(15, 0, 10, 70));
        }
    }
}

// The automatic minimum height is the smaller of the given height and the content's height. For an
// empty box that is 0, so two boxes of 80 px in 100 px give up 30 each and end at 50.
TEST(LayoutEngine, EmptyBoxesWithAGivenSizeShrinkInAColumnButRowsWithContentDoNot) {
    LayoutEngine engine;
    LayoutId empty_a = engine.request_layout(box().h(px(80)).s, 16, {});
    LayoutId empty_b = engine.request_layout(box().h(px(80)).s, 16, {});
    LayoutId column = engine.request_layout(box().flex_col().w(px(10)).h(px(100)).s, 16,
                                            std::vector{empty_a, empty_b});
    LayoutId text = engine.request_measured_layout(Style{}, 16, fixed_leaf({10, 80}, 8));
    // The same 80 px height as the empty boxes, but its text is 80 px high too, so it cannot
    // shrink at all. The whole overflow of 60 falls on empty_c, which ends at 20.
    LayoutId full = engine.request_layout(box().h(px(80)).s, 16, std::vector{text});
    LayoutId empty_c = engine.request_layout(box().h(px(80)).s, 16, {});
    LayoutId column2 = engine.request_layout(box().flex_col().w(px(10)).h(px(100)).s, 16,
                                             std::vector{full, empty_c});
    // A default style is a row, so the columns stand side by side and the second one starts at x =
    // 10. One compute_layout call thus covers both situations.
    LayoutId root = engine.request_layout(Style{}, 16, std::vector{column, column2});
    engine.compute_layout(root, {500, 500});
    EXPECT_EQ(engine.layout_bounds(empty_a), rect(0, 0, 10, 50));
    EXPECT_EQ(engine.layout_bounds(empty_b), rect(0, 50, 10, 50));
    EXPECT_EQ(engine.layout_bounds(full), rect(10, 0, 10, 80));
    EXPECT_EQ(engine.layout_bounds(empty_c), rect(10, 80, 10, 20));
}

TEST(LayoutEngine, ScrollColumnKeepsItsSizeAndReportsItsContentSize) {
    LayoutEngine engine;
    LayoutId header = engine.request_layout(box().h(px(50)).flex_shrink_0().s, 16, {});
    std::vector<LayoutId> rows;
    for (int i = 0; i < 5; ++i) {
        LayoutId label = engine.request_measured_layout(Style{}, 16, fixed_leaf({60, 40}, 30));
        rows.push_back(engine.request_layout(Style{}, 16, std::vector{label}));
    }
    // Scrolling removes the automatic minimum height, so the list can stay at the 200 - 50 = 150
    // px the window has left. The rows hold text, and their own minimum of 40 px keeps them from
    // being squeezed instead.
    LayoutId list = engine.request_layout(
        box().flex_col().flex_1().overflow_y_scroll().px_(px(4)).pb(px(8)).s, 16, rows);
    LayoutId window =
        engine.request_layout(box().flex_col().size_full().s, 16, std::vector{header, list});
    engine.compute_layout(window, {120, 200});
    // The list neither grows to its 208 px of content nor squeezes its rows.
    EXPECT_EQ(engine.layout_bounds(list), rect(0, 50, 120, 150));
    // Bounds are neither clipped nor scrolled: the fifth row starts at 50 + 4 x 40 = 210, below
    // the list's bottom edge at 200. Its width is 120 less the side padding of 4 on either side.
    EXPECT_EQ(engine.layout_bounds(rows[4]), rect(4, 210, 112, 40));
    EXPECT_EQ(engine.content_size(list), (Size{120, 208}));
    // Content height less visible height is how far the list can scroll: 5 x 40 + 8 of bottom
    // padding is 208, less 150 is 58.
    EXPECT_EQ(engine.content_size(list).height - engine.layout_bounds(list).size.height, 58);
}

// Four chips of 50 with three gaps of 10 take 230 px, and the padding on both ends makes 240.
// Without the padding after the last chip, the strip could not be scrolled far enough to show it.
// The last chip starts at 5 + 3 x 60 = 185, outside the 120 px strip.
TEST(LayoutEngine, ContentSizeOfAScrollRowCountsOverflowingItemsAndPadding) {
    LayoutEngine engine;
    std::vector<LayoutId> chips;
    for (int i = 0; i < 4; ++i) {
        // Without this the chips could shrink to fit the strip and there would be no overflow to
        // measure.
        chips.push_back(engine.request_layout(box().w(px(50)).h(px(10)).flex_shrink_0().s, 16, {}));
    }
    LayoutId strip = engine.request_layout(
        box().w(px(120)).overflow_x_scroll().p(px(5)).gap(px(10)).s, 16, chips);
    engine.compute_layout(strip, {500, 500});
    EXPECT_EQ(engine.layout_bounds(chips[3]), rect(185, 5, 50, 10));
    EXPECT_EQ(engine.content_size(strip), (Size{240, 20}));
}

TEST(LayoutEngine, GridColumnsShareTheWidthAndStretchItemsToTheRow) {
    LayoutEngine engine;
    std::vector<LayoutId> cells;
    cells.push_back(engine.request_measured_layout(Style{}, 16, Paragraph{.words = 7}));
    cells.push_back(engine.request_measured_layout(Style{}, 16, Paragraph{.words = 2}));
    // The only cell that opts out of stretching: it keeps its 5 px and sits at the bottom of the
    // 30 px row, at y = 5 + 30 - 5 = 30.
    cells.push_back(engine.request_layout(box().h(px(5)).self_end().s, 16, {}));
    LayoutId grid =
        engine.request_layout(box().grid_cols(3).w(px(110)).gap_x(px(5)).p(px(5)).s, 16, cells);
    // The padding and two gaps take 20 of the 110 px, which leaves 90 for three columns of 30.
    // With the gaps they start at 5, 40 and 75.
    engine.compute_layout(grid, {500, 500});
    // Columns of 30 px: the first cell wraps to three lines, the row is 30 tall.
    EXPECT_EQ(engine.layout_bounds(cells[0]), rect(5, 5, 30, 30));
    EXPECT_EQ(engine.layout_bounds(cells[1]), rect(40, 5, 30, 30));
    EXPECT_EQ(engine.layout_bounds(cells[2]), rect(75, 30, 30, 5));
    EXPECT_EQ(engine.layout_bounds(grid), rect(0, 0, 110, 40));
}

// The leaf has a fixed size and the hidden box has padding, so both would show up if hiding were
// applied to one box only. The root counts just the shown box and its own padding: 1 + 10 + 1 =
// 12.
TEST(LayoutEngine, DisplayNoneHidesTheWholeSubtree) {
    LayoutEngine engine;
    LayoutId leaf = engine.request_layout(box().w(px(10)).h(px(10)).s, 16, {});
    LayoutId hidden = engine.request_layout(box().hidden().p(px(4)).s, 16, std::vector{leaf});
    LayoutId shown = engine.request_layout(box().w(px(10)).h(px(10)).s, 16, {});
    LayoutId root = engine.request_layout(box().p(px(1)).s, 16, std::vector{hidden, shown});
    engine.compute_layout(root, {500, 500});
    EXPECT_EQ(engine.layout_bounds(hidden).size, (Size{0, 0}));
    EXPECT_EQ(engine.layout_bounds(leaf).size, (Size{0, 0}));
    EXPECT_EQ(engine.layout_bounds(shown), rect(1, 1, 10, 10));
    EXPECT_EQ(engine.layout_bounds(root), rect(0, 0, 12, 12));
}

// Both trees live in one engine with no clear() between them. Computing b must leave the results
// of a in place, and b starts at (0, 0) rather than after a.
TEST(LayoutEngine, SeveralRootsInOneFrameEachStartAtTheirOrigin) {
    LayoutEngine engine;
    LayoutId a_child = engine.request_layout(box().w(px(10)).h(px(10)).s, 16, {});
    LayoutId a = engine.request_layout(box().p(px(3)).s, 16, std::vector{a_child});
    LayoutId b_child = engine.request_layout(box().w(px(20)).h(px(5)).s, 16, {});
    LayoutId b = engine.request_layout(box().p(px(2)).s, 16, std::vector{b_child});
    engine.compute_layout(a, {100, 100});
    engine.compute_layout(b, {100, 100});
    EXPECT_EQ(engine.layout_bounds(a_child), rect(3, 3, 10, 10));
    EXPECT_EQ(engine.layout_bounds(b_child), rect(2, 2, 20, 5));
    EXPECT_EQ(engine.layout_bounds(b), rect(0, 0, 24, 9));
}

TEST(LayoutEngine, MaxContentAvailableSpaceLetsTextRunOnOneLine) {
    LayoutEngine engine;
    LayoutId text = engine.request_measured_layout(Style{}, 16, Paragraph{});
    LayoutId root = engine.request_layout(Style{}, 16, std::vector{text});
    // An infinite width stands for max-content, so the seven words stay on one line of 70 px.
    engine.compute_layout(root, {std::numeric_limits<float>::infinity(), 100});
    EXPECT_EQ(engine.layout_bounds(root), rect(0, 0, 70, 10));
    // Ids from before this call are no longer valid, so the leaf and the root are requested again
    // rather than reused.
    engine.clear();
    text = engine.request_measured_layout(Style{}, 16, Paragraph{});
    root = engine.request_layout(Style{}, 16, std::vector{text});
    // The opposite extreme: min-content allows one word per line, so the text is 10 px wide and
    // seven lines high.
    engine.compute_layout(root, AvailableSpace::min_content(), AvailableSpace::max_content());
    EXPECT_EQ(engine.layout_bounds(root), rect(0, 0, 10, 70));
}

// A random tree of boxes and measured leaves with flex, wrap, percentages, limits, margins and
// absolute children, built into an engine (children before parents); returns the root.
LayoutId random_tree(LayoutEngine& engine, std::mt19937& rng, int depth = 0) {
    // Gives 0 to n - 1, and n must not be 0. The remainder is taken directly because the standard
    // fixes the output of mt19937 but not that of its distributions, so a seed names the same tree
    // on any platform. Adding, removing or reordering a draw changes the trees behind the seeds.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // One draw in four is automatic, one in four a percentage from 10 to 100, and the other half a
    // whole pixel count from lo to hi, both included: length(5, 150) adds 0 to 145 to 5.
    auto length = [&](int lo, int hi) -> Length {
        switch (pick(4)) {
            case 0:
                return auto_length();
            case 1:
                return percent(static_cast<float>(10 * (1 + pick(10))));
            default:
                return px(static_cast<float>(lo + pick(hi - lo + 1)));
        }
    };
    Style s;
    s.flex_grow = static_cast<float>(pick(3));
    s.flex_shrink = static_cast<float>(pick(3));
    if (pick(4) == 0)
        s.flex_basis = length(0, 100);
    s.width = length(5, 150);
    s.height = length(5, 120);
    if (pick(5) == 0)
        s.min_width = length(0, 80);
    if (pick(5) == 0)
        s.max_height = length(10, 100);
    // The negative lower bound is deliberate input: margins of down to -5 px make boxes overlap.
    // The draws inside the braces run from left to right, so the sequence stays fixed.
    if (pick(4) == 0)
        s.margin = {length(-5, 10), length(-5, 10), px(2), length(-5, 10)};
    if (pick(6) == 0) {
        s.position = Position::Absolute;
        s.inset = {length(-10, 30), length(-10, 30), auto_length(), px(3)};
    }
    if (pick(6) == 0)
        s.overflow_x = s.overflow_y = Overflow::Hidden;
    // Ends the recursion: at depth 3 a node is always a leaf, and above that one in four is. Even
    // the root can be a single leaf.
    if (depth >= 3 || pick(4) == 0) {
        if (pick(2) == 0)
            return engine.request_measured_layout(s, 16, Paragraph{1 + pick(8)});
        // Zero is possible for either side, so empty leaves are covered too.
        Size size{static_cast<float>(pick(60)), static_cast<float>(pick(40))};
        return engine.request_measured_layout(s, 16, fixed_leaf(size, size.height));
    }
    // The casts rely on the enumerators being numbered from 0, and the number given to pick sets
    // how many of them are tried. An enumerator beyond that number would not be drawn.
    s.flex_direction = static_cast<FlexDirection>(pick(4));
    s.flex_wrap = pick(3) == 0 ? FlexWrap::Wrap : FlexWrap::NoWrap;
    s.align_items = static_cast<Align>(pick(5));
    s.justify_content = static_cast<Justify>(pick(6));
    s.gap = {static_cast<float>(pick(8)), static_cast<float>(pick(8))};
    if (pick(3) == 0)
        s.padding = Edges<Length>::all(length(0, 8));
    // The flex settings drawn above stay in the style, so grid containers are also tried with them
    // present.
    if (pick(8) == 0) {
        s.display = Display::Grid;
        s.grid_columns = static_cast<std::uint16_t>(1 + pick(3));
    }
    std::vector<LayoutId> children;
    // From 0 to 4 children, so a container may be empty. They are requested before their parent,
    // which gives the root of the whole tree the highest id.
    for (int i = pick(5); i > 0; --i)
        children.push_back(random_tree(engine, rng, depth + 1));
    return engine.request_layout(s, 16, children);
}

TEST(LayoutEngine, CachedMeasurementsNeverChangeALayout) {
    // Laying a tree out at other sizes first (which fills the measurement caches) must give
    // exactly the layout that a fresh engine computes.
    for (unsigned seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        LayoutEngine fresh;
        // Each tree gets its own generator with the same seed. Sharing one would continue the
        // sequence and build a different second tree.
        std::mt19937 rng_fresh(seed);
        LayoutId fresh_root = random_tree(fresh, rng_fresh);
        fresh.compute_layout(fresh_root, {400, 300});

        LayoutEngine reused;
        std::mt19937 rng_reused(seed);
        LayoutId root = random_tree(reused, rng_reused);
        // The node by node comparison below makes sense only if both engines numbered their nodes
        // alike, so a mismatch ends the test here.
        ASSERT_EQ(root, fresh_root);
        reused.compute_layout(root, {170, 90});
        reused.compute_layout(root, AvailableSpace::min_content(), AvailableSpace::max_content());
        // Has to come last and with the same size as the fresh engine's only layout: the results
        // read below are those of the latest computation, and the two before it serve to fill the
        // caches with values for other sizes.
        reused.compute_layout(root, {400, 300});
        // The root was requested last, so this range covers the whole tree, including nodes deep
        // inside that may be wrong while the root looks right.
        for (LayoutId id = 0; id <= root; ++id) {
            ASSERT_EQ(reused.layout_bounds(id), fresh.layout_bounds(id)) << "node " << id;
            ASSERT_EQ(reused.content_size(id), fresh.content_size(id)) << "node " << id;
            ASSERT_EQ(reused.baseline(id), fresh.baseline(id)) << "node " << id;
        }
    }
}

TEST(LayoutEngine, RepeatedLayoutInOneFrameReusesMeasurements) {
    LayoutEngine engine;
    int calls = 0;
    std::vector<LayoutId> rows;
    for (int i = 0; i < 3; ++i) {
        LayoutId text = engine.request_measured_layout(box().flex_1().s, 16, Paragraph{7, &calls});
        rows.push_back(engine.request_layout(box().items_center().s, 16, std::vector{text}));
    }
    LayoutId list = engine.request_layout(box().flex_col().w(px(40)).s, 16, rows);
    engine.compute_layout(list, {500, 500});
    // Without this check, an engine that did not measure at all would pass the comparison below
    // with 0 equal to 0.
    EXPECT_GT(calls, 0);
    int first = calls;
    engine.compute_layout(list, {500, 500});
    // The second layout has the same tree and the same space, so cached results must answer it
    // without a single new call. A change that weakens the cache shows up here, while the
    // positions would still be right.
    EXPECT_EQ(calls, first);
    // At 40 px the seven words take two lines, so a row is 20 px high and the third one starts at
    // 40.
    EXPECT_EQ(engine.layout_bounds(rows[2]), rect(0, 40, 40, 20));
}

// Comparisons with NaN are false, so a loop that resolves flexible sizes until some condition
// holds could run forever on such input. Reaching the checks at all is therefore the main point.
// They cover just the root and the item with ordinary values, and leave open what the NaN boxes
// become.
TEST(LayoutEngine, NonFiniteSizesStillFinishTheLayout) {
    LayoutEngine engine;
    float nan = std::nanf("");
    LayoutId a = engine.request_layout(box().flex_1().max_w(px(nan)).s, 16, {});
    LayoutId b = engine.request_layout(box().w(px(nan)).s, 16, {});
    LayoutId c = engine.request_layout(box().w(px(30)).s, 16, {});
    LayoutId root = engine.request_layout(box().w(px(100)).h(px(10)).s, 16, std::vector{a, b, c});
    engine.compute_layout(root, {100, 100});
    EXPECT_EQ(engine.layout_bounds(root), rect(0, 0, 100, 10));
    EXPECT_EQ(engine.layout_bounds(c).size, (Size{30, 10}));
}

TEST(LayoutEngine, ClearStartsANewFrame) {
    LayoutEngine engine;
    LayoutId old_root = engine.request_layout(box().w(px(10)).h(px(10)).s, 16, {});
    engine.compute_layout(old_root, {100, 100});
    engine.clear();
    EXPECT_EQ(engine.node_count(), 0u);
    // An id from the frame before clear() may still be asked for: the answer is an empty
    // rectangle, not the old 10 by 10.
    EXPECT_EQ(engine.layout_bounds(old_root), Bounds{});
    // The size differs from the first frame's on purpose, so a result left over from it would be
    // noticed.
    LayoutId root = engine.request_layout(box().w(px(30)).h(px(20)).s, 16, {});
    engine.compute_layout(root, {100, 100});
    EXPECT_EQ(engine.layout_bounds(root), rect(0, 0, 30, 20));
}

}  // namespace
}  // namespace qm::uikit
