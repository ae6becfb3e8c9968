/*
 * Checks the arithmetic that turns a configured location into a window position. Text is parsed
 * into a location, a point selects a monitor's work area and scale, and these feed either the
 * quick-paste overlay's layout or the position of a window of known size. The functions under test
 * get all their input as arguments, so the tests can run in any order.
 */
#include "core/config/window_placement.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/sim/sim_display.h"

namespace qm {
namespace {

using platform::MonitorDpi;
using platform::sim_monitor;
using platform::SimDisplay;
using platform::SimMonitor;

// Spaces around the text are dropped. Full names match in any case, while the short codes must be
// lower case: `m1` reads and `M1` does not. Two letters name two edges, and opposite ones such as
// `lr` or `tb` give the centre. Three letters, an inner space, an empty text or the number 13 give
// no location.
TEST(WindowPlacement, ParsesConfiguredLocations) {
    struct Case {
        const char* text;
        std::optional<WindowLocation> location;
    };
    const Case cases[] = {
        {"  TopLeft \t", WindowLocation::TopLeft},
        {"topleft", WindowLocation::TopLeft},
        {"TOPLEFT", WindowLocation::TopLeft},
        {"mouseAround", WindowLocation::MouseAround},
        {"m1", WindowLocation::MouseAround},
        {"M1", std::nullopt},
        {"m2", WindowLocation::MouseRightBottom},
        {"c", WindowLocation::CenterScreen},
        {"C", std::nullopt},
        {"na", WindowLocation::NA},
        {"Na", WindowLocation::NA},
        {"NA", WindowLocation::NA},
        {"nA", WindowLocation::NA},
        {"0", WindowLocation::NA},
        {"12", WindowLocation::InScreen},
        {"13", std::nullopt},
        {"t", WindowLocation::TopCenter},
        {"b", WindowLocation::BottomCenter},
        {"l", WindowLocation::LeftCenter},
        {"r", WindowLocation::RightCenter},
        {"tl", WindowLocation::TopLeft},
        {"lt", WindowLocation::TopLeft},
        {"br", WindowLocation::BottomRight},
        {"lr", WindowLocation::CenterScreen},
        {"tb", WindowLocation::CenterScreen},
        {"bc", WindowLocation::BottomCenter},
        {"bb", WindowLocation::BottomRight},
        {"tt", WindowLocation::TopLeft},
        {"tlr", std::nullopt},
        {"Mouse Around", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_window_location(c.text), c.location) << "'" << c.text << "'";
    }
}

// Scale is DPI over 96, so 120 gives 1.25. The work area is the monitor less its panel: the second
// one runs from -200 to 880, and 1080 - 48 leaves 1032.
TEST(WindowPlacement, WorkAreaAndScaleOfTheMonitorAtAPoint) {
    SimMonitor odd_dpi = sim_monitor({3840, 0, 5760, 1200});
    odd_dpi.effective_dpi = MonitorDpi{120, 0};  // no vertical DPI: the horizontal one serves
    // A zero horizontal DPI makes the scale 1.0 on both axes; the vertical 144 is not used in its
    // place.
    SimMonitor zero_dpi = sim_monitor({5760, 0, 7680, 1200});
    zero_dpi.effective_dpi = MonitorDpi{0, 144};
    // A monitor that reports no DPI at all is also taken at scale 1.0.
    SimMonitor no_dpi = sim_monitor({7680, 0, 9600, 1200});
    no_dpi.effective_dpi.reset();
    const SimDisplay display({sim_monitor({0, 0, 1920, 1080}, 1.0, 40),
                              sim_monitor({1920, -200, 3840, 880}, 1.5, 48), odd_dpi, zero_dpi,
                              no_dpi});
    struct Case {
        std::int32_t x;
        std::int32_t y;
        MonitorWorkArea area;
    };
    const Case cases[] = {
        {100, 100, {0, 0, 1920, 1040, 1.0, 1.0}},
        {2000, 0, {1920, -200, 1920, 1032, 1.5, 1.5}},
        {-50000, 50000, {0, 0, 1920, 1040, 1.0, 1.0}},  // far off: the nearest monitor
        {4000, 10, {3840, 0, 1920, 1200, 1.25, 1.25}},
        {6000, 10, {5760, 0, 1920, 1200, 1.0, 1.0}},
        {8000, 10, {7680, 0, 1920, 1200, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(monitor_work_area_at(display, c.x, c.y), c.area) << c.x << "," << c.y;
    }

    // A monitor whose data cannot be read and a display without monitors both give no answer, not
    // a default area, so callers have to handle the empty result.
    SimMonitor unreadable = sim_monitor({0, 0, 800, 600});
    unreadable.info_readable = false;
    EXPECT_EQ(monitor_work_area_at(SimDisplay({unreadable}), 10, 10), std::nullopt);
    EXPECT_EQ(monitor_work_area_at(SimDisplay(), 10, 10), std::nullopt);
}

// Given as x, y, width and height, so the right and bottom edges lie at 1920 and 1040.
const WorkArea kFullHd{0, 0, 1920, 1040};

// Without items there is no preview and no gap: the width is 380 + 2 * 16 = 412, centred at (1920
// - 412) / 2 = 754 and (1040 - 560) / 2 = 240. The list keeps the height of one row, 48 + 32 = 80.
TEST(WindowPlacement, OverlayWithoutItemsIsCentred) {
    const auto layout = layout_quick_paste_overlay(0, WindowLocation::MouseRightBottom,
                                                   std::nullopt, kFullHd, 1, 1);
    EXPECT_EQ(layout.x, 754);
    EXPECT_EQ(layout.y, 240);
    EXPECT_EQ(layout.width, 412);
    EXPECT_EQ(layout.height, 560);
    EXPECT_EQ(layout.list_height, 80);
    EXPECT_EQ(layout.preview_width, 0);
    EXPECT_EQ(layout.gap, 0);
    EXPECT_EQ(layout.panel_width, 380);
    EXPECT_EQ(layout.anchor_x, 0);
    EXPECT_FALSE(layout.preview_on_left);
}

// The width is 16 + 380 + 10 + 560 + 16 = 982. The window starts 4 to the left of the pointer, so
// that after the padding of 16 the panel begins 12 to its right. Twenty items still show 8 rows: 8
// * 48 + 32 = 416.
TEST(WindowPlacement, OverlayNearTheLeftEdgeShowsThePreviewOnTheRight) {
    const auto layout = layout_quick_paste_overlay(20, WindowLocation::MouseRightBottom,
                                                   ScreenPoint{100, 900}, kFullHd, 1, 1);
    QuickPasteOverlayLayout expected;
    expected.work_area = kFullHd;
    expected.x = 96;
    expected.y = 466;  // 884 clamped to 1040 - 14 - 560
    expected.width = 982;
    expected.height = 560;
    expected.panel_width = 380;
    expected.list_height = 416;
    expected.preview_width = 560;
    expected.gap = 10;
    expected.padding_x = 16;
    expected.padding_y = 16;
    expected.anchor_x = 100;
    expected.anchor_y = 900;
    expected.preview_on_left = false;
    EXPECT_EQ(layout, expected);
}

// Mirrors the left-edge case: the window ends at 822 + 982 = 1804, 4 past the pointer, so the
// panel's right edge lies 12 before it. The top is the pointer's 100 less the padding of 16.
TEST(WindowPlacement, OverlayNearTheRightEdgeShowsThePreviewOnTheLeft) {
    const auto layout = layout_quick_paste_overlay(20, WindowLocation::MouseAround,
                                                   ScreenPoint{1800, 100}, kFullHd, 1, 1);
    EXPECT_TRUE(layout.preview_on_left);
    EXPECT_EQ(layout.x, 822);
    EXPECT_EQ(layout.y, 84);
    EXPECT_EQ(layout.width, 982);
    EXPECT_EQ(layout.preview_width, 560);
}

// The anchor is still reported in the result but has no influence on the position.
TEST(WindowPlacement, OverlayCentresForCenterScreenEvenWithAnAnchor) {
    const auto layout = layout_quick_paste_overlay(3, WindowLocation::CenterScreen,
                                                   ScreenPoint{10, 10}, kFullHd, 1, 1);
    EXPECT_EQ(layout.width, 982);  // 380 + 32 + 570
    EXPECT_EQ(layout.x, (1920 - 982) / 2);
    EXPECT_EQ(layout.y, 240);
    EXPECT_EQ(layout.list_height, 3 * 48 + 32);
    EXPECT_EQ(layout.anchor_x, 10);
    EXPECT_FALSE(layout.preview_on_left);
}

// Lengths are multiplied by the scale: 380 becomes 570, 16 becomes 24, 10 becomes 15 and 560
// becomes 840.
TEST(WindowPlacement, OverlayScalesAndTreatsBadScalesAsOne) {
    const WorkArea area{1920, 0, 2880, 1560};
    const auto scaled = layout_quick_paste_overlay(100, WindowLocation::MouseRightBottom,
                                                   ScreenPoint{2000, 200}, area, 1.5, 1.5);
    EXPECT_EQ(scaled.panel_width, 570);
    EXPECT_EQ(scaled.padding_x, 24);
    EXPECT_EQ(scaled.gap, 15);
    EXPECT_EQ(scaled.height, 840);
    EXPECT_EQ(scaled.list_height, 624);  // 8 rows at most: 1.5 * (8 * 48 + 32)
    // The margin of 14 to the edge of the work area is scaled as well: 14 * 1.5 = 21.
    EXPECT_GE(scaled.x, 1920 + 21);

    // A negative scale and a NaN one are each replaced by 1, so the sizes equal the unscaled ones.
    const auto defaulted = layout_quick_paste_overlay(1, WindowLocation::MouseRightBottom,
                                                      std::nullopt, kFullHd, -2, std::nan(""));
    EXPECT_EQ(defaulted.scale_x, 1.0);
    EXPECT_EQ(defaulted.scale_y, 1.0);
    EXPECT_EQ(defaulted.panel_width, 380);
    EXPECT_EQ(defaulted.height, 560);
}

// Width and height are cut to the area itself, 600 x 400. The panel, paddings, gap and least
// preview need 380 + 32 + 10 + 240 = 662, more than the 600 there are.
TEST(WindowPlacement, OverlayIsShrunkIntoASmallWorkArea) {
    const WorkArea small{100, 50, 600, 400};
    const auto layout = layout_quick_paste_overlay(5, WindowLocation::MouseRightBottom,
                                                   ScreenPoint{400, 300}, small, 1, 1);
    EXPECT_EQ(layout.width, 600);
    EXPECT_EQ(layout.height, 400);
    // Both corners held at the margin when nothing fits.
    EXPECT_EQ(layout.x, 114);
    EXPECT_EQ(layout.y, 64);
    // The preview keeps its minimum width even though it overflows.
    EXPECT_EQ(layout.preview_width, 240);
}

// With the pointer at 400 the window spans 396 to 1378 and ends before the margin at 1386. At 498
// the panel would span 510 to 890, which leaves 510 on either side, and the tie goes to the right.
TEST(WindowPlacement, PreviewSideFollowsTheRoomOnEachSide) {
    // In a work area 1400 wide the full preview (560) fits beside the panel on at most one side.
    const WorkArea area{0, 0, 1400, 1000};
    struct Case {
        std::int32_t anchor_x;
        bool preview_left;
    };
    const Case cases[] = {
        {400, false},  // left half, the right takes the preview
        {498, false},  // panel exactly centred, equal room: right
        {900, false},  // left half, neither side fits, the right has more room
        {950, true},   // right half, neither side fits, the left has more room
        {1000, true},  // right half, the left takes the preview
        {1390, true},
    };
    for (const Case& c : cases) {
        const auto layout = layout_quick_paste_overlay(9, WindowLocation::MouseRightBottom,
                                                       ScreenPoint{c.anchor_x, 100}, area, 1, 1);
        EXPECT_EQ(layout.preview_on_left, c.preview_left) << c.anchor_x;
        // Whatever the side, the window stays inside the work area.
        EXPECT_GE(layout.x, 14) << c.anchor_x;
        EXPECT_LE(layout.x + layout.width, 1400 - 14) << c.anchor_x;
    }
}

// Centred: 100 + (1920 - 300) / 2 = 910 and 50 + (1040 - 200) / 2 = 470. Far edges: 100 + 1920 -
// 300 = 1720 and 50 + 1040 - 200 = 890. Around the pointer: 1000 - 150 and 500 - 100. NA and
// InScreen give no position.
TEST(WindowPlacement, PositionForEachLocation) {
    // A 1920 x 1040 work area at (100, 50); a 300 x 200 window; the pointer at (1000, 500).
    const WorkArea work{100, 50, 1920, 1040};
    struct Case {
        WindowLocation location;
        std::optional<ScreenPoint> position;
    };
    const Case cases[] = {
        {WindowLocation::NA, std::nullopt},
        {WindowLocation::TopLeft, ScreenPoint{100, 50}},
        {WindowLocation::TopCenter, ScreenPoint{910, 50}},
        {WindowLocation::TopRight, ScreenPoint{1720, 50}},
        {WindowLocation::LeftCenter, ScreenPoint{100, 470}},
        {WindowLocation::CenterScreen, ScreenPoint{910, 470}},
        {WindowLocation::RightCenter, ScreenPoint{1720, 470}},
        {WindowLocation::BottomLeft, ScreenPoint{100, 890}},
        {WindowLocation::BottomCenter, ScreenPoint{910, 890}},
        {WindowLocation::BottomRight, ScreenPoint{1720, 890}},
        {WindowLocation::MouseAround, ScreenPoint{850, 400}},
        {WindowLocation::MouseRightBottom, ScreenPoint{1000, 500}},
        {WindowLocation::InScreen, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(position_for_location(c.location, {1000, 500}, work, 300, 200), c.position)
            << window_location_name(c.location);
    }
}

// The centre case: -40.5 + 25 = -15.5 becomes -16, and 10.5 + 25 = 35.5 becomes 36. The floored
// edge: 100.6 - 50 = 50.6 becomes 50, as 51 would put the window's end at 101. Odd sizes are
// halved first, 301 to 150 and 201 to 100, giving -1001 - 150 = -1151 and 501 - 100 = 401.
TEST(WindowPlacement, PositionRoundsTruncatesAndStaysInTheWorkArea) {
    struct Case {
        const char* what;
        WindowLocation location;
        ScreenPoint cursor;
        WorkArea work;
        std::int32_t width;
        std::int32_t height;
        ScreenPoint position;
    };
    const Case cases[] = {
        {"centre halves round away from zero on both sides of the origin",
         WindowLocation::CenterScreen,
         {},
         {-40.5, 10.5, 100, 100},
         50,
         50,
         {-16, 36}},
        {"the area's own edges are truncated toward zero",
         WindowLocation::TopLeft,
         {},
         {-40.7, 10.7, 100, 100},
         50,
         50,
         {-40, 10}},
        {"the far edge is floored, so rounding up cannot push a window out",
         WindowLocation::BottomRight,
         {},
         {0, 0, 100.6, 100.6},
         50,
         50,
         {50, 50}},
        {"a window larger than the area keeps to its left and top edges",
         WindowLocation::BottomRight,
         {},
         {0, 0, 800, 600},
         1000,
         700,
         {0, 0}},
        {"the pointer's corner is pulled back into the area",
         WindowLocation::MouseRightBottom,
         {1900, 1000},
         {100, 50, 1920, 1040},
         300,
         200,
         {1720, 890}},
        {"around the pointer near the corner stays inside",
         WindowLocation::MouseAround,
         {0, 0},
         {100, 50, 1920, 1040},
         300,
         200,
         {100, 50}},
        {"odd halves around the pointer are truncated toward zero",
         WindowLocation::MouseAround,
         {-1001, 501},
         {-1920, 0, 1920, 1080},
         301,
         201,
         {-1151, 401}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(position_for_location(c.location, c.cursor, c.work, c.width, c.height),
                  c.position)
            << c.what;
    }
}

}  // namespace
}  // namespace qm
