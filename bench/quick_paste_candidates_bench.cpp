// Quick-paste candidates from a 100,000-clip history: the time from a press of the trigger to
// the overlay's first list, as the store read gives it (goal: at most 5 ms). The history is the
// benchmarks' mixed one (some clips pinned) in a native store under the test root, filled once
// per case and removed afterwards. Cases: the history list at the default limit (25) and at the
// largest (50), and a sequential-paste queue of 50 clips spread over the history; then the
// first overlay page as a whole: the list read and turned into the rows the overlay is sent.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/history/quick_paste_candidates.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/uuid.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

constexpr int kHistoryClips = 100'000;
constexpr int kQueuedClips = 50;

// A store holding the mixed history, in a folder of its own that is removed when dropped.
class FilledStore {
public:
    explicit FilledStore(benchmark::State& state)
        : folder_(std::filesystem::path(qm::test::test_root()) / ("quick-paste-bench-" + new_uuid_hex())) {
        std::filesystem::create_directories(folder_);
        auto opened = open_store_connection(folder_ / "userdata.db");
        if (!opened) {
            state.SkipWithError(display_core_error(opened.error()).c_str());
            return;
        }
        store_ = std::move(*opened);
        clips_ = bench::mixed_history(kHistoryClips);
        if (!insert_clip_item_rows(store_, clips_)) {
            state.SkipWithError("filling the history failed");
            return;
        }
        ready_ = true;
    }
    ~FilledStore() {
        store_ = StoreConnection{};
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FilledStore(const FilledStore&) = delete;
    FilledStore& operator=(const FilledStore&) = delete;

    bool ready() const { return ready_; }
    StoreConnection& store() { return store_; }
    const std::vector<ClipRecord>& clips() const { return clips_; }

private:
    std::filesystem::path folder_;
    StoreConnection store_;
    std::vector<ClipRecord> clips_;
    bool ready_ = false;
};

void time_candidate_list(benchmark::State& state, FilledStore& filled,
                         const QuickPasteCandidateSnapshot& snapshot) {
    std::size_t listed = 0;
    for (auto _ : state) {
        auto list = select_quick_paste_candidate_list(filled.store(), snapshot);
        if (!list) {
            state.SkipWithError(list.error().c_str());
            return;
        }
        listed = list->items.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows"] = static_cast<double>(listed);
}

void BM_QuickPasteHistoryCandidatesOf100k(benchmark::State& state) {
    FilledStore filled(state);
    if (!filled.ready()) {
        return;
    }
    QuickPasteCandidateSnapshot snapshot;
    snapshot.list_limit = static_cast<std::int32_t>(state.range(0));
    time_candidate_list(state, filled, snapshot);
}

void BM_QuickPasteQueueCandidatesOf100k(benchmark::State& state) {
    FilledStore filled(state);
    if (!filled.ready()) {
        return;
    }
    std::vector<std::string> queue;
    const std::size_t step = filled.clips().size() / kQueuedClips;
    for (std::size_t i = 0; i < filled.clips().size() && queue.size() < kQueuedClips; i += step) {
        queue.push_back(filled.clips()[i].id);
    }
    QuickPasteCandidateSnapshot snapshot;
    snapshot.sequential_paste_queue = std::move(queue);
    snapshot.sequential_paste_generation = 1;
    time_candidate_list(state, filled, snapshot);
}

// The list at the default limit and the overlay's rows built from it (each row's list form
// with its content revision), as a press of the trigger needs them before anything shows.
void BM_QuickPasteFirstOverlayPageOf100k(benchmark::State& state) {
    FilledStore filled(state);
    if (!filled.ready()) {
        return;
    }
    QuickPasteCandidateSnapshot snapshot;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto list = select_quick_paste_candidate_list(filled.store(), snapshot);
        if (!list) {
            state.SkipWithError(list.error().c_str());
            return;
        }
        Json page = quick_paste_items_json(list->items);
        rows = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_QuickPasteHistoryCandidatesOf100k)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickPasteQueueCandidatesOf100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickPasteFirstOverlayPageOf100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
