#include "core/menu/service/window_actions/super_menu_favorites.h"

#include <vector>

#include "core/commands/menu_actions.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/favorites/favorites_service.h"
#include "core/favorites/panel/service/favor_panel_page.h"
#include "core/favorites/service/favorite_menu_adding.h"
#include "core/favorites/service/favorite_menu_node_actions.h"
#include "core/favorites/service/favorite_usage.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/notice_toasts.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/service/window_actions/super_menu_folders.h"
#include "core/menu/service/window_actions/super_menu_paste.h"
#include "core/model/favor_record.h"
#include "core/model/launcher_action_data.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/service/open_in_window.h"
#include "core/surface/service/surface_paste.h"
#include "core/util/core_error.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

Json closed_menu() {
    return build_menu_action_result(true, kMenuRefreshNone, nullptr);
}

Expected<void, std::string> open_favorite_files(const HostCore& host, const FavorRecord& favorite,
                                                const MenuSession& session) {
    const std::vector<std::string> paths = favorite_paths(favorite);
    if (paths.empty()) {
        return std::unexpected(no_favorite_files_text());
    }
    QM_ASSIGN_OR_RETURN(const bool handled, open_path_in_menu_file_dialog(HostSuperMenuCalls(host),
                                                                          paths.front(), session));
    if (handled) {
        return {};
    }
    return open_paths_in_order(host, paths);
}

Expected<void, std::string> run_favorite_action(const HostCore& host, const FavorRecord& favorite,
                                                const MenuSession& session) {
    QM_ASSIGN_OR_RETURN(const std::string action_id,
                        parse_launcher_action_id(favorite.body_text.value_or("")));
    QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
    if (session.target) {
        QM_TRY(activate_menu_target(host, session));
    }
    return host.services->launcher_actions->invoke_launcher_action(host_opener(host), action_id,
                                                                   favorite.execute_param);
}

Expected<void, std::string> paste_favorite(const HostCore& host, const FavorRecord& favorite,
                                           const MenuSession& session) {
    QM_TRY(validate_menu_target(HostSuperMenuCalls(host), session,
                                read_menu_target_foreground_window(HostSuperMenuCalls(host))));
    auto item = favorite_as_clip_item(favorite);
    if (!item) {
        return std::unexpected(item_not_found_error(item.error()));
    }
    const PasteOptions options = read_host_paste_options(host);
    if (!session.target) {
        return std::unexpected(std::string(kNoInputTargetText));
    }
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Target);
    return paste_item_payload_into_target(host, *item, options, *session.target, guard);
}

// "parentId", else "favorId", trimmed; none when missing, not text or empty.
std::optional<std::string> read_parent_or_favor_id(const Json& payload) {
    const Json* found = first_json_member(payload, {"parentId", "favorId"});
    if (found == nullptr || !found->is_string()) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_unicode(found->get_ref<const std::string&>());
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

}  // namespace

std::string item_not_found_error(std::string_view) {
    return "Item not found.";
}

Expected<Json, std::string> invoke_favorite_for_menu(const HostCore& host,
                                                     std::string_view favor_id,
                                                     const MenuSession& session) {
    QM_ASSIGN_OR_RETURN(const FavorRecord favorite, read_favorite_by_id(host, favor_id));
    QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
    if (favorite.is_folder || favorite.kind == ClipKind::FavoriteClipItem) {
        open_favor_panel_page(host, favorite.id);
        return closed_menu();
    }
    switch (favorite.kind) {
        case ClipKind::FileClipItem:
            QM_TRY(open_favorite_files(host, favorite, session));
            break;
        case ClipKind::LinkClipItem:
            QM_TRY(open_external_target(*host.services->shell, host_opener(host),
                                        trim_unicode(favorite.body_text.value_or(""))));
            break;
        case ClipKind::ActionClipItem:
            QM_TRY(run_favorite_action(host, favorite, session));
            break;
        default:
            QM_TRY(paste_favorite(host, favorite, session));
            break;
    }
    record_favor_item_usage(favorites_context(host), favorite.id);
    return closed_menu();
}

std::string_view selection_capture_failed_text() {
    return process_ui_text("获取选中内容失败，剪贴板未更新或暂不可用。",
                           "Could not get the selection: the clipboard did not change or is busy.");
}

std::string_view no_clipboard_content_text() {
    return process_ui_text("无剪贴板内容", "The clipboard is empty");
}

Expected<Json, std::string> add_selection_to_favorites(const HostCore& host, const Json& payload,
                                                       const MenuSession& session) {
    const Favorites& favorites = *host.services->favorites;
    Json request = Json::object();
    if (const auto parent = read_parent_or_favor_id(payload)) {
        QM_TRY(favorites.require_favor_parent_folder(*parent));
        request["parentId"] = *parent;
    }
    QM_ASSIGN_OR_RETURN(const InputTarget target, activate_menu_target(host, session));
    QM_ASSIGN_OR_RETURN(const std::optional<CapturedSelection> captured,
                        capture_selection_by_copy(host, target.window, target.process_id, session));
    if (!captured) {
        return std::unexpected(std::string(selection_capture_failed_text()));
    }
    QM_TRY(validate_menu_target(HostSuperMenuCalls(host), session,
                                read_menu_target_foreground_window(HostSuperMenuCalls(host))));
    request = favorites.read_insert_index(std::move(request));
    QM_ASSIGN_OR_RETURN(const Json reply,
                        favorites.add_favor_from_clipboard(request, captured->snapshot));
    if (!added_something(reply)) {
        show_warning_toast(host, no_clipboard_content_text());
    }
    return closed_menu();
}

}  // namespace qm
