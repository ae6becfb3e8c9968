/*
 * Carries captured events from the sync state's channel into a numbered, bounded buffer that long
 * polls read. start_sync_event_feed subscribes and spawns the task; the task hands each event to
 * append_sync_feed_event and each lag notice to skip_sync_feed_events. Both change the entries
 * under the feed lock and wake the polls after releasing it. The feed owns the task's handle while
 * the task refers back weakly, so destroying the feed cancels the task.
 */
#include "http/lan/sync/sync_event_feed.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <type_traits>
#include <utility>
#include <variant>

#include "core/lan/context/lan_context.h"
#include "core/lan/sync/state/clipboard_sync_state.h"

namespace qm::http {

namespace {

// One slot is enough: a poll only needs to learn that something changed.
constexpr std::size_t kWakeupCapacity = 1;

}  // namespace

SyncEventFeed::SyncEventFeed(LanContext lan)
    : lan_(std::move(lan)),
      wakeup_(runtime::make_broadcast_channel<std::uint64_t>(kWakeupCapacity)) {}

SyncEventFeed::~SyncEventFeed() {
    // The handle is moved out in one statement, which also releases the lock, so cancel runs
    // without it.
    std::optional<runtime::TaskHandle> task = std::move(*task_.lock());
    if (task) {
        task->cancel();
    }
}

runtime::BroadcastReceiver<std::uint64_t> SyncEventFeed::subscribe_wakeup() const {
    return wakeup_.subscribe();
}

// The value sent means nothing; only its arrival counts.
void SyncEventFeed::wake_all() const {
    wakeup_.send(0);
}

void SyncEventFeed::keep_task(runtime::TaskHandle task) {
    *task_.lock() = std::move(task);
}

std::vector<SyncFeedEntry> sync_feed_entries_after(const SyncFeedEntries& entries,
                                                   std::uint64_t after) {
    std::vector<SyncFeedEntry> newer;
    for (const SyncFeedEntry& entry : entries.entries) {
        if (entry.seq > after) {
            newer.push_back(entry);
        }
    }
    return newer;
}

void append_sync_feed_event(SyncEventFeed& feed, const SyncEvent& event) {
    Json value = write_sync_event(event);
    // Measured once here; the text itself is not kept.
    const std::uint64_t size = dump_json_compact(value).size();
    {
        auto entries = feed.entries().lock();
        entries->last_seq += 1;
        entries->held_bytes += size;
        entries->entries.push_back(
            SyncFeedEntry{.event = std::move(value), .seq = entries->last_seq, .size = size});
        // An oversized event is dropped too, after all older ones, yet its number stays used. The
        // loop cannot reach front() on an empty deque, since held_bytes is then 0.
        while (entries->entries.size() > kSyncFeedMaxEntries ||
               entries->held_bytes > kSyncFeedMaxBytes) {
            entries->held_bytes -= entries->entries.front().size;
            entries->entries.pop_front();
        }
    }
    feed.wake_all();
}

// With last_seq 10 and 3 missed, the next event gets 14. The lock lasts only for the first
// statement.
void skip_sync_feed_events(SyncEventFeed& feed, std::uint64_t missed) {
    feed.entries().lock()->last_seq += missed;
    feed.wake_all();
}

boost::asio::awaitable<void> run_sync_event_feed(runtime::BroadcastReceiver<SyncEvent> subscription,
                                                 std::weak_ptr<SyncEventFeed> feed) {
    for (;;) {
        runtime::RecvResult<SyncEvent> next;
        try {
            next = co_await subscription.recv();
        } catch (const boost::system::system_error& error) {
            if (error.code() == boost::asio::error::operation_aborted) {
                co_return;  // the feed went away and cancelled the task
            }
            throw;
        }
        if (std::holds_alternative<runtime::ChannelClosed>(next)) {
            co_return;
        }
        // Locked only after an event arrives, so a waiting task does not keep the feed alive.
        const std::shared_ptr<SyncEventFeed> live = feed.lock();
        if (!live) {
            co_return;
        }
        if (const auto* event = std::get_if<SyncEvent>(&next)) {
            append_sync_feed_event(*live, *event);
        } else {
            // Closed was handled above, so only a lag notice is left here.
            skip_sync_feed_events(*live, std::get<runtime::Lagged>(next).missed);
        }
    }
}

std::shared_ptr<SyncEventFeed> start_sync_event_feed(LanContext lan,
                                                     runtime::AsyncRuntime& runtime) {
    // Copied before `lan` is moved into the feed.
    std::shared_ptr<ClipboardSyncState> sync = lan.clipboard_sync;
    auto feed = std::make_shared<SyncEventFeed>(std::move(lan));
    if (!sync) {
        return feed;
    }
    // Subscribed now, so that every event sent from the start of the run reaches the feed.
    auto subscription =
        std::make_shared<runtime::BroadcastReceiver<SyncEvent>>(sync->event_channel.subscribe());
    // A strong pointer here would form a cycle through the task handle, and the feed's destructor
    // might never run.
    std::weak_ptr<SyncEventFeed> weak = feed;
    // The receiver is moved out, so this body can run only once.
    auto body = [subscription, weak]() -> boost::asio::awaitable<void> {
        return run_sync_event_feed(std::move(*subscription), weak);
    };
    feed->keep_task(runtime.spawn(std::move(body)));
    return feed;
}

}  // namespace qm::http
