/*
 * Builds the guards as small predicates that read the host's state anew at each check instead of
 * remembering an answer. The lambdas capture copies of the handles they need, not the HostCore
 * reference, so a later check does not go through that object. What was current at creation
 * survives only as a captured value, such as `route_id` or `no_focus`.
 */
#include "ui/native/callback_guards.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "ui/native/tool_window.h"
#include "uikit/window.h"

namespace qm {

NativeTaskGuardRef context_menu_route_guard(const HostCore& host, std::uint64_t route_id,
                                            NativeTaskGuardRef outer) {
    return NativeTaskGuard::make(
        [state = host.state, route_id] {
            const auto locked = state->lock();
            const InputRoutingState& routing = locked->input_routing;
            // The owner is tested too, because the token alone could still equal `route_id` after
            // the owner is cleared.
            return routing.route_owner_surface.has_value() && routing.route_owner_token == route_id;
        },
        std::move(outer));
}

NativeTaskGuardRef panel_focus_guard(const HostCore& host) {
    return NativeTaskGuard::make(
        [state = host.state, panel = host.panel] {
            const auto locked = state->lock();
            const InputRoutingState& routing = locked->input_routing;
            if (routing.keyboard_focus_surface != "panel") {
                return false;
            }
            // Taken while the state lock is held; code that needs both must keep this order, state
            // then panel, or risk a deadlock.
            const auto shown = panel->lock();
            return shown->window_visible && !shown->shown_without_focus;
        },
        nullptr);
}

NativeTaskGuardRef clipboard_no_focus_guard(const HostCore& host, bool no_focus,
                                            NativeTaskGuardRef outer) {
    return NativeTaskGuard::make(
        [state = host.state, no_focus] {
            const auto locked = state->lock();
            const InputRoutingState& routing = locked->input_routing;
            // A hidden window counts as false whatever the session flag says, so hiding it ends a
            // guard made for true.
            const bool current =
                routing.history_window_visible && routing.clipboard_no_focus_session;
            return current == no_focus;
        },
        std::move(outer));
}

NativeTaskGuardRef super_menu_closed_guard(const HostCore& host) {
    return NativeTaskGuard::make(
        [menu = host.services->super_menu] {
            const Json snapshot = read_super_menu_state(*menu);
            const auto session = parse_super_menu_session_state(snapshot);
            return !session || session->session_id.empty();
        },
        nullptr);
}

}  // namespace qm
