#pragma once
// The host handle without the host's state: what code that only holds a host, passes it along or
// calls a service with it needs. The lock-guarded state (HostState) and what is built around it
// are in core/host/host_core.h; every part of the handle that sits behind a shared pointer is
// only declared here.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/host/operation_hooks.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/store/shared_store.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"

namespace spdlog {
class logger;
}

namespace qm {

namespace platform {
struct Platform;
}

struct HostState;
struct PanelState;
struct QuickPasteSession;
struct DataLayout;
class DataMoveProgressSlot;
struct HistorySearchCache;
struct HostServices;
struct StoreConnection;
class ForegroundTracker;
class HotkeyThreadHandle;
class InputClock;
class LowLevelHooks;
class ProcessMode;
class OutgoingDragRunner;
class WakeSignal;

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

// The host handle bundle. Copies share everything; copy it freely into threads and tasks.
struct HostCore {
    // A handle to no host yet (state, store and the locks none) whose own parts start fresh: an
    // empty panel state and quick-paste session and foreground tracker, the input-operation flag
    // false, the move-watch generation 0, an empty data layout, the steady input clock, the
    // unavailable platform and services.
    HostCore();

    std::shared_ptr<Guarded<HostState>> state;
    // The favorite panel's state behind its own lock, taken inside the HostState lock where the
    // two are read together (core/favorites/panel/panel_state.h).
    std::shared_ptr<Guarded<PanelState>> panel;
    // The quick-paste session behind its own lock, taken inside the HostState lock (and the
    // panel's) where they are read together (core/commands/quick_paste_session.h).
    std::shared_ptr<Guarded<QuickPasteSession>> quick_paste;
    // The clipboard write lock: held by whoever captures a selection, builds and writes a
    // clipboard payload or pastes it (pastes, typed insertions, copies, pins, phone-sync writes),
    // from the payload's building to the end of its paste, so that these never interleave.
    // clipboard_write_lock(host) names it by that role.
    std::shared_ptr<std::mutex> paste_lock;
    // Serialises configuration updates, the text-action list's upserts and deletes among them.
    std::shared_ptr<std::mutex> settings_write_lock;
    // Serialises clearing the history and its undo.
    std::shared_ptr<std::mutex> history_clear_lock;
    // Held for a whole commit of a pending clear, so that two commits never overlap.
    std::shared_ptr<std::mutex> clear_commit_lock;
    // Makes history retention runs exclusive; taken before the HostState lock.
    std::shared_ptr<std::mutex> retention_lock;
    // The global hotkey thread, none while it is not running.
    std::shared_ptr<Guarded<std::shared_ptr<HotkeyThreadHandle>>> hotkey_thread;
    std::shared_ptr<std::atomic<std::uint64_t>> action_ticket_counter;
    // Set by an input-hook callback that could not take the HostState lock at once; input
    // routing is reset before it is trusted again.
    std::shared_ptr<std::atomic<bool>> input_busy;
    // True while a text instruction's input runs, so that a second one's waits its turn.
    std::shared_ptr<std::atomic<bool>> input_operation_busy;
    // The low-level hooks' process-wide state (host slot, missed-input flag, hook thread id),
    // shared with the hook thread.
    std::shared_ptr<LowLevelHooks> low_level_hooks;
    // The recently focused windows and the foreground-change counter, fed by the hook thread.
    std::shared_ptr<ForegroundTracker> foreground;
    // The clock of the host's input work and its waits (a selection copy's, an activation's):
    // the steady clock, sleeping the calling thread, unless a test drives its own.
    std::shared_ptr<const InputClock> input_clock;
    // How this handle runs its clipboard writes, input steps and opens (core/host/
    // operation_hooks.h): no hooks in ordinary running. A handle made for one action
    // (host_for_action) carries hooks of its own, which never reach the shared host or another
    // action.
    OperationHooks operation_hooks;
    // The history search's ranked-id slot and in-memory copies of the history.
    std::shared_ptr<HistorySearchCache> history_search_cache;
    // Raised by each title-bar move watch of the history window; a watcher whose value is no
    // longer current leaves the moving flag to the newer one.
    std::shared_ptr<std::atomic<std::uint64_t>> move_watch_generation;
    // The runner of outgoing drags (core/drop/outgoing_drag_request.h, OutgoingDragRunnerSlot): the UI-thread
    // drag runner of the last history or favorites window that attached its native
    // interactions; empty until one did. A handle made for one window's drag carries a slot of
    // its own.
    std::shared_ptr<Guarded<std::shared_ptr<OutgoingDragRunner>>> outgoing_drag_runner;
    // The progress of the data move this host runs, for the windows that show it.
    std::shared_ptr<DataMoveProgressSlot> data_move_progress;
    // Wakes the host's maintenance task to look again at when its duties are next due: notified
    // by whoever makes one of them due (a clip added, a clear started, a search ended).
    std::shared_ptr<const WakeSignal> maintenance_wake;
    // The loopback API port the service bound.
    std::uint16_t api_port = 0;

    // Set at the start and never changed after it: the store behind its own lock, the data
    // root's layout, the operating system, the process mode, the log and the services around
    // the host (each at its "not available" form unless the process installed it). The
    // platform is never null: a host made without one has every desktop service unavailable.
    SharedStore store;
    std::shared_ptr<const DataLayout> layout;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<ProcessMode> process_mode;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<const HostServices> services;
};

// Another handle to the same host: every shared part is shared, nothing is copied.
HostCore clone_host_handle(const HostCore& host);

// A handle to the same host for one action: shared like clone_host_handle, except for its
// operation hooks, which are the given ones (null: that step runs itself); the shared host's
// hooks stay as they are.
HostCore host_for_action(const HostCore& host, ActionHooks hooks);

// A handle to the same host whose services are the ones `services` names while they live, else
// a fresh set of "not available" services. A service the services own keeps its host without
// services and its services weakly, so that it holds no reference back to them.
HostCore host_with_services(const HostCore& host,
                            const std::weak_ptr<const HostServices>& services);

// Wakes the maintenance task (HostCore::maintenance_wake); never blocks.
void wake_maintenance(const HostCore& host);

// The clipboard write lock (HostCore::paste_lock).
std::mutex& clipboard_write_lock(const HostCore& host);

// The opener of this handle: its open hook when one is installed, else the desktop's default
// opener.
Opener host_opener(const HostCore& host);

// Runs a clipboard write through the handle's clipboard-write hook, or directly without one.
Expected<void, std::string> run_clipboard_write_operation(const HostCore& host,
                                                          const OneShotOperation& operation);
// Runs an input step (activation, a paste chord, typed text) through the handle's input hook,
// or directly without one.
Expected<void, std::string> run_input_operation(const HostCore& host,
                                                const OneShotOperation& operation);

// The registered history-window handle, read under the HostState lock; none while 0.
std::optional<WindowHandle> history_window_handle(const HostCore& host);

// The foreground-change counter of the host's tracker (ForegroundTracker); 0 without one.
std::uint64_t host_foreground_generation(const HostCore& host);

}  // namespace qm
