#include "core/history/history_index_keeping.h"

#include <spdlog/logger.h>

#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/model/tables/clip_table.h"
#include "core/store/clip_change_log.h"
#include "core/util/free_memory.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// `why`: what the file was refused for, for the log.
void refuse_index_file(HistorySearchCache& cache, std::string_view why) {
    std::shared_ptr<spdlog::logger> log;
    std::string path;
    {
        auto keeping = cache.index_file.lock();
        keeping->refused = true;
        keeping->written.reset();
        log = keeping->log;
        path = keeping->path.value_or("").string();
    }
    if (log) {
        log->warn("The history search's index file is refused and will be written anew from "
                  "the store path={} reason={}",
                  path, why);
    }
}

// Whether the snapshot should go to the file: it is tagged with a point, every row is exact,
// and the file does not hold this point already (nor, after an advance, was it written less
// than the interval ago). It is written once its reload index is attached.
bool index_file_write_due(HistorySearchCache& cache, const HistoryRecordsSnapshot& snapshot) {
    if (!snapshot.point || snapshot.inexact_rows != 0) {
        return false;
    }
    const auto keeping = cache.index_file.lock();
    if (!keeping->path || keeping->written == snapshot.point) {
        return false;
    }
    if (keeping->failed_at && Clock::now() - *keeping->failed_at < kIndexFileRewriteInterval) {
        return false;
    }
    const bool advanced = snapshot.rows_read_again != 0;
    return !advanced || !keeping->written_at ||
           Clock::now() - *keeping->written_at >= kIndexFileRewriteInterval;
}

// Rows read from the store hold their texts on the heap or in a reload's spool, and rows read
// again since the last write hold theirs on the heap; the file just written holds the same
// rows, texts and index in one map. Its rows take the place of the written snapshot's when that
// is still current (else a later snapshot serves, and the next write maps its rows).
void serve_from_written_file(HistorySearchCache& cache, const std::filesystem::path& path,
                             const std::shared_ptr<const HistoryRecordsSnapshot>& written) {
    auto file = read_history_index_file(path, 1);
    if (!file || !file->written_at(*written->point) ||
        file->snapshot->rows.size() != written->rows.size() || file->snapshot->inexact_rows != 0 ||
        !snapshot_index_ready(*file->snapshot)) {
        return;
    }
    file->snapshot->stamp = written->stamp;
    file->snapshot->point = written->point;
    std::shared_ptr<const HistoryRecordsSnapshot> mapped = std::move(file->snapshot);
    {
        auto current = cache.records.lock();
        if (*current != written) {
            return;
        }
        std::swap(*current, mapped);
    }
    // `mapped` now holds the heap rows: freed here, or with the last search still using them.
}

void write_index_file_when_due(HistorySearchCache& cache) {
    const std::shared_ptr<const HistoryRecordsSnapshot> records = current_records(cache);
    if (!records || !snapshot_index_ready(*records) || !index_file_write_due(cache, *records)) {
        return;
    }
    std::filesystem::path path;
    {
        const auto keeping = cache.index_file.lock();
        if (!keeping->path) {
            return;
        }
        path = *keeping->path;
    }
    const auto written = write_history_index_file(path, *records, *records->point);
    // Writing read every row's texts, from the map when they lie in one.
    release_index_file_pages(*records);
    // The file's bytes were put together on this thread's allocator arena: give them back.
    give_back_free_memory();
    {
        auto keeping = cache.index_file.lock();
        if (!written) {
            keeping->failed_at = Clock::now();
            return;
        }
        keeping->written = records->point;
        keeping->written_at = Clock::now();
        keeping->refused = false;
        keeping->failed_at.reset();
    }
    serve_from_written_file(cache, path, records);
}

}  // namespace

void keep_history_rows_in(HistorySearchCache& cache, std::optional<std::filesystem::path> file,
                          std::shared_ptr<spdlog::logger> log) {
    auto keeping = cache.index_file.lock();
    *keeping = IndexFileKeeping{};
    keeping->path = std::move(file);
    keeping->log = std::move(log);
}

std::optional<std::filesystem::path> reload_spool_folder(HistorySearchCache& cache) {
    const auto keeping = cache.index_file.lock();
    if (!keeping->path) {
        return std::nullopt;
    }
    std::filesystem::path folder = keeping->path->parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool index_file_may_serve(HistorySearchCache& cache, const StoreConnection& store) {
    if (store.is_legacy()) {
        return false;
    }
    const auto keeping = cache.index_file.lock();
    return keeping->path && !keeping->refused;
}

std::optional<LoadedIndexFile> read_kept_index_file(HistorySearchCache& cache,
                                                    std::size_t processor_count) {
    std::filesystem::path path;
    {
        const auto keeping = cache.index_file.lock();
        if (!keeping->path || keeping->refused) {
            return std::nullopt;
        }
        path = *keeping->path;
    }
    auto file = read_history_index_file(path, processor_count);
    if (!file) {
        refuse_index_file(cache, file.error());
        return std::nullopt;
    }
    return std::move(*file);
}

std::shared_ptr<const HistoryRecordsSnapshot> adopt_index_file(HistorySearchCache& cache,
                                                               StoreConnection& store,
                                                               LoadedIndexFile file,
                                                               const StoreChangeStamp& now) {
    const auto refused = [&](std::string_view why) {
        refuse_index_file(cache, why);
        return nullptr;
    };
    if (store.is_legacy() || !file.snapshot || file.snapshot->inexact_rows != 0 ||
        !snapshot_index_ready(*file.snapshot)) {
        return refused("not a snapshot of listed rows with their index");
    }
    // The store must still name the id the file was written after, under the same number.
    auto entry = read_clip_change_entry(store, file.store_generation);
    if (!entry) {
        return refused("the store's change log cannot be read");
    }
    const ClipChangePoint kept{file.store_generation, std::move(*entry)};
    if (!file.written_at(kept)) {
        return refused("the store's change log holds another clip or none at its point");
    }
    auto changed = clip_ids_changed_since(store, kept.generation);
    if (!changed || !*changed) {
        return refused("the store's change log does not reach back to its point");
    }
    std::shared_ptr<HistoryRecordsSnapshot> loaded = std::move(file.snapshot);
    loaded->point = kept;
    loaded->stamp = now;
    std::shared_ptr<const HistoryRecordsSnapshot> snapshot = loaded;
    if (!(*changed)->empty()) {
        // The advance takes its own point, read before the rows it reads again.
        snapshot = advance_records_snapshot_over(store, *loaded, std::move(**changed), now);
        if (!snapshot) {
            return refused("too many clips changed since its point");
        }
    }
    auto counts = count_clip_items_by_pin(store);
    if (!counts ||
        std::size_t(counts->pinned) + std::size_t(counts->unpinned) != snapshot->rows.size()) {
        return refused("its rows are not the store's clips");
    }
    {
        auto keeping = cache.index_file.lock();
        keeping->written = kept;
        keeping->written_at = Clock::now();
    }
    publish_records(cache, snapshot);
    return snapshot;
}

void preload_index_file(HistorySearchCache& cache, std::shared_ptr<Guarded<StoreConnection>> store,
                        std::size_t processor_count) {
    std::error_code unknown;
    if (!std::filesystem::exists(cache.index_file.lock()->path.value_or(""), unknown)) {
        return;
    }
    cache.index_builds.post([&cache, store = std::move(store), processor_count] {
        if (!index_file_may_serve(cache, *store->lock())) {
            return;
        }
        std::optional<Guarded<StoreConnection>::Access> connection;
        Result<StoreChangeStamp> stamp;
        (void)load_kept_rows(cache, *store, connection, stamp, processor_count);
    });
}

std::shared_ptr<const HistoryRecordsSnapshot> load_kept_rows(
    HistorySearchCache& cache, Guarded<StoreConnection>& store,
    std::optional<Guarded<StoreConnection>::Access>& connection, Result<StoreChangeStamp>& stamp,
    std::size_t processor_count) {
    connection.reset();
    std::lock_guard reading(cache.index_file_reading);
    std::optional<LoadedIndexFile> file;
    if (!current_records(cache)) {  // else a load published them while this one waited
        file = read_kept_index_file(cache, processor_count);
    }
    connection.emplace(store.lock());
    stamp = read_store_change_stamp(**connection);
    if (!stamp || !file || current_records(cache)) {
        return nullptr;
    }
    return adopt_index_file(cache, **connection, std::move(*file), *stamp);
}

void request_index_build(HistorySearchCache& cache, const HistoryRecordsSnapshot& snapshot,
                         std::size_t processor_count) {
    if (!snapshot.index.reload || snapshot_index_ready(snapshot)) {
        return;
    }
    // Held weakly while it waits: a reload that every reader has let go of is not built.
    std::weak_ptr<ReloadIndex> waiting = snapshot.index.reload;
    std::weak_ptr<const IndexFileMap> texts_map = snapshot.file;
    cache.index_builds.post([&cache, waiting, texts_map, processor_count] {
        const std::shared_ptr<ReloadIndex> reload = waiting.lock();
        if (!reload) {
            return;
        }
        const auto current = [&] {
            const auto records = current_records(cache);
            return records && records->index.reload == reload;
        };
        const std::shared_ptr<const IndexFileMap> file = texts_map.lock();
        reload->build(processor_count, current, file.get());
        // The build's sorting space was taken on this thread's allocator arena, which would
        // keep it: give it back.
        give_back_free_memory();
    });
}

bool request_index_file_write(HistorySearchCache& cache) {
    const std::shared_ptr<const HistoryRecordsSnapshot> records = current_records(cache);
    if (!records || !index_file_write_due(cache, *records)) {
        return false;
    }
    // Behind a build that runs or waits: the queue runs its jobs one after the other.
    cache.index_builds.post([&cache] { write_index_file_when_due(cache); });
    return true;
}

}  // namespace qm
