/*
 * Checks a wake signal through its descriptor, the way a poll loop sees it: a notify makes it
 * readable, polling leaves it so, and a take clears it and tells whether a wake was pending. The
 * first test walks these states on one thread, the second lets another thread notify a waiter.
 */
#include "core/util/wake_signal.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace qm {
namespace {

// Only a lost wake would reach it.
constexpr int kHangGuardMs = 60'000;

// Whether the descriptor is readable, waiting at most `timeout_ms`.
bool readable(const WakeSignal& signal, int timeout_ms = 0) {
    pollfd fd{signal.fd(), POLLIN, 0};
    return ::poll(&fd, 1, timeout_ms) == 1 && (fd.revents & POLLIN) != 0;
}

TEST(WakeSignal, StaysReadableFromTheFirstNotifyUntilTaken) {
    WakeSignal signal;
    ASSERT_GE(signal.fd(), 0);
    EXPECT_FALSE(readable(signal)) << "a new signal is clear";
    EXPECT_FALSE(signal.take());

    signal.notify();
    signal.notify();
    signal.notify();
    EXPECT_TRUE(readable(signal));
    EXPECT_TRUE(readable(signal)) << "looking does not clear it";
    EXPECT_TRUE(signal.take()) << "one take clears every notify before it";
    EXPECT_FALSE(readable(signal));
    EXPECT_FALSE(signal.take());

    signal.notify();
    EXPECT_TRUE(readable(signal)) << "a notify after a take marks it again";
}

TEST(WakeSignal, NotifyOnAnotherThreadWakesAWaiter) {
    WakeSignal signal;
    ASSERT_GE(signal.fd(), 0);
    std::thread notifier([&] { signal.notify(); });
    // The notify may come before or after the poll begins; both orders pass, because the
    // descriptor stays readable until the take below.
    EXPECT_TRUE(readable(signal, kHangGuardMs));
    notifier.join();
    EXPECT_TRUE(signal.take());
}

}  // namespace
}  // namespace qm
