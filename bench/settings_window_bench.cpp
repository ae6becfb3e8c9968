// The settings window on the offscreen platform over a host with a fresh data root: the history
// window's settings button to the settings window's first frame (the route applied by the
// history window's pages, the window created with its first form read from the core, drawn once;
// goal: at most 150 ms), and one search keystroke to its frame once the search preload has read
// every page's form (goal: at most 20 ms).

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
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_module.h"
#include "ui/settings/settings_window_search.h"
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
    BenchHost() : WindowBenchHost("settings-bench") {}
};

// The process's settings opener.
std::shared_ptr<SettingsWindowOpener> settings_pages(App& app, const HostCore& host) {
    return std::make_shared<SettingsWindowOpener>(
        app, SettingsWindowEnvironment{.host = core_settings_host(host)}, bench::design_tokens());
}

// The open window's handle; none (with the benchmark failed) when the button opened none.
std::optional<uikit::WindowHandle<SettingsWindow>> press_settings_button(
    benchmark::State& state, SettingsWindowOpener& pages) {
    if (auto opened = pages.open_settings("/main/settings"); !opened) {
        state.SkipWithError(opened.error().c_str());
        return std::nullopt;
    }
    return pages.window();
}

void draw(App& app, const uikit::WindowHandle<SettingsWindow>& window) {
    (void)window.any().update(app, [](Window& w, App& a) { w.draw(a); });
}

void close(App& app, const uikit::WindowHandle<SettingsWindow>& window) {
    (void)window.any().update(app, [](Window& w, App&) { w.remove_window(); });
    (void)app.foreground().run_until([&] { return !window.is_open(app); });
}

void BM_SettingsButtonToFirstFrame(benchmark::State& state) {
    BenchHost host;
    App app;
    auto pages = settings_pages(app, host.core);
    for (auto _ : state) {
        const auto window = press_settings_button(state, *pages);
        if (!window)
            break;
        // The look the history window passes on right after the open is applied first.
        app.flush_effects();
        draw(app, *window);
        state.PauseTiming();
        close(app, *window);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsButtonToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_SettingsSearchKeystrokeToFrame(benchmark::State& state) {
    BenchHost host;
    App app;
    auto pages = settings_pages(app, host.core);
    const auto window = press_settings_button(state, *pages);
    if (!window)
        return;
    // A first query starts the preload of every page's form; the keystrokes come after it.
    auto set_query = [&](std::string text) {
        (void)window->update(app, [&](SettingsWindow& s, Window& w, Context<SettingsWindow>& cx) {
            set_settings_search_query(s, std::move(text), w, cx);
        });
    };
    set_query("s");
    const bool complete = app.foreground().run_until([&] {
        bool done = false;
        (void)window->update(app, [&](SettingsWindow& s, Window&, Context<SettingsWindow>&) {
            done = s.schema_complete && !s.schema_loading;
        });
        return done;
    });
    if (!complete) {
        state.SkipWithError("the search preload never completed");
        close(app, *window);
        return;
    }
    draw(app, *window);
    std::size_t matched = 0;
    bool longer = false;
    for (auto _ : state) {
        // "sh" and "sho" in turn: every keystroke changes the matches' text.
        longer = !longer;
        set_query(longer ? "sho" : "sh");
        draw(app, *window);
    }
    // What a keystroke found: every field key of every match (a search that matched nothing
    // would measure an empty page).
    (void)window->update(app, [&](SettingsWindow& s, Window&, Context<SettingsWindow>&) {
        for (const SearchMatch& match : s.matches)
            matched += match.field_keys.size();
    });
    state.counters["matched_fields"] = static_cast<double>(matched);
    close(app, *window);
}
BENCHMARK(BM_SettingsSearchKeystrokeToFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
