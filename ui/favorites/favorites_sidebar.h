#pragma once
// The folder sidebar of the favorites page: the left column of the sidebar layouts, a
// fixed-width scrolling list with the "All" entry on top and the folders of the tree below it,
// indented by depth, each with an expand toggle while it has sub-folders. A click opens the
// folder as the current folder; the toggle opens or closes it in the sidebar. The column also
// takes drops of dragged favorites: every element that does hands itself to the drop code's
// attach callback with what it stands for (FavoritesDropSite), and the folder rows hand
// themselves to the drag code's attach callback so that they can be dragged.
//
// The rows come from the tree (compute_favorites_sidebar_rows); the element is drawn from a
// plain record and a record of callbacks (render_favorites_sidebar), so that the page and the
// tests each fill in their part. Nothing here keeps state: the scroll handle, the overlay
// scrollbar's state and the smooth wheel's state belong to the page. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/favorites/favorites_data.h"
#include "ui/favorites/favorites_gestures.h"
#include "ui/favorites/favorites_tree.h"
#include "ui/favorites/favorites_view_state.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/scroll_handle.h"

namespace qm {

// --- drop sites ------------------------------------------------------------------------------

// The elements of the favorites page that take a drop of dragged favorites.
enum class FavoritesDropSiteKind : std::uint8_t {
    Page,           // the page's root (the drag leaving the page)
    ReleaseLayer,   // the invisible layer that follows a release anywhere in the window
    PressLayer,     // the invisible layer that sees a left press anywhere in the window
    MainColumn,     // the main column: a drop into the folder shown
    ListRegion,     // the list region: edge auto-scroll, a drop into the folder shown
    UpRow,          // the up row: a drop into the parent folder
    SidebarRegion,  // the sidebar's region: edge auto-scroll
    SidebarAll,     // the sidebar's All row: a drop into the root
    SidebarFolder,  // a sidebar folder row: before, into or after the folder
};

// What one drop-taking element stands for.
struct FavoritesDropSite {
    FavoritesDropSiteKind kind = FavoritesDropSiteKind::Page;
    // The folder the element stands for, root first (empty: the root): the folder shown for the
    // main column and the list region, the parent for the up row, the folder of a sidebar row.
    FavoriteIdPath path;
    // A sidebar folder row: its folder's id, and the id of its first child when the folder is
    // open and the next sidebar row is that child (a drop "after" it then goes inside).
    std::string folder_id;
    std::optional<std::string> first_child_id;
    std::size_t index = 0;  // a sidebar folder row's index among the sidebar rows
};

// Lets the drop code put its drag-move and drop handlers on `element`.
using FavoritesDropAttach = std::function<void(uikit::Div& element, const FavoritesDropSite&)>;

// The target a drag currently indicates: the row's path (empty: the root) and the placement.
struct FavoriteIndicatedTarget {
    FavoriteIdPath row_path;
    DropPlacement placement = DropPlacement::Into;

    bool operator==(const FavoriteIndicatedTarget&) const = default;
};

// --- rows ------------------------------------------------------------------------------------

// One visible folder of the sidebar, in display order.
struct FavoritesSidebarRow {
    std::string id;
    std::string title;  // the folder's title without its add marker
    FavoriteIdPath path;
    std::uint64_t depth = 0;  // folders among the row's ancestors
    bool expanded = false;    // the path is open in the sidebar
    bool has_child_folders = false;

    bool operator==(const FavoritesSidebarRow&) const = default;
};

// The tree flattened with the sidebar's open paths (at most 20000 rows and 100000 visits, items
// never opened), keeping, in order, the rows that close no cycle and name an existing folder.
std::vector<FavoritesSidebarRow> compute_favorites_sidebar_rows(
    const FavoriteTree& tree, const FavoriteIdPathHashSet& sidebar_expanded);
// The same over the tree's index, worked out before (the page's, kept per revision).
std::vector<FavoritesSidebarRow> compute_favorites_sidebar_rows(
    const FavoriteTree& tree, const FavoriteTreeIndex& tree_index,
    const FavoriteIdPathHashSet& sidebar_expanded);

// The sidebar rows of the page, kept while neither the tree (by its drag revision) nor the open
// paths change: the page draws on every pointer move of a drag.
struct FavoritesSidebarRowsCache {
    std::string revision;
    FavoriteIdPathHashSet expanded;
    std::vector<FavoritesSidebarRow> rows;
};
// The rows for `tree` and `sidebar_expanded`, from the cache when it holds them (a tree without a
// drag revision is flattened afresh).
const std::vector<FavoritesSidebarRow>& cached_favorites_sidebar_rows(
    FavoritesSidebarRowsCache& cache, const FavoriteTree& tree, const FavoriteTreeIndex& tree_index,
    const FavoriteIdPathHashSet& sidebar_expanded);

// The largest left indentation of a sidebar row: max(S - iconSize - 4 - 5 - 28, 4).
float favorites_sidebar_label_limit(float sidebar_width, float icon_size);
// A row's left padding: min(depth x 12 + 2, limit).
float favorites_sidebar_row_indent(std::uint64_t depth, float label_limit);

// The sidebar path set with `path` removed when present, else inserted.
void toggle_favorites_sidebar_path(FavoriteIdPathHashSet& expanded, const FavoriteIdPath& path);

// --- the element -----------------------------------------------------------------------------

// What the sidebar is drawn from.
struct FavoritesSidebar {
    std::vector<FavoritesSidebarRow> rows;
    float width = 0;  // S
    // The root is the current folder (the All row is drawn selected).
    bool root_current = true;
    // The active folder path: the folder row with this path is drawn selected.
    FavoriteIdPath active_folder;
    std::optional<FavoriteIndicatedTarget> indicated;
    const DesignTokens* tokens = nullptr;
    bool dark = false;
    // The folder list's scroll handle, the overlay scrollbar's state and the smooth wheel's
    // state (created on first use by the page, kept per window and element id).
    uikit::ScrollHandle scroll;
    std::shared_ptr<OverlayScrollbarState> scrollbar;
    std::shared_ptr<SmoothWheelState> wheel;
    // What the handlers are bound to (the page's view entity): the folder list is drawn again
    // from the last frame while this and everything else above stay the same.
    std::uint64_t owner = 0;
};

// What the sidebar's controls report; a handler left empty is not bound.
struct FavoritesSidebarHandlers {
    std::function<void(uikit::Window&, uikit::App&)> open_root;
    std::function<void(const FavoriteIdPath& path, uikit::Window&, uikit::App&)> open_folder;
    std::function<void(const FavoriteIdPath& path, uikit::Window&, uikit::App&)> toggle_expanded;
    std::function<void(const std::string& folder_id, uikit::Window&, uikit::App&)> right_press;
    // After the sidebar moved its list, so that the owner redraws.
    std::function<void(uikit::Window&, uikit::App&)> scrolled;
    FavoritesDropAttach attach_drop;
    // Lets the drag code make a folder row draggable (its drag value is built from the path).
    std::function<void(uikit::Div& row, const FavoriteIdPath& path)> attach_drag;
};

// The sidebar region "favorite-folders-scroll-region" with the folder list "favorite-folders"
// (the All row "favorite-all", the folder rows ("favorite-folder", i) with their toggles
// ("favorite-expand", i)) and the overlay scrollbar "favorite-folder-scrollbar".
uikit::Div render_favorites_sidebar(const FavoritesSidebar& sidebar,
                                    const FavoritesSidebarHandlers& handlers);

}  // namespace qm
