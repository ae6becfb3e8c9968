#pragma once
// The in-memory copies of the history that the history search works from, so that a new
// query scans memory (in parallel) instead of reading and decoding every stored record.
//
// What is kept (in HostCore::history_search_cache, each behind its own lock, as a shared
// pointer to an immutable snapshot):
// - history rows: per item what the filters and the ranking read, and its prepared search texts,
//   in select_all_clip_items order; the full records stay in the store and a page reads its own
//   by id. Rows the light list query reads exactly alike also serve the listing without a query;
// - light rows: the light list row of every item (the list query without a type filter and
//   without text columns), in store order; only needed while there are no history rows (the
//   first listing after the start, before any query).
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
// Our own writes: the clip table records the ids it writes in the connection's change journal.
// When the journal links the snapshot's stamp to the store's, only those ids are read again and
// the new snapshot shares every other row with the old one (rows are held by shared pointer).
// Anything the journal cannot link reloads every row.
//
// Replacing: a reload reads the rows under the store lock and decodes them with no lock held;
// it is published by swapping the pointer; a search keeps the snapshot it took for its whole
// run, so two searches racing a rebuild each work on one consistent copy. When the last
// snapshot of a reload is freed, the allocator is asked to give the memory back.
//
// Candidates: the snapshot's candidate index (core/search/index) names the rows a query can
// match, so that a search tests those only; it is a pure function of the rows' search texts.
// It is built on the cache's build queue after a reload is published, never on a search's path
// (about a second for 100,000 clips on two processors); until it is attached a search tests
// every row, which answers the same.
//
// Memory: the rows' search texts (most of it), about a hundred bytes more per row, the
// candidate index, the interned process names, plus ~150 bytes per light row while those are
// kept; history_cache_heap_bytes reports it (the history search benchmark prints it for 100,000
// clips). A replaced snapshot is freed when the last search using it ends; the ranked-id slot
// does not keep one alive.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/history/history_row_filter.h"
#include "core/history/history_search_cache.h"
#include "core/model/tables/clip_table.h"
#include "core/search/index/search_gram_index.h"
#include "core/search/items/clip_search_texts.h"
#include "core/store/clip_change_log.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/guarded.h"

namespace qm {

// A read-only map of the index file or of a reload's spool (core/history/history_index_file.h).
class IndexFileMap;

// Every item's light row (type filter "all") as of `stamp`.
struct HistoryLightRowsSnapshot {
    StoreChangeStamp stamp{};
    std::vector<ClipListRow> rows;
};

// The source-process names of the rows of one reload and of the snapshots advanced from it,
// each held once; names are added, never moved or removed. Freeing it (with the last of those
// snapshots) returns the freed memory to the system.
class ProcessNamePool {
public:
    ProcessNamePool() = default;
    ProcessNamePool(const ProcessNamePool&) = delete;
    ProcessNamePool& operator=(const ProcessNamePool&) = delete;
    ~ProcessNamePool();

    // The pool's copy of the name (the same pointer for equal names).
    const std::string* intern(std::string_view name);
    std::size_t heap_bytes();

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    std::mutex mutex_;
    std::unordered_set<std::string, Hash, std::equal_to<>> names_;
};

// The candidate index of a reload's rows, shared by the reload's snapshot and every snapshot
// advanced from it. It is built after the snapshot is published (request_index_build), so the
// snapshot serves searches at once: until the index is attached, a search tests every row. It
// keeps the reload's rows until then, as the build reads their texts.
class ReloadIndex {
public:
    // `owner` keeps the rows alive until the build is done with them.
    ReloadIndex(std::vector<HistoryIndexRowHandle> rows, std::shared_ptr<const void> owner)
        : rows_(std::move(rows)), rows_owner_(std::move(owner)) {}
    // An index built before (read from the search index file): attached from the start.
    explicit ReloadIndex(std::shared_ptr<const SearchGramIndex> index) : index_(std::move(index)) {}
    ReloadIndex(const ReloadIndex&) = delete;
    ReloadIndex& operator=(const ReloadIndex&) = delete;

    // The index once attached, else null.
    std::shared_ptr<const SearchGramIndex> ready() const;
    // Builds the index and attaches it unless it is there already or `wanted` says no before or
    // after the build (the result is then dropped); one build of this index at a time. True when
    // the index is attached on return. With `file` (the map the rows' texts view), the pages of
    // each run of rows the build has read are dropped as it goes: it reads every row's texts.
    bool build(std::size_t processor_count, const std::function<bool()>& wanted,
               const IndexFileMap* file = nullptr);
    std::size_t heap_bytes() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SearchGramIndex> index_;
    std::mutex build_mutex_;
    std::vector<HistoryIndexRowHandle> rows_;  // read and cleared under build_mutex_
    std::shared_ptr<const void> rows_owner_;   // likewise
};

// Where a snapshot's candidates come from. The reload's index names the reload's rows by their
// position then; an advance keeps it (rows read again only drop out of it) and indexes the rows
// read since the reload on their own, which is cheap while they are few (an advance reads at most
// an eighth of the rows again). An advance made before the reload's index is attached shares it
// all the same, and uses it once it is.
struct SnapshotGramIndex {
    static constexpr std::uint32_t kNone = 0xFFFF'FFFF;
    std::shared_ptr<ReloadIndex> reload;
    std::vector<std::uint32_t> reload_positions;   // per row of the reload: its position, or kNone
    std::shared_ptr<const SearchGramIndex> added;  // over the rows read since the reload
    std::vector<std::uint32_t> added_positions;    // per such row: its position
    std::vector<std::uint32_t> origins;            // per position: its row of the reload, or kNone
};

// Every item's history row as of `stamp`, in select_all_clip_items order. Immutable once built.
struct HistoryRecordsSnapshot {
    // Declared first, so that it is freed after the rows.
    std::shared_ptr<ProcessNamePool> names;
    StoreChangeStamp stamp{};
    std::vector<HistoryIndexRowHandle> rows;
    // What keeps the rows alive: the block the reload's rows (or the index file's) lie in, and
    // each row read again since then, on its own.
    std::shared_ptr<const void> rows_block;
    std::vector<std::shared_ptr<const HistoryIndexRow>> rows_read_since;
    // Rows whose list columns do not say what their record says (not listed_exactly); while
    // there are any, neither the listing nor an advance uses this snapshot.
    std::size_t inexact_rows = 0;
    // Rows read again since the reload this snapshot was advanced from. The reload's rows stay
    // in memory (in one block) while any of them is used, so past a bound a reload is due.
    std::size_t rows_read_again = 0;
    SnapshotGramIndex index;
    // Per position: the hash of its row's id (id_hash), so that an advance finds the rows it
    // reads again without reaching every row; empty when not worked out (an advance then
    // reaches the rows, and works them out for its result).
    std::vector<std::uint64_t> id_hashes;
    // Native mode: where the store's clip change log stood when the rows were read (read before
    // them, so a later write is never taken for one they hold). Keeping the snapshot in the
    // index file tags it with this point.
    std::optional<ClipChangePoint> point;
    // The map the texts of its reload's rows (and, read from the index file, their index) read
    // in place: the index file's, or the spool of a reload from the store (kept by those rows
    // and that index too); null when the texts are on the heap.
    std::shared_ptr<const IndexFileMap> file;
};

// The positions of the rows that can match the query (any order, no repeats), and maybe others;
// none when every row may, or while the reload's index is not attached yet.
std::optional<std::vector<std::size_t>> snapshot_candidates(const HistoryRecordsSnapshot& snapshot,
                                                            const ClipSearchQuery& query);

// The hash of a row id that HistoryRecordsSnapshot::id_hashes holds.
std::uint64_t id_hash(std::string_view id);

// What a reload reads under the store lock first: the rows without their record JSON (read
// later, run by run, by a RecordJsonReader), and the stamp read right after them.
struct LoadedHistoryRows {
    ClipSnapshotRows read;
    StoreChangeStamp stamp{};
    std::optional<ClipChangePoint> point;  // native mode, read before the rows
};
Result<LoadedHistoryRows> load_history_rows(StoreConnection& store);

// Reads the record JSON of a run of loaded rows into them (read_clip_snapshot_json, taking the
// store lock for the run only); none when the store changed since the rows were loaded, so that
// the reload starts again.
using RecordJsonReader = std::function<std::optional<Result<std::size_t>>(
    std::span<ClipSnapshotRow>, std::optional<CoreError>&)>;
// The reader of a connection that does not change meanwhile (held locked by the caller, or a
// test's own).
RecordJsonReader record_json_of(StoreConnection& store);
// The reader that takes the store's lock for each run and reads it only while the store is still
// at `stamp` (the stamp the rows were loaded at).
RecordJsonReader records_while_unchanged(Guarded<StoreConnection>& store, StoreChangeStamp stamp);

// The snapshot of rows in this order, held in one block (each row's handle shares it), with a
// reload index over them that is not built yet; names: the pool their process names are
// interned in; file: the map their texts view, if any (kept with the block). The stamp and
// point are left for the caller.
std::shared_ptr<HistoryRecordsSnapshot> snapshot_of_rows(
    std::vector<HistoryIndexRow> rows, std::shared_ptr<ProcessNamePool> names,
    std::shared_ptr<const IndexFileMap> file = nullptr);

// The snapshot of loaded rows: their record JSON read in runs (read_json), each run decoded and
// its search texts built in parallel chunks before the next is read, so that no more than a run
// of JSON is held; the first failure in row order is the answer, as for select_all_clip_items.
// Null when read_json found the store changed. Its candidate index is not built yet
// (request_index_build).
// With a spool folder, the texts are written aside there as they are decoded and the rows view
// a map of them (see TextsSpool, core/history/history_index_file.h).
Result<std::shared_ptr<const HistoryRecordsSnapshot>> build_records_snapshot(
    LoadedHistoryRows loaded, const RecordJsonReader& read_json, std::size_t processor_count,
    const std::optional<std::filesystem::path>& spool_folder = std::nullopt);

// The snapshot brought to `now` (the store's stamp, read by the caller, who holds the store
// lock) by reading again the rows the change journal names; none when the journal cannot link
// the two stamps, when an eighth of the rows (and at least 256) have been read again since the
// reload, or when anything is not as expected (the caller reloads).
std::shared_ptr<const HistoryRecordsSnapshot> advance_records_snapshot(
    StoreConnection& store, const HistoryRecordsSnapshot& from, const StoreChangeStamp& now);
// The same over the ids named by the caller (every clip written since `from` was read, in any
// order, repeats allowed), with the same bounds; the result's stamp is `now`.
std::shared_ptr<const HistoryRecordsSnapshot> advance_records_snapshot_over(
    StoreConnection& store, const HistoryRecordsSnapshot& from, std::vector<std::string> ids,
    const StoreChangeStamp& now);

// Reads every light row and then the stamp (caller holds the store lock).
Result<std::shared_ptr<const HistoryLightRowsSnapshot>> load_light_rows_snapshot(
    StoreConnection& store);

// The light rows brought to `now` the same way; none also when a row read again ties in the
// list order (pin state, creation millisecond) with another row, as the light rows do not keep
// the store's row order that decides such ties.
std::shared_ptr<const HistoryLightRowsSnapshot> advance_light_rows_snapshot(
    StoreConnection& store, const HistoryLightRowsSnapshot& from, const StoreChangeStamp& now);

// Whether the snapshot's reload index is attached.
bool snapshot_index_ready(const HistoryRecordsSnapshot& snapshot);
// The snapshots the cache holds now (null when none); each takes its lock only briefly.
std::shared_ptr<const HistoryLightRowsSnapshot> current_light_rows(HistorySearchCache& cache);
std::shared_ptr<const HistoryRecordsSnapshot> current_records(HistorySearchCache& cache);
// Replaces the cache's snapshot. Exact history rows also serve the listing, so publishing them
// drops the light rows.
void publish_light_rows(HistorySearchCache& cache,
                        std::shared_ptr<const HistoryLightRowsSnapshot> snapshot);
void publish_records(HistorySearchCache& cache,
                     std::shared_ptr<const HistoryRecordsSnapshot> snapshot);

// The ids the slot ranked, in rank order; none when they are positions in a snapshot that is
// gone.
std::optional<std::vector<std::string>> slot_ranked_ids(const HistorySearchSlot& slot);

// Heap bytes held (strings, lists, rows; allocator overhead not counted).
std::size_t light_rows_heap_bytes(const HistoryLightRowsSnapshot& snapshot);
std::size_t records_snapshot_heap_bytes(const HistoryRecordsSnapshot& snapshot);
// Everything the cache holds now: both snapshots and the ranked-id slot.
std::size_t history_cache_heap_bytes(HistorySearchCache& cache);

}  // namespace qm
