#include "core/menu/service/menu_keyboard_session.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/menu_keyboard_hooks.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/super_menu_state_record.h"

namespace qm {

namespace {

std::unexpected<std::string> keyboard_session_ended() {
    return std::unexpected(std::string(kMenuSessionEndedText));
}

// An input reset is pending (a hook callback found the host lock busy) or the hooks missed an
// event: nothing queued before it can be trusted until the reset has run.
bool input_reset_pending(const HostCore& host) {
    const bool busy = host.input_busy && host.input_busy->load();
    const bool missed = host.low_level_hooks && host.low_level_hooks->hook_input_missed().load();
    return busy || missed;
}

bool same_menu_view(const MenuSession& a, const MenuSession& b) {
    return a.session_id == b.session_id && a.generation == b.generation &&
           a.menu_window == b.menu_window;
}

void arm(MenuKeyboardState& keyboard, const HostState& state, const MenuSession& session,
         const MenuKeyMode& mode, WindowHandle foreground, std::uint64_t epoch) {
    keyboard.armed = clone_menu_session(session);
    keyboard.route_token = state.input_routing.input_route_token;
    keyboard.keyboard = MenuKeyboardPart{.session = clone_menu_session(session),
                                         .mode = mode,
                                         .target_window = foreground,
                                         .epoch = epoch};
}

}  // namespace

Expected<void, std::string> arm_menu_keyboard_session(const HostCore& host,
                                                      const MenuSession& session,
                                                      const MenuKeyMode& mode) {
    const WindowHandle foreground = read_menu_foreground_window(HostSuperMenuCalls(host));
    QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
    const bool source_in_front = !session.source_window || *session.source_window == 0 ||
                                 foreground == *session.source_window ||
                                 foreground == session.menu_window;
    if (foreground == 0 || !source_in_front) {
        return keyboard_session_ended();
    }

    auto state = host.state->lock();
    QM_TRY(check_menu_session_against_host(HostSuperMenuCalls(host),
                                           HostSuperMenuLocked(host, *state), session,
                                           session.source_window));
    if (menu_keyboard_blocked(menu_keyboard_handles(host), *state)) {
        return keyboard_session_ended();
    }
    {
        const SuperMenuAccess menu = host.services->super_menu->lock();
        MenuKeyboardState& keyboard = menu->menu_keyboard;
        const std::uint64_t epoch = host_foreground_generation(host);
        check_menu_keyboard_route(keyboard, state->input_routing.input_route_token);
        if (keyboard.armed) {
            if (!same_menu_view(*keyboard.armed, session)) {
                clear_menu_session(keyboard);
            } else {
                prune_stale_menu_keyboard(keyboard, foreground, epoch);
                if (!keyboard.keyboard) {
                    // A keyboard part lost for a menu view stays lost: a key the user meant for
                    // the application must not start reaching the menu again behind their back.
                    return keyboard_session_ended();
                }
                if (keyboard.keyboard->mode == mode) {
                    return {};
                }
                reset_menu_keyboard(keyboard);
            }
        }
        arm(keyboard, *state, session, mode, foreground, epoch);
    }
    // The hooks hold the mode's keys back from the application from now on (a backend that can
    // only observe input grabs exactly the keys of this scope), not only after the next key.
    request_swallow_scope_update(host, *state);
    return {};
}

bool validate_menu_session_request(const HostCore& host, const QueuedMenuKey& key,
                                   WindowHandle foreground) {
    if (input_reset_pending(host)) {
        return false;
    }
    const bool ok = validate_menu_session(HostSuperMenuCalls(host), key.session).has_value();

    auto state = host.state->lock();
    if (input_reset_pending(host)) {
        return false;
    }
    const bool deliverable = menu_capture_possible(*state) && !quick_paste_open(*host.quick_paste);
    const SuperMenuAccess menu = host.services->super_menu->lock();
    MenuKeyboardState& keyboard = menu->menu_keyboard;
    const std::uint64_t epoch = host_foreground_generation(host);
    prune_stale_menu_keyboard(keyboard, foreground, epoch);
    if (!(ok && deliverable) && key.generation == keyboard.generation) {
        reset_menu_keyboard(keyboard);
    }
    return ok && deliverable && menu_key_matches_session(keyboard, key, foreground, epoch);
}

std::optional<QueuedMenuKey> end_view_menu_lease(const HostCore& host) {
    const WindowHandle foreground = read_menu_foreground_window(HostSuperMenuCalls(host));
    for (;;) {
        QueuedMenuKey key;
        {
            const SuperMenuAccess menu = host.services->super_menu->lock();
            MenuKeyboardState& keyboard = menu->menu_keyboard;
            prune_stale_menu_keyboard(keyboard, foreground, host_foreground_generation(host));
            if (keyboard.queue.empty()) {
                return std::nullopt;
            }
            key = std::move(keyboard.queue.front());
            keyboard.queue.pop_front();
        }
        if (validate_menu_session_request(host, key, foreground)) {
            return key;
        }
    }
}

}  // namespace qm
