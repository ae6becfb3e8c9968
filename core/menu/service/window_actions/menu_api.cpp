#include "core/menu/service/window_actions/menu_api.h"

#include <chrono>
#include <string>

#include "core/commands/menu_actions.h"
#include "core/commands/menu_sessions.h"
#include "core/menu/service/window_actions/super_menu_node_values.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

bool is_root_node_id(std::string_view node_id) {
    return node_id.empty() || equals_ascii_ci(node_id, "root");
}

Json unknown_action_reply() {
    return Json{{"ok", false}, {"reason", "unknown-action"}};
}

}  // namespace

Expected<Json, std::string> open_super_menu_session(const SuperMenuOpeningHost& host,
                                                    std::string_view action, std::string_view files,
                                                    WindowHandle source, WindowHandle target) {
    return open_super_menu(host, normalize_menu_kind(action), files, source, target);
}

Expected<Json, std::string> load_browser_tabs_node(const SuperMenuNodeLoader& host,
                                                   std::string_view session_id,
                                                   std::string_view node_id, std::string_view kind,
                                                   std::optional<std::string_view> cursor) {
    const MenuNodeRequest request =
        equals_ascii_ci(kind, "context-menu") || equals_ascii_ci(kind, "contextmenu")
            ? MenuNodeRequest::ContextMenu
            : MenuNodeRequest::Children;
    return host.load_node_children(session_id, node_id, request, cursor);
}

Expected<Json, std::string> set_menu_node_value(const SuperMenuActionHost& host,
                                                std::string_view session_id,
                                                std::string_view node_id,
                                                std::optional<double> value) {
    const MenuSessions& sessions = host.menu_sessions();
    if (is_root_node_id(node_id)) {
        if (!sessions.expand_menu_node(session_id, "root")) {
            return std::unexpected(std::string(kMenuSessionNotFoundText));
        }
        return build_menu_action_result(false, kMenuRefreshNone, nullptr);
    }
    QM_ASSIGN_OR_RETURN(const MenuNodeFields node,
                        sessions.find_menu_session_node(session_id, node_id));
    if (node.role != kWindowOpacityRole) {
        return build_menu_action_result(false, kMenuRefreshNone, nullptr);
    }
    const double stored = value.value_or(node.value.value_or(255.0));
    const WindowHandle window = payload_window_handle(node.payload);
    const platform::Platform& platform = host.platform();
    if (window != 0 && !host.headless() && platform.windows &&
        !platform.windows->set_window_opacity(window, menu_window_opacity_for_value(stored))) {
        return std::unexpected(std::string(kWindowOpacityFailedText));
    }
    QM_ASSIGN_OR_RETURN(Json patched, sessions.set_menu_node_value(session_id, node_id, stored));
    return build_menu_action_result(false, kMenuRefreshNode, std::move(patched));
}

Json apply_super_menu_action(const SuperMenuSessionHost& host, const Json& body) {
    if (!body.is_object()) {
        return unknown_action_reply();
    }
    const auto found = body.find("action");
    if (found == body.end() || !found->is_string()) {
        return unknown_action_reply();
    }
    const std::string action = found->get<std::string>();
    if (action == "dismiss" || action == "idle") {
        bool visible = false;
        { visible = host.menu().lock()->super_menu_open; }
        if (!visible) {
            return Json{{"ok", false}, {"reason", "session-inactive"}};
        }
        // Ends the shown session in the menu service first, then closes the state (the service's
        // lock is never taken while the HostState lock is held).
        hide_super_menu(host);
        return Json{{"ok", true}, {"visible", false}, {"action", action}};
    }
    if (action == "contentPointer") {
        const SuperMenuAccess shown = host.menu().lock();
        SuperMenuHostState& menu = shown->super_menu;
        menu.transition = action;
        menu.transition_deadline = std::chrono::steady_clock::now() + kSuperMenuContentPointerHold;
        return Json{{"ok", true}};
    }
    return unknown_action_reply();
}

}  // namespace qm
