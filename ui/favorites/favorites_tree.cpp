#include "ui/favorites/favorites_tree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/search/matching/text_match.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_view.h"

namespace qm {
namespace {

// Marks every favorite reachable from `stack` through the folders' child lists (ids are views
// into the tree and the index, which outlive the walk).
void mark_reachable(const FavoriteTree& tree, const FavoriteChildrenById& child_index,
                    std::vector<std::string_view> stack,
                    std::unordered_set<std::string_view>& visited) {
    while (!stack.empty()) {
        const std::string_view id = stack.back();
        stack.pop_back();
        if (!visited.insert(id).second || !tree.items.contains(id)) {
            continue;
        }
        if (const auto children = child_index.find(id); children != child_index.end()) {
            stack.insert(stack.end(), children->second.begin(), children->second.end());
        }
    }
}

const std::vector<std::string>* child_list_of(const FavoriteChildrenById& index,
                                              std::string_view id) {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : &found->second;
}

// A scope is a chain of existing favorites, each listed under the one before, without repeats.
bool is_valid_walk_scope(const FavoriteTree& tree, const FavoriteChildrenById& index,
                         const FavoriteIdPath& scope) {
    if (scope.empty() || scope.size() > kFavoriteScopeLimit || tree.items.empty()) {
        return false;
    }
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < scope.size(); ++i) {
        if (!tree.items.contains(scope[i]) || !seen.insert(scope[i]).second) {
            return false;
        }
        if (i > 0) {
            const std::vector<std::string>* children = child_list_of(index, scope[i - 1]);
            if (children == nullptr || std::ranges::find(*children, scope[i]) == children->end()) {
                return false;
            }
        }
    }
    return true;
}

// One node the walk reached.
struct TreeWalkVisit {
    TreeRow row;
    bool matches = true;
    std::optional<std::size_t> parent;
    const FavorItemDto* item = nullptr;  // none for a missing favorite
};

struct TreeWalkFrame {
    FavoriteIdPath path;
    const std::vector<std::string>* list = nullptr;
    std::size_t position = 0;
    std::uint64_t depth = 0;
    std::optional<std::size_t> opener;
};

bool tree_path_has_prefix(const FavoriteIdPath& path, const FavoriteIdPath& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

// --- child index and root order --------------------------------------------------------------

std::vector<std::string> dedupe_favorite_ids(std::span<const std::string> ids) {
    std::vector<std::string> kept;
    kept.reserve(ids.size());
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : ids) {
        if (seen.insert(id).second) {
            kept.push_back(id);
        }
    }
    return kept;
}

FavoriteChildrenById build_favorite_child_index(const FavoriteTree& tree) {
    FavoriteChildrenById index;
    for (const auto& [folder, children] : tree.children_by_id) {
        index.emplace(folder, dedupe_favorite_ids(children));
    }
    // A folder without a list of its own shows the favorites that name it as their parent.
    for (const auto& [id, item] : tree.items) {
        if (!item.parent_id.empty() && !tree.children_by_id.contains(item.parent_id)) {
            index[item.parent_id].push_back(id);
        }
    }
    return index;
}

std::vector<std::string> compute_favorite_root_order(const FavoriteTree& tree,
                                                     const FavoriteChildrenById& child_index) {
    std::vector<std::string> roots =
        dedupe_favorite_ids(tree.ordered_root_items ? *tree.ordered_root_items : tree.root_items);
    // The sets below hold views into `roots`: it never grows past this while they live (each
    // favorite is added at most once by each of the two passes).
    roots.reserve(roots.size() + 2 * tree.items.size());
    std::unordered_set<std::string_view> listed(roots.begin(), roots.end());
    for (const auto& [parent, children] : child_index) {
        if (tree.items.contains(parent)) {
            listed.insert(children.begin(), children.end());
        }
    }
    // Favorites that hang nowhere come up to the top level.
    for (const auto& [id, item] : tree.items) {
        if (!listed.contains(id)) {
            roots.push_back(id);
        }
    }
    // A cycle of folders that list each other is reachable from none of them: it is entered
    // at its first favorite in id order.
    std::unordered_set<std::string_view> visited;
    visited.reserve(tree.items.size());
    mark_reachable(tree, child_index, std::vector<std::string_view>(roots.begin(), roots.end()),
                   visited);
    for (const auto& [id, item] : tree.items) {
        if (!visited.contains(id)) {
            roots.push_back(id);
            mark_reachable(tree, child_index, {std::string_view(id)}, visited);
        }
    }
    return roots;
}

// --- flattening ------------------------------------------------------------------------------

FavoriteTreeIndex build_favorite_tree_index(const FavoriteTree& tree) {
    FavoriteTreeIndex index;
    index.revision = tree.drag_revision;
    index.children = build_favorite_child_index(tree);
    index.roots = compute_favorite_root_order(tree, index.children);
    index.tree = &tree;
    index.nodes.reserve(tree.items.size() + index.children.size());
    for (const auto& [id, item] : tree.items) {
        index.nodes[id].item = &item;
    }
    for (const auto& [id, children] : index.children) {
        index.nodes[id].children = &children;
    }
    return index;
}

const FavoriteTreeIndex& favorite_tree_index(NativeFavoritesView& view) {
    if (view.tree_index.revision.empty() || view.tree_index.revision != view.tree.drag_revision ||
        view.tree_index.tree != &view.tree)
        view.tree_index = build_favorite_tree_index(view.tree);
    return view.tree_index;
}

FlattenedFavoriteTree flatten_favorite_tree(const FavoriteTree& tree,
                                            const TreeWalkOptions& options) {
    return flatten_favorite_tree(tree, build_favorite_tree_index(tree), options);
}

namespace {

// One flattening's walk: the child lists as the options order them (each list sorted when the
// walk first needs it, on a copy; the index itself is shared) and the rows it reaches.
class TreeWalk {
public:
    TreeWalk(const FavoriteTree& tree, const FavoriteTreeIndex& tree_index,
             const TreeWalkOptions& options)
        : tree_(tree),
          index_(tree_index),
          options_(options),
          depth_limit_(std::min(options.max_depth, kFavoriteTreeDepthCeiling)),
          filtered_(static_cast<bool>(options.filter)),
          visit_limit_(filtered_ ? options.max_visits
                                 : std::min(options.max_rows, options.max_visits)) {}

    // The root order, or the children of `id`, in the walk's order (null: no child list).
    const std::vector<std::string>* roots() { return ordered(nullptr, &index_.roots); }
    const std::vector<std::string>* children(std::string_view id) {
        const auto found = index_.nodes.find(id);
        const std::vector<std::string>* list =
            found == index_.nodes.end() ? nullptr : found->second.children;
        return list == nullptr ? nullptr : ordered(&id, list);
    }

    // Visits the ids of `list` under `path` at `depth` and everything open below them, depth
    // first, until the visit limit; `opener` is the visit the list belongs to.
    void walk(FavoriteIdPath path, const std::vector<std::string>* list, std::uint64_t depth,
              std::optional<std::size_t> opener) {
        std::vector<TreeWalkFrame> stack;
        stack.push_back(TreeWalkFrame{std::move(path), list, 0, depth, opener});
        while (!stack.empty()) {
            TreeWalkFrame& top = stack.back();
            if (top.position >= top.list->size()) {
                stack.pop_back();
                continue;
            }
            if (visits_.size() >= visit_limit_) {
                truncated_ = true;
                break;
            }
            const std::string& id = (*top.list)[top.position++];
            const TreeRow& row = visit(top.path, id, top.depth, top.opener);
            if (row.expanded) {
                // `top` may dangle after the push; everything it gave was taken above.
                stack.push_back(
                    TreeWalkFrame{row.path, children(id), 0, row.depth + 1, visits_.size() - 1});
            }
        }
    }

    // Visits the one id `id` under `parent_path` at `depth` (no limit is checked): its row.
    const TreeRow& visit(const FavoriteIdPath& parent_path, const std::string& id,
                         std::uint64_t depth, std::optional<std::size_t> opener) {
        TreeWalkVisit visit;
        TreeRow& row = visit.row;
        row.item_id = id;
        row.path.reserve(parent_path.size() + 1);
        row.path.assign(parent_path.begin(), parent_path.end());
        row.path.push_back(id);
        if (!parent_path.empty()) {
            row.parent_path = parent_path;
        }
        row.depth = depth;
        row.is_cycle = std::ranges::find(parent_path, id) != parent_path.end();
        const auto found = index_.nodes.find(id);
        const FavoriteTreeNode node =
            found == index_.nodes.end() ? FavoriteTreeNode{} : found->second;
        row.is_missing = node.item == nullptr;
        const std::vector<std::string>* children = node.children;
        if (!row.is_missing && children != nullptr && !children->empty() && !row.is_cycle) {
            row.has_children = row.depth < depth_limit_;
            row.depth_limited = row.depth >= depth_limit_;
            if (filtered_) {
                row.expanded = row.has_children;
            } else {
                row.expanded =
                    row.depth < depth_limit_ &&
                    (options_.expanded_paths.contains(row.path) ||
                     (options_.default_expanded && options_.default_expanded(*node.item)));
            }
        }
        if (row.depth_limited) {
            truncated_ = true;
        }
        visit.matches = !filtered_ || (!row.is_missing && options_.filter(*node.item));
        visit.parent = opener;
        visit.item = node.item;
        visits_.push_back(std::move(visit));
        return visits_.back().row;
    }

    // The rows of the visits (a filtered walk keeps the matches and their ancestors).
    FlattenedFavoriteTree finish() {
        FlattenedFavoriteTree result;
        result.truncated = truncated_;
        if (!filtered_) {
            result.rows.reserve(visits_.size());
            result.items.reserve(visits_.size());
            for (TreeWalkVisit& visit : visits_) {
                result.rows.push_back(std::move(visit.row));
                result.items.push_back(visit.item);
            }
            return result;
        }
        std::vector<bool> included(visits_.size());
        std::vector<bool> ancestor(visits_.size(), false);
        for (std::size_t i = 0; i < visits_.size(); ++i) {
            included[i] = visits_[i].matches;
        }
        for (std::size_t i = visits_.size(); i-- > 0;) {
            if (included[i] && visits_[i].parent) {
                included[*visits_[i].parent] = true;
                ancestor[*visits_[i].parent] = true;
            }
        }
        for (std::size_t i = 0; i < visits_.size(); ++i) {
            if (!included[i]) {
                continue;
            }
            if (result.rows.size() >= options_.max_rows) {
                result.truncated = true;
                break;
            }
            TreeRow row = std::move(visits_[i].row);
            row.has_children = ancestor[i];
            row.expanded = ancestor[i];
            row.context_only = !visits_[i].matches;
            result.rows.push_back(std::move(row));
            result.items.push_back(visits_[i].item);
        }
        return result;
    }

private:
    // `list` itself without an order, else its sorted copy (made once per walk).
    const std::vector<std::string>* ordered(const std::string_view* id,
                                            const std::vector<std::string>* list) {
        if (!options_.order) {
            return list;
        }
        auto& slot = id == nullptr ? sorted_roots_ : sorted_children_[std::string(*id)];
        if (!slot) {
            // Existing favorites by the order; an id without a favorite after them.
            const auto less = [&](const std::string& a, const std::string& b) {
                const auto fa = tree_.items.find(a);
                const auto fb = tree_.items.find(b);
                if (fa != tree_.items.end() && fb != tree_.items.end()) {
                    return options_.order(fa->second, fb->second);
                }
                return fa != tree_.items.end() && fb == tree_.items.end();
            };
            slot = *list;
            std::ranges::stable_sort(*slot, less);
        }
        return &*slot;
    }

    const FavoriteTree& tree_;
    const FavoriteTreeIndex& index_;
    const TreeWalkOptions& options_;
    const std::uint64_t depth_limit_;
    const bool filtered_;
    const std::uint64_t visit_limit_;
    std::optional<std::vector<std::string>> sorted_roots_;
    std::unordered_map<std::string, std::optional<std::vector<std::string>>> sorted_children_;
    std::vector<TreeWalkVisit> visits_;
    bool truncated_ = false;
};

const std::vector<std::string> kNoChildren;

}  // namespace

FlattenedFavoriteTree flatten_favorite_tree(const FavoriteTree& tree,
                                            const FavoriteTreeIndex& tree_index,
                                            const TreeWalkOptions& options) {
    TreeWalk walk(tree, tree_index, options);
    FavoriteIdPath start_path;
    const std::vector<std::string>* start_list = walk.roots();
    if (options.scope) {
        if (!is_valid_walk_scope(tree, tree_index.children, *options.scope)) {
            return {};
        }
        start_path = *options.scope;
        const std::vector<std::string>* children = walk.children(start_path.back());
        start_list = children != nullptr ? children : &kNoChildren;
    }
    walk.walk(std::move(start_path), start_list, 0, std::nullopt);
    return walk.finish();
}

FlattenedFavoriteTree flatten_favorite_tree_folder(const FavoriteTree& tree,
                                                   const FavoriteTreeIndex& tree_index,
                                                   const TreeWalkOptions& options,
                                                   const TreeRow& folder) {
    TreeWalk walk(tree, tree_index, options);
    const TreeRow& row = walk.visit(folder.parent_path.value_or(FavoriteIdPath{}), folder.item_id,
                                    folder.depth, std::nullopt);
    if (row.expanded) {
        walk.walk(folder.path, walk.children(folder.item_id), folder.depth + 1, 0);
    }
    return walk.finish();
}

FavoriteIdPath longest_valid_path_prefix(const FavoriteIdPath& path,
                                         const FavoriteIdPathSet& valid) {
    FavoriteIdPath prefix = path;
    while (!prefix.empty() && !valid.contains(prefix)) {
        prefix.pop_back();
    }
    return prefix;
}

// --- filter and order ------------------------------------------------------------------------

PreparedFavoriteTreeQuery prepare_favorite_tree_query(std::string_view search_text) {
    PreparedFavoriteTreeQuery query;
    query.text = prepare_search_query(search_text);
    query.forms = make_text_query_forms(query.text);
    return query;
}

bool matches_favorite_tree_filter(std::uint8_t category, const PreparedFavoriteTreeQuery& query,
                                  const FavorItemDto& item) {
    if (category != 0 && favorite_row_category(item) != category) {
        return false;
    }
    if (query.text.empty()) {
        return true;
    }
    std::string text = strip_favorites_add_marker(item.title);
    text += ' ';
    text += item.summary;
    return prepared_fuzzy_matches_text(make_text_forms(text).view(), query.forms, nullptr);
}

std::strong_ordering compare_favorite_titles(const FavorItemDto& a, const FavorItemDto& b) {
    // std::string compares its bytes as unsigned values, a prefix first.
    const int order =
        strip_favorites_add_marker(a.title).compare(strip_favorites_add_marker(b.title));
    return order <=> 0;
}

FavorItemDto missing_favorite_placeholder(std::string_view id) {
    FavorItemDto item;
    item.id = std::string(id);
    item.kind = "MissingFavoriteReference";
    item.title = std::string(process_ui_text("失效的收藏引用", "Missing favorite reference"));
    item.create_time = Instant{};
    item.update_time = Instant{};
    return item;
}

std::string favorite_tree_too_large_text() {
    return std::string(
        process_ui_text("收藏树过大，请缩小目录或搜索范围",
                        "This tree is too large; narrow the folder or search scope"));
}

// --- the view's tree rows --------------------------------------------------------------------

namespace {

using FilterKey = std::optional<std::pair<std::string, std::uint8_t>>;

// The walk of the tree layouts as the view stands now, and what it is built from.
struct TreeRowsPlan {
    TreeWalkOptions options;
    FavoriteTreeRowsBasis basis;
    FilterKey filter_key;  // the search text and category of a filtered walk
};

TreeRowsPlan plan_tree_rows(const NativeFavoritesView& view) {
    TreeRowsPlan plan;
    std::optional<FavoriteIdPath> scope;
    if (view_layout(view) != FavoritesLayout::Tree && view.list.open_folder_id) {
        FavoriteIdPath folder = folder_context_path(view);
        if (!folder.empty()) {
            scope = std::move(folder);
        }
    }
    TreeWalkOptions& options = plan.options;
    if (const ContextState* context = find_folder_context(view.view_state, view.list.layout,
                                                          scope.value_or(FavoriteIdPath{}))) {
        options.expanded_paths.insert(context->expanded.begin(), context->expanded.end());
    }
    options.scope = scope;
    const std::string& search = view.list.search_text;
    const std::uint8_t category = view.list.category_filter;
    if (category != 0 || !search.empty()) {
        auto query =
            std::make_shared<const PreparedFavoriteTreeQuery>(prepare_favorite_tree_query(search));
        options.filter = [category, query](const FavorItemDto& item) {
            return matches_favorite_tree_filter(category, *query, item);
        };
        plan.filter_key.emplace(search, category);
    }
    if (view.list.name_sort) {
        options.order = [](const FavorItemDto& a, const FavorItemDto& b) {
            return compare_favorite_titles(a, b) < 0;
        };
    }
    options.max_rows = kFavoriteTreeMaxRows;
    options.max_visits = kFavoriteTreeMaxVisits;
    options.max_depth = kFavoriteTreeMaxDepth;

    FavoriteTreeRowsBasis& basis = plan.basis;
    basis.tree_revision = view.tree.drag_revision;
    basis.layout = view.list.layout;
    basis.scope = std::move(scope);
    basis.expanded = options.expanded_paths;
    basis.search_text = search;
    basis.category = category;
    basis.name_sort = view.list.name_sort;
    basis.filter_collapsed = view.filter_collapsed;
    return plan;
}

// A folder the user closed while a search or category filter shows every folder open takes the
// rows below it away and shows closed: whether `row` stays.
bool keep_filter_collapsed_row(const FavoriteIdPathHashSet& collapsed, TreeRow& row) {
    for (const FavoriteIdPath& closed : collapsed) {
        if (row.path.size() > closed.size() && tree_path_has_prefix(row.path, closed)) {
            return false;
        }
    }
    if (collapsed.contains(row.path)) {
        row.expanded = false;
    }
    return true;
}

// The list row of each flattened row, the closed folders of a filtered view applied.
struct TreeListRows {
    std::vector<TreeRow> tree_rows;
    std::vector<FavorItemDto> rows;
};
TreeListRows tree_list_rows(FlattenedFavoriteTree flat, const FavoriteIdPathHashSet& collapsed) {
    TreeListRows out;
    out.tree_rows.reserve(flat.rows.size());
    out.rows.reserve(flat.rows.size());
    for (std::size_t i = 0; i < flat.rows.size(); ++i) {
        if (!collapsed.empty() && !keep_filter_collapsed_row(collapsed, flat.rows[i])) {
            continue;
        }
        const FavorItemDto* item = flat.items[i];
        out.rows.push_back(item != nullptr ? *item
                                           : missing_favorite_placeholder(flat.rows[i].item_id));
        out.tree_rows.push_back(std::move(flat.rows[i]));
    }
    return out;
}

// After the rows changed: the selected row stays when it is still shown; otherwise the row
// resolve_row_by_path finds for it among the rows before (the first row when none), or nothing.
void keep_tree_selection(NativeFavoritesView& view) {
    const std::vector<TreeRow>& rows = view.list.tree_rows;
    const bool shown = std::ranges::any_of(
        rows, [&](const TreeRow& row) { return row.path == view.selected_path; });
    if (!shown) {
        std::vector<FavoriteIdPath> paths;
        paths.reserve(rows.size());
        for (const TreeRow& row : rows) {
            paths.push_back(row.path);
        }
        const ResolvedRow resolved =
            resolve_row_by_path(view.list.previous_row_paths, paths, view.selected_path);
        const std::size_t index = resolved.outcome == RowResolution::None ? 0 : resolved.index;
        view.selected_path = index < paths.size() ? paths[index] : FavoriteIdPath{};
    }
    view.selected_id = view.selected_path.empty() ? std::string() : view.selected_path.back();
}

FavoriteRowContextPath tree_row_path_of(const NativeFavoritesView& view) {
    return [&view](std::size_t index) { return row_context_path(view, index); };
}

FavoriteContextPath tree_context_path_of(const NativeFavoritesView& view) {
    return [&view](std::string_view id) { return favorite_context_path(view, id); };
}

// Whether the rows built from `was` become those of `now` by walking again below `folder`
// alone: a tree with a revision, the same layout, scope, filter and order, no limit reached, and
// the open folders (unfiltered) or the folders closed in the filtered view (which then gained
// `folder`) differ in `folder` only.
bool only_folder_changed(const FavoriteTreeRowsBasis& was, const FavoriteTreeRowsBasis& now,
                         const FavoriteIdPath& folder, bool filtered) {
    if (was.truncated || was.tree_revision.empty() || was.tree_revision != now.tree_revision ||
        was.layout != now.layout || was.scope != now.scope || was.search_text != now.search_text ||
        was.category != now.category || was.name_sort != now.name_sort) {
        return false;
    }
    if (filtered) {
        FavoriteIdPathHashSet closed = was.filter_collapsed;
        return was.expanded == now.expanded && closed.insert(folder).second &&
               closed == now.filter_collapsed;
    }
    // (Folders closed by a filtered view that left no filter behind are walked and then dropped:
    // the walk's limit would count them.)
    if (!was.filter_collapsed.empty() || !now.filter_collapsed.empty()) {
        return false;
    }
    FavoriteIdPathHashSet before = was.expanded;
    FavoriteIdPathHashSet after = now.expanded;
    before.erase(folder);
    after.erase(folder);
    return before == after;
}

}  // namespace

void refresh_favorite_tree_rows(NativeFavoritesView& view) {
    TreeRowsPlan plan = plan_tree_rows(view);
    FlattenedFavoriteTree flat =
        flatten_favorite_tree(view.tree, favorite_tree_index(view), plan.options);

    // Folders the user closed while a search or category filter shows every folder open.
    if (plan.filter_key != view.tree_filter_key) {
        view.tree_filter_key = std::move(plan.filter_key);
        view.filter_collapsed.clear();
        plan.basis.filter_collapsed.clear();
    }
    if (flat.truncated) {
        view.notice = favorite_tree_too_large_text();
    }
    plan.basis.truncated = flat.truncated;

    TreeListRows built = tree_list_rows(std::move(flat), view.filter_collapsed);
    view.list.tree_rows = std::move(built.tree_rows);
    view.list.rows = std::move(built.rows);
    view.has_more = false;
    view.total = view.list.rows.size();
    (void)reconcile_favorite_rows(view.list, tree_row_path_of(view), tree_context_path_of(view));
    keep_tree_selection(view);
    view.tree_rows_basis = std::move(plan.basis);
}

bool splice_favorite_tree_folder(NativeFavoritesView& view, const FavoriteIdPath& folder) {
    FavoriteListModel& list = view.list;
    const std::size_t count = list.rows.size();
    if (!view.tree_rows_basis || list.tree_rows.size() != count || list.row_keys.size() != count ||
        list.list_state.item_count() != count) {
        return false;
    }
    TreeRowsPlan plan = plan_tree_rows(view);
    const bool filtered = plan.filter_key.has_value();
    if (plan.filter_key != view.tree_filter_key ||
        !only_folder_changed(*view.tree_rows_basis, plan.basis, folder, filtered)) {
        return false;
    }
    const auto at = std::ranges::find_if(list.tree_rows,
                                         [&](const TreeRow& row) { return row.path == folder; });
    if (at == list.tree_rows.end()) {
        return false;
    }
    // The folder's row and the rows below it, which the walk gives right after it.
    const auto start = static_cast<std::size_t>(at - list.tree_rows.begin());
    std::size_t end = start + 1;
    while (end < count && list.tree_rows[end].path.size() > folder.size() &&
           tree_path_has_prefix(list.tree_rows[end].path, folder)) {
        ++end;
    }

    TreeListRows block;
    if (filtered) {
        // The walk is the same; the block's rows go through the closed folders once more.
        for (std::size_t i = start; i < end; ++i) {
            TreeRow row = list.tree_rows[i];
            if (keep_filter_collapsed_row(view.filter_collapsed, row)) {
                block.tree_rows.push_back(std::move(row));
                block.rows.push_back(list.rows[i]);
            }
        }
    } else {
        // The rows outside the block are walked as before: the walk below the folder may take
        // what the limit leaves them (more would cut the whole tree short, which the full
        // refresh reports).
        plan.options.max_rows = kFavoriteTreeMaxRows - (count - (end - start));
        FlattenedFavoriteTree flat = flatten_favorite_tree_folder(
            view.tree, favorite_tree_index(view), plan.options, list.tree_rows[start]);
        if (flat.truncated) {
            return false;
        }
        block = tree_list_rows(std::move(flat), view.filter_collapsed);
    }

    (void)splice_favorite_rows(list, start, end - start, std::move(block.rows),
                               std::move(block.tree_rows), tree_row_path_of(view),
                               tree_context_path_of(view));
    view.has_more = false;
    view.total = list.rows.size();
    keep_tree_selection(view);
    view.tree_rows_basis = std::move(plan.basis);
    return true;
}

void apply_loaded_favorite_tree(NativeFavoritesView& view) {
    const FavoriteTree& tree = view.tree;
    const FavoriteTreeIndex& tree_index = favorite_tree_index(view);
    const FavoriteChildrenById& index = tree_index.children;
    const std::vector<std::string>& roots = tree_index.roots;

    // The folder path index: the first path under which the walk reaches each favorite (kept
    // with the index while the tree's revision stands).
    if (view.folder_paths_revision.empty() || view.folder_paths_revision != tree.drag_revision) {
        std::map<std::string, FavoriteIdPath, std::less<>> paths;
        std::unordered_set<std::string_view> opened;
        std::vector<TreeWalkFrame> stack;
        stack.push_back(TreeWalkFrame{{}, &roots, 0, 0, std::nullopt});
        while (!stack.empty()) {
            TreeWalkFrame& top = stack.back();
            if (top.position >= top.list->size()) {
                stack.pop_back();
                continue;
            }
            const std::string& id = (*top.list)[top.position++];
            if (opened.contains(id) || !tree.items.contains(id)) {
                continue;
            }
            FavoriteIdPath path = top.path;
            path.push_back(id);
            paths.try_emplace(id, path);
            if (top.depth < kFavoriteTreeMaxDepth) {
                opened.insert(id);
                static const std::vector<std::string> kNone;
                const std::vector<std::string>* children = child_list_of(index, id);
                const std::uint64_t depth = top.depth;
                stack.push_back(
                    TreeWalkFrame{std::move(path), children ? children : &kNone, 0, depth + 1, {}});
            }
        }
        view.folder_paths = std::move(paths);
        view.folder_paths_revision = tree.drag_revision;
    }

    FavoritesViewState& state = view.view_state;
    if (view.list.open_folder_id &&
        (state.active_folder.empty() || state.active_folder.back() != *view.list.open_folder_id)) {
        set_favorites_active_folder(view, favorite_context_path(view, *view.list.open_folder_id));
    }

    // Every path the state mentions, then those of them (and their prefixes) that still exist.
    std::vector<const FavoriteIdPath*> mentioned;
    mentioned.push_back(&state.active_folder);
    for (const FavoriteIdPath& path : state.sidebar_expanded) {
        mentioned.push_back(&path);
    }
    for (const ContextState& context : state.contexts) {
        mentioned.push_back(&context.folder);
        for (const FavoriteIdPath& path : context.expanded) {
            mentioned.push_back(&path);
        }
        if (context.selected) {
            mentioned.push_back(&*context.selected);
        }
        if (context.scroll_anchor) {
            mentioned.push_back(&context.scroll_anchor->path);
        }
    }
    const std::unordered_set<std::string_view> root_set(roots.begin(), roots.end());
    FavoriteIdPathSet valid;
    for (const FavoriteIdPath* path : mentioned) {
        if (path->empty() || roots.empty() || !root_set.contains(path->front())) {
            continue;
        }
        std::unordered_set<std::string_view> seen;
        FavoriteIdPath prefix;
        for (std::size_t i = 0; i < path->size(); ++i) {
            const std::string& id = (*path)[i];
            if (i > 0) {
                const std::vector<std::string>* children = child_list_of(index, (*path)[i - 1]);
                if (children == nullptr || std::ranges::find(*children, id) == children->end()) {
                    break;
                }
            }
            prefix.push_back(id);
            valid.insert(prefix);
            if (!tree.items.contains(id) || !seen.insert(id).second) {
                break;
            }
        }
    }

    set_favorites_active_folder(view, longest_valid_path_prefix(state.active_folder, valid));
    std::erase_if(state.sidebar_expanded,
                  [&](const FavoriteIdPath& path) { return !valid.contains(path); });
    std::erase_if(state.contexts, [&](const ContextState& context) {
        return !context.folder.empty() && !valid.contains(context.folder);
    });
    for (ContextState& context : state.contexts) {
        std::erase_if(context.expanded,
                      [&](const FavoriteIdPath& path) { return !valid.contains(path); });
        if (context.selected) {
            FavoriteIdPath kept = longest_valid_path_prefix(*context.selected, valid);
            context.selected =
                kept.empty() ? std::nullopt : std::optional<FavoriteIdPath>(std::move(kept));
        }
        if (context.scroll_anchor) {
            FavoriteIdPath kept = longest_valid_path_prefix(context.scroll_anchor->path, valid);
            if (kept.empty()) {
                context.scroll_anchor.reset();
            } else {
                context.scroll_anchor->path = std::move(kept);
            }
        }
    }
    sanitize_favorites_view_state(state);
    set_favorites_active_folder(view, state.active_folder);

    const FavoritesLayout layout = view_layout(view);
    if (layout == FavoritesLayout::SidebarList || layout == FavoritesLayout::SidebarTree) {
        std::optional<std::string> folder;
        if (!state.active_folder.empty()) {
            const auto item = tree.items.find(state.active_folder.back());
            if (item != tree.items.end() && item->second.is_folder) {
                folder = item->first;
            }
        }
        view.list.open_folder_id = std::move(folder);
    }
    view.sidebar_expanded =
        FavoriteIdPathHashSet(state.sidebar_expanded.begin(), state.sidebar_expanded.end());
    if (view.restore_pending) {
        restore_folder_context(view);
    }

    std::optional<std::string> reveal = std::move(view.pending_reveal_id);
    view.pending_reveal_id.reset();
    if (reveal && layout == FavoritesLayout::Tree) {
        const auto found = view.folder_paths.find(*reveal);
        if (found != view.folder_paths.end()) {
            const FavoriteIdPath target = found->second;
            ContextState& context = touch_folder_context(state, view.list.layout, FavoriteIdPath{});
            for (std::size_t length = 1; length < target.size(); ++length) {
                context.expanded.insert(FavoriteIdPath(target.begin(), target.begin() + length));
            }
            context.selected = target;
            context.scroll_anchor = ScrollAnchor{target, 0};
            view.selected_path = target;
            view.selected_id = *reveal;
            view.pending_scroll_anchor = ScrollAnchor{target, 0};
            view.restore_pending = true;
        }
    } else if (reveal && layout != FavoritesLayout::Tree) {
        // The list layouts select the revealed favorite by its id when the rows are rebuilt
        // (the restore above would otherwise have dropped the item an open request named).
        view.selected_id = std::move(*reveal);
        view.selected_path.clear();
    }
}

}  // namespace qm
