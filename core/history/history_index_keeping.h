#pragma once
// Keeping the history rows between runs: the records snapshot (rows, search texts, candidate
// index) is written to the index file in the data folder, and a start that finds the file
// loads it and brings it up to date instead of reading and decoding every stored record.
//
// When the file serves (native mode only: the older edition's file has no change log): it was
// written at a point of the store's clip change log (its generation and the id logged under
// it). The store must still have that id under that number (a database put back from an older
// copy and written on since numbers other ids alike), the log must still hold every entry after
// it, and those entries' clips are read again, as an advance over our own writes does (and with
// its bound: past an eighth of the rows a reload is cheaper). Then the row count must be the
// store's. Anything else, a damaged file or one of another layout included, is refused: the
// rows are read from the store and the file is written anew.
//
// When it is written: on the cache's build queue once searching has paused (never while a user
// types), when the current snapshot's candidate index is attached and the file does not hold
// its point yet: after a reload at the first pause, after an advance only when the file is
// older than kIndexFileRewriteInterval (an advance is cheap, a write is not, and a file a few
// writes behind serves as well: those are read again at the start). A write that failed is
// tried again after that interval.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/history/history_index.h"
#include "core/history/history_index_file.h"
#include "core/history/history_search_cache.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"

namespace qm {

inline constexpr std::chrono::minutes kIndexFileRewriteInterval{5};

// Where the cache keeps its rows from now on (the data folder's index file); none: nowhere. A
// file that is refused is logged to `log`, with the reason.
void keep_history_rows_in(HistorySearchCache& cache, std::optional<std::filesystem::path> file,
                          std::shared_ptr<spdlog::logger> log = nullptr);

// Where a reload writes its records' search texts aside (the index file's folder); none when
// the rows are not kept in a file.
std::optional<std::filesystem::path> reload_spool_folder(HistorySearchCache& cache);

// Whether a reload should first try the index file (native mode, a file is kept, and it was
// not refused since it was last written). The caller holds the store lock.
bool index_file_may_serve(HistorySearchCache& cache, const StoreConnection& store);

// The index file's contents, read with no lock held; none when there is no file or it cannot
// be read (then it is refused until written again).
std::optional<LoadedIndexFile> read_kept_index_file(HistorySearchCache& cache,
                                                    std::size_t processor_count);

// The file's snapshot brought to the store's state `now` (the caller holds the store lock and
// read `now` under it) and published; null when it cannot serve (then it is refused until
// written again, and the caller reloads).
std::shared_ptr<const HistoryRecordsSnapshot> adopt_index_file(HistorySearchCache& cache,
                                                               StoreConnection& store,
                                                               LoadedIndexFile file,
                                                               const StoreChangeStamp& now);

// At a start: queues the loading of the index file's rows on the build queue, so that the
// first typed search finds them (a search that comes first waits for the load, see
// HistorySearchCache::index_file_reading). Nothing is read without a file or in legacy mode.
// The file is there only when this history was searched before, whose rows a search would load
// anyway.
void preload_index_file(HistorySearchCache& cache, std::shared_ptr<Guarded<StoreConnection>> store,
                        std::size_t processor_count);

// The rows of the index file, for a reload that found none: the store lock in `connection` is
// given up while the file is read (under HistorySearchCache::index_file_reading, so a load
// under way is waited for, not repeated), then taken again, `stamp` read under it, and the
// file adopted. Null when the file cannot serve, when `stamp` could not be read, or when rows
// were published meanwhile (the caller takes those). The lock is held on return.
std::shared_ptr<const HistoryRecordsSnapshot> load_kept_rows(
    HistorySearchCache& cache, Guarded<StoreConnection>& store,
    std::optional<Guarded<StoreConnection>::Access>& connection, Result<StoreChangeStamp>& stamp,
    std::size_t processor_count);

// Queues the build of the snapshot's reload index on the cache's build queue, in place of one
// waiting there. The build is skipped, or its result dropped, when by then the cache's current
// snapshot is not of this reload (a reload replaced it); searches never wait for it.
void request_index_build(HistorySearchCache& cache, const HistoryRecordsSnapshot& snapshot,
                         std::size_t processor_count);

// Queues the writing of the cache's current snapshot to the index file on the build queue,
// when it is due (see above); true when queued. The job writes what is current when it runs.
bool request_index_file_write(HistorySearchCache& cache);

}  // namespace qm
