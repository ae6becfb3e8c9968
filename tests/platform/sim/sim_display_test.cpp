#include "platform/sim/sim_display.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

// Two monitors side by side: a 1920x1080 one at scale 1 with a 40 px task bar, and a 2880x1620
// one at scale 1.5 to its right, 200 px lower.
SimDisplay two_monitors() {
    return SimDisplay(
        {sim_monitor({0, 0, 1920, 1080}, 1.0, 40), sim_monitor({1920, 200, 4800, 1820}, 1.5, 60)});
}

TEST(SimDisplay, AnswersWithTheMonitorThatHoldsThePointOrTheNearestOne) {
    const SimDisplay display = two_monitors();
    struct Case {
        std::int32_t x;
        std::int32_t y;
        PixelRect work_area;
    };
    const PixelRect first{0, 0, 1920, 1040};
    const PixelRect second{1920, 200, 4800, 1760};
    const Case cases[] = {
        {0, 0, first},         {1919, 1079, first},  // last pixel of the first monitor
        {1920, 200, second},                         // first pixel of the second
        {1920, 100, first},   // above the second monitor: the first is at distance 1
        {2000, 150, second},  // 50 above the second, 81 right of the first
        {-5000, -5000, first}, {99999, 99999, second}, {3000, 1900, second},
    };
    for (const Case& c : cases) {
        const auto info = display.monitor_nearest(c.x, c.y);
        ASSERT_TRUE(info.has_value()) << c.x << "," << c.y;
        EXPECT_EQ(info->work_area, c.work_area) << c.x << "," << c.y;
    }
}

TEST(SimDisplay, ReportsTheDpiOfTheScale) {
    const SimDisplay display = two_monitors();
    EXPECT_EQ(display.monitor_nearest(10, 10)->effective_dpi, (MonitorDpi{96, 96}));
    EXPECT_EQ(display.monitor_nearest(2500, 500)->effective_dpi, (MonitorDpi{144, 144}));
}

TEST(SimDisplay, EqualDistancesGoToTheFirstMonitor) {
    // x = 1050 lies 51 px from the left monitor's last column (999) and 51 px from the right
    // monitor's first column (1101).
    SimDisplay display({sim_monitor({0, 0, 1000, 500}), sim_monitor({1101, 0, 2101, 500})});
    EXPECT_EQ(display.monitor_nearest(1050, 10)->work_area.left, 0);
    EXPECT_EQ(display.monitor_nearest(1051, 10)->work_area.left, 1101);
}

TEST(SimDisplay, NoMonitorOrUnreadableInformationGivesNone) {
    SimDisplay display;
    EXPECT_FALSE(display.monitor_nearest(0, 0).has_value());

    SimMonitor broken = sim_monitor({0, 0, 800, 600});
    broken.info_readable = false;
    display.set_monitors({broken, sim_monitor({800, 0, 1600, 600})});
    EXPECT_FALSE(display.monitor_nearest(10, 10).has_value());
    EXPECT_TRUE(display.monitor_nearest(810, 10).has_value());
}

TEST(SimDisplay, SetMonitorsReplacesTheDesktop) {
    SimDisplay display = two_monitors();
    display.set_monitors({sim_monitor({-1280, 0, 0, 1024}, 1.25)});
    const auto info = display.monitor_nearest(2500, 500);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->work_area, (PixelRect{-1280, 0, 0, 1024}));
    EXPECT_EQ(info->effective_dpi, (MonitorDpi{120, 120}));
}

}  // namespace
}  // namespace qm::platform
