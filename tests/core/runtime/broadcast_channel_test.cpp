/*
 * Checks a broadcast channel in which a send goes to the receivers subscribed at that moment,
 * through a buffer of fixed capacity. The simpler tests subscribe, send, then compare what drain()
 * collects with an expected list of results: an entry, a Lagged count or ChannelClosed.
 * Subscribing has to come before sending, because a later receiver does not get earlier entries.
 * The channel ends once the last copy of the sender is gone, which many tests bring about by
 * moving the sender into a scope that closes at once. Later tests repeat this across threads and
 * with coroutines that wait, are cancelled, or are destroyed along with their io_context.
 */
#include "core/runtime/broadcast_channel.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/runtime/async_runtime.h"

namespace qm::runtime {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Long enough never to run out in a working channel; only a hang would reach it.
constexpr auto kChannelHangGuard = 60s;

// Reads without waiting until nothing is there or the channel reports its end. ChannelClosed is
// kept as the last element, so a comparison can tell an open, empty channel from a closed one.
template <class T>
std::vector<RecvResult<T>> drain(BroadcastReceiver<T>& receiver) {
    std::vector<RecvResult<T>> results;
    while (auto result = receiver.try_recv()) {
        const bool closed = std::holds_alternative<ChannelClosed>(*result);
        results.push_back(std::move(*result));
        // A closed channel goes on answering ChannelClosed, so the loop would never end without
        // this break.
        if (closed) {
            break;
        }
    }
    return results;
}

// Builds the list expected when neither a loss nor the end is reported. Strings need the explicit
// values<std::string>, since bare literals would not deduce std::string.
template <class T>
std::vector<RecvResult<T>> values(std::initializer_list<T> items) {
    std::vector<RecvResult<T>> results;
    for (const T& item : items) {
        results.emplace_back(item);
    }
    return results;
}

TEST(BroadcastChannel, EveryReceiverReadsEveryEntryInSendingOrder) {
    auto sender = make_broadcast_channel<int>(8);
    auto first = sender.subscribe();
    auto second = sender.subscribe();
    // send() returns how many receivers the entry is for, here both subscriptions.
    EXPECT_EQ(sender.send(1), 2u);
    EXPECT_EQ(sender.send(2), 2u);
    EXPECT_EQ(sender.send(3), 2u);

    EXPECT_EQ(drain(first), values({1, 2, 3}));
    // The first receiver is caught up and the second has read nothing, yet both count: the result
    // depends on subscriptions, not on how far each has read.
    EXPECT_EQ(sender.send(4), 2u);
    EXPECT_EQ(drain(first), values({4}));
    EXPECT_EQ(drain(second), values({1, 2, 3, 4}));
    // The sender is still alive, so a drained receiver gets an empty optional rather than
    // ChannelClosed.
    EXPECT_FALSE(second.try_recv().has_value());
}

TEST(BroadcastChannel, SendWithoutReceiverIsDroppedAndLaterSubscriberSeesOnlyLaterEntries) {
    auto sender = make_broadcast_channel<std::string>(4);
    EXPECT_EQ(sender.send("lost"), 0u);
    auto early = sender.subscribe();
    EXPECT_EQ(sender.send("a"), 1u);
    // Its reading position starts after "a", so "b" is the first entry it can see.
    auto late = sender.subscribe();
    EXPECT_EQ(sender.send("b"), 2u);

    EXPECT_EQ(drain(early), values<std::string>({"a", "b"}));
    EXPECT_EQ(drain(late), values<std::string>({"b"}));
}

TEST(BroadcastChannel, ReceiverCountFollowsSubscriptionsAndDrops) {
    auto sender = make_broadcast_channel<int>(4);
    EXPECT_EQ(sender.receiver_count(), 0u);
    auto first = sender.subscribe();
    {
        auto second = sender.subscribe();
        EXPECT_EQ(sender.receiver_count(), 2u);
        // A move hands the subscription over instead of adding one. Both objects are destroyed at
        // the end of this scope, but the count may fall by just one, from 2 to 1.
        auto moved = std::move(second);
        EXPECT_EQ(sender.receiver_count(), 2u);
    }
    EXPECT_EQ(sender.receiver_count(), 1u);
}

// One row of the lag test: the numbers 0 to sent - 1 go into a channel of the given capacity
// before anything is read. The expected loss is sent - capacity when that is above zero.
struct LagCase {
    std::size_t capacity;
    int sent;
    std::optional<std::uint64_t> lost;  // the Lagged report, none when nothing was lost
};

class BroadcastChannelLag : public ::testing::TestWithParam<LagCase> {};

TEST_P(BroadcastChannelLag, FallingBehindReportsTheLossOnceThenTheOldestHeld) {
    const LagCase lag = GetParam();
    auto sender = make_broadcast_channel<int>(lag.capacity);
    auto receiver = sender.subscribe();
    for (int i = 0; i < lag.sent; ++i) {
        sender.send(i);
    }

    std::vector<RecvResult<int>> expected;
    int first_kept = 0;
    if (lag.lost) {
        expected.emplace_back(Lagged{*lag.lost});
        // Entries are numbered from 0, so the number lost is also the oldest value still held.
        // With capacity 4 and 10 sent, 6 are lost and the expected list is Lagged{6}, 6, 7, 8, 9.
        first_kept = static_cast<int>(*lag.lost);
    }
    for (int i = first_kept; i < lag.sent; ++i) {
        expected.emplace_back(i);
    }
    EXPECT_EQ(drain(receiver), expected);
}

// The rows cover a buffer filled exactly, one entry too many, several too many, a single slot, and
// a larger buffer where 300 - 256 = 44 are lost.
INSTANTIATE_TEST_SUITE_P(Cases, BroadcastChannelLag,
                         ::testing::Values(LagCase{4, 4, std::nullopt}, LagCase{4, 5, 1},
                                           LagCase{4, 10, 6}, LagCase{1, 3, 2},
                                           LagCase{256, 300, 44}));

TEST(BroadcastChannel, LagIsCountedFromWhereTheReceiverStopped) {
    auto sender = make_broadcast_channel<int>(3);
    auto receiver = sender.subscribe();
    for (int i = 0; i < 3; ++i) {
        sender.send(i);
    }
    // This read moves the position past 0, so overwriting that entry later must not count as a
    // loss. Five of the eight entries are overwritten, but just four of them were unread.
    EXPECT_EQ(receiver.try_recv(), RecvResult<int>(0));
    for (int i = 3; i < 8; ++i) {
        sender.send(i);
    }
    // Read 0; held now 5, 6, 7: lost 1, 2, 3, 4.
    EXPECT_EQ(drain(receiver), (std::vector<RecvResult<int>>{Lagged{4}, 5, 6, 7}));
}

TEST(BroadcastChannel, ClosesWhenTheLastSenderIsGoneAndEverythingIsRead) {
    auto sender = make_broadcast_channel<int>(4);
    auto receiver = sender.subscribe();
    // The optional lets reset() destroy this copy at a chosen point, while the receiver stays in
    // use.
    std::optional<BroadcastSender<int>> copy(sender);
    sender.send(1);
    { auto gone = std::move(sender); }
    EXPECT_EQ(drain(receiver), values({1}));  // a copy still sends: open

    copy->send(2);
    copy->send(3);
    copy.reset();
    EXPECT_EQ(drain(receiver), (std::vector<RecvResult<int>>{2, 3, ChannelClosed{}}));
    // Reading the end does not use it up: further reads, with or without a time limit, report it
    // again.
    EXPECT_EQ(receiver.try_recv(), RecvResult<int>(ChannelClosed{}));
    EXPECT_EQ(receiver.recv_for(0ms), RecvResult<int>(ChannelClosed{}));
}

TEST(BroadcastChannel, LaggedReceiverOfAClosedChannelStillHearsOfTheLoss) {
    auto sender = make_broadcast_channel<int>(2);
    auto receiver = sender.subscribe();
    for (int i = 0; i < 5; ++i) {
        sender.send(i);
    }
    { auto gone = std::move(sender); }
    // Capacity 2 keeps 3 and 4 of the five entries. The order matters: first the loss, then what
    // is still held, and the end last.
    EXPECT_EQ(drain(receiver), (std::vector<RecvResult<int>>{Lagged{3}, 3, 4, ChannelClosed{}}));
}

TEST(BroadcastChannel, RecvForReturnsWhatIsThereAndNothingWhenNothingCame) {
    auto sender = make_broadcast_channel<int>(4);
    auto receiver = sender.subscribe();
    // Running out of time gives an empty optional, which differs from ChannelClosed because the
    // sender still exists.
    EXPECT_FALSE(receiver.recv_for(1ms).has_value());
    sender.send(7);
    EXPECT_EQ(receiver.recv_for(0ms), RecvResult<int>(7));
}

TEST(BroadcastChannel, RecvForWakesForAnEntrySentByAnotherThread) {
    auto sender = make_broadcast_channel<int>(4);
    auto receiver = sender.subscribe();
    // Either thread may get ahead. The receiver is already subscribed, so an entry sent before the
    // read begins waits in the buffer.
    std::thread sending([sender] { sender.send(5); });
    EXPECT_EQ(receiver.recv_for(kChannelHangGuard), RecvResult<int>(5));
    sending.join();
}

// A read that waits without a time limit: it returns the entry another thread sends, the end of
// the channel, or nothing once its stop holds and the interrupter woke it; an entry already
// there is returned before the stop is looked at.
TEST(BroadcastChannel, RecvUntilWaitsForAnEntryTheEndOrItsStop) {
    auto sender = make_broadcast_channel<int>(4);
    auto receiver = sender.subscribe();
    std::atomic<bool> stop{false};
    const auto stopped = [&stop] { return stop.load(); };

    std::thread sending([sender] { sender.send(5); });
    EXPECT_EQ(receiver.recv_until(stopped), RecvResult<int>(5));
    sending.join();

    const std::function<void()> interrupt = receiver.interrupter();
    // Starts with a value, so the empty result checked after the join must come from the
    // interrupted read.
    std::optional<RecvResult<int>> result = RecvResult<int>(0);
    std::thread reading([&] { result = receiver.recv_until(stopped); });
    // The stop is set before the interrupt. In the other order the woken reader could find the
    // stop still unset and wait again, with no second wake to follow.
    stop = true;
    interrupt();
    reading.join();
    EXPECT_FALSE(result.has_value());

    // The stop still holds here, so this read shows that a present entry wins over it.
    sender.send(6);
    EXPECT_EQ(receiver.recv_until(stopped), RecvResult<int>(6));
    // Cleared so that the next read can end through the closing alone.
    stop = false;
    // The capture takes the last sender on this thread, before the read below starts; the thread
    // body then destroys it. The lambda is mutable because moving out of a capture changes it.
    std::thread closing([gone = std::move(sender)]() mutable { auto dropped = std::move(gone); });
    EXPECT_EQ(receiver.recv_until(stopped), RecvResult<int>(ChannelClosed{}));
    closing.join();
}

// Entries of several senders, each numbered by its sender: every receiver must see each
// sender's entries in order, and what it did not see must be exactly what it was told it lost.
struct Stamp {
    int sender = 0;
    int seq = 0;
    bool operator==(const Stamp&) const = default;
};

// Runs 4 writers with 2000 entries each against 3 readers, 8000 entries in all. How much a slow
// reader loses depends on scheduling, so below a capacity of 8000 the check covers the sum of
// received and lost, not either number alone.
void run_concurrent_channel(std::size_t capacity) {
    constexpr int kSenders = 4;
    constexpr int kPerSender = 2000;
    constexpr int kReceivers = 3;
    auto sender = make_broadcast_channel<Stamp>(capacity);

    struct Tally {
        std::uint64_t received = 0;
        std::uint64_t lost = 0;
        bool in_order = true;
        bool closed = false;
    };
    // Sized once before the threads start, so the references to its elements stay valid. Each
    // reader writes its own element and the checks come after the joins, so no lock is needed.
    std::vector<Tally> tallies(kReceivers);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReceivers; ++r) {
        // subscribe() runs here, on the starting thread, before any writer exists. Each reader
        // therefore has to account for the full 8000 entries.
        readers.emplace_back([receiver = sender.subscribe(), &tally = tallies[r]]() mutable {
            // -1 lets sequence number 0 pass the strict comparison below.
            std::vector<int> last(kSenders, -1);
            for (;;) {
                auto result = receiver.recv_for(kChannelHangGuard);
                // An empty result means the hang guard ran out; closed then stays false and the
                // test fails instead of blocking.
                if (!result || std::holds_alternative<ChannelClosed>(*result)) {
                    tally.closed = result.has_value();
                    return;
                }
                if (const auto* lagged = std::get_if<Lagged>(&*result)) {
                    tally.lost += lagged->missed;
                    continue;
                }
                const Stamp stamp = std::get<Stamp>(*result);
                // The test is for greater, not for exactly one more, because a lag may skip
                // numbers of a sender. A repeated or older number fails it.
                tally.in_order = tally.in_order && stamp.seq > last[stamp.sender];
                last[stamp.sender] = stamp.seq;
                ++tally.received;
            }
        });
    }
    std::vector<std::thread> writers;
    for (int s = 0; s < kSenders; ++s) {
        // Each writer holds its own copy, so the channel stays open until the last writer has
        // finished.
        writers.emplace_back([copy = sender, s] {
            for (int i = 0; i < kPerSender; ++i) {
                copy.send(Stamp{s, i});
            }
        });
    }
    { auto gone = std::move(sender); }
    for (auto& writer : writers) {
        writer.join();
    }
    // Readers return on ChannelClosed, so the original sender must be gone before this join. If it
    // still lived, each reader would wait until its hang guard ran out.
    for (auto& reader : readers) {
        reader.join();
    }
    for (const Tally& tally : tallies) {
        EXPECT_TRUE(tally.closed);
        EXPECT_TRUE(tally.in_order);
        EXPECT_EQ(tally.received + tally.lost, std::uint64_t{kSenders * kPerSender});
        if (capacity >= kSenders * kPerSender) {
            EXPECT_EQ(tally.lost, 0u);
        }
    }
}

TEST(BroadcastChannel, ConcurrentSendersAndReceiversLoseNothingWithRoomForEverything) {
    run_concurrent_channel(8000);
}

TEST(BroadcastChannel, ConcurrentReceiversAccountForEveryEntryWhenTheyFallBehind) {
    run_concurrent_channel(8);
}

// A coroutine that reads until the channel closes, recording what it read.
asio::awaitable<void> read_until_closed(BroadcastReceiver<int> receiver,
                                        std::vector<RecvResult<int>>& out) {
    // The receiver lives in the coroutine frame and is dropped with it, while out is a reference
    // and has to outlive the coroutine. ChannelClosed is recorded before returning, so it ends the
    // list.
    for (;;) {
        auto result = co_await receiver.recv();
        out.push_back(result);
        if (std::holds_alternative<ChannelClosed>(result)) {
            co_return;
        }
    }
}

TEST(BroadcastChannel, WaitingCoroutinesOnDifferentContextsAreWokenBySend) {
    auto sender = make_broadcast_channel<int>(4);
    asio::io_context first_context;
    asio::io_context second_context;
    std::vector<RecvResult<int>> first_read;
    std::vector<RecvResult<int>> second_read;
    asio::co_spawn(first_context, read_until_closed(sender.subscribe(), first_read),
                   asio::detached);
    asio::co_spawn(second_context, read_until_closed(sender.subscribe(), second_read),
                   asio::detached);
    // poll() runs what is ready without blocking, which takes each coroutine to its first wait on
    // the empty channel. A suspended coroutine still counts as work, so run() later waits for it
    // instead of returning at once.
    first_context.poll();
    second_context.poll();
    EXPECT_TRUE(first_read.empty());  // both are now waiting

    std::thread second_runner([&] { second_context.run(); });
    sender.send(1);
    sender.send(2);
    { auto gone = std::move(sender); }
    // This context runs only after both sends and the closing, so its wake has to stay queued
    // until then, while the second context may be resuming at the same time as the sends.
    first_context.run();
    second_runner.join();

    const std::vector<RecvResult<int>> expected{1, 2, ChannelClosed{}};
    EXPECT_EQ(first_read, expected);
    EXPECT_EQ(second_read, expected);
}

TEST(BroadcastChannel, CancellingAWaitingRecvEndsTheCoroutineWithOperationAborted) {
    auto sender = make_broadcast_channel<int>(4);
    asio::io_context context;
    asio::cancellation_signal cancel;
    std::exception_ptr ended;
    bool finished = false;
    std::vector<RecvResult<int>> read;
    asio::co_spawn(context, read_until_closed(sender.subscribe(), read),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr error) {
                       finished = true;
                       ended = error;
                   }));
    context.poll();
    ASSERT_FALSE(finished);

    // No thread is running the context at this point, so the emit cannot race with the coroutine.
    // The run() below lets the aborted wait finish and calls the completion handler.
    cancel.emit(asio::cancellation_type::terminal);
    context.run();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(ended);
    try {
        std::rethrow_exception(ended);
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(sender.receiver_count(), 0u);  // the coroutine and its receiver are gone
    EXPECT_EQ(sender.send(1), 0u);
}

TEST(BroadcastChannel, AWaitCancelledAfterItWasWokenLeavesTheEntryForTheNextRead) {
    auto sender = make_broadcast_channel<int>(4);
    // Shared, so that the test can read from the same receiver after the coroutine has ended.
    auto receiver = std::make_shared<BroadcastReceiver<int>>(sender.subscribe());
    asio::io_context context;
    asio::cancellation_signal cancel;
    std::exception_ptr ended;
    std::optional<RecvResult<int>> read;
    asio::co_spawn(
        context, [receiver, &read]() -> asio::awaitable<void> { read = co_await receiver->recv(); },
        asio::bind_cancellation_slot(cancel.slot(),
                                     [&](std::exception_ptr error) { ended = error; }));
    context.poll();
    // Inside the context, as the losing side of `recv() || timer` sees it: the entry wakes the
    // wait, and the cancellation arrives before the woken coroutine runs again.
    asio::post(context, [&] {
        sender.send(5);
        cancel.emit(asio::cancellation_type::terminal);
    });
    context.run();

    EXPECT_FALSE(read.has_value());
    EXPECT_TRUE(ended);
    // The wake alone must not move the reading position: the aborted read returned nothing, so 5
    // is still there.
    EXPECT_EQ(receiver->try_recv(), RecvResult<int>(5));
}

TEST(BroadcastChannel, CancelledTaskOfTheRuntimeWaitingInRecvEnds) {
    auto runtime = AsyncRuntime::start();
    ASSERT_TRUE(runtime.has_value()) << runtime.error();
    auto sender = make_broadcast_channel<int>(4);
    auto ended = std::make_shared<std::promise<bool>>();
    auto waiting = std::make_shared<std::promise<void>>();
    TaskHandle task =
        (*runtime)->spawn([receiver = std::make_shared<BroadcastReceiver<int>>(sender.subscribe()),
                           ended, waiting]() -> asio::awaitable<void> {
            // Signalled just before recv(), so the cancellation may arrive before the wait has
            // begun or during it. Both have to end in operation_aborted.
            waiting->set_value();
            try {
                co_await receiver->recv();
                ended->set_value(false);
            } catch (const boost::system::system_error& error) {
                ended->set_value(error.code() == asio::error::operation_aborted);
            }
        });
    waiting->get_future().wait();
    task.cancel();
    auto outcome = ended->get_future();
    ASSERT_EQ(outcome.wait_for(kChannelHangGuard), std::future_status::ready);
    EXPECT_TRUE(outcome.get());
}

TEST(BroadcastChannel, ClosingWakesAWaitingCoroutine) {
    auto sender = make_broadcast_channel<int>(4);
    asio::io_context context;
    std::vector<RecvResult<int>> read;
    asio::co_spawn(context, read_until_closed(sender.subscribe(), read), asio::detached);
    context.poll();
    ASSERT_TRUE(read.empty());
    { auto gone = std::move(sender); }
    context.run();
    EXPECT_EQ(read, (std::vector<RecvResult<int>>{ChannelClosed{}}));
}

TEST(BroadcastChannel, DestroyingAContextDestroysTheCoroutinesWaitingOnIt) {
    auto sender = make_broadcast_channel<int>(4);
    // Owned by the coroutine after the move below, so the weak pointer expires exactly when the
    // coroutine's captures are destroyed.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    {
        asio::io_context context;
        asio::co_spawn(
            context,
            [receiver = sender.subscribe(), alive = std::move(alive)]() mutable
            -> asio::awaitable<void> { co_await receiver.recv(); },
            asio::detached);
        context.poll();
        EXPECT_EQ(sender.receiver_count(), 1u);
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(sender.receiver_count(), 0u);
    EXPECT_EQ(sender.send(1), 0u);  // nothing is posted to the destroyed context
}

TEST(BroadcastChannel, MovedFromEndsAreHarmless) {
    auto sender = make_broadcast_channel<int>(2);
    auto receiver = sender.subscribe();
    auto moved_sender = std::move(sender);
    auto moved_receiver = std::move(receiver);
    EXPECT_EQ(sender.send(1), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(receiver.try_recv(), RecvResult<int>(ChannelClosed{}));  // NOLINT
    EXPECT_EQ(moved_sender.send(2), 1u);
    // Getting 2 first shows that the 1 sent through the moved-from sender did not enter the
    // channel.
    EXPECT_EQ(moved_receiver.try_recv(), RecvResult<int>(2));
}

}  // namespace
}  // namespace qm::runtime
