// The copy toast in an offscreen window (QT_QPA_PLATFORM=offscreen) on the simulated desktop,
// with the host side the program ships:
//   BM_CopyToVisibleCard (goal: at most 40 ms after the clipboard settled): a captured copy's
//     toast emitted as the clipboard-actions worker emits it (the clip's row as its item), the
//     window's show (registration, the card added, the placement posted), the native tasks run
//     and the card's frame built and rasterised. The window is kept between toasts, as the
//     program keeps it; each pass first hides the previous toast, untimed.
//   BM_CardFullyDrawn (goal: at most 50 ms after it maps): from the shown toast's placement
//     until the first frame that is the card as it stays (frames drawn one after the other,
//     as fast as they come, for 600 ms; the time is the first frame's after which none
//     changed); "frames" counts the frames up to it.
//   BM_ToastTickWithACard (goal: at most 300 us a tick, 0.3 % of a core at ten ticks a second):
//     one tick of a shown toast with one card whose time runs (the pointer elsewhere): the UI
//     language, the theme throttle, the hover poll, the timers and the deadline report.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/surface/service/copy_toast/copy_toast_host.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "ui/app/copy_toast/core_copy_toast_window_host.h"
#include "ui/copy_toast/copy_toast_window.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

struct Owner {
    uikit::AnyElement render(uikit::Window&, uikit::Context<Owner>&) { return uikit::div(); }
};

struct BenchToast {
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;
    std::shared_ptr<HostCopyToast> toast = std::make_shared<HostCopyToast>();
    uikit::App app;
    std::optional<CopyToastWindow> window;
    std::optional<std::string> error;

    BenchToast() {
        host = assemble_host_core(HostState{}, 0);
        host.platform = desktop.platform();
        fakes.install(host);
        test::replace_service(host, &HostServices::copy_toast_requests,
                              std::shared_ptr<const CopyToastRequests>(toast));
        uikit::WindowOptions options;
        options.show = false;
        auto owner = app.open_window<Owner>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<Owner>([](uikit::Context<Owner>&) { return Owner{}; });
        });
        if (!owner) {
            error = owner.error();
            return;
        }
        (void)owner->update(app, [&](Owner&, uikit::Window& w, auto&) {
            host.state->lock()->history_window = host_window_handle(w);
        });
        window.emplace(app, host.services->copy_toast, make_core_copy_toast_window_host(host),
                       DesignTokens{});
        // The window exists once a toast asked for it; its handle is then one of ours.
        emit();
        (void)window->show();
        desktop.add_window({.handle = window->window()->window_id(),
                            .rect = {0, 0, 100, 100},
                            .process_id = platform::SimDesktop::kOwnProcessId});
    }

    void emit() {
        const Json item{{"id", "clip-1"},
                        {"kind", "TextClipItem"},
                        {"displayText", "copied text"},
                        {"sourceProcessName", "editor"}};
        emit_toast_event(host, "", "success", std::nullopt, 3200, "bottom-center", item);
    }

    // Runs the window's queued native tasks (its placement), not waiting for its tick.
    void run_native_tasks() {
        (void)window->window()->any().update(app, [&](uikit::Window& w, uikit::App&) {
            (void)app.foreground().run_until(
                [&] { return !native_window_has_pending_tasks(w).value_or(false); },
                std::chrono::seconds(1));
        });
    }

    void draw() {
        (void)window->window()->any().update(app, [](uikit::Window& w, uikit::App&) {
            benchmark::DoNotOptimize(w.render_to_image());
        });
    }
};

void BM_CopyToVisibleCard(benchmark::State& state) {
    BenchToast bench;
    if (bench.error) {
        state.SkipWithError(bench.error->c_str());
        return;
    }
    for (auto _ : state) {
        bench.emit();
        if (auto failed = bench.window->show()) {
            state.SkipWithError(failed->c_str());
            return;
        }
        bench.run_native_tasks();
        bench.draw();

        state.PauseTiming();
        {
            auto locked = bench.host.state->lock();
            (void)dismiss_copy_toast(bench.host, *locked, "dismiss", *bench.toast);
        }
        bench.window->hide();
        bench.run_native_tasks();
        state.ResumeTiming();
    }
}

// A frame's pixels as one number, to tell frames apart.
std::size_t frame_hash(const uikit::RgbaImage& frame) {
    std::size_t hash = std::hash<int>{}(frame.width) ^ (std::hash<int>{}(frame.height) << 1);
    for (const std::uint32_t pixel : frame.pixels) {
        hash = hash * 1099511628211ULL ^ pixel;
    }
    return hash;
}

void BM_CardFullyDrawn(benchmark::State& state) {
    BenchToast bench;
    if (bench.error) {
        state.SkipWithError(bench.error->c_str());
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        {
            auto locked = bench.host.state->lock();
            (void)dismiss_copy_toast(bench.host, *locked, "dismiss", *bench.toast);
        }
        bench.window->hide();
        bench.run_native_tasks();
        bench.emit();
        if (auto failed = bench.window->show()) {
            state.SkipWithError(failed->c_str());
            return;
        }
        bench.run_native_tasks();
        // Frames one after the other for 600 ms (longer than any motion of a card coming in);
        // the card is drawn whole from the first frame after which every frame is the last one.
        const Clock::time_point mapped = Clock::now();
        std::vector<std::pair<Clock::duration, std::size_t>> drawn;
        while (Clock::now() - mapped < std::chrono::milliseconds(600)) {
            (void)bench.window->window()->any().update(
                bench.app, [&](uikit::Window& w, uikit::App&) {
                    const std::size_t hash = frame_hash(w.render_to_image());
                    drawn.emplace_back(Clock::now() - mapped, hash);
                });
        }
        std::size_t settled = drawn.size();
        while (settled > 0 && drawn[settled - 1].second == drawn.back().second) {
            --settled;
        }
        frames += static_cast<std::int64_t>(settled + 1);
        state.SetIterationTime(std::chrono::duration<double>(settled < drawn.size()
                                                                 ? drawn[settled].first
                                                                 : Clock::duration::zero())
                                   .count());
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void BM_ToastTickWithACard(benchmark::State& state) {
    BenchToast bench;
    if (bench.error) {
        state.SkipWithError(bench.error->c_str());
        return;
    }
    bench.emit();
    if (auto failed = bench.window->show()) {
        state.SkipWithError(failed->c_str());
        return;
    }
    bench.desktop.set_cursor_position(ScreenPoint{-500, -500});
    for (auto _ : state) {
        (void)bench.window->window()->update(
            bench.app,
            [](CopyToastOverlay& overlay, uikit::Window& w, uikit::Context<CopyToastOverlay>& cx) {
                copy_toast_tick(overlay, w, cx);
            });
        state.PauseTiming();
        // Keep the one card running: a pass never lets it expire.
        (void)bench.window->window()->update(
            bench.app, [](CopyToastOverlay& overlay, uikit::Window&, auto&) {
                for (ToastCard& card : overlay.cards) {
                    card.deadline = ToastClock::now() + std::chrono::seconds(3);
                }
                // Every tick of the program reads the theme settings again (their throttle is
                // the tick's own period).
                overlay.theme_state.last_check.reset();
            });
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CopyToVisibleCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardFullyDrawn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToastTickWithACard)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
