#pragma once
// Building the host: the one start-up sequence that checks the data root, loads every
// configuration file, opens the store (projecting an older edition's history in the
// background when it is small enough), starts the host's threads and returns the HostCore that
// every window, worker, API method and pipe request holds. Any configuration file that cannot
// be read or does not fit stops the start with its message; nothing is rolled back except the
// two monitors when the LAN state cannot be saved.
//
// Services that live outside the host core (clipboard monitor, Explorer tracking, LAN and phone
// sync, the hook and hotkey threads, favorites drag recovery, the desktop registrations) join
// through their start-up steps (start_services.h); the services around the host that host code
// calls later are handed to the host as they are given (HostServices).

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
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/service/start/start_services.h"
#include "core/input/service/window_move_registry.h"
#include "core/launcher/context/launcher_host_calls.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/launcher_actions.h"
#include "platform/api/unavailable_backends.h"

namespace qm {

// Why a data root that belongs to the sibling edition cannot be used.
inline constexpr UiTextPair kSiblingDataRootText{
    "不可使用其它后端的数据目录。", "The data folder of another backend cannot be used."};

// What the host is built from.
struct HostStartOptions {
    // The options of a process that has none of the outside services: every start-up step and
    // host service at its "not available" form, the steps' skips logged into `log`.
    explicit HostStartOptions(std::shared_ptr<spdlog::logger> log);

    DataLayout layout;                   // the resolved data root's layout
    DataLocationSettings data_location;  // the environment the data root was resolved from
    std::uint16_t api_port = 0;          // the loopback API port the service bound
    // The desktop; never null (by default every desktop service is unavailable).
    std::shared_ptr<platform::Platform> platform = platform::unavailable_platform();
    // The process's mode, its headless flag already set; null: a new one over
    // platform->system.
    std::shared_ptr<ProcessMode> process_mode;
    std::shared_ptr<spdlog::logger> log;  // null: a logger that writes nowhere
    // The window layer's move registry that the hooks read; null: no window tracked as moving.
    std::shared_ptr<const WindowMoveRegistry> window_moves;
    // The services the host holds for host code to call.
    HostServices services;
    // Builds the input router from the host it serves and the services bundle that will hold it
    // (to be kept weakly), once the host exists; null: `services.input_router` stays.
    std::function<std::shared_ptr<const InputRouter>(const HostCore& host,
                                                     std::weak_ptr<const HostServices> services)>
        make_input_router;
    // Builds the window request queue the same way (a process with windows: the UI thread reads
    // the host's queue); null: `services.surfaces` stays.
    std::function<std::shared_ptr<const SurfaceRequests>(
        const HostCore& host, std::weak_ptr<const HostServices> services)>
        make_surface_requests;
    // Builds the favorites service the same way; null: `services.favorites` stays.
    std::function<std::shared_ptr<const Favorites>(const HostCore& host,
                                                   std::weak_ptr<const HostServices> services)>
        make_favorites;
    // Builds the capture's services the same way; null: `services.capture_services` stays.
    std::function<std::shared_ptr<const CaptureServices>(
        const HostCore& host, std::weak_ptr<const HostServices> services)>
        make_capture_services;
    // Builds what the LAN asks of the host (LanHostCalls) the same way, for the LAN context the
    // start installs in `services.lan`; null: the LAN's host calls are not available.
    std::function<std::shared_ptr<const LanHostCalls>(const HostCore& host,
                                                      std::weak_ptr<const HostServices> services)>
        make_lan_host_calls;
    // Builds what the launcher link asks of the host (LauncherHostCalls) the same way, for the
    // launcher link context the start installs in `services.launcher_link`; null: the launcher
    // link's host calls are not available.
    std::function<std::shared_ptr<const LauncherHostCalls>(
        const HostCore& host, std::weak_ptr<const HostServices> services)>
        make_launcher_host_calls;
    // Builds the launcher-action seam over that context once it exists; null:
    // `services.launcher_actions` stays.
    std::function<std::shared_ptr<const LauncherActions>(
        std::shared_ptr<const LauncherLinkContext> link)>
        make_launcher_actions;
    // Builds what the favorites ask of the host (FavoritesHostCalls) the same way, for the
    // favorites context the start installs in `services.favorites_context`; null: the default
    // settings, and the launcher's browser methods are not available.
    std::function<std::shared_ptr<const FavoritesHostCalls>(
        const HostCore& host, std::weak_ptr<const HostServices> services)>
        make_favorites_host_calls;
    // The start-up steps of the services outside the host core.
    HostStartServices start;
};

// Runs the start-up sequence and returns the host, or the first failure's message.
Expected<HostCore, std::string> build_host_core(HostStartOptions options);

// The main window's first size from the saved state of the history window: the state's size
// when its width and height are finite and at least 120 by 80, else its normal size when that
// passes, else 420 by 760.
LogicalSize initial_history_window_size(const std::optional<SavedWindowState>& saved);

// This device's name for the LAN: COMPUTERNAME when set and valid text, else the host name,
// else "StowLark".
std::string lan_device_name(const platform::SystemInfo* system);

}  // namespace qm
