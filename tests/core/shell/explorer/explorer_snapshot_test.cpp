#include "core/shell/explorer/explorer_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using Entries = std::vector<ExplorerWindowEntry>;
using namespace std::chrono_literals;

// A desktop whose answers a test sets, counting the looks; a held desktop keeps each look
// waiting until it is let go.
class ScriptedDesktop {
public:
    ExplorerRefresh refresh() {
        return [this]() -> Expected<Entries, std::string> {
            std::unique_lock lock(mutex_);
            ++looks_;
            looked_.notify_all();
            released_.wait(lock, [this] { return !held_; });
            if (failing_) {
                return std::unexpected(std::string("the desktop failed"));
            }
            return entries_;
        };
    }
    void show(Entries entries) {
        const std::lock_guard lock(mutex_);
        entries_ = std::move(entries);
        failing_ = false;
    }
    void fail() {
        const std::lock_guard lock(mutex_);
        failing_ = true;
    }
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    void wait_for_looks(int count) {
        std::unique_lock lock(mutex_);
        looked_.wait(lock, [&] { return looks_ >= count; });
    }
    int looks() const {
        const std::lock_guard lock(mutex_);
        return looks_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable looked_;
    std::condition_variable released_;
    Entries entries_;
    bool failing_ = false;
    bool held_ = false;
    int looks_ = 0;
};

const Entries kWork = {{"/home/u/work", "work", 7}};
const Entries kOther = {{"/srv", "srv", 9}};

// A wait long enough that a quick look always finishes within it.
constexpr ExplorerSnapshotTiming kPatient{.freshness = 1h, .caller_wait = 60s};

TEST(ExplorerSnapshot, TheFirstCallStartsTheWorkerAndGetsAQuickLook) {
    ScriptedDesktop desktop;
    desktop.show(kWork);
    ExplorerSnapshot snapshot(desktop.refresh(), nullptr, kPatient);
    EXPECT_EQ(snapshot.generation(), 0u);
    EXPECT_EQ(snapshot.get_explorer_snapshot(), kWork);
    EXPECT_EQ(snapshot.generation(), 1u);
}

TEST(ExplorerSnapshot, AFreshListIsServedWithoutLookingAgain) {
    ScriptedDesktop desktop;
    desktop.show(kWork);
    ExplorerSnapshot snapshot(desktop.refresh(), nullptr, kPatient);
    ASSERT_EQ(snapshot.get_explorer_snapshot(), kWork);
    desktop.show(kOther);
    EXPECT_EQ(snapshot.get_explorer_snapshot(), kWork);
    EXPECT_EQ(snapshot.get_explorer_snapshot(), kWork);
    EXPECT_EQ(desktop.looks(), 1);
}

TEST(ExplorerSnapshot, AStaleListIsLookedAtAgain) {
    ScriptedDesktop desktop;
    desktop.show(kWork);
    ExplorerSnapshot snapshot(desktop.refresh(), nullptr, {.freshness = 0ms, .caller_wait = 60s});
    ASSERT_EQ(snapshot.get_explorer_snapshot(), kWork);
    desktop.show(kOther);
    EXPECT_EQ(snapshot.get_explorer_snapshot(), kOther);
    EXPECT_EQ(desktop.looks(), 2);
}

TEST(ExplorerSnapshot, AFailedLookKeepsTheListAndCountsAsALook) {
    ScriptedDesktop desktop;
    desktop.show(kWork);
    ExplorerSnapshot snapshot(desktop.refresh(), nullptr, {.freshness = 0ms, .caller_wait = 60s});
    ASSERT_EQ(snapshot.get_explorer_snapshot(), kWork);
    desktop.fail();
    EXPECT_EQ(snapshot.get_explorer_snapshot(), kWork);
    EXPECT_EQ(snapshot.generation(), 2u);
}

TEST(ExplorerSnapshot, AFailedLookIsFreshForTheNextCallers) {
    ScriptedDesktop desktop;
    desktop.fail();
    ExplorerSnapshot snapshot(desktop.refresh(), nullptr, kPatient);
    EXPECT_EQ(snapshot.get_explorer_snapshot(), Entries{});
    desktop.show(kWork);
    EXPECT_EQ(snapshot.get_explorer_snapshot(), Entries{});
    EXPECT_EQ(desktop.looks(), 1);
}

TEST(ExplorerSnapshot, ASlowLookLeavesCallersWithTheRetainedList) {
    ScriptedDesktop desktop;
    desktop.show(kWork);
    desktop.hold();
    {
        ExplorerSnapshot snapshot(desktop.refresh(), nullptr,
                                  {.freshness = 0ms, .caller_wait = 1ms});
        // The look hangs: the callers give up and get what is known, and none queues another.
        EXPECT_EQ(snapshot.get_explorer_snapshot(), Entries{});
        desktop.wait_for_looks(1);
        EXPECT_EQ(snapshot.get_explorer_snapshot(), Entries{});
        EXPECT_EQ(snapshot.get_explorer_snapshot(), Entries{});
        EXPECT_EQ(snapshot.generation(), 0u);
        desktop.release();
    }
    EXPECT_EQ(desktop.looks(), 1);
}

TEST(ExplorerSnapshot, CallersDuringALookShareIt) {
    ScriptedDesktop desktop;
    desktop.show(kWork);
    desktop.hold();
    ExplorerSnapshot snapshot(desktop.refresh(), nullptr, kPatient);
    Entries first;
    Entries second;
    std::thread a([&] { first = snapshot.get_explorer_snapshot(); });
    desktop.wait_for_looks(1);
    std::thread b([&] { second = snapshot.get_explorer_snapshot(); });
    desktop.release();
    a.join();
    b.join();
    EXPECT_EQ(first, kWork);
    EXPECT_EQ(second, kWork);
    EXPECT_EQ(desktop.looks(), 1);
}

}  // namespace
}  // namespace qm
