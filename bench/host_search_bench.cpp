// Sorting 100,000 history records for a search: keys on the calling thread against keys in
// parallel chunks, and the listing order without a query.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/history/items/search_sort.h"
#include "core/util/time.h"

namespace qm {
namespace {

// Builds the same records on every call, since text, time and pinning derive from the index alone;
// `count` must not be 0 for the modulo to make sense, which the loop ensures by not running then.
std::vector<ClipRecord> history(std::size_t count) {
    static const char* const kWords[] = {
        "invoice",     "meeting notes",           "https://example.org/a",
        "剪贴板 历史", "SELECT * FROM clip_item", "quarterly"};
    std::vector<ClipRecord> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ClipRecord record =
            new_text_clip(std::string(kWords[i % 6]) + " entry " + std::to_string(i), "editor.exe");
        // Scatters the times so the input is not already in time order: with 100,000 records, i =
        // 1 gives offset 7919 and i = 13 gives 102,947 % 100,000 = 2947. As 7919 shares no factor
        // with 100,000, no two times are equal.
        record.create_time = Instant{1'700'000'000 + static_cast<std::int64_t>(i * 7919 % count)};
        record.is_top = i % 50 == 0;
        records.push_back(std::move(record));
    }
    return records;
}

// Only the sort is timed: copying the input and releasing the last result are not.
void run_sort(benchmark::State& state, std::string_view query, std::size_t processors) {
    const std::vector<ClipRecord> source = history(100'000);
    std::vector<ClipRecord> records;
    for (auto _ : state) {
        // Gives each iteration the same unsorted input, whatever the previous call left in
        // `records`.
        records = source;
        const auto start = std::chrono::steady_clock::now();
        parallel_map_chunks(records, std::nullopt, query, processors);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(records.data());
        // Counts only because each registration below sets UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}

void BM_SearchSortCallingThread(benchmark::State& state) {
    // 11,111 of the texts contain "entry 9": those whose index starts with 9.
    run_sort(state, "entry 9", 1);
}
BENCHMARK(BM_SearchSortCallingThread)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SearchSortParallel(benchmark::State& state) {
    // hardware_concurrency may return 0 when the count is unknown; the sort then gets 1.
    run_sort(state, "entry 9", std::max(1u, std::thread::hardware_concurrency()));
}
BENCHMARK(BM_SearchSortParallel)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ListingSortWithoutQuery(benchmark::State& state) {
    run_sort(state, "", 1);
}
BENCHMARK(BM_ListingSortWithoutQuery)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace qm
