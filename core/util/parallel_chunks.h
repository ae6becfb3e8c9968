#pragma once
// Work spread over short-lived scoped worker threads that are all joined before the starter
// returns, so workers may borrow the caller's data: the split of a list into chunks, the joined
// worker run, and the parallel map that keeps item order.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qm {

// The processors this process may run on: its CPU affinity (taskset, cgroup cpusets), which the
// standard library's hardware_concurrency ignores; at least 1.
std::size_t usable_processor_count();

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

}  // namespace qm
