#include "ui/favorites/favorites_command_jobs.h"

#include <string_view>
#include <utility>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/service/collect_drafts.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_clipboard_adding.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_item_update.h"
#include "core/favorites/service/missing_favorite_reference.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/pickers.h"
#include "core/shell/service/reveal_paths.h"
#include "core/surface/service/clipboard_rows/clipboard_row_requests.h"
#include "core/surface/service/history_item_actions/history_item_actions.h"
#include "core/util/operation_error.h"
#include "ui/native/favorite_text_entry.h"
#include "ui/native/window_callbacks.h"

namespace qm {
namespace {

// An operation's failure as the text the page shows: its message alone (the kind, a write
// conflict's among them, matters to the router only).
FavoritesJobResult favorites_job_text(OperationResult<Json> result) {
    if (!result)
        return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

Json favorite_id_params(std::string id) {
    Json params = Json::object();
    params["id"] = std::move(id);
    return params;
}

Json favorites_folder_param(std::optional<std::string> folder_id) {
    return folder_id ? Json(std::move(*folder_id)) : Json(nullptr);
}

// Whether a picker's reply says the user dismissed it.
bool favorites_pick_cancelled(const Json& reply) {
    if (!reply.is_object())
        return false;
    const auto cancelled = reply.find("cancelled");
    return cancelled != reply.end() && cancelled->is_boolean() && cancelled->get<bool>();
}

FavoritesJobResult pick_and_add_paths(const FavoritesHost& host,
                                      std::optional<std::string> folder_id, std::string_view key) {
    // The page is the history window's: the dialog shows above it.
    const WindowHandle owner = host.history_window().value_or(0);
    QM_ASSIGN_OR_RETURN(const Json picked,
                        key == "add-files"
                            ? pick_files_for_window_command(host.shell(), owner)
                            : pick_directories_for_window_command(host.shell(), owner));
    if (favorites_pick_cancelled(picked))
        return Json{{"ok", true}};
    Json params = Json::object();
    params["parentId"] = favorites_folder_param(std::move(folder_id));
    const auto paths = picked.is_object() ? picked.find("paths") : picked.end();
    params["paths"] = paths != picked.end() ? *paths : Json::array();
    return favorites_job_text(add_favor_paths(host.favorites(), params));
}

struct FavoritesDialogJobRunner {
    const FavoritesHost& host;

    FavoritesJobResult operator()(FavoritesDialogJob::CreateFolder& job) const {
        Json params = Json::object();
        params["parentId"] = favorites_folder_param(std::move(job.parent_id));
        params["title"] = std::move(job.title);
        return favorites_job_text(create_favor_folder(host.favorites(), params));
    }
    FavoritesJobResult operator()(FavoritesDialogJob::Rename& job) const {
        Json params = Json::object();
        params["id"] = std::move(job.id);
        params["title"] = std::move(job.title);
        params["expectedRevision"] = std::move(job.expected_revision);
        return favorites_job_text(update_favor_item(host.favorites(), params));
    }
    FavoritesJobResult operator()(FavoritesDialogJob::AddText& job) const {
        return host.add_favorite_text(
            FavoriteTextEntry{std::move(job.text), std::move(job.parent_id), job.one_per_line});
    }
    FavoritesJobResult operator()(FavoritesDialogJob::CommitCollect& job) const {
        return host.commit_collected_draft(
            CollectedDraft{std::move(job.draft_id), std::move(job.parent_id), std::move(job.title),
                           std::move(job.content)});
    }
    FavoritesJobResult operator()(FavoritesDialogJob::DeleteFolder& job) const {
        return favorites_job_text(
            delete_favor_item(host.favorites(), favorite_id_params(std::move(job.id))));
    }
};

}  // namespace

FavoritesJobResult paste_favorite_job(const FavoritesHost& host, std::string id,
                                      ClipboardPasteSession target) {
    return host.paste_favor_item_to_target(favorite_id_params(std::move(id)), target);
}

FavoritesJobResult copy_favorite_only_job(const FavoritesHost& host, std::string id,
                                          ClipboardSessionSnapshot session) {
    return host.copy_favor_item_to_clipboard(favorite_id_params(std::move(id)), session);
}

FavoritesJobResult open_favorite_link_job(const FavoritesHost& host, FavoriteLink link,
                                          ClipboardSessionSnapshot session) {
    Json params = Json::object();
    if (link.kind == FavoriteLink::Kind::Path) {
        params["path"] = std::move(link.text);
        return host.open_path_request(params, session);
    }
    params["uri"] = std::move(link.text);
    return host.open_uri_request(params, session);
}

FavoritesJobResult open_favorite_path_job(const FavoritesHost& host, std::string path,
                                          std::string key) {
    const Opener opener = host.opener();
    if (key == "open-file") {
        QM_ASSIGN_OR_RETURN(const std::string checked, validate_local_path(path));
        QM_TRY(open_external_target(host.shell(), opener, checked));
        return Json{{"ok", true}};
    }
    return reveal_path_in_explorer(host.shell(), opener, path);
}

FavoritesJobResult add_favorite_link_job(const FavoritesContext& favorites,
                                         std::optional<std::string> folder_id) {
    Json params = Json::object();
    params["parentId"] = favorites_folder_param(std::move(folder_id));
    return favorites_job_text(add_favor_browser_link(favorites, params));
}

FavoritesJobResult add_favorite_paths_job(const FavoritesHost& host,
                                          std::shared_ptr<WindowStateStore> window_states,
                                          std::optional<std::string> folder_id, std::string key) {
    FavoritesJobResult result = pick_and_add_paths(host, std::move(folder_id), key);
    // The picker is closed whatever came of it: the history window no longer shows a modal.
    if (window_states)
        (void)host.handle_window_state_command(*window_states, "setSpaModalOpen", false,
                                               "clipboard");
    return result;
}

FavoritesJobResult collect_clipboard_to_favorites_job(const FavoritesContext& favorites,
                                                      std::optional<std::string> folder_id) {
    const ClipboardSnapshot snapshot = read_favorites_clipboard_snapshot(favorites);
    Json params = Json::object();
    params["parentId"] = favorites_folder_param(std::move(folder_id));
    return favorites_job_text(add_favor_from_clipboard(favorites, params, snapshot));
}

FavoritesJobResult delete_favorite_job(const FavoritesContext& favorites, std::string id) {
    return favorites_job_text(delete_favor_item(favorites, favorite_id_params(std::move(id))));
}

FavoritesJobResult move_favorite_job(const FavoritesContext& favorites, std::string item_id,
                                     std::string folder_id) {
    Json params = Json::object();
    params["itemId"] = std::move(item_id);
    params["targetFolderId"] = std::move(folder_id);
    return favorites_job_text(move_favor_item(favorites, params));
}

FavoritesJobResult remove_missing_reference_job(const FavoritesContext& favorites,
                                                std::string parent_id, std::string child_id) {
    Json params = Json::object();
    params["parentId"] = std::move(parent_id);
    params["childId"] = std::move(child_id);
    return favorites_job_text(remove_missing_favorite_reference(favorites, params));
}

FavoritesJobResult read_favorite_for_rename_job(const FavoritesContext& favorites, std::string id) {
    return favorites_job_text(get_favor_item(favorites, favorite_id_params(std::move(id))));
}

FavoritesJobResult read_collect_draft_job(const FavoritesContext& favorites, std::string draft_id) {
    Json params = Json::object();
    params["draftId"] = std::move(draft_id);
    return favorites_job_text(get_collect_draft(favorites, params));
}

FavoritesJobResult discard_collect_draft_job(const FavoritesContext& favorites,
                                             std::string draft_id) {
    Json params = Json::object();
    params["draftId"] = std::move(draft_id);
    return favorites_job_text(discard_collect_draft(favorites, params));
}

FavoritesJobResult run_favorites_dialog_job(const FavoritesHost& host, FavoritesDialogJob job) {
    return std::visit(FavoritesDialogJobRunner{host}, job.operation);
}

}  // namespace qm
