#include "core/menu/service/host_super_menu_calls.h"

#include <string>
#include <utility>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_input_desktop.h"
#include "core/host/process_mode.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/swallow_scope.h"
#include "core/input/target/paste_target.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"
#include "core/menu/service/super_menu_state.h"

namespace qm {

HostSuperMenuLocked::HostSuperMenuLocked(const HostCore& host, HostState& state)
    : host_(host), state_(state) {}

void HostSuperMenuLocked::end_menu_session_hold() {
    clear_menu_session(state_.input_routing);
}

void HostSuperMenuLocked::end_no_focus_keyboard_session() {
    qm::end_no_focus_keyboard_session(host_, state_);
}

WindowHandle HostSuperMenuLocked::last_external_window() const {
    return state_.input_routing.last_external_window;
}

void HostSuperMenuLocked::request_show() {
    (void)host_.services->surfaces->push_surface_request(
        state_, {.kind = kind_byte(SurfaceRequestKind::ShowSuperMenu),
                 .name = "The super menu's show request"});
}

void HostSuperMenuLocked::close_shown() {
    close_super_menu_state(*host_.services->surfaces, *host_.services->super_menu, state_);
}

void HostSuperMenuLocked::publish_state(Json state) {
    push_host_event(*state_.events, std::string(kSuperMenuStateEvent), std::move(state));
}

WindowHandle HostSuperMenuLocked::registered_menu_window() const {
    return registered_super_menu_window(state_);
}

bool HostSuperMenuLocked::history_window_active() const {
    return state_.history_window_active;
}

std::uint64_t HostSuperMenuLocked::input_route_token() const {
    return state_.input_routing.input_route_token;
}

bool HostSuperMenuLocked::menu_keyboard_blocked() const {
    return qm::menu_keyboard_blocked(menu_keyboard_handles(host_), state_);
}

bool HostSuperMenuLocked::menu_keys_deliverable() const {
    return menu_capture_possible(state_) && !quick_paste_open(*host_.quick_paste);
}

void HostSuperMenuLocked::update_swallow_scope() {
    request_swallow_scope_update(host_, state_);
}

HostSuperMenuCalls::HostSuperMenuCalls(const HostCore& host) : host_(host) {}

const SuperMenuContext& HostSuperMenuCalls::menu() const {
    return *host_.services->super_menu;
}

const platform::Platform& HostSuperMenuCalls::platform() const {
    return *host_.platform;
}

const ForegroundTracker& HostSuperMenuCalls::foreground() const {
    return *host_.foreground;
}

const std::shared_ptr<spdlog::logger>& HostSuperMenuCalls::log() const {
    return host_.log;
}

bool HostSuperMenuCalls::headless() const {
    return host_is_headless(host_);
}

bool HostSuperMenuCalls::ui_language_is_chinese() const {
    return host_ui_language_is_chinese(host_);
}

std::shared_ptr<const void> HostSuperMenuCalls::session_owner() const {
    return host_.state;
}

bool HostSuperMenuCalls::input_reset_pending() const {
    const bool busy = host_.input_busy && host_.input_busy->load();
    const bool missed = host_.low_level_hooks && host_.low_level_hooks->hook_input_missed().load();
    return busy || missed;
}

std::uint64_t HostSuperMenuCalls::foreground_generation() const {
    return host_foreground_generation(host_);
}

Expected<InputTarget, std::string> HostSuperMenuCalls::capture_input_target(
    WindowHandle window) const {
    return qm::capture_input_target(host_input_desktop(host_).target, window);
}

TargetDesktop HostSuperMenuCalls::target_desktop() const {
    return host_input_desktop(host_).target;
}

Expected<InputTarget, std::string> HostSuperMenuCalls::activate_menu_target(
    const MenuSession& session) const {
    return qm::activate_menu_target(host_, session);
}

Expected<void, std::string> HostSuperMenuCalls::ensure_target_focused(
    const InputTarget& target) const {
    return host_.services->paste_input->ensure_target_focused(host_, target);
}

const ShellContext& HostSuperMenuCalls::shell() const {
    return *host_.services->shell;
}

Opener HostSuperMenuCalls::opener() const {
    return host_opener(host_);
}

WindowHandle HostSuperMenuCalls::history_window() const {
    return host_.state->lock()->history_window;
}

bool HostSuperMenuCalls::hit_test_host_window(const FocusDesktop& desktop, WindowHandle host_window,
                                              WindowHandle other) const {
    return qm::hit_test_host_window(host_, desktop, host_window, other);
}

const MenuSessions& HostSuperMenuCalls::menu_sessions() const {
    return *host_.services->menu_sessions;
}

Expected<Json, std::string> HostSuperMenuCalls::create_menu_session(
    const MenuSessionRequest& request) const {
    return host_.services->menu_sessions->create_menu_session(host_, request);
}

void HostSuperMenuCalls::prune_window_thumbnails() const {
    host_.services->menu_sessions->prune_window_thumbnails(host_);
}

Expected<Json, std::string> HostSuperMenuCalls::load_node_children(
    std::string_view session_id, std::string_view node_id, MenuNodeRequest request,
    std::optional<std::string_view> cursor) const {
    return host_.services->menu_sessions->load_node_children(host_, session_id, node_id, request,
                                                             cursor);
}

std::shared_ptr<const SuperMenuActionHost> HostSuperMenuCalls::share() const {
    return std::make_shared<const HostSuperMenuCalls>(host_);
}

std::shared_ptr<const SuperMenuActionHost> HostSuperMenuCalls::for_menu_action(
    const MenuSession& session) const {
    return std::make_shared<const HostSuperMenuCalls>(guard_host_for_menu_action(host_, session));
}

Expected<void, std::string> HostSuperMenuCalls::run_input_operation(
    const OneShotOperation& operation) const {
    return qm::run_input_operation(host_, operation);
}

void HostSuperMenuCalls::with_host_locked(
    const std::function<void(SuperMenuLockedHost&)>& step) const {
    auto state = host_.state->lock();
    HostSuperMenuLocked locked(host_, *state);
    step(locked);
}

std::shared_ptr<const SuperMenuHostCalls> share_host_super_menu_calls(const HostCore& host) {
    return std::make_shared<const HostSuperMenuCalls>(host);
}

}  // namespace qm
