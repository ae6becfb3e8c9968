#include "core/commands/service/surface/host_commands.h"

#include <optional>
#include <utility>

#include "core/commands/verb_services.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/host_core.h"
#include "core/host/service/restart.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/service/keyboard_focus.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_queue.h"
#include "core/surface/surface_requests.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The texts of the failures this dispatcher reports itself.
constexpr UiTextPair kPanelMissingToast{"页面不存在", "This page does not exist"};

Json refusal(std::string_view reason) {
    Json reply = Json::object();
    reply["ok"] = false;
    reply["reason"] = std::string(reason);
    return reply;
}

Json ok_reply(Json members = Json::object()) {
    Json reply = Json::object();
    reply["ok"] = true;
    for (auto& [key, value] : members.items()) {
        reply[key] = std::move(value);
    }
    return reply;
}

// A failure of a step the command handed over to, with the command's name where the reply
// names it.
Json failure(std::optional<std::string_view> command, std::string error) {
    Json reply = Json::object();
    reply["ok"] = false;
    if (command) {
        reply["command"] = std::string(*command);
    }
    reply["error"] = std::move(error);
    return reply;
}

// Queues a window request under the host lock; the error text when no window layer takes it.
Expected<void, std::string> post(const HostCore& host, SurfaceRequestKind kind,
                                 std::string_view name) {
    auto state = host.state->lock();
    return host.services->surfaces->push_surface_request(*state,
                                                         {.kind = kind_byte(kind), .name = name});
}

// Runs a command whose whole effect is one window request.
Json post_command(const HostCore& host, std::string_view command, SurfaceRequestKind kind,
                  std::string_view name) {
    if (auto posted = post(host, kind, name); !posted) {
        return failure(command, std::move(posted.error()));
    }
    return ok_reply(Json{{"command", std::string(command)}});
}

// A failed save of the window chrome settings: the windows show the old values again, a warning
// toast tells why, and the reply carries the text the toast shows.
Json chrome_settings_failure(const HostCore& host, std::string_view command,
                             const std::string& error) {
    Json reply = report_ui_preferences_failure(host, command, error);
    reply["error"] = std::string(kUiPreferencesSaveFailedPrefix.shown()) + error;
    return reply;
}

Json run_main_command(const HostCore& host, const Json& request, const std::string& command) {
    if (command == "exit") {
        return post_command(host, command, SurfaceRequestKind::QuitUi, "The quit request");
    }
    if (command == "openLog") {
        return post_command(host, command, SurfaceRequestKind::OpenLog, "Opening the log");
    }
    if (command == "restart") {
        return restart_host_process(host, false);
    }
    if (command == "openMenu") {
        const std::string kind = string_member(request, "menu").value_or("super");
        auto session = host.services->super_menus->open_super_menu(host, kind, "", 0, 0);
        if (!session) {
            return failure(command, std::move(session.error()));
        }
        const auto member = [&](std::string_view key) {
            return session->is_object() && session->contains(key) ? (*session)[key] : Json(nullptr);
        };
        return ok_reply(Json{{"command", command},
                             {"sessionId", member("sessionId")},
                             {"action", member("action")}});
    }
    if (command == "openPanel") {
        auto shown = host.services->favorites->show_favor_panel(Json::object());
        if (!shown) {
            show_warning_toast(host, kPanelMissingToast);
            return failure(command, std::move(shown.error()));
        }
        return ok_reply(
            Json{{"command", command},
                 {"shown", shown->is_object() && shown->contains("shown") ? (*shown)["shown"]
                                                                          : Json(nullptr)}});
    }
    if (command == "openClipboard") {
        if (auto opened =
                host.services->surface_commands->remember_paste_target(host, false, false, 0);
            !opened) {
            return failure(command, std::move(opened.error()));
        }
        return ok_reply(Json{{"command", command}});
    }
    if (command == "setShowTrayIcon") {
        const bool show = bool_member(request, "show").value_or(true);
        if (auto updated = update_ui_preferences(host, std::nullopt, show); !updated) {
            return chrome_settings_failure(host, command, updated.error());
        }
        return ok_reply(Json{{"showTrayIcon", show}});
    }
    if (command == "setCloseBehavior") {
        const std::optional<std::string> behavior = string_member(request, "behavior");
        const std::string_view chosen =
            behavior && equals_ascii_ci(*behavior, kCloseBehaviorExitApplication)
                ? kCloseBehaviorExitApplication
                : kCloseBehaviorMinimizeToTray;
        if (auto updated = update_ui_preferences(host, std::string(chosen), std::nullopt);
            !updated) {
            return chrome_settings_failure(host, command, updated.error());
        }
        return ok_reply(Json{{"closeBehavior", std::string(chosen)}});
    }
    return refusal("unknown-command");
}

Json run_panel_command(const HostCore& host, const std::string& command) {
    if (command == "back") {
        return post_command(host, command, SurfaceRequestKind::PanelNavigateBack,
                            "The panel's way back");
    }
    if (command == "refresh") {
        return post_command(host, command, SurfaceRequestKind::PanelRefresh, "The panel's refresh");
    }
    if (command == "settings") {
        // A request for the panel window itself; the settings window stays closed.
        return post_command(host, command, SurfaceRequestKind::PanelOpenSettings,
                            "The panel's settings");
    }
    if (command == "close") {
        if (auto hidden = host.services->favorites->hide_favor_panel(); !hidden) {
            return failure(command, std::move(hidden.error()));
        }
        return ok_reply(Json{{"visible", false}});
    }
    return refusal("unknown-command");
}

Json run_app_command(const HostCore& host, const Json& request) {
    const std::string command = string_member(request, "command").value_or("");
    if (command != "open") {
        return refusal("unknown-command");
    }
    host.state->lock()->last_host_command = command;
    const std::string route = string_member(request, "route").value_or("/main");
    if (auto shown = show_management_window(host, route, false); !shown) {
        return failure(std::nullopt, std::move(shown.error()));
    }
    return ok_reply(Json{{"route", route}});
}

Json report_panel_chrome(const HostCore& host, const Json& request) {
    const std::optional<std::string> folder = string_member(request, "currentFolderId");
    auto panel = host.panel->lock();
    panel->can_go_back = bool_member(request, "canGoBack").value_or(false);
    if (folder) {
        const std::string_view trimmed = trim_unicode(*folder);
        if (!trimmed.empty() && trimmed != kDetachedOrphansFolder) {
            panel->folder_id = std::string(trimmed);
        }
    }
    // Built under the lock, so that the reply shows what is stored.
    return ok_reply(
        Json{{"canGoBack", panel->can_go_back},
             {"currentFolderId", panel->folder_id ? Json(*panel->folder_id) : Json(nullptr)}});
}

// Whether the route's page is the history page itself (not another page the window shows).
bool is_clipboard_page(std::string_view route) {
    std::string_view path = trim_unicode(route);
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty()) {
        return true;
    }
    return equals_ascii_ci(path, "/clipboard") || starts_with_ascii_ci(path, "/clipboard/");
}

Json report_clipboard_chrome(const HostCore& host, const Json& request) {
    const bool has_source = request.is_object() && request.contains("sourceHostWindow");
    const std::optional<std::string> source = string_member(request, "sourceHostWindow");
    if (has_source && source != kHistorySurface) {
        if (source == kMainSurface || source == kPanelSurface) {
            if (bool_member(request, "requestHostKeyboardFocus").value_or(false)) {
                request_host_keyboard_focus(host, *source);
            }
            return ok_reply();
        }
        return refusal("unknown-source-window");
    }

    const std::string route = string_member(request, "route").value_or("/clipboard");
    const bool editing = bool_member(request, "isClipboardEditing").value_or(false);
    const bool focus = bool_member(request, "requestHostKeyboardFocus").value_or(false);
    {
        auto state = host.state->lock();
        const SurfaceRequests& surfaces = *host.services->surfaces;
        InputRoutingState& routing = state->input_routing;
        // Requests queued for the old page go with the page.
        if (route != state->clipboard_route) {
            surfaces.discard_history_surface_requests(*state);
        }
        state->clipboard_route = route;
        state->last_host_command = "clipboardHostChrome";
        if (editing) {
            if (!routing.clipboard_editing) {
                // An editor opened: routed keys and the window session before it go stale.
                surfaces.discard_history_surface_requests(*state);
                renew_host_state_token(host, *state);
            }
            routing.clipboard_editing = true;
        } else if (!focus || !is_clipboard_page(route)) {
            // A focus request from the history page itself says nothing about its editor.
            routing.clipboard_editing = false;
        }
    }
    if (focus) {
        request_host_keyboard_focus(host, kHistorySurface);
    }
    return ok_reply(Json{
        {"route", route}, {"isClipboardEditing", editing}, {"requestHostKeyboardFocus", focus}});
}

}  // namespace

Json handle_host_command(const HostCore& host, const Json& request) {
    const std::string kind = string_member(request, "kind").value_or("");
    host.state->lock()->last_host_kind = kind;

    if (kind == "appHostChrome" || kind == "mainHostChrome") {
        return ok_reply();
    }
    if (kind == "panelHostChrome") {
        return report_panel_chrome(host, request);
    }
    if (kind == "clipboardHostChrome") {
        return report_clipboard_chrome(host, request);
    }
    if (kind == "appHostCommand") {
        return run_app_command(host, request);
    }
    if (kind == "mainHostCommand" || kind == "panelHostCommand") {
        const std::string command = string_member(request, "command").value_or("");
        host.state->lock()->last_host_command = command;
        return kind == "mainHostCommand" ? run_main_command(host, request, command)
                                         : run_panel_command(host, command);
    }
    return refusal("unknown-kind");
}

Expected<void, std::string> show_management_window(const HostCore& host, std::string_view route,
                                             bool automatic_run) {
    auto state = host.state->lock();
    QM_TRY(host.services->surfaces->push_surface_request(
        *state, {.kind = kind_byte(SurfaceRequestKind::ShowMain),
                 .flag = !automatic_run,
                 .name = "The main window's showing"}));
    state->surface_routes[std::string(kMainSurface)] = std::string(route);
    state->input_routing.management_window_visible = true;
    return {};
}

std::string get_close_behavior(const HostCore& host) {
    return host.state->lock()->ui_preferences.close_behavior;
}

}  // namespace qm
