#pragma once
// The folder column on the left of the panel body: the panel's folders as an indented tree
// (children under their parent, only those of open folders), the folder shown marked, a click
// opening a folder, the icon of a folder with sub-folders opening and closing it, a right click
// offering the folder commands, each folder (but the detached-favorites page) a drag source, and
// the marks of where a dragged item would land.
//
// The column is rebuilt from the navigation rows on every render and keeps nothing of its own:
// the open folders, the scroll position and the click gate live in the panel's records, so
// hiding the column and showing it again restores it. Element ids: the column "panel-folders",
// each row "panel-nav:" + its key (the row's id path as compact JSON, ["a","b"]), each row's
// icon holder "panel-nav-toggle:" + the key.
//
// Opening a folder, the menu at the pointer and the drag start, drag-over and drop are other
// parts of the panel: they come in as PanelSidebarHandlers. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ui/content_drag/content_drag.h"
#include "ui/context_menu/context_menu_lines.h"
#include "ui/panel/panel_menus.h"
#include "ui/panel/panel_page_records.h"
#include "ui/panel/panel_window.h"
#include "uikit/div.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/window.h"

namespace qm {

// The column's width: a quarter of the window's logical width when the panel's geometry is
// known, else 105; within 96..120.
float panel_folder_column_width(const PanelWindow& panel);
// The row key: the path as compact JSON text.
std::string panel_nav_row_key(std::span<const std::string> path);
// The folder the panel shows: its folder id, else its favorite id.
std::string panel_shown_folder_id(const PanelWindow& panel);
// The first visible child of row `index`: when the row is open and the next row is its direct
// child, that child's id.
std::optional<std::string> panel_nav_first_visible_child(std::span<const PanelNavRow> rows,
                                                         std::size_t index,
                                                         const std::set<std::string>& expanded);
// Whether clicks on the column count now: no content drag is handled and the click suppression
// deadline (if any) has passed.
bool panel_folder_clicks_open(const PanelWindow& panel, uikit::Instant now);

// The row menu's entries (in the UI language): Edit (rename), a separator, Add favorite folder
// (new-folder) and Add root favorite folder (new-root-folder) grouped, a separator, and Remove
// (delete), grouped and marked dangerous.
std::vector<PanelMenuEntry> panel_folder_row_menu();
// The column menu's entries: Add favorite folder and Add root favorite folder, grouped.
std::vector<PanelMenuEntry> panel_folder_column_menu();

// What a row's drag-over and drop handlers are told about the row.
struct PanelNavDropSite {
    std::string id;
    std::vector<std::string> path;
    std::optional<std::string> parent_id;
    std::optional<std::string> first_visible_child;
    bool detached = false;  // the detached-favorites page, which never takes a drop
};

// What the column hands to the rest of the panel. A handler left empty is not called.
struct PanelSidebarHandlers {
    using Cx = uikit::Context<PanelWindow>;

    // navigate_panel_folder with the row's root id and id.
    std::function<void(PanelWindow&, const std::string& root_id, const std::string& folder_id,
                       uikit::Window&, Cx&)>
        navigate_folder;
    // The panel menu at the pointer, for the target ids, with the entries.
    std::function<void(PanelWindow&, std::vector<std::string> target_ids,
                       std::vector<PanelMenuEntry> entries, uikit::Window&, Cx&)>
        open_menu;
    // The drag start: puts the drag code's press and drag handling on the row, with the row's
    // payload. Not called for the detached-favorites page.
    std::function<void(uikit::Div& row, ContentDrag payload)> attach_drag;
    // Drag-over and drop of a content drag on the column (outside the rows as well).
    std::function<void(PanelWindow&, const uikit::DragMoveEvent<ContentDrag>&, uikit::Window&, Cx&)>
        column_drag_move;
    std::function<void(PanelWindow&, const ContentDrag&, uikit::Window&, Cx&)> column_drop;
    // Drag-over and drop on one row.
    std::function<void(PanelWindow&, const uikit::DragMoveEvent<ContentDrag>&,
                       const PanelNavDropSite&, uikit::Window&, Cx&)>
        row_drag_move;
    std::function<void(PanelWindow&, const ContentDrag&, const PanelNavDropSite&, uikit::Window&,
                       Cx&)>
        row_drop;
    // The drop target the panel shows, if any.
    std::function<std::optional<FavoriteDropTarget>(const PanelWindow&)> shown_drop_target;
};

// Opens the row's folder (a click on it): nothing while the click gate is shut; else the
// navigation path becomes the row's, the search input is emptied and the folder navigated to.
void open_panel_nav_row(PanelWindow& panel, const PanelNavRow& row,
                        const PanelSidebarHandlers& handlers, uikit::Window& window,
                        uikit::Context<PanelWindow>& cx);
// Opens or closes the row's folder in the column (a click on the icon of a folder with
// sub-folders): nothing while the click gate is shut.
void toggle_panel_nav_row(PanelWindow& panel, const PanelNavRow& row,
                          uikit::Context<PanelWindow>& cx);

// The folder column for the navigation rows.
uikit::Div render_panel_folder_column(PanelWindow& panel, std::span<const PanelNavRow> rows,
                                      const PanelSidebarHandlers& handlers, uikit::Window& window,
                                      uikit::Context<PanelWindow>& cx);

}  // namespace qm
