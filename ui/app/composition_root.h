#pragma once
// The composition root: the one place that wires the process. It chooses the desktop the process
// works on, creates the services this build has (each handed its dependencies) and builds the
// host with them; every service this build lacks stays at its "not available" form. A new
// service implements its interface and is installed here; nothing else changes.
// start_native_host (native_host_service.h) runs it at its host step.

#include <cstdint>
#include <memory>
#include <string>

#include "core/config/data_layout.h"
#include "core/config/data_root.h"
#include "core/config/window_state_files.h"
#include "core/host/host_handle.h"
#include "core/launcher/link/launcher_link.h"
#include "core/util/expected.h"
#include "platform/api/platform.h"

namespace spdlog {
class logger;
}

namespace qm {

class ClipboardDispatcher;
class FocusDesktop;
class ProcessMode;

// The in-memory desktop with the running process's own environment, language and process id: the
// desktop of a headless process, and the base of a live one.
std::shared_ptr<platform::Platform> process_platform();

// The desktop of a live host: the X server of DISPLAY for the display and the windows, the
// other services of `base`; `base` itself without DISPLAY (a host built without windows, as
// tests build it: the run flow refuses a live start without DISPLAY before it gets here); the
// error text when the X server of DISPLAY does not answer.
Expected<std::shared_ptr<platform::Platform>, std::string> live_platform(
    const platform::Platform& base);

// What the windows ask the desktop about other windows (titles, process names, activation):
// the X server's when the windows are X11's, else a desktop that knows none.
std::shared_ptr<const FocusDesktop> desktop_focus_desktop(const platform::Platform& platform);

// What the process hands its host: the data root, the bound loopback port, the desktop, the
// mode, the log and the window placements that the final save flushes.
struct ProcessHostParts {
    DataLayout layout;
    DataLocationSettings data_location;
    std::uint16_t api_port = 0;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<ProcessMode> process_mode;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<WindowStateStore> window_states;
    // The process's launcher link, which the host's launcher sessions read; none: no launcher
    // is ever connected.
    std::shared_ptr<LauncherLink> launcher_link;
    // Whether the process works on the real desktop (not headless): it then keeps its per-user
    // values in the data root's value file and shows the desktop's file dialogs.
    bool live = false;
};

// Creates this build's services and builds the host on them (build_host_core); the first failed
// step's message.
Expected<HostCore, std::string> build_process_host(ProcessHostParts parts);

// Starts the clipboard-write thread of a live process and installs it in the host's
// clipboard-write thread (HostServices), through which every clipboard write of the host then
// goes; none for a headless process (its
// writes run on the calling thread). The caller keeps the handle to stop the thread at shutdown.
Expected<std::shared_ptr<ClipboardDispatcher>, std::string> install_process_clipboard_writer(
    const HostCore& host, bool live);

}  // namespace qm
