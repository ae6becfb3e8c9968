#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"

#include "core/commands/quick_paste_session.h"
#include "core/host/host_core.h"
#include "core/menu/super_menu_state_record.h"

namespace qm {

MenuKeyboardHandles menu_keyboard_handles(const HostCore& host) {
    return MenuKeyboardHandles{.menu = *host.services->super_menu,
                               .quick_paste = *host.quick_paste,
                               .foreground_epoch = host_foreground_generation(host)};
}

MenuHostView menu_host_view(const HostState& state, const SuperMenuState& menu,
                            std::uint64_t foreground_epoch) {
    MenuHostView view;
    view.super_menu_window = registered_super_menu_window(state);
    view.super_menu_visible = menu.super_menu_open;
    if (menu.super_menu_session_id) {
        view.session_id = std::string_view(*menu.super_menu_session_id);
    }
    view.generation = static_cast<std::uint32_t>(menu.super_menu.generation);
    view.route_token = state.input_routing.input_route_token;
    view.foreground_epoch = foreground_epoch;
    return view;
}

WindowHandle registered_super_menu_window(const HostState& state) {
    return state.overlay_window;
}

bool quick_paste_overlay_confirmed(const HostState& state) {
    return state.input_routing.quick_paste_overlay.visible;
}

bool quick_paste_open(Guarded<QuickPasteSession>& quick_paste) {
    return quick_paste.lock()->visible;
}

bool menu_keyboard_blocked(const MenuKeyboardHandles& handles, const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    return quick_paste_overlay_confirmed(state) || !routing.native_drop_route.empty() ||
           routing.route_owner_surface.has_value() || quick_paste_open(handles.quick_paste);
}

bool menu_capture_possible(const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    return state.history_window_active && !quick_paste_overlay_confirmed(state) &&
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

MenuKeyCapture capture_menu_key_down(const MenuKeyboardHandles& handles, HostState& state,
                                     const LowLevelKeyEvent& event, WindowHandle foreground,
                                     bool repeat) {
    const SuperMenuAccess menu = handles.menu.lock();
    const MenuHostView view = menu_host_view(state, *menu, handles.foreground_epoch);
    const std::size_t queued_before = menu->menu_keyboard.queue.size();
    const MenuKeyCapture capture =
        capture_menu_key_down(menu->menu_keyboard, view, event, foreground, repeat);
    wake_menu_key_reader(state, queued_before, menu->menu_keyboard.queue.size());
    return capture;
}

bool route_menu_key_event(const MenuKeyboardHandles& handles, HostState& state,
                          const LowLevelKeyEvent& event, WindowHandle foreground, bool repeat,
                          bool blocked) {
    const bool capture_possible = !blocked && menu_capture_possible(state);
    const SuperMenuAccess menu = handles.menu.lock();
    // One read of the host's facts serves both steps: the pruning changes none of them.
    const MenuHostView view = menu_host_view(state, *menu, handles.foreground_epoch);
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

void prune_menu_keyboard_on_foreground(const MenuKeyboardHandles& handles, WindowHandle window) {
    prune_stale_menu_keyboard(handles.menu.lock()->menu_keyboard, window, handles.foreground_epoch);
}

void drop_menu_keyboard_keys(const SuperMenuContext& menu) {
    const SuperMenuAccess state = menu.lock();
    reset_menu_keyboard(state->menu_keyboard);
    state->menu_keyboard.held_keys.clear();
}

}  // namespace qm
