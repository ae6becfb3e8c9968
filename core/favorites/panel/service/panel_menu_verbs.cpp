#include "core/favorites/panel/service/panel_menu_verbs.h"

#include <array>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/favorites_service.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/ui_language_service.h"
#include "core/shell/service/open_in_window.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::array<std::string_view, 8> kMenuNames = {
    "text", "file", "favor", "super", "window", "reopen", "bookmarks", "clipboard"};

// The location text for a window when the run was automatic: no placement of its own.
constexpr std::string_view kNoLocation = "NA";

Json optional_flag(const std::optional<bool>& flag) {
    return flag ? Json(*flag) : Json(nullptr);
}

// Whether the panel is visible on `folder` (any folder when it is empty).
bool panel_shows(const HostCore& host, const std::string& folder, bool any_when_empty) {
    const auto panel = host.panel->lock();
    if (!panel->window_visible) {
        return false;
    }
    if (any_when_empty && folder.empty()) {
        return true;
    }
    return panel->folder_id && *panel->folder_id == folder;
}

Expected<Json, std::string> show_panel(const HostCore& host, const verbs::Panel& request,
                                       const std::optional<RunContext>& context) {
    choose_panel_show_location(host, context);
    QM_ASSIGN_OR_RETURN(const Json shown,
                        host.services->favorites->show_panel_for_verb(request.id));
    {
        auto state = host.state->lock();
        push_host_event(*state->events, "hostShow", Json{{"tab", "panel"}, {"id", request.id}});
    }
    Json reply = Json::object();
    reply["action"] = std::string(verb_action_name(request.action));
    reply["id"] = request.id;
    reply["shown"] = shown.is_object() && shown.contains("shown") ? shown["shown"] : Json(nullptr);
    return merge_ok_reply(std::move(reply));
}

}  // namespace

void choose_panel_show_location(const HostCore& host, const std::optional<RunContext>& context) {
    auto state = host.state->lock();
    std::string location;
    if (context && context->automatic_run) {
        location = kNoLocation;
    } else if (context && context->trigger_type == 2) {
        location = state->global_config.panel.show_window_location2;
    } else {
        location = state->global_config.panel.show_window_location1;
    }
    host.panel->lock()->pending_location = std::move(location);
}

Expected<Json, std::string> run_panel_verb(const HostCore& host, const verbs::Panel& request,
                                           const std::optional<RunContext>& context) {
    const bool automatic = context && context->automatic_run;
    const Favorites& favorites = *host.services->favorites;
    const std::string folder = favorites.resolve_panel_folder_for_verb(request.id);
    const std::string name(verb_action_name(request.action));
    switch (request.action) {
        case VerbAction::Toggle:
        case VerbAction::ShowOrHide:
            if (!automatic && panel_shows(host, folder, true)) {
                QM_TRY(favorites.hide_favor_panel());
                return merge_ok_reply(
                    Json{{"action", name}, {"id", request.id}, {"visible", false}});
            }
            return show_panel(host, request, context);
        case VerbAction::Hide:
        case VerbAction::Close: {
            if (folder.empty() || panel_shows(host, folder, false)) {
                QM_TRY(favorites.hide_favor_panel());
            }
            const bool visible = host.panel->lock()->window_visible;
            return merge_ok_reply(Json{{"action", name}, {"id", request.id}, {"visible", visible}});
        }
        default:
            return show_panel(host, request, context);
    }
}

bool is_known_menu_name(std::string_view word) {
    const std::string lowered = ascii_lower(word);
    for (const std::string_view name : kMenuNames) {
        if (name == lowered) {
            return true;
        }
    }
    return false;
}

bool read_verb_flag_value(std::span<const std::string> words, std::size_t& position) {
    const std::size_t next = position + 1;
    if (next >= words.size() || words[next].starts_with('-')) {
        position = next;
        return true;
    }
    const std::string value = ascii_lower(words[next]);
    position = next + 1;
    return value == "1" || value == "yes" || value == "true";
}

Expected<Json, std::string> run_menu_verb(const HostCore& host, const verbs::Menu& request,
                                          const std::optional<RunContext>&) {
    const std::vector<std::string> words = split_verb_command_line(request.line);
    std::string name = "window";
    std::size_t position = 1;
    if (words.size() >= 2 && !words[1].starts_with('-')) {
        if (!is_known_menu_name(words[1])) {
            show_warning_toast(host,
                               process_ui_string("菜单命令参数无效：\r\n",
                                                 "The menu command's argument is not valid:\r\n") +
                                   words[1]);
            return merge_ok_reply(Json{{"executed", false}, {"action", words[1]}});
        }
        name = ascii_lower(words[1]);
        position = 2;
    }

    std::optional<bool> show;
    std::optional<bool> autorun;
    std::string roots;
    while (position < words.size()) {
        const std::string& word = words[position];
        if (word == "--autorun") {
            autorun = read_verb_flag_value(words, position);
        } else if (word == "--show") {
            show = read_verb_flag_value(words, position);
        } else if (word == "-f" || word == "--files") {
            if (position + 1 < words.size()) {
                roots = words[position + 1];
                position += 2;
            } else {
                position += 1;
            }
        } else {
            position += 1;
        }
    }

    if (name == "reopen") {
        if (autorun == true) {
            return merge_ok_reply(
                Json{{"executed", false}, {"action", "reopen"}, {"skipped", "autorun"}});
        }
        if (show != true) {
            return reopen_closed_folder(*host.services->shell, Opener{}, "");
        }
    }

    const platform::WindowId target = find_last_external_window(
        *host.foreground, 0, *host.platform->windows, host.platform->system->current_process_id());
    QM_ASSIGN_OR_RETURN(const Json menu,
                        host.services->super_menus->open_super_menu(host, name, roots, 0, target));
    const auto member = [&menu](const char* key) -> const Json* {
        return menu.is_object() && menu.contains(key) ? &menu[key] : nullptr;
    };
    Json reply = Json::object();
    reply["executed"] = true;
    reply["action"] = member("action") ? *member("action") : Json(name);
    reply["sessionId"] = member("sessionId") ? *member("sessionId") : Json(nullptr);
    reply["visible"] = true;
    reply["show"] = optional_flag(show);
    reply["autorun"] = optional_flag(autorun);
    return merge_ok_reply(std::move(reply));
}

}  // namespace qm
