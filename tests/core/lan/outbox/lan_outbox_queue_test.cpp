/*
 * Checks the queue that carries delivery ids from many senders to one receiver, and the cancel
 * flags shared per message. A receive ends with an id, a time-out or a close, and the close comes
 * only after the last sender is gone and the queued ids are taken. The threaded tests move the
 * sender into the thread, so its end is what closes the queue.
 */
#include "core/lan/outbox/lan_outbox_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include "core/lan/outbox/lan_cancel_flags.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

std::string received_id(const LanOutboxReceived& received) {
    const auto* id = std::get_if<std::string>(&received);
    return id != nullptr ? *id : "<none>";
}

TEST(LanOutboxQueue, HandsOutIdsInOrderFromEverySender) {
    auto [sender, receiver] = make_lan_outbox_queue();
    const LanOutboxSender second = sender;
    ASSERT_TRUE(sender.send("m1:a"));
    ASSERT_TRUE(second.send("m1:b"));
    ASSERT_TRUE(sender.send("m1:a"));  // repeats are the stored delivery's business
    EXPECT_EQ(received_id(receiver.receive_for(0ms)), "m1:a");
    EXPECT_EQ(receiver.try_receive(), "m1:b");
    EXPECT_EQ(received_id(receiver.receive_for(0ms)), "m1:a");
    EXPECT_EQ(receiver.try_receive(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<LanOutboxTimedOut>(receiver.receive_for(1ms)));
}

TEST(LanOutboxQueue, ClosesOnlyWhenTheLastSenderIsGoneAfterItsIdsAreTaken) {
    auto queue = make_lan_outbox_queue();
    LanOutboxReceiver receiver = std::move(queue.receiver);
    {
        LanOutboxSender copy = queue.sender;
        // Only copy and moved count as senders now. The moved-from queue.sender outlives the block
        // and must not keep the queue open.
        LanOutboxSender moved = std::move(queue.sender);
        ASSERT_TRUE(copy.send("left:behind"));
    }
    EXPECT_EQ(received_id(receiver.receive_for(0ms)), "left:behind");
    // A close ends the wait early; the 10 seconds are only an upper bound.
    EXPECT_TRUE(std::holds_alternative<LanOutboxClosed>(receiver.receive_for(10s)));
}

TEST(LanOutboxQueue, AWaitingReceiverWakesForAnIdAndForTheClose) {
    auto [sender, receiver] = make_lan_outbox_queue();
    std::jthread sending([s = std::move(sender)]() mutable {
        (void)s.send("late:id");
        // Destroying this last sender as the thread ends is what closes the queue.
        LanOutboxSender gone = std::move(s);
    });
    EXPECT_EQ(received_id(receiver.receive_for(60s)), "late:id");
    EXPECT_TRUE(std::holds_alternative<LanOutboxClosed>(receiver.receive_for(60s)));
}

TEST(LanOutboxQueue, AnUnboundedWaitEndsForAWakeAnIdAndTheClose) {
    auto [sender, receiver] = make_lan_outbox_queue();
    const LanOutboxWaker waker = receiver.waker();
    std::jthread waking([waker] { waker.wake(); });
    // A wake carries no id and is reported as a time-out. The thread may call wake() before this
    // wait begins, so the wake has to be remembered or the unbounded receive would never return.
    EXPECT_TRUE(std::holds_alternative<LanOutboxTimedOut>(receiver.receive()));
    waking.join();
    std::jthread sending([s = std::move(sender)]() mutable {
        (void)s.send("late:id");
        LanOutboxSender gone = std::move(s);
    });
    EXPECT_EQ(received_id(receiver.receive()), "late:id");
    EXPECT_TRUE(std::holds_alternative<LanOutboxClosed>(receiver.receive()));
}

TEST(LanOutboxQueue, SendingFailsWithoutAQueueOrAfterTheReceiverWent) {
    EXPECT_FALSE(LanOutboxSender().send("m:d"));
    // The receiver stays in the local queue and is destroyed when the lambda returns, so only the
    // sender survives.
    LanOutboxSender sender = [] {
        auto queue = make_lan_outbox_queue();
        return std::move(queue.sender);
    }();
    EXPECT_FALSE(sender.send("m:d"));
}

TEST(LanCancelFlags, OneSharedFlagPerMessageAddedClearOnFirstUse) {
    LanCancelFlags flags;
    EXPECT_EQ(flags.find("m1"), nullptr);
    const LanCancelFlag first = flags.flag_for("m1");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->load());
    first->store(true);
    // Asking again returns the same flag and does not clear it, so a cancel already raised is
    // kept.
    EXPECT_EQ(flags.flag_for("m1"), first);
    EXPECT_TRUE(flags.find("m1")->load());
    EXPECT_NE(flags.flag_for("m2"), first);
    EXPECT_FALSE(flags.find("m2")->load());
}

}  // namespace
}  // namespace qm
