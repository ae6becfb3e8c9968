#pragma once
// The favorites tree as the page shows it. The loaded tree's parts need not agree: a child list
// may name an id twice or name a favorite that is gone, a favorite may name a parent without a
// child list or be listed nowhere, child lists may form cycles, and the tree may be very deep or
// very large. Here it becomes:
// - a child index and a root order in which every favorite is reachable (repeats dropped,
//   orphans under their parent or at the top level, a cycle entered at its smallest id);
// - a bounded depth-first flattening into TreeRows (explicit stacks, limits on rows, visits and
//   depth; cycles and missing references marked; a filtered walk keeps the ancestors of every
//   match);
// - the rows of the tree layouts (refresh_favorite_tree_rows), and after each tree load the
//   folder path index and the pruning of the remembered state (apply_loaded_favorite_tree).
//
// The folder sidebar flattens with the same walk; the move and collect dialogs and the page
// loader use the child index and the root order. UI thread only.

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/favor_item_views.h"
#include "core/search/matching/prepared_match.h"
#include "ui/favorites/favorites_data.h"
#include "ui/favorites/favorites_view_state.h"
#include "ui/lists/favorites_reconcile.h"

namespace qm {

class NativeFavoritesView;

// The ids in order, each at its first occurrence.
std::vector<std::string> dedupe_favorite_ids(std::span<const std::string> ids);

// Folder id to its children: a folder's childrenById list (repeats dropped) when the tree has
// one (an empty list counts), else the favorites that name it as parentId, in id order.
FavoriteChildrenById build_favorite_child_index(const FavoriteTree& tree);

// The top level: orderedRootItems when present, else rootItems, repeats dropped; then, in id
// order, every favorite listed neither there nor in any existing favorite's children; then, in
// id order, every favorite still unreachable from those (a cycle), each followed by what it
// reaches. Root ids that name no favorite stay.
std::vector<std::string> compute_favorite_root_order(const FavoriteTree& tree,
                                                     const FavoriteChildrenById& child_index);

// A favorite id's entries: its favorite and its child list (none when it has none).
struct FavoriteTreeNode {
    const FavorItemDto* item = nullptr;
    const std::vector<std::string>* children = nullptr;
};

// The child index and the root order of one tree, and every id of either by hash (views into
// the tree and into the index itself, so the index moves but is never copied, and serves the
// tree it was built from while that tree stays as it is).
struct FavoriteTreeIndex {
    FavoriteTreeIndex() = default;
    FavoriteTreeIndex(FavoriteTreeIndex&&) = default;
    FavoriteTreeIndex& operator=(FavoriteTreeIndex&&) = default;
    FavoriteTreeIndex(const FavoriteTreeIndex&) = delete;
    FavoriteTreeIndex& operator=(const FavoriteTreeIndex&) = delete;

    std::string revision;  // the drag revision of the tree they were worked out for
    const FavoriteTree* tree = nullptr;
    FavoriteChildrenById children;
    std::vector<std::string> roots;
    std::unordered_map<std::string_view, FavoriteTreeNode> nodes;
};
FavoriteTreeIndex build_favorite_tree_index(const FavoriteTree& tree);
// The view's index of its tree, kept while the tree's drag revision stands (a tree without a
// revision, or another tree object, is indexed afresh).
const FavoriteTreeIndex& favorite_tree_index(NativeFavoritesView& view);

// The parameters of one flattening.
struct TreeWalkOptions {
    FavoriteIdPathHashSet expanded_paths;  // open folders, by path
    std::optional<FavoriteIdPath> scope;   // only below this folder; none: from the root order
    std::function<bool(const FavorItemDto&)> filter;            // a filtered walk when set
    std::function<bool(const FavorItemDto&)> default_expanded;  // unfiltered, path not open
    // Sorts the root order and every child list first (stable); "less than".
    std::function<bool(const FavorItemDto&, const FavorItemDto&)> order;
    std::uint64_t max_rows = 20000;
    std::uint64_t max_visits = 100000;
    std::uint64_t max_depth = 128;  // above 512 counts as 512
};

inline constexpr std::uint64_t kFavoriteTreeMaxRows = 20000;
inline constexpr std::uint64_t kFavoriteTreeMaxVisits = 100000;
inline constexpr std::uint64_t kFavoriteTreeMaxDepth = 128;
inline constexpr std::uint64_t kFavoriteTreeDepthCeiling = 512;
inline constexpr std::size_t kFavoriteScopeLimit = 512;

struct FlattenedFavoriteTree {
    std::vector<TreeRow> rows;
    std::vector<const FavorItemDto*> items;  // each row's favorite in the tree (none: missing)
    bool truncated = false;                  // a limit cut the tree short
};

FlattenedFavoriteTree flatten_favorite_tree(const FavoriteTree& tree,
                                            const TreeWalkOptions& options);
// The same over the tree's index, worked out before.
FlattenedFavoriteTree flatten_favorite_tree(const FavoriteTree& tree,
                                            const FavoriteTreeIndex& tree_index,
                                            const TreeWalkOptions& options);

// The rows an unfiltered flattening gives from the row `folder` (one it gave) on down: the
// folder's row under these options, then the rows below it; the limits count these rows alone.
FlattenedFavoriteTree flatten_favorite_tree_folder(const FavoriteTree& tree,
                                                   const FavoriteTreeIndex& tree_index,
                                                   const TreeWalkOptions& options,
                                                   const TreeRow& folder);

// The longest prefix of `path` (itself included) in `valid`; empty when there is none.
FavoriteIdPath longest_valid_path_prefix(const FavoriteIdPath& path,
                                         const FavoriteIdPathSet& valid);

// A search text prepared once for the whole walk.
struct PreparedFavoriteTreeQuery {
    std::string text;  // prepare_search_query of the search text
    TextQueryForms forms;
};
PreparedFavoriteTreeQuery prepare_favorite_tree_query(std::string_view search_text);

// The filter of the tree layouts: the category (0: any) and then the query over the title
// without its add marker, a space and the summary (an empty query matches everything).
bool matches_favorite_tree_filter(std::uint8_t category, const PreparedFavoriteTreeQuery& query,
                                  const FavorItemDto& item);
// The name order: the titles without their add marker, byte by byte, a prefix first.
std::strong_ordering compare_favorite_titles(const FavorItemDto& a, const FavorItemDto& b);

// The row shown for a tree row whose favorite does not exist ("Missing favorite reference").
FavorItemDto missing_favorite_placeholder(std::string_view id);

// The notice of a tree cut short by a limit.
std::string favorite_tree_too_large_text();

// What the tree rows on display were built from (by the last refresh or splice).
struct FavoriteTreeRowsBasis {
    std::string tree_revision;
    std::uint8_t layout = 0;
    std::optional<FavoriteIdPath> scope;
    FavoriteIdPathHashSet expanded;  // the open folders of the walk
    std::string search_text;
    std::uint8_t category = 0;
    bool name_sort = false;
    FavoriteIdPathHashSet filter_collapsed;
    bool truncated = false;
};

// Rebuilds the tree rows and list rows of the tree layouts, keeps the selection and reconciles
// the list.
void refresh_favorite_tree_rows(NativeFavoritesView& view);
// After the tree folder at `folder` was opened or closed: replaces only its row and the rows
// below it, with the rows, keys, list splices and selection refresh_favorite_tree_rows would
// give. False, with nothing changed, when the rows on display were built from other inputs than
// that one folder's state, or the walk reaches a limit.
bool splice_favorite_tree_folder(NativeFavoritesView& view, const FavoriteIdPath& folder);
// After a newly loaded tree was stored in the view: the folder path index, the active folder,
// the remembered paths pruned to those that still exist, the pending restore and the reveal.
void apply_loaded_favorite_tree(NativeFavoritesView& view);

}  // namespace qm
