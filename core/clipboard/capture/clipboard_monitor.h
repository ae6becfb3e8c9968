#pragma once
// The capture loop: one background thread that notices every clipboard change, waits until the
// change has settled, decides whether it is recorded at all, reads it in the order the source
// application calls for (capture_read.h), hands the snapshot to the clipboard-sync observer and
// the resulting clip to the store queue, which stores it with de-duplication and retries and
// announces it.
//
// When a change leaves the clipboard without owner (the program that copied ended) while it held
// the last captured item, the clipboard keeper takes the clipboard over with that item; a change
// that was passed over or gave no item forgets it, so nothing older comes back.
//
// The thread wakes on the backend's change events, not on a timer: while the clipboard does not
// change it does nothing at all. The store write is handed to the capture store queue
// (capture_store_queue.h), so a busy or failing store never holds up the next copy. A change is
// settled by waiting 180 ms without another change, so of two changes by one owner closer than
// that only the last is kept (an application that sets the clipboard several times for one
// copy); a run of changes that never stands still is read once it has waited 800 ms. Each
// change of another program is read the moment it comes, while its owner still serves it: when
// a change of another owner (another program, this program's own write, or nobody) replaces it
// before it settled, that read is stored as the copy it was, so copies by different programs are
// all kept however close they come. A read that aborts (the owner busy, the content changed
// under it) is tried again 80 ms later.
//
// ClipboardMonitorState is the bundle of shared cells through which the rest of the process
// plugs its reactions into the capture (each hook slot is locked only to copy its callable out;
// the callable runs after the lock is released, so it may call back into the host).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/capture/capture_store_queue.h"
#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/capture/source_identification.h"
#include "core/model/clip_record.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "platform/api/clipboard.h"
#include "platform/api/handles.h"
#include "platform/api/window_system.h"

namespace spdlog {
class logger;
}

namespace qm {

struct StoreConnection;

// The name the monitor thread carries.
inline constexpr std::string_view kClipboardMonitorThreadName = "stowlark-clipboard";
// How long a change must stand before it is read.
inline constexpr std::chrono::milliseconds kCaptureSettleTime{180};
// How soon an aborted read is tried again.
inline constexpr std::chrono::milliseconds kCaptureRetryDelay{80};

using SteadyInstant = std::chrono::steady_clock::time_point;

// What the rest of the process plugs into the capture: run with each stored clip; given every
// snapshot the sync observer is to see (with the sequence number it was read at); run once when
// a capture could not be stored.
using ItemCapturedHook = std::function<void(ClipRecord)>;
using SnapshotObserver = std::function<void(std::uint32_t sequence, const ClipboardSnapshot&)>;
using SaveFailureNotifier = std::function<void()>;
// Run on the capture thread when the clipboard was left without owner by the change numbered
// `ownerless_sequence` while its content was the item: takes the clipboard over with the item
// (the host's clipboard writer; core/clipboard/write/service/clipboard_keeper.h).
using ClipboardKeeper =
    std::function<void(const ClipRecord& item, std::uint32_t ownerless_sequence)>;

// The shared cells of the capture; copies share them.
struct ClipboardMonitorState {
    std::shared_ptr<HookSlot<CaptureStartedHook>> capture_started_hook;
    std::shared_ptr<HookSlot<ItemCapturedHook>> item_captured_hook;
    std::shared_ptr<HookSlot<SnapshotObserver>> snapshot_observer;
    // When set, every change is read even while monitoring is off, for the observer's sake.
    std::shared_ptr<std::atomic<bool>> sync_capture_enabled;
    std::shared_ptr<HookSlot<SaveFailureNotifier>> save_failure_notifier;
    std::shared_ptr<HookSlot<ClipboardKeeper>> clipboard_keeper;
    // The host's capture services; while it holds none, the monitor uses its context's.
    std::shared_ptr<HookSlot<CaptureServices>> capture_services;
};

// Fresh cells: no hook installed, sync capture off.
ClipboardMonitorState new_clipboard_monitor_state();

// Each replaces what its slot held.
void install_capture_started_hook(const ClipboardMonitorState& state, CaptureStartedHook hook);
void install_item_captured_hook(const ClipboardMonitorState& state, ItemCapturedHook hook);
void install_snapshot_observer(const ClipboardMonitorState& state, SnapshotObserver observer);
void install_save_failure_notifier(const ClipboardMonitorState& state,
                                   SaveFailureNotifier notifier);
void install_clipboard_keeper(const ClipboardMonitorState& state, ClipboardKeeper keeper);
void install_capture_services(const ClipboardMonitorState& state,
                              std::shared_ptr<const CaptureServices> services);

// Each copies its callable out under the slot's lock and calls it after releasing the lock; a
// slot that holds nothing is passed over (the captured clip is then simply dropped).
std::optional<CaptureToken> run_capture_started_hook(const ClipboardMonitorState& state);
void run_item_captured_hook(const ClipboardMonitorState& state, ClipRecord record);
void notify_snapshot_observer(const ClipboardMonitorState& state, std::uint32_t sequence,
                              const ClipboardSnapshot& snapshot);
void notify_save_failure(const ClipboardMonitorState& state);

// The process's capture deadline: changes seen before it are not captured (the program's own
// writes and simulated input move it). One per process, held by whoever suppresses capture and
// by the monitor; unset at first.
using CaptureDeadline = Guarded<std::optional<SteadyInstant>>;

// Sets the deadline to now plus the duration.
void suppress_capture_until(CaptureDeadline& deadline, std::chrono::milliseconds duration);

// The changes the monitor thread has looked at, for the program's own clipboard writes to wait
// on. On X11 a copy's content lives in its owner, which stops serving it once anyone else takes
// the clipboard: a write (a paste) that took the clipboard before the thread asked for another
// program's copy made a moment earlier would lose that copy. One per process, shared by the
// monitor and the clipboard service (wait_for_capture_before_write).
class CaptureProgress {
public:
    // The thread runs, the change numbered `sequence` taken as looked at (the content present
    // when it starts is not a copy); until end, writes wait for it.
    void begin(std::uint32_t sequence);
    // The thread ended: no write waits for it.
    void end();
    // The thread is done with the change numbered `sequence` as it came: read (or tried, the
    // owner busy), or passed over.
    void looked_at(std::uint32_t sequence);
    // Waits until the thread has looked at the change `current` names (asked afresh at every
    // report, since the clipboard may change meanwhile), it ends, or the deadline passes; false
    // at the deadline.
    bool wait_for_look(const std::function<std::uint32_t()>& current, SteadyInstant deadline);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool running_ = false;
    std::uint32_t looked_ = 0;
};

// The longest a write waits for the monitor's read of another program's copy: an owner that
// never answers holds a read that long.
inline constexpr std::chrono::milliseconds kCaptureBeforeWriteBound{2000};

// Run right before the program takes the clipboard: while another program owns it and the
// monitor runs, waits until the monitor has read that program's change (at most `bound`), so
// that the copy is kept, the program's own content is then no copy. Owner changes made before the
// call are counted first (Clipboard::sequence_number_synced).
void wait_for_capture_before_write(CaptureProgress& progress, platform::Clipboard& clipboard,
                                   std::chrono::milliseconds bound = kCaptureBeforeWriteBound);

// What wakes the monitor thread: a clipboard change or the stop. The backend's change callback
// and the stop only flag and notify; the thread does the work.
class ClipboardMonitorSignal {
public:
    // A change arrived (called from the backend's thread).
    void notify_change();
    // Asks the thread to end; wakes any wait at once.
    void request_stop();
    bool stop_requested() const;
    // Waits for a change not yet waited for; false when the stop came first.
    bool wait_for_change();
    // Waits the duration out; false when the stop came first.
    bool wait_for(std::chrono::milliseconds duration);
    // Waits the duration out or until a change not yet waited for; false when the stop came first.
    bool wait_for_change_within(std::chrono::milliseconds duration);

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::uint64_t changes_ = 0;
    std::uint64_t changes_seen_ = 0;
    bool stop_ = false;
};

// The capture settings the thread reads afresh for every change (the host rewrites them when
// the settings change).
struct CaptureSettingCells {
    std::shared_ptr<std::atomic<bool>> monitor_on;
    std::shared_ptr<std::atomic<bool>> allow_duplicates;
    std::shared_ptr<std::atomic<bool>> record_steps;
    std::shared_ptr<std::atomic<bool>> ignore_white_space;
    std::shared_ptr<Guarded<std::string>> black_list;
    std::shared_ptr<Guarded<std::string>> text_expression;
};

// How the thread waits out the settle time and a read retry, and the store thread a store retry
// (kCaptureStoreRetryDelay, kPendingCaptureRetryDelay). False means the monitor is to stop. Empty:
// the signal's timed wait. Tests replace it to act at the exact point of a wait instead of racing a
// clock.
using MonitorPause = std::function<bool(std::chrono::milliseconds)>;

// Everything the thread is given when it starts; all shared with the rest of the process.
struct MonitorContext {
    std::filesystem::path image_folder;  // captured images go here (the data folder's Image/Temp)
    std::shared_ptr<platform::Clipboard> clipboard;
    // The desktop the source of a change is looked up in; no window system: sources unknown.
    std::shared_ptr<const platform::WindowSystem> windows;
    std::shared_ptr<const WindowFacts> facts = std::make_shared<const UnavailableWindowFacts>();
    std::shared_ptr<const ForegroundHistory> history =
        std::make_shared<const UnavailableForegroundHistory>();
    platform::ProcessId own_process = 0;
    std::shared_ptr<const CaptureServices> services =
        std::make_shared<const UnavailableCaptureServices>();
    std::shared_ptr<Guarded<StoreConnection>> store;
    CaptureSettingCells settings;
    std::shared_ptr<HiddenClipIds> hidden_ids;
    ClipboardMonitorState state;
    // The host's pause instant and the process's capture deadline: changes before either are
    // recorded as seen and never captured.
    std::shared_ptr<Guarded<SteadyInstant>> pause_deadline;
    std::shared_ptr<CaptureDeadline> capture_deadline;
    // Told of each change the thread looked at; none: the program's writes do not wait for it.
    std::shared_ptr<CaptureProgress> progress;
    // Queues the "clipChanged" event with the payload (the host's event queue).
    std::function<void(Json payload)> announce_clip_changed;
    // Whether the process is headless now (it can become so while the thread runs).
    std::function<bool()> headless;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<ClipboardMonitorSignal> signal = std::make_shared<ClipboardMonitorSignal>();
    MonitorPause pause;
    // What waits in memory while the store does not answer.
    PendingCaptureBound pending_bound;
    // The record the store queue stored last (the history's own item when a copy repeated one),
    // which a clipboard left without owner is kept with.
    std::shared_ptr<Guarded<std::optional<ClipRecord>>> last_stored =
        std::make_shared<Guarded<std::optional<ClipRecord>>>();
};

// The body of the monitor thread: ends at once in a headless process, else runs until the
// signal's stop, handing its captures to `store`, then finishes the store (the copies that wait
// get their last attempt).
void run_clipboard_monitor(MonitorContext context, CaptureStoreQueue& store);

// A running monitor thread. The owner stops it and waits for its end (stop), so that shut-down
// never leaves it writing to the store; dropping the last handle does the same.
class ClipboardMonitorHandle {
public:
    ClipboardMonitorHandle(std::shared_ptr<ClipboardMonitorSignal> signal, std::thread thread,
                           std::shared_ptr<CaptureStoreQueue> store = nullptr);
    ~ClipboardMonitorHandle();
    ClipboardMonitorHandle(const ClipboardMonitorHandle&) = delete;
    ClipboardMonitorHandle& operator=(const ClipboardMonitorHandle&) = delete;

    // Asks the thread to end without waiting.
    void request_stop();
    bool stop_requested() const;
    // Asks the thread to end and waits until it has (not when called on the thread itself or on
    // its store thread, from a hook).
    void stop();
    // The quit's wait for the copies already made: CaptureStoreQueue::request_flush (success at
    // once without a store).
    void request_store_flush(CaptureFlushReply reply);

private:
    std::shared_ptr<ClipboardMonitorSignal> signal_;
    std::shared_ptr<CaptureStoreQueue> store_;
    std::mutex join_lock_;
    std::thread thread_;
};

// Starts "stowlark-clipboard" running run_clipboard_monitor. A thread that cannot be started is
// logged; the handle is returned all the same (its stop then does nothing).
std::shared_ptr<ClipboardMonitorHandle> spawn_clipboard_monitor(MonitorContext context);

}  // namespace qm
