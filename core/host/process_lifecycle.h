#pragma once
// The process's life on the desktop as host code asks for it: the start-at-sign-in entry, the
// desktop's clipboard-history hotkey (Win+V), administrator mode, the final window save and the
// restart hand-off. The process implements ProcessLifecycle; what it does not have is
// UnavailableProcessLifecycle's answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// Which of the settings behind the lifecycle the process carries out: a setting whose part is
// missing is offered to the user as unavailable, never as a live switch.
struct LifecycleSupport {
    bool startup_registration = false;  // LaunchAtStartup
    bool administrator_mode = false;    // RunAsAdministrator
    // Why a change of RunAsAdministrator is refused when it is not supported; empty for the
    // generic "not available" text.
    std::string_view administrator_mode_refusal;

    bool operator==(const LifecycleSupport&) const = default;
};

class ProcessLifecycle {
public:
    virtual ~ProcessLifecycle();

    // What this process carries out of the settings below.
    virtual LifecycleSupport support() const = 0;

    // Writes or removes the start-at-sign-in entry; failures are logged by it.
    virtual void sync_startup_registration(const HostCore& host, bool launch_at_startup) const = 0;
    // Takes over (true) or gives back (false) the desktop's clipboard-history hotkey; the report
    // holds "ok", "registryChanged", "needsExplorerRestart" and a message. The error text when
    // the takeover cannot be tried.
    virtual Expected<Json, std::string> apply_win_v_takeover(bool enable) const = 0;
    // Shows a takeover report to the user when it asks for it (never when headless).
    virtual void report_win_v_takeover(const Json& report, std::uint64_t owner_window) const = 0;
    // Applies a change of the administrator-mode setting, asking the user whether to restart:
    // 2 for no restart, else the restart flag (0 or 1) for restart_host_process. The error text
    // when the change cannot be applied.
    virtual Expected<int, std::string> apply_run_as_admin_change(
        bool old_flag, bool new_flag, std::uint64_t owner_window) const = 0;
    // Writes the pending window placements before the process ends; never fails its caller.
    virtual void save_final_window_state(const HostCore& host) const = 0;
    // Launches the successor process; none on success, else the error text.
    virtual std::optional<std::string> start_restart_handoff(bool ordinary_permissions) const = 0;
};

// None of it in this process (nothing is supported): the start-at-sign-in entry and the final
// window save log a warning that they are not available, the report is not shown, and the
// takeover, the administrator-mode change and the hand-off answer "… is not available in this
// process.".
class UnavailableProcessLifecycle : public ProcessLifecycle {
public:
    LifecycleSupport support() const override;
    void sync_startup_registration(const HostCore& host, bool launch_at_startup) const override;
    Expected<Json, std::string> apply_win_v_takeover(bool enable) const override;
    void report_win_v_takeover(const Json& report, std::uint64_t owner_window) const override;
    Expected<int, std::string> apply_run_as_admin_change(bool old_flag, bool new_flag,
                                                         std::uint64_t owner_window) const override;
    void save_final_window_state(const HostCore& host) const override;
    std::optional<std::string> start_restart_handoff(bool ordinary_permissions) const override;
};

}  // namespace qm
