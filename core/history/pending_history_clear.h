#pragma once
// A history clear that waits out its undo window: its items are already hidden from the search
// and from the capture's de-duplication, and are deleted when the deadline has passed unless the
// clear is cancelled first. Kept in the host state, guarded by the HostState lock.

#include <chrono>
#include <string>
#include <vector>

#include "core/util/time.h"

namespace qm {

struct PendingHistoryClear {
    std::string clear_id;
    bool non_top = false;  // only unpinned items ("nonTop"), else all ("all")
    // The items to delete, collected when the clear was started.
    std::vector<std::string> ids;
    // When the clear is carried out (start + undo window), and the same instant on the clock
    // that callers are shown.
    std::chrono::steady_clock::time_point deadline;
    Instant expires_at;
};

}  // namespace qm
