#include "core/history/history_index.h"

#include <string>
#include <utility>

#include "core/history/items/search_sort.h"
#include "core/model/tables/clip_table.h"

namespace qm {

namespace {

// Heap bytes of a string: nothing while it fits the small-string buffer.
std::size_t string_heap_bytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

std::size_t optional_heap_bytes(const std::optional<std::string>& text) {
    return text ? string_heap_bytes(*text) : 0;
}

std::size_t record_heap_bytes(const ClipRecord& record) {
    std::size_t bytes =
        optional_heap_bytes(record.storage_revision) + string_heap_bytes(record.id) +
        optional_heap_bytes(record.title) + optional_heap_bytes(record.body_text) +
        optional_heap_bytes(record.html_data) + optional_heap_bytes(record.html_source_url) +
        optional_heap_bytes(record.qq_rich_text) + optional_heap_bytes(record.image_path) +
        string_heap_bytes(record.source_process_name) + string_heap_bytes(record.content_hash) +
        string_heap_bytes(record.execute_param) + string_heap_bytes(record.description) +
        string_heap_bytes(record.perceptual_hash);
    bytes += record.file_paths.capacity() * sizeof(std::string);
    for (const std::string& path : record.file_paths) {
        bytes += string_heap_bytes(path);
    }
    return bytes;
}

// An index entry of a node-based hash map: the key and value, the next pointer and the cached
// hash, plus one bucket pointer.
constexpr std::size_t kIndexEntryBytes =
    sizeof(std::pair<const std::string_view, std::size_t>) + 2 * sizeof(void*) + sizeof(void*);

}  // namespace

const ClipRecord* HistoryRecordsSnapshot::find(std::string_view id) const {
    const auto found = index_by_id.find(id);
    return found == index_by_id.end() ? nullptr : &records[found->second];
}

Result<std::shared_ptr<const HistoryLightRowsSnapshot>> load_light_rows_snapshot(
    StoreConnection& store) {
    auto rows = select_light_rows(store, "all");
    if (!rows) {
        return std::unexpected(std::move(rows.error()));
    }
    auto stamp = read_store_change_stamp(store);
    if (!stamp) {
        return std::unexpected(std::move(stamp.error()));
    }
    auto snapshot = std::make_shared<HistoryLightRowsSnapshot>();
    snapshot->stamp = *stamp;
    snapshot->rows = std::move(*rows);
    return snapshot;
}

Result<LoadedRecords> load_all_records(StoreConnection& store) {
    auto records = select_all_clip_items(store);
    if (!records) {
        return std::unexpected(std::move(records.error()));
    }
    auto stamp = read_store_change_stamp(store);
    if (!stamp) {
        return std::unexpected(std::move(stamp.error()));
    }
    return LoadedRecords{std::move(*records), *stamp};
}

std::shared_ptr<const HistoryRecordsSnapshot> build_records_snapshot(LoadedRecords loaded,
                                                                     std::size_t processor_count) {
    auto snapshot = std::make_shared<HistoryRecordsSnapshot>();
    snapshot->stamp = loaded.stamp;
    snapshot->records = std::move(loaded.records);
    snapshot->texts = map_chunks_in_order(std::span<const ClipRecord>(snapshot->records),
                                          processor_count, &make_clip_search_texts);
    // The records no longer move, so the index may view their ids. An id given twice keeps its
    // first position, as a lookup by id in the store finds one row.
    snapshot->index_by_id.reserve(snapshot->records.size());
    for (std::size_t i = 0; i < snapshot->records.size(); ++i) {
        snapshot->index_by_id.try_emplace(snapshot->records[i].id, i);
    }
    return snapshot;
}

std::shared_ptr<const HistoryLightRowsSnapshot> current_light_rows(HistorySearchCache& cache) {
    return *cache.light_rows.lock();
}

std::shared_ptr<const HistoryRecordsSnapshot> current_records(HistorySearchCache& cache) {
    return *cache.records.lock();
}

void publish_light_rows(HistorySearchCache& cache,
                        std::shared_ptr<const HistoryLightRowsSnapshot> snapshot) {
    std::shared_ptr<const HistoryLightRowsSnapshot> replaced;
    {
        auto slot = cache.light_rows.lock();
        replaced = std::exchange(*slot, std::move(snapshot));
    }
    // The replaced snapshot (maybe the last reference) is freed here, outside the lock.
}

void publish_records(HistorySearchCache& cache,
                     std::shared_ptr<const HistoryRecordsSnapshot> snapshot) {
    std::shared_ptr<const HistoryRecordsSnapshot> replaced;
    {
        auto slot = cache.records.lock();
        replaced = std::exchange(*slot, std::move(snapshot));
    }
}

std::optional<std::vector<std::string>> slot_ranked_ids(const HistorySearchSlot& slot) {
    if (!slot.by_position) {
        return slot.ranked_ids;
    }
    const auto snapshot = slot.ranked_in.lock();
    if (!snapshot) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    ids.reserve(slot.ranked_positions.size());
    for (const std::size_t position : slot.ranked_positions) {
        ids.push_back(snapshot->records[position].id);
    }
    return ids;
}

std::size_t light_rows_heap_bytes(const HistoryLightRowsSnapshot& snapshot) {
    std::size_t bytes = snapshot.rows.capacity() * sizeof(ClipListRow);
    for (const ClipListRow& row : snapshot.rows) {
        bytes += string_heap_bytes(row.id) + string_heap_bytes(row.source_process);
    }
    return bytes;
}

std::size_t records_snapshot_heap_bytes(const HistoryRecordsSnapshot& snapshot) {
    std::size_t bytes = snapshot.records.capacity() * sizeof(ClipRecord) +
                        snapshot.texts.capacity() * sizeof(ClipSearchTexts);
    for (const ClipRecord& record : snapshot.records) {
        bytes += record_heap_bytes(record);
    }
    for (const ClipSearchTexts& texts : snapshot.texts) {
        bytes += clip_search_texts_heap_bytes(texts);
    }
    bytes += snapshot.index_by_id.size() * kIndexEntryBytes +
             snapshot.index_by_id.bucket_count() * sizeof(void*);
    return bytes;
}

std::size_t history_cache_heap_bytes(HistorySearchCache& cache) {
    std::size_t bytes = 0;
    if (const auto light = current_light_rows(cache)) {
        bytes += light_rows_heap_bytes(*light);
    }
    if (const auto records = current_records(cache)) {
        bytes += records_snapshot_heap_bytes(*records);
    }
    auto slot = cache.slot.lock();
    bytes += string_heap_bytes(slot->key) + slot->ranked_ids.capacity() * sizeof(std::string) +
             slot->ranked_positions.capacity() * sizeof(std::size_t);
    for (const std::string& id : slot->ranked_ids) {
        bytes += string_heap_bytes(id);
    }
    return bytes;
}

}  // namespace qm
