/*
 * Answers requests about history rows by checking the JSON params and then turning to the store or
 * to a history or config service. Rows are loaded in one batch and converted to JSON afterwards,
 * while pin changes and category tabs come back just as the service returns them.
 */
#include "bridge/clip_item_methods.h"

#include <utility>
#include <vector>

#include "bridge/request_readers.h"
#include "core/config/service/clip_filters_read.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/history_item_pins.h"
#include "core/host/host_handle.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"

namespace qm {

OperationResult<Json> get_clip_items_by_ids(const HostCore& host, const Json& params) {
    if (params.is_null()) {
        return std::unexpected(OperationError::invalid_params("Request body is required."));
    }
    const std::vector<std::string> ids = read_request_ids(params);
    Json rows = Json::array();
    // Returns before the store lock is taken, as there is nothing to load.
    if (ids.empty()) {
        return rows;
    }
    const SharedStore store = host.store;
    // The connection lives only inside the lambda, so the store lock is released before the rows
    // are converted.
    const std::vector<ClipRecord> records = [&] {
        auto connection = store->lock();
        return load_clip_records_by_ids(*connection, ids);
    }();
    for (const ClipRecord& record : records) {
        rows.push_back(clipboard_item_dto_to_json(build_clipboard_item_dto(record, std::nullopt)));
    }
    return rows;
}

OperationResult<Json> toggle_clip_pin(const HostCore& host, const Json& params) {
    auto id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    return toggle_clip_pin_of(host, *id);
}

OperationResult<Json> get_clip_filters(const HostCore& host) {
    return clip_filter_items_json(host);
}

}  // namespace qm
