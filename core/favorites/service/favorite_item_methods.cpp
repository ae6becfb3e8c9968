#include "core/favorites/service/favorite_item_methods.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/config/data_layout.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/tree/favorite_tree_snapshot.h"
#include "core/history/items/item_requests.h"
#include "core/model/favor_item_views.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"
#include "core/util/numeric.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 3> kItemIdKeys = {"id", "itemId", "endId"};

// A favorite read for a request, with the place of its id's first occurrence in the request and
// the order in which it was read.
struct RequestedFavorite {
    std::size_t first_position = 0;
    std::size_t read_order = 0;
    FavorRecord record;
};

// Appends to `removed` (and `listed`) every record of `records` below one already listed, by
// its parent, in the order of `records`, until no record is left to add.
void append_subtrees_of_listed(const std::vector<FavorRecord>& records,
                               std::unordered_set<std::string>& listed,
                               std::vector<std::string>& removed) {
    for (bool added = true; added;) {
        added = false;
        for (const FavorRecord& record : records) {
            if (record.parent_id && listed.contains(*record.parent_id) &&
                listed.insert(record.id).second) {
                removed.push_back(record.id);
                added = true;
            }
        }
    }
}

}  // namespace

OperationResult<std::string> require_favorite_item_id(const Json& params) {
    for (std::string_view key : kItemIdKeys) {
        if (std::optional<std::string> id = non_empty_string_member(params, key)) {
            return std::move(*id);
        }
    }
    return std::unexpected(
        OperationError::invalid_params(std::string(kItemIdKeys.back()) + " is required."));
}

OperationResult<Json> get_favor_item(const FavoritesContext& favorites, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string id, require_favorite_item_id(params));
    auto favorite = select_favor_item_by_id(*favorites.store->lock(), id);
    if (!favorite) {
        return std::unexpected(describe_favorite_error(favorite.error()));
    }
    return build_favor_item_detail(*favorite);
}

OperationResult<Json> get_favor_items_by_ids(const FavoritesContext& favorites,
                                             const Json& params) {
    if (params.is_null()) {
        return std::unexpected(OperationError::invalid_params("Request body is required."));
    }
    const std::vector<std::string> ids = read_item_ids(params);
    std::unordered_map<std::string_view, std::size_t> first_position;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        first_position.emplace(ids[i], i);
    }

    std::vector<RequestedFavorite> read;
    {
        auto store = favorites.store->lock();
        for (std::size_t index = 0; index < ids.size(); ++index) {
            auto favorite = select_favor_item_by_id(*store, ids[index]);
            if (!favorite) {
                continue;  // unknown, deleted or unreadable: left out
            }
            const auto position = first_position.find(favorite->id);
            if (position == first_position.end()) {
                continue;
            }
            read.push_back({position->second, index, std::move(*favorite)});
        }
    }
    std::ranges::sort(read, [](const RequestedFavorite& a, const RequestedFavorite& b) {
        return std::pair(a.first_position, a.read_order) < std::pair(b.first_position, b.read_order);
    });

    Json rows = Json::array();
    for (const RequestedFavorite& favorite : read) {
        rows.push_back(favor_item_dto_to_json(build_favor_item_dto(
            favorite.record, saturate_int32(favorite.record.children.size()))));
    }
    return rows;
}

OperationResult<std::vector<std::string>> delete_favor_items(const FavoritesContext& favorites,
                                                             std::span<const std::string> ids) {
    auto store = favorites.store->lock();
    auto before = read_favorite_records(*store, favorites.records.get());
    if (!before) {
        return std::unexpected(OperationError::from_core(before.error()));
    }
    std::vector<std::string> requested(ids.begin(), ids.end());
    if (const FavorRecord* kept = pick_default_favorite_folder(**before)) {
        std::erase(requested, kept->id);
    }
    if (requested.empty()) {
        return std::vector<std::string>{};
    }
    auto deleted = delete_favor_subtrees(*store, requested);
    if (!deleted) {
        return std::unexpected(OperationError::from_core(deleted.error()));
    }
    if (deleted->empty()) {
        return std::vector<std::string>{};
    }
    // The requested ids that existed, then every other record that went with them.
    std::vector<std::string> removed;
    std::unordered_set<std::string> listed;
    for (std::string& id : *deleted) {
        if (listed.insert(id).second) {
            removed.push_back(std::move(id));
        }
    }
    auto after = read_favorite_records(*store, favorites.records.get());
    if (!after) {
        // The delete is committed: what went with the requested ids is their subtrees as read
        // before it, under the same lock.
        append_subtrees_of_listed(**before, listed, removed);
        return removed;
    }
    std::unordered_set<std::string> remaining;
    for (const FavorRecord& record : **after) {
        remaining.insert(record.id);
    }
    for (const FavorRecord& record : **before) {
        if (!remaining.contains(record.id) && listed.insert(record.id).second) {
            removed.push_back(record.id);
        }
    }
    return removed;
}

OperationResult<Json> delete_favor_item(const FavoritesContext& favorites, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string id, require_favorite_item_id(params));
    const std::array<std::string, 1> requested = {id};
    QM_ASSIGN_OR_RETURN(const std::vector<std::string> removed,
                        delete_favor_items(favorites, requested));
    if (removed.empty()) {
        return std::unexpected(OperationError::not_found("Item not found."));
    }
    // Only the requested id is announced; what went with it is implied.
    emit_favorites_changed(favorites, {}, requested);
    Json answer = Json::object();
    answer["ok"] = true;
    return answer;
}

OperationResult<Json> batch_delete_favor_items(const FavoritesContext& favorites,
                                               const Json& params) {
    const std::vector<std::string> ids = read_item_ids(params);
    QM_ASSIGN_OR_RETURN(const std::vector<std::string> removed, delete_favor_items(favorites, ids));
    if (!removed.empty()) {
        emit_favorites_changed(favorites, {}, removed);
    }
    Json answer = Json::object();
    answer["ok"] = true;
    answer["count"] = removed.size();
    return answer;
}

}  // namespace qm
