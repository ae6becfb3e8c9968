#pragma once
// How the panel's parts reach one another: the handler sets each part takes (the drag's, the
// key navigation's, the tiles', the folder column's, the menus', the commands'), filled once
// with the operations of the other parts, and the small steps the render and the frame step
// share (the overlays in the way, the click gate, the drag's press tracking and drop sites, the
// drag hint, the list's rows and scroll).

#include <optional>
#include <string>
#include <vector>

#include "ui/panel/panel_command_state.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_menu_dispatch.h"
#include "ui/panel/panel_navigation.h"
#include "ui/panel/panel_page_loading.h"
#include "ui/panel/panel_sidebar.h"
#include "ui/panel/panel_tiles.h"
#include "ui/panel/panel_window.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {

// --- The handler sets
const PanelDragHandlers& panel_drag_handlers();
const PanelNavigationHandlers& panel_navigation_handlers();
const PanelTileHandlers& panel_tile_handlers();
const PanelSidebarHandlers& panel_sidebar_handlers();
const PanelMenuActions& panel_menu_actions();
PanelCommandHandlers panel_command_handlers();

// --- Facts of the view
// The dialog and the settings page, as navigation and keys take them.
PanelOverlayState panel_overlays(const PanelWindow& panel);
// Item and folder clicks count: no drag is handled and the click suppression after a drag ended.
bool panel_clicks_allowed(const PanelWindow& panel);
// Nothing stands in the way of a reload: no command, load, drag, dialog or settings page.
bool idle_for_reload(const PanelWindow& panel);
// The drop target the panel marks: the one of its own drag, else the folder under a drag of
// another program.
std::optional<FavoriteDropTarget> panel_marked_drop_target(const PanelWindow& panel);
// The folder column's rows of the page's layout and the panel's open folders.
std::vector<PanelNavRow> panel_sidebar_rows(const PanelWindow& panel);

// --- Steps
// Asks the host to hide the panel.
void hide_panel_through_host(PanelWindow& panel);
// The undo of the last drag organisation through the command runner.
void undo_panel_drag(PanelWindow& panel, uikit::Window& window, uikit::Context<PanelWindow>& cx);
// The visible items broken into rows again for the window's width and the folder column.
void reconcile_panel_list_rows(PanelWindow& panel, uikit::Window& window,
                               uikit::Context<PanelWindow>& cx);
// The item list's or the folder column's scroll moved by `step` pixels towards its end.
void scroll_panel_list(PanelWindow& panel, PanelScrollList list, float step);
// Where the item list is scrolled to.
PanelListScroll panel_list_scroll(const PanelWindow& panel);

// A tile's picture read off the UI thread and stored when the item is still the same.
void start_panel_item_image_load(PanelWindow& panel, const std::string& item_id,
                                 const std::string& icon, uikit::Context<PanelWindow>& cx);

// --- The drag over the panel
// The drag hint's facts: nothing can be dropped where the pointer is; the folder a drop lands
// in (none: the top level); the drag carries history items; Control copies.
bool panel_drop_refused(const PanelWindow& panel);
std::optional<std::string> panel_drop_hint_folder(const PanelWindow& panel);
bool panel_drag_from_history(const PanelWindow& panel);
bool panel_drag_copies(const uikit::Window& window);
// A drop would land in the folder shown (the item area is highlighted).
bool panel_drop_over_shown_folder(const PanelWindow& panel);
// The drop sites of the back button and the item area.
void attach_panel_back_drop_target(uikit::Div& back, PanelWindow& panel,
                                   uikit::Context<PanelWindow>& cx);
void attach_panel_contents_drop_target(uikit::Div& contents, PanelWindow& panel,
                                       uikit::Context<PanelWindow>& cx);
// The root element's content-drag move: the hand-off to other windows and the system drag.
void attach_panel_root_drag_tracking(uikit::Div& root, PanelWindow& panel,
                                     uikit::Context<PanelWindow>& cx);
// The window-level listeners of every frame: the panel takes part in the drag routing, presses
// on tiles and folder rows become drags on moves, releases go to the window under the pointer.
uikit::AnyElement panel_window_listeners(PanelWindow& panel, uikit::Context<PanelWindow>& cx);

}  // namespace qm
