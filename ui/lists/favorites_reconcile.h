#pragma once
// The favorites list's in-place update after its view rebuilt the rows: a key per row (the
// folder path it belongs to, its signature and its tree position) turned into splices of the
// list state by the shared planner, so that unchanged rows keep their measured heights, and the
// list context the rows were built for, so that the next reload can tell whether it shows the
// same context again. Selection, scroll position and the content cache are the view's own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/favor_item_views.h"
#include "ui/lists/list_reconcile.h"
#include "uikit/list.h"

namespace qm {

// One line of the flattened favorites tree.
struct TreeRow {
    std::string item_id;
    std::vector<std::string> path;  // the scope, then the walk down to item_id
    std::optional<std::vector<std::string>> parent_path;  // path without its last id
    std::uint64_t depth = 0;
    bool has_children = false;
    bool expanded = false;
    bool is_cycle = false;
    bool is_missing = false;
    bool context_only = false;
    bool depth_limited = false;

    bool operator==(const TreeRow&) const = default;
};

// The text form of a tree row (every field; only ever compared).
std::string tree_row_text(const TreeRow& row);

// A favorites row's key: the folder path it belongs to, and its signature followed by ":" and
// its tree row's text (or "None" outside the tree layouts).
struct FavoriteRowKey {
    std::vector<std::string> context_path;
    std::string key_text;

    bool operator==(const FavoriteRowKey&) const = default;
};
struct FavoriteRowKeyHash {
    std::size_t operator()(const FavoriteRowKey& key) const;
};

// What the rows were built for.
struct FavoriteListContext {
    std::vector<std::string> folder_path;
    std::string search_text;
    bool name_sort = false;
    std::uint8_t layout = 0;
    std::uint8_t category_filter = 0;

    bool operator==(const FavoriteListContext&) const = default;
};

// Layout codes of the favorites view that show the flattened tree (Tree, SidebarTree).
inline constexpr std::uint8_t kFavoritesTreeLayout = 1;
inline constexpr std::uint8_t kFavoritesSidebarTreeLayout = 2;
bool is_favorites_tree_layout(std::uint8_t layout);

// How many signatures of rows no longer shown the memo below may hold beside the rows shown.
inline constexpr std::size_t kKeptSignaturesOfGoneRows = 16384;

// The signatures of the rows signed so far, by favorite id, each with the row it was computed
// for: a row equal to that one takes it again instead of signing its text anew. A tree row that
// left the list in a splice leaves its key text there too, with the tree row it was made for:
// the same row shown again under an equal tree row takes that text back.
struct FavoriteRowSignatures {
    struct Signed {
        FavorItemDto row;
        std::string signature;
        std::optional<TreeRow> gone_tree_row;
        std::string gone_key_text;
    };
    std::unordered_map<std::string, Signed> by_id;
};

// The favorites view's fields that the reconcile reads and writes.
struct FavoriteListModel {
    std::vector<FavorItemDto> rows;  // in list order
    std::uint8_t layout = 0;
    std::vector<TreeRow> tree_rows;  // tree layouts: tree row i describes row i
    std::optional<std::string> open_folder_id;
    std::vector<std::string> navigation_path;  // root first, the open folder last
    std::string search_text;
    bool name_sort = false;                                    // the first listing option
    std::uint8_t category_filter = 0;                          // the second listing option
    std::vector<FavoriteRowKey> row_keys;                      // as of the last reconcile
    std::vector<std::vector<std::string>> previous_row_paths;  // the rows' paths before it
    uikit::ListState list_state;
    std::optional<FavoriteListContext> list_context;  // as of the last reconcile
    // A memo of row_signature, which keys read (only ever filled with what it computes).
    mutable FavoriteRowSignatures signatures;
};

// The folder path row `index` belongs to (the favorites view's row_context_path).
using FavoriteRowContextPath = std::function<std::vector<std::string>(std::size_t index)>;
// The ancestor path of a folder, root first (the favorites view's favorite_context_path).
using FavoriteContextPath = std::function<std::vector<std::string>(std::string_view folder_id)>;

// The key of row `index` (its context path from `row_context_path`).
FavoriteRowKey favorite_row_key(const FavoriteListModel& model, std::size_t index,
                                const FavoriteRowContextPath& row_context_path);
// After the view replaced its rows: keys for the new rows, the list state reset, left alone or
// spliced, the old keys' paths kept as the previous row paths, and the list context recorded.
ReconcileReport reconcile_favorite_rows(FavoriteListModel& model,
                                        const FavoriteRowContextPath& row_context_path,
                                        const FavoriteContextPath& favorite_context_path);
// After the view replaced its rows [start, start + old_count) by `rows` (and the tree layouts'
// tree rows there by `tree_rows`), every other row staying as it was: the rows put in, keys for
// the new ones alone, and the list state, previous row paths and list context as
// reconcile_favorite_rows leaves them. The keys must be unique in the list (as the tree rows'
// are, each naming its path): the splices are then the planner's over the whole list.
ReconcileReport splice_favorite_rows(FavoriteListModel& model, std::size_t start,
                                     std::size_t old_count, std::vector<FavorItemDto> rows,
                                     std::vector<TreeRow> tree_rows,
                                     const FavoriteRowContextPath& row_context_path,
                                     const FavoriteContextPath& favorite_context_path);
// The context the model's rows are built for.
FavoriteListContext capture_favorite_list_context(const FavoriteListModel& model,
                                                  const FavoriteContextPath& favorite_context_path);

}  // namespace qm
