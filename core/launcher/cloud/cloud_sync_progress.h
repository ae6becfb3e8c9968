#pragma once
// The favorites' cloud-sync progress as the host keeps it. Whatever runs a cloud-sync operation
// fills the record; while the feature is withdrawn nothing does, so it stays inactive and
// empty. Clients read it through the router method favor.cloudSync.progress.get.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/util/json.h"

namespace qm {

struct CloudSyncProgress {
    bool active = false;
    std::string operation;
    std::string phase;
    std::string message;
    std::int32_t current = 0;
    std::int32_t total = 0;
    // When the running operation started.
    std::optional<std::chrono::steady_clock::time_point> started;

    bool operator==(const CloudSyncProgress&) const = default;
};

// {"active", "operation", "phase", "message", "current", "total", "elapsedMs"}: the milliseconds
// from the start to `now`, rounded down (0 without a start, and never negative).
Json cloud_sync_progress_json(const CloudSyncProgress& progress,
                              std::chrono::steady_clock::time_point now);

}  // namespace qm
