#include "core/input/target/foreground_tracking.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_desktop.h"

namespace qm {
namespace {

using platform::WindowId;

TEST(ForegroundTracking, KeepsTheNewestHundredWindowsWithoutRepeatingTheNewest) {
    ForegroundTracker tracker;
    for (const WindowId window : {WindowId{1}, WindowId{2}, WindowId{2}, WindowId{0}, WindowId{1}}) {
        tracker.remember_foreground_window(window);
    }
    EXPECT_EQ(tracker.recent_foreground_windows(), (std::vector<WindowId>{1, 2, 1}));

    ForegroundTracker full;
    for (WindowId window = 1; window <= 101; ++window) {
        full.remember_foreground_window(window);
    }
    const std::vector<WindowId> recent = full.recent_foreground_windows();
    ASSERT_EQ(recent.size(), ForegroundTracker::kCapacity);
    EXPECT_EQ(recent.front(), 101U);
    EXPECT_EQ(recent.back(), 2U);
}

TEST(ForegroundTracking, AnEventAdvancesTheCounterAndCallsTheCallbacks) {
    ForegroundTracker tracker;
    std::vector<WindowId> seen;
    int changes = 0;
    tracker.set_callbacks([&](WindowId window) { seen.push_back(window); }, [&] { ++changes; });

    tracker.handle_foreground_event(7, true);
    tracker.handle_foreground_event(7, false);  // restored from minimized: no new foreground
    tracker.handle_foreground_event(0, true);

    EXPECT_EQ(tracker.foreground_generation(), 2U);
    EXPECT_EQ(seen, (std::vector<WindowId>{7, 0}));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(tracker.last_foreground_window(), 0U);
    EXPECT_EQ(tracker.recent_foreground_windows(), (std::vector<WindowId>{7}));

    tracker.clear_callbacks();
    tracker.handle_foreground_event(8, true);
    EXPECT_EQ(changes, 3);
}

TEST(ForegroundTracking, TheLastExternalWindowSkipsOursHiddenOnesAndTheGivenOne) {
    platform::SimDesktop desktop;
    const platform::ProcessId own = 100;
    const WindowId other = 11;
    const WindowId hidden = 12;
    const WindowId ours = 13;
    const WindowId skipped = 14;
    desktop.add_window({.handle = other, .process_id = 200});
    desktop.add_window({.handle = hidden, .visible = false, .process_id = 300});
    desktop.add_window({.handle = ours, .process_id = own});
    desktop.add_window({.handle = skipped, .process_id = 400});
    const auto& windows = *desktop.platform()->windows;

    ForegroundTracker tracker;
    EXPECT_EQ(find_last_external_window(tracker, 0, windows, own), 0U);
    for (const WindowId window : {other, hidden, ours, skipped}) {
        tracker.remember_foreground_window(window);
    }
    EXPECT_EQ(find_last_external_window(tracker, skipped, windows, own), other);
    EXPECT_EQ(find_last_external_window(tracker, 0, windows, own), skipped);
}

}  // namespace
}  // namespace qm
