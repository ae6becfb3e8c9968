#include "core/history/history_index.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <variant>

#include "core/history/history_index_file.h"
#include "core/history/items/search_sort.h"
#include "core/model/kind_names.h"
#include "core/model/tables/payload_tables.h"
#include "core/util/free_memory.h"
#include "core/util/parallel_chunks.h"

namespace qm {

namespace {

// The ids an advance reads again, looked up once for every row of the snapshot: a binary search
// of the sorted ids, whose comparisons mostly end at the first byte.
class ReadAgain {
public:
    explicit ReadAgain(std::span<const std::string> ids) : ids_(ids.begin(), ids.end()) {
        std::ranges::sort(ids_);
        hashes_.reserve(ids_.size());
        for (const std::string_view id : ids_) {
            hashes_.push_back(id_hash(id));
        }
        std::ranges::sort(hashes_);
    }
    bool contains(std::string_view id) const {
        return !ids_.empty() && std::ranges::binary_search(ids_, id);
    }
    // Whether an id of this hash may be one of them: the row's id is compared only then, so that
    // the rows kept as they are (nearly all) are never reached, only their dense hashes.
    bool may_contain(std::uint64_t hash) const {
        return !hashes_.empty() && std::ranges::binary_search(hashes_, hash);
    }

private:
    std::vector<std::string_view> ids_;
    std::vector<std::uint64_t> hashes_;
};

// Rows an advance may read again beyond an eighth of the rows before a reload is due.
constexpr std::size_t kMinReadAgain = 256;
// Ids named in one list query.
constexpr std::size_t kIdsPerQuery = 500;
// Rows a reload decodes at once.
constexpr std::size_t kDecodeRun = 4096;

// Heap bytes of a string: nothing while it fits the small-string buffer.
std::size_t string_heap_bytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

// A row made with make_shared: the row and the shared count beside it.
constexpr std::size_t kRowBlockBytes = sizeof(HistoryIndexRow) + 2 * sizeof(void*);

// Whether `a` goes before `b` in select_all_clip_items order: pinned first, newest first, then
// by sub-index, then in row order (what the query's "rowid ASC" leaves behind the stable sort).
// Exact only for rows whose columns say what their records say (listed_exactly).
bool row_listed_before(const HistoryIndexRow& a, const HistoryIndexRow& b) {
    if (a.is_top != b.is_top) {
        return a.is_top;
    }
    if (a.create_time != b.create_time) {
        return a.create_time > b.create_time;
    }
    if (a.sub_index != b.sub_index) {
        return a.sub_index < b.sub_index;
    }
    return a.rowid < b.rowid;
}

// Whether the light list query, reading the row's columns (and its usage row by the column id),
// gives exactly the light row of the record.
bool listed_exactly(const ClipSnapshotRow& read, const ClipRecord& record,
                    const std::unordered_map<std::string, ClipUsageValues>& usage) {
    if (!read.columns) {
        return false;
    }
    const ClipListColumns& columns = *read.columns;
    if (columns.id != record.id || parse_stored_kind_name(columns.kind) != record.kind ||
        columns.is_top != record.is_top || columns.source_process != record.source_process_name ||
        columns.create_time_ms != unix_millis(record.create_time)) {
        return false;
    }
    // Plain values rather than optionals: GCC 12 misreads the optionals' state here.
    std::int32_t usage_count = columns.usage_count;
    bool has_last_use = columns.last_access_ms.has_value();
    std::int64_t last_use_ms = columns.last_access_ms.value_or(0);
    if (const auto found = usage.find(columns.id); found != usage.end()) {
        usage_count = found->second.usage_count;
        const std::optional<Instant> last =
            last_use_time_from_millis(found->second.last_use_millis, usage_count);
        has_last_use = last.has_value();
        last_use_ms = last ? unix_millis(*last) : 0;
    }
    if (usage_count != record.usage_count || has_last_use != record.last_access.has_value()) {
        return false;
    }
    return !has_last_use || last_use_ms == unix_millis(*record.last_access);
}

// One read row decoded: its history row (process name not yet interned) or the decode failure.
struct DecodedRow {
    std::optional<HistoryIndexRow> row;
    std::string source_process;
    std::optional<CoreError> failure;
};

DecodedRow decode_row(const ClipSnapshotRow& read,
                      const std::unordered_map<std::string, ClipUsageValues>& usage) {
    DecodedRow decoded;
    auto record = decode_clip_snapshot_record(read, usage);
    if (!record) {
        decoded.failure = std::move(record.error());
        return decoded;
    }
    decoded.row.emplace(make_history_row(*record, nullptr));
    decoded.row->rowid = read.rowid;
    decoded.row->listed_exactly = listed_exactly(read, *record, usage);
    decoded.source_process = std::move(record->source_process_name);
    return decoded;
}

// The index of the rows at these positions.
std::shared_ptr<const SearchGramIndex> index_rows(
    std::span<const HistoryIndexRowHandle> rows, std::span<const std::uint32_t> positions,
    std::size_t processor_count,
    const std::function<void(std::size_t first, std::size_t count)>& run_read = nullptr) {
    std::vector<const ClipSearchTexts*> texts;
    texts.reserve(positions.size());
    for (const std::uint32_t position : positions) {
        texts.push_back(&rows[position]->texts);
    }
    return build_search_gram_index(texts, processor_count, run_read);
}

// A run's texts in a map span more than this only when its rows lie apart in it: their pages
// are then left to the trim after the build.
constexpr std::size_t kMaxReleasedBuildSpan = std::size_t{64} << 20;

// The index of an advanced snapshot, from the origin of each of its rows: the reload's index
// stays, the rows read since are indexed again.
SnapshotGramIndex advanced_index(const SnapshotGramIndex& from,
                                 std::span<const HistoryIndexRowHandle> rows,
                                 std::vector<std::uint32_t> origins) {
    SnapshotGramIndex index;
    index.reload = from.reload;
    index.reload_positions.assign(from.reload_positions.size(), SnapshotGramIndex::kNone);
    for (std::size_t position = 0; position < origins.size(); ++position) {
        const std::uint32_t origin = origins[position];
        if (origin == SnapshotGramIndex::kNone) {
            index.added_positions.push_back(static_cast<std::uint32_t>(position));
        } else {
            index.reload_positions[origin] = static_cast<std::uint32_t>(position);
        }
    }
    if (!index.added_positions.empty()) {
        index.added = index_rows(rows, index.added_positions, 1);
    }
    index.origins = std::move(origins);
    return index;
}

}  // namespace

std::shared_ptr<const SearchGramIndex> ReloadIndex::ready() const {
    std::lock_guard lock(mutex_);
    return index_;
}

bool ReloadIndex::build(std::size_t processor_count, const std::function<bool()>& wanted,
                        const IndexFileMap* file) {
    std::lock_guard building(build_mutex_);
    if (ready()) {
        return true;
    }
    if (!wanted()) {
        return false;
    }
    std::vector<std::uint32_t> positions(rows_.size());
    std::iota(positions.begin(), positions.end(), std::uint32_t{0});
    // The rows of a run lie one after the other in the map: their texts' pages are the ones
    // from the first row's texts to the last one's.
    const auto run_read = [&](std::size_t first, std::size_t count) {
        const std::uintptr_t start = clip_search_texts_extent(rows_[first]->texts).first;
        const std::uintptr_t end = clip_search_texts_extent(rows_[first + count - 1]->texts).second;
        if (start < end && end - start <= kMaxReleasedBuildSpan) {
            release_index_file_range(*file, reinterpret_cast<const void*>(start),
                                     reinterpret_cast<const void*>(end));
        }
    };
    // The build runs beside the first searches, which test every row until it is done: it
    // takes half the processors and leaves them the rest (on two cores, a keystroke's search
    // then has a core of its own while the build goes on).
    const std::size_t build_workers = std::max<std::size_t>(processor_count / 2, 1);
    std::shared_ptr<const SearchGramIndex> built =
        index_rows(rows_, positions, build_workers,
                   file != nullptr ? std::function<void(std::size_t, std::size_t)>(run_read)
                                   : nullptr);
    if (!wanted()) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        index_ = std::move(built);
    }
    // The snapshots hold the rows; the build no longer needs its own list of them.
    rows_.clear();
    rows_.shrink_to_fit();
    rows_owner_.reset();
    return true;
}

std::size_t ReloadIndex::heap_bytes() const {
    const std::shared_ptr<const SearchGramIndex> index = ready();
    return index ? search_gram_index_heap_bytes(*index) : 0;
}

ProcessNamePool::~ProcessNamePool() {
    // The rows of a reload go with the last snapshot that shares this pool: a large amount of
    // memory in many small blocks, which the allocator would otherwise keep.
    names_.clear();
    give_back_free_memory();
}

const std::string* ProcessNamePool::intern(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (const auto found = names_.find(name); found != names_.end()) {
        return &*found;
    }
    return &*names_.emplace(name).first;
}

std::size_t ProcessNamePool::heap_bytes() {
    std::lock_guard lock(mutex_);
    std::size_t bytes = names_.bucket_count() * sizeof(void*);
    for (const std::string& name : names_) {
        bytes += sizeof(std::string) + 2 * sizeof(void*) + string_heap_bytes(name);
    }
    return bytes;
}

Result<LoadedHistoryRows> load_history_rows(StoreConnection& store) {
    std::optional<ClipChangePoint> point;
    if (!store.is_legacy()) {
        auto read_point = read_clip_change_point(store);
        if (!read_point) {
            return std::unexpected(std::move(read_point.error()));
        }
        point = std::move(*read_point);
    }
    auto read = read_clip_snapshot_heads(store);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    auto stamp = read_store_change_stamp(store);
    if (!stamp) {
        return std::unexpected(std::move(stamp.error()));
    }
    return LoadedHistoryRows{std::move(*read), *stamp, std::move(point)};
}

RecordJsonReader record_json_of(StoreConnection& store) {
    return [&store](std::span<ClipSnapshotRow> rows,
                    std::optional<CoreError>& failure) -> std::optional<Result<std::size_t>> {
        return read_clip_snapshot_json(store, rows, failure);
    };
}

RecordJsonReader records_while_unchanged(Guarded<StoreConnection>& store, StoreChangeStamp stamp) {
    return
        [&store, stamp](std::span<ClipSnapshotRow> rows,
                        std::optional<CoreError>& failure) -> std::optional<Result<std::size_t>> {
            auto connection = store.lock();
            auto now = read_store_change_stamp(*connection);
            if (!now) {
                return Result<std::size_t>(std::unexpected(std::move(now.error())));
            }
            if (*now != stamp) {
                return std::nullopt;
            }
            return read_clip_snapshot_json(*connection, rows, failure);
        };
}

std::shared_ptr<HistoryRecordsSnapshot> snapshot_of_rows(std::vector<HistoryIndexRow> rows,
                                                         std::shared_ptr<ProcessNamePool> names,
                                                         std::shared_ptr<const IndexFileMap> file) {
    // The rows lie side by side in one block, in scan order, which keeps a scan of them in the
    // memory caches; the map their texts view goes with the block, after them.
    struct Block {
        std::shared_ptr<const IndexFileMap> file;
        std::vector<HistoryIndexRow> rows;
    };
    auto snapshot = std::make_shared<HistoryRecordsSnapshot>();
    snapshot->names = std::move(names);
    snapshot->file = file;
    auto block = std::make_shared<Block>(Block{std::move(file), std::move(rows)});
    snapshot->rows.reserve(block->rows.size());
    for (const HistoryIndexRow& row : block->rows) {
        snapshot->rows.emplace_back(&row);
    }
    snapshot->rows_block = block;
    snapshot->id_hashes.reserve(block->rows.size());
    for (const HistoryIndexRow& row : block->rows) {
        snapshot->id_hashes.push_back(id_hash(row.id));
    }
    SnapshotGramIndex& index = snapshot->index;
    index.origins.resize(snapshot->rows.size());
    std::iota(index.origins.begin(), index.origins.end(), std::uint32_t{0});
    index.reload = std::make_shared<ReloadIndex>(snapshot->rows, std::move(block));
    index.reload_positions = index.origins;
    return snapshot;
}

Result<std::shared_ptr<const HistoryRecordsSnapshot>> build_records_snapshot(
    LoadedHistoryRows loaded, const RecordJsonReader& read_json, std::size_t processor_count,
    const std::optional<std::filesystem::path>& spool_folder) {
    ClipSnapshotRows& read = loaded.read;
    const std::unique_ptr<TextsSpool> spool =
        spool_folder ? TextsSpool::open(*spool_folder) : nullptr;
    // Read and decoded in runs, each run's record texts freed once decoded (and its search texts
    // written aside to the spool): no more than a run of the records as read is ever held, and
    // the store is free between runs. (The holes the freed texts leave between the rows go once
    // the rows give way to those of the index file.)
    std::vector<DecodedRow> decoded;
    decoded.reserve(read.rows.size());
    for (std::size_t first = 0; first < read.rows.size(); first += kDecodeRun) {
        auto run = std::span<ClipSnapshotRow>(read.rows).subspan(
            first, std::min(kDecodeRun, read.rows.size() - first));
        std::optional<CoreError> unreadable;
        std::optional<Result<std::size_t>> readable = read_json(run, unreadable);
        if (!readable) {
            return std::shared_ptr<const HistoryRecordsSnapshot>();
        }
        if (!*readable) {
            return std::unexpected(std::move(readable->error()));
        }
        if (**readable < run.size()) {
            // That row ends the rows, before any failure found after it.
            read.read_failure = std::move(unreadable);
            read.usage_failure.reset();
            read.rows.resize(first + **readable);
            run = run.first(**readable);
        }
        std::vector<DecodedRow> part = map_chunks_in_order(
            std::span<const ClipSnapshotRow>(run), processor_count,
            [&](const ClipSnapshotRow& row) { return decode_row(row, read.usage_by_id); });
        for (ClipSnapshotRow& row : run) {
            std::string().swap(row.json);
        }
        // `decoded` holds every row without growing: the spool may keep a texts' place.
        for (DecodedRow& row : part) {
            decoded.push_back(std::move(row));
            if (spool && decoded.back().row) {
                spool->put(decoded.size() - 1, decoded.back().row->texts);
            }
        }
    }
    for (DecodedRow& row : decoded) {
        if (row.failure) {
            return std::unexpected(std::move(*row.failure));
        }
    }
    if (read.read_failure) {
        return std::unexpected(std::move(*read.read_failure));
    }
    if (read.usage_failure) {
        return std::unexpected(std::move(*read.usage_failure));
    }
    read.rows.clear();
    read.rows.shrink_to_fit();

    // The query's order, then select_all_clip_items' stable sort of the decoded records.
    std::vector<std::size_t> order(decoded.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const HistoryIndexRow& x = *decoded[a].row;
        const HistoryIndexRow& y = *decoded[b].row;
        if (x.is_top != y.is_top) {
            return x.is_top;
        }
        if (x.create_time != y.create_time) {
            return x.create_time > y.create_time;
        }
        return x.sub_index < y.sub_index;
    });

    auto names = std::make_shared<ProcessNamePool>();
    std::size_t inexact_rows = 0;
    std::vector<HistoryIndexRow> rows;
    rows.reserve(decoded.size());
    if (spool) {
        spool->map();
    }
    for (const std::size_t i : order) {
        HistoryIndexRow& row = *decoded[i].row;
        if (spool) {
            spool->restore(i, row.texts);
        }
        row.source_process = names->intern(decoded[i].source_process);
        if (!row.listed_exactly) {
            ++inexact_rows;
        }
        rows.push_back(std::move(row));
    }
    decoded.clear();
    decoded.shrink_to_fit();
    std::shared_ptr<HistoryRecordsSnapshot> snapshot =
        snapshot_of_rows(std::move(rows), std::move(names), spool ? spool->file() : nullptr);
    snapshot->stamp = loaded.stamp;
    snapshot->point = std::move(loaded.point);
    snapshot->inexact_rows = inexact_rows;
    // The rows' texts as read (about as large as the rows built from them) are gone: give that
    // memory back rather than keep it for the next reload.
    give_back_free_memory();
    return std::shared_ptr<const HistoryRecordsSnapshot>(std::move(snapshot));
}

std::shared_ptr<const HistoryRecordsSnapshot> advance_records_snapshot(
    StoreConnection& store, const HistoryRecordsSnapshot& from, const StoreChangeStamp& now) {
    if (from.inexact_rows != 0) {
        return nullptr;
    }
    std::optional<std::vector<std::string>> ids = store.change_journal.ids_between(from.stamp, now);
    if (!ids) {
        return nullptr;
    }
    return advance_records_snapshot_over(store, from, std::move(*ids), now);
}

std::shared_ptr<const HistoryRecordsSnapshot> advance_records_snapshot_over(
    StoreConnection& store, const HistoryRecordsSnapshot& from, std::vector<std::string> ids,
    const StoreChangeStamp& now) {
    if (from.inexact_rows != 0) {
        return nullptr;
    }
    std::ranges::sort(ids);
    ids.erase(std::ranges::unique(ids).begin(), ids.end());
    const std::size_t read_again = from.rows_read_again + ids.size();
    if (read_again > kMinReadAgain + from.rows.size() / 8) {
        return nullptr;
    }
    std::optional<ClipChangePoint> point;
    if (from.point) {
        auto read_point = read_clip_change_point(store);
        if (!read_point) {
            return nullptr;
        }
        point = std::move(*read_point);
    }

    std::vector<std::shared_ptr<const HistoryIndexRow>> added;
    if (!ids.empty()) {
        auto read = read_clip_snapshot_rows(store, std::span<const std::string>(ids));
        if (!read || read->read_failure || read->usage_failure) {
            return nullptr;
        }
        auto after = read_store_change_stamp(store);
        if (!after || *after != now) {
            return nullptr;
        }
        for (const ClipSnapshotRow& row : read->rows) {
            DecodedRow decoded = decode_row(row, read->usage_by_id);
            if (decoded.failure || !decoded.row->listed_exactly) {
                return nullptr;
            }
            decoded.row->source_process = from.names->intern(decoded.source_process);
            added.push_back(std::make_shared<const HistoryIndexRow>(std::move(*decoded.row)));
        }
        std::ranges::sort(added,
                          [](const auto& a, const auto& b) { return row_listed_before(*a, *b); });
    }

    const ReadAgain reread(ids);

    auto snapshot = std::make_shared<HistoryRecordsSnapshot>();
    snapshot->names = from.names;
    snapshot->file = from.file;
    snapshot->stamp = now;
    snapshot->point = std::move(point);
    snapshot->rows_read_again = read_again;
    snapshot->rows.reserve(from.rows.size() + added.size());
    snapshot->id_hashes.reserve(from.rows.size() + added.size());
    std::vector<std::uint32_t> origins;
    origins.reserve(from.rows.size() + added.size());
    const bool indexed = from.index.reload && from.index.origins.size() == from.rows.size();
    const bool hashed = from.id_hashes.size() == from.rows.size();
    // Where each row read again goes: before the first row of the snapshot that it is listed
    // before (the rows are in that order, so a binary search finds it), or rather before the
    // first such row that is kept. A kept row is reached only when its hash is one of the ids'.
    std::vector<std::size_t> added_before;
    added_before.reserve(added.size());
    for (const std::shared_ptr<const HistoryIndexRow>& row : added) {
        added_before.push_back(static_cast<std::size_t>(
            std::ranges::partition_point(from.rows,
                                         [&](const HistoryIndexRowHandle& kept) {
                                             return !row_listed_before(*row, *kept);
                                         }) -
            from.rows.begin()));
    }
    auto next_added = added.begin();
    for (std::size_t position = 0; position < from.rows.size(); ++position) {
        const HistoryIndexRowHandle& row = from.rows[position];
        const std::uint64_t hash = hashed ? from.id_hashes[position] : id_hash(row->id);
        if (reread.may_contain(hash) && reread.contains(row->id)) {
            continue;
        }
        while (next_added != added.end() &&
               added_before[static_cast<std::size_t>(next_added - added.begin())] <= position) {
            snapshot->id_hashes.push_back(id_hash((*next_added)->id));
            snapshot->rows.emplace_back((next_added++)->get());
            origins.push_back(SnapshotGramIndex::kNone);
        }
        snapshot->rows.push_back(row);
        snapshot->id_hashes.push_back(hash);
        origins.push_back(indexed ? from.index.origins[position] : SnapshotGramIndex::kNone);
    }
    while (next_added != added.end()) {
        snapshot->id_hashes.push_back(id_hash((*next_added)->id));
        snapshot->rows.emplace_back((next_added++)->get());
        origins.push_back(SnapshotGramIndex::kNone);
    }
    // The rows kept hold on to the blocks they lie in: the reload's, and those of the rows read
    // again before that are not read again now.
    snapshot->rows_block = from.rows_block;
    snapshot->rows_read_since.reserve(from.rows_read_since.size() + added.size());
    for (const std::shared_ptr<const HistoryIndexRow>& row : from.rows_read_since) {
        if (!(reread.may_contain(id_hash(row->id)) && reread.contains(row->id))) {
            snapshot->rows_read_since.push_back(row);
        }
    }
    snapshot->rows_read_since.insert(snapshot->rows_read_since.end(),
                                     std::make_move_iterator(added.begin()),
                                     std::make_move_iterator(added.end()));
    if (indexed) {
        snapshot->index = advanced_index(from.index, snapshot->rows, std::move(origins));
    }
    return snapshot;
}

std::uint64_t id_hash(std::string_view id) {
    return std::hash<std::string_view>()(id);
}

std::optional<std::vector<std::size_t>> snapshot_candidates(const HistoryRecordsSnapshot& snapshot,
                                                            const ClipSearchQuery& query) {
    const SnapshotGramIndex& index = snapshot.index;
    if (!index.reload || index.origins.size() != snapshot.rows.size()) {
        return std::nullopt;
    }
    const std::shared_ptr<const SearchGramIndex> reload = index.reload->ready();
    if (!reload) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint32_t>> reloaded = candidate_positions(*reload, query);
    if (!reloaded) {
        return std::nullopt;
    }
    std::vector<std::size_t> out;
    out.reserve(reloaded->size() + index.added_positions.size());
    for (const std::uint32_t row : *reloaded) {
        if (const std::uint32_t position = index.reload_positions[row];
            position != SnapshotGramIndex::kNone) {
            out.push_back(position);
        }
    }
    if (index.added) {
        const auto kept = static_cast<std::ptrdiff_t>(out.size());
        if (const auto added = candidate_positions(*index.added, query)) {
            for (const std::uint32_t row : *added) {
                out.push_back(index.added_positions[row]);
            }
        } else {
            out.insert(out.end(), index.added_positions.begin(), index.added_positions.end());
        }
        // An advance keeps the reload's rows in their order and the rows read again in theirs:
        // both runs are sorted, and merging them is linear where a sort of the whole is not.
        if (std::is_sorted(out.begin(), out.begin() + kept)) {
            std::inplace_merge(out.begin(), out.begin() + kept, out.end());
        } else {
            std::ranges::sort(out);
        }
    }
    return out;
}

Result<std::shared_ptr<const HistoryLightRowsSnapshot>> load_light_rows_snapshot(
    StoreConnection& store) {
    auto rows = select_all_light_rows(store);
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

std::shared_ptr<const HistoryLightRowsSnapshot> advance_light_rows_snapshot(
    StoreConnection& store, const HistoryLightRowsSnapshot& from, const StoreChangeStamp& now) {
    std::optional<std::vector<std::string>> ids = store.change_journal.ids_between(from.stamp, now);
    if (!ids) {
        return nullptr;
    }
    std::ranges::sort(*ids);
    ids->erase(std::ranges::unique(*ids).begin(), ids->end());

    std::vector<ClipListRow> added;
    for (std::size_t start = 0; start < ids->size(); start += kIdsPerQuery) {
        const auto chunk = std::span<const std::string>(*ids).subspan(
            start, std::min(kIdsPerQuery, ids->size() - start));
        auto cursor = query_clip_list_rows_of_ids(store, chunk);
        if (!cursor) {
            return nullptr;
        }
        for (;;) {
            auto step = next_clip_list_row(cursor->rows, "all", false);
            if (!step) {
                return nullptr;
            }
            if (auto* row = std::get_if<ClipListRow>(&*step)) {
                added.push_back(std::move(*row));
            } else if (std::holds_alternative<ClipListRowsEnd>(*step)) {
                break;
            } else {
                return nullptr;
            }
        }
    }
    auto after = read_store_change_stamp(store);
    if (!after || *after != now) {
        return nullptr;
    }
    // Pinned first, then newest first; equal keys are ties that only the row order decides.
    const auto before = [](const ClipListRow& a, const ClipListRow& b) {
        if (a.is_top != b.is_top) {
            return a.is_top;
        }
        return a.create_time_ms > b.create_time_ms;
    };
    const auto tie = [](const ClipListRow& a, const ClipListRow& b) {
        return a.is_top == b.is_top && a.create_time_ms == b.create_time_ms;
    };
    std::ranges::sort(added, before);
    for (std::size_t i = 1; i < added.size(); ++i) {
        if (tie(added[i - 1], added[i])) {
            return nullptr;
        }
    }
    const ReadAgain reread(*ids);

    auto snapshot = std::make_shared<HistoryLightRowsSnapshot>();
    snapshot->stamp = now;
    snapshot->rows.reserve(from.rows.size() + added.size());
    auto next_added = added.begin();
    for (const ClipListRow& row : from.rows) {
        if (reread.contains(row.id)) {
            continue;
        }
        while (next_added != added.end() && before(*next_added, row)) {
            snapshot->rows.push_back(std::move(*next_added++));
        }
        if (next_added != added.end() && tie(*next_added, row)) {
            return nullptr;
        }
        snapshot->rows.push_back(row);
    }
    while (next_added != added.end()) {
        snapshot->rows.push_back(std::move(*next_added++));
    }
    return snapshot;
}

bool snapshot_index_ready(const HistoryRecordsSnapshot& snapshot) {
    return snapshot.index.reload && snapshot.index.reload->ready() != nullptr;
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
    const bool serves_listing = snapshot && snapshot->inexact_rows == 0;
    std::shared_ptr<const HistoryRecordsSnapshot> replaced;
    {
        auto slot = cache.records.lock();
        replaced = std::exchange(*slot, std::move(snapshot));
    }
    if (serves_listing) {
        publish_light_rows(cache, nullptr);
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
    // The slot is read only: a copy of its ranking is put in order.
    LazyRanking ranking = slot.ranking;
    std::vector<std::string> ids;
    ids.reserve(ranking.size());
    for (const std::size_t position : ranking.positions(0, ranking.size())) {
        ids.push_back(snapshot->rows[position]->id);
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
    std::size_t bytes = snapshot.rows.capacity() * sizeof(HistoryIndexRowHandle) +
                        snapshot.id_hashes.capacity() * sizeof(std::uint64_t);
    for (const HistoryIndexRowHandle& row : snapshot.rows) {
        bytes +=
            kRowBlockBytes + string_heap_bytes(row->id) + clip_search_texts_heap_bytes(row->texts);
    }
    if (snapshot.names) {
        bytes += snapshot.names->heap_bytes();
    }
    const SnapshotGramIndex& index = snapshot.index;
    bytes += (index.reload_positions.capacity() + index.added_positions.capacity() +
              index.origins.capacity()) *
             sizeof(std::uint32_t);
    if (index.reload) {
        bytes += index.reload->heap_bytes();
    }
    if (index.added) {
        bytes += search_gram_index_heap_bytes(*index.added);
    }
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
             slot->ranking.heap_bytes();
    for (const std::string& id : slot->ranked_ids) {
        bytes += string_heap_bytes(id);
    }
    return bytes;
}

}  // namespace qm
