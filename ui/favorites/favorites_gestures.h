#pragma once
// The favorites page's side of an internal content drag, up to the point where the drop
// routing takes over: the press that becomes a drag on a row and the drag value it carries
// (ContentDrag, ui/content_drag/content_drag.h), and what each drag-move handler of the
// page makes of a pointer move (the target under the pointer and the calls the view then
// makes). Nothing here moves or copies a favorite: the drop is handled where the drag ends.
//
// What the favorites view calls, and when:
// - a left press on a row: FavoriteRowDragTracker::press with the row as drawn, and whether
//   a drag may start from it (the view is active and idle and has a drag-routing id); every
//   pointer move while the button is down: move, which says once that the drag starts; then
//   favorites_drag_can_begin (refused: end the gesture at once), build_favorite_content_drag,
//   and the UI kit's active drag with that value; the release (or a cancel) goes to release,
//   which says whether the press had become a drag (then it is no click);
// - the drag-move listener (capture phase, on every pointer move while a ContentDrag is
//   active) of each element that takes a drop, with the values captured when the element was
//   built: favorites_drag_move_steps, then the steps it gives, in their order:
//   drop_into_favorites, hover_favorite_folder_target, sync_favorites_drag_route and
//   track_favorites_drag_hover. Nested elements all run on one move, outer first, so the
//   innermost element under the pointer decides.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/row_drag_tracker.h"
#include "ui/lists/favorites_reconcile.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"

namespace qm {

// Rows may be reordered only without a search text, with the category "All" (0) and with the
// name sort off.
bool favorites_reorder_allowed(std::string_view search_text, std::uint8_t category_filter,
                               bool name_sort);

// The target of a release `y` pixels below the top of a row `height` pixels high whose
// context path is `row_path` (top level first, the row's own id last). None for an empty path,
// a `y` that is not finite or lies outside [0, height], or a height that is not a positive
// normal number. With reordering, a folder row's top and bottom bands of min(height / 3, 10)
// pixels mean before and after it and the rest into it; an item row's upper half means before
// and its lower half after. Without, a folder row means into and an item row nothing. Before
// and after name the row's parent folder and the row; then adjust_drop_after_open_folder.
std::optional<FavoriteDropTarget> favorite_row_drop_target(
    std::span<const std::string> row_path, bool is_folder,
    const std::optional<std::string>& first_child_id, float y, float height, bool reorder_allowed);

// ----- Starting a drag on a row

// A row as the page shows it, for the drag value: its favorite id, context path and title
// with the leading add marker already removed.
struct FavoriteDragRow {
    std::string id;
    std::vector<std::string> path;
    std::string title;

    bool operator==(const FavoriteDragRow&) const = default;
};

// What the drag value of a drag started on a row is made from.
struct FavoriteContentDragInput {
    FavoriteDragRow row;                    // the pressed row
    bool row_alone = false;                 // drag this row even when it is part of a selection
    std::vector<FavoriteDragRow> selected;  // the selected rows, in view order
    std::string drag_revision;              // of the loaded tree
    std::uintptr_t page_token = 0;
    std::uint64_t interaction_generation = 0;
    bool chinese = false;
};

// The drag value: the pressed row alone when `row_alone` is set or its path is not among the
// selected rows' paths, else every selected row; the source is the favorites folder holding
// the pressed row (the id before its last, none at the top level) with the drag revision; the
// label is the one title, or for several the count and "个收藏项" / "favorites".
ContentDrag build_favorite_content_drag(const FavoriteContentDragInput& input);

// What begin_favorites_drag checks before the view takes a drag that started on it.
struct FavoritesDragBeginState {
    bool page_active = false;
    bool busy = false;
    bool load_in_flight = false;
    bool dialog_open = false;
    bool tree_loaded = false;
    std::uint64_t rows_generation = 0;
    std::uint64_t press_rows_generation = 0;  // the rows generation the pressed row was drawn in
};
bool favorites_drag_can_begin(const FavoritesDragBeginState& state);

// The pressed row, as drawn.
struct FavoriteDragPress {
    std::size_t index = 0;
    std::string id;
    std::vector<std::string> path;
    std::uint64_t rows_generation = 0;
    uikit::Bounds bounds;  // the row's bounds when pressed

    bool operator==(const FavoriteDragPress&) const = default;
};

// The drag to start; where in the row the press was is pressed_at less the row's origin (for
// the preview).
using FavoriteDragStart = RowDragStart<FavoriteDragPress>;
// Follows one row press (see RowDragTracker).
using FavoriteRowDragTracker = RowDragTracker<FavoriteDragPress>;

// ----- Drag moves over the page

// The elements of the page that follow a drag, and what their handler captured when the list
// renderer built them.
enum class FavoritesDragElement : std::uint8_t {
    FolderRow,      // a folder row of the folders sidebar ("favorite-folder")
    Row,            // a row of the list or tree
    AllFavorites,   // the sidebar entry "favorite-all"
    UpRow,          // the list row "favorite-up"
    Pane,           // the list pane around the list's scroll region
    ListRegion,     // "favorite-list-scroll-region"
    FoldersRegion,  // "favorite-folders-scroll-region"
};
struct FavoritesDragCapture {
    FavoritesDragElement element = FavoritesDragElement::Row;
    // FolderRow and Row: the row's context path; UpRow: the path of the folder one level up
    // from the shown one (empty for the top level).
    std::vector<std::string> context_path;
    std::optional<std::string> first_child_id;  // FolderRow, Row: of an open folder row
    bool is_folder = false;                     // Row
};

// What the handlers read of the view.
struct FavoritesDragView {
    std::uint8_t layout = 0;  // 0 list with sidebar, 1 tree, 2 sidebar tree, 3 pure list
    std::optional<std::string> active_folder_id;
    std::string search_text;
    bool reorder_allowed = false;          // favorites_reorder_allowed
    std::vector<std::string> folder_path;  // of the loaded data: top level down to the shown folder
    FavoriteContextPath context_path_of;   // favorite_context_path
};

// The calls a move makes, in this order.
struct FavoritesDragMoveSteps {
    // drop_into_favorites(view, payload, path, target, sidebar flag, copy flag)
    struct DropInto {
        std::vector<std::string> path;
        std::optional<FavoriteDropTarget> target;
        bool sidebar = false;
        bool copy = false;

        bool operator==(const DropInto&) const = default;
    };
    // hover_favorite_folder_target(view, payload, path, copy flag)
    struct HoverFolder {
        std::vector<std::string> path;
        bool copy = false;

        bool operator==(const HoverFolder&) const = default;
    };
    std::optional<DropInto> drop_into;
    std::optional<HoverFolder> hover_folder;
    bool sync_route = false;  // sync_favorites_drag_route(view, payload, event, window)
    // track_favorites_drag_hover(view, payload, event, bounds, region flag): the region is the
    // folders sidebar (true) or the list (false).
    std::optional<bool> track_hover_sidebar;

    bool operator==(const FavoritesDragMoveSteps&) const = default;
};

// The folder the list shows, as a path: the top level in the tree layout or without an active
// folder; the loaded folder path when it ends at the active folder; else the active folder's
// context path.
std::vector<std::string> favorites_shown_folder_path(const FavoritesDragView& view);

// One pointer move over an element: none when the pointer lies outside the element's bounds
// (edges inside); else the element's steps. The copy flag is the move's Control key.
std::optional<FavoritesDragMoveSteps> favorites_drag_move_steps(const FavoritesDragCapture& capture,
                                                                uikit::Bounds bounds,
                                                                const uikit::MouseMoveEvent& event,
                                                                const FavoritesDragView& view);

}  // namespace qm
