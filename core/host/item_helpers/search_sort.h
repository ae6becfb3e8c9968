#pragma once
// Work spread over short-lived scoped worker threads that are all joined before the starter
// returns (so workers may borrow the caller's data): the parallel chunk map behind the history
// search's sort keys and match flags, the search sort itself, and the delivery of messages in
// waves of concurrent workers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/host/item_helpers/history_search_helpers.h"
#include "core/model/clip_record.h"

namespace qm {

// A worker gets at least this many items, so small lists pay no thread start-up.
inline constexpr std::size_t kMinItemsPerWorker = 64;

// How a list is split: `workers` chunks of `chunk_size` items (the last may hold fewer), one
// worker thread each. Fewer than two workers means the calling thread does all the work.
struct ChunkPlan {
    std::size_t workers = 0;
    std::size_t chunk_size = 0;

    bool operator==(const ChunkPlan&) const = default;
};

// The split of `item_count` items on a machine with `processor_count` processors (0 counts as
// 1): at most one worker per processor and per kMinItemsPerWorker items, chunks rounded up.
ChunkPlan plan_chunks(std::size_t item_count, std::size_t processor_count);

// Ends the process after writing the message to standard error: a failed scoped worker leaves
// its starter's results unusable, and that is fatal by design.
[[noreturn]] void end_with_worker_failure(std::string_view message);

// Runs body(0) .. body(count - 1) on `count` scoped workers and joins them in start order before
// it returns. A worker that throws or cannot be started is fatal: "<what> worker panicked" or
// "<what> worker could not be started".
void run_joined_workers(std::size_t count, std::string_view what,
                        const std::function<void(std::size_t)>& body);

// Applies `fn` to every item and returns the results in item order, in chunks on scoped
// workers by plan_chunks (on the calling thread when that gives fewer than two). Workers are
// joined in the order they were started; a worker that throws, or cannot be started, is fatal
// ("parallel_map worker panicked"). `fn` must be safe to call from several threads at once.
template <typename Item, typename Fn>
auto map_chunks_in_order(std::span<const Item> items, std::size_t processor_count, const Fn& fn)
    -> std::vector<std::invoke_result_t<const Fn&, const Item&>> {
    using Result = std::invoke_result_t<const Fn&, const Item&>;
    const ChunkPlan plan = plan_chunks(items.size(), processor_count);
    std::vector<Result> results;
    results.reserve(items.size());
    if (plan.workers < 2) {
        for (const Item& item : items) {
            results.push_back(fn(item));
        }
        return results;
    }
    std::vector<std::vector<Result>> chunk_results(plan.workers);
    run_joined_workers(plan.workers, "parallel_map", [&](std::size_t w) {
        const std::size_t first = w * plan.chunk_size;
        const std::span<const Item> chunk =
            items.subspan(first, std::min(plan.chunk_size, items.size() - first));
        std::vector<Result>& out = chunk_results[w];
        out.reserve(chunk.size());
        for (const Item& item : chunk) {
            out.push_back(fn(item));
        }
    });
    for (std::vector<Result>& chunk : chunk_results) {
        results.insert(results.end(), std::make_move_iterator(chunk.begin()),
                       std::make_move_iterator(chunk.end()));
    }
    return results;
}

// The strict order of the search sort: true when `a` goes before `b`. With a query: score
// descending, then pinned first, then ordering time newest first, then sub-index ascending;
// without one (a blank query) the score plays no part. Ties keep their input order (stable sort).
bool search_key_less(const SearchRankKey& a, const SearchRankKey& b, bool with_query);

// The search keys of the records (rank_search_hit), computed in parallel chunks; the query is
// prepared once for all of them.
std::vector<SearchRankKey> join_fuzzy_score_worker(std::span<const ClipRecord> records,
                                                   std::string_view query,
                                                   std::optional<std::uint32_t> sort_option,
                                                   std::size_t processor_count);

// One keep flag per record from the history search's row filter, computed in parallel chunks.
std::vector<bool> join_clip_filter_worker(std::span<const ClipRecord> records,
                                          const std::function<bool(const ClipRecord&)>& keep,
                                          std::size_t processor_count);

// Sorts history records in place for the search, stably, by search_key_less of their
// rank_search_hit keys (computed once per record, in parallel for long lists; with a blank query
// only the history order applies). `processor_count` is the machine's processor count.
void parallel_map_chunks(std::span<ClipRecord> records, std::optional<std::uint32_t> sort_option,
                         std::string_view query, std::size_t processor_count);

// The wave sizes in which `message_count` deliveries run: waves of `max_parallel_deliveries`
// (at least 1), the last one holding the rest.
std::vector<std::size_t> plan_delivery_waves(std::size_t message_count,
                                             std::int32_t max_parallel_deliveries);

// Delivers the messages in waves: each wave runs one scoped worker per id and waits for all of
// them before the next starts. Nothing is delivered while LAN sharing is disabled. The caller
// reads the two settings under the LAN state's lock and releases it before calling; `deliver`
// handles and records its own errors. A worker that throws or cannot be started is fatal.
void run_scoped_workers(std::span<const std::string> message_ids, bool lan_enabled,
                        std::int32_t max_parallel_deliveries,
                        const std::function<void(const std::string&)>& deliver);

}  // namespace qm
