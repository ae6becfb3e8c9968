#pragma once
// The start-up steps of services outside the host core, as the start-up sequence
// (build_host_core) calls them: the favorites drag journal, the clipboard monitor, Explorer
// tracking, LAN and phone sync, the hook and hotkey threads, and the desktop registrations made
// at every start. A service this process does not have is its "not available" implementation
// (unavailable_start_services), which skips the step and says so at debug level; the sequence
// never asks whether a service is there.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/capture_store_queue.h"
#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/config/data_layout.h"
#include "core/favorites/drag/favorite_drag_journal.h"
#include "core/host/capture_settings_handles.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/input/hotkeys/hotkey_thread_handle.h"
#include "core/lan/identity/lan_identity_keeper.h"
#include "core/lan/outbox/lan_outbox_queue.h"
#include "core/lan/peers/lan_state.h"
#include "core/util/expected.h"

namespace spdlog {
class logger;
}

namespace qm {

struct ClipboardSyncState;
struct LanContext;
class LanOutboxThread;

// What the clipboard monitor starts with: the shared store, the data layout, the capture
// settings it reads on its own thread, its handles on the host's event queue,
// capture-suppression instant and hidden-id set, its hook slots, and the process mode.
struct ClipboardMonitorStart {
    SharedStore store;
    DataLayout layout;
    CaptureSettingsHandles settings;
    std::shared_ptr<HostEventQueue> events;
    std::shared_ptr<Guarded<std::chrono::steady_clock::time_point>> capture_suppressed_until;
    std::shared_ptr<HiddenClipIds> hidden_ids;
    ClipboardMonitorState monitor;
    std::shared_ptr<ProcessMode> process_mode;
};

// The clipboard monitor.
class ClipboardMonitor {
public:
    virtual ~ClipboardMonitor();
    // Starts the monitor thread (never asked in a headless process); its handle, null when
    // none started.
    virtual std::shared_ptr<ClipboardMonitorHandle> spawn(
        const ClipboardMonitorStart& start) const = 0;
    // Installs the monitor's hooks, each holding a host copy.
    virtual void install_capture_callbacks(const HostCore& host) const = 0;
};

// Explorer tracking.
class ExplorerTracking {
public:
    virtual ~ExplorerTracking();
    // Starts "stowlark-explorer" (never asked in a headless process) on the shared store and the
    // folder-history values; its stop flag, null when none started.
    virtual std::shared_ptr<std::atomic<bool>> start(SharedStore store,
                                                     ReopenHistoryHandles reopen_history) const = 0;
};

// LAN sharing and phone sync.
class LanStart {
public:
    virtual ~LanStart();
    // The LAN identity of LanShare/identity.json, read (or made) at its first use, not here:
    // a new key is slow to make and a start with LAN sharing off needs none. Never stops the
    // start; null when this process keeps no LAN identity.
    virtual std::shared_ptr<const LanIdentityKeeper> load_identity(
        const DataLayout& layout) const = 0;
    // Builds the LAN state for this device (its identity, a first pairing code, a new
    // receive-session store, the paired devices and the LAN settings, `device_name` being the
    // alias when the settings give none). Null when this process has no LAN sharing (the host
    // keeps a fresh state with sharing off). The error text stops the start.
    virtual Expected<std::shared_ptr<Guarded<LanState>>, std::string> load_state(
        const DataLayout& layout, std::string_view device_name,
        std::shared_ptr<const LanIdentityKeeper> identity) const = 0;
    // Loads the phone-sync state of ClipboardSync/state.json for this device (the LAN state's
    // device id); when sync is on and LAN sharing is off, switches LAN sharing on and saves the
    // LAN settings (the phone endpoints are served by the LAN listener), whose error text stops
    // the start. Null when this process has no phone sync (the host keeps a state with sync off).
    virtual Expected<std::shared_ptr<ClipboardSyncState>, std::string> load_sync_state(
        const DataLayout& layout, Guarded<LanState>& lan) const = 0;
    // Starts "lan-outbox" on the LAN context and the receiving end of its outbox queue; the
    // thread's owner (which the context's outbox adopts), null when none started.
    virtual std::shared_ptr<LanOutboxThread> start_outbox(const LanContext& lan,
                                                          LanOutboxReceiver receiver) const = 0;
    // At the start's end, with LAN sharing or phone sync on: starts making the identity's key
    // (or loading it) in the background, so that the first capture, pairing or status finds it
    // there. With both off, no key is made.
    virtual void start_identity_making(const LanContext& lan) const = 0;
};

// The host's input threads.
class InputThreads {
public:
    virtual ~InputThreads();
    // Starts the low-level hooks thread "stowlark-ll-hooks" (start_ll_hooks_thread with the
    // thread body of this desktop).
    virtual void start_hooks_thread(const HostCore& host) const = 0;
    // Starts the global hotkey thread with a host copy and the callback that runs a fired
    // hotkey's command; null when no thread started.
    virtual std::shared_ptr<HotkeyThreadHandle> start_hotkey_thread(
        const HostCore& host, std::function<void(std::int32_t command)> on_hotkey) const = 0;
};

// The registrations with the desktop that every start renews.
class DesktopRegistration {
public:
    virtual ~DesktopRegistration();
    // Takes the desktop's clipboard-history hotkey over again (asked only when the setting is
    // on).
    virtual void restore_win_v_takeover(bool use_win_v_shortcut) const = 0;
    // Writes or removes the start-at-sign-in entry; failures are logged by it.
    virtual void sync_startup_registration(bool launch_at_startup) const = 0;
};

// The outside services' start-up steps, one member per service; none is ever null.
struct HostStartServices {
    std::shared_ptr<const FavoriteDragJournal> favorite_drag_journal;
    std::shared_ptr<const ClipboardMonitor> clipboard_monitor;
    std::shared_ptr<const ExplorerTracking> explorer_tracking;
    std::shared_ptr<const LanStart> lan;
    std::shared_ptr<const InputThreads> input_threads;
    std::shared_ptr<const DesktopRegistration> desktop_registration;
};

// Every service "not available": each step does nothing and logs "Host start step skipped: <the
// step> is not installed in this process" at debug level into `log`; the drag journal is never
// found, no monitor or thread starts, and no LAN identity is kept.
HostStartServices unavailable_start_services(const std::shared_ptr<spdlog::logger>& log);

}  // namespace qm
