#pragma once
// This build's part of the process's life on the desktop: the final window save, the restart
// hand-off (restart_handoff.h), the start-at-sign-in entry (startup_registration.h), and clear
// refusals where the desktop has nothing to carry out: administrator mode and the takeover of
// the desktop's own clipboard-history key have no meaning for a per-user program on Linux.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "core/config/window_state_files.h"
#include "core/host/process_lifecycle.h"
#include "core/host/process_mode.h"
#include "core/host/service/start/start_services.h"
#include "ui/app/restart_handoff.h"

namespace qm {

inline constexpr std::string_view kAdministratorModeRefusal =
    "Running as administrator has no meaning on Linux: Quillmarsh runs with the rights of the "
    "signed-in user, so the setting stays as it is.";
inline constexpr std::string_view kClipboardKeyTakeoverRefusal =
    "The desktop's own clipboard-history key cannot be taken over on Linux; Super+V is this "
    "program's hotkey only while no other program holds it.";

// The start-at-sign-in entry of this process: nothing in a headless or isolated process (marker
// exactly "1"); a failure is logged as one warning.
class StartupRegistration {
public:
    explicit StartupRegistration(std::shared_ptr<spdlog::logger> log,
                                 std::shared_ptr<const ProcessMode> mode)
        : log_(std::move(log)), mode_(std::move(mode)) {}

    void sync(bool launch_at_startup) const;

private:
    std::shared_ptr<spdlog::logger> log_;
    std::shared_ptr<const ProcessMode> mode_;
};

// The lifecycle the composition root installs.
std::shared_ptr<const ProcessLifecycle> native_process_lifecycle(
    std::shared_ptr<WindowStateStore> window_states,
    std::shared_ptr<const StartupRegistration> startup,
    std::shared_ptr<ReplacementLauncher> launcher);

// The registrations every start renews: the start-at-sign-in entry; the clipboard-history key
// takeover is skipped with a debug line.
std::shared_ptr<const DesktopRegistration> native_desktop_registration(
    std::shared_ptr<spdlog::logger> log, std::shared_ptr<const StartupRegistration> startup);

}  // namespace qm
