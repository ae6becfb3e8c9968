#include "core/input/service/tracked_window_registry.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace qm {
namespace {

constexpr std::uint64_t kWindow = 0x51;
constexpr std::uint64_t kOther = 0x52;

// What a window's move listener was told, in order; tests wait on it instead of sleeping.
class MoveLog {
public:
    TrackedWindowRegistry::MoveListener listener() {
        return [this](bool moving) {
            const std::scoped_lock guard(lock_);
            told_.push_back(moving);
            changed_.notify_all();
        };
    }
    bool wait_for(const std::vector<bool>& expected) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(5), [&] { return told_ == expected; });
    }
    std::vector<bool> told() const {
        const std::scoped_lock guard(lock_);
        return told_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<bool> told_;
};

std::optional<WindowMoveFlags> flags_of(const TrackedWindowRegistry& registry,
                                        std::uint64_t window) {
    const std::array<std::uint64_t, 1> windows = {window};
    std::array<std::optional<WindowMoveFlags>, 1> flags;
    registry.read(windows, flags);
    return flags[0];
}

TEST(TrackedWindowRegistry, EntriesFollowWhatTheWindowLayerReports) {
    TrackedWindowRegistry registry;
    MoveLog log;
    EXPECT_EQ(flags_of(registry, kWindow), std::nullopt);
    EXPECT_EQ(registry.enter_size_move(kWindow), std::nullopt);  // untracked: nothing kept

    registry.track_window_moves(kWindow, log.listener());
    registry.track_window_moves(kOther);
    EXPECT_EQ(flags_of(registry, kWindow), WindowMoveFlags{});

    registry.set_window_active(kWindow, true);
    ASSERT_TRUE(registry.enter_size_move(kWindow).has_value());
    EXPECT_EQ(flags_of(registry, kWindow), (WindowMoveFlags{.active = true, .in_size_move = true}));
    EXPECT_EQ(flags_of(registry, kOther), WindowMoveFlags{});
    registry.notify_window_moving(kWindow, true);  // already told: not again
    registry.exit_size_move(kWindow);
    EXPECT_EQ(flags_of(registry, kWindow), (WindowMoveFlags{.active = true}));
    EXPECT_EQ(log.told(), (std::vector<bool>{true, false}));

    // Both windows read in one go, an untracked one among them.
    const std::array<std::uint64_t, 3> windows = {kOther, 0x99, kWindow};
    std::array<std::optional<WindowMoveFlags>, 3> flags;
    ASSERT_TRUE(registry.try_read(windows, flags));
    EXPECT_EQ(flags[0], WindowMoveFlags{});
    EXPECT_EQ(flags[1], std::nullopt);
    EXPECT_EQ(flags[2], (WindowMoveFlags{.active = true}));

    registry.forget_window(kWindow);
    EXPECT_EQ(flags_of(registry, kWindow), std::nullopt);
    registry.notify_window_moving(kWindow, true);
    EXPECT_EQ(log.told(), (std::vector<bool>{true, false}));
}

TEST(TrackedWindowRegistry, TheEndOfAReplacedLoopLeavesTheNewerOne) {
    TrackedWindowRegistry registry;
    registry.track_window_moves(kWindow);
    const auto first = registry.enter_size_move(kWindow);
    const auto second = registry.enter_size_move(kWindow);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(registry.is_current_loop(kWindow, *first));

    registry.exit_size_move(kWindow, first);
    EXPECT_TRUE(flags_of(registry, kWindow)->in_size_move);
    registry.exit_size_move(kWindow, second);
    EXPECT_FALSE(flags_of(registry, kWindow)->in_size_move);
}

// The listener runs without the registry lock: it may read the registry (a listener called
// under the lock would never return from this read).
TEST(TrackedWindowRegistry, ListenersMayReadTheRegistry) {
    TrackedWindowRegistry registry;
    std::vector<bool> seen;
    registry.track_window_moves(
        kWindow, [&](bool) { seen.push_back(flags_of(registry, kWindow)->in_size_move); });
    (void)registry.enter_size_move(kWindow);
    registry.exit_size_move(kWindow);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

class WindowManagerMove : public ::testing::Test {
protected:
    platform::SimDesktop desktop;
    std::shared_ptr<TrackedWindowRegistry> registry = std::make_shared<TrackedWindowRegistry>();
    MoveLog log;

    void SetUp() override { registry->track_window_moves(kWindow, log.listener()); }
    void begin(bool accepted = true) {
        begin_window_manager_move(registry, desktop.platform()->input_hooks, kWindow,
                                  [accepted] { return accepted; });
    }
};

TEST_F(WindowManagerMove, TheLoopLastsUntilTheLeftButtonIsReleased) {
    desktop.set_key_down(kLeftButtonKey, true);
    begin();
    EXPECT_TRUE(flags_of(*registry, kWindow)->in_size_move);
    EXPECT_EQ(log.told(), (std::vector<bool>{true}));

    desktop.set_key_down(kLeftButtonKey, false);
    ASSERT_TRUE(log.wait_for({true, false}));
    EXPECT_FALSE(flags_of(*registry, kWindow)->in_size_move);
}

TEST_F(WindowManagerMove, ARefusedMoveEndsAtOnce) {
    desktop.set_key_down(kLeftButtonKey, true);
    begin(false);
    EXPECT_EQ(log.told(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(flags_of(*registry, kWindow)->in_size_move);
}

TEST_F(WindowManagerMove, ANewerMoveTakesOverTheWatch) {
    desktop.set_key_down(kLeftButtonKey, true);
    begin();
    begin();
    desktop.set_key_down(kLeftButtonKey, false);
    ASSERT_TRUE(log.wait_for({true, false}));
    EXPECT_FALSE(flags_of(*registry, kWindow)->in_size_move);

    // A move begun after the window left the registry changes nothing.
    registry->forget_window(kWindow);
    desktop.set_key_down(kLeftButtonKey, true);
    begin();
    EXPECT_EQ(flags_of(*registry, kWindow), std::nullopt);
    EXPECT_EQ(log.told(), (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace qm
