#include "core/history/service/split_distinct.h"

#include <functional>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/history/items/item_requests.h"
#include "core/history/service/clip_text_items.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/model/clip_record.h"
#include "core/model/clip_text_forms.h"
#include "core/model/tables/clip_table.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

ClipRecord new_split_file_clip(const std::string& path) {
    ClipRecord record;
    record.id = new_uuid_hex();
    record.kind = ClipKind::FileClipItem;
    record.file_paths = {path};
    record.content_hash = file_list_content_hash(record.file_paths);
    record.source_process_name = std::string(kSplitSourceName);
    return record;
}

Json ok_count(std::uint64_t count) {
    Json reply = Json::object();
    reply["ok"] = true;
    reply["count"] = count;
    return reply;
}

bool selected_scope(const Json& params) {
    if (!params.is_object()) {
        return false;
    }
    const auto scope = params.find("scope");
    return scope != params.end() && scope->is_string() &&
           equals_ascii_ci(scope->get_ref<const std::string&>(), "selected");
}

// The records of the ids in list order; ids without an item are left out.
Result<std::vector<ClipRecord>> read_selected_records(StoreConnection& store,
                                                      const std::vector<std::string>& ids) {
    auto by_id = select_clip_items_by_ids(store, ids);
    if (!by_id) {
        return std::unexpected(std::move(by_id.error()));
    }
    std::vector<ClipRecord> records;
    records.reserve(ids.size());
    for (const std::string& id : ids) {
        if (const auto found = by_id->find(id); found != by_id->end()) {
            records.push_back(found->second);
        }
    }
    return records;
}

// The ids to remove: walking in order, a record whose identity key was seen before. A record
// met a second time (an id listed twice) is the same item, not a duplicate of it: it is
// passed over, so that the item is never removed as a copy of itself.
std::vector<std::string> duplicate_ids(const std::vector<ClipRecord>& records) {
    std::unordered_set<std::string> keys;
    std::unordered_set<std::string_view> walked;
    std::vector<std::string> removal;
    for (const ClipRecord& record : records) {
        if (!walked.insert(record.id).second) {
            continue;
        }
        if (!keys.insert(clip_identity_key(record)).second) {
            removal.push_back(record.id);
        }
    }
    return removal;
}

}  // namespace

OperationResult<Json> split_clip_item(
    const HostCore& host, const Json& params, std::string_view refusal,
    const std::function<std::vector<ClipRecord>(const ClipRecord& item)>& make_pieces) {
    auto id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    const SharedStore store = host.store;
    Result<ClipRecord> item = [&] {
        auto connection = store->lock();
        return select_clip_item_by_id(*connection, *id);
    }();
    if (!item) {
        if (item.error().kind == CoreErrorKind::NotFound) {
            return std::unexpected(OperationError::failed(std::string(refusal)));
        }
        return std::unexpected(OperationError::from_core(item.error()));
    }
    std::vector<ClipRecord> records = make_pieces(*item);
    if (records.empty()) {
        return std::unexpected(OperationError::failed(std::string(refusal)));
    }
    auto created = insert_new_clip_records(host, std::move(records));
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    // New items in the history: the retention clean-up looks at it again, as after added text.
    host.state->lock()->retention_cleanup_due = true;
    wake_maintenance(host);
    end_sequential_paste_for_new_item(host);
    return ok_count(created->size());
}

OperationResult<Json> split_clip_item_files(const HostCore& host, const Json& params) {
    return split_clip_item(host, params, kSplitFilesFailedMessage, [](const ClipRecord& item) {
        std::vector<ClipRecord> records;
        // Two stored paths are needed, counted before blank ones are dropped.
        if (item.kind != ClipKind::FileClipItem || item.file_paths.size() < 2) {
            return records;
        }
        for (const std::string& path : item.file_paths) {
            if (!trim_unicode(path).empty()) {
                records.push_back(new_split_file_clip(path));
            }
        }
        return records;
    });
}

OperationResult<Json> remove_duplicate_clip_items(const HostCore& host, const Json& params) {
    const std::vector<std::string> ids = read_item_ids(params);
    const bool selection = selected_scope(params) && !ids.empty();

    const SharedStore store = host.store;
    std::vector<std::string> removal;
    std::uint64_t removed = 0;
    {
        // Held from the read through the deletion, so that no item changes between choosing
        // the survivors and removing the others.
        auto connection = store->lock();
        auto records = selection ? read_selected_records(*connection, ids)
                                 : select_all_clip_items(*connection);
        if (!records) {
            return std::unexpected(OperationError::from_core(records.error()));
        }
        removal = duplicate_ids(*records);
        if (!removal.empty()) {
            auto deleted = delete_clip_items(*connection, removal);
            if (!deleted) {
                return std::unexpected(OperationError::from_core(deleted.error()));
            }
            removed = *deleted;
        }
    }
    if (!removal.empty()) {
        emit_clip_changed(*host.state, {}, removal);
    }
    return ok_count(removed);
}

}  // namespace qm
