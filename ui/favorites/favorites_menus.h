#pragma once
// The favorites page's popup menus and what their entries start. The builders are pure: a
// menu's lines follow from a few facts and the UI language alone. The dispatch is a decision:
// the chosen id, with what it reads of the view, becomes one FavoritesMenuCommand that the view
// switches on; the choices that open a dialog come back as a FavoritesMenuChoice that the view
// defers until its current update has finished and then checks with
// favorites_menu_choice_current.
//
// What the favorites view calls, and when:
// - a click on `favorite-add`: build_favorites_add_menu, opened at the pointer with empty text
//   as the menu target;
// - a right press on a row (after the row was made current) or on a sidebar folder:
//   build_favorite_row_menu over favorite_row_menu_facts of the row's favorite in the tree
//   items map (no menu when the id is not there);
// - the popup's choice, once the view has found the menu current (same session, target still
//   set), taken the target, closed the popup and released the input route, and only while the
//   page is active: favorites_menu_command, then the command's effect;
// - the deferred step of a DeferDialog command: favorites_menu_choice_current with the view's
//   values of that moment, then the dialog of the choice;
// (A click on a hover-action chip `favorite-hover-<action>` goes to
// toggle_favorite_hover_action of favorites_row_pieces.h.)
//
// Entry ids: "add-clipboard", "add-text", "add-files", "add-directories", "add-link",
// "new-folder", "add-action", "undo-drag" (Add menu); "paste", "copy-only", "edit", "delete",
// "rename", "move", "open-panel", "reveal-file", "reveal-folder", "open-file", "undo-drag" (row
// menu); and the layout choices "layout-list", "layout-tree", "layout-sidebar-tree", "layout-pure-list".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_item_views.h"
#include "core/util/json.h"
#include "ui/context_menu/context_menu_lines.h"
#include "ui/lists/list_appearance.h"
#include "uikit/input_events.h"

namespace qm {

// The undo id of the last drag's result: its "undoId" member when the result is an object and
// that member is a JSON string; none otherwise (a number, say).
std::optional<std::string> favorite_drag_undo_id(const std::optional<Json>& last_drag_result);

// The Add menu: "Add from clipboard", "Add text", a separator, "Add files", "Add directories",
// "Add current browser URL", a separator, "New favorite folder", a separator, "Add action",
// and with `undo_available` a separator and "Undo drag". No entry is danger or quick.
std::vector<ContextMenuLine> build_favorites_add_menu(bool undo_available, bool chinese);

// What the row menu shows for one favorite.
struct FavoriteRowMenuFacts {
    bool is_folder = false;
    bool has_file_paths = false;
    bool undo_available = false;

    bool operator==(const FavoriteRowMenuFacts&) const = default;
};
FavoriteRowMenuFacts favorite_row_menu_facts(const FavorItemDto& item, bool undo_available);

// The row menu, without separators: paste and copy (items only), edit and remove, as quick
// entries (remove in the danger colour); rename and move; open in panel (folders only); reveal
// file and reveal folder as quick entries and open file (with file paths); undo drag (with an
// undo available).
std::vector<ContextMenuLine> build_favorite_row_menu(const FavoriteRowMenuFacts& facts,
                                                     bool chinese);

// The dialog a deferred menu choice opens.
enum class FavoriteMenuDialog : std::uint8_t {
    Move,          // the move dialog for the target
    NewFolder,     // the new-folder dialog
    Delete,        // delete_favorite on the target (a folder with content asks first)
    Rename,        // the rename preparation for the target (it reads the title and revision)
    AddText,       // the add-text dialog, one favorite for the whole text
    AddBatchText,  // the add-text dialog, one favorite per line
};

// The choice the view defers: the dialog, the favorite the menu was opened for, the window it
// was opened in and the view's generations when the choice was made.
struct FavoritesMenuChoice {
    FavoriteMenuDialog dialog = FavoriteMenuDialog::AddText;
    std::string target;
    std::uint64_t window_id = 0;
    std::uint64_t interaction_generation = 0;
    std::uint64_t rows_generation = 0;
    std::uint64_t dialog_generation = 0;

    bool operator==(const FavoritesMenuChoice&) const = default;
};

// The view's values when the deferred step runs.
struct FavoritesMenuChoiceNow {
    bool page_active = false;
    std::uint64_t window_id = 0;
    std::uint64_t interaction_generation = 0;
    std::uint64_t rows_generation = 0;
    std::uint64_t dialog_generation = 0;
};

// Whether the deferred choice still applies: the page is active, the view is in the same window
// and none of the three generations moved (a reload, a dialog opened or closed, or a new
// interaction in between cancels it).
bool favorites_menu_choice_current(const FavoritesMenuChoice& choice,
                                   const FavoritesMenuChoiceNow& now);

// What the view reads when a chosen id is dispatched.
struct FavoritesMenuInput {
    std::string target;                           // the taken menu target ("" for the Add menu)
    std::optional<std::string> active_folder_id;  // none at the top level
    bool busy = false;
    // The target's row in the tree items map; null when it is not there.
    const FavorItemDto* target_item = nullptr;
    std::optional<std::string> undo_id;  // favorite_drag_undo_id of the last drag result
    // The view's window and generations at the choice, for a deferred dialog.
    std::uint64_t window_id = 0;
    std::uint64_t interaction_generation = 0;
    std::uint64_t rows_generation = 0;
    std::uint64_t dialog_generation = 0;
    bool chinese = false;
};

// What a chosen entry makes the view do.
struct FavoritesMenuCommand {
    enum class Kind : std::uint8_t {
        None,             // an unknown id, or nothing to act on
        EmitEdit,         // FavoritesViewEvent::Edit(target)
        EmitOpenPanel,    // FavoritesViewEvent::OpenPanel(target)
        Paste,            // paste_favorite(target) with the local paste request
        CopyOnly,         // copy_favorite_only(target) with the local paste request
        AddLink,          // add_favorite_link(folder_id)
        AddClipboard,     // collect_clipboard_to_favorites(folder_id)
        AddPaths,         // tell the host a modal is open, then add_favorite_paths(folder_id, key)
        UndoDrag,         // start_drag_undo(undo_id)
        OpenPath,         // open_favorite_path(path, key)
        AddActionNotice,  // notice := notice, FavoritesViewEvent::OpenPanel(""), redraw
        SetLayout,        // layout := layout, view-state save, redraw
        DeferDialog,      // defer the choice; on its turn favorites_menu_choice_current decides
    };
    Kind kind = Kind::None;
    std::string target;                         // EmitEdit, EmitOpenPanel, Paste, CopyOnly
    std::optional<std::string> folder_id;       // AddLink, AddClipboard, AddPaths
    std::string key;                            // AddPaths, OpenPath: the chosen id
    std::string path;                           // OpenPath
    std::string undo_id;                        // UndoDrag
    std::string notice;                         // AddActionNotice
    std::uint8_t layout = 0;                    // SetLayout: 0 list with sidebar .. 3 pure list
    std::optional<FavoritesMenuChoice> choice;  // DeferDialog

    bool operator==(const FavoritesMenuCommand&) const = default;
};

// The command of a chosen id. "add-files" and "add-directories" do nothing while the view is
// busy (a picker may be open). "open-file", "reveal-file" and "reveal-folder" need the target in
// the tree items map with a file path: the first one as it is stored, and for "reveal-folder"
// its parent folder (the path itself when it has none) as UTF-8 text with U+FFFD for any byte
// that is not UTF-8.
FavoritesMenuCommand favorites_menu_command(std::string_view id, const FavoritesMenuInput& input);

// The notice of "add-action".
std::string favorites_add_action_notice(bool chinese);

// The layout code of a layout menu id: "layout-list" 0, "layout-tree" 1,
// "layout-sidebar-tree" 2, "layout-pure-list" 3.
std::optional<std::uint8_t> favorites_layout_for_menu_id(std::string_view id);

}  // namespace qm
