// An action of the history window's row menu on 1,000 selected rows (goal: at most 100 ms until
// the list shows the result), on a real store of 20,000 mixed clips: the action's body as the
// window runs it on the background executor (one core call for the selection, one store
// transaction), then the list's reload query of its first page (100 rows), through the router's
// in-process call.
//   BM_PinThousandRows: "pin-toggle" on 1,000 rows (each pass toggles the same rows back,
//     untimed).
//   BM_DeleteThousandRows: "delete" on 1,000 rows not deleted before.
// The counters split a pass into body_ms and reload_ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_store.h"
#include "bridge/method_table.h"
#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/history/action_bodies.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClips = 20'000;
constexpr std::size_t kSelected = 1'000;
constexpr int kDeletePasses = 10;

bench::BenchDataRoot& store() {
    static bench::BenchDataRoot built(qm::test::test_root(), "history-row-actions-bench", kClips,
                                      true);
    static const bool filler_closed = (built.take_connection(), true);
    (void)filler_closed;
    return built;
}

Expected<HostCore, std::string> open_host() {
    if (store().error())
        return std::unexpected(*store().error());
    HostCore host = test::blank_host_core(0);
    host.layout = std::make_shared<const DataLayout>(store().layout());
    auto opened = open_store_connection(host.layout->database);
    if (!opened)
        return std::unexpected(std::string("the store could not be opened"));
    host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    // The desktop services the actions do not reach are the tests' fakes.
    test::FakeServices fakes;
    fakes.paste->on_foreground_process_name = [](const HostCore&) { return std::string(); };
    fakes.install(host);
    return host;
}

ActionCalls host_calls(const HostCore& host) {
    return ActionCalls{core_history_host_operations(host), core_history_item_operations(host)};
}

// The ids of `count` rows of the list's order from `skip` on, read page by page.
Expected<std::vector<std::string>, std::string> list_ids(const HostCore& host, std::size_t skip,
                                                         std::size_t count) {
    std::vector<std::string> ids;
    while (ids.size() < count) {
        auto page = call_host_method(
            host, "clip.items.search",
            Json{{"webSessionId", "bench"}, {"skip", skip + ids.size()}, {"take", 100}});
        if (!page)
            return std::unexpected(page.error());
        const Json items = page->value("items", Json::array());
        if (items.empty())
            break;
        for (const Json& item : items) {
            if (ids.size() < count)
                ids.push_back(item.value("id", std::string()));
        }
    }
    return ids;
}

Expected<void, std::string> reload(const HostCore& host) {
    auto page = call_host_method(host, "clip.items.search",
                                 Json{{"webSessionId", "bench"}, {"skip", 0}, {"take", 100}});
    if (!page)
        return std::unexpected(page.error());
    benchmark::DoNotOptimize(page->size());
    return {};
}

template <typename Body>
void time_action(benchmark::State& state, bool deletes, Body body) {
    auto host = open_host();
    if (!host) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    const ActionCalls calls = host_calls(*host);
    Clock::duration body_time{};
    Clock::duration reload_time{};
    std::size_t pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ids = list_ids(*host, deletes ? 0 : 200, kSelected);
        state.ResumeTiming();
        if (!ids || ids->size() != kSelected) {
            state.SkipWithError(ids ? "too few rows" : ids.error().c_str());
            return;
        }
        const auto started = Clock::now();
        if (auto done = body(calls, *ids); !done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
        const auto acted = Clock::now();
        if (auto reloaded = reload(*host); !reloaded) {
            state.SkipWithError(reloaded.error().c_str());
            return;
        }
        const auto shown = Clock::now();
        body_time += acted - started;
        reload_time += shown - acted;
        if (!deletes) {
            state.PauseTiming();
            (void)body(calls, *ids);
            state.ResumeTiming();
        }
        ++pass;
    }
    const auto per_pass_ms = [](Clock::duration sum) {
        return benchmark::Counter(std::chrono::duration<double, std::milli>(sum).count(),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["body_ms"] = per_pass_ms(body_time);
    state.counters["reload_ms"] = per_pass_ms(reload_time);
}

void BM_PinThousandRows(benchmark::State& state) {
    time_action(state, false, toggle_pins_body);
}
BENCHMARK(BM_PinThousandRows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DeleteThousandRows(benchmark::State& state) {
    time_action(state, true, delete_items_body);
}
BENCHMARK(BM_DeleteThousandRows)->Unit(benchmark::kMillisecond)->Iterations(kDeletePasses);

}  // namespace
}  // namespace qm
