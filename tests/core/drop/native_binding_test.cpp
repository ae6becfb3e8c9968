#include "core/drop/native_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drop/interaction_channels.h"
#include "core/drop/native_interaction_types.h"

namespace qm {
namespace {

struct BindingValues {
    std::uint64_t epoch;
    std::uint64_t generation;
    std::uint64_t sequence;
    bool active;
};

BindingValues values(const NativeBinding& binding) {
    return {binding.epoch.load(), binding.presentation_generation.load(), binding.sequence.load(),
            binding.active.load()};
}

TEST(NativeBinding, StartsAtEpochOneInactiveAndRefusesSnapshots) {
    const auto binding = make_native_binding(42);
    EXPECT_EQ(binding->window, 42u);
    const BindingValues start = values(*binding);
    EXPECT_EQ(start.epoch, 1u);
    EXPECT_EQ(start.generation, 0u);
    EXPECT_EQ(start.sequence, 0u);
    EXPECT_FALSE(start.active);
    const auto snapshot = issue_binding_snapshot(binding);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), "Drag request belongs to a retired window or page.");
}

TEST(NativeBinding, SetBindingChangesTheEpochOnlyWhenTheGenerationOrTheFlagDiffers) {
    struct BindingCase {
        const char* name;
        std::uint64_t generation;
        bool active;
        std::uint64_t epoch_after;
    };
    // Applied in order to one binding that starts at (epoch 1, generation 0, inactive).
    const std::vector<BindingCase> cases = {
        {"same generation, same flag", 0, false, 1},
        {"activated", 0, true, 2},
        {"again the same", 0, true, 2},
        {"new generation", 7, true, 3},
        {"deactivated", 7, false, 4},
        {"new generation while inactive", 8, false, 5},
        {"both differ", 9, true, 6},
    };
    const auto binding = make_native_binding(1);
    for (const BindingCase& c : cases) {
        set_binding(*binding, c.generation, c.active);
        const BindingValues after = values(*binding);
        EXPECT_EQ(after.epoch, c.epoch_after) << c.name;
        EXPECT_EQ(after.generation, c.generation) << c.name;
        EXPECT_EQ(after.active, c.active) << c.name;
    }
}

TEST(NativeBinding, OnlyTheLatestSnapshotIsCurrent) {
    const auto binding = make_native_binding(1);
    set_binding(*binding, 3, true);
    const auto first = issue_binding_snapshot(binding);
    ASSERT_TRUE(first);
    EXPECT_TRUE(is_snapshot_current(*first));
    EXPECT_EQ(first->presentation_generation, 3u);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(first->window(), 1u);
    const auto second = issue_binding_snapshot(binding);
    ASSERT_TRUE(second);
    EXPECT_FALSE(is_snapshot_current(*first));
    EXPECT_TRUE(is_snapshot_current(*second));
    EXPECT_FALSE(*first == *second);
    EXPECT_TRUE(*second == *second);
}

TEST(NativeBinding, RebindingAndRetiringMakeSnapshotsStale) {
    struct BindingCase {
        const char* name;
        void (*change)(NativeBinding&);
        bool current_after;
    };
    const std::vector<BindingCase> cases = {
        {"unchanged rebind", [](NativeBinding& b) { set_binding(b, 5, true); }, true},
        {"new generation", [](NativeBinding& b) { set_binding(b, 6, true); }, false},
        {"made inactive", [](NativeBinding& b) { set_binding(b, 5, false); }, false},
        {"off and on with the same generation",
         [](NativeBinding& b) {
             set_binding(b, 5, false);
             set_binding(b, 5, true);
         },
         false},
        {"retired", [](NativeBinding& b) { retire_binding(b); }, false},
    };
    for (const BindingCase& c : cases) {
        const auto binding = make_native_binding(9);
        set_binding(*binding, 5, true);
        const auto snapshot = issue_binding_snapshot(binding);
        ASSERT_TRUE(snapshot) << c.name;
        c.change(*binding);
        EXPECT_EQ(is_snapshot_current(*snapshot), c.current_after) << c.name;
    }
}

TEST(NativeBinding, RetiringMovesTheEpochAndDeactivates) {
    const auto binding = make_native_binding(2);
    set_binding(*binding, 1, true);
    const std::uint64_t before = binding->epoch.load();
    retire_binding(*binding);
    EXPECT_EQ(binding->epoch.load(), before + 1);
    EXPECT_FALSE(binding->active.load());
    EXPECT_FALSE(issue_binding_snapshot(binding));
    EXPECT_FALSE(is_snapshot_current(BindingSnapshot{}));
}

TEST(DropRouteValidator, FollowsItsSnapshot) {
    const auto binding = make_native_binding(3);
    set_binding(*binding, 1, true);
    DropRoute route;
    route.snapshot = *issue_binding_snapshot(binding);
    EXPECT_TRUE(check_drop_snapshot_current(route));
    set_binding(*binding, 2, true);
    const auto checked = check_drop_snapshot_current(route);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Drag request belongs to a retired window or page.");
}

TEST(InteractionChannels, QueueKeepsOrderAndIgnoresSendsAfterTheReceiverWent) {
    auto [sender, receiver] = make_queue_channel<int>();
    const auto copy = sender;
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(copy.send(2));
    EXPECT_EQ(receiver.drain(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(receiver.drain().empty());
    receiver = QueueReceiver<int>();
    EXPECT_FALSE(sender.send(3));
    EXPECT_FALSE(QueueSender<int>().send(4));
}

TEST(InteractionChannels, OneResultChannelTellsPendingResultAndClosed) {
    auto [sender, receiver] = make_one_result_channel<std::string>();
    EXPECT_TRUE(std::holds_alternative<OneResultPending>(receiver.try_receive()));
    EXPECT_TRUE(sender.send("done"));
    auto got = receiver.try_receive();
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    EXPECT_EQ(std::get<std::string>(got), "done");

    auto [dropped_sender, waiting] = make_one_result_channel<std::string>();
    { auto gone = std::move(dropped_sender); }
    EXPECT_TRUE(std::holds_alternative<OneResultClosed>(waiting.try_receive()));
    EXPECT_EQ(waiting.wait(), std::nullopt);

    auto [late_sender, closed_receiver] = make_one_result_channel<std::string>();
    closed_receiver.close();
    EXPECT_FALSE(late_sender.send("late"));
}

}  // namespace
}  // namespace qm
