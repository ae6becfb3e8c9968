#pragma once
// What the favorites page remembers of how the user left it: the layout, the rows' display
// settings, the folder on display, the folders open in the sidebar, and per folder and layout
// the selected row, the open tree folders and the scroll position. Rows, folders and contexts
// are named by id paths: the favorite ids from a top-level folder down to the thing itself,
// compared element by element, byte for byte; the empty path is the root.
//
// The records come first, then the store shared with the background saver, then the operations
// on the view: the path helpers, the folder contexts (touch, capture, restore, the pending scroll
// anchor), the synchronisation that publishes the live record to the store, the sanitiser that
// bounds a record, navigation and layout switching, the selection and the Left/Right steps.
//
// Which field is the source: the view's `list.layout` is the current layout and
// `list.open_folder_id` the current folder (the list model's reconcile reads them there);
// `view_state.layout` is a copy that synchronisation refreshes from `list.layout`.
// `view_state.active_folder` is the active folder path, and `list.navigation_path` its mirror,
// written only through set_favorites_active_folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/content_drag/content_drag.h"

namespace qm {

namespace uikit {
class Window;
template <class T>
class Context;
}  // namespace uikit

class NativeFavoritesView;

using FavoriteIdPath = std::vector<std::string>;
// Ordered element by element: a path sorts before every longer path that begins with it.
using FavoriteIdPathSet = std::set<FavoriteIdPath>;

struct FavoriteIdPathHash {
    std::size_t operator()(const FavoriteIdPath& path) const;
};
using FavoriteIdPathHashSet = std::unordered_set<FavoriteIdPath, FavoriteIdPathHash>;

// How the rows look.
struct FavoriteDisplay {
    bool detailed = false;   // detailed rows
    bool show_time = false;  // rows show their time
    bool show_count = true;  // folder rows show their number of children
    // The hover actions rows offer, by name.
    std::vector<std::string> hover{"primary", "edit", "delete"};

    bool operator==(const FavoriteDisplay&) const = default;
};

// The row at the top of the list's viewport and how many pixels it is scrolled into.
struct ScrollAnchor {
    FavoriteIdPath path;
    float offset = 0;

    bool operator==(const ScrollAnchor&) const = default;
};

// One folder as the user left it in one layout; (layout, folder) is its key.
struct ContextState {
    std::uint8_t layout = 0;  // FavoritesLayout
    FavoriteIdPath folder;    // empty: the root
    FavoriteIdPathSet expanded;
    std::optional<FavoriteIdPath> selected;
    std::optional<ScrollAnchor> scroll_anchor;

    bool operator==(const ContextState&) const = default;
};

struct FavoritesViewState {
    std::uint32_t version = 1;
    std::uint8_t layout = 0;  // FavoritesLayout; SidebarList
    FavoriteDisplay display;
    FavoriteIdPath active_folder;
    FavoriteIdPathSet sidebar_expanded;
    std::vector<ContextState> contexts;  // least recently used first

    bool operator==(const FavoritesViewState&) const = default;
};

// --- limits ----------------------------------------------------------------------------------

inline constexpr std::size_t kFavoriteContextLimit = 32;
inline constexpr std::size_t kFavoriteExpandedLimit = 256;
inline constexpr std::size_t kFavoriteSidebarLimit = 512;
inline constexpr std::size_t kFavoritePathIdLimit = 64;
inline constexpr std::size_t kFavoriteIdByteLimit = 512;
inline constexpr std::size_t kFavoritePathByteLimit = 8192;
inline constexpr std::size_t kFavoriteStateBudget = 262144;
inline constexpr float kFavoriteOffsetLimit = 16384;

// A path the sanitiser keeps: at most 64 ids of 1 to 512 bytes, 8192 bytes in all.
bool is_valid_favorite_path(const FavoriteIdPath& path);
// The estimated size of a path in the file: 2 + the sum of (6 x id bytes + 3).
std::size_t favorite_path_estimate(const FavoriteIdPath& path);

// Bounds a record: version 1, valid paths only, at most 32 contexts (one per key, the most
// recent kept), 256 expanded paths per context, 512 sidebar paths, offsets within +-16384 (a
// non-finite offset becomes 0), all within an estimated size of 256 KiB.
void sanitize_favorites_view_state(FavoritesViewState& state);

// --- the store -------------------------------------------------------------------------------

// The record the view published and how far the file has caught up with it; shared by the view
// (UI thread) and the saver (background). A store without a path never writes.
struct FavoritesViewStateStore {
    std::optional<std::filesystem::path> path;

    // Guards `published`, `revision` and `saved_revision`; held only to copy and compare.
    std::mutex state_mutex;
    FavoritesViewState published;
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;

    // Held by the saver for one whole save, so that two saves never overlap.
    std::mutex save_mutex;

    // Whether `revision` differs from `saved_revision`.
    bool unsaved();
};

// --- the drag's hover-open -------------------------------------------------------------------

// What a drag that opened a folder by hovering over it puts back when it ends without a drop:
// the folder, the active folder path and the selection it found. Set and cleared only by the
// drop code; while it is present the view's state is not published.
struct FavoritesHoverOpenSnapshot {
    std::optional<std::string> current_folder;
    FavoriteIdPath active_folder;
    FavoriteIdPath selected_path;
    std::string selected_id;
    FavoriteIdPathHashSet selection_set;
    std::size_t row_count = 0;  // the rows shown then
    ContentDrag drag;           // the drag that opened the folders
};

// --- paths of the view -----------------------------------------------------------------------

// The root for an empty id; else the folder path index's path for the id, or [id] when the
// index does not know it.
FavoriteIdPath favorite_context_path(const NativeFavoritesView& view, std::string_view id);
// The folder on display: empty in the tree layout or without a current folder; else the active
// folder path when it ends at the current folder, else its favorite_context_path.
FavoriteIdPath folder_context_path(const NativeFavoritesView& view);
// The path of row `index`: the tree row's path in the tree layouts; in the list layouts the
// row's favorite_context_path with a search text, else the folder's path and the row's id;
// empty past the rows.
FavoriteIdPath row_context_path(const NativeFavoritesView& view, std::size_t index);
// The path of row `index` as the list cached it at its last reconcile, else row_context_path.
FavoriteIdPath cached_row_context_path(const NativeFavoritesView& view, std::size_t index);

// One row's key in the set index_favorite_rows gives.
struct FavoriteRowIndexKey {
    std::string id;
    FavoriteIdPath path;
    std::string signature;

    bool operator==(const FavoriteRowIndexKey&) const = default;
};
struct FavoriteRowIndexKeyHash {
    std::size_t operator()(const FavoriteRowIndexKey& key) const;
};
using FavoriteRowIndex = std::unordered_set<FavoriteRowIndexKey, FavoriteRowIndexKeyHash>;
// The keys (id, path, row signature) of the list rows.
FavoriteRowIndex index_favorite_rows(const NativeFavoritesView& view);

// Sets the active folder path and its mirror in the list model.
void set_favorites_active_folder(NativeFavoritesView& view, FavoriteIdPath path);

// --- folder contexts -------------------------------------------------------------------------

// The context of (layout, folder), made when missing, moved to the end (most recent); the
// oldest are dropped beyond 32.
ContextState& touch_folder_context(FavoritesViewState& state, std::uint8_t layout,
                                   const FavoriteIdPath& folder);
// The most recent context of (layout, folder), or none; nothing is made or moved.
const ContextState* find_folder_context(const FavoritesViewState& state, std::uint8_t layout,
                                        const FavoriteIdPath& folder);
// Records the selection and the scroll position into the current folder's context (only once
// the state is loaded and no restore is pending).
void capture_folder_context(NativeFavoritesView& view);
// Takes the current folder's recorded selection and scroll position; capture stays off until
// the anchor is applied.
void restore_folder_context(NativeFavoritesView& view);
// After a rebuild: scrolls to the restored anchor when one waits, else to `anchor` (the position
// captured before the rebuild), found among the new rows by its path.
void apply_pending_scroll_anchor(NativeFavoritesView& view, std::optional<ScrollAnchor> anchor);
// The scroll anchor of the rows on display (none before any rows).
std::optional<ScrollAnchor> current_scroll_anchor(const NativeFavoritesView& view);

// Captures, sanitises a copy and publishes it when it differs, moving the revision on.
void sync_favorites_view_state(NativeFavoritesView& view);

// --- selection -------------------------------------------------------------------------------

// Makes row `index` the current row.
void select_favorite_row(NativeFavoritesView& view, std::size_t index);
// Makes row `index` the whole multi-selection and its anchor.
void select_only_favorite_row(NativeFavoritesView& view, std::size_t index);
// A pointer press with Ctrl (toggle) or Shift (extend); then select_favorite_row.
void select_favorite_row_with_modifiers(NativeFavoritesView& view, std::size_t index, bool toggle,
                                        bool extend);
// Whether two paths have the same length and agree except in their last id.
bool favorite_paths_are_siblings(const FavoriteIdPath& a, const FavoriteIdPath& b);

// --- navigation, layout, keys (these reload, redraw and queue the save) ----------------------

// Shows the folder at `path` (empty: the root), restoring its context.
void open_favorites_folder_path(NativeFavoritesView& view, FavoriteIdPath path,
                                uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
// Switches the layout (once the state is loaded), restoring the new layout's context.
void set_favorites_layout(NativeFavoritesView& view, std::uint8_t layout, uikit::Window& window,
                          uikit::Context<NativeFavoritesView>& cx);
// Left (-1) and Right (+1): the category in the list layouts, folders and parents in the trees.
void step_favorites_left_right(NativeFavoritesView& view, int step, uikit::Window& window,
                               uikit::Context<NativeFavoritesView>& cx);
// Opens or closes the tree folder at `path` (in the folder's context, or only for the filtered
// view while a search text or category filter is active).
void toggle_favorite_expanded(NativeFavoritesView& view, const FavoriteIdPath& path,
                              uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
// The layout the sidebar switch and the list/tree switch turn `layout` into.
std::uint8_t favorites_sidebar_partner(std::uint8_t layout);
std::uint8_t favorites_list_tree_partner(std::uint8_t layout);

}  // namespace qm
