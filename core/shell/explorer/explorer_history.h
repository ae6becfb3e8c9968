#pragma once
// The folder history: the thread "stowlark-explorer" (the system keeps "stowlark-explore" of
// that name) compares the folders open in file-manager windows with those of its look before,
// at each change of the desktop's windows that can show another folder and, while any folder is
// open, every 400 ms (without window changes, always every 400 ms), and records each folder that
// was open and no longer is (its window closed or went elsewhere) in the store's closed-folder
// table, which keeps the newest rows only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/explorer/tracked_explorer_windows.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"

namespace qm {

inline constexpr const char* kExplorerHistoryThreadName = "stowlark-explorer";
inline constexpr std::chrono::milliseconds kExplorerHistoryTick{400};
// After a change, the loop looks once more this long after it: the listing may have been served
// from the snapshot kept for a second (ExplorerSnapshotTiming::freshness) when it looked at once.
inline constexpr std::chrono::milliseconds kExplorerSecondLook{1000};

// Registers a callback for the desktop's window changes that can show another folder (the
// active window, its title, a window opened or closed) and gives back its removal; none when the
// desktop reports no such change.
using WindowChangeWatch =
    std::function<std::optional<std::function<void()>>(std::function<void()>)>;

// What the history thread works with; every handle is shared with the host.
struct ExplorerHistoryInputs {
    std::shared_ptr<Guarded<StoreConnection>> store;
    std::shared_ptr<const ExplorerWindows> windows;
    // SaveReOpenHistory and ReOpenHistoryLimit, read without a lock: the flag once a tick, the
    // limit once for each folder recorded.
    std::shared_ptr<std::atomic<bool>> save_flag;
    std::shared_ptr<std::atomic<std::uint32_t>> history_limit;
    // The window changes the loop waits for; without them (or when they are not reported) it
    // looks every tick.
    WindowChangeWatch watch_changes;
};

// The folders of `previous`, in order, that are not empty and not in `current` (exact text); a
// folder twice in `previous` and not in `current` comes out twice.
std::vector<std::string> closed_folders(const std::vector<std::string>& previous,
                                        const std::vector<std::string>& current);

// The paths of list_explorer_windows; empty when the windows cannot be listed.
std::vector<std::string> open_folder_paths(const ExplorerWindows& windows);

// One tick after `current` was listed: when the save flag is set, records every closed folder
// that is not blank and is a shell location or not reported Missing by `probe` (a folder gone
// with its drive is not recorded, a slow network folder is); a failed recording drops that
// folder silently. The store lock is held for one folder at a time.
void record_closed_folders(const ExplorerHistoryInputs& inputs,
                           const std::vector<std::string>& previous,
                           const std::vector<std::string>& current, const PathProbe& probe);

// The thread body: lists once, then until `stop` is set: waits for a window change, the second
// look after one, or (while a folder is open, or always when changes are not reported) a tick,
// lists, records the closed folders, and keeps the new list (also when recording is off, so that
// folders closed meanwhile are never recorded later). While it waits for a change, a set `stop`
// ends it at the next one.
void run_explorer_history_loop(ExplorerHistoryInputs inputs,
                               std::shared_ptr<std::atomic<bool>> stop,
                               std::chrono::milliseconds tick = kExplorerHistoryTick);

// Starts "stowlark-explorer" running the loop (detached: a set stop flag ends it at its next
// look, and nothing waits for it) and returns its stop flag; the flag all the same when no
// thread could be started.
std::shared_ptr<std::atomic<bool>> start_explorer_monitor(ExplorerHistoryInputs inputs);

}  // namespace qm
