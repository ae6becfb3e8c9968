// The tuck geometry of the history window: docked edges on one and two monitors, the tucked and
// untucked positions (frame offsets kept), and the slide's eased path.
#include "ui/native/window_geometry.h"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

// One 1920 × 1080 monitor with a 40-pixel panel at the bottom.
const MonitorRect kPanelBottom{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
// Two monitors side by side, no panels.
const MonitorRect kLeftMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
const MonitorRect kRightMonitor{{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}};

WindowPlacement place(PixelRectF visible, std::vector<MonitorRect> monitors,
                      std::uint32_t dpi = 96) {
    auto placement = make_window_placement(visible, visible, monitors, dpi);
    EXPECT_TRUE(placement.has_value());
    return *placement;
}

TEST(WindowGeometry, TaskbarSideIsTheFirstSideTheWorkAreaGivesUp) {
    EXPECT_EQ(taskbar_side(kPanelBottom.monitor, kPanelBottom.work_area), DockedEdge::Bottom);
    EXPECT_EQ(taskbar_side({0, 0, 1920, 1080}, {0, 30, 1920, 1050}), DockedEdge::Top);
    EXPECT_EQ(taskbar_side({0, 0, 1920, 1080}, {60, 0, 1860, 1080}), DockedEdge::Left);
    // A pixel of difference is rounding, not a panel.
    EXPECT_EQ(taskbar_side({0, 0, 1920, 1080}, {1, 0, 1919, 1080}), DockedEdge::None);
}

TEST(WindowGeometry, EdgesBetweenMonitorsAreNotOuterEdges) {
    const std::vector<PixelRectF> areas{kLeftMonitor.work_area, kRightMonitor.work_area};
    EXPECT_TRUE(is_outer_edge(kLeftMonitor.work_area, DockedEdge::Left, areas));
    EXPECT_FALSE(is_outer_edge(kLeftMonitor.work_area, DockedEdge::Right, areas));
    EXPECT_FALSE(is_outer_edge(kRightMonitor.work_area, DockedEdge::Left, areas));
    EXPECT_TRUE(is_outer_edge(kRightMonitor.work_area, DockedEdge::Right, areas));
    EXPECT_TRUE(is_outer_edge(kRightMonitor.work_area, DockedEdge::Top, areas));
    // A monitor below but offset past the right end shares no span with the left one.
    const std::vector<PixelRectF> offset{kLeftMonitor.work_area, {1921, 1080, 800, 600}};
    EXPECT_TRUE(is_outer_edge(kLeftMonitor.work_area, DockedEdge::Bottom, offset));
}

TEST(WindowGeometry, CornerDockingFollowsTheWindowsShape) {
    const PixelRectF w{0, 0, 1920, 1080};
    const std::vector<PixelRectF> areas{w};
    struct Case {
        const char* name;
        PixelRectF rect;
        DockedEdge expected;
    };
    const Case cases[] = {
        {"landscape top-left", {-5, -5, 400, 300}, DockedEdge::Top},
        {"portrait top-left", {-5, -5, 300, 400}, DockedEdge::Left},
        {"square top-left", {-5, -5, 300, 300}, DockedEdge::Left},
        {"landscape top-right", {1600, -5, 400, 300}, DockedEdge::Top},
        {"portrait top-right", {1700, -5, 300, 400}, DockedEdge::Right},
        {"square top-right", {1700, -5, 300, 300}, DockedEdge::Top},
        {"landscape bottom-left", {-5, 900, 400, 300}, DockedEdge::Bottom},
        {"portrait bottom-left", {-5, 700, 300, 400}, DockedEdge::Bottom},
        {"portrait bottom-right", {1700, 700, 300, 400}, DockedEdge::Right},
        // An axis the rectangle spans has no docked edge: it fills the screen there.
        {"wider than the screen", {-5, 100, 2000, 300}, DockedEdge::None},
        {"wider than the screen, near the top", {-5, 15, 2000, 300}, DockedEdge::Top},
        {"taller than the screen", {100, -5, 300, 1100}, DockedEdge::None},
        {"taller than the screen, past the right", {1700, -5, 300, 1100}, DockedEdge::Right},
        {"taller than the screen, near the left", {15, -5, 300, 1100}, DockedEdge::Left},
        {"as tall as the screen, near both ends", {100, 10, 300, 1060}, DockedEdge::None},
        {"all four", {-5, -5, 2000, 1100}, DockedEdge::None},
        // Crossing beats nearness: the left crossing wins over the near bottom.
        {"crossing before near", {-5, 1070 - 300, 300, 300}, DockedEdge::Left},
        {"near the top only", {500, 20, 300, 200}, DockedEdge::Top},
        {"too far from every edge", {500, 21, 300, 200}, DockedEdge::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detect_docked_edges(c.rect, w, DockedEdge::None, areas, 20), c.expected)
            << c.name;
    }
}

TEST(WindowGeometry, UntuckBringsAWindowBackOnlyWhenItsGrownRectCrosses) {
    auto at = [](double x) { return place({x, 300, 400, 600}, {kPanelBottom}); };
    EXPECT_EQ(untuck_target_for(at(2)), (WindowPosition{0, 300}));
    EXPECT_EQ(untuck_target_for(at(3)), std::nullopt);
    // Left and right both crossed: the right edge is checked after the left one.
    const auto wide = place({-10, 300, 1950, 600}, {kPanelBottom});
    EXPECT_EQ(untuck_target_for(wide), (WindowPosition{1920 - 1950, 300}));
    // As tall as the work area allows, one pixel short: it stays where it is on that axis,
    // where the top-then-bottom rule would shift it down by that pixel.
    const MonitorRect panel_top{{0, 0, 1280, 800}, {0, 27, 1280, 773}};
    EXPECT_EQ(untuck_target_for(place({300, 27, 630, 772}, {panel_top})), std::nullopt);
    EXPECT_EQ(untuck_target_for(place({1279, 27, 630, 772}, {panel_top})),
              (WindowPosition{1280 - 630, 27}));
    EXPECT_EQ(untuck_target_for(place({300, 29, 630, 772}, {panel_top})),
              (WindowPosition{300, 28}));
}

TEST(WindowGeometry, TuckLeavesOnePixelOnTheWorkArea) {
    const auto left = place({-3, 300, 400, 600}, {kPanelBottom});
    EXPECT_EQ(detect_docked_edges({-6, 297, 406, 606}, kPanelBottom.work_area, DockedEdge::Bottom,
                                  left.monitors, 20),
              DockedEdge::Left);
    EXPECT_EQ(tuck_target_for(left), (WindowPosition{1 - 400, 300}));
    const auto top = place({700, 4, 600, 400}, {kPanelBottom});
    EXPECT_EQ(tuck_target_for(top), (WindowPosition{700, 1 - 400}));
    const auto right = place({1500, 300, 419, 600}, {kPanelBottom});
    EXPECT_EQ(tuck_target_for(right), (WindowPosition{1919, 300}));
}

TEST(WindowGeometry, NoTuckIntoThePanelOrBetweenMonitors) {
    // Near the bottom, where the panel is: the found edge is the panel's.
    const auto bottom = place({700, 700, 600, 330}, {kPanelBottom});
    EXPECT_EQ(detect_docked_edges({697, 697, 606, 336}, kPanelBottom.work_area, DockedEdge::Bottom,
                                  bottom.monitors, 20),
              DockedEdge::Taskbar);
    EXPECT_EQ(tuck_target_for(bottom), std::nullopt);
    // Against the left edge of the right monitor: an inner edge.
    const auto inner = place({1920, 300, 400, 500}, {kLeftMonitor, kRightMonitor});
    EXPECT_EQ(inner.monitor, kRightMonitor);
    EXPECT_EQ(tuck_target_for(inner), std::nullopt);
    // The right monitor's right edge is an outer one.
    const auto outer = place({3440, 300, 400, 500}, {kLeftMonitor, kRightMonitor});
    EXPECT_EQ(tuck_target_for(outer), (WindowPosition{3839, 300}));
}

TEST(WindowGeometry, AWindowSizedToTheWorkAreasHeightTucksOnlySideways) {
    // A 1280 × 800 screen with a 27-pixel panel at the top; at 144 dpi the history window is
    // made as tall as the work area allows.
    const MonitorRect panel_top{{0, 0, 1280, 800}, {0, 27, 1280, 773}};
    struct Case {
        const char* name;
        PixelRectF visible;
        std::optional<WindowPosition> tucked;
    };
    const Case cases[] = {
        {"one pixel shorter, away from the sides", {300, 27, 630, 772}, std::nullopt},
        {"exactly as tall", {300, 27, 630, 773}, std::nullopt},
        {"near the right edge", {641, 27, 630, 772}, WindowPosition{1279, 27}},
        {"near the left edge", {20, 28, 630, 772}, WindowPosition{1 - 630, 28}},
    };
    for (const Case& c : cases) {
        const auto placement = place(c.visible, {panel_top}, 144);
        EXPECT_EQ(tuck_target_for(placement), c.tucked) << c.name;
        EXPECT_EQ(detect_edge_tuck(c.visible, panel_top.work_area, panel_top.monitor,
                                   placement.monitors, placement.edge_threshold),
                  c.tucked.has_value())
            << c.name;
    }
    // The panel at the bottom: the same window is not docked at the panel's edge either.
    const MonitorRect panel_bottom{{0, 0, 1280, 800}, {0, 0, 1280, 773}};
    EXPECT_EQ(tuck_target_for(place({300, 0, 630, 772}, {panel_bottom}, 144)), std::nullopt);
}

TEST(WindowGeometry, NearnessIsTwentyDipsOfTheGrownRect) {
    const auto near = place({23, 300, 400, 600}, {kPanelBottom});
    EXPECT_EQ(tuck_target_for(near), (WindowPosition{1 - 400, 300}));
    EXPECT_EQ(tuck_target_for(place({24, 300, 400, 600}, {kPanelBottom})), std::nullopt);
    // At 144 DPI the threshold is 30 pixels.
    const auto scaled = place({33, 300, 400, 600}, {kPanelBottom}, 144);
    EXPECT_DOUBLE_EQ(scaled.edge_threshold, 30);
    EXPECT_TRUE(tuck_target_for(scaled).has_value());
    EXPECT_DOUBLE_EQ(place({33, 300, 400, 600}, {kPanelBottom}, 0).edge_threshold, 20);
}

TEST(WindowGeometry, TuckKeepsTheFrameAroundTheWindowRect) {
    // Visible bounds 8 pixels left of and 30 above the window rectangle (a decorated window).
    const PixelRectF window_rect{5, 330, 400, 600};
    const PixelRectF visible{-3, 300, 416, 638};
    const auto placement = make_window_placement(window_rect, visible, {{kPanelBottom}}, 96);
    ASSERT_TRUE(placement);
    EXPECT_EQ(tuck_target_for(*placement), (WindowPosition{1 - 416 + 8, 330}));
}

TEST(WindowGeometry, ChoosesTheMonitorWithTheLargestOverlapThenTheNearest) {
    const std::vector<MonitorRect> two{kLeftMonitor, kRightMonitor};
    EXPECT_EQ(choose_monitor({1800, 0, 400, 100}, two), 1u);  // 280 px on the right one
    EXPECT_EQ(choose_monitor({1720, 0, 400, 100}, two), 1u);  // equal overlap: the later one
    EXPECT_EQ(choose_monitor({-900, 0, 400, 100}, two), 0u);  // off screen: the nearest
    EXPECT_EQ(choose_monitor({0, 0, 10, 10}, {}), std::nullopt);
    EXPECT_EQ(make_window_placement({0, 0, 0, 10}, std::nullopt, two, 96), std::nullopt);
    EXPECT_EQ(make_window_placement({0, 0, 10, 10}, std::nullopt, {}, 96), std::nullopt);
    // An empty visible rectangle falls back to the window rectangle.
    const auto placement = make_window_placement({10, 10, 50, 50}, PixelRectF{0, 0, 0, 0}, two, 96);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->visible, (PixelRectF{10, 10, 50, 50}));
    EXPECT_EQ(placement->monitors,
              (std::vector<PixelRectF>{kLeftMonitor.work_area, kRightMonitor.work_area}));
}

TEST(WindowGeometry, EdgeAnimationPathEasesOutFromStartToTarget) {
    const EdgeAnimationPath path = edge_animation_path(100, 50, -300, 50);
    EXPECT_EQ(path.front(), (WindowPosition{100, 50}));
    EXPECT_EQ(path.back(), (WindowPosition{-300, 50}));
    const double expected[] = {0.0, 0.18696, 0.34904};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((100 - path[std::size_t(i)].x) / 400, expected[i], 1e-5) << i;
    EXPECT_NEAR((100 - path[14].x) / 400, 0.99970, 1e-5);
    // Ease out: every step is shorter than the one before.
    for (std::size_t i = 2; i < path.size(); ++i)
        EXPECT_LT(std::abs(path[i].x - path[i - 1].x), std::abs(path[i - 1].x - path[i - 2].x));
}

}  // namespace
}  // namespace qm
