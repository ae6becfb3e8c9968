#include "core/history/service/history_item_removal.h"

#include <array>
#include <utility>

#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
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

void record_clip_item_usage(const HostCore& host, std::string_view item_id) {
    std::string usage_key(kClipUsageKeyPrefix);
    usage_key += item_id;
    const SharedStore store = host.store;
    auto connection = store->lock();
    // The use is a statistic; losing one never stops the action that used the item.
    (void)record_item_usage(*connection, usage_key);
}

}  // namespace qm
