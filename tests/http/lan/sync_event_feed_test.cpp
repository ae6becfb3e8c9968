// The feed of outgoing phone-sync events: numbering, the bounds of 64 entries and 7,340,032
// bytes, gaps for lost events, the wake-up of waiting polls, and the feed task fed by the sync
// state's event channel.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/host/host_handle.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/broadcast_channel.h"
#include "core/util/hash.h"
#include "http/lan/sync/sync_event_feed.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace asio = boost::asio;
using http::SyncEventFeed;
using http::SyncFeedEntry;

SyncEvent desk_event(std::uint64_t seq, std::string text = "copied") {
    return SyncEvent{.type = "clipboard",
                     .version = 1,
                     .event_id = "e" + std::to_string(seq),
                     .origin_device_id = "desk",
                     .origin_seq = seq,
                     .kind = SyncEventKind::kText,
                     .sha256 = sha256_hex(text),
                     .text = std::move(text),
                     .image = std::nullopt};
}

std::vector<std::uint64_t> seqs(SyncEventFeed& feed) {
    std::vector<std::uint64_t> numbers;
    for (const SyncFeedEntry& entry : feed.entries().lock()->entries) {
        numbers.push_back(entry.seq);
    }
    return numbers;
}

std::uint64_t sum_of_sizes(SyncEventFeed& feed) {
    std::uint64_t total = 0;
    for (const SyncFeedEntry& entry : feed.entries().lock()->entries) {
        total += entry.size;
    }
    return total;
}

TEST(SyncEventFeed, NumbersEntriesFromOneAndKeepsTheWrittenEvent) {
    SyncEventFeed feed{LanContext{}};
    http::append_sync_feed_event(feed, desk_event(40));
    http::append_sync_feed_event(feed, desk_event(41));
    EXPECT_EQ(seqs(feed), (std::vector<std::uint64_t>{1, 2}));
    auto entries = feed.entries().lock();
    const SyncFeedEntry& first = entries->entries.front();
    EXPECT_EQ(first.event, write_sync_event(desk_event(40)));
    EXPECT_EQ(first.size, dump_json_compact(write_sync_event(desk_event(40))).size());
    EXPECT_EQ(entries->held_bytes, first.size + entries->entries.back().size);
    EXPECT_EQ(http::sync_feed_entries_after(*entries, 1).size(), 1u);
    EXPECT_EQ(http::sync_feed_entries_after(*entries, 1).front().seq, 2u);
    EXPECT_TRUE(http::sync_feed_entries_after(*entries, 2).empty());
}

TEST(SyncEventFeed, HoldsAtMost64Entries) {
    SyncEventFeed feed{LanContext{}};
    for (std::uint64_t i = 1; i <= 65; ++i) {
        http::append_sync_feed_event(feed, desk_event(i));
    }
    const std::vector<std::uint64_t> held = seqs(feed);
    ASSERT_EQ(held.size(), 64u);
    EXPECT_EQ(held.front(), 2u);
    EXPECT_EQ(held.back(), 65u);
    EXPECT_EQ(feed.entries().lock()->held_bytes, sum_of_sizes(feed));
}

TEST(SyncEventFeed, DropsTheOldestWhileTheBytesPassTheBound) {
    SyncEventFeed feed{LanContext{}};
    // Seven texts of 1 MiB: with their JSON around them they pass 7,340,032 bytes together.
    for (std::uint64_t i = 1; i <= 7; ++i) {
        http::append_sync_feed_event(feed, desk_event(i, std::string(1'048'576, 'a')));
    }
    EXPECT_EQ(seqs(feed), (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7}));
    const std::uint64_t held = feed.entries().lock()->held_bytes;
    EXPECT_EQ(held, sum_of_sizes(feed));
    EXPECT_LE(held, http::kSyncFeedMaxBytes);

    // One entry larger than the bound empties the feed, itself included; its number stays used.
    http::append_sync_feed_event(feed, desk_event(8, std::string(7'340'032, 'b')));
    EXPECT_TRUE(seqs(feed).empty());
    EXPECT_EQ(feed.entries().lock()->held_bytes, 0u);
    EXPECT_EQ(feed.entries().lock()->last_seq, 8u);
    http::append_sync_feed_event(feed, desk_event(9));
    EXPECT_EQ(seqs(feed), (std::vector<std::uint64_t>{9}));
}

TEST(SyncEventFeed, LostEventsLeaveAGapOfTheirNumber) {
    SyncEventFeed feed{LanContext{}};
    http::append_sync_feed_event(feed, desk_event(1));
    http::skip_sync_feed_events(feed, 5);
    http::append_sync_feed_event(feed, desk_event(2));
    EXPECT_EQ(seqs(feed), (std::vector<std::uint64_t>{1, 7}));
}

TEST(SyncEventFeed, AWakeUpReachesThePollsSubscribedAtThatMomentOnly) {
    SyncEventFeed feed{LanContext{}};
    auto before = feed.subscribe_wakeup();
    EXPECT_FALSE(before.try_recv());
    http::append_sync_feed_event(feed, desk_event(1));
    auto after = feed.subscribe_wakeup();
    EXPECT_TRUE(before.try_recv());
    EXPECT_FALSE(after.try_recv());
    http::skip_sync_feed_events(feed, 1);
    EXPECT_TRUE(after.try_recv());
}

// The task on a loop of its own: the events already in the channel, with more than the channel
// holds, so that the task first learns how many it lost; then the channel closes and the task
// ends, which lets the loop return.
TEST(SyncEventFeed, TheTaskNumbersChannelEventsAndEndsWhenTheChannelCloses) {
    auto feed = std::make_shared<SyncEventFeed>(LanContext{});
    std::optional<runtime::BroadcastSender<SyncEvent>> channel(
        runtime::make_broadcast_channel<SyncEvent>(kSyncEventChannelCapacity));
    auto subscription = channel->subscribe();
    for (std::uint64_t i = 1; i <= 70; ++i) {
        channel->send(desk_event(i));
    }
    channel.reset();
    asio::io_context loop;
    asio::co_spawn(loop, http::run_sync_event_feed(std::move(subscription), feed), asio::detached);
    loop.run();
    const std::vector<std::uint64_t> held = seqs(*feed);
    ASSERT_EQ(held.size(), 64u);
    EXPECT_EQ(held.front(), 7u);
    EXPECT_EQ(held.back(), 70u);
    // The entries are the newest events, in their order.
    EXPECT_EQ(feed->entries().lock()->entries.back().event, write_sync_event(desk_event(70)));
}

TEST(SyncEventFeed, TheTaskEndsWhenTheFeedIsGone) {
    auto feed = std::make_shared<SyncEventFeed>(LanContext{});
    const auto channel = runtime::make_broadcast_channel<SyncEvent>(kSyncEventChannelCapacity);
    auto subscription = channel.subscribe();
    std::weak_ptr<SyncEventFeed> weak = feed;
    feed.reset();
    channel.send(desk_event(1));  // the channel stays open: only the missing feed ends the task
    asio::io_context loop;
    asio::co_spawn(loop, http::run_sync_event_feed(std::move(subscription), weak), asio::detached);
    loop.run();
    EXPECT_EQ(channel.receiver_count(), 0u);
}

// The listener's start: the feed subscribes at once, so a capture right after the start reaches
// it, and the waiting poll is woken.
TEST(SyncEventFeed, TheStartedFeedReceivesWhatTheSyncStateSends) {
    test::TempFolder folder;
    LanContext host;
    host.clipboard_sync =
        load_clipboard_sync_state("desk", folder / "state.json", folder / "Image" / "Sync");
    auto runtime = std::move(runtime::AsyncRuntime::start().value());
    auto feed = http::start_sync_event_feed(host, *runtime);
    EXPECT_EQ(host.clipboard_sync->event_channel.receiver_count(), 1u);

    auto wakeup = feed->subscribe_wakeup();
    EXPECT_EQ(host.clipboard_sync->event_channel.send(desk_event(1)), 1u);
    // Woken once the entry is in; the wait is bounded only so that a broken task fails the test.
    const auto woken = wakeup.recv_for(std::chrono::seconds(30));
    ASSERT_TRUE(woken);
    EXPECT_FALSE(std::holds_alternative<runtime::ChannelClosed>(*woken));
    EXPECT_EQ(seqs(*feed), (std::vector<std::uint64_t>{1}));
    feed.reset();
    runtime->shutdown();
}

}  // namespace
}  // namespace qm
