#include "core/history/service/history_item_removal.h"

#include <array>
#include <optional>
#include <utility>

#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "core/store/store_error.h"
#include "core/store/store_execution.h"

namespace qm {

OperationResult<Json> delete_clip_item(const HostCore& host, const Json& params) {
    auto id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    const SharedStore store = host.store;
    {
        auto connection = store->lock();
        // One guarded statement outside a transaction: the write guard refuses a legacy file
        // that another program changed instead of deleting from a stale copy.
        // Journaled, so that the history's in-memory copies drop the row instead of reloading.
        auto removed = journaled_clip_write(*connection, {*id}, [&] {
            return execute_store_statement_text_param(*connection,
                                                      "DELETE FROM clip_item WHERE id = ?1", *id);
        });
        if (!removed) {
            return std::unexpected(describe_item_error(to_core_error(removed.error())));
        }
        if (*removed == 0) {
            return std::unexpected(describe_item_error(CoreError::not_found(*id)));
        }
    }
    const std::array<std::string, 1> removed_ids = {*id};
    emit_clip_changed(*host.state, {}, removed_ids);
    Json reply = Json::object();
    reply["ok"] = true;
    return reply;
}

namespace {

// Removes the ids in one transaction up to the first that has no row: how many were removed.
// None when the transaction could not run, and then nothing was removed.
std::optional<std::size_t> remove_prefix_in_one_transaction(const HostCore& host,
                                                            std::span<const std::string> ids) {
    const SharedStore store = host.store;
    auto connection = store->lock();
    // In legacy mode the write guard of each single delete is what refuses a file another
    // program changed, with its own text; the shared transaction would answer differently.
    if (connection->is_legacy()) {
        return std::nullopt;
    }
    auto removed = delete_clip_items_until_missing(*connection, ids);
    if (!removed) {
        return std::nullopt;
    }
    return *removed;
}

Json ok_reply() {
    Json reply = Json::object();
    reply["ok"] = true;
    return reply;
}

}  // namespace

OperationResult<Json> delete_clip_items_in_order(const HostCore& host,
                                                 std::span<const std::string> ids) {
    const std::optional<std::size_t> removed = remove_prefix_in_one_transaction(host, ids);
    if (!removed) {
        // Nothing was removed: the calls one by one give the answer and the events.
        for (const std::string& id : ids) {
            Json params = Json::object();
            params["id"] = id;
            if (auto deleted = delete_clip_item(host, params); !deleted) {
                return deleted;
            }
        }
        return ok_reply();
    }
    for (std::size_t i = 0; i < *removed; ++i) {
        emit_clip_changed(*host.state, {}, ids.subspan(i, 1));
    }
    if (*removed < ids.size()) {
        return std::unexpected(describe_item_error(CoreError::not_found(ids[*removed])));
    }
    return ok_reply();
}

void record_clip_item_usage(const HostCore& host, std::string_view item_id) {
    record_clip_item_use(host.store, item_id);
}

}  // namespace qm
