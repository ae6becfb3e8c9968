/*
 * Checks the arithmetic that turns an anchor, a work area and a scale into a toast window, and the
 * later changes to such a window. place_toast makes the first ToastPlacement;
 * replace_toast_on_monitor, grow_toast_height and fit_toast_to_content each take a placement and
 * return a new one, reading the area, scale and anchor stored in it where the caller does not
 * supply them. The expected numbers come from a base window of 452 x 140 with a margin of 14, both
 * multiplied by the scale. Tables of named cases compare the window rectangle first and the
 * carried-over fields after it.
 */
#include "core/clipboard/toast_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qm {
namespace {

// Only the window part of a ToastPlacement, so that a table can state four numbers. The tests
// check anchor, area and scale separately.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Rect&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rect.
// Without it a failed comparison would not print readable coordinates.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
}

Rect rect_of(const ToastPlacement& p) {
    return {p.x, p.y, p.width, p.height};
}

// Left, top, width and height, not right and bottom. The usual results on it are x = (1920 - 452)
// / 2 = 734 when centred, x = 1920 - 14 - 452 = 1454 at the right, and y = 1040 - 14 - 140 = 886
// at the bottom.
const ToastWorkArea kFullHd{0, 0, 1920, 1040};

// Underscores and hyphens are dropped wherever they stand, also doubled or at the ends, and ASCII
// case is folded before the names are compared. A space is not a separator, so "top right" is not
// recognised. Unrecognised text, the empty string included, falls back to bottom centre and is not
// an error.
TEST(ParseToastPlacement, FoldsCaseAndSeparators) {
    const struct {
        std::string text;
        ToastAnchor anchor;
    } cases[] = {
        {"bottomright", ToastAnchor::kBottomRight},
        {"Bottom_Right", ToastAnchor::kBottomRight},
        {"BOTTOM-RIGHT", ToastAnchor::kBottomRight},
        {"topright", ToastAnchor::kTopRight},
        {"Top_Right", ToastAnchor::kTopRight},
        {"tOp-RiGhT", ToastAnchor::kTopRight},
        {"_-top--right_", ToastAnchor::kTopRight},
        {"bottom-center", ToastAnchor::kBottomCentre},
        {"", ToastAnchor::kBottomCentre},
        {"top right", ToastAnchor::kBottomCentre},
        {"topleft", ToastAnchor::kBottomCentre},
        {"TOPRİGHT", ToastAnchor::kBottomCentre},  // only ASCII letters fold
        {"2", ToastAnchor::kBottomCentre},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_toast_placement(c.text), c.anchor) << c.text;
    }
}

// Size is settled before position: scale the base size, take a taller content height if fitting is
// on, cut to the area, keep at least 1 x 1, then place by the anchor and pull the window back
// inside the area. With a left edge of 100 and a width of 400, the right anchor would give 100 +
// 400 - 14 - 400 = 86, so x becomes 100. In an area 150 high the top margin would put the lower
// edge at 154, so y drops from 14 to 10.
TEST(PlaceToast, PutsTheWindowAtItsEdgeInsideTheArea) {
    const struct {
        std::string name;
        ToastAnchor anchor;
        ToastWorkArea area;
        // The axes are independent: scales 2 and 1 give a width of 904 with a side margin of 28,
        // but a height of 140 with a top margin of 14. Zero, negative, infinite and not-a-number
        // scales count as 1.0.
        double scale_x;
        double scale_y;
        // When false, content_height is ignored. When true it can only raise the height above the
        // base: 300 gives 300, while 60 and -500 leave 140.
        bool fit_content;
        std::int32_t content_height;
        Rect rect;
    } cases[] = {
        {"bottom centre",
         ToastAnchor::kBottomCentre,
         kFullHd,
         1,
         1,
         false,
         0,
         {734, 886, 452, 140}},
        {"bottom right", ToastAnchor::kBottomRight, kFullHd, 1, 1, false, 0, {1454, 886, 452, 140}},
        {"top right", ToastAnchor::kTopRight, kFullHd, 1, 1, false, 0, {1454, 14, 452, 140}},
        {"scale 1.5: 678 x 210, margins 21",
         ToastAnchor::kBottomRight,
         kFullHd,
         1.5,
         1.5,
         false,
         0,
         {1920 - 21 - 678, 1040 - 21 - 210, 678, 210}},
        {"scale 1.25 rounds up (565 x 175, margins 18)",
         ToastAnchor::kTopRight,
         kFullHd,
         1.25,
         1.25,
         false,
         0,
         {1920 - 18 - 565, 18, 565, 175}},
        {"scales differ per axis",
         ToastAnchor::kTopRight,
         kFullHd,
         2,
         1,
         false,
         0,
         {1920 - 28 - 904, 14, 904, 140}},
        {"zero scale counts as 1.0",
         ToastAnchor::kBottomCentre,
         kFullHd,
         0,
         -2,
         false,
         0,
         {734, 886, 452, 140}},
        {"not-a-number and infinite scales count as 1.0",
         ToastAnchor::kBottomCentre,
         kFullHd,
         std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<double>::infinity(),
         false,
         0,
         {734, 886, 452, 140}},
        {"a second monitor's area",
         ToastAnchor::kBottomRight,
         {1920, -200, 1280, 1000},
         1,
         1,
         false,
         0,
         {1920 + 1280 - 14 - 452, -200 + 1000 - 14 - 140, 452, 140}},
        {"fractional area edges are truncated",
         ToastAnchor::kTopRight,
         {10.9, 20.9, 1000.7, 500.7},
         1,
         1,
         false,
         0,
         {10 + 1000 - 14 - 452, 20 + 14, 452, 140}},
        {"content taller than the toast",
         ToastAnchor::kBottomRight,
         kFullHd,
         1,
         1,
         true,
         300,
         {1454, 1040 - 14 - 300, 452, 300}},
        {"content shorter than the toast keeps 140",
         ToastAnchor::kBottomRight,
         kFullHd,
         1,
         1,
         true,
         60,
         {1454, 886, 452, 140}},
        {"content height ignored unless fitting",
         ToastAnchor::kBottomRight,
         kFullHd,
         1,
         1,
         false,
         300,
         {1454, 886, 452, 140}},
        {"negative content height",
         ToastAnchor::kBottomRight,
         kFullHd,
         1,
         1,
         true,
         -500,
         {1454, 886, 452, 140}},
        {"area narrower than the toast",
         ToastAnchor::kBottomCentre,
         {0, 0, 400, 1040},
         1,
         1,
         false,
         0,
         {0, 886, 400, 140}},
        {"narrow area, right anchor: at the left edge",
         ToastAnchor::kBottomRight,
         {100, 0, 400, 1040},
         1,
         1,
         false,
         0,
         {100, 886, 400, 140}},
        {"content taller than the area is cut to it",
         ToastAnchor::kTopRight,
         {0, 0, 1920, 200},
         1,
         1,
         true,
         5000,
         {1454, 0, 452, 200}},
        {"area lower than toast and margins",
         ToastAnchor::kTopRight,
         {0, 0, 1920, 150},
         1,
         1,
         false,
         0,
         {1454, 10, 452, 140}},
        {"empty area: a 1 x 1 window at its corner",
         ToastAnchor::kBottomRight,
         {50, 60, 0, 0},
         1,
         1,
         false,
         0,
         {50, 60, 1, 1}},
        {"negative area extent",
         ToastAnchor::kBottomCentre,
         {50, 60, -300, -300},
         1,
         1,
         false,
         0,
         {50, 60, 1, 1}},
    };
    for (const auto& c : cases) {
        const ToastPlacement p =
            place_toast(c.anchor, c.area, c.scale_x, c.scale_y, c.fit_content, c.content_height);
        EXPECT_EQ(rect_of(p), c.rect) << c.name;
        EXPECT_EQ(p.anchor, c.anchor) << c.name;
        // The area is carried through exactly as given, although the window is computed from whole
        // numbers. For the area starting at 10.9 the window uses 10 and 1000, giving x = 10 + 1000
        // - 14 - 452 = 544, and the placement still holds 10.9.
        EXPECT_EQ(p.work_area, c.area) << c.name;
    }
}

// In C++, converting a double to an integer type that cannot hold it is undefined, and that
// includes not-a-number, so values have to be limited before the conversion. Exact positions have
// no meaning for such areas, so the test asks only for a window of at least 1 x 1.
TEST(PlaceToast, HostileNumbersStayInRange) {
    const double huge = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ToastWorkArea areas[] = {{huge, huge, huge, huge},
                                   {-huge, -huge, huge, huge},
                                   {nan, nan, nan, nan},
                                   {0, 0, huge, 10}};
    for (const ToastWorkArea& area : areas) {
        for (const double scale : {1.0, huge}) {
            // The largest content height is combined with the huge scale and areas, so sums and
            // products that would overflow 32 bits are exercised as well.
            const ToastPlacement p =
                place_toast(ToastAnchor::kBottomRight, area, scale, scale, true, INT32_MAX);
            EXPECT_GE(p.width, 1);
            EXPECT_GE(p.height, 1);
        }
    }
}

TEST(ReplaceToastOnMonitor, KeepsTheSizeAtTheNewScale) {
    const ToastPlacement shown = place_toast(ToastAnchor::kBottomRight, kFullHd, 1, 1, true, 300);
    // A fatal check, since a case below takes this placement as its starting point and would
    // otherwise fail for a misleading reason.
    ASSERT_EQ(rect_of(shown), (Rect{1454, 726, 452, 300}));
    const ToastWorkArea right_monitor{1920, 0, 3840, 2120};
    const struct {
        std::string name;
        // Carries the old size together with the scale it was made at; the ratio needs both.
        ToastPlacement previous;
        ToastAnchor anchor;
        ToastWorkArea area;
        double scale;
        Rect rect;
    } cases[] = {
        {"1.0 to 2.0 doubles",
         place_toast(ToastAnchor::kBottomRight, kFullHd, 1, 1, false, 0),
         ToastAnchor::kBottomRight,
         right_monitor,
         2,
         {1920 + 3840 - 28 - 904, 2120 - 28 - 280, 904, 280}},
        {"same scale keeps 452 x 140",
         place_toast(ToastAnchor::kBottomRight, kFullHd, 1, 1, false, 0),
         ToastAnchor::kTopRight,
         {1920, 0, 1920, 1040},
         1,
         {1920 + 1920 - 14 - 452, 14, 452, 140}},
        {"a content-fitted height is kept, not reset to 140",
         shown,
         ToastAnchor::kBottomRight,
         {1920, 0, 1920, 1040},
         1,
         {1920 + 1454, 1040 - 14 - 300, 452, 300}},
        {"2.0 back to 1.0",
         place_toast(ToastAnchor::kTopRight, right_monitor, 2, 2, false, 0),
         ToastAnchor::kTopRight,
         kFullHd,
         1,
         {1454, 14, 452, 140}},
        {"1.5 to 1.25 rounds up",
         place_toast(ToastAnchor::kTopRight, kFullHd, 1.5, 1.5, false, 0),
         ToastAnchor::kTopRight,
         kFullHd,
         1.25,
         {1920 - 18 - 565, 18, 565, 175}},
        {"smaller area cuts the kept size",
         place_toast(ToastAnchor::kTopRight, right_monitor, 2, 2, false, 0),
         ToastAnchor::kBottomCentre,
         {0, 0, 800, 200},
         2,
         {0, 0, 800, 200}},
    };
    for (const auto& c : cases) {
        const ToastPlacement p =
            replace_toast_on_monitor(c.previous, c.anchor, c.area, c.scale, c.scale);
        EXPECT_EQ(rect_of(p), c.rect) << c.name;
        EXPECT_EQ(p.work_area, c.area) << c.name;
        EXPECT_EQ(p.scale_x, c.scale) << c.name;
        EXPECT_EQ(p.anchor, c.anchor) << c.name;
    }
}

// With no usable old scale there is no ratio, so the size stays at 452 x 140 even though the new
// scale is 2. The margins do follow the new scale, which gives x = 1920 - 28 - 452 = 1440 and y =
// 28.
TEST(ReplaceToastOnMonitor, AnUnusablePreviousScaleKeepsThePreviousSize) {
    for (const double old_scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity()}) {
        ToastPlacement previous = place_toast(ToastAnchor::kTopRight, kFullHd, 1, 1, false, 0);
        // Written into the finished placement, because place_toast treats such a scale as 1.0 when
        // it is passed in.
        previous.scale_x = old_scale;
        previous.scale_y = old_scale;
        const ToastPlacement p =
            replace_toast_on_monitor(previous, ToastAnchor::kTopRight, kFullHd, 2, 2);
        EXPECT_EQ(rect_of(p), (Rect{1920 - 28 - 452, 28, 452, 140})) << old_scale;
    }
}

// A window of `width` x `height` at (x, y) on `area`, placed at `anchor` with both scales.
ToastPlacement window_on(const ToastWorkArea& area, ToastAnchor anchor, std::int32_t x,
                         std::int32_t y, std::int32_t width, std::int32_t height,
                         double scale = 1.0) {
    // The fields are filled in directly and nothing is computed, so a case can hold a combination
    // place_toast would not give, such as 452 x 140 at scale 1.5.
    ToastPlacement p;
    p.work_area = area;
    p.scale_x = scale;
    p.scale_y = scale;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    p.anchor = anchor;
    return p;
}

// The wanted height is ceil(content * scale) + ceil(8 * scale), and the larger of that and the
// current height wins: content of 40 asks for 48 and leaves 140. The window is then placed again
// by its anchor, so bottom anchors move y up, here to 1040 - 14 - 208 = 818, and the top anchor
// keeps y. The width is never scaled, only cut to the area.
TEST(GrowToastHeight, GrowsByItsAnchorAndNeverShrinks) {
    const struct {
        std::string name;
        ToastPlacement current;
        double content_height;
        // Replaces the stored scales for this one calculation when it is above 0.1. It is not
        // written back, unlike the hint of fit_toast_to_content.
        double scale_hint;
        Rect want;
        double want_scale;  // the stored scales stay
    } cases[] = {
        // 200 + 8 allowance, bottom edge kept at 1040 - 14.
        {"bottom centre grows upward",
         window_on(kFullHd, ToastAnchor::kBottomCentre, 734, 886, 452, 140),
         200,
         0,
         {734, 818, 452, 208},
         1.0},
        {"top right keeps its top edge",
         window_on(kFullHd, ToastAnchor::kTopRight, 1454, 14, 452, 140),
         200,
         0,
         {1454, 14, 452, 208},
         1.0},
        {"bottom right",
         window_on(kFullHd, ToastAnchor::kBottomRight, 1454, 886, 452, 140),
         200,
         0,
         {1454, 818, 452, 208},
         1.0},
        {"smaller content keeps the height",
         window_on(kFullHd, ToastAnchor::kBottomCentre, 734, 886, 452, 140),
         40,
         0,
         {734, 886, 452, 140},
         1.0},
        // Hint 2: ceil(100 * 2) + ceil(8 * 2) = 216, margins 28.
        {"a hint above 0.1 stands for both scales",
         window_on(kFullHd, ToastAnchor::kBottomRight, 1454, 886, 452, 140),
         100,
         2.0,
         {1440, 796, 452, 216},
         1.0},
        // A hint of 0.1 is not used: the stored 1.5 gives ceil(150) + ceil(12) = 162, margin 21.
        {"a hint of 0.1 or less uses the stored scales",
         window_on(kFullHd, ToastAnchor::kBottomRight, 1454, 886, 452, 140, 1.5),
         100,
         0.1,
         {1447, 857, 452, 162},
         1.5},
        // Limited to the area's height less one margin.
        {"at most the area less one margin",
         window_on(kFullHd, ToastAnchor::kTopRight, 1454, 14, 452, 140),
         5000,
         0,
         {1454, 14, 452, 1026},
         1.0},
        {"a narrow area puts bottom centre at its left edge",
         window_on({100, 0, 300, 600}, ToastAnchor::kBottomCentre, 100, 446, 452, 140),
         100,
         0,
         {100, 446, 300, 140},
         1.0},
    };
    for (const auto& c : cases) {
        const ToastPlacement grown = grow_toast_height(c.current, c.content_height, c.scale_hint);
        EXPECT_EQ(rect_of(grown), c.want) << c.name;
        EXPECT_EQ(grown.scale_x, c.want_scale) << c.name;
        EXPECT_EQ(grown.anchor, c.current.anchor) << c.name;
    }
}

// Width and height are both replaced, so the window may become smaller than 452 x 140, and no
// allowance of 8 is added. At a hint of 1.5, 384 x 100 becomes 576 x 150, with x = (1920 - 576) /
// 2 = 672 and y = 1040 - 21 - 150 = 869. The limit takes off both margins, 1040 - 28 = 1012, where
// growing takes off one.
TEST(FitToastToContent, SizesToTheContentInsideBothMargins) {
    const ToastPlacement bottom =
        window_on(kFullHd, ToastAnchor::kBottomCentre, 734, 886, 452, 140);
    const struct {
        std::string name;
        ToastPlacement current;
        double width;
        double height;
        double scale_hint;
        Rect want;
        // A usable hint replaces the stored scale and a hint of 0 keeps it. The 1 x 1 window at
        // scale 2.0 shows that the current size plays no part in the result.
        double want_scale;
    } cases[] = {
        {"shrinks to the cards", bottom, 384, 100, 1.0, {768, 926, 384, 100}, 1.0},
        {"the hint becomes the stored scale", bottom, 384, 100, 1.5, {672, 869, 576, 150}, 1.5},
        {"no hint keeps the stored scale",
         window_on(kFullHd, ToastAnchor::kTopRight, 0, 0, 1, 1, 2.0),
         384,
         100,
         0,
         {1124, 28, 768, 200},
         2.0},
        {"at most the area less both margins", bottom, 384, 5000, 1.0, {768, 14, 384, 1012}, 1.0},
        {"a fractional size rounds up", bottom, 383.2, 99.1, 1.0, {768, 926, 384, 100}, 1.0},
    };
    for (const auto& c : cases) {
        const ToastPlacement fitted =
            fit_toast_to_content(c.current, c.width, c.height, c.scale_hint);
        EXPECT_EQ(rect_of(fitted), c.want) << c.name;
        EXPECT_EQ(fitted.scale_y, c.want_scale) << c.name;
    }
}

TEST(FitToastToContent, UnusableSizesLeaveTheWindow) {
    // Stored scale 1.25 differs from the hint of 2.0 passed below, so a hint that was stored
    // before the size check would show up.
    const ToastPlacement current =
        window_on(kFullHd, ToastAnchor::kBottomCentre, 734, 886, 452, 140, 1.25);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double width;
        double height;
    } cases[] = {{0, 100}, {384, -1}, {384, nan}, {inf, 100}, {384, 0}};
    for (const auto& c : cases) {
        // Compares the whole placement and not just the rectangle. One bad dimension is enough to
        // reject the call; the good one is not applied by itself.
        EXPECT_EQ(fit_toast_to_content(current, c.width, c.height, 2.0), current)
            << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace qm
