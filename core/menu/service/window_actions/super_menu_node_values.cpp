#include "core/menu/service/window_actions/super_menu_node_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/commands/menu_actions.h"
#include "core/commands/menu_sessions.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

std::string read_node_id(const Json& request) {
    const Json* id = first_json_member(request, {"nodeId", "NodeId", "id", "Id"});
    return id != nullptr && id->is_string() ? id->get<std::string>() : std::string();
}

std::optional<double> read_value(const Json& request) {
    const Json* value = first_json_member(request, {"value", "Value"});
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

bool is_root_id(std::string_view id) {
    if (id.empty()) {
        return true;
    }
    if (id.size() != 4) {
        return false;
    }
    constexpr std::string_view kRoot = "root";
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kRoot[i]) {
            return false;
        }
    }
    return true;
}

Expected<Json, std::string> ended_for_not_found(Expected<Json, std::string> result) {
    if (!result && result.error() == kMenuSessionNotFoundText) {
        return std::unexpected(std::string(kMenuSessionEndedText));
    }
    return result;
}

}  // namespace

std::uint8_t menu_window_opacity_for_value(double value) {
    if (!(value >= kMinMenuWindowOpacity)) {  // also NaN
        return kMinMenuWindowOpacity;
    }
    if (value >= 255.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(std::trunc(value));
}

Expected<void, std::string> set_menu_window_opacity(const SuperMenuActionHost& host,
                                                    WindowHandle window, std::uint8_t opacity,
                                                    const MenuSession& session) {
    QM_TRY(validate_menu_session(host, session));
    const MenuActionGuard guard(share_menu_action_context(host.share(), session),
                                MenuActionGuard::Mode::Session);
    return host.run_input_operation(
        [&host, &guard, window, opacity]() -> Expected<void, std::string> {
            QM_TRY(guard());
            // No window, or no desktop to show one on: nothing to make see-through.
            if (window == 0 || host.headless()) {
                return {};
            }
            if (!host.platform().windows->set_window_opacity(window, opacity)) {
                return std::unexpected(std::string(kWindowOpacityFailedText));
            }
            return {};
        });
}

Expected<Json, std::string> update_menu_node_value(const SuperMenuActionHost& host,
                                                   std::string_view node_id,
                                                   const MenuSession& session, double value) {
    QM_TRY(validate_menu_session(host, session));
    const MenuSessions& sessions = host.menu_sessions();
    auto stored =
        ended_for_not_found(sessions.set_menu_node_value(session.session_id, node_id, value));
    if (!stored) {
        return stored;
    }
    // The session may have ended while the value was stored; its node is then no one's.
    if (!validate_menu_session(host, session)) {
        return std::unexpected(std::string(kMenuSessionEndedText));
    }
    return stored;
}

Expected<Json, std::string> run_menu_node_value_request(const SuperMenuActionHost& host,
                                                        const Json& request,
                                                        const MenuSession& session) {
    QM_TRY(validate_menu_session(host, session));
    const std::string node_id = read_node_id(request);
    const std::optional<double> requested = read_value(request);
    const std::shared_ptr<const SuperMenuActionHost> action = host.for_menu_action(session);
    const SuperMenuActionHost& action_host = *action;
    QM_TRY(validate_menu_session(action_host, session));
    const MenuSessions& sessions = host.menu_sessions();
    if (is_root_id(node_id)) {
        if (!sessions.expand_menu_node(session.session_id, "root")) {
            return std::unexpected(std::string(kMenuSessionNotFoundText));
        }
        QM_TRY(validate_menu_session(action_host, session));
        return build_menu_action_result(false, kMenuRefreshNone, nullptr);
    }
    QM_ASSIGN_OR_RETURN(const MenuNodeFields node,
                        sessions.find_menu_session_node(session.session_id, node_id));
    QM_TRY(validate_menu_session(action_host, session));
    if (node.role != kWindowOpacityRole) {
        return build_menu_action_result(false, kMenuRefreshNone, nullptr);
    }
    const double value = requested.value_or(node.value.value_or(255.0));
    QM_TRY(set_menu_window_opacity(action_host, payload_window_handle(node.payload),
                                   menu_window_opacity_for_value(value), session));
    QM_ASSIGN_OR_RETURN(Json patched, update_menu_node_value(action_host, node_id, session, value));
    return build_menu_action_result(false, kMenuRefreshNode, std::move(patched));
}

WindowHandle payload_window_handle(const Json& payload) {
    if (!payload.is_object()) {
        return 0;
    }
    const auto found = payload.find("windowHandle");
    if (found == payload.end()) {
        return 0;
    }
    if (found->is_number_integer()) {
        if (found->is_number_unsigned()) {
            const auto value = found->get<std::uint64_t>();
            return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? 0
                       : static_cast<WindowHandle>(value);
        }
        return static_cast<WindowHandle>(found->get<std::int64_t>());
    }
    return 0;
}

}  // namespace qm
