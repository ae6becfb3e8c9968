// The super menu's windows on the in-memory desktop: listing 50 top-level windows (each read
// once for the rules and once for its entry, with its process's executable), the same grouped
// by process, and warming the thumbnails of 50 windows of 1280 x 800 on the warm-up thread
// (queued, captured, scaled to 420 wide and encoded), timed from the first queued handle until
// the 50th picture is kept.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/host/host_handle.h"
#include "core/menu/service/assembly/super_menu_parts.h"
#include "core/menu/windows/window_list.h"
#include "core/menu/windows/window_thumbnails.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/blank_host.h"

namespace qm {
namespace {

using platform::SimWindow;
using platform::WindowId;

constexpr int kWindows = 50;

void add_windows(platform::SimDesktop& sim) {
    for (int i = 1; i <= kWindows; ++i) {
        const auto process = static_cast<platform::ProcessId>(100 + i % 10);
        sim.processes().add_process({process, "app" + std::to_string(i % 10)},
                                    "/usr/bin/app" + std::to_string(i % 10));
        sim.add_window(SimWindow{.handle = static_cast<WindowId>(i),
                                 .rect = {i, i, 1280 + i, 800 + i},
                                 .process_id = process,
                                 .class_name = "App",
                                 .title = "Window " + std::to_string(i),
                                 .fill = 0x204060u + static_cast<std::uint32_t>(i) * 0x030201u});
    }
    sim.set_foreground(1);
}

void BM_ListFiftyWindows(benchmark::State& state) {
    platform::SimDesktop sim;
    add_windows(sim);
    const WindowDesktop desktop = WindowDesktop::of(*sim.platform(), false);
    const bool grouping = state.range(0) != 0;
    for (auto _ : state) {
        auto rows = list_windows(desktop, 0, grouping, 0);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ListFiftyWindows)->Arg(0)->Arg(1)->ArgName("grouped")->Unit(benchmark::kMicrosecond);

void BM_WarmFiftyThumbnails(benchmark::State& state) {
    platform::SimDesktop sim;
    add_windows(sim);
    for (auto _ : state) {
        // A fresh cache each round, so every window is captured; the pacing between captures
        // is part of what the warm-up costs.
        WindowThumbnails thumbnails(WindowDesktop::of(*sim.platform(), false));
        thumbnails.ensure_thumbnail_warmup_started();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kWindows; ++i) {
            thumbnails.queue_thumbnail_warmup(static_cast<WindowId>(i));
        }
        if (!thumbnails.wait_for_thumbnail(kWindows, std::chrono::minutes(2))) {
            state.SkipWithError("the warm-up did not keep the 50th picture");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_WarmFiftyThumbnails)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// One capture, scale and encode of a 1280 x 800 window, as a request for a stale picture does.
void BM_CaptureOneThumbnail(benchmark::State& state) {
    platform::SimDesktop sim;
    add_windows(sim);
    WindowThumbnails thumbnails(WindowDesktop::of(*sim.platform(), false));
    for (auto _ : state) {
        auto jpeg = thumbnails.capture_window_thumbnail(1);
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_CaptureOneThumbnail)->Unit(benchmark::kMillisecond);

// Opening the window category over 50 windows, as POST /api/menu/sessions {"action":"window"}
// does below the HTTP layer: the context gathered from the host, the window list built, the
// session registered and its reply written; the session is closed after each round.
void BM_WindowMenuSession(benchmark::State& state) {
    platform::SimDesktop sim;
    add_windows(sim);
    HostCore host = test::blank_host_core(0);
    host.platform = sim.platform();
    const HostMenuSessions sessions(make_super_menu_parts(host.platform, false));
    const MenuSessionRequest request{.kind = "window"};
    for (auto _ : state) {
        auto reply = sessions.create_menu_session(host, request);
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            break;
        }
        state.PauseTiming();
        if ((*reply)["root"]["items"].size() < 50) {
            state.SkipWithError("the window category lists fewer than 50 windows");
            break;
        }
        sessions.close_menu_session((*reply)["sessionId"].get<std::string>());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowMenuSession)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
