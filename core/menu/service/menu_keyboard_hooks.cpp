#include "core/menu/service/menu_keyboard_hooks.h"

#include "core/commands/quick_paste_session.h"
#include "core/host/host_core.h"

namespace qm {

MenuHostView menu_host_view(const HostCore& host, const HostState& state,
                            const SuperMenuState& menu) {
    MenuHostView view;
    view.super_menu_window = registered_super_menu_window(state);
    view.super_menu_visible = menu.super_menu_open;
    if (menu.super_menu_session_id) {
        view.session_id = std::string_view(*menu.super_menu_session_id);
    }
    view.generation = static_cast<std::uint32_t>(menu.super_menu.generation);
    view.route_token = state.input_routing.input_route_token;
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

namespace {

// Wakes the UI thread's pass, which delivers the queued menu keys to the menu window, when the
// queue grew (state locked; the wake never blocks).
void wake_menu_key_reader(HostState& state, std::size_t queued_before, std::size_t queued_now) {
    if (queued_now > queued_before && state.surface_bookkeeping.ui_waker) {
        state.surface_bookkeeping.ui_waker->wake();
    }
}

}  // namespace

MenuKeyCapture capture_menu_key_down(const HostCore& host, HostState& state,
                                     const LowLevelKeyEvent& event, WindowHandle foreground,
                                     bool repeat) {
    const SuperMenuAccess menu = host.services->super_menu->lock();
    const MenuHostView view = menu_host_view(host, state, *menu);
    const std::size_t queued_before = menu->menu_keyboard.queue.size();
    const MenuKeyCapture capture =
        capture_menu_key_down(menu->menu_keyboard, view, event, foreground, repeat);
    wake_menu_key_reader(state, queued_before, menu->menu_keyboard.queue.size());
    return capture;
}

bool route_menu_key_event(const HostCore& host, HostState& state, const LowLevelKeyEvent& event,
                          WindowHandle foreground, bool repeat, bool blocked) {
    const bool capture_possible = !blocked && menu_capture_possible(state);
    const SuperMenuAccess menu = host.services->super_menu->lock();
    // One read of the host's facts serves both steps: the pruning changes none of them.
    const MenuHostView view = menu_host_view(host, state, *menu);
    MenuKeyboardState& keyboard = menu->menu_keyboard;
    const bool live =
        prune_menu_keyboard_for_key_event(keyboard, view, foreground, capture_possible);
    const std::size_t queued_before = keyboard.queue.size();
    if (!route_held_menu_key(keyboard, view, event, foreground, repeat, live)) {
        return false;
    }
    wake_menu_key_reader(state, queued_before, keyboard.queue.size());
    return true;
}

void prune_menu_keyboard_on_foreground(const HostCore& host, WindowHandle window) {
    prune_stale_menu_keyboard(host.services->super_menu->lock()->menu_keyboard, window,
                              host_foreground_generation(host));
}

void drop_menu_keyboard_keys(const HostCore& host) {
    const SuperMenuAccess menu = host.services->super_menu->lock();
    reset_menu_keyboard(menu->menu_keyboard);
    menu->menu_keyboard.held_keys.clear();
}

}  // namespace qm
