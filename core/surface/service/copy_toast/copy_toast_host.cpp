#include "core/surface/service/copy_toast/copy_toast_host.h"

#include <limits>
#include <utility>

#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/foreground_tracking.h"
#include "core/surface/copy_toast/toast_presentations.h"
#include "core/surface/copy_toast/toast_state.h"
#include "platform/api/platform.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

std::unexpected<std::string> closed() {
    return std::unexpected(std::string(kCopyToastClosedText));
}

const void* host_key(const HostCore& host) {
    return static_cast<const void*>(host.state.get());
}

bool is_headless(const HostCore& host) {
    return host.process_mode && host.process_mode->is_headless_mode();
}

// Whether `window` is a window of this process (the registration's check outside headless).
bool is_own_window(const HostCore& host, WindowHandle window) {
    const platform::Platform* desktop = host.platform.get();
    if (desktop == nullptr || !desktop->windows || !desktop->system) {
        return false;
    }
    if (!desktop->windows->is_window(window)) {
        return false;
    }
    const auto owner = desktop->windows->window_owner(window);
    return owner && owner->process_id == desktop->system->current_process_id();
}

// The window a card action goes to, before it is brought forward: the foreground window when it
// is not ours, else the newest visible window of another process that was in front (the toast
// skipped), else the window the host remembers as the paste target. Headless only the last.
platform::WindowId choose_action_window(const HostCore& host, const InputDesktop& desktop,
                                        WindowHandle toast_window) {
    if (!desktop.target.headless && desktop.target.windows) {
        const platform::WindowSystem& windows = *desktop.target.windows;
        if (const platform::WindowId foreground = windows.foreground_window(); foreground != 0) {
            const auto owner = windows.window_owner(foreground);
            if (owner && owner->process_id != desktop.target.own_process) {
                return foreground;
            }
        }
        if (host.foreground) {
            if (const platform::WindowId recent = find_last_external_window(
                    *host.foreground, toast_window, windows, desktop.target.own_process)) {
                return recent;
            }
        }
    }
    return host.state->lock()->input_routing.last_external_window;
}

}  // namespace

RoutingInstant copy_toast_deadline_after(RoutingInstant now, std::uint64_t milliseconds) {
    using Ms = std::chrono::milliseconds;
    // The far end the clock can still count to from now, in whole milliseconds.
    const auto headroom = std::chrono::duration_cast<Ms>(RoutingInstant::max() - now).count();
    const std::uint64_t limit = headroom > 0 ? static_cast<std::uint64_t>(headroom) : 0;
    std::uint64_t total = milliseconds;
    total = total > std::numeric_limits<std::uint64_t>::max() - kToastDeadlineMarginMs
                ? std::numeric_limits<std::uint64_t>::max()
                : total + kToastDeadlineMarginMs;
    if (total >= limit) {
        return now + Ms(static_cast<Ms::rep>(limit));
    }
    return now + Ms(static_cast<Ms::rep>(total));
}

bool hide_expired_copy_toast(const HostCore& host, RoutingInstant now) {
    const auto state = host.state->lock();
    const InputRoutingState& routing = state->input_routing;
    {
        const auto toast = copy_toast_of(host).state->lock();
        if (!toast->visible || !toast->hide_deadline || *toast->hide_deadline > now ||
            toast->hovered || routing.route_owner_surface == kCopyToastSurface) {
            return false;
        }
    }
    (void)host.services->surface_dismissals->dismiss_copy_toast(host, *state, "idle-fallback");
    return true;
}

Expected<void, std::string> press_enter_in_target(const HostCore& host,
                                                  std::chrono::milliseconds delay,
                                                  std::optional<InputTarget> target) {
    const InputDesktop desktop = host_input_desktop(host);
    if (desktop.target.headless) {
        return {};
    }
    if (!target) {
        const platform::WindowId foreground =
            desktop.target.windows ? desktop.target.windows->foreground_window() : 0;
        QM_ASSIGN_OR_RETURN(InputTarget captured, capture_input_target(desktop.target, foreground));
        QM_TRY(activate_input_target(desktop.target, captured));
        target = captured;
    }
    // The Enter goes wherever the focus is when it is sent: the target must still hold the
    // front, before and after the pause, or the key would reach another application.
    QM_TRY(ensure_target_focused(desktop.target, *target));
    if (delay.count() > 0) {
        desktop.target.clock->sleep_for(delay);
        QM_TRY(ensure_target_focused(desktop.target, *target));
    }
    return send_key_chord(desktop, vk::kReturn, false, false);
}

Json HostCopyToast::handle_copy_toast_request(const HostCore& host, const Json& request) const {
    return handle_copy_toast_message(host, request, *this);
}

std::optional<std::string> HostCopyToast::register_copy_toast_presentation(
    const HostCore& host, std::uint64_t window, const CopyToastFlag& presentation) const {
    const bool headless = is_headless(host);
    // The desktop is asked before the locks are taken (it may block); the window cannot change
    // owner while the UI thread that made it registers it.
    const bool own_window = headless || (window != 0 && is_own_window(host, window));
    std::shared_ptr<CopyToastRegistration> replaced;
    {
        const auto state = host.state->lock();
        if (window == 0 || !copy_toast_visible(copy_toast_of(host)) || !presentation ||
            !presentation->load() || !own_window) {
            return std::string(kCopyToastClosedText);
        }
        auto registry = copy_toast_of(host).presentations->lock();
        auto& slot = registry->current;
        if (slot && slot->window == window) {
            if (const auto kept = slot->presentation.lock(); kept && kept == presentation) {
                return std::nullopt;
            }
        }
        replaced =
            std::exchange(slot, std::make_shared<CopyToastRegistration>(CopyToastRegistration{
                                    .presentation = presentation, .window = window}));
    }
    if (replaced) {
        if (const auto old_flag = replaced->presentation.lock();
            old_flag && old_flag != presentation) {
            old_flag->store(false);
        }
    }
    return std::nullopt;
}

void HostCopyToast::store_copy_toast_deadline(const HostCore& host, std::uint64_t window,
                                              bool has_deadline, std::uint64_t milliseconds) const {
    const auto state = host.state->lock();
    const auto toast = copy_toast_of(host).state->lock();
    if (!toast->visible) {
        return;
    }
    {
        const auto registry = copy_toast_of(host).presentations->lock();
        const std::shared_ptr<CopyToastRegistration>& found = registry->current;
        if (!found || found->window != window) {
            return;
        }
        const auto flag = found->presentation.lock();
        if (!flag || !flag->load()) {
            return;
        }
    }
    if (has_deadline) {
        toast->hide_deadline =
            copy_toast_deadline_after(std::chrono::steady_clock::now(), milliseconds);
    } else {
        toast->hide_deadline.reset();
    }
}

Expected<std::shared_ptr<const CopyToastActionContext>, std::string>
HostCopyToast::begin_copy_toast_action(const HostCore& host, std::uint64_t window,
                                       const CopyToastFlag& flag, bool needs_target) const {
    std::shared_ptr<CopyToastRegistration> registration;
    {
        const auto state = host.state->lock();
        const auto registry = copy_toast_of(host).presentations->lock();
        const std::shared_ptr<CopyToastRegistration>& found = registry->current;
        if (!found || found->window != window) {
            return closed();
        }
        registration = found;
    }
    // No lock from here on: bringing a window forward may take a while.
    const InputDesktop desktop = host_input_desktop(host);
    std::optional<InputTarget> target;
    if (const platform::WindowId candidate = choose_action_window(host, desktop, window);
        candidate != 0) {
        if (auto captured = capture_input_target(desktop.target, candidate)) {
            const auto activated = run_input_operation(host, [&]() -> Expected<void, std::string> {
                return activate_input_target(desktop.target, *captured);
            });
            if (activated) {
                target = *captured;
            }
        }
    }
    if (needs_target && !target) {
        return std::unexpected(std::string(kNoInputTargetText));
    }
    auto context = std::make_shared<CopyToastActionContext>();
    context->target = target;
    context->session = registration->presentation;
    context->toast_window = window;
    context->open = flag;
    context->host = host_key(host);
    const WindowHandle foreground =
        desktop.target.windows ? desktop.target.windows->foreground_window() : 0;
    QM_TRY(check_copy_toast_target(host, *context, *this, desktop.target.headless ? 0 : foreground,
                                   needs_target));
    return std::shared_ptr<const CopyToastActionContext>(std::move(context));
}

Expected<Json, std::string> HostCopyToast::run_toast_action_task(
    const HostCore& host, const Json& request,
    const std::shared_ptr<const CopyToastActionContext>& context) const {
    if (!context) {
        return closed();
    }
    return run_copy_toast_action(host, request, *context, *this);
}

void HostCopyToast::finish_copy_toast_operation(const HostCore& host, HostState&) const {
    const std::shared_ptr<CopyToastRegistration> removed =
        std::exchange(copy_toast_of(host).presentations->lock()->current, nullptr);
    if (removed) {
        if (const auto flag = removed->presentation.lock()) {
            flag->store(false);
        }
    }
}

bool HostCopyToast::runs_copy_toast_session(const HostCore& host,
                                            const std::atomic<bool>* session) const {
    if (session == nullptr) {
        return false;
    }
    const auto registry = copy_toast_of(host).presentations->lock();
    const std::shared_ptr<CopyToastRegistration>& found = registry->current;
    if (!found) {
        return false;
    }
    const auto flag = found->presentation.lock();
    return flag && flag.get() == session && flag->load();
}

std::optional<CopyToastRegistration> HostCopyToast::registration_of(
    const CopyToastContext& toast) const {
    const auto registry = toast.presentations->lock();
    const std::shared_ptr<CopyToastRegistration>& found = registry->current;
    if (!found) {
        return std::nullopt;
    }
    return *found;
}

}  // namespace qm
