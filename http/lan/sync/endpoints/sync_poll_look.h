#pragma once
// One look of a long poll at the event feed, made under the feed's lock: the cursor, the events
// after the phone's cursor (each with its `replay` mark), and whether the phone is ahead of the
// feed (reset) or behind what it still holds (gap); and the reply built from it.

#include <cstdint>
#include <limits>
#include <vector>

#include "core/util/json.h"
#include "http/lan/sync/endpoints/sync_request_rules.h"

namespace qm::http {

struct SyncPollLook {
    std::uint64_t cursor = 0;
    std::vector<Json> events;
    bool reset = false;
    bool gap = false;
};

// The look at `entries` (oldest first, each with `seq` and its `event` object) and the feed's
// `last_seq`. gap: entries are held and the oldest is numbered above after + 1 (saturating);
// every event after the cursor is copied with `replay` added at its end: true after a gap, else
// true for a resuming poll's events that were in the feed when it began (numbered at most
// `start_cursor`); reset: the cursor is below `after`.
template <class Entries>
SyncPollLook look_at_sync_feed(const Entries& entries, std::uint64_t last_seq,
                               const SyncPollQuery& query, std::uint64_t start_cursor) {
    SyncPollLook look;
    look.cursor = last_seq;
    const std::uint64_t next =
        query.after == std::numeric_limits<std::uint64_t>::max() ? query.after : query.after + 1;
    look.gap = !entries.empty() && next < entries.front().seq;
    for (const auto& entry : entries) {
        if (entry.seq <= query.after) {
            continue;
        }
        Json event = entry.event;
        event["replay"] = look.gap || (query.resuming && entry.seq <= start_cursor);
        look.events.push_back(std::move(event));
    }
    look.reset = look.cursor < query.after;
    return look;
}

// True when the poll answers now with what it saw: events to send, or the phone is ahead.
inline bool sync_poll_look_answers(const SyncPollLook& look) {
    return !look.events.empty() || look.reset;
}

// {"cursor", "events", "reset", "gap"} in that order; `events` empty while sending is off.
Json sync_poll_reply_json(SyncPollLook look, bool send_enabled);

}  // namespace qm::http
