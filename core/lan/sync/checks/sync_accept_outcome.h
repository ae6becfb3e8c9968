#pragma once
// The bounds on a phone's accepted events that wait to be finished (PendingSyncEvent,
// core/lan/sync/model/sync_records.h), and what accepting an upload answers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/lan/sync/model/sync_records.h"

namespace qm {

// How long an accepted event may wait to be finished.
inline constexpr std::chrono::seconds kSyncPendingLifetime{120};
// How many accepted events may wait at once.
inline constexpr std::size_t kMaxPendingSyncEvents = 32;

// An upload's answer: with an ack it is final (sent to the phone as it is); without one the
// event is pending: a text event is applied next, an image event waits for its bytes.
struct SyncAcceptOutcome {
    std::string event_id;
    std::optional<SyncAck> ack;
    bool awaiting_image = false;

    bool operator==(const SyncAcceptOutcome&) const = default;
};

}  // namespace qm
