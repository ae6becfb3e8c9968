#include "core/favorites/tree/favorites_revision.h"

#include <algorithm>
#include <vector>

#include "core/util/hash.h"
#include "core/util/json.h"

namespace qm {

Expected<std::string, std::string> compute_favorites_revision(
    std::span<const FavorRecord> records, std::span<const std::string> root_order) {
    std::vector<const FavorRecord*> by_id;
    by_id.reserve(records.size());
    for (const FavorRecord& record : records) {
        by_id.push_back(&record);
    }
    std::ranges::stable_sort(by_id, {}, &FavorRecord::id);

    std::string document;
    JsonWriter writer(document);
    writer.begin_object().key("schema").integer(1).key("items").begin_object();
    for (std::size_t i = 0; i < by_id.size(); ++i) {
        const FavorRecord& record = *by_id[i];
        if (i + 1 < by_id.size() && by_id[i + 1]->id == record.id) {
            continue;  // a later record with the same id stands for it
        }
        auto text = serialize_favor_record(record);
        if (!text) {
            return std::unexpected(display_core_error(text.error()));
        }
        writer.key(record.id).begin_object().key("record").raw(*text);
        writer.key("storageRevision").optional_string(record.storage_revision).end_object();
    }
    writer.end_object().key("roots").begin_array();
    for (const std::string& id : root_order) {
        writer.string(id);
    }
    writer.end_array().end_object();
    return sha256_hex(document);
}

}  // namespace qm
