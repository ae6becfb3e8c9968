#pragma once
// What the history search keeps between calls, one per host (shared by every HostCore copy):
// the ranked ids of the last text query, and the in-memory copies of the history that let a
// new query scan memory instead of the store. Every entry is tagged with the store change stamp
// it was read at and is used only while the store still has that stamp.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/history/lazy_ranking.h"
#include "core/store/clip_change_log.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace spdlog {
class logger;
}

namespace qm {

// Defined with the history search (core/history/history_index.h).
struct HistoryRecordsSnapshot;
struct HistoryLightRowsSnapshot;

// The one ranked-search slot: an empty key is an empty slot. The ranked ids are held either as
// ids (`ranked_ids`) or, when they were ranked from a records snapshot, as positions in that
// snapshot (`ranked_in`, `ranking`), which saves copying every id of a large result. Those are
// kept with their rank keys and put in order only as far as the pages asked for so far needed;
// a later page orders what it needs under the slot's lock. The slot does not keep the snapshot
// alive: when it is gone the positions cannot be read and the slot counts as empty (the same
// ranking is then simply computed again).
struct HistorySearchSlot {
    std::string key;
    // The key's parts apart from the query, and the query: a query typed further under the same
    // filters may look only at the positions this one ranked (see query_narrows).
    std::string filters;
    std::string query;
    std::vector<std::string> ranked_ids;  // unless by_position
    bool by_position = false;
    std::weak_ptr<const HistoryRecordsSnapshot> ranked_in;
    LazyRanking ranking;
    // When the query was one letter or digit and every row that passes the filters was tested:
    // the positions (ascending) of the rows it did not match whose kind's texts are written
    // other than in their NFKC form, which a query typed further may match by word initials
    // (see query_narrows_but_for_initials).
    std::optional<std::vector<std::uint32_t>> written_apart_misses;
    StoreChangeStamp stamp{};
};

// The last reply answered from the in-memory copies, with what decides it: the request's key
// (query, filters, page, projection) and the store stamp it was built at. An equal request at
// that stamp is answered with it again, without reading or shaping a record. Empty key: none.
struct HistoryReplyMemo {
    std::string key;
    StoreChangeStamp stamp{};
    std::shared_ptr<const Json> reply;
};

// Runs a job away from the searches: given the job, it runs it now or later, on any thread.
using SearchJobRunner = std::function<void(std::move_only_function<void()>)>;

// The one queue of the history's candidate-index builds: at most one job runs at a time and at
// most one waits; a job posted while another waits takes its place (a newer reload's build
// makes the older one's pointless). Without a runner of its own, the queue runs its jobs on a
// thread that ends when nothing waits, and its destruction waits for the running job.
class IndexBuildQueue {
public:
    IndexBuildQueue() = default;
    IndexBuildQueue(const IndexBuildQueue&) = delete;
    IndexBuildQueue& operator=(const IndexBuildQueue&) = delete;
    ~IndexBuildQueue();

    // Jobs posted from now on run through `runner` (the queue's own thread when empty). The
    // runner is handed a draining step, which must run before the queue is destroyed.
    void set_runner(SearchJobRunner runner);
    void post(std::move_only_function<void()> job);

private:
    void drain();

    std::mutex mutex_;
    std::optional<std::move_only_function<void()>> waiting_;
    bool draining_ = false;
    bool closed_ = false;
    SearchJobRunner runner_;
    std::mutex thread_mutex_;
    std::thread thread_;
};

// What the cache knows of the index file it keeps its rows in between runs
// (core/history/history_index_keeping.h).
struct IndexFileKeeping {
    std::optional<std::filesystem::path> path;  // none: the rows are not kept
    // The point of the rows this process last wrote there or found there, and when.
    std::optional<ClipChangePoint> written;
    std::optional<std::chrono::steady_clock::time_point> written_at;
    // The file could not serve: it is not read again before it is written anew.
    bool refused = false;
    // When the last write failed (a full disk, a folder without write rights): the next is
    // tried only after the rewrite interval.
    std::optional<std::chrono::steady_clock::time_point> failed_at;
    // Where a refusal of the file is told (none: nowhere).
    std::shared_ptr<spdlog::logger> log;
};

// Lock order: index_file_reading, the store lock, then the other locks (each taken alone,
// never two at once).
struct HistorySearchCache {
    Guarded<HistorySearchSlot> slot;
    Guarded<HistoryReplyMemo> last_reply;
    // When the last search that worked on the copies ended (none since the last trim): its
    // workers' short-lived blocks stay in the allocator's arenas until they are trimmed.
    Guarded<std::optional<std::chrono::steady_clock::time_point>> searched_at;
    Guarded<std::shared_ptr<const HistoryRecordsSnapshot>> records;
    Guarded<std::shared_ptr<const HistoryLightRowsSnapshot>> light_rows;
    Guarded<IndexFileKeeping> index_file;
    // Held while the index file is read and adopted, before the store lock: a search that
    // finds no rows waits for a read under way (the start's) instead of reading it twice.
    std::mutex index_file_reading;
    // Declared last, so that a running build (which reads `records`) ends before the rest goes.
    IndexBuildQueue index_builds;
};

}  // namespace qm
