#include "ui/favorites/favorites_view_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <spdlog/spdlog.h>

#include "ui/favorites/favorites_tree.h"
#include "ui/favorites/favorites_view.h"
#include "ui/favorites/favorites_view_state_file.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;

bool is_tree_layout_byte(std::uint8_t layout) {
    return layout == static_cast<std::uint8_t>(FavoritesLayout::Tree) ||
           layout == static_cast<std::uint8_t>(FavoritesLayout::SidebarTree);
}

bool path_has_prefix(const FavoriteIdPath& path, const FavoriteIdPath& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::string last_path_id(const FavoriteIdPath& path) {
    return path.empty() ? std::string() : path.back();
}

// Takes the path's estimate from the budget when it is valid and fits.
bool take_from_budget(const FavoriteIdPath& path, std::size_t& budget) {
    if (!is_valid_favorite_path(path)) {
        return false;
    }
    const std::size_t estimate = favorite_path_estimate(path);
    if (estimate > budget) {
        return false;
    }
    budget -= estimate;
    return true;
}

// Keeps, in sorted order, the first `limit` non-empty valid paths that fit the budget.
void sanitize_path_set(FavoriteIdPathSet& paths, std::size_t limit, std::size_t& budget) {
    FavoriteIdPathSet kept;
    for (const FavoriteIdPath& path : paths) {
        if (kept.size() >= limit) {
            break;
        }
        if (!path.empty() && take_from_budget(path, budget)) {
            kept.insert(path);
        }
    }
    paths = std::move(kept);
}

void discard_queued_surface_requests(const View& view) {
    view.host->discard_history_surface_requests();
}

const TreeRow* tree_row_at_path(const View& view, const FavoriteIdPath& path,
                                std::size_t* index = nullptr) {
    const auto& rows = view.list.tree_rows;
    const auto found =
        std::ranges::find_if(rows, [&](const TreeRow& row) { return row.path == path; });
    if (found == rows.end()) {
        return nullptr;
    }
    if (index != nullptr) {
        *index = static_cast<std::size_t>(found - rows.begin());
    }
    return &*found;
}

}  // namespace

std::size_t FavoriteIdPathHash::operator()(const FavoriteIdPath& path) const {
    std::size_t hash = path.size();
    for (const std::string& id : path) {
        hash ^= std::hash<std::string>{}(id) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

std::size_t FavoriteRowIndexKeyHash::operator()(const FavoriteRowIndexKey& key) const {
    std::size_t hash = FavoriteIdPathHash{}(key.path);
    hash ^= std::hash<std::string>{}(key.id) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    hash ^=
        std::hash<std::string>{}(key.signature) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

// --- limits ----------------------------------------------------------------------------------

bool is_valid_favorite_path(const FavoriteIdPath& path) {
    if (path.size() > kFavoritePathIdLimit) {
        return false;
    }
    std::size_t total = 0;
    for (const std::string& id : path) {
        if (id.empty() || id.size() > kFavoriteIdByteLimit) {
            return false;
        }
        total += id.size();
    }
    return total <= kFavoritePathByteLimit;
}

std::size_t favorite_path_estimate(const FavoriteIdPath& path) {
    std::size_t estimate = 2;
    for (const std::string& id : path) {
        estimate += 6 * id.size() + 3;
    }
    return estimate;
}

void sanitize_favorites_view_state(FavoritesViewState& state) {
    std::size_t budget = kFavoriteStateBudget;
    state.version = 1;
    if (!take_from_budget(state.active_folder, budget)) {
        state.active_folder.clear();
    }
    std::vector<ContextState> kept;
    for (auto it = state.contexts.rbegin();
         it != state.contexts.rend() && kept.size() < kFavoriteContextLimit; ++it) {
        ContextState& context = *it;
        const bool duplicate = std::ranges::any_of(kept, [&](const ContextState& other) {
            return other.layout == context.layout && other.folder == context.folder;
        });
        if (duplicate || !take_from_budget(context.folder, budget)) {
            continue;
        }
        if (context.selected &&
            (context.selected->empty() || !take_from_budget(*context.selected, budget))) {
            context.selected.reset();
        }
        if (context.scroll_anchor) {
            ScrollAnchor& anchor = *context.scroll_anchor;
            if (anchor.path.empty() || !take_from_budget(anchor.path, budget)) {
                context.scroll_anchor.reset();
            } else if (!std::isfinite(anchor.offset)) {
                anchor.offset = 0;
            } else {
                anchor.offset =
                    std::clamp(anchor.offset, -kFavoriteOffsetLimit, kFavoriteOffsetLimit);
            }
        }
        sanitize_path_set(context.expanded, kFavoriteExpandedLimit, budget);
        kept.push_back(std::move(context));
    }
    std::ranges::reverse(kept);
    state.contexts = std::move(kept);
    sanitize_path_set(state.sidebar_expanded, kFavoriteSidebarLimit, budget);
}

bool FavoritesViewStateStore::unsaved() {
    const std::lock_guard lock(state_mutex);
    return revision != saved_revision;
}

// --- paths of the view -----------------------------------------------------------------------

FavoriteIdPath favorite_context_path(const View& view, std::string_view id) {
    if (id.empty()) {
        return {};
    }
    if (const auto found = view.folder_paths.find(id); found != view.folder_paths.end()) {
        return found->second;
    }
    return {std::string(id)};
}

FavoriteIdPath folder_context_path(const View& view) {
    if (view_layout(view) == FavoritesLayout::Tree || !view.list.open_folder_id) {
        return {};
    }
    const FavoriteIdPath& active = view.view_state.active_folder;
    if (!active.empty() && active.back() == *view.list.open_folder_id) {
        return active;
    }
    return favorite_context_path(view, *view.list.open_folder_id);
}

FavoriteIdPath row_context_path(const View& view, std::size_t index) {
    if (is_tree_layout_byte(view.list.layout)) {
        return index < view.list.tree_rows.size() ? view.list.tree_rows[index].path
                                                  : FavoriteIdPath{};
    }
    if (index >= view.list.rows.size()) {
        return {};
    }
    const std::string& id = view.list.rows[index].id;
    if (!view.list.search_text.empty()) {
        return favorite_context_path(view, id);
    }
    FavoriteIdPath path = folder_context_path(view);
    path.push_back(id);
    return path;
}

FavoriteIdPath cached_row_context_path(const View& view, std::size_t index) {
    if (view.list.row_keys.size() == view.list.rows.size() && index < view.list.row_keys.size()) {
        return view.list.row_keys[index].context_path;
    }
    return row_context_path(view, index);
}

FavoriteRowIndex index_favorite_rows(const View& view) {
    FavoriteRowIndex keys;
    const auto path_of = [&view](std::size_t index) {
        return cached_row_context_path(view, index);
    };
    for (std::size_t i = 0; i < view.list.rows.size(); ++i) {
        FavoriteRowKey key = favorite_row_key(view.list, i, path_of);
        keys.insert(FavoriteRowIndexKey{view.list.rows[i].id, std::move(key.context_path),
                                        std::move(key.key_text)});
    }
    return keys;
}

void set_favorites_active_folder(View& view, FavoriteIdPath path) {
    view.list.navigation_path = path;
    view.view_state.active_folder = std::move(path);
}

// --- folder contexts -------------------------------------------------------------------------

ContextState& touch_folder_context(FavoritesViewState& state, std::uint8_t layout,
                                   const FavoriteIdPath& folder) {
    auto& contexts = state.contexts;
    const auto found = std::ranges::find_if(contexts, [&](const ContextState& context) {
        return context.layout == layout && context.folder == folder;
    });
    ContextState context;
    if (found != contexts.end()) {
        context = std::move(*found);
        contexts.erase(found);
    } else {
        context.layout = layout;
        context.folder = folder;
    }
    contexts.push_back(std::move(context));
    if (contexts.size() > kFavoriteContextLimit) {
        contexts.erase(contexts.begin(), contexts.end() - kFavoriteContextLimit);
    }
    return contexts.back();
}

const ContextState* find_folder_context(const FavoritesViewState& state, std::uint8_t layout,
                                        const FavoriteIdPath& folder) {
    for (auto it = state.contexts.rbegin(); it != state.contexts.rend(); ++it) {
        if (it->layout == layout && it->folder == folder) {
            return &*it;
        }
    }
    return nullptr;
}

std::optional<ScrollAnchor> current_scroll_anchor(const View& view) {
    const uikit::ListOffset top = view.list.list_state.logical_scroll_top();
    FavoriteIdPath path = cached_row_context_path(view, top.item_ix);
    if (path.empty()) {
        return std::nullopt;
    }
    return ScrollAnchor{std::move(path), top.offset_in_item};
}

void capture_folder_context(View& view) {
    if (!view.state_loaded || view.restore_pending) {
        return;
    }
    std::optional<FavoriteIdPath> selected;
    if (!view.selected_path.empty()) {
        selected = view.selected_path;
    }
    std::optional<ScrollAnchor> anchor = current_scroll_anchor(view);
    ContextState& context =
        touch_folder_context(view.view_state, view.list.layout, folder_context_path(view));
    context.selected = std::move(selected);
    context.scroll_anchor = std::move(anchor);
}

void restore_folder_context(View& view) {
    const ContextState* context =
        find_folder_context(view.view_state, view.list.layout, folder_context_path(view));
    if (context != nullptr) {
        view.selected_path = context->selected.value_or(FavoriteIdPath{});
        view.selected_id = last_path_id(view.selected_path);
        view.pending_scroll_anchor = context->scroll_anchor;
    } else {
        view.selected_path.clear();
        view.selected_id.clear();
        view.pending_scroll_anchor.reset();
    }
    view.restore_pending = true;
}

void apply_pending_scroll_anchor(View& view, std::optional<ScrollAnchor> anchor) {
    if (view.restore_pending) {
        view.restore_pending = false;
        anchor = std::move(view.pending_scroll_anchor);
        view.pending_scroll_anchor.reset();
    }
    if (!anchor) {
        return;
    }
    ResolvedRow resolved;
    const std::vector<FavoriteRowKey>& keys = view.list.row_keys;
    const auto cached =
        keys.size() == view.list.rows.size()
            ? std::ranges::find_if(
                  keys, [&](const FavoriteRowKey& key) { return key.context_path == anchor->path; })
            : keys.end();
    if (cached != keys.end()) {
        // The row is still shown (what resolve_row_by_path finds first, without copying paths).
        resolved = {static_cast<std::size_t>(cached - keys.begin()), RowResolution::Exact};
    } else {
        std::vector<FavoriteIdPath> next;
        next.reserve(view.list.rows.size());
        for (std::size_t i = 0; i < view.list.rows.size(); ++i) {
            next.push_back(cached_row_context_path(view, i));
        }
        resolved = resolve_row_by_path(view.list.previous_row_paths, next, anchor->path);
    }
    if (resolved.outcome == RowResolution::None) {
        return;
    }
    const std::size_t count = view.list.list_state.item_count();
    const std::size_t index = std::min(resolved.index, count);
    const float offset =
        resolved.outcome == RowResolution::Exact && index < count ? anchor->offset : 0.0f;
    view.list.list_state.scroll_to(uikit::ListOffset{index, offset});
}

void sync_favorites_view_state(View& view) {
    if (!view.state_loaded || view.hover_open_snapshot) {
        return;
    }
    FavoritesViewState& live = view.view_state;
    live.layout = view.list.layout;
    live.sidebar_expanded =
        FavoriteIdPathSet(view.sidebar_expanded.begin(), view.sidebar_expanded.end());
    if (!view.capture_suspended && view.list.search_text.empty() &&
        view.list.category_filter == 0) {
        capture_folder_context(view);
    }
    FavoritesViewState copy = live;
    sanitize_favorites_view_state(copy);
    FavoritesViewStateStore& store = *view.view_state_store;
    const std::lock_guard lock(store.state_mutex);
    if (copy == store.published) {
        return;
    }
    if (store.revision == std::numeric_limits<std::uint64_t>::max()) {
        spdlog::critical("favorites UI revision exhausted");
        std::abort();
    }
    ++store.revision;
    store.published = std::move(copy);
}

// --- selection -------------------------------------------------------------------------------

bool favorite_paths_are_siblings(const FavoriteIdPath& a, const FavoriteIdPath& b) {
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end() - 1, b.begin(), b.end() - 1);
}

void select_favorite_row(View& view, std::size_t index) {
    view.selected_path = row_context_path(view, index);
    view.selected_id = index < view.list.rows.size() ? view.list.rows[index].id : std::string();
}

void select_only_favorite_row(View& view, std::size_t index) {
    FavoriteIdPath path = row_context_path(view, index);
    view.selection_set.clear();
    if (!path.empty()) {
        view.selection_set.insert(path);
    }
    view.selection_anchor = std::move(path);
}

void select_favorite_row_with_modifiers(View& view, std::size_t index, bool toggle, bool extend) {
    const FavoriteIdPath path = row_context_path(view, index);
    if (path.empty()) {
        return;
    }
    if (extend) {
        if (!view.selection_anchor || !favorite_paths_are_siblings(*view.selection_anchor, path)) {
            view.selection_set = {path};
            view.selection_anchor = path;
        } else {
            std::optional<std::size_t> anchor_index;
            for (std::size_t i = 0; i < view.list.rows.size(); ++i) {
                if (row_context_path(view, i) == *view.selection_anchor) {
                    anchor_index = i;
                    break;
                }
            }
            if (anchor_index) {
                if (!toggle) {
                    view.selection_set.clear();
                }
                const std::size_t low = std::min(*anchor_index, index);
                const std::size_t high = std::max(*anchor_index, index);
                for (std::size_t i = low; i <= high && i < view.list.rows.size(); ++i) {
                    FavoriteIdPath row = row_context_path(view, i);
                    if (favorite_paths_are_siblings(row, path)) {
                        view.selection_set.insert(std::move(row));
                    }
                }
            }
        }
    } else if (toggle) {
        const bool foreign = std::ranges::any_of(view.selection_set, [&](const FavoriteIdPath& p) {
            return !favorite_paths_are_siblings(p, path);
        });
        if (foreign) {
            view.selection_set.clear();
        }
        if (!view.selection_set.erase(path)) {
            view.selection_set.insert(path);
        }
        view.selection_anchor = path;
    } else {
        if (!view.selection_set.contains(path)) {
            view.selection_set = {path};
        }
        view.selection_anchor = path;
    }
    select_favorite_row(view, index);
}

// --- navigation, layout, keys ----------------------------------------------------------------

void open_favorites_folder_path(View& view, FavoriteIdPath path, Window& window,
                                Context<View>& cx) {
    sync_favorites_view_state(view);
    if (path != folder_context_path(view)) {
        discard_queued_surface_requests(view);
    }
    view.open_request_folder = false;
    view.list.open_folder_id =
        path.empty() ? std::nullopt : std::optional<std::string>(path.back());
    set_favorites_active_folder(view, std::move(path));
    restore_folder_context(view);
    window.focus(view.focus_handle);
    if (auto text = request_host_chrome(view, window)) {
        view.notice = std::move(*text);
    }
    reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    queue_favorites_view_state_save(view, cx);
}

void set_favorites_layout(View& view, std::uint8_t layout, Window& window, Context<View>& cx) {
    if (!view.state_loaded || layout == view.list.layout || layout > 3) {
        return;
    }
    sync_favorites_view_state(view);
    view.list.layout = layout;
    view.view_state.layout = layout;
    if (layout == static_cast<std::uint8_t>(FavoritesLayout::Tree) ||
        view.view_state.active_folder.empty()) {
        view.list.open_folder_id.reset();
    } else {
        view.list.open_folder_id = view.view_state.active_folder.back();
    }
    restore_folder_context(view);
    reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    queue_favorites_view_state_save(view, cx);
    cx.notify();
}

void step_favorites_left_right(View& view, int step, Window& window, Context<View>& cx) {
    if (!is_tree_layout_byte(view.list.layout)) {
        cycle_favorites_category(view, step, cx);
        return;
    }
    std::size_t index = 0;
    const TreeRow* current =
        view.selected_path.empty() ? nullptr : tree_row_at_path(view, view.selected_path, &index);
    if (current == nullptr) {
        return;
    }
    if (step < 0) {
        if (current->expanded && current->has_children) {
            toggle_favorite_expanded(view, current->path, window, cx);
            return;
        }
        if (!current->parent_path) {
            return;
        }
        std::size_t parent_index = 0;
        const TreeRow* parent = tree_row_at_path(view, *current->parent_path, &parent_index);
        if (parent == nullptr) {
            return;
        }
        view.selected_path = parent->path;
        view.selected_id = parent->item_id;
        view.list.list_state.scroll_to_reveal_item(parent_index);
        queue_favorites_view_state_save(view, cx);
        cx.notify();
        return;
    }
    if (!current->expanded && current->has_children) {
        toggle_favorite_expanded(view, current->path, window, cx);
        return;
    }
    if (current->expanded && index + 1 < view.list.tree_rows.size() &&
        view.list.tree_rows[index + 1].parent_path == current->path) {
        move_favorites_cursor(view, 1, false, window, cx);
    }
}

void toggle_favorite_expanded(View& view, const FavoriteIdPath& path, Window& window,
                              Context<View>& cx) {
    (void)window;
    const bool inside_selection = path_has_prefix(view.selected_path, path);
    if (is_tree_layout_byte(view.list.layout) && view.list.search_text.empty() &&
        view.list.category_filter == 0) {
        sync_favorites_view_state(view);
        ContextState& context =
            touch_folder_context(view.view_state, view.list.layout, folder_context_path(view));
        if (context.expanded.erase(path) > 0) {
            if (inside_selection) {
                view.selected_path = path;
                view.selected_id = last_path_id(path);
            }
        } else {
            context.expanded.insert(path);
        }
        rebuild_favorite_tree_folder_rows(view, path);
        queue_favorites_view_state_save(view, cx);
        cx.notify();
        return;
    }
    if (view.filter_collapsed.erase(path) == 0) {
        if (inside_selection) {
            view.selected_path = path;
            view.selected_id = last_path_id(path);
        }
        view.filter_collapsed.insert(path);
    }
    rebuild_favorite_tree_folder_rows(view, path);
    cx.notify();
}

std::uint8_t favorites_sidebar_partner(std::uint8_t layout) {
    return static_cast<std::uint8_t>((layout & 3) ^ 3);
}

std::uint8_t favorites_list_tree_partner(std::uint8_t layout) {
    switch (static_cast<FavoritesLayout>(layout)) {
        case FavoritesLayout::List:
            return static_cast<std::uint8_t>(FavoritesLayout::Tree);
        case FavoritesLayout::SidebarList:
            return static_cast<std::uint8_t>(FavoritesLayout::SidebarTree);
        case FavoritesLayout::SidebarTree:
            return static_cast<std::uint8_t>(FavoritesLayout::SidebarList);
        case FavoritesLayout::Tree:
            break;
    }
    return static_cast<std::uint8_t>(FavoritesLayout::List);
}

}  // namespace qm
