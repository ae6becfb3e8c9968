#include "core/menu/service/menu_keyboard_session.h"

#include <utility>

#include "core/menu/service/menu_session_checks.h"
#include "core/menu/super_menu_state_record.h"

namespace qm {

namespace {

std::unexpected<std::string> keyboard_session_ended() {
    return std::unexpected(std::string(kMenuSessionEndedText));
}

bool same_menu_view(const MenuSession& a, const MenuSession& b) {
    return a.session_id == b.session_id && a.generation == b.generation &&
           a.menu_window == b.menu_window;
}

void arm(MenuKeyboardState& keyboard, std::uint64_t route_token, const MenuSession& session,
         const MenuKeyMode& mode, WindowHandle foreground, std::uint64_t epoch) {
    keyboard.armed = clone_menu_session(session);
    keyboard.route_token = route_token;
    keyboard.keyboard = MenuKeyboardPart{.session = clone_menu_session(session),
                                         .mode = mode,
                                         .target_window = foreground,
                                         .epoch = epoch};
}

}  // namespace

Expected<void, std::string> arm_menu_keyboard_session(const SuperMenuSessionHost& host,
                                                      const MenuSession& session,
                                                      const MenuKeyMode& mode) {
    const WindowHandle foreground = read_menu_foreground_window(host);
    QM_TRY(validate_menu_session(host, session));
    const bool source_in_front = !session.source_window || *session.source_window == 0 ||
                                 foreground == *session.source_window ||
                                 foreground == session.menu_window;
    if (foreground == 0 || !source_in_front) {
        return keyboard_session_ended();
    }

    Expected<void, std::string> armed;
    host.with_host_locked([&](SuperMenuLockedHost& state) {
        armed = check_menu_session_against_host(host, state, session, session.source_window);
        if (!armed) {
            return;
        }
        if (state.menu_keyboard_blocked()) {
            armed = keyboard_session_ended();
            return;
        }
        {
            const SuperMenuAccess menu = host.menu().lock();
            MenuKeyboardState& keyboard = menu->menu_keyboard;
            const std::uint64_t epoch = host.foreground_generation();
            check_menu_keyboard_route(keyboard, state.input_route_token());
            if (keyboard.armed) {
                if (!same_menu_view(*keyboard.armed, session)) {
                    clear_menu_session(keyboard);
                } else {
                    prune_stale_menu_keyboard(keyboard, foreground, epoch);
                    if (!keyboard.keyboard) {
                        // A keyboard part lost for a menu view stays lost: a key the user meant
                        // for the application must not start reaching the menu again behind
                        // their back.
                        armed = keyboard_session_ended();
                        return;
                    }
                    if (keyboard.keyboard->mode == mode) {
                        return;
                    }
                    reset_menu_keyboard(keyboard);
                }
            }
            arm(keyboard, state.input_route_token(), session, mode, foreground, epoch);
        }
        // The hooks hold the mode's keys back from the application from now on (a backend that
        // can only observe input grabs exactly the keys of this scope), not only after the next
        // key.
        state.update_swallow_scope();
    });
    return armed;
}

bool validate_menu_session_request(const SuperMenuSessionHost& host, const QueuedMenuKey& key,
                                   WindowHandle foreground) {
    if (host.input_reset_pending()) {
        return false;
    }
    const bool ok = validate_menu_session(host, key.session).has_value();

    bool matches = false;
    host.with_host_locked([&](SuperMenuLockedHost& state) {
        if (host.input_reset_pending()) {
            return;
        }
        const bool deliverable = state.menu_keys_deliverable();
        const SuperMenuAccess menu = host.menu().lock();
        MenuKeyboardState& keyboard = menu->menu_keyboard;
        const std::uint64_t epoch = host.foreground_generation();
        prune_stale_menu_keyboard(keyboard, foreground, epoch);
        if (!(ok && deliverable) && key.generation == keyboard.generation) {
            reset_menu_keyboard(keyboard);
        }
        matches = ok && deliverable && menu_key_matches_session(keyboard, key, foreground, epoch);
    });
    return matches;
}

std::optional<QueuedMenuKey> end_view_menu_lease(const SuperMenuSessionHost& host) {
    const WindowHandle foreground = read_menu_foreground_window(host);
    for (;;) {
        QueuedMenuKey key;
        {
            const SuperMenuAccess menu = host.menu().lock();
            MenuKeyboardState& keyboard = menu->menu_keyboard;
            prune_stale_menu_keyboard(keyboard, foreground, host.foreground_generation());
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
