#include "ui/app/process_lifecycle_services.h"

#include <cstdlib>

#include "ui/app/native_host_service.h"
#include "ui/app/startup_registration.h"

namespace qm {
namespace {

std::optional<std::string> environment_value(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

Expected<std::string, std::string> running_executable() {
    return running_process_source().executable_path();
}

class NativeProcessLifecycle final : public UnavailableProcessLifecycle {
public:
    NativeProcessLifecycle(std::shared_ptr<WindowStateStore> window_states,
                           std::shared_ptr<const StartupRegistration> startup,
                           std::shared_ptr<ReplacementLauncher> launcher)
        : window_states_(std::move(window_states)),
          startup_(std::move(startup)),
          launcher_(std::move(launcher)) {}

    LifecycleSupport support() const override {
        return LifecycleSupport{.startup_registration = true,
                                .administrator_mode = false,
                                .administrator_mode_refusal = kAdministratorModeRefusal};
    }
    void sync_startup_registration(const HostCore&, bool launch_at_startup) const override {
        startup_->sync(launch_at_startup);
    }
    Expected<Json, std::string> apply_win_v_takeover(bool) const override {
        return std::unexpected(std::string(kClipboardKeyTakeoverRefusal));
    }
    Expected<int, std::string> apply_run_as_admin_change(bool, bool, std::uint64_t) const override {
        return std::unexpected(std::string(kAdministratorModeRefusal));
    }
    void save_final_window_state(const HostCore& host) const override {
        qm::save_final_window_state(host, *window_states_);
    }
    std::optional<std::string> start_restart_handoff(bool ordinary_permissions) const override {
        return launcher_->launch(ordinary_permissions);
    }

private:
    std::shared_ptr<WindowStateStore> window_states_;
    std::shared_ptr<const StartupRegistration> startup_;
    std::shared_ptr<ReplacementLauncher> launcher_;
};

class NativeDesktopRegistration final : public DesktopRegistration {
public:
    NativeDesktopRegistration(std::shared_ptr<spdlog::logger> log,
                              std::shared_ptr<const StartupRegistration> startup)
        : log_(std::move(log)), startup_(std::move(startup)) {}

    void restore_win_v_takeover(bool) const override {
        if (log_) {
            log_->debug("Host start step skipped: {}", kClipboardKeyTakeoverRefusal);
        }
    }
    void sync_startup_registration(bool launch_at_startup) const override {
        startup_->sync(launch_at_startup);
    }

private:
    std::shared_ptr<spdlog::logger> log_;
    std::shared_ptr<const StartupRegistration> startup_;
};

}  // namespace

void StartupRegistration::sync(bool launch_at_startup) const {
    if (mode_ && mode_->is_headless_mode()) {
        return;
    }
    if (environment_value(kIsolatedMarkerVariable) == "1") {
        return;
    }
    const auto failed = sync_startup_entry(launch_at_startup, autostart_folder(environment_value),
                                           running_executable);
    if (failed && log_) {
        log_->warn("{}{}", kStartupSyncFailure, *failed);
    }
}

std::shared_ptr<const ProcessLifecycle> native_process_lifecycle(
    std::shared_ptr<WindowStateStore> window_states,
    std::shared_ptr<const StartupRegistration> startup,
    std::shared_ptr<ReplacementLauncher> launcher) {
    return std::make_shared<const NativeProcessLifecycle>(std::move(window_states),
                                                          std::move(startup), std::move(launcher));
}

std::shared_ptr<const DesktopRegistration> native_desktop_registration(
    std::shared_ptr<spdlog::logger> log, std::shared_ptr<const StartupRegistration> startup) {
    return std::make_shared<const NativeDesktopRegistration>(std::move(log), std::move(startup));
}

}  // namespace qm
