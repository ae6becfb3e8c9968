#pragma once
// The in-memory copies of the history that the history search works from, so that a new
// query scans memory (in parallel) instead of reading and decoding every stored record.
//
// What is kept (in HostCore::history_search_cache, each behind its own lock, as a shared
// pointer to an immutable snapshot):
// - light rows: the light list row of every item (the list query without a type filter and
//   without text columns), in store order;
// - records: every record as select_all_clip_items gives it (usage merged, its order), the
//   prepared search texts of each, and an id -> position index.
// Each snapshot carries the store change stamp read under the same store lock hold as its rows,
// after they were read.
//
// Why it stays exact: a search reads the current stamp under the store lock and uses a snapshot
// only when its stamp is equal. Every write through the host's connection raises the
// connection's total changes; a commit by another connection (another process on the same
// file) changes the file's data version; in the older edition's document mode a changed file is
// re-projected on its data version, which again moves the stamp. Equal stamps therefore mean
// that the store would answer exactly what the snapshot holds.
//
// Replacing: a new snapshot is built with no cache lock held (the store lock only while rows
// are read) and published by swapping the pointer; a search keeps the snapshot it took for its
// whole run, so two searches racing a rebuild each work on one consistent copy.
//
// Memory: the decoded records, their search texts (about as large again) and an index entry
// per record, plus ~150 bytes per light row; history_cache_heap_bytes reports it (the history
// search benchmark prints it for 100,000 clips). A replaced snapshot is freed when the last
// search using it ends; the ranked-id slot does not keep one alive.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/history/history_row_filter.h"
#include "core/history/history_search_cache.h"
#include "core/model/clip_record.h"
#include "core/search/items/clip_search_texts.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"

namespace qm {

// Every item's light row (type filter "all") as of `stamp`.
struct HistoryLightRowsSnapshot {
    StoreChangeStamp stamp{};
    std::vector<ClipListRow> rows;
};

// Every record with its search texts as of `stamp`. Immutable once built: the index's keys
// view the records' ids.
struct HistoryRecordsSnapshot {
    StoreChangeStamp stamp{};
    std::vector<ClipRecord> records;
    std::vector<ClipSearchTexts> texts;  // texts[i] belongs to records[i]
    std::unordered_map<std::string_view, std::size_t> index_by_id;

    // The record with the id; null when there is none.
    const ClipRecord* find(std::string_view id) const;
};

// Reads every light row and then the stamp (caller holds the store lock).
Result<std::shared_ptr<const HistoryLightRowsSnapshot>> load_light_rows_snapshot(
    StoreConnection& store);

// Every record in select_all_clip_items order and the stamp read right after (caller holds the
// store lock).
struct LoadedRecords {
    std::vector<ClipRecord> records;
    StoreChangeStamp stamp{};
};
Result<LoadedRecords> load_all_records(StoreConnection& store);

// The snapshot of loaded records: search texts built in parallel chunks (no lock needed).
std::shared_ptr<const HistoryRecordsSnapshot> build_records_snapshot(LoadedRecords loaded,
                                                                     std::size_t processor_count);

// The snapshots the cache holds now (null when none); each takes its lock only briefly.
std::shared_ptr<const HistoryLightRowsSnapshot> current_light_rows(HistorySearchCache& cache);
std::shared_ptr<const HistoryRecordsSnapshot> current_records(HistorySearchCache& cache);
// Replaces the cache's snapshot.
void publish_light_rows(HistorySearchCache& cache,
                        std::shared_ptr<const HistoryLightRowsSnapshot> snapshot);
void publish_records(HistorySearchCache& cache,
                     std::shared_ptr<const HistoryRecordsSnapshot> snapshot);

// The ids the slot ranked, in rank order; none when they are positions in a snapshot that is
// gone.
std::optional<std::vector<std::string>> slot_ranked_ids(const HistorySearchSlot& slot);

// Heap bytes held (strings, lists, index; allocator overhead not counted).
std::size_t light_rows_heap_bytes(const HistoryLightRowsSnapshot& snapshot);
std::size_t records_snapshot_heap_bytes(const HistoryRecordsSnapshot& snapshot);
// Everything the cache holds now: both snapshots and the ranked-id slot.
std::size_t history_cache_heap_bytes(HistorySearchCache& cache);

}  // namespace qm
