#include "ui/favorites/favorites_loader.h"

#include <algorithm>
#include <utility>

#include "core/config/service/clip_config_service.h"

namespace qm {

namespace {

// The search's parameters: the view sends no projection.
Json search_params(const std::optional<std::string>& folder_id, const std::string& search_text,
                   std::uint64_t skip, std::uint64_t take) {
    Json params = Json::object();
    params["parentId"] = folder_id ? Json(*folder_id) : Json(nullptr);
    params["query"] = search_text;
    params["skip"] = skip;
    params["take"] = take;
    return params;
}

Expected<FavoritePage, std::string> search_page(const FavoritesSearch& search,
                                                const FavoritesHost& host,
                                                const std::optional<std::string>& folder_id,
                                                const std::string& search_text, std::uint64_t skip,
                                                std::uint64_t take) {
    auto reply = with_error_text(
        search(host.favorites(), search_params(folder_id, search_text, skip, take)));
    if (!reply) {
        return std::unexpected(std::move(reply.error()));
    }
    return read_favorite_page(*reply);
}

}  // namespace

std::shared_ptr<const FavoriteTree> FavoritesTreeCache::tree() const {
    std::scoped_lock lock(mutex_);
    return tree_;
}

void FavoritesTreeCache::keep(std::shared_ptr<const FavoriteTree> tree) {
    std::scoped_lock lock(mutex_);
    tree_ = std::move(tree);
    children_.clear();
}

std::vector<std::string> FavoritesTreeCache::children(
    const std::shared_ptr<const FavoriteTree>& tree, const std::optional<std::string>& folder) {
    {
        std::scoped_lock lock(mutex_);
        if (tree != tree_) {
            return list_folder_children(*tree, folder);
        }
        if (const auto found = children_.find(folder); found != children_.end()) {
            return found->second;
        }
    }
    // Worked out outside the lock; a tree kept meanwhile leaves this one's list unkept.
    std::vector<std::string> ids = list_folder_children(*tree, folder);
    std::scoped_lock lock(mutex_);
    if (tree == tree_) {
        children_.emplace(folder, ids);
    }
    return ids;
}

Expected<std::optional<FavoriteTree>, std::string> fetch_favorites_tree(
    const FavoritesHost& host, std::string_view known_revision) {
    auto rows = with_error_text(get_favor_tree_rows_if_changed(host.favorites(), known_revision));
    if (!rows) {
        return std::unexpected(std::move(rows.error()));
    }
    if (!rows->has_value()) {
        return std::optional<FavoriteTree>{};
    }
    return std::optional<FavoriteTree>{favorite_tree_from_rows(std::move(**rows))};
}

FavoritesLoadResult load_favorites_data(const FavoritesLoadRequest& request,
                                        const FavoritesSearch& search) {
    const FavoritesHost& host = *request.host;
    FavoritesLoadData data;
    data.clip_config = host.clip_config();

    std::shared_ptr<const FavoriteTree> kept =
        request.tree_cache ? request.tree_cache->tree() : nullptr;
    auto fetched = fetch_favorites_tree(host, kept ? kept->drag_revision : "");
    if (!fetched) {
        return std::unexpected(std::move(fetched.error()));
    }
    if (fetched->has_value()) {
        data.tree = std::make_shared<const FavoriteTree>(std::move(**fetched));
        if (request.tree_cache) {
            request.tree_cache->keep(data.tree);
        }
    } else {
        data.tree = std::move(kept);
    }
    const FavoriteTree& loaded_tree = *data.tree;

    // A folder deleted (or turned into an item) since the view chose it: the top level.
    if (request.folder_id) {
        const auto found = loaded_tree.items.find(*request.folder_id);
        if (found != loaded_tree.items.end() && found->second.is_folder) {
            data.folder_id = request.folder_id;
        }
    }

    // A search asks the core for its pages; only a folder's own page is cut out of the tree.
    const bool local = request.search_text.empty();
    std::vector<std::string> children;
    if (local) {
        children = request.tree_cache ? request.tree_cache->children(data.tree, data.folder_id)
                                      : list_folder_children(loaded_tree, data.folder_id);
    }
    const auto next_page = [&](std::uint64_t skip,
                               std::uint64_t take) -> Expected<FavoritePage, std::string> {
        if (local) {
            return page_of_favorite_ids(loaded_tree, children, skip, take);
        }
        return search_page(search, host, data.folder_id, request.search_text, skip, take);
    };

    auto first = next_page(0, local ? request.take : std::min(request.take, kFavoritesBatchSize));
    if (!first) {
        return std::unexpected(std::move(first.error()));
    }
    data.rows = std::move(first->items);
    data.has_more = first->has_more;
    data.total = first->total;
    data.next_skip = first->next_skip;

    std::unordered_set<std::string> loaded_ids;
    for (const FavorItemDto& row : data.rows) {
        loaded_ids.insert(row.id);
    }
    std::vector<std::string> keep;
    for (const std::string& id : children) {
        if (request.keep_ids.contains(id) && std::ranges::find(keep, id) == keep.end()) {
            keep.push_back(id);
        }
    }
    const auto keep_missing = [&] {
        return std::ranges::any_of(keep,
                                   [&](const std::string& id) { return !loaded_ids.contains(id); });
    };

    while ((keep_missing() || data.rows.size() < request.take) && data.has_more &&
           data.rows.size() < kFavoritesLoadRowLimit) {
        const std::uint64_t wanted =
            request.take > data.rows.size() ? request.take - data.rows.size() : 0;
        const std::uint64_t batch = keep_missing()
                                        ? kFavoritesBatchSize
                                        : std::clamp<std::uint64_t>(wanted, 1, kFavoritesBatchSize);
        const std::uint64_t skip = data.next_skip;
        auto page = next_page(skip, batch);
        if (!page) {
            return std::unexpected(std::move(page.error()));
        }
        // A page that brings nothing or does not move on would repeat forever.
        if (page->next_skip <= skip || page->items.empty()) {
            break;
        }
        for (FavorItemDto& row : page->items) {
            loaded_ids.insert(row.id);
            data.rows.push_back(std::move(row));
        }
        data.has_more = page->has_more;
        data.total = page->total;
        data.next_skip = page->next_skip;
    }
    return data;
}

Expected<FavoritePage, std::string> fetch_favorites_search_page(
    const FavoritesSearchPageRequest& request, const FavoritesSearch& search) {
    return search_page(search, *request.host, request.folder_id, request.search_text,
                       request.next_skip, kFavoritesPageSize);
}

FavoritesReloadPlan plan_favorites_reload(const FavoritesLoadKey& key,
                                          const FavoritesReloadState& state) {
    FavoritesReloadPlan plan;
    if (state.in_flight && state.in_flight_key == key) {
        plan.join_in_flight = true;
        return plan;
    }
    plan.same_page = state.completed_key == key;
    if (plan.same_page && state.loaded_rows > kFavoritesPageSize) {
        plan.take = state.loaded_rows;
    }
    return plan;
}

std::unordered_set<std::string> favorites_ids_to_keep(std::uint8_t layout,
                                                      std::string_view search_text,
                                                      std::uint8_t category_filter,
                                                      std::span<const std::string> anchor_path,
                                                      std::span<const std::string> selected_path) {
    std::unordered_set<std::string> ids;
    if (!is_favorites_list_layout(layout) || !search_text.empty() || category_filter != 0) {
        return ids;
    }
    for (const std::span<const std::string> path : {anchor_path, selected_path}) {
        if (!path.empty()) {
            ids.insert(path.back());
        }
    }
    return ids;
}

FavoritesReloadCompletion favorites_reload_completion(
    std::uint64_t task_rows_generation, std::uint64_t view_rows_generation, bool page_active,
    bool reload_after_flight, std::optional<std::uint64_t> forced_apply_marker) {
    if (task_rows_generation != view_rows_generation || !page_active) {
        return FavoritesReloadCompletion::Stale;
    }
    if (!reload_after_flight) {
        return FavoritesReloadCompletion::Apply;
    }
    return forced_apply_marker == task_rows_generation ? FavoritesReloadCompletion::ApplyThenReload
                                                       : FavoritesReloadCompletion::DropThenReload;
}

FavoritesLoadMore plan_load_more_favorites(std::uint8_t layout, bool load_in_flight,
                                           bool next_page_running, bool has_more,
                                           std::string_view search_text) {
    if (is_favorites_tree_layout(layout) || load_in_flight || next_page_running || !has_more) {
        return FavoritesLoadMore::Nothing;
    }
    return search_text.empty() ? FavoritesLoadMore::LocalPage : FavoritesLoadMore::SearchPage;
}

}  // namespace qm
