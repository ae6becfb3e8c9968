#pragma once
// The feed of outgoing phone-sync events of one listener run: the feed task turns every event the
// desktop captures for the phones (the sync state's event channel) into a numbered entry of a
// bounded buffer (at most 64 entries and 7,340,032 bytes of compact JSON), and wakes the waiting
// long polls. Numbering starts at 1 in every run and never goes back; events lost because the
// task fell behind leave a gap of their number.
//
// A long poll looks at the entries under the feed lock and, when none is new, subscribes to the
// wake-up while still holding the lock, then waits on the subscription without a thread
// (BroadcastReceiver::recv on its own executor, raced with its deadline). A wake-up reaches every
// poll subscribed at that moment; a later one sees only later wake-ups.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "core/lan/context/lan_context.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/sync/model/sync_event.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/broadcast_channel.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm::http {

inline constexpr std::size_t kSyncFeedMaxEntries = 64;
inline constexpr std::uint64_t kSyncFeedMaxBytes = 7'340'032;

struct SyncFeedEntry {
    Json event;  // write_sync_event's object, ready for a reply
    std::uint64_t seq = 0;
    std::uint64_t size = 0;  // bytes of the event's compact JSON text
};

// What the feed lock guards.
struct SyncFeedEntries {
    std::deque<SyncFeedEntry> entries;  // oldest first
    std::uint64_t last_seq = 0;         // the number last given out
    std::uint64_t held_bytes = 0;       // the sum of the entries' sizes
};

// One per listener run; shared by the run's connections, held weakly by its feed task.
class SyncEventFeed {
public:
    explicit SyncEventFeed(LanContext lan);
    // Cancels the feed task.
    ~SyncEventFeed();
    SyncEventFeed(const SyncEventFeed&) = delete;
    SyncEventFeed& operator=(const SyncEventFeed&) = delete;

    // The LAN context, for the phone-sync endpoints.
    const LanContext& lan() const { return lan_; }
    // The feed lock and the entries.
    Guarded<SyncFeedEntries>& entries() { return entries_; }

    // A subscription to the wake-up; take it with the feed lock held, after looking at the
    // entries, so that no wake-up between the look and the wait is lost. Its first result
    // (a value or a lag notice) means "look again"; Closed means the feed is going away.
    runtime::BroadcastReceiver<std::uint64_t> subscribe_wakeup() const;
    // Wakes every subscribed poll; called without the feed lock.
    void wake_all() const;

    // Keeps the handle of the feed task, cancelled when the feed goes away.
    void keep_task(runtime::TaskHandle task);

private:
    LanContext lan_;
    Guarded<SyncFeedEntries> entries_;
    runtime::BroadcastSender<std::uint64_t> wakeup_;
    Guarded<std::optional<runtime::TaskHandle>> task_;
};

// The entries numbered above `after`, oldest first (copies); the caller holds the feed lock.
std::vector<SyncFeedEntry> sync_feed_entries_after(const SyncFeedEntries& entries,
                                                   std::uint64_t after);

// One event into the feed as the task does it: written and measured once, numbered, appended,
// the oldest entries dropped while more than 64 are held or the bytes pass 7,340,032 (an entry
// larger than that empties the feed, itself included); then every poll is woken.
void append_sync_feed_event(SyncEventFeed& feed, const SyncEvent& event);
// `missed` events were lost: the numbering skips them; every poll is woken.
void skip_sync_feed_events(SyncEventFeed& feed, std::uint64_t missed);

// The feed task: until the channel closes or the feed is gone, each event becomes an entry and
// each lag notice a gap.
boost::asio::awaitable<void> run_sync_event_feed(runtime::BroadcastReceiver<SyncEvent> subscription,
                                                 std::weak_ptr<SyncEventFeed> feed);

// A listener run's feed: made for the LAN context `lan`, subscribed to its sync state's event channel, with
// its task spawned on `runtime` (the feed keeps the handle). A context without phone sync gets a
// feed that never receives an event.
std::shared_ptr<SyncEventFeed> start_sync_event_feed(LanContext lan, runtime::AsyncRuntime& runtime);

}  // namespace qm::http
