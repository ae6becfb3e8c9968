#include "core/input/service/paste_target_service.h"

#include <spdlog/logger.h>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

struct HostWindows {
    platform::WindowId history_window = 0;
    platform::WindowId last_external_window = 0;
};

HostWindows read_host_windows(const HostCore& host) {
    const auto state = host.state->lock();
    return HostWindows{.history_window = state->history_window,
                       .last_external_window = state->input_routing.last_external_window};
}

// The newest recently focused window of another process other than `skip`; else the last
// external foreground window the host saw.
platform::WindowId window_user_came_from(const HostCore& host, const InputDesktop& desktop,
                                         platform::WindowId skip) {
    if (desktop.target.windows) {
        if (const platform::WindowId recent = find_last_external_window(
                *host.foreground, skip, *desktop.target.windows, desktop.target.own_process)) {
            return recent;
        }
    }
    return read_host_windows(host).last_external_window;
}

bool is_own_window(const InputDesktop& desktop, platform::WindowId window) {
    if (window == 0 || !desktop.target.windows) {
        return false;
    }
    const auto owner = desktop.target.windows->window_owner(window);
    return owner && owner->process_id == desktop.target.own_process;
}

}  // namespace

Expected<InputTarget, std::string> resolve_paste_target(const HostCore& host) {
    const InputDesktop desktop = host_input_desktop(host);
    const platform::WindowId history_window = read_host_windows(host).history_window;
    return capture_input_target(desktop.target,
                                window_user_came_from(host, desktop, history_window));
}

void refocus_paste_target(const HostCore& host, platform::WindowId own_window) {
    const InputDesktop desktop = host_input_desktop(host);
    if (desktop.target.headless || !desktop.target.windows) {
        return;
    }
    const platform::WindowId own =
        own_window != 0 ? own_window : read_host_windows(host).history_window;
    if (own == 0 || desktop.target.windows->foreground_window() != own) {
        return;
    }
    const platform::WindowId target = window_user_came_from(host, desktop, own);
    if (target == 0 || target == own) {
        return;
    }
    (void)desktop.target.windows->activate_window(target);
}

Expected<InputTarget, std::string> resolve_source_paste_target(const HostCore& host,
                                                               std::int64_t source_window,
                                                               const SettleAfterPaste& settle) {
    const InputDesktop desktop = host_input_desktop(host);
    const platform::WindowId history_window = read_host_windows(host).history_window;
    const platform::WindowId foreground =
        desktop.target.windows ? desktop.target.windows->foreground_window() : 0;

    const auto source = static_cast<platform::WindowId>(source_window);
    const bool from_history_window =
        source_window != 0 && history_window != 0 && source == history_window;
    // A request from another window only says where it came from; the foreground window takes
    // the paste unless it is one of ours.
    platform::WindowId candidate = foreground;
    if (from_history_window || is_own_window(desktop, foreground)) {
        candidate = window_user_came_from(host, desktop, history_window);
    }
    if (host.log) {
        host.log->debug("Resolved paste target: source={} clipboard={} foreground={} chosen={}",
                        source_window, history_window, foreground, candidate);
    }
    QM_ASSIGN_OR_RETURN(const InputTarget target, capture_input_target(desktop.target, candidate));
    if (from_history_window && settle) {
        settle(host);
    }
    QM_TRY(activate_input_target(desktop.target, target));
    return target;
}

}  // namespace qm
