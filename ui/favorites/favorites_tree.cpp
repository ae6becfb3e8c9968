#include "ui/favorites/favorites_tree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/host/service/ui_language_service.h"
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
    return index;
}

const FavoriteTreeIndex& favorite_tree_index(NativeFavoritesView& view) {
    if (view.tree_index.revision.empty() || view.tree_index.revision != view.tree.drag_revision)
        view.tree_index = build_favorite_tree_index(view.tree);
    return view.tree_index;
}

FlattenedFavoriteTree flatten_favorite_tree(const FavoriteTree& tree,
                                            const TreeWalkOptions& options) {
    return flatten_favorite_tree(tree, build_favorite_tree_index(tree), options);
}

FlattenedFavoriteTree flatten_favorite_tree(const FavoriteTree& tree,
                                            const FavoriteTreeIndex& tree_index,
                                            const TreeWalkOptions& options) {
    FlattenedFavoriteTree result;
    // Sorting works on copies; the index itself is shared.
    std::optional<FavoriteChildrenById> sorted_index;
    std::optional<std::vector<std::string>> sorted_roots;
    if (options.order) {
        sorted_index = tree_index.children;
        sorted_roots = tree_index.roots;
    }
    const FavoriteChildrenById& index = sorted_index ? *sorted_index : tree_index.children;
    const std::vector<std::string>& roots = sorted_roots ? *sorted_roots : tree_index.roots;

    if (options.order) {
        // Existing favorites by the order; an id without a favorite after them.
        const auto less = [&](const std::string& a, const std::string& b) {
            const auto fa = tree.items.find(a);
            const auto fb = tree.items.find(b);
            if (fa != tree.items.end() && fb != tree.items.end()) {
                return options.order(fa->second, fb->second);
            }
            return fa != tree.items.end() && fb == tree.items.end();
        };
        std::ranges::stable_sort(*sorted_roots, less);
        for (auto& [parent, children] : *sorted_index) {
            std::ranges::stable_sort(children, less);
        }
    }

    static const std::vector<std::string> kNoChildren;
    FavoriteIdPath start_path;
    const std::vector<std::string>* start_list = &roots;
    if (options.scope) {
        if (!is_valid_walk_scope(tree, index, *options.scope)) {
            return result;
        }
        start_path = *options.scope;
        const std::vector<std::string>* children = child_list_of(index, start_path.back());
        start_list = children != nullptr ? children : &kNoChildren;
    }

    const std::uint64_t depth_limit = std::min(options.max_depth, kFavoriteTreeDepthCeiling);
    const bool filtered = static_cast<bool>(options.filter);
    const std::uint64_t visit_limit =
        filtered ? options.max_visits : std::min(options.max_rows, options.max_visits);

    std::vector<TreeWalkVisit> visits;
    std::vector<TreeWalkFrame> stack;
    stack.push_back(TreeWalkFrame{std::move(start_path), start_list, 0, 0, std::nullopt});
    while (!stack.empty()) {
        TreeWalkFrame& top = stack.back();
        if (top.position >= top.list->size()) {
            stack.pop_back();
            continue;
        }
        if (visits.size() >= visit_limit) {
            result.truncated = true;
            break;
        }
        const std::string& id = (*top.list)[top.position++];
        TreeWalkVisit visit;
        TreeRow& row = visit.row;
        row.item_id = id;
        row.path = top.path;
        row.path.push_back(id);
        if (!top.path.empty()) {
            row.parent_path = top.path;
        }
        row.depth = top.depth;
        row.is_cycle = std::ranges::find(top.path, id) != top.path.end();
        const auto item = tree.items.find(id);
        row.is_missing = item == tree.items.end();
        const std::vector<std::string>* children = child_list_of(index, id);
        if (!row.is_missing && children != nullptr && !children->empty() && !row.is_cycle) {
            row.has_children = row.depth < depth_limit;
            row.depth_limited = row.depth >= depth_limit;
            if (filtered) {
                row.expanded = row.has_children;
            } else {
                row.expanded =
                    row.depth < depth_limit &&
                    (options.expanded_paths.contains(row.path) ||
                     (options.default_expanded && options.default_expanded(item->second)));
            }
        }
        if (row.depth_limited) {
            result.truncated = true;
        }
        visit.matches = !filtered || (!row.is_missing && options.filter(item->second));
        visit.parent = top.opener;
        const bool open = row.expanded;
        const std::uint64_t depth = top.depth;
        visits.push_back(std::move(visit));
        if (open) {
            // `top` may dangle after the push; everything it gave was taken above.
            stack.push_back(
                TreeWalkFrame{visits.back().row.path, children, 0, depth + 1, visits.size() - 1});
        }
    }

    if (!filtered) {
        result.rows.reserve(visits.size());
        for (TreeWalkVisit& visit : visits) {
            result.rows.push_back(std::move(visit.row));
        }
        return result;
    }
    std::vector<bool> included(visits.size());
    std::vector<bool> ancestor(visits.size(), false);
    for (std::size_t i = 0; i < visits.size(); ++i) {
        included[i] = visits[i].matches;
    }
    for (std::size_t i = visits.size(); i-- > 0;) {
        if (included[i] && visits[i].parent) {
            included[*visits[i].parent] = true;
            ancestor[*visits[i].parent] = true;
        }
    }
    for (std::size_t i = 0; i < visits.size(); ++i) {
        if (!included[i]) {
            continue;
        }
        if (result.rows.size() >= options.max_rows) {
            result.truncated = true;
            break;
        }
        TreeRow row = std::move(visits[i].row);
        row.has_children = ancestor[i];
        row.expanded = ancestor[i];
        row.context_only = !visits[i].matches;
        result.rows.push_back(std::move(row));
    }
    return result;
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

void refresh_favorite_tree_rows(NativeFavoritesView& view) {
    std::optional<FavoriteIdPath> scope;
    if (view_layout(view) != FavoritesLayout::Tree && view.list.open_folder_id) {
        FavoriteIdPath folder = folder_context_path(view);
        if (!folder.empty()) {
            scope = std::move(folder);
        }
    }
    TreeWalkOptions options;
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
    }
    if (view.list.name_sort) {
        options.order = [](const FavorItemDto& a, const FavorItemDto& b) {
            return compare_favorite_titles(a, b) < 0;
        };
    }
    options.max_rows = kFavoriteTreeMaxRows;
    options.max_visits = kFavoriteTreeMaxVisits;
    options.max_depth = kFavoriteTreeMaxDepth;
    FlattenedFavoriteTree flat =
        flatten_favorite_tree(view.tree, favorite_tree_index(view), options);

    // Folders the user closed while a search or category filter shows every folder open.
    std::optional<std::pair<std::string, std::uint8_t>> key;
    if (!search.empty() || category != 0) {
        key.emplace(search, category);
    }
    if (key != view.tree_filter_key) {
        view.tree_filter_key = std::move(key);
        view.filter_collapsed.clear();
    } else if (!view.filter_collapsed.empty()) {
        std::erase_if(flat.rows, [&](const TreeRow& row) {
            for (const FavoriteIdPath& closed : view.filter_collapsed) {
                if (row.path.size() > closed.size() && tree_path_has_prefix(row.path, closed)) {
                    return true;
                }
            }
            return false;
        });
        for (TreeRow& row : flat.rows) {
            if (view.filter_collapsed.contains(row.path)) {
                row.expanded = false;
            }
        }
    }
    if (flat.truncated) {
        view.notice = favorite_tree_too_large_text();
    }

    std::vector<FavoriteIdPath> previous_paths;
    previous_paths.reserve(view.list.row_keys.size());
    for (const FavoriteRowKey& row_key : view.list.row_keys) {
        previous_paths.push_back(row_key.context_path);
    }
    view.list.tree_rows = std::move(flat.rows);
    view.list.rows.clear();
    view.list.rows.reserve(view.list.tree_rows.size());
    std::vector<FavoriteIdPath> paths;
    paths.reserve(view.list.tree_rows.size());
    for (const TreeRow& row : view.list.tree_rows) {
        const auto item = view.tree.items.find(row.item_id);
        view.list.rows.push_back(item != view.tree.items.end()
                                     ? item->second
                                     : missing_favorite_placeholder(row.item_id));
        paths.push_back(row.path);
    }

    if (std::ranges::find(paths, view.selected_path) == paths.end()) {
        const ResolvedRow resolved = resolve_row_by_path(previous_paths, paths, view.selected_path);
        const std::size_t index = resolved.outcome == RowResolution::None ? 0 : resolved.index;
        view.selected_path = index < paths.size() ? paths[index] : FavoriteIdPath{};
    }
    view.selected_id = view.selected_path.empty() ? std::string() : view.selected_path.back();

    view.has_more = false;
    view.total = view.list.rows.size();
    (void)reconcile_favorite_rows(
        view.list, [&view](std::size_t index) { return row_context_path(view, index); },
        [&view](std::string_view id) { return favorite_context_path(view, id); });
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
