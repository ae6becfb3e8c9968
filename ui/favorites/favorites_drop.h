#pragma once
// The favorites page's side of an internal drag (ContentDrag) while the pointer is over the
// page: pointer moves over rows, sidebar folders and the up row become a drop location with an
// insertion marker; locations that cannot take the dragged items are refused (the top level
// with a visible reason); the list scrolls while the pointer rests near its top or bottom edge;
// folders open when the pointer rests on them; a drop is accepted and handed to the drag worker
// (favorites_drag_workers.h); and the drag is offered to the system drag when the pointer leaves
// the window with the button still down. Moves forwarded from another window are treated as
// real ones.
//
// What the page's elements call, and when (their handlers act through the view's weak handle):
// - the drag-move handler of rows, sidebar folder entries (with "All favorites") and the up
//   row: update_favorites_drop_target with the element's context path and the location under
//   the pointer (favorite_row_drop_target), then register_favorites_drop_route;
// - the drag-move handler of the list's scroll region and of the main column:
//   set_favorites_drop_folder with the folder on display, then register_favorites_drop_route;
//   the list's and the sidebar's scroll regions also auto_scroll_favorites_drag;
// - the drop handler of the same elements: accept_favorites_drop;
// - the page's capture-phase pointer-move listener, every frame: start_favorites_system_drag;
// the page render reaches all of these through attach_favorites_drop_handlers and
// favorite_row_drag_attach, and draws what favorites_page_drop_marks gives;
// - sync_favorites_page on every update: settle_drag_navigation.
//
// UI thread only. The gesture's finished state is the one value shared with other windows: the
// compare-and-swap of a drop decides which window took the drag.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ui/content_drag/content_drag.h"
#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorites_page_render.h"
#include "ui/favorites/favorites_view.h"
#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"

namespace qm {

// Fixed values of the in-window drag.
inline constexpr float kFavoritesDragEdgeZone = 24;
inline constexpr float kFavoritesAutoScrollStep = 16;
inline constexpr std::chrono::milliseconds kFavoritesAutoScrollMinInterval{35};
inline constexpr std::chrono::milliseconds kFavoritesAutoScrollPeriod{45};
inline constexpr std::chrono::milliseconds kFavoritesHoverOpenDelay{450};
inline constexpr std::chrono::milliseconds kFavoritesListNavigationDelay{650};
inline constexpr std::chrono::milliseconds kFavoritesDropClickSuppression{250};
inline constexpr std::chrono::milliseconds kFavoritesDragClickSuppression{200};
inline constexpr std::size_t kFavoritesTreePageRows = 100;

// The refusal shown while a drop on the top level would take items that are no folders.
std::string root_drop_refusal_text();

// ----- The decisions, over what they read of the view

// What the drop checks read of the view.
struct FavoritesDropFacts {
    const FavoriteTree* tree = nullptr;              // the loaded tree
    const FavoriteChildrenById* children = nullptr;  // its child index
    bool page_active = false;
    bool busy = false;
    bool load_in_flight = false;
    bool dialog_open = false;
};
FavoritesDropFacts favorites_drop_facts(NativeFavoritesView& view);

// Whether a drop on the top level is refused: a target without a folder takes only folders
// (ids the tree does not hold are skipped), next to a folder; history items never.
bool root_drop_refused(const FavoritesDropFacts& facts, const ContentDrag& drag,
                       const FavoriteDropTarget& target);
// Whether the dragged items may be dropped at `target` now: the gesture is live, the page
// active and idle, the target folder exists, the top level is not refused, a drag of
// favorites was drawn from the tree that is loaded now, and no folder would go into itself
// (or, for a move, next to itself).
bool drop_allowed_here(const FavoritesDropFacts& facts, const ContentDrag& drag,
                       const FavoriteDropTarget& target, bool copy);
// Whether `folder` is one of the dragged favorites or lies inside one.
bool target_inside_dragged(const FavoritesDropFacts& facts, const ContentDrag& drag,
                           const std::string& folder);

bool root_drop_refused(NativeFavoritesView& view, const ContentDrag& drag,
                       const FavoriteDropTarget& target);
bool drop_allowed_here(NativeFavoritesView& view, const ContentDrag& drag,
                       const FavoriteDropTarget& target, bool copy);

// ----- The handlers

// Drag-move step of rows, sidebar folder entries and the up row. `sidebar` is true for the
// sidebar's entries; `copy` is the move's Control key.
void update_favorites_drop_target(NativeFavoritesView& view, const ContentDrag& drag,
                                  const FavoriteIdPath& context_path,
                                  std::optional<FavoriteDropTarget> target, bool sidebar, bool copy,
                                  uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
// Drag-move step of the list's scroll region and of the main column: a drop there goes into
// the folder at `path` (the folder on display).
void set_favorites_drop_folder(NativeFavoritesView& view, const ContentDrag& drag,
                               const FavoriteIdPath& path, bool copy);
// Publishes the indicated location to the window's drag route (or takes the route down when
// there is none); `element_bounds` are those of the element that handled the move.
void register_favorites_drop_route(NativeFavoritesView& view, const ContentDrag& drag,
                                   uikit::Bounds element_bounds, uikit::Window& window);
// Drag-move step of the list's (sidebar false) and the folder sidebar's (true) scroll region.
void auto_scroll_favorites_drag(NativeFavoritesView& view, const ContentDrag& drag,
                                const uikit::MouseMoveEvent& event, uikit::Bounds region,
                                bool sidebar, uikit::Window& window,
                                uikit::Context<NativeFavoritesView>& cx);
// Drop step of the same elements; `copy` is the window's Control key at the drop.
void accept_favorites_drop(NativeFavoritesView& view, const ContentDrag& drag,
                           const FavoriteIdPath& context_path, bool copy, uikit::Window& window,
                           uikit::Context<NativeFavoritesView>& cx);
// The page's capture-phase pointer-move listener.
void start_favorites_system_drag(NativeFavoritesView& view, const uikit::MouseMoveEvent& event,
                                 uikit::DispatchPhase phase, uikit::Window& window,
                                 uikit::Context<NativeFavoritesView>& cx);
// Puts back the navigation a drag changed by hovering, once that drag ended without a drop.
void settle_drag_navigation(NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx);

// Shows the current folder from the loaded tree with `row_count` rows, the first selected.
void show_folder_from_tree(NativeFavoritesView& view, std::size_t row_count);

// ----- The page's elements

// Where a drop on the row at `context_path` would go, while it is the indicated location.
std::optional<DropPlacement> favorite_row_drop_placement(const NativeFavoritesView& view,
                                                         const FavoriteIdPath& context_path);
// The press, drag start, drag-move and drop handlers of a row (FavoriteRowHandlers::attach_drag).
std::function<void(uikit::Div& row)> favorite_row_drag_attach(
    const FavoriteRowRender& row, uikit::Context<NativeFavoritesView>& cx);

// ----- The drag state of the view

// A drag that started on a row of this view: taken while the page is active and idle, the
// rows were not reloaded since the press and a tree is loaded; otherwise the gesture is ended.
void begin_favorites_drag(NativeFavoritesView& view, const ContentDrag& drag,
                          std::uint64_t press_rows_generation,
                          uikit::Context<NativeFavoritesView>& cx);
// Ends the view's drag: the route goes, a live gesture of this view ends, the hover navigation
// settles, every drop location and the edge scrolling are dropped, clicks wait 200 ms.
void clear_favorites_drag_state(NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx);
// Whether a drag of this view (the pending one, or the one kept while folders are open by
// hovering) is still live.
bool favorites_drag_live(const NativeFavoritesView& view);

}  // namespace qm
