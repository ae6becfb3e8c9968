#pragma once
// Where a drop on the panel would land while a content drag moves over it. The folder column,
// its rows, the back button, the item area and each tile carry a drag-move handler that proposes
// a candidate from where the pointer is in its element; one shared step validates it
// (panel_drop_allowed over the favorites tree), keeps the shown target that the highlights and
// insertion markers draw and the last proposed one that a drop commits, and publishes the shown
// target to the cross-window drag route table so that a drop arriving by any path lands in the
// same place. The handlers also arm the edge scrolling of the two lists and the spring-loaded
// opening of folders.
//
// Every drag-move handler gets every pointer move of the drag and first checks that the pointer
// lies inside its element (edges included); an enclosing element's handler runs before the ones
// inside it, so the innermost candidate stands. The panel is redrawn only when the shown target
// changes. UI thread only.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/content_drag/content_drag.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_drag_state.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/drag_drop.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

// Top speed of the edge scroll (px/s) and the largest edge zone (px).
inline constexpr float kPanelAutoScrollSpeed = 420;
inline constexpr float kPanelAutoScrollZone = 28;

// ----- The drop acceptance over the favorites tree

// Equal when the folders, the anchors and the placements are (two absent count as equal).
bool panel_drop_target_eq(const std::optional<PanelDropTarget>& a,
                          const std::optional<PanelDropTarget>& b);

// Whether the tree takes the drag at the target (`copy`: Control held): the drag carries items;
// a target folder is a folder of the tree and never the detached pseudo-folder; before and after
// need an anchor; history rows go only into a folder; a move is never anchored at a dragged
// item; every dragged favorite is in the tree and none holds the target folder (or is it); the
// top level takes only folders.
bool panel_drop_allowed(const Json& tree, const ContentDrag& drag, const PanelDropTarget& target,
                        bool copy);

// Adds to `ids` every id reachable below the favorite through its tree item's `children`, depth
// first; an id already in the set is not descended into again. The favorite itself is not added.
void collect_descendant_ids(const Json& tree, const std::string& id, std::set<std::string>& ids);

// Whether the folder shown may be reordered: no search text, the page does not refuse it
// (`canReorderChildren` false) and it is not the detached pseudo-folder.
bool panel_can_reorder_children(const PanelWindow& panel);

// ----- The shared step

// Validates and stores the candidate of a pointer move (`copy`: its Control key): ignored while
// the presentation is not current, a command is in flight, the page loads or the gesture ended.
// The handling begins (again); the candidate becomes the last hover target; the target path
// follows its folder; a refused candidate shows nothing; the view is redrawn when the shown
// target changed.
void update_panel_drop_target(PanelWindow& panel, const ContentDrag& drag,
                              std::optional<PanelDropTarget> candidate, bool copy,
                              uikit::Window& window, const PanelDragHandlers& handlers);

// Republishes the window's drag route: removed, then set again for the shown target with the
// hot rectangle (window coordinates) and armed for the system drop path, only while the gesture
// is live, the presentation current, no command in flight and the page not loading.
void publish_panel_drop_route(PanelWindow& panel, const ContentDrag& drag, uikit::Bounds hot_rect,
                              uikit::Window& window);

// ----- Edge scrolling

// The edge scroll speed for a pointer at `y` over a list whose top is `top` and height
// `height`: negative in the top zone, positive in the bottom one, growing linearly to 420 px/s
// at the edge; none (stopped) in the middle, outside the list and for a list without height.
std::optional<float> panel_auto_scroll_speed(float top, float height, float y);

// Arms or stops the edge scroll of `list` for a pointer at `y` over its bounds. A scroll of the
// same list already running keeps its last step.
void arm_panel_auto_scroll(PanelWindow& panel, PanelScrollList list, uikit::Bounds bounds, float y,
                           PanelClock::time_point now);

// ----- The candidates

// A row of the folder column as the drag sees it.
struct PanelFolderRowSite {
    std::string id;
    std::string root_id;
    std::vector<std::string> path;
    std::optional<std::string> parent_id;
    std::optional<std::string> first_visible_child;
};

// The row's candidate for a pointer `offset` px below its top, the row `height` px high: before
// and after the row in bands of a third of its height (at most 10 px), into it in between, into
// it alone while searching; "after" an open folder becomes before its first child inside it.
std::optional<PanelDropTarget> panel_folder_row_candidate(const PanelFolderRowSite& row,
                                                          float offset, float height,
                                                          bool searching);

// A tile as the drag sees it.
struct PanelTileSite {
    std::string item_id;
    // The folder shown (the tile's parent).
    std::string folder_id;
    std::string favorite_id;
    bool is_folder = false;
    // Tiles laid out as rows: the axis is vertical, else horizontal.
    bool rows = false;
};

// The tile's candidate for a pointer `offset` px from its start along the axis, the tile
// `extent` px long: with reordering, a folder tile takes before and after in edge bands (a third,
// at most 10 px) and into in between, another tile before and after by halves; without, only a
// folder tile takes a drop, into it.
std::optional<PanelDropTarget> panel_tile_candidate(const PanelTileSite& tile, float offset,
                                                    float extent, bool can_reorder);

// The part of an element that a drop route names: the band of the shown placement along the
// axis (`zone` px at the start for before, at the end for after, the rest for into).
uikit::Bounds panel_drop_band(uikit::Bounds bounds, bool vertical, float zone,
                              DropPlacement placement);

// ----- The drag-move handlers (each does nothing when the pointer is outside its bounds)

// The folder column: its edge scroll and the top level (no folder, no anchor, into).
void panel_folder_column_drag_move(PanelWindow& panel,
                                   const uikit::DragMoveEvent<ContentDrag>& move,
                                   uikit::Window& window, const PanelDragHandlers& handlers);
// A row of the folder column; a drop into it expands it when the pointer rests there.
void panel_folder_row_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                                const PanelFolderRowSite& row, uikit::Window& window,
                                const PanelDragHandlers& handlers);
// The back button (only while the page says `canGoBack`); resting there opens the back target.
void panel_back_button_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                                 uikit::Window& window, const PanelDragHandlers& handlers);
// The item area: the item list's edge scroll over `list_viewport` (its last measured bounds)
// and a drop into the folder shown.
void panel_item_area_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                               uikit::Bounds list_viewport, uikit::Window& window,
                               const PanelDragHandlers& handlers);
// A tile; resting on a folder tile's middle opens the folder.
void panel_tile_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                          const PanelTileSite& tile, uikit::Window& window,
                          const PanelDragHandlers& handlers);

// ----- The drops of the folder column

// A row: the last hover target when it is anchored at the row or goes into it.
std::optional<PanelDropTarget> panel_folder_row_drop_target(
    const std::optional<PanelDropTarget>& last, const std::string& row_id);
// The column outside its rows: the last hover target when it has neither folder nor anchor.
std::optional<PanelDropTarget> panel_folder_column_drop_target(
    const std::optional<PanelDropTarget>& last);

}  // namespace qm
