#pragma once
// The native host service: everything of the live process that is not a window. Its start runs
// once, on the main thread, as one strict sequence (isolation rules, port rules, single
// instance, data root, loopback listener, process markers, folders, log, async runtime, host
// core, web session, clipboard write thread (not when headless), channels, runtime tasks); every
// step succeeds or ends the start with one error text, and whatever was built is released
// again. Its shut-down stops the parts in a fixed order, once.
//
// Steps of the start whose services this build does not have (the administrator step, the
// launcher pipe link, hover previews) are skipped with a debug line, never imitated. The LAN
// listener task runs only in an instance that is not isolated.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/clipboard_dispatcher.h"
#include "core/config/data_layout.h"
#include "core/config/window_state_files.h"
#include "core/host/host_handle.h"
#include "core/launcher/link/launcher_link.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/util/guarded.h"
#include "ui/app/api_port.h"
#include "ui/app/history_pages.h"
#include "ui/app/instance_guard.h"

namespace qm {

// The test-root variable: the folder inside which isolated instances keep their data roots.
inline constexpr std::string_view kTestRootVariable = "STOWLARK_TEST_ROOT";
// The isolated-instance marker, set to "1" by an isolated start.
inline constexpr std::string_view kIsolatedMarkerVariable = "STOWLARK_ISOLATED_INSTANCE";
// The renderer variable and this build's renderer.
inline constexpr std::string_view kRendererVariable = "STOWLARK_UI_RENDERER";
inline constexpr std::string_view kRendererName = "native";
// How long shut-down waits for the runtime's remaining work.
inline constexpr std::chrono::milliseconds kRuntimeShutdownBound{2000};

// What the live run flow starts the service with.
struct NativeHostOptions {
    std::optional<std::filesystem::path> data_root;  // --data-root; none: resolved
    std::uint16_t api_port = kDefaultApiPort;
    bool headless = false;    // --headless (always isolated)
    bool background = false;  // --background: the history window starts hidden
    // The history window starts hidden also without --background: a start with a verb line shows
    // what the verb names and nothing more, as it does when an instance is running already.
    bool history_hidden = false;
    bool isolated = false;          // --test-instance
    bool pipe_link_enabled = true;  // false with --test-instance or --headless
};

// The running service. Shared by the run flow and the windows; releasing the last reference
// shuts it down (when that has not happened) and then releases the single-instance guard.
struct NativeHostService {
    NativeHostService(HostCore host, std::string web_session_id, runtime::UiEventSender ui_events,
                      bool isolated);
    ~NativeHostService();
    NativeHostService(const NativeHostService&) = delete;
    NativeHostService& operator=(const NativeHostService&) = delete;

    // Declared first so that it is released last, after everything else has stopped.
    std::optional<InstanceGuard> instance_guard;
    std::string web_session_id;  // the native UI's web session
    HostCore host;
    // The UI subscribes to host events here (the event bridge feeds it).
    runtime::UiEventSender ui_events;
    // The pending and latest window placements the maintenance task and the final save flush.
    std::shared_ptr<WindowStateStore> window_states = std::make_shared<WindowStateStore>();
    // Taken out by shut-down.
    Guarded<std::unique_ptr<runtime::AsyncRuntime>> runtime;
    Guarded<std::vector<runtime::TaskHandle>> tasks;
    // Ready once the loopback server's task has ended, its requests under way answered.
    std::shared_future<void> loopback_ended;
    // The live history pages' thumbnails and the operation that finds an item's image file
    // (empty: rows come without thumbnail).
    ThumbnailCache thumbnails;
    ImageFileLoader load_image = &load_stored_item_image;
    // The clipboard-write thread, installed in the host's services; none when headless.
    std::shared_ptr<ClipboardDispatcher> clipboard_writer;
    // The launcher link the host's launcher sessions and the socket server share.
    std::shared_ptr<LauncherLink> launcher_link;
    bool isolated = false;  // a test instance or headless: no tray
    std::atomic<bool> stopped{false};
};

using NativeHostHandle = std::shared_ptr<NativeHostService>;

// Starts the service (see the file comment); the error text of the first failed step. A text
// that begins with "EXISTING_INSTANCE:" means another instance runs and was signalled.
Expected<NativeHostHandle, std::string> start_native_host(NativeHostOptions options);

// Stops the service in this order: the history window marked inactive, the clipboard monitor
// stopped and waited for, the runtime tasks cancelled and the loopback server's requests under
// way answered (waited for, unless called on one of the runtime's threads), the clipboard-write
// thread taken out of the host and stopped (queued writes refused, a running one finished), the
// web session deleted, the final window states saved and the exit retention run, the runtime
// shut down (waiting at most 2 s unless called on one of its threads). Only the first call does
// anything.
void shutdown_native_host(NativeHostService& service);

// Flushes every pending window state into the data root (a failure is logged and the files on
// disk stay), then runs the exit history retention.
void save_final_window_state(const HostCore& host, WindowStateStore& window_states);

// Records whether the history window is the active input target; becoming inactive also drops
// the no-focus keyboard session.
void set_history_window_active(const HostCore& host, bool active);

// data_folder_place_unknown_text(), "io: " + the system's text, or the message itself.
std::string data_location_error_text(const DataLocationError& error);

// The isolated data root for `data_root` inside `test_root`: made absolute against `cwd`,
// refused with ".." in any component, resolved through its nearest existing ancestor, and
// required to lie strictly inside the resolved test root. The fixed refusal texts otherwise.
Expected<std::filesystem::path, std::string> resolve_isolated_data_root(
    const std::filesystem::path& data_root, const std::filesystem::path& test_root,
    const std::filesystem::path& cwd);

}  // namespace qm
