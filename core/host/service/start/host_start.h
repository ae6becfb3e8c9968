#pragma once
// Building the host: the one start-up sequence that checks the data root, loads every
// configuration file, opens the store (projecting an older edition's history in the
// background when it is small enough), starts the host's threads and returns the HostCore that
// every window, worker, API method and pipe request holds. Any configuration file that cannot
// be read or does not fit stops the start with its message; nothing is rolled back except the
// two monitors when the LAN state cannot be saved.
//
// Services that live outside the host core (clipboard monitor, Explorer tracking, LAN and phone
// sync, the hook and hotkey thread bodies, favorites drag recovery) join through
// HostStartSteps: a step whose member is empty is skipped (and logged at debug level).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/data_layout.h"
#include "core/config/data_root.h"
#include "core/config/records/saved_window_state.h"
#include "core/host/host_core.h"
#include "core/input/hotkeys/hotkey_thread_handle.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/window_move_registry.h"

namespace qm {

// What the clipboard monitor starts with: the shared store, the data layout, the capture
// settings it reads on its own thread, and its handles on the host's event queue and
// capture-suppression instant.
struct ClipboardMonitorStart {
    SharedStore store;
    DataLayout layout;
    CaptureSettingsHandles settings;
    std::shared_ptr<HostEventQueue> events;
    std::shared_ptr<Guarded<std::chrono::steady_clock::time_point>> capture_suppressed_until;
};

// The start-up steps of services outside the host core. An empty member skips its step.
struct HostStartSteps {
    // The favorites drag journal's path when the journal file exists in the Configs folder.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& configs)>
        find_favorite_drag_journal;
    // Replays or clears the unfinished favorites drag of the journal (the legacy cache is up to
    // date); the error text stops the start.
    std::function<Expected<void, std::string>(StoreConnection& store, const DataLayout& layout,
                                              const std::filesystem::path& journal)>
        recover_favorite_drag_journal;

    // Starts the clipboard monitor thread (not in a headless process); returns its stop flag.
    std::function<std::shared_ptr<std::atomic<bool>>(const ClipboardMonitorStart& start)>
        spawn_clipboard_monitor;
    // Starts Explorer tracking ("stowlark-explorer"; not in a headless process) on the shared
    // store and the folder-history values; returns its stop flag.
    std::function<std::shared_ptr<std::atomic<bool>>(SharedStore store,
                                                     ReopenHistoryHandles reopen_history)>
        start_explorer_monitor;

    // Reads the LAN identity of Configs/LanShare/identity.json; never stops the start.
    std::function<void(const DataLayout& layout)> load_lan_identity;
    // Builds the LAN service state (pairing code, inbox, sessions, peers, LAN settings) and the
    // phone-sync state for this device; switches LAN sharing on and saves its settings when
    // phone sync is enabled while sharing is off. The save's error text stops the start.
    std::function<Expected<void, std::string>(const DataLayout& layout,
                                              std::string_view device_name)>
        load_lan_state;

    // The body of the low-level hooks thread "stowlark-ll-hooks".
    LowLevelHooks::ThreadBody hook_thread_body;
    // Starts the global hotkey thread with a host copy and the callback that runs a fired
    // hotkey's command; null when the thread could not start.
    std::function<std::shared_ptr<HotkeyThreadHandle>(
        const HostCore& host, std::function<void(std::int32_t command)> on_hotkey)>
        start_global_hotkey_thread;
    // Installs the clipboard monitor's callbacks (capture context, capture, expression) and
    // shared handle, each holding a host copy.
    std::function<void(const HostCore& host)> install_capture_callbacks;
    // Creates the LAN outbox channel and starts "lan-outbox" with a host copy.
    std::function<void(const HostCore& host)> start_lan_outbox;
};

// What the host is built from.
struct HostStartOptions {
    DataLayout layout;                   // the resolved data root's layout
    DataLocationSettings data_location;  // the environment the data root was resolved from
    std::uint16_t api_port = 0;          // the loopback API port the service bound
    std::shared_ptr<platform::Platform> platform;
    // The process's mode, its headless flag already set; null: a new one over
    // platform->system.
    std::shared_ptr<ProcessMode> process_mode;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<const HostOperations> operations;
    // The window layer's move registry that the hooks read; null: no window tracked as moving.
    std::shared_ptr<const WindowMoveRegistry> window_moves;
    HostStartSteps steps;
};

// Runs the start-up sequence and returns the host, or the first failure's message.
Expected<HostCore, std::string> build_host_core(HostStartOptions options);

// The main window's first size from the saved state of the history window: the state's size
// when its width and height are finite and at least 120 by 80, else its normal size when that
// passes, else 420 by 760.
LogicalSize initial_main_window_size(const std::optional<SavedWindowState>& saved);

// This device's name for the LAN: COMPUTERNAME when set and valid text, else the host name,
// else "StowLark".
std::string lan_device_name(const platform::SystemInfo* system);

}  // namespace qm
