// The rule that keeps windows on their screen: sizes and positions beyond the work area of the
// monitor a window opens on are pulled back into it, at every desktop scaling, with the frame
// counted and the minimum kept while it fits.
#include "uikit/window_fit.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::uikit {
namespace {

// A 1920 x 1080 monitor whose bottom panel leaves 1049 pixels of height (as an X desktop with a
// 31-pixel panel reports in _NET_WORKAREA).
constexpr PhysicalBounds kPanelWork{0, 0, 1920, 1049};
// The right one of two monitors side by side, with a panel on its top.
constexpr PhysicalBounds kRightWork{1920, 40, 1280, 984};

// A size in logical pixels as the desktop's dpi scales it.
std::int32_t at_dpi(double logical, int dpi) {
    return std::int32_t(std::lround(logical * dpi / 96.0));
}

struct FitCase {
    std::string name;
    PhysicalBounds client;  // what the window asks for
    FrameExtents frame;
    PhysicalBounds work_area;
    PhysicalSize minimum;
    PhysicalBounds expected;
};

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, ClientAndFrameEndInsideTheWorkArea) {
    const FitCase& c = GetParam();
    const PhysicalSize minimum = minimum_within_work_area(c.minimum, c.frame, c.work_area);
    const PhysicalBounds fitted = fit_client_to_work_area(c.client, c.frame, c.work_area, minimum);
    EXPECT_EQ(fitted, c.expected) << "got " << fitted.x << "," << fitted.y << " " << fitted.width
                                  << "x" << fitted.height;
    if (c.work_area.width == 0) {
        return;
    }
    // Whatever the case, the outer window lies inside the work area.
    EXPECT_GE(fitted.x - c.frame.left, c.work_area.x);
    EXPECT_GE(fitted.y - c.frame.top, c.work_area.y);
    EXPECT_LE(fitted.x + fitted.width + c.frame.right, c.work_area.x + c.work_area.width);
    EXPECT_LE(fitted.y + fitted.height + c.frame.bottom, c.work_area.y + c.work_area.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFit,
    ::testing::Values(
        // 420 x 760 logical at the top of the screen: fits at 96 dpi, is cut to the work area's
        // height at 144 and 192 dpi (630 x 1140 and 840 x 1520 asked for).
        FitCase{"Dpi96Fits",
                {960, 0, at_dpi(420, 96), at_dpi(760, 96)},
                {},
                kPanelWork,
                {at_dpi(300, 96), 0},
                {960, 0, 420, 760}},
        FitCase{"Dpi144TooTall",
                {960, 0, at_dpi(420, 144), at_dpi(760, 144)},
                {},
                kPanelWork,
                {at_dpi(300, 144), 0},
                {960, 0, 630, 1049}},
        FitCase{"Dpi192TooTall",
                {960, 0, at_dpi(420, 192), at_dpi(760, 192)},
                {},
                kPanelWork,
                {at_dpi(300, 192), 0},
                {960, 0, 840, 1049}},
        // A saved size larger than the whole screen, at a saved position inside it.
        FitCase{"SavedSizeLargerThanTheScreen",
                {100, 100, 3000, 2000},
                {},
                kPanelWork,
                {},
                {0, 0, 1920, 1049}},
        // A window hanging over the right and bottom edges moves back, keeping its size.
        FitCase{"PastTheRightAndBottomEdges",
                {1700, 500, 630, 760},
                {},
                kPanelWork,
                {},
                {1290, 289, 630, 760}},
        // Above and left of the work area (a saved position of a monitor that is gone).
        FitCase{"AboveAndLeftOfTheWorkArea",
                {-900, -300, 420, 760},
                {},
                kPanelWork,
                {},
                {0, 0, 420, 760}},
        // The window manager's frame counts: title bar 21, borders 1.
        FitCase{
            "FrameCounts", {0, 0, 630, 1140}, {1, 1, 21, 1}, kPanelWork, {}, {1, 21, 630, 1027}},
        // The minimum is kept while it fits...
        FitCase{
            "MinimumKept", {500, 500, 100, 50}, {}, kPanelWork, {300, 250}, {500, 500, 300, 250}},
        // ...and when it does not, the work area wins (a 300 x 250 logical minimum at 200 %
        // on an 800 x 400 work area).
        FitCase{"WorkAreaWinsOverTheMinimum",
                {0, 0, 600, 500},
                {},
                {0, 0, 800, 400},
                {at_dpi(300, 192), at_dpi(250, 192)},
                {0, 0, 600, 400}},
        // The second monitor's own work area.
        FitCase{"SecondMonitor", {2500, 600, 900, 1200}, {}, kRightWork, {}, {2300, 40, 900, 984}},
        // Nothing to fit into: left as asked.
        FitCase{"NoWorkArea", {10, 20, 300, 400}, {}, {0, 0, 0, 0}, {}, {10, 20, 300, 400}}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return param.param.name; });

DisplayInfo display(PhysicalBounds bounds) {
    DisplayInfo info;
    info.physical_bounds = bounds;
    info.physical_work_area = bounds;
    return info;
}

TEST(WindowFitDisplay, LargestOverlapThenNearestThenEarlier) {
    const std::vector<DisplayInfo> two{display({0, 0, 1920, 1080}), display({1920, 0, 1280, 1024})};
    // Mostly on the right monitor.
    EXPECT_EQ(display_for_window({1800, 100, 800, 600}, two), 1u);
    // Mostly on the left one.
    EXPECT_EQ(display_for_window({1500, 100, 800, 600}, two), 0u);
    // On neither: the nearest (below the right monitor, which ends at 1024).
    EXPECT_EQ(display_for_window({2500, 1100, 300, 300}, two), 1u);
    // Exactly half on each: the earlier.
    EXPECT_EQ(display_for_window({1820, 0, 200, 100}, two), 0u);
    EXPECT_EQ(display_for_window({0, 0, 10, 10}, {}), std::nullopt);
}

}  // namespace
}  // namespace qm::uikit
