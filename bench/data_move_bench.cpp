// Moving the data folder of a 100,000-clip store (its images included) to a new folder: the
// copy, the read-back check of every file, the database snapshot and the switch into place,
// with the progress reports a window shows (goal: at most 10 s).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bench/support/bench_store.h"
#include "core/config/data_move.h"
#include "core/store/store_snapshot.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClips = 100'000;

// Built on the first call and kept until the process ends, so filling the store happens once,
// before the timed loop, however often the library calls the benchmark function.
qm::bench::BenchDataRoot& store() {
    static qm::bench::BenchDataRoot built(qm::test::test_root(), "data-move-bench", kClips, false);
    return built;
}

void BM_MoveDataRoot(benchmark::State& state) {
    qm::bench::BenchDataRoot& root = store();
    if (root.error()) {
        state.SkipWithError(root.error()->c_str());
        return;
    }
    // Static, so the connection is taken from the root once and a repeated run finds it still
    // here. It is also why the snapshot callback can name it without a capture.
    static std::optional<qm::StoreConnection> connection = root.take_connection();
    if (!connection) {
        state.SkipWithError("the store's connection is gone");
        return;
    }
    // Beside the source root, not inside it, so the tree being copied never contains its own copy.
    const fs::path target = root.layout().root.parent_path() / "data-move-bench-target";
    std::uint64_t reports = 0;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    for (auto _ : state) {
        // Each pass starts without a target folder; clearing away the previous pass's copy is not
        // part of the figure.
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        qm::DataMoveRequest request;
        request.source_root = root.layout().root;
        request.target_root = target;
        request.skipped_names = {"application-data-root.json"};
        request.snapshot_database = [](const fs::path& file) {
            return qm::write_store_snapshot(connection->handle(), file);
        };
        request.progress = [&](const qm::DataMoveProgress&) { ++reports; };
        const auto moved = qm::move_data_root(request);
        if (!moved) {
            state.SkipWithError(moved.error().c_str());
            return;
        }
        bytes = moved->bytes;
        files = moved->files;
    }
    fs::remove_all(target);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["files"] = static_cast<double>(files);
    // `reports` adds up over the passes and is averaged here (600 over 3 passes shows 200), while
    // `bytes` and `files` hold the last pass's values.
    state.counters["progress_reports"] =
        benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MoveDataRoot)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
