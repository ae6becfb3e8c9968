#pragma once
// Loading the favorites page: the background loader of a reload (the whole tree from the core,
// the folder resolved against it, the folder's children paged out of the tree or the hits of
// the core's search, and more pages until the rows the user was looking at are loaded again),
// the next page of a search ("Load more"), and the small decisions around them that the view
// applies: whether a reload joins the load in flight or starts one and how many rows it asks
// for, which ids it keeps in view, what a finished load does, and what "Load more" does.
//
// The view calls, on the UI thread:
// - favorites_load_key (favorites_data.h), then plan_favorites_reload in reload_favorites_view;
//   for a load to start, favorites_ids_to_keep and the plan's take go into a
//   FavoritesLoadRequest;
// - favorites_reload_completion when the reload task's result is back, before touching it;
// - plan_load_more_favorites on "Load more" (a local page is build_local_favorites_page of the
//   loaded tree from the next skip, kFavoritesPageSize rows; a search page is
//   fetch_favorites_search_page in the background, its rows added with
//   append_unseen_favorite_rows).
// On the background executor, with owned copies and no view state:
// - load_favorites_data with the request of a reload;
// - fetch_favorites_search_page for the next page of a search.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/favorites/service/favorite_tree.h"
#include "core/model/favor_item_views.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"
#include "ui/favorites/favorites_data.h"
#include "ui/favorites/favorites_host.h"

namespace qm {

// Rows of the first page and of each "Load more".
inline constexpr std::uint64_t kFavoritesPageSize = 100;
// Most rows one search request or one fill step asks for.
inline constexpr std::uint64_t kFavoritesBatchSize = 500;
// The fill loop stops once this many rows are loaded.
inline constexpr std::size_t kFavoritesLoadRowLimit = 20'000;

// The core's paged favorites search as the loaders call it: search_favor_items by default.
using FavoritesSearch = std::function<OperationResult<Json>(const FavoritesContext&, const Json&)>;

// The tree of the last load and the folders' ordered children cut out of it, kept between loads
// while the core's drag revision stands: the revision covers every record and the top-level
// order, so a load that finds it unchanged reads neither the tree reply nor the order again.
// The view keeps one for its life; loads on the background executor share it. Thread-safe.
class FavoritesTreeCache {
public:
    // The kept tree; none before the first load.
    std::shared_ptr<const FavoriteTree> tree() const;
    // Keeps `tree` in place of the one kept (its children lists go with it).
    void keep(std::shared_ptr<const FavoriteTree> tree);
    // list_folder_children of `folder` in `tree`: worked out once while `tree` is the one kept.
    std::vector<std::string> children(const std::shared_ptr<const FavoriteTree>& tree,
                                      const std::optional<std::string>& folder);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const FavoriteTree> tree_;
    std::map<std::optional<std::string>, std::vector<std::string>> children_;
};

// What a reload loads (built on the UI thread, owned by the loader).
struct FavoritesLoadRequest {
    std::shared_ptr<const FavoritesHost> host;
    std::optional<std::string> folder_id;  // the view's current folder; none: the top level
    std::string search_text;
    std::uint64_t take = kFavoritesPageSize;  // rows wanted (plan_favorites_reload)
    // At most two ids (the scroll anchor's row, the selected row) loaded again however far down
    // they are; empty outside the list layouts and with a search or a category filter.
    std::unordered_set<std::string> keep_ids;
    // The tree kept between loads; none: the tree is read afresh.
    std::shared_ptr<FavoritesTreeCache> tree_cache;
};

// What a successful load brings back.
struct FavoritesLoadData {
    Json clip_config;  // the clip configuration snapshot, for the list settings
    std::shared_ptr<const FavoriteTree> tree;  // never null
    std::optional<std::string> folder_id;  // the folder loaded: the request's, or none
    std::vector<FavorItemDto> rows;        // in load order
    std::uint64_t total = 0;
    std::uint64_t next_skip = 0;
    bool has_more = false;
};

// The load's data, or the text to show as the page's notice.
using FavoritesLoadResult = Expected<FavoritesLoadData, std::string>;

// The core's favorites tree unless its drag revision equals `known_revision` (not empty): then
// none. The core's error as its text.
Expected<std::optional<FavoriteTree>, std::string> fetch_favorites_tree(
    const FavoritesHost& host, std::string_view known_revision);

// The loader of a reload. Reads the clip configuration and the tree (fetch_favorites_tree, or
// the cache's tree when the core's revision still equals its; the core's error ends the load).
// The request's folder is kept when the tree holds it as a folder; otherwise the top level is
// loaded (folder none in the result). The first page: without a search text the folder's
// children from the tree, `take` rows; with one the search
// ({"parentId", "query", "skip": 0, "take": at most 500}), its error or the page reader's ending
// the load. Then, while more rows exist, fewer than 20 000 are loaded and a kept id (of those
// among the folder's children) is not loaded yet or fewer than `take` rows are: the next page
// of 500 rows while a kept id is missing, else of the rows still wanted (1 to 500); a page
// without rows or whose next skip does not advance stops the loop and is dropped.
FavoritesLoadResult load_favorites_data(const FavoritesLoadRequest& request,
                                        const FavoritesSearch& search = search_favor_items);

// The next page of a search ("Load more"): its folder, text and skip.
struct FavoritesSearchPageRequest {
    std::shared_ptr<const FavoritesHost> host;
    std::optional<std::string> folder_id;
    std::string search_text;
    std::uint64_t next_skip = 0;
};

// kFavoritesPageSize hits from the request's skip on; the search's error or the page reader's
// as the text.
Expected<FavoritePage, std::string> fetch_favorites_search_page(
    const FavoritesSearchPageRequest& request, const FavoritesSearch& search = search_favor_items);

// --- decisions -------------------------------------------------------------------------------

// The view's load state that a reload reads.
struct FavoritesReloadState {
    bool in_flight = false;                         // a started load is not applied yet
    std::optional<FavoritesLoadKey> in_flight_key;  // that load's key
    std::optional<FavoritesLoadKey> completed_key;  // the key of the rows on screen
    std::size_t loaded_rows = 0;                    // rows loaded so far (with "Load more")
};

// What a reload does.
struct FavoritesReloadPlan {
    // The load in flight is for the same key: only note that one more load must follow it
    // (the view's reload-after-flight flag); nothing starts.
    bool join_in_flight = false;
    // The load is for the page already shown (the built row contents stay, no refreshing
    // suffix, the selection is restored after it).
    bool same_page = false;
    // Rows to ask for: 100, or on a same-page reload the rows loaded so far when more, so that
    // rows brought in by "Load more" are loaded again.
    std::uint64_t take = kFavoritesPageSize;

    bool operator==(const FavoritesReloadPlan&) const = default;
};

FavoritesReloadPlan plan_favorites_reload(const FavoritesLoadKey& key,
                                          const FavoritesReloadState& state);

// The ids a list-layout reload keeps in view: the last ids of the scroll anchor's path and of
// the selected path (empty paths give none); none in the tree layouts, with a search text or
// with a category filter.
std::unordered_set<std::string> favorites_ids_to_keep(std::uint8_t layout,
                                                      std::string_view search_text,
                                                      std::uint8_t category_filter,
                                                      std::span<const std::string> anchor_path,
                                                      std::span<const std::string> selected_path);

// What the view does with a load's result when it is back on the UI thread.
enum class FavoritesReloadCompletion : std::uint8_t {
    // Started under another rows generation, or the page is no longer active: nothing changes
    // (the in-flight state is not touched either).
    Stale,
    // Clear the in-flight flag and key, take the forced-apply marker, apply the result.
    Apply,
    // As Apply, then reload after 70 ms (a reload for the same key came during the load, and
    // this load was marked for forced apply).
    ApplyThenReload,
    // Clear the in-flight flag and key, take the marker, drop the result and reload after 70 ms
    // at once (a reload for the same key came during the load).
    DropThenReload,
};

FavoritesReloadCompletion favorites_reload_completion(
    std::uint64_t task_rows_generation, std::uint64_t view_rows_generation, bool page_active,
    bool reload_after_flight, std::optional<std::uint64_t> forced_apply_marker);

// What "Load more" does.
enum class FavoritesLoadMore : std::uint8_t {
    Nothing,     // tree layouts, a load in flight, a next page running, or no more rows
    SearchPage,  // start the next-page task (fetch_favorites_search_page)
    LocalPage,   // cut the next kFavoritesPageSize rows out of the loaded tree
};

FavoritesLoadMore plan_load_more_favorites(std::uint8_t layout, bool load_in_flight,
                                           bool next_page_running, bool has_more,
                                           std::string_view search_text);

}  // namespace qm
