#pragma once
// History retention: the history keeps at most MaxItemSize unpinned clips; the oldest beyond
// that are removed. The maintenance task asks every 500 ms (a run happens at most every 10 s and
// only after clips were added); the final save at exit asks once more, but then leaves a removal
// of 11 or more clips alone unless the user acknowledged such a cut in this session.
//
// Lock order: the host's retention lock, then the HostState lock, then the store lock; the
// HostState lock is never held while the store is locked.

#include <chrono>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/util/core_error.h"

namespace qm {

struct StoreConnection;

// A periodic run happens at most this often.
inline constexpr std::chrono::seconds kRetentionPeriod{10};
// At exit, a cut of this many clips or more needs the user's acknowledgement.
inline constexpr std::int64_t kBulkRemovalThreshold = 11;

// One retention run: `final` false is the periodic entry (acts only when requested and 10 s
// after the last periodic start), true the exit entry. Failures are logged (and, periodically,
// shown as an error toast); removed clips are announced with clipChanged.
void run_history_retention(const HostCore& host, bool final);

// Removes the oldest unpinned clips beyond max(history_size, 1) in one transaction (newest
// first by creation time, ties by ascending sub-index) and returns their ids in that order.
Result<std::vector<std::string>> trim_history(StoreConnection& store, std::int32_t history_size);

// Runs the trim now, outside the periodic schedule, for a history limit that was just lowered:
// under the retention lock, removes the unpinned clips beyond the current MaxItemSize and
// announces them with clipChanged. The number removed; 0 while a deferred clear is pending (the
// periodic run trims after it). A store failure is returned and nothing is announced.
Result<std::size_t> trim_history_now(const HostCore& host);

// Asks the next periodic run to trim, and with `allow_large_trim` acknowledges a large cut for
// the rest of the session (a false leaves the acknowledgement as it is). HostState lock held.
void request_history_trim(HostState& state, bool allow_large_trim);

}  // namespace qm
