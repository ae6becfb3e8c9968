// The management window on the offscreen platform over a host with a fresh data root: the
// tray's "Open main window" and "Help" entries to the window's first frame, as the history
// window applies their route (the opener's open, cold: a new window every time, drawn once;
// goal: at most 150 ms).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include "bench/support/design_tokens.h"
#include "bench/support/window_bench_host.h"
#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/util/uuid.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "ui/app/management_settings_forms.h"
#include "ui/app/window_hosts/core_management_host.h"
#include "ui/management/management_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// A host on a fresh data root under the test root (no configuration files: every form shows its
// defaults) and the in-memory desktop.
struct BenchHost : bench::WindowBenchHost {
    BenchHost() : WindowBenchHost("management-bench") {}
};

void close(App& app, const uikit::WindowHandle<ManagementWindow>& window) {
    (void)window.any().update(app, [](Window& w, App&) { w.remove_window(); });
    (void)app.foreground().run_until([&] { return !window.is_open(app); });
}

// One cold open at the route: the window made (its page view, the catalogue parsed, the home
// page's settings form read from the core, the first data-location load started) and drawn once.
void open_to_first_frame(benchmark::State& state, std::string_view route) {
    BenchHost host;
    App app;
    ManagementWindowOpener opener(app, core_management_host(host.core), bench::design_tokens(),
                                  live_management_settings_forms(host.core));
    for (auto _ : state) {
        if (auto opened = opener.open_management(route); !opened) {
            state.SkipWithError(opened.error().c_str());
            break;
        }
        const auto window = opener.window();
        if (!window) {
            state.SkipWithError("the opener opened no window");
            break;
        }
        app.flush_effects();
        (void)window->any().update(app, [](Window& w, App& a) { w.draw(a); });
        state.PauseTiming();
        close(app, *window);
        state.ResumeTiming();
    }
}

void BM_ManagementHomeToFirstFrame(benchmark::State& state) {
    open_to_first_frame(state, "/main/home");
}
BENCHMARK(BM_ManagementHomeToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ManagementHelpToFirstFrame(benchmark::State& state) {
    open_to_first_frame(state, "/main/docs");
}
BENCHMARK(BM_ManagementHelpToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
