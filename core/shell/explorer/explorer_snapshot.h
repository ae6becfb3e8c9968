#pragma once
// The cached list of the folders open in file-manager windows. Asking the desktop can be slow
// (a file manager that hangs on the session bus), so one worker thread, "stowlark-shell-query"
// (the system keeps "stowlark-shell-" of that name), refreshes the list on demand and callers
// never wait for it longer than a bound: they get the last good list when the desktop is slow or
// failing.
//
// Invariants: at most one refresh is queued or running; a refresh is asked for only when the
// last attempt is at least `freshness` old; a caller waits at most `caller_wait` (plus the time
// to take the lock); a failed refresh keeps the previous list and still counts as an attempt.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/shell/file_menu/explorer_window_entry.h"
#include "core/util/expected.h"

namespace spdlog {
class logger;
}

namespace qm {

// One look at the desktop: the entries front-most first, or why there is no list.
using ExplorerRefresh = std::function<Expected<std::vector<ExplorerWindowEntry>, std::string>()>;

struct ExplorerSnapshotTiming {
    // A list younger than this is served without asking again.
    std::chrono::milliseconds freshness{1000};
    // The longest a caller waits for a refresh it asked for.
    std::chrono::milliseconds caller_wait{250};
};

inline constexpr const char* kShellQueryThreadName = "stowlark-shell-query";

class ExplorerSnapshot {
public:
    // `refresh` runs on the worker only; `log` (may be null) gets the worker's warnings.
    ExplorerSnapshot(ExplorerRefresh refresh, std::shared_ptr<spdlog::logger> log,
                     ExplorerSnapshotTiming timing = {});
    // Closes the request queue and waits for the worker to end its refresh in hand.
    ~ExplorerSnapshot();
    ExplorerSnapshot(const ExplorerSnapshot&) = delete;
    ExplorerSnapshot& operator=(const ExplorerSnapshot&) = delete;

    // A copy of the list, refreshed first when due: the worker starts with the first call; a
    // stale list queues one refresh (none when one is pending) and waits for it at most
    // `caller_wait`. Never fails; any thread may call it.
    std::vector<ExplorerWindowEntry> get_explorer_snapshot();

    // The number of completed refresh attempts so far.
    std::uint64_t generation() const;

private:
    void start_worker_locked();
    void run_worker();

    ExplorerRefresh refresh_;
    std::shared_ptr<spdlog::logger> log_;
    ExplorerSnapshotTiming timing_;

    mutable std::mutex mutex_;
    std::condition_variable published_;  // a refresh attempt completed
    std::condition_variable requested_;  // the worker's side of the one-place queue
    std::vector<ExplorerWindowEntry> entries_;
    std::optional<std::chrono::steady_clock::time_point> refreshed_at_;
    std::uint64_t generation_ = 0;
    bool refresh_pending_ = false;
    bool request_queued_ = false;  // the queue's one place is taken
    bool queue_closed_ = false;    // no request can be queued (closing, or no worker)
    bool worker_started_ = false;
    std::thread worker_;
};

}  // namespace qm
