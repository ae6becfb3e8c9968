#pragma once
// Running the favorite panel's items: a tile clicked, Enter on the keyboard cursor (pressed on
// the panel or routed by the host's keyboard hook) or Enter in the search field runs the item;
// the core decides what that means (enter a folder, open a file, run an action, copy it or paste
// it into the window that had focus before the panel). Before anything starts, the paste target
// is resolved on the UI thread (resolve_panel_paste_target): not strictly for an activation and
// a copy, strictly for a paste, whose failure text is shown even while a command runs. The
// command itself goes through the runner of panel_commands.h.
//
// Also the removal of items: folders with contents are confirmed in the RemoveFolders dialog
// first, everything else is deleted at once.
//
// What the panel calls:
// - a counting tile click (after its own checks): select the item, then activate_panel_item
//   with the row and no route request;
// - Enter (native, or routed with its request), and Enter in the search field after the focus
//   moved to the panel: activate_cursor_item;
// - the item menu's "paste" / "copy-only", the selection bar, Ctrl+C:
//   paste_selected_panel_items / copy_selected_panel_items with the ids that are not folders;
// - the menu's "delete" (through open_panel_menu_dialog), the selection bar's delete, Delete:
//   remove_panel_items.

#include <optional>
#include <string>
#include <vector>

#include "core/surface/surface_queue.h"
#include "core/util/json.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

void activate_panel_item(PanelWindow& panel, const Json& row,
                         std::optional<SurfaceRequestEnvelope> route_request, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx);

// The visible item at the keyboard cursor; nothing without a cursor or past the visible items.
void activate_cursor_item(PanelWindow& panel, std::optional<SurfaceRequestEnvelope> route_request,
                          uikit::Window& window, uikit::Context<PanelWindow>& cx);

void paste_selected_panel_items(PanelWindow& panel, std::vector<std::string> item_ids,
                                uikit::Window& window, uikit::Context<PanelWindow>& cx);

void copy_selected_panel_items(PanelWindow& panel, std::vector<std::string> item_ids,
                               uikit::Window& window, uikit::Context<PanelWindow>& cx);

void remove_panel_items(PanelWindow& panel, std::vector<std::string> item_ids,
                        uikit::Window& window, uikit::Context<PanelWindow>& cx);

}  // namespace qm
