// Favorites added in bulk through the router's in-process call, the way a client adds them:
// favor.textItems.add with 1,000 texts a request into one folder until it holds 100,000
// (QM_BENCH_FAVORITES picks another total), while a capture is handed to the capture store queue
// every 100 ms and timed until it is stored. Then one favor.tree.get of the full folder.
// Goals: all the adds in at most 60 s, no capture waiting more than 50 ms. The same captures are
// timed first with nothing else at the store (idle_capture_*), which is what the disk's
// synchronous commits cost on their own.
//
// Counters: add_s (all the requests), batch_p50_ms and batch_max_ms (one request),
// capture_p50_ms and capture_max_ms (hand-over to stored), captures (handed over) and
// captures_stored (the rest were given up by the queue's bound while the store was held),
// tree_ms and tree_bytes.
//
//   build/bench/qm_favorites_bulk_add_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/method_table.h"
#include "core/clipboard/capture/capture_store_queue.h"
#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/store/store_connection.h"
#include "core/util/uuid.h"
#include "tests/support/blank_host.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatch = 1'000;
constexpr auto kCaptureSpacing = std::chrono::milliseconds(100);
constexpr int kIdleCaptures = 50;

int favorite_total() {
    const char* text = std::getenv("QM_BENCH_FAVORITES");
    const int total = text != nullptr ? std::atoi(text) : 100'000;
    return total > 0 ? total : 100'000;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::ranges::sort(values);
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size()));
    return values[std::min(values.size() - 1, index)];
}

double millis_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The captures' hand-over times by id, and the wait of each stored one.
struct CaptureTimes {
    std::mutex lock;
    std::map<std::string, Clock::time_point> handed;
    std::vector<double> waits;
};

void BM_FavoritesBulkAdd(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::path(test::test_root()) / ("favorites-bulk-bench-" + new_uuid_hex());
    std::filesystem::create_directories(folder);
    HostCore host = test::blank_host_core(0);
    host.layout = std::make_shared<const DataLayout>(make_data_layout(folder));
    std::filesystem::create_directories(host.layout->configs);
    auto opened = open_store_connection(host.layout->database);
    if (!opened) {
        state.SkipWithError(display_core_error(opened.error()).c_str());
        return;
    }
    host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    test::install_favorites_test_context(host);
    const int total = favorite_total();

    for (auto _ : state) {
        auto created = call_host_method(host, "favor.folder.create", Json{{"title", "Bulk"}});
        if (!created) {
            state.SkipWithError(created.error().c_str());
            break;
        }
        const std::string parent = (*created)["id"].get<std::string>();

        auto times = std::make_shared<CaptureTimes>();
        CaptureStoreQueue queue(CaptureStoreContext{
            .store = host.store,
            .stored =
                [times](ClipRecord stored, std::optional<CaptureToken>) {
                    std::scoped_lock lock(times->lock);
                    const auto found = times->handed.find(stored.id);
                    if (found != times->handed.end()) {
                        times->waits.push_back(millis_since(found->second));
                    }
                },
        });
        // The same captures with nothing else at the store first: what the disk alone costs.
        for (int n = 0; n < kIdleCaptures; ++n) {
            ClipRecord clip = new_text_clip("idle capture " + std::to_string(n), "bench");
            {
                std::scoped_lock handed(times->lock);
                times->handed.emplace(clip.id, Clock::now());
            }
            queue.push(std::move(clip), std::nullopt);
            std::this_thread::sleep_for(kCaptureSpacing);
        }
        {
            std::mutex flushed_lock;
            std::condition_variable flushed;
            bool done = false;
            queue.request_flush([&](Expected<void, CaptureFlushFailure>) {
                std::scoped_lock lock(flushed_lock);
                done = true;
                flushed.notify_all();
            });
            std::unique_lock lock(flushed_lock);
            flushed.wait(lock, [&] { return done; });
        }
        std::vector<double> idle_waits;
        {
            std::scoped_lock lock(times->lock);
            idle_waits = std::exchange(times->waits, {});
            times->handed.clear();
        }

        std::atomic<bool> adding = true;
        std::mutex pace_lock;
        std::condition_variable pace;
        std::thread capturer([&] {
            int n = 0;
            std::unique_lock lock(pace_lock);
            while (adding) {
                ClipRecord clip = new_text_clip("capture " + std::to_string(n++), "bench");
                {
                    std::scoped_lock handed(times->lock);
                    times->handed.emplace(clip.id, Clock::now());
                }
                queue.push(std::move(clip), std::nullopt);
                pace.wait_for(lock, kCaptureSpacing, [&] { return !adding.load(); });
            }
        });

        std::vector<double> batches;
        const auto start = Clock::now();
        std::string error;
        for (int added = 0; added < total && error.empty(); added += kBatch) {
            Json items = Json::array();
            for (int i = added; i < std::min(total, added + kBatch); ++i) {
                items.push_back(Json{{"text", "Bulk favorite " + std::to_string(i) +
                                                  " with a line of text to paste"}});
            }
            const auto batch_start = Clock::now();
            auto reply = call_host_method(
                host, "favor.textItems.add",
                Json{{"parentId", parent}, {"items", std::move(items)}, {"insertIndex", -1}});
            batches.push_back(millis_since(batch_start));
            if (!reply) {
                error = reply.error();
            }
        }
        const double add_seconds = millis_since(start) / 1000.0;
        {
            std::scoped_lock lock(pace_lock);
            adding = false;
        }
        pace.notify_all();
        capturer.join();
        queue.finish();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }

        const auto tree_start = Clock::now();
        auto tree = call_host_method(host, "favor.tree.get", Json());
        const std::size_t tree_bytes = tree ? tree->dump().size() : 0;
        const double tree_ms = millis_since(tree_start);

        std::scoped_lock lock(times->lock);
        state.SetIterationTime(add_seconds);
        state.counters["favorites"] = total;
        state.counters["add_s"] = add_seconds;
        state.counters["batch_p50_ms"] = percentile(batches, 0.5);
        state.counters["batch_max_ms"] = percentile(batches, 1.0);
        state.counters["captures"] = static_cast<double>(times->handed.size());
        state.counters["captures_stored"] = static_cast<double>(times->waits.size());
        state.counters["capture_p50_ms"] = percentile(times->waits, 0.5);
        state.counters["capture_max_ms"] = percentile(times->waits, 1.0);
        state.counters["idle_capture_p50_ms"] = percentile(idle_waits, 0.5);
        state.counters["idle_capture_max_ms"] = percentile(idle_waits, 1.0);
        state.counters["tree_ok"] = tree ? 1 : 0;
        state.counters["tree_ms"] = tree_ms;
        state.counters["tree_bytes"] = static_cast<double>(tree_bytes);
    }
    host.store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_FavoritesBulkAdd)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace qm
