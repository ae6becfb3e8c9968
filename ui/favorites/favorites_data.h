#pragma once
// The favorites page's data: the whole favorites tree and one page of a folder or a search as
// the page reads them from the core's JSON, the query pairs of the page's route, the ordered
// children of a folder and the pages cut out of the loaded tree, the re-anchoring of a row by
// its id path after a rebuild, and the list rows of the list layouts (loaded rows, a search's
// matching folders, the category filter, the name sort). All pure; nothing here touches the
// view or the host.
//
// The view calls:
// - parse_route_query_pairs on the text after the first "?" of an open request's route;
// - read_favorite_tree / read_favorite_page where a core reply is read, favorite_tree_from_rows
//   where the core hands the tree as values (the loader of favorites_loader.h does it for the
//   reloads and the next page of a search);
// - build_local_favorites_page for "Load more" without a search text (and for showing a folder
//   out of the loaded tree); list_folder_children where it needs a folder's ordered children;
// - build_favorite_list_rows and then resolve_favorite_selection in its row rebuild of the list
//   layouts; resolve_row_by_path wherever it re-anchors a selection or scroll position;
// - favorites_load_key for the key of a reload, compared with the key in flight and with the
//   key the rows were last built for (the reconcile records that one).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/favorites/tree/favorite_tree_snapshot.h"
#include "core/model/favor_item_views.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/lists/favorites_reconcile.h"

namespace qm {

// --- records ---------------------------------------------------------------------------------

// Favorites by id, iterated in ascending byte order of the ids.
using FavoriteItemsMap = std::map<std::string, FavorItemDto, std::less<>>;
// Folder id to its ordered child ids.
using FavoriteChildrenById = std::map<std::string, std::vector<std::string>, std::less<>>;
// The ordered favorite ids from a top-level entry down to a folder or row; empty: the root.
using FavoriteIdPath = std::vector<std::string>;

// The whole favorites tree (the core's get_favor_tree reply).
struct FavoriteTree {
    FavoriteItemsMap items;
    FavoriteChildrenById children_by_id;
    std::string drag_revision;  // quoted by the drag requests
    std::vector<std::string> root_items;
    std::optional<std::vector<std::string>> ordered_root_items;  // the saved panel order

    bool operator==(const FavoriteTree&) const = default;
};

// One page of a folder or a search.
struct FavoritePage {
    std::vector<FavorItemDto> items;
    std::uint64_t total = 0;
    bool has_more = false;
    std::uint64_t next_skip = 0;

    bool operator==(const FavoritePage&) const = default;
};

// --- readers ---------------------------------------------------------------------------------
// Objects are read key by key: unknown keys are skipped, a value of the wrong JSON type fails
// naming the key and what was expected, a missing required key fails with "missing field `K`".
// A record may also be given as an array of exactly its values in field order ("invalid length
// N, expected struct R with M elements" for fewer, "invalid length N, expected fewer elements in
// array" for more). Anything else fails with an invalid-type error. (A parsed Json object holds
// each key once; a text holding a key twice is refused by the strict parser before it gets
// here.)

// A row: the 15 keys id, parentId, title, summary, kind, isFolder, childrenCount, createTime,
// updateTime (RFC 3339 texts), sourceProcessName, fileCount, filePaths, textLength,
// imRichOrigin, imRichSegments. parentId (absent or null: the top level), textLength,
// imRichOrigin and imRichSegments (null: none) may be left out; the others are required.
Expected<FavorItemDto, std::string> read_favor_item_dto(const Json& value);
// An object of favorite id to row.
Expected<FavoriteItemsMap, std::string> read_favor_items_map(const Json& value);
// An object of folder id to an array of child ids.
Expected<FavoriteChildrenById, std::string> read_children_by_id(const Json& value);
// items and rootItems required; childrenById (empty), dragRevision (empty) and
// orderedRootItems (none; null counts as none) may be left out. Array form: the five values in
// that order.
Expected<FavoriteTree, std::string> read_favorite_tree(const Json& value);
// The tree the core hands this process as values: what read_favorite_tree gives for the JSON
// snapshot of the same records (build_favorite_tree), without the JSON objects between.
FavoriteTree favorite_tree_from_rows(FavoriteTreeRows rows);
// items, total, hasMore and nextSkip, all required; total and nextSkip non-negative integers
// (a fraction or a negative number fails). The search's hits, skip and take are skipped.
Expected<FavoritePage, std::string> read_favorite_page(const Json& value);

// --- folders and local pages -----------------------------------------------------------------

// (The child index and the root order are in favorites_tree.h.)

// The ordered children of a folder (none: the top level), kept to the ids the items map holds.
std::vector<std::string> list_folder_children(const FavoriteTree& tree,
                                              const std::optional<std::string>& folder);

// The page of `ids` (a folder's children) from position `skip` on, at most `take` rows: total
// the number of ids, next skip min(total, skip + take), more rows while skip + take < total (the
// sum saturating). Ids the items map does not hold are skipped.
FavoritePage page_of_favorite_ids(const FavoriteTree& tree, std::span<const std::string> ids,
                                  std::uint64_t skip, std::uint64_t take);
// The same page of a folder's children (list_folder_children), cut out of the loaded tree.
FavoritePage build_local_favorites_page(const FavoriteTree& tree,
                                        const std::optional<std::string>& folder,
                                        std::uint64_t skip, std::uint64_t take);

// --- re-anchoring ----------------------------------------------------------------------------

enum class RowResolution : std::uint8_t { Exact, Neighbour, None };

struct ResolvedRow {
    std::size_t index = 0;
    RowResolution outcome = RowResolution::None;

    bool operator==(const ResolvedRow&) const = default;
};

// Where the row of `target` is among the new rows' paths: its first index there (exact);
// otherwise, from the first place i of target among the previous paths, the first of the
// previous paths after i, then before i going back, that is among the new paths (neighbour);
// otherwise index min(i, new count - 1) (neighbour) when there are new paths; none when target
// was not among the previous paths or nothing is left.
ResolvedRow resolve_row_by_path(std::span<const FavoriteIdPath> previous,
                                std::span<const FavoriteIdPath> next, const FavoriteIdPath& target);

// --- list rows -------------------------------------------------------------------------------

// What the list rows of the list layouts are built from besides the loaded rows and the tree.
struct FavoriteListFilter {
    std::optional<std::string> current_folder;  // none: the top level
    std::string search_text;                    // the committed search text
    std::uint8_t category_filter = 0;           // 0 all, else favorite_row_category
    bool name_sort = false;
};

// The rows the list layouts show: the loaded rows, followed with a search text by the tree's
// folders of the current folder that match it (search_favorite_folders); with a category
// filter only the rows of that category, in order; with the name sort a stable sort by
// favorite_name_less.
std::vector<FavorItemDto> build_favorite_list_rows(std::span<const FavorItemDto> loaded_rows,
                                                   const FavoriteTree& tree,
                                                   const FavoriteListFilter& filter);

// The selection after the rows were rebuilt.
struct FavoriteSelection {
    std::string selected_id;
    FavoriteIdPath selected_path;

    bool operator==(const FavoriteSelection&) const = default;
};

// Keeps `selected_id` when a new row has it; otherwise the row resolve_row_by_path finds for
// `selected_path` (index 0 when it finds none), or nothing when there are no rows. The path is
// that of the first row with the chosen id. `paths` are the new rows' context paths (one per
// row), `previous_paths` those the previous rows were built with.
FavoriteSelection resolve_favorite_selection(std::span<const FavorItemDto> rows,
                                             std::span<const FavoriteIdPath> paths,
                                             std::span<const FavoriteIdPath> previous_paths,
                                             std::string_view selected_id,
                                             const FavoriteIdPath& selected_path);

// Appends the page's rows whose id is not yet among `loaded` (the next page of a search, whose
// hits may have moved since the previous page); returns how many it appended.
std::size_t append_unseen_favorite_rows(std::vector<FavorItemDto>& loaded,
                                        std::vector<FavorItemDto> page_items);

// --- request key -----------------------------------------------------------------------------

// What a load is for: the folder path (empty in the tree layout and at the top level), the
// search text, the name-sort flag, the layout and the category filter; equal when all five are.
// It is the list context the reconcile records for the rows it shows, so the key of a reload
// compares directly with the key of the rows on screen.
using FavoritesLoadKey = FavoriteListContext;

// The key of the view's current page (the folder path is the navigation path when it ends at
// the open folder, else the folder's context path).
FavoritesLoadKey favorites_load_key(const FavoriteListModel& model,
                                    const FavoriteContextPath& favorite_context_path);

// Whether the layout is one of the list layouts (sidebar list 0, list 3).
bool is_favorites_list_layout(std::uint8_t layout);

}  // namespace qm
