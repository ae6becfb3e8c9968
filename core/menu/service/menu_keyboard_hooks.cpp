#include "core/menu/service/menu_keyboard_hooks.h"

#include "core/commands/quick_paste_session.h"
#include "core/host/host_core.h"

namespace qm {

MenuHostView menu_host_view(const HostCore& host, const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    MenuHostView view;
    view.super_menu_window = registered_super_menu_window(state);
    view.super_menu_visible = routing.super_menu_open;
    if (routing.super_menu_session_id) {
        view.session_id = std::string_view(*routing.super_menu_session_id);
    }
    view.generation = static_cast<std::uint32_t>(routing.super_menu.generation);
    view.route_token = routing.input_route_token;
    view.foreground_epoch = host_foreground_generation(host);
    return view;
}

WindowHandle registered_super_menu_window(const HostState& state) {
    return state.overlay_window;
}

bool quick_paste_overlay_confirmed(const HostState& state) {
    return state.input_routing.quick_paste_overlay.visible;
}

bool quick_paste_open(const HostCore& host) {
    return host.quick_paste->lock()->visible;
}

bool menu_keyboard_blocked(const HostCore& host, const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    return quick_paste_overlay_confirmed(state) || !routing.native_drop_route.empty() ||
           routing.route_owner_surface.has_value() || quick_paste_open(host);
}

bool menu_capture_possible(const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    return state.clipboard_window_active && !quick_paste_overlay_confirmed(state) &&
           routing.native_drop_route.empty() && !routing.route_owner_surface.has_value();
}

MenuKeyCapture capture_menu_key_down(const HostCore& host, HostState& state,
                                     const LowLevelKeyEvent& event, WindowHandle foreground,
                                     bool repeat) {
    const MenuHostView view = menu_host_view(host, state);
    const std::size_t queued_before = state.menu_keyboard.queue.size();
    const MenuKeyCapture capture =
        capture_menu_key_down(state.menu_keyboard, view, event, foreground, repeat);
    wake_menu_key_reader(state, queued_before);
    return capture;
}

void wake_menu_key_reader(HostState& state, std::size_t queued_before) {
    if (state.menu_keyboard.queue.size() > queued_before && state.surface_bookkeeping.ui_waker) {
        state.surface_bookkeeping.ui_waker->wake();
    }
}

}  // namespace qm
