/*
 * Splits text items into lines and previews or cancels a sequential paste. A preview first settles
 * which ids belong to it, either by ordering the ids given or by finding a burst among the visible
 * rows, and then loads those records and converts them to JSON. Choosing and loading take the
 * store lock separately, and settings are read under the state lock, which is released before the
 * store is used.
 */
#include "bridge/history_shape_methods.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bridge/request_readers.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/clip_text_items.h"
#include "core/history/service/history_clear.h"
#include "core/history/service/sequential_paste.h"
#include "core/history/service/sequential_paste_toasts.h"
#include "core/history/service/split_distinct.h"
#include "core/host/host_core.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/time.h"

namespace qm {

namespace {

constexpr std::string_view kSplitLinesFailedMessage = "Split lines failed.";

// The sequential-paste candidates of the ids, in their order; ids that cannot be read are left
// out. The store lock is held across all lookups, so the entries form one view.
std::vector<SequentialPasteCandidateRow> collect_sequential_paste_entries(const HostCore& host,
                                                   std::span<const std::string> ids) {
    // The local copy of the shared handle keeps the store alive for as long as the connection
    // below is locked.
    const SharedStore store = host.store;
    std::vector<SequentialPasteCandidateRow> entries;
    entries.reserve(ids.size());
    auto connection = store->lock();
    for (const std::string& id : ids) {
        Result<ClipRecord> record = select_clip_item_by_id(*connection, id);
        if (!record) {
            continue;
        }
        // Only the id, creation time, sub-index and pin are kept: what ordering and burst
        // detection work from, without carrying whole records along.
        entries.push_back(SequentialPasteCandidateRow{.id = std::move(record->id),
                                           .create_time = record->create_time,
                                           .sub_index = record->sub_index,
                                           .pinned = record->is_top});
    }
    return entries;
}

// The non-empty strings of "visibleIds", untrimmed, in order.
std::vector<std::string> read_visible_ids(const Json& params) {
    std::vector<std::string> ids;
    // A body that is not an object, or a "visibleIds" that is missing or not an array, counts as
    // no visible ids and not as an error.
    if (!params.is_object()) {
        return ids;
    }
    const auto list = params.find("visibleIds");
    if (list == params.end() || !list->is_array()) {
        return ids;
    }
    for (const Json& element : *list) {
        // The type test has to come first, because get_ref fails on an element that is not a
        // string. Numbers, nulls and empty strings are skipped.
        if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
            ids.push_back(element.get<std::string>());
        }
    }
    return ids;
}

// The ids of a preview from an end id: the burst among the visible rows that ends at it.
std::vector<std::string> burst_preview_ids(const HostCore& host, const Json& params,
                                           const std::vector<std::string>& given) {
    // The end id is looked for in three places, and the first hit wins: "endId", then a single
    // given id, then the general item id reader. If none has one, the preview is empty.
    std::optional<std::string> end_id = trimmed_string_member(params, "endId");
    if (!end_id && given.size() == 1) {
        end_id = given.front();
    }
    if (!end_id) {
        // A failed read is ignored here, since a missing id means an empty preview and not an
        // error.
        if (auto id = require_item_id(params); id && !is_blank(*id)) {
            end_id = std::move(*id);
        }
    }
    if (!end_id) {
        return {};
    }
    std::vector<std::string> visible = read_visible_ids(params);
    if (visible.empty()) {
        // Without visible rows the search has a single candidate, so the preview can hold no more
        // than that one item.
        visible = {given.size() == 1 ? given.front() : *end_id};
    }
    // Declared outside the block so that the values outlast the state lock, which is gone before
    // the store lock is taken for the entries.
    std::int32_t gap_seconds = 0;
    std::int32_t max_length = 1;
    {
        auto state = host.state->lock();
        // Out-of-range settings are clamped: a gap of -5 becomes 0 and a queue length of 0 becomes
        // 1, so the queue always has room for the end item.
        gap_seconds = std::max(state->quick_paste_config.burst_gap_seconds, 0);
        max_length = std::max(state->quick_paste_config.max_queue_length, 1);
    }
    const std::vector<SequentialPasteCandidateRow> entries = collect_sequential_paste_entries(host, visible);
    return sequential_paste_items_after(entries, *end_id, gap_seconds, max_length, true);
}

}  // namespace

OperationResult<Json> split_clip_item_lines(const HostCore& host, const Json& params) {
    // The lambda only builds the new records from the item; split_clip_item receives the request
    // and the failure message along with it. An empty list means there is nothing to split, as for
    // the kinds other than the three text ones below.
    return split_clip_item(host, params, kSplitLinesFailedMessage, [](const ClipRecord& item) {
        std::vector<ClipRecord> records;
        if (item.kind != ClipKind::TextClipItem && item.kind != ClipKind::HtmlClipItem &&
            item.kind != ClipKind::QQRichTextItem) {
            return records;
        }
        // A missing body is treated as empty text. The string needs a name of its own because the
        // pieces are views into it and must not outlive it.
        const std::string body = item.body_text.value_or(std::string());
        for (const std::string_view piece : split_nonblank_pieces(body, '\r', '\n')) {
            // Each piece is copied into a string of its own, since the records outlive `body`.
            records.push_back(new_text_clip(std::string(piece), std::string(kSplitSourceName)));
        }
        return records;
    });
}

OperationResult<Json> preview_sequential_paste_items(const HostCore& host, const Json& params) {
    const std::vector<std::string> given = read_request_ids(params);
    // Two or more ids are an explicit choice and are only put in paste order. With one or none,
    // the ids come from the burst that ends at the end id.
    const std::vector<std::string> chosen = given.size() >= 2
                                                ? order_sequential_paste_ids(collect_sequential_paste_entries(host, given))
                                                : burst_preview_ids(host, params, given);
    Json rows = Json::array();
    if (chosen.empty()) {
        return rows;
    }
    const SharedStore store = host.store;
    // This is a second hold of the store lock, after the one that chose the ids, so the store may
    // have changed in between. The order of `chosen` is the order asked for.
    const std::vector<ClipRecord> records = [&] {
        auto connection = store->lock();
        return load_clip_records_by_ids(*connection, chosen);
    }();
    for (const ClipRecord& record : records) {
        rows.push_back(clipboard_item_dto_to_json(build_clipboard_item_dto(record, std::nullopt)));
    }
    return rows;
}

OperationResult<Json> cancel_sequential_paste_request(const HostCore& host) {
    return cancel_sequential_paste_from_api(host);
}

}  // namespace qm
