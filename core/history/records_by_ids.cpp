#include "core/history/records_by_ids.h"

#include <utility>

#include "core/model/tables/clip_table.h"
#include "core/util/expected.h"

namespace qm {

std::optional<ClipRecord> next_clip_item_by_id(ClipIdCursor& cursor, StoreConnection& store,
                                               std::optional<std::string>& failure) {
    if (cursor.next >= cursor.ids.size()) {
        return std::nullopt;
    }
    const std::string& id = cursor.ids[cursor.next++];
    Result<ClipRecord> record = select_clip_item_by_id(store, id);
    if (!record) {
        failure = "Clipboard item " + id + " was not found.";
        return std::nullopt;
    }
    return std::move(*record);
}

Expected<std::vector<ClipRecord>, std::string> collect_clip_items_by_ids(
    StoreConnection& store, std::span<const std::string> ids) {
    ClipIdCursor cursor{ids};
    std::optional<std::string> failure;
    std::vector<ClipRecord> records;
    records.reserve(ids.size());
    while (std::optional<ClipRecord> record = next_clip_item_by_id(cursor, store, failure)) {
        records.push_back(std::move(*record));
    }
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    return records;
}

}  // namespace qm
