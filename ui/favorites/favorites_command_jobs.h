#pragma once
// The background steps of the favorites page's commands. Each takes the host and owned copies of
// what it needs, calls the core operation of its command (two, in order, where the command has
// two steps) and yields the operation's reply or its error text, which the page shows as it
// stands. They block, run on the UI framework's background executor, never on the UI thread,
// and never touch the view.
//
// What the favorites view calls, and when. The view first makes the starter's checks
// (favorites_outcomes.h, favorites_dialogs.h), sets its busy flag and clears the notice, then
// spawns the job with the generation it captured; the job's result goes through
// favorites_command_outcome (favorites_outcomes.h) back on the UI thread.
// - paste_favorite_job: paste_favorite of an item row, with the paste session that
//   resolve_clipboard_paste_target gave for the paste request;
// - copy_favorite_only_job: copy_favorite_only, with the session snapshot_clipboard_session gave;
// - open_favorite_link_job: a path or link clicked in a row's content, with the session snapshot;
// - open_favorite_path_job: the row menu's "open-file", "reveal-file" and "reveal-folder";
// - add_favorite_link_job: the Add menu's "add-link";
// - add_favorite_paths_job: "add-files" and "add-directories", after the view told the host that
//   the history window shows a modal ("setSpaModalOpen" true); the job clears that mark itself;
// - collect_clipboard_to_favorites_job: "add-clipboard";
// - delete_favorite_job: delete_favorite of an item or of a folder with nothing inside;
// - move_favorite_job: a click on a folder of the move dialog;
// - remove_missing_reference_job: the tree row of a child reference whose favorite is gone;
// - read_favorite_for_rename_job: the rename preparation (after a menu's "rename"), its reply
//   read by favorites_command_outcome into the rename dialog;
// - read_collect_draft_job: an open request with a draft id, its reply read likewise into the
//   collect dialog;
// - run_favorites_dialog_job: submit_favorites_dialog with the job
//   select_favorites_dialog_submit chose;
// - discard_collect_draft_job: close_favorites_dialog of a collect dialog; its result is not
//   waited for and not shown.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/clipboard/clipboard_sessions.h"
#include "core/config/window_state_files.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/favorites/favorites_host.h"

namespace qm {

struct FavoritesContext;

// What a job yields: the reply of the core operation, or the error text shown unchanged.
using FavoritesJobResult = Expected<Json, std::string>;

// {"id"} to paste_favor_item_to_target: the favorite pasted into the session's target window.
FavoritesJobResult paste_favorite_job(const FavoritesHost& host, std::string id,
                                      ClipboardPasteSession target);

// {"id"} to copy_favor_item_to_clipboard: the favorite on the clipboard only, no paste.
FavoritesJobResult copy_favorite_only_job(const FavoritesHost& host, std::string id,
                                          ClipboardSessionSnapshot session);

// A path or a link found in a row's content.
struct FavoriteLink {
    enum class Kind : std::uint8_t { Path, Uri };
    Kind kind = Kind::Path;
    std::string text;

    bool operator==(const FavoriteLink&) const = default;
};

// A path: {"path"} to open_path_request; a link: {"uri"} to open_uri_request; both within the
// session.
FavoritesJobResult open_favorite_link_job(const FavoritesHost& host, FavoriteLink link,
                                          ClipboardSessionSnapshot session);

// Key "open-file": the path checked as a local path and opened with its default application;
// any other key ("reveal-file", "reveal-folder"): the path shown in the file manager (a file
// selected in its folder, a folder opened). {"ok": true}, or the check's or the desktop's text.
FavoritesJobResult open_favorite_path_job(const FavoritesHost& host, std::string path,
                                          std::string key);

// {"parentId": the folder or null} to add_favor_browser_link: the browser's current tab (asked
// of the launcher) becomes a link favorite in the folder.
FavoritesJobResult add_favorite_link_job(const FavoritesContext& favorites,
                                         std::optional<std::string> folder_id);

// Key "add-files": the file picker for several files; any other key: the picker for several
// folders (both {} through the host's file-dialog seam, which answers cancelled where no dialog
// may be shown). A cancelled pick yields {"ok": true} and adds nothing; otherwise the picked
// paths go to add_favor_paths with {"parentId": the folder or null, "paths"}. Last, on every
// path, the history window's modal mark is cleared ("setSpaModalOpen" false for "clipboard").
FavoritesJobResult add_favorite_paths_job(const FavoritesHost& host,
                                          std::shared_ptr<WindowStateStore> window_states,
                                          std::optional<std::string> folder_id, std::string key);

// The clipboard read as one snapshot (empty when the process is headless or the clipboard
// cannot be read), then add_favor_from_clipboard with {"parentId": the folder or null}.
FavoritesJobResult collect_clipboard_to_favorites_job(const FavoritesContext& favorites,
                                                      std::optional<std::string> folder_id);

// {"id"} to delete_favor_item: the favorite removed with everything inside it.
FavoritesJobResult delete_favorite_job(const FavoritesContext& favorites, std::string id);

// {"itemId", "targetFolderId"} to move_favor_item: the favorite moved to the end of the folder.
FavoritesJobResult move_favorite_job(const FavoritesContext& favorites, std::string item_id,
                                     std::string folder_id);

// {"parentId", "childId"} to remove_missing_favorite_reference.
FavoritesJobResult remove_missing_reference_job(const FavoritesContext& favorites,
                                                std::string parent_id, std::string child_id);

// {"id"} to get_favor_item: the favorite's detail object (with "id", "title", "revision").
FavoritesJobResult read_favorite_for_rename_job(const FavoritesContext& favorites, std::string id);

// {"draftId"} to get_collect_draft: {"detail", "folderChoices"}.
FavoritesJobResult read_collect_draft_job(const FavoritesContext& favorites, std::string draft_id);

// {"draftId"} to discard_collect_draft.
FavoritesJobResult discard_collect_draft_job(const FavoritesContext& favorites,
                                             std::string draft_id);

// The operation a dialog's save runs, with its parameters as the dialog gave them (trimmed).
struct FavoritesDialogJob {
    // create_favor_folder {"parentId": the folder or null, "title"}.
    struct CreateFolder {
        std::optional<std::string> parent_id;
        std::string title;
        bool operator==(const CreateFolder&) const = default;
    };
    // update_favor_item {"id", "title", "expectedRevision"}: refused when the favorite changed
    // since the revision was read.
    struct Rename {
        std::string id;
        std::string title;
        std::string expected_revision;
        bool operator==(const Rename&) const = default;
    };
    // One per line: add_favor_text_items {"parentId", "text", "lineByLine": true}. Otherwise
    // the text becomes one history item (add_clip_text_items {"text", "lineByLine": false})
    // whose first created id is then favorited into the same folder (add_clip_to_favorites
    // {"id", "parentId"}).
    struct AddText {
        std::optional<std::string> parent_id;
        std::string text;
        bool one_per_line = false;
        bool operator==(const AddText&) const = default;
    };
    // commit_collect_draft {"draftId", "parentId", "title", "content", "insertIndex": 0}.
    struct CommitCollect {
        std::string draft_id;
        std::string parent_id;
        std::string title;
        std::string content;
        bool operator==(const CommitCollect&) const = default;
    };
    // delete_favor_item {"id"}: the folder with everything in it.
    struct DeleteFolder {
        std::string id;
        bool operator==(const DeleteFolder&) const = default;
    };

    std::variant<CreateFolder, Rename, AddText, CommitCollect, DeleteFolder> operation;

    bool operator==(const FavoritesDialogJob&) const = default;
};

// Runs the dialog's operation once; its reply (or, for a whole text, the favoriting's reply) or
// the first error text. A whole text whose history item came back without a created id fails
// with "创建剪贴板条目失败" / "Could not create a clipboard item."; that history item stays.
FavoritesJobResult run_favorites_dialog_job(const FavoritesHost& host, FavoritesDialogJob job);

}  // namespace qm
