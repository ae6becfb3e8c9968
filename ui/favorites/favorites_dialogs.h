#pragma once
// The favorites page's modal dialogs: the dialog state the view holds (none or one of new
// folder, rename, add text, collect clipboard content, delete folder, move to folder), their
// texts, which operation a save starts, the subtree of a favorite and the move dialog's
// destinations, and the dialog's element, drawn over the favorites list.
//
// What the favorites view calls, and when:
// - open_favorites_dialog (the view's): favorites_dialog_focus_target tells which input gets the
//   keyboard focus on the next frame;
// - the save button, Enter in the name input and Ctrl+S in the text input:
//   select_favorites_dialog_submit; a Notice becomes the view's notice, a Start sets the busy
//   flag, makes both inputs read-only and runs run_favorites_dialog_job (favorites_command_jobs.h)
//   with the dialog generation captured;
// - close_favorites_dialog (the view's), unless busy: favorites_dialog_draft_to_discard names
//   the collect draft to drop in the background (discard_collect_draft_job);
// - a click on the add-text check row: toggle_add_text_lines; on a collect folder choice:
//   choose_collect_folder; on a move destination: select_favorite_move (then, with the busy flag
//   set, move_favorite_job);
// - delete_favorite: collect_favorite_subtree counts what a folder holds (favorites_outcomes.h);
// - every render while a dialog is open: render_favorites_dialog with the view's inputs, busy
//   flag, notice, palette and the handlers that run the steps above; for the move dialog the
//   destinations from favorite_move_destinations over the loaded tree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/favorites/favorites_command_jobs.h"
#include "ui/favorites/favorites_data.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// A folder the collect dialog offers: its id and the label shown.
struct FavoriteFolderChoice {
    std::string id;
    std::string label;

    bool operator==(const FavoriteFolderChoice&) const = default;
};

// The view's dialog state: none or exactly one dialog with what it needs.
struct FavoritesDialog {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct NewFolder {
        bool operator==(const NewFolder&) const = default;
    };
    // The favorite renamed and the revision read when the dialog opened.
    struct Rename {
        std::string id;
        std::string revision;
        bool operator==(const Rename&) const = default;
    };
    struct AddText {
        bool one_per_line = false;
        bool operator==(const AddText&) const = default;
    };
    // The draft collected, the folder chosen for it (may be empty) and the folders offered.
    struct Collect {
        std::string draft_id;
        std::string selected_folder_id;
        std::vector<FavoriteFolderChoice> choices;
        bool operator==(const Collect&) const = default;
    };
    // The folder deleted, its title (add marker removed) and how many favorites it holds (at
    // least 1: an empty folder is deleted without asking).
    struct Delete {
        std::string folder_id;
        std::string title;
        std::uint64_t inside = 1;
        bool operator==(const Delete&) const = default;
    };
    // The favorite moved.
    struct Move {
        std::string item_id;
        bool operator==(const Move&) const = default;
    };

    std::variant<None, NewFolder, Rename, AddText, Collect, Delete, Move> state;

    bool open() const { return !std::holds_alternative<None>(state); }
    bool operator==(const FavoritesDialog&) const = default;
};

// ----- Texts (in the process's UI language)

// "新建收藏夹" / "New favorite folder", "重命名" / "Rename", "添加文本" / "Add text",
// "收藏剪贴板内容" / "Collect clipboard content", "删除收藏夹" / "Delete folder" followed by
// "「", the title and "」？", "移动到收藏夹" / "Move to favorite folder"; empty for none.
std::string favorites_dialog_title(const FavoritesDialog& dialog);
// The confirm button's label: "处理中…" / "Working…" while busy, else "删除" / "Delete" for the
// delete dialog and "保存" / "Save" for the others; none for the move dialog (its rows act at
// once) and for none.
std::optional<std::string> favorites_dialog_confirm_label(const FavoritesDialog& dialog, bool busy);
// The delete dialog's warning: "将删除共" / "This deletes", the number of favorites inside plus
// one (the folder itself), "项（含全部内容），且无法撤销。" / "items including all contents. This
// cannot be undone.", separated by spaces.
std::string favorites_delete_warning(std::uint64_t inside);

// ----- Focus, close and clicks

// Which input the keyboard focus goes to when the dialog opens.
enum class FavoritesDialogFocus : std::uint8_t { None, Name, Text };
// The name input for new folder, rename and collect; the text input for add text; none for the
// others.
FavoritesDialogFocus favorites_dialog_focus_target(const FavoritesDialog& dialog);

// The collect draft that closing the dialog must discard: the draft of a collect dialog, none
// otherwise.
std::optional<std::string> favorites_dialog_draft_to_discard(const FavoritesDialog& dialog);

// Flips the add-text dialog's one-per-line flag; false (nothing changed) for any other dialog.
bool toggle_add_text_lines(FavoritesDialog& dialog);
// Makes `folder_id` the collect dialog's chosen folder unless the view is busy; false (nothing
// changed) while busy or for any other dialog.
bool choose_collect_folder(FavoritesDialog& dialog, bool busy, std::string_view folder_id);

// A move asked for by a click on a destination of the move dialog.
struct FavoriteMoveRequest {
    std::string item_id;
    std::string folder_id;
    bool operator==(const FavoriteMoveRequest&) const = default;
};
// The move a destination click starts: none while busy or when the dialog is no longer the move
// dialog.
std::optional<FavoriteMoveRequest> select_favorite_move(const FavoritesDialog& dialog, bool busy,
                                                        std::string_view folder_id);

// ----- Save

// What a save asks of the view.
struct FavoritesDialogSubmit {
    enum class Kind : std::uint8_t {
        Nothing,  // busy, composing, no dialog, or the move dialog
        Notice,   // refused: `notice` becomes the view's notice, the dialog stays open
        Start,    // run `job`
    };
    Kind kind = Kind::Nothing;
    std::string notice;
    std::optional<FavoritesDialogJob> job;

    bool operator==(const FavoritesDialogSubmit&) const = default;
};

// What the view reads when its dialog is saved.
struct FavoritesDialogSubmitInput {
    bool busy = false;
    // Either input holds uncommitted input-method composition text.
    bool composing = false;
    std::string_view name_text;                 // the name input's text as it stands
    std::string_view body_text;                 // the text input's text as it stands
    std::optional<std::string> current_folder;  // none at the top level
};

// The save of the dialog: both texts trimmed of white space first. New folder: an empty name
// gives "请输入收藏夹名称" / "Enter a folder name", else CreateFolder in the current folder.
// Rename: Rename with the dialog's revision. Add text: an empty text gives "请输入要收藏的文本" /
// "Enter text to add to favorites", else AddText in the current folder with the dialog's flag.
// Collect: CommitCollect into the chosen folder with the name as title and the text as
// content. Delete: DeleteFolder.
FavoritesDialogSubmit select_favorites_dialog_submit(const FavoritesDialog& dialog,
                                                     const FavoritesDialogSubmitInput& input);

// ----- Subtrees and move destinations

// `id` and every favorite below it in the index. An id the index does not know gives itself;
// a cycle ends because no id is visited twice.
std::set<std::string, std::less<>> collect_favorite_subtree(const FavoriteChildrenById& children,
                                                            std::string_view id);

// One folder of the loaded tree as the move dialog reads it.
struct FavoriteFolderNode {
    std::string id;
    std::string parent_id;  // empty at the top level
    std::string title;      // with its add marker removed
    bool operator==(const FavoriteFolderNode&) const = default;
};

// One row of the move dialog.
struct FavoriteMoveDestination {
    std::string id;
    std::string title;
    std::size_t depth = 0;  // 0 for a top-level folder
    bool operator==(const FavoriteMoveDestination&) const = default;
};

// The folders a favorite may move into, depth first: the top-level folders (no parent, or a
// parent that is no folder of the list), each followed by its child folders, siblings ordered by
// title and then by id (bytewise). Every folder inside collect_favorite_subtree(children,
// moved_id) is left out with everything below it; a folder reached twice is listed once.
std::vector<FavoriteMoveDestination> favorite_move_destinations(
    std::span<const FavoriteFolderNode> folders, const FavoriteChildrenById& children,
    std::string_view moved_id);

// ----- The element

// The view's two dialog inputs.
struct FavoritesDialogInputs {
    uikit::Entity<widgets::SearchInput> name;
    uikit::Entity<widgets::MultilineInput> text;
};

// What the dialog's controls run; the view binds them to itself (an empty one does nothing).
struct FavoritesDialogHandlers {
    uikit::ClickListener cancel;        // close_favorites_dialog
    uikit::ClickListener save;          // the save above
    uikit::ClickListener toggle_lines;  // toggle_add_text_lines, then a redraw
    // choose_collect_folder / select_favorite_move with the clicked folder's id.
    std::function<void(const std::string& folder_id, uikit::Window&, uikit::App&)> choose_folder;
    std::function<void(const std::string& folder_id, uikit::Window&, uikit::App&)> move_to;
};

// Everything the dialog's element shows.
struct FavoritesDialogView {
    const FavoritesDialog& dialog;
    bool busy = false;
    std::optional<std::string> notice;
    // The move dialog's rows (favorite_move_destinations).
    std::span<const FavoriteMoveDestination> move_destinations;
    const DesignTokens& tokens;
    bool dark = false;
    FavoritesDialogInputs inputs;
    FavoritesDialogHandlers handlers;
};

// The dialog's element, or none when no dialog is open: a layer over the whole view (its parent
// must be positioned) dimming it and keeping the pointer from the list, and in its middle the
// card with the title, the body of the dialog, the footer with Cancel ("favorite-dialog-cancel")
// and the confirm button ("favorite-dialog-save"; not on the move dialog) and the notice.
std::optional<uikit::AnyElement> render_favorites_dialog(const FavoritesDialogView& view);

}  // namespace qm
