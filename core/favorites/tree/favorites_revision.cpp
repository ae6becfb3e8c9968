#include "core/favorites/tree/favorites_revision.h"

#include <algorithm>
#include <vector>

#include "core/util/hash.h"
#include "core/util/json.h"
#include "core/util/parallel_chunks.h"

namespace qm {

Expected<std::string, std::string> compute_favorites_revision(
    std::span<const FavorRecord> records, std::span<const std::string> root_order) {
    std::vector<const FavorRecord*> by_id;
    by_id.reserve(records.size());
    for (const FavorRecord& record : records) {
        by_id.push_back(&record);
    }
    std::ranges::stable_sort(by_id, {}, &FavorRecord::id);

    std::vector<const FavorRecord*> kept;
    kept.reserve(by_id.size());
    for (std::size_t i = 0; i < by_id.size(); ++i) {
        if (i + 1 < by_id.size() && by_id[i + 1]->id == by_id[i]->id) {
            continue;  // a later record with the same id stands for it
        }
        kept.push_back(by_id[i]);
    }
    // Each record's text stands alone, so they are written on scoped workers.
    const std::vector<Result<std::string>> texts =
        map_chunks_in_order(std::span<const FavorRecord* const>(kept), usable_processor_count(),
                            [](const FavorRecord* record) { return serialize_favor_record(*record); });

    std::string document;
    JsonWriter writer(document);
    writer.begin_object().key("schema").integer(1).key("items").begin_object();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const FavorRecord& record = *kept[i];
        const Result<std::string>& text = texts[i];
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
