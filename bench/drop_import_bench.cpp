// A drop of 1,000 file paths from a file manager on the history window, from the record the
// drop target read to the stored item: the import worker decodes the record, stores it through
// the drop import into a real store in a data root under the test root (one fresh route and
// accepted write per drop), finishes the write and sends the window's event. Goal: at most
// 200 ms per drop. The same drop on the favorites root is measured beside it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/config/data_layout.h"
#include "core/drop/accepted_drop_writes.h"
#include "core/drop/native_binding.h"
#include "core/drop/service/native_drop_import.h"
#include "core/host/host_core.h"
#include "core/store/store_connection.h"
#include "core/util/uuid.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/drag_drop/drop_import_worker.h"

namespace qm {
namespace {

// The host state, the native binding and every route carry this one handle, so all three speak of
// the same window.
constexpr WindowHandle kHistoryWindow = 0x4100001;
constexpr int kDroppedFiles = 1000;

// A host with a real store in a folder of its own, on the simulated desktop. `desktop_` and
// `fakes_` are declared before `host_` and so outlive it, since the host is wired to both. Check
// error() before calling route(): a store that fails to open ends the constructor early, with
// `binding_` still null.
class BenchDropHost {
public:
    BenchDropHost()
        : folder_(std::filesystem::path(test::test_root()) / ("drop-bench-" + new_uuid_hex())) {
        host_ = assemble_host_core(HostState{}, 0);
        host_.layout = std::make_shared<const DataLayout>(make_data_layout(folder_ / "root"));
        host_.platform = desktop_.platform();
        fakes_.install(host_);
        std::filesystem::create_directories(host_.layout->root);
        auto opened = open_store_connection(host_.layout->database);
        if (!opened) {
            error_ = display_core_error(opened.error());
            return;
        }
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        // The surface flags are set under the state's lock, held to the end of the constructor.
        // route() later reads its session values from this same state.
        auto state = host_.state->lock();
        state->history_window = kHistoryWindow;
        state->history_window_active = true;
        state->history_surface_live = true;
        state->input_routing.history_window_visible = true;
        binding_ = make_native_binding(kHistoryWindow);
        set_binding(*binding_, 1, true);
    }
    ~BenchDropHost() {
        std::error_code ignored;
        // The error_code overload reports a failed removal in `ignored` instead of throwing out of
        // the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::optional<std::string>& error() const { return error_; }
    const HostCore& host() const { return host_; }

    // Takes a new binding snapshot and new session values at each call, so every drop has a route
    // of its own. The state's lock is a temporary that is released at the end of its statement,
    // before the import runs. The route owns a copy of the host, but that copy points to the same
    // store and state.
    DropRoute route(DropRouteKind kind) {
        DropRoute built;
        built.kind = kind;
        built.window = kHistoryWindow;
        built.snapshot = issue_binding_snapshot(binding_).value();
        built.session = surface_session_values(*host_.state->lock(), kind);
        built.host = std::make_shared<const HostCore>(host_);
        return built;
    }

private:
    std::filesystem::path folder_;
    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
    HostCore host_;
    std::shared_ptr<NativeBinding> binding_;
    std::optional<std::string> error_;
};

NativeDropRecord dropped_files() {
    NativeDropRecord record;
    for (int i = 0; i < kDroppedFiles; ++i) {
        // A hundred names to an album, ten albums in all: i = 250 gives album-2/IMG_20260250.jpg.
        // The paths are only text here; no such files are created.
        record.files.push_back("/home/user/Pictures/holiday-2026/album-" + std::to_string(i / 100) +
                               "/IMG_" + std::to_string(20260000 + i) + ".jpg");
    }
    return record;
}

// Both benchmarks run through here and differ only in the route's kind. One fixture serves all
// passes of a run, so a later drop meets a store that already took the earlier ones.
void run_drops(benchmark::State& state, DropRouteKind kind) {
    BenchDropHost fixture;
    if (fixture.error()) {
        state.SkipWithError(fixture.error()->c_str());
        return;
    }
    AcceptedWriteRegistry registry;
    const NativeDropRecord record = dropped_files();
    const std::shared_ptr<const DropHost> drop_host = core_drop_host(fixture.host());
    for (auto _ : state) {
        state.PauseTiming();
        // A new channel for each drop, so what is drained below can only come from this pass.
        auto [sender, events] = make_queue_channel<NativeInteractionEvent>();
        // The job is moved into the import and used up, so each pass copies the record and begins
        // a new ticket while the timer is paused.
        NativeDropImportJob job{.record = record,
                                .route = fixture.route(kind),
                                .ticket = registry.begin().value(),
                                .events = sender,
                                .host = drop_host};
        state.ResumeTiming();

        // Called directly on the benchmark's thread, with no worker thread in the figure. The
        // drain below does not wait, so it counts on the event being queued by the time this
        // returns.
        run_native_drop_import(std::move(job));

        state.PauseTiming();
        std::vector<NativeInteractionEvent> received = events.drain();
        // A pass counts only if exactly one event came, it is a DropImported and its outcome holds
        // a value. The pointer looks into `received`, which must stay alive while it is used.
        const auto* imported = received.size() == 1
                                   ? std::get_if<native_events::DropImported>(&received.front())
                                   : nullptr;
        if (imported == nullptr || !imported->outcome) {
            state.SkipWithError(imported ? imported->outcome.error().c_str() : "no event");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["files"] = kDroppedFiles;
}

void BM_DropOfFilesOnHistory(benchmark::State& state) {
    run_drops(state, DropRouteKind::History);
}
// The pass count is fixed, here and for the favorites, so both runs put the same number of drops
// into their own fresh store and their averages can be compared.
BENCHMARK(BM_DropOfFilesOnHistory)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_DropOfFilesOnFavorites(benchmark::State& state) {
    run_drops(state, DropRouteKind::Favorites);
}
BENCHMARK(BM_DropOfFilesOnFavorites)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
