#include "core/favorites/service/missing_favorite_reference.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/config/data_layout.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/history/items/item_requests.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The member `key` trimmed; "Missing <key>." when it is absent, not text or blank.
OperationResult<std::string> required_trimmed_text(const Json& params, std::string_view key) {
    if (std::optional<std::string> text = trimmed_string_member(params, key)) {
        return std::move(*text);
    }
    return std::unexpected(OperationError::failed("Missing " + std::string(key) + "."));
}

// Under the store lock: refuses a child that exists, then drops the child's entries from the
// folder and writes the folder back when any went. Returns whether an entry was removed.
OperationResult<bool> remove_reference_locked(StoreConnection& store, const std::string& parent_id,
                                              const std::string& child_id) {
    if (auto child = select_favor_item_by_id(store, child_id)) {
        return std::unexpected(
            OperationError::failed("The favorite still exists; it is not a missing reference."));
    } else if (child.error().kind != CoreErrorKind::NotFound) {
        return std::unexpected(OperationError::from_core(child.error()));
    }

    auto parent = select_favor_item_by_id(store, parent_id);
    if (!parent) {
        return std::unexpected(describe_favorite_error(parent.error()));
    }
    const auto removed = std::ranges::remove(parent->children, child_id);
    if (removed.empty()) {
        return false;
    }
    parent->children.erase(removed.begin(), removed.end());
    if (auto written = update_favor_item_row(store, *parent); !written) {
        return std::unexpected(OperationError::from_core(written.error()));
    }
    return true;
}

}  // namespace

OperationResult<Json> remove_missing_favorite_reference(const FavoritesContext& favorites,
                                                        const Json& params) {
    QM_ASSIGN_OR_RETURN(std::string parent_id, required_trimmed_text(params, "parentId"));
    QM_ASSIGN_OR_RETURN(std::string child_id, required_trimmed_text(params, "childId"));

    // The store handle never changes after the start, so no HostState lock is needed to reach
    // it; the store's own lock keeps a concurrent re-creation of the child out of the removal.
    OperationResult<bool> removed = [&] {
        auto store = favorites.store->lock();
        return remove_reference_locked(*store, parent_id, child_id);
    }();
    if (!removed) {
        return std::unexpected(std::move(removed.error()));
    }
    if (*removed) {
        const std::array<std::string, 1> changed = {parent_id};
        emit_favorites_changed(favorites, changed);
    }
    Json answer = Json::object();
    answer["ok"] = true;
    answer["removedMissing"] = *removed;
    return answer;
}

}  // namespace qm
