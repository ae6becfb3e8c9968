#include "core/favorites/service/favorite_menu_adding.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/clipboard/write/paste_input.h"
#include "core/commands/service/selection/selection_text_actions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_clipboard_adding.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/notice_toasts.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/service/selection_copy/selection_copy.h"
#include "core/input/target/paste_target.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/util/json_params.h"
#include "core/util/operation_error.h"
#include "core/util/text.h"

namespace qm {

std::string selection_not_copied_text() {
    return process_ui_string("获取选中内容失败，剪贴板未更新或暂不可用。",
                             "Could not get the selection; the clipboard was not updated or is "
                             "not available.");
}

std::string nothing_added_warning() {
    return process_ui_string("无剪贴板内容", "Nothing on the clipboard");
}
namespace {

MenuActionResult menu_unchanged() {
    return build_menu_action_result(false, kMenuRefreshNone, nullptr);
}

MenuActionResult menu_closed_and_reloaded() {
    return build_menu_action_result(true, kMenuRefreshRoot, nullptr);
}

// The window whose selection is copied, brought to the front: the given one, or without one
// the window in front (the one the user came from when the program's own window is in front).
Expected<InputTarget, std::string> bring_selection_source_forward(const HostCore& host,
                                                                  std::uint64_t source_window) {
    if (source_window == 0) {
        return resolve_selection_target(host, 0);
    }
    const InputDesktop desktop = host_input_desktop(host);
    QM_ASSIGN_OR_RETURN(
        const InputTarget target,
        capture_input_target(desktop.target, static_cast<platform::WindowId>(source_window)));
    QM_TRY(activate_input_target(desktop.target, target));
    return target;
}

}  // namespace

bool added_something(const Json& reply) {
    const Json* ok = json_member(reply, "ok");
    const Json* count = json_member(reply, "count");
    const bool stored = ok != nullptr && ok->is_boolean() && ok->get<bool>();
    return stored && count != nullptr && count->is_number_integer() &&
           count->get<std::int64_t>() >= 1;
}

Expected<MenuActionResult, std::string> add_picked_favor_paths(
    const HostCore& host, const Json& payload, const Expected<Json, std::string>& picker_reply) {
    if (!picker_reply) {
        return std::unexpected(picker_reply.error());
    }
    // The picker's paths, trimmed, in order; blank ones and non-strings skipped.
    std::vector<std::string> paths = read_item_ids(*picker_reply, "paths");
    if (paths.empty()) {
        return menu_unchanged();
    }
    Json request = Json::object();
    request["paths"] = std::move(paths);
    if (std::optional<std::string> parent = read_parent_or_favor_id(payload)) {
        request["parentId"] = std::move(*parent);
    }
    request = read_insert_index(favorites_context(host), std::move(request));
    QM_TRY(with_error_text(add_favor_paths(favorites_context(host), request)));
    return menu_closed_and_reloaded();
}

std::string favorites_page_route(std::string_view parent_id, std::string_view item_id) {
    std::vector<std::string> parts;
    if (const std::string_view parent = trim_unicode(parent_id); !parent.empty()) {
        parts.push_back("parentId=" + percent_encode_component(parent));
    }
    if (const std::string_view item = trim_unicode(item_id); !item.empty()) {
        parts.push_back("itemId=" + percent_encode_component(item));
    }
    std::string route = "/favorites";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        route += i == 0 ? "?" : "&";
        route += parts[i];
    }
    return route;
}

Expected<MenuActionResult, std::string> create_favor_folder_from_menu(const HostCore& host,
                                                                      const Json& payload,
                                                                      const MenuSession* session) {
    const platform::WindowId owner = history_window_handle(host).value_or(0);
    const std::optional<std::string> name =
        host.services->text_prompt->prompt_native_text(host, "", owner);
    if (!name) {
        return menu_unchanged();
    }
    if (session != nullptr) {
        QM_TRY(validate_menu_session(HostSuperMenuCalls(host), *session));
    }

    const std::optional<std::string> parent = read_parent_or_favor_id(payload);
    Json request = Json::object();
    request["title"] = std::string(trim_unicode(*name));
    if (parent) {
        request["parentId"] = *parent;
    }
    request = read_insert_index(favorites_context(host), std::move(request));
    QM_ASSIGN_OR_RETURN(const Json created,
                        with_error_text(create_favor_folder(favorites_context(host), request)));

    const std::optional<std::string> created_id = string_member(created, "id");
    const std::string route = favorites_page_route(parent.value_or(""), created_id.value_or(""));
    host.state->lock()->surface_routes[std::string(kFavoritesPageSurface)] = route;
    QM_TRY(host.services->surface_commands->remember_paste_target(host, false, false, 0));
    emit_host_event(*host.state, "navigate", Json{{"route", route}, {"page", "favor"}});
    return menu_closed_and_reloaded();
}

Expected<MenuActionResult, std::string> add_favor_from_selection(const HostCore& host,
                                                                 const Json& payload,
                                                                 std::uint64_t source_window) {
    Json request = Json::object();
    if (const std::optional<std::string> parent = read_parent_or_favor_id(payload)) {
        QM_ASSIGN_OR_RETURN(
            const std::optional<std::string> folder,
            with_error_text(require_favor_parent_folder(favorites_context(host), *parent)));
        if (folder) {
            request["parentId"] = *folder;
        }
    }
    QM_ASSIGN_OR_RETURN(const InputTarget target,
                        bring_selection_source_forward(host, source_window));
    QM_ASSIGN_OR_RETURN(const std::optional<SelectionPayload> copied,
                        copy_selection_payload(host, target));
    if (!copied) {
        return std::unexpected(selection_not_copied_text());
    }
    request = read_insert_index(favorites_context(host), std::move(request));
    QM_ASSIGN_OR_RETURN(const Json reply, with_error_text(add_favor_from_clipboard(
                                              favorites_context(host), request, copied->snapshot)));
    if (!added_something(reply)) {
        show_warning_toast(host, nothing_added_warning());
    }
    return build_menu_action_result(true, kMenuRefreshNone, nullptr);
}

namespace {

// The folders of the file manager's windows in their order, each once (ASCII case-blind,
// surrounding white space ignored), blank ones dropped.
std::vector<std::string> distinct_folder_paths(const std::vector<ExplorerWindowEntry>& entries) {
    std::vector<std::string> folders;
    std::vector<std::string> seen;
    for (const ExplorerWindowEntry& entry : entries) {
        std::string key = ascii_lower(trim_unicode(entry.path));
        if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) {
            continue;
        }
        seen.push_back(std::move(key));
        folders.push_back(entry.path);
    }
    return folders;
}

}  // namespace

FileMenuPathsDocument load_file_menu_paths_document(const HostCore& host) {
    FileMenuPathsDocument loaded;
    std::vector<std::string> shown_folders;
    if (!host_is_headless(host)) {
        auto listed = host.services->explorer_windows->list_explorer_windows();
        if (listed) {
            shown_folders = distinct_folder_paths(*listed);
        } else {
            loaded.opened_folders_error = std::move(listed.error());
        }
    }
    loaded.document = [&] {
        const auto state = host.state->lock();
        return list_opened_folder_entries(state->file_menu_paths);
    }();
    loaded.document["openedFolders"] = std::move(shown_folders);
    return loaded;
}

}  // namespace qm
