#pragma once
// The one command dispatcher of the panel's menus (the item menu and the add menu): the popup
// hands it the menu's token and the chosen entry's id; it ends the menu (target taken, hover
// previews allowed again, popup hidden, the host's input route given back) and, only when the
// route was still the menu's and the panel still shows the same presentation, turns the id into
// one of the panel's operations.
//
// The operations themselves belong to the panel's command runner, dialogs, page loading,
// selection and drag undo; the menus reach them through PanelMenuActions, which the panel's
// composition fills in once. A handler left empty is an operation this process does not have:
// choosing its entry puts "<operation> is not available in this process." on the notice. An
// empty query reads as false (nothing of the kind is open or held).
//
// UI thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// An operation the menus start on the panel view.
template <class... Args>
using PanelMenuAction =
    std::function<void(PanelWindow&, Args..., uikit::Window&, uikit::Context<PanelWindow>&)>;
// A question the menus ask of the panel view.
using PanelMenuQuery = std::function<bool(const PanelWindow&, const uikit::App&)>;

// What the menus need of the panel's other pieces.
struct PanelMenuActions {
    // --- Asked before a menu opens or is built
    // A dialog of the panel is open.
    PanelMenuQuery dialog_open;
    // The embedded settings page is shown.
    PanelMenuQuery settings_shown;
    // The panel holds the undo record of its last drag organisation.
    PanelMenuQuery has_undo_record;

    // --- Started by a right click on an item
    // Selects the visible item at the index alone (neither range nor toggle).
    PanelMenuAction<std::size_t> select_item_alone;

    // --- Started by a chosen entry
    // Pastes the favorites (never folders) into the application the panel works for.
    PanelMenuAction<std::vector<std::string>> paste_items;
    // Puts the favorites (never folders) on the clipboard.
    PanelMenuAction<std::vector<std::string>> copy_items;
    // Opens the path with its default program.
    PanelMenuAction<std::string> open_path;
    // Shows the path selected in the file manager.
    PanelMenuAction<std::string> reveal_path;
    // Opens the dialog of the menu id ("move", "rename", "delete", "add-text",
    // "add-batch-text", "new-folder", "new-root-folder") for the target ids; it runs only while
    // the presentation key is the one given.
    PanelMenuAction<std::string, std::vector<std::string>, PanelPresentationKey> open_dialog;
    // Reloads the page shown.
    PanelMenuAction<> reload_page;
    // Reverts the last drag organisation.
    PanelMenuAction<> undo_drag;
    // Adds the browser tab open now to the folder.
    PanelMenuAction<std::string> add_browser_link;
    // Adds the clipboard's content to the folder, in the way of the option key ("text",
    // "files", "action"; none: the way the content decides).
    PanelMenuAction<std::string, std::optional<std::string>> add_from_clipboard;
    // Tells the host that one of the panel's overlays is open (a file or folder picker follows).
    PanelMenuAction<> report_overlay_open;
    // Picks files ("add-files") or folders ("add-directories") and adds them to the folder; its
    // completion clears the overlay mark and tells the host the overlay closed.
    PanelMenuAction<std::string, std::string> add_paths;
};

// The menu's choice: ignored unless the panel holds a menu with this token. The menu ends
// either way; the command runs only when the host's input route was released for the token and
// the presentation is still current. Paste and copy act on the target's favorites (ids missing
// from the tree count as favorites) and do nothing for folders alone; the open and reveal
// entries use the first target's first file path. The dialog ids are deferred to after the
// current update with all target ids and the presentation key. "add-files" and
// "add-directories" tell the host of the overlay and set the overlay mark before the picker's
// command, and do nothing while a command runs (the runner would not start theirs, and nothing
// would clear the mark). The view is notified.
void dispatch_panel_menu_command(PanelWindow& panel, std::uint64_t token, std::string_view id,
                                 const PanelMenuActions& actions, uikit::Window& window,
                                 uikit::Context<PanelWindow>& cx);

// The first element of the favorite's `filePaths` in the tree's `items` map, when it is a
// non-empty list whose first element is a text; none otherwise.
std::optional<std::string> first_favorite_file_path(const Json& tree, std::string_view item_id);

// Whether the favorite's `filePaths` in the tree's `items` map is a non-empty list.
bool favorite_has_file_paths(const Json& tree, std::string_view item_id);

// Whether the favorite's `isFolder` in the tree's `items` map is true (a missing item is not).
bool favorite_is_folder(const Json& tree, std::string_view item_id);

// The folder "Reveal folder" shows for a file path: its parent folder, or the path itself when
// it has none (a root), as UTF-8 text with U+FFFD for bytes that are not UTF-8.
std::string panel_reveal_folder_path(std::string_view file_path);

// The folder the panel's add commands add to: the page's `currentFavorId` (empty when the page
// has none).
std::string panel_current_folder_id(const PanelWindow& panel);

// The notice of "Action" in the add menu: actions are dragged in from the launcher's panel.
std::string panel_add_action_hint();

}  // namespace qm
