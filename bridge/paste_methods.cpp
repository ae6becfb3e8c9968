#include "bridge/paste_methods.h"

#include <string>
#include <utility>
#include <vector>

#include "bridge/request_readers.h"
#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/paste_items.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/model/tables/clip_table.h"

namespace qm {
namespace {

std::unexpected<OperationError> failed(std::string text) {
    return std::unexpected(OperationError::failed(std::move(text)));
}

std::unexpected<OperationError> operation_failed() {
    return failed(std::string(kOperationFailedMessage));
}

ItemPasteRequest settings_snapshot(const HostCore& host) {
    auto state = host.state->lock();
    return paste_request_from_settings(state->clip_config);
}

std::vector<ClipRecord> load_records(const HostCore& host, const std::vector<std::string>& ids) {
    auto connection = host.store->lock();
    return load_clip_records_by_ids(*connection, ids);
}

}  // namespace

OperationResult<Json> paste_clip_item(const HostCore& host, const Json& params) {
    auto id = read_required_string_param(params, "id");
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    const ItemPasteRequest request = settings_snapshot(host);
    Result<ClipRecord> record = [&] {
        auto connection = host.store->lock();
        return select_clip_item_by_id(*connection, *id);
    }();
    if (!record) {
        return std::unexpected(describe_item_error(record.error()));
    }
    if (auto pasted = paste_items_to_window(host, {std::move(*record)}, params, request); !pasted) {
        return failed(std::move(pasted.error()));
    }
    return Json{{"ok", true}};
}

OperationResult<Json> paste_clip_items_batch(const HostCore& host, const Json& params) {
    auto ids = require_request_ids(params);
    if (!ids) {
        return std::unexpected(std::move(ids.error()));
    }
    std::string mode = "selection";
    if (const auto member = params.find("mode"); member != params.end() && member->is_string()) {
        mode = member->get<std::string>();
    }
    const ItemPasteRequest request = settings_snapshot(host);
    std::vector<ClipRecord> records = load_records(host, *ids);
    if (records.empty()) {
        return operation_failed();
    }
    records = order_clip_records_by_mode(std::move(records), *ids, mode);
    if (auto pasted = paste_items_to_window(host, records, params, request); !pasted) {
        return failed(std::move(pasted.error()));
    }
    return Json{{"ok", true}};
}

OperationResult<Json> paste_clip_items_plain_text(const HostCore& host, const Json& params) {
    auto ids = require_request_ids(params);
    if (!ids) {
        return std::unexpected(std::move(ids.error()));
    }
    const std::vector<ClipRecord> records = load_records(host, *ids);
    if (records.empty()) {
        return operation_failed();
    }
    const std::string text = merge_items_for_clipboard(records).text;
    if (text.empty()) {
        return operation_failed();
    }
    const ItemPasteRequest request = settings_snapshot(host);
    auto target = host.services->paste_input->resolve_and_activate_target(
        host, read_paste_source_window(params));
    if (!target) {
        return failed(std::move(target.error()));
    }
    // The text alone on the clipboard, the chord only while the clipboard still holds it.
    const Expected<void, std::string> pasted = host.services->clipboard_paste->write_then_paste(
        host,
        {.target = *target,
         .payload = [&text](bool headless) { return build_text_clipboard_payload(text, headless); },
         .write_guard = std::nullopt,
         .shift_insert_processes = request.shift_insert_processes,
         .delay_ms = request.paste_delay_ms});
    if (!pasted) {
        return operation_failed();
    }
    for (const ClipRecord& record : records) {
        record_clip_item_usage(host, record.id);
    }
    return Json{{"ok", true}};
}

}  // namespace qm
