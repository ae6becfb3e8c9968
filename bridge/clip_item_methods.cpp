#include "bridge/clip_item_methods.h"

#include <span>
#include <utility>
#include <vector>

#include "bridge/request_readers.h"
#include "core/config/service/clip_filters_read.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/util/time.h"

namespace qm {

OperationResult<Json> get_clip_items_by_ids(const HostCore& host, const Json& params) {
    if (params.is_null()) {
        return std::unexpected(OperationError::failed("Request body is required."));
    }
    const std::vector<std::string> ids = read_request_ids(params);
    Json rows = Json::array();
    if (ids.empty()) {
        return rows;
    }
    const SharedStore store = host.store;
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
    const SharedStore store = host.store;
    ClipRecord record;
    {
        // Held across the read and the write, so that two toggles of one item flip it twice.
        auto connection = store->lock();
        Result<ClipRecord> stored = select_clip_item_by_id(*connection, *id);
        if (!stored) {
            return std::unexpected(describe_item_error(stored.error()));
        }
        record = std::move(*stored);
        record.is_top = !record.is_top;
        record.update_time = now_utc();
        if (Result<void> written = update_clip_item_row(*connection, record); !written) {
            return std::unexpected(OperationError::from_core(written.error()));
        }
    }
    emit_clip_changed(*host.state, std::span<const ClipRecord>(&record, 1));
    return Json{{"ok", true}};
}

OperationResult<Json> get_clip_filters(const HostCore& host) {
    return clip_filter_items_json(host);
}

}  // namespace qm
