#include "core/menu/service/menu_session_checks.h"

#include <utility>

#include "core/input/target/paste_target.h"
#include "core/menu/super_menu_state_record.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

std::unexpected<std::string> session_ended() {
    return std::unexpected(std::string(kMenuSessionEndedText));
}

}  // namespace

WindowHandle read_menu_foreground_window(const SuperMenuSessionHost& host) {
    return host.platform().windows->foreground_window();
}

WindowHandle read_menu_target_foreground_window(const SuperMenuSessionHost& host) {
    return host.headless() ? 0 : read_menu_foreground_window(host);
}

Expected<MenuSession, std::string> capture_menu_paste_target(const SuperMenuSessionHost& host,
                                                             std::string_view session_id,
                                                             std::uint32_t generation,
                                                             WindowHandle menu_window,
                                                             bool strict) {
    QM_ASSIGN_OR_RETURN(const std::optional<WindowHandle> source,
                        host.menu_sessions().menu_session_source_window(session_id));
    // The paste target is the application the menu was opened over: the session's target
    // window, else its source window. A menu opened by its hotkey has no source window, and one
    // whose category was switched has the menu's own window as its source.
    WindowHandle candidate = host.menu_sessions().lookup_menu_node_handle(session_id);
    if (candidate == 0 && source) {
        candidate = *source;
    }
    std::optional<InputTarget> target;
    if (candidate != 0) {
        auto captured = host.capture_input_target(candidate);
        if (captured) {
            target = *captured;
        } else if (strict) {
            return std::unexpected(std::move(captured.error()));
        }
    } else if (strict) {
        return std::unexpected(std::string(kNoInputTargetText));
    }

    MenuSession session;
    session.target = target;
    session.session_id = std::string(session_id);
    session.host = std::weak_ptr<const void>(host.session_owner());
    session.menu_window = menu_window;
    session.source_window = source;
    session.generation = generation;

    QM_TRY(validate_menu_session(host, session));
    if (strict) {
        QM_TRY(check_menu_paste_target(session, read_menu_target_foreground_window(host)));
    }
    return session;
}

Expected<void, std::string> validate_menu_session(const SuperMenuSessionHost& host,
                                                  const MenuSession& session) {
    if (!menu_session_belongs_to(session, host.session_owner())) {
        return session_ended();
    }
    // The menu service reads the session's record between two looks at its closed flag, so a
    // session closed while it was read counts as ended here.
    const auto source = host.menu_sessions().menu_session_source_window(session.session_id);
    if (!source) {
        return session_ended();
    }
    const WindowHandle foreground = read_menu_foreground_window(host);

    Expected<void, std::string> checked;
    host.with_host_locked([&](SuperMenuLockedHost& state) {
        if (session.key_mode) {
            prune_stale_menu_keyboard(host.menu().lock()->menu_keyboard, foreground,
                                      host.foreground_generation());
        }
        checked = check_menu_session_against_host(host, state, session, *source);
    });
    return checked;
}

Expected<void, std::string> check_menu_session_against_host(
    const SuperMenuSessionHost& host, const SuperMenuLockedHost& state, const MenuSession& session,
    const std::optional<WindowHandle>& source_window) {
    const SuperMenuAccess menu = host.menu().lock();
    const bool session_current =
        session.menu_window != 0 && session.menu_window == state.registered_menu_window() &&
        state.history_window_active() && menu->super_menu_open && menu->super_menu_session_id &&
        *menu->super_menu_session_id == session.session_id &&
        static_cast<std::uint32_t>(menu->super_menu.generation) == session.generation &&
        source_window == session.source_window;
    if (!session_current) {
        return session_ended();
    }
    if (!session.key_mode) {
        return {};
    }
    const MenuKeyboardState& keyboard = menu->menu_keyboard;
    const bool keyboard_current =
        !state.menu_keyboard_blocked() && state.input_route_token() == session.route_token &&
        keyboard.generation == session.keyboard_generation && keyboard.keyboard &&
        keyboard.keyboard->target_window == session.keyboard_target &&
        keyboard.keyboard->mode == *session.key_mode;
    if (!keyboard_current) {
        return session_ended();
    }
    return {};
}

Expected<void, std::string> validate_menu_target(const SuperMenuSessionHost& host,
                                                 const MenuSession& session,
                                                 WindowHandle foreground) {
    QM_TRY(validate_menu_session(host, session));
    return check_menu_paste_target(session, foreground);
}

bool menu_session_alive(const SuperMenuSessionHost& host, const MenuSession& session) {
    return validate_menu_session(host, session).has_value();
}

bool validate_menu_request(const SuperMenuSessionHost& host, const MenuSession& session) {
    MenuSession request = clone_menu_session(session);
    request.key_mode.reset();
    return validate_menu_session(host, request).has_value();
}

MenuActionContext share_menu_action_context(std::shared_ptr<const SuperMenuSessionHost> host,
                                            const MenuSession& session) {
    return std::make_shared<const MenuActionContextData>(
        MenuActionContextData{.host = std::move(host), .session = clone_menu_session(session)});
}

Expected<void, std::string> run_menu_session_check_once(MenuActionContext context) {
    const MenuActionContext held = std::move(context);
    return validate_menu_session(*held->host, held->session);
}

Expected<void, std::string> run_menu_target_check_once(MenuActionContext context) {
    const MenuActionContext held = std::move(context);
    const WindowHandle foreground = read_menu_target_foreground_window(*held->host);
    QM_TRY(validate_menu_session(*held->host, held->session));
    return check_menu_paste_target(held->session, foreground);
}

Expected<MenuNodeFields, std::string> copy_menu_session_node(const SuperMenuSessionHost& host,
                                                             std::string_view session_id,
                                                             std::string_view node_id) {
    return host.menu_sessions().find_menu_session_node(session_id, node_id);
}

}  // namespace qm
