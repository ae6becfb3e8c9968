/*
 * Checks how a reported window rectangle becomes a queued saved state: which surfaces and sizes
 * are accepted, what travels along with the rectangle, and when the host's normal size for the
 * history window changes. The tests set flags in the host, record a placement through the fixture
 * and then look into the store. The last one goes further: it flushes the store to disk and reads
 * the file back.
 */
#include "core/config/service/window_state_recording.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "tests/core/config/service/settings_test_host.h"

namespace qm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The host and the store are new for each test, so nothing is queued when a test begins.
class WindowStateRecordingTest : public ::testing::Test {
protected:
    // Holds the host state lock while the callback runs. Two tests take the panel's lock inside
    // it, so the order is state first, then panel.
    void with_routing(const std::function<void(HostState&)>& change) {
        auto state = host_.core.state->lock();
        change(*state);
    }
    void record(std::string_view surface, double left, double top, double width, double height,
                std::optional<PhysicalPoint> physical = std::nullopt) {
        record_window_placement(host_.core, store_, surface, left, top, width, height, physical);
    }
    // The state queued for the window, if any.
    std::optional<SavedWindowState> queued(std::string_view name) {
        const auto entries = store_.lock();
        const auto found = entries->pending.find(std::string(name));
        if (found == entries->pending.end()) {
            return std::nullopt;
        }
        // The state is copied into the optional while `entries` still holds the lock, so the
        // caller can keep it.
        return found->second.state;
    }
    // Moves when a state is queued; still 0 in a fresh store means that no record was accepted.
    std::uint64_t generation() { return store_.lock()->generation; }
    std::optional<LogicalSize> normal_size() {
        return host_.core.state->lock()->clipboard_normal_size;
    }

    test::SettingsTestHost host_;
    WindowStateStore store_;
};

// The pixel position is stored as given beside the logical one: 21, -40 is 10.5, -20 at scale 2.
TEST_F(WindowStateRecordingTest, HistoryWindowPlacementIsQueuedWithItsFlagsAndSizes) {
    with_routing([](HostState& s) { s.input_routing.clipboard_pinned = true; });
    record("clipboard", 10.5, -20, 400, 600, PhysicalPoint{21, -40});

    const auto state = queued(kHistoryWindowStateName);
    ASSERT_TRUE(state);
    EXPECT_EQ(std::tie(state->left, state->top, state->width, state->height),
              std::tuple(10.5, -20.0, 400.0, 600.0));
    EXPECT_EQ(state->physical_position, (PhysicalPoint{21, -40}));
    EXPECT_EQ(state->normal_size, (LogicalSize{400, 600}));
    EXPECT_EQ(state->properties, (std::map<std::string, std::string>{{"IsPinned", "true"}}));
    // Position flags are set and size flags are not: the size of this window travels as its normal
    // size.
    EXPECT_TRUE(state->monitor_left && state->monitor_top);
    EXPECT_FALSE(state->monitor_width || state->monitor_height);
    EXPECT_EQ(normal_size(), (LogicalSize{400, 600}));
}

// The second rectangle is queued in each case, but it becomes the normal size only when the window
// is not folded and large enough. 120 x 80 still counts; 110 wide or 79 high does not, and the
// earlier 400 x 600 stays.
TEST_F(WindowStateRecordingTest, OnlyAnUnfoldedHistoryWindowOfUsableSizeSetsTheNormalSize) {
    struct Case {
        const char* what;
        double width;
        double height;
        bool collapsed;
        LogicalSize normal_size;
    };
    const Case cases[] = {
        {"too narrow", 110, 600, false, {400, 600}},
        {"too low", 400, 79, false, {400, 600}},
        {"folded", 500, 700, true, {400, 600}},
        {"smallest unfolded", 120, 80, false, {120, 80}},
    };
    for (const Case& c : cases) {
        // Unfolds the window again after the folded case, so that the 400 x 600 baseline is really
        // recorded and not left over.
        with_routing([](HostState& s) { s.input_routing.clipboard_collapsed = false; });
        record("clipboard", 0, 0, 400, 600);
        with_routing([&](HostState& s) { s.input_routing.clipboard_collapsed = c.collapsed; });
        record("clipboard", 0, 0, c.width, c.height);

        const auto state = queued(kHistoryWindowStateName);
        ASSERT_TRUE(state) << c.what;
        EXPECT_EQ(std::tie(state->width, state->height), std::tie(c.width, c.height)) << c.what;
        EXPECT_EQ(state->normal_size, c.normal_size) << c.what;
    }
}

// With no earlier unfolded size to fall back on, the folded 400 x 600 is queued as a rectangle but
// not passed off as a normal size.
TEST_F(WindowStateRecordingTest, FoldedHistoryWindowWithoutANormalSizeSavesNone) {
    with_routing([](HostState& s) { s.input_routing.clipboard_collapsed = true; });
    record("clipboard", 0, 0, 400, 600);
    ASSERT_TRUE(queued(kHistoryWindowStateName));
    EXPECT_EQ(queued(kHistoryWindowStateName)->normal_size, std::nullopt);
    EXPECT_EQ(normal_size(), std::nullopt);
}

// The history and management flags lie in the input routing, the panel's in its own state. The
// panel gets the opposite value, so a flag taken from the wrong window would show.
TEST_F(WindowStateRecordingTest, PanelAndManagementWindowsCarryTheirOwnPinFlag) {
    with_routing([this](HostState& s) {
        s.input_routing.clipboard_pinned = true;
        host_.core.panel->lock()->pinned = false;
        s.input_routing.main_pinned = true;
    });
    record("panel", 1, 2, 300, 400);
    record("main", 3, 4, 900, 700);

    const auto panel = queued(kPanelWindowStateName);
    const auto main = queued(kManagementWindowStateName);
    ASSERT_TRUE(panel && main);
    EXPECT_EQ(panel->properties.at("IsPinned"), "false");
    EXPECT_EQ(main->properties.at("IsPinned"), "true");
    // A normal size belongs to the history window alone; the management window restores its size
    // through the two size flags instead.
    EXPECT_FALSE(panel->normal_size || main->normal_size);
    EXPECT_FALSE(panel->monitor_width);
    EXPECT_TRUE(main->monitor_width && main->monitor_height);
    EXPECT_EQ(normal_size(), std::nullopt);
    EXPECT_FALSE(queued(kHistoryWindowStateName));
}

TEST_F(WindowStateRecordingTest, UnusableRectanglesAndSurfacesQueueNothing) {
    struct Case {
        const char* surface;
        double left;
        double top;
        double width;
        double height;
    };
    const Case cases[] = {
        {"clipboard", 0, 0, 0, 600},      {"clipboard", 0, 0, 400, -1},
        {"clipboard", kNaN, 0, 400, 600}, {"clipboard", 0, kInf, 400, 600},
        {"clipboard", 0, 0, kInf, 600},   {"clipboard", 0, 0, 400, kNaN},
        {"copy-toast", 0, 0, 400, 600},   {"", 0, 0, 400, 600},
    };
    for (const Case& c : cases) {
        record(c.surface, c.left, c.top, c.width, c.height);
    }
    // Checked once after all cases: a single accepted one would have moved the generation.
    EXPECT_EQ(generation(), 0U);
    EXPECT_EQ(normal_size(), std::nullopt);
}

// 150 / 1.5 = 100, -30 / 1.5 = -20, 600 / 1.5 = 400 and 900 / 1.5 = 600. The undivided pixels stay
// as the physical position.
TEST_F(WindowStateRecordingTest, PixelPlacementIsDividedByTheScale) {
    record_window_placement_px(host_.core, store_, "clipboard", 150, -30, 600, 900, 1.5);
    const auto state = queued(kHistoryWindowStateName);
    ASSERT_TRUE(state);
    EXPECT_EQ(std::tie(state->left, state->top, state->width, state->height),
              std::tuple(100.0, -20.0, 400.0, 600.0));
    EXPECT_EQ(state->physical_position, (PhysicalPoint{150, -30}));
}

// 800 divided by 0, -1, infinity or NaN gives infinity, -800, 0 or NaN, none of them a usable
// width.
TEST_F(WindowStateRecordingTest, PixelPlacementWithAnUnusableScaleQueuesNothing) {
    for (const double scale : {0.0, -1.0, kInf, kNaN}) {
        record_window_placement_px(host_.core, store_, "main", 0, 0, 800, 600, scale);
    }
    EXPECT_EQ(generation(), 0U);
}

TEST_F(WindowStateRecordingTest, PinBeforeTheFirstPlacementReachesTheFileWithIt) {
    // The window state commands change the flag and persist it under the host lock.
    with_routing([&](HostState&) {
        host_.core.panel->lock()->pinned = true;
        persist_window_pinned(store_, "panel", true, std::chrono::steady_clock::now());
    });
    // There is no state to change yet, so the pin lives only in the host until the first placement
    // picks it up.
    EXPECT_EQ(generation(), 0U);

    record("panel", 5, 6, 300, 400, PhysicalPoint{5, 6});
    with_routing([&](HostState&) {
        host_.core.panel->lock()->pinned = false;
        persist_window_pinned(store_, "panel", false, std::chrono::steady_clock::now());
    });
    // Forced, because the save delay has not passed. The file gets the last queued copy: the
    // recorded rectangle with the pin turned off again.
    EXPECT_EQ(flush_window_states(store_, host_.core.layout->root, true,
                                  std::chrono::steady_clock::now()),
              std::nullopt);

    const auto written = load_saved_window_state(host_.core.layout->root, kPanelWindowStateName);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->properties.at("IsPinned"), "false");
    EXPECT_EQ(written->physical_position, (PhysicalPoint{5, 6}));
    EXPECT_EQ(std::tie(written->left, written->top, written->width, written->height),
              std::tuple(5.0, 6.0, 300.0, 400.0));
}

}  // namespace
}  // namespace qm
