#include "core/util/lock_rank.h"

#include <gtest/gtest.h>

#include <mutex>

namespace qm {
namespace {

using LowMutex = RankedMutex<lock_ranks::kHostState>;
using HighMutex = RankedMutex<lock_ranks::kPanelState>;

// Takes `first`, then waits for `second` while holding it, and lets both go.
template <typename First, typename Second>
void lock_in_turn(First& first, Second& second) {
    std::scoped_lock outer(first);
    std::scoped_lock inner(second);
}

TEST(LockRank, RisingRanksAndTryLocksInAnyOrderPass) {
    LowMutex low;
    HighMutex high;
    lock_in_turn(low, high);
    {
        // A try-lock never waits: it may be taken below a rank already held.
        std::scoped_lock outer(high);
        std::unique_lock inner(low, std::try_to_lock);
        EXPECT_TRUE(inner.owns_lock());
    }
    {
        // Released out of the order they were taken, the ranks are forgotten all the same.
        std::unique_lock first(low);
        std::unique_lock second(high);
        first.unlock();
        second.unlock();
        std::scoped_lock again(low);
    }
}

TEST(LockRankDeathTest, WaitingBelowOrAtAHeldRankStopsTheProcess) {
    LowMutex low;
    HighMutex high;
    EXPECT_DEBUG_DEATH(lock_in_turn(high, low), "lock order: waiting for a lock of rank 20 while "
                                                "holding rank 30");
    LowMutex other_low;
    EXPECT_DEBUG_DEATH(lock_in_turn(low, other_low), "lock order: .* rank 20 while holding rank 20");
    // A try-locked rank counts for the waits after it.
    const auto try_then_wait = [&] {
        std::unique_lock outer(high, std::try_to_lock);
        ASSERT_TRUE(outer.owns_lock());
        std::scoped_lock inner(low);
    };
    EXPECT_DEBUG_DEATH(try_then_wait(), "holding rank 30");
}

}  // namespace
}  // namespace qm
