// The favorite panel over a real store (two top-level folders: 20 text favorites and 500), the
// panel window the history window holds (FavoritePanelWindow) on a host with the real window
// request queue, favorites service and paste path over the in-memory desktop. The panel's show
// reads the X11 id of its window and runs its native steps (tool-window style, placement, the
// no-activate show) on the X server, so the benchmark needs one:
//   scripts/with-xvfb build/bench/qm_favorite_panel_bench
// (on the offscreen Qt platform the show fails at once: the window has no X11 id; the benchmarks
// then report that error).
//   BM_ShowPanel/<folder>/<warm>: the host's show (show_favor_panel, as the router method
//     "panel.show" with {"favorId": folder} runs it) until the panel's first frame with the
//     folder's tiles (Window::draw: render, layout, prepaint and paint; the rasterisation is its
//     own counter): the request taken from the host's queue and handed to show() as the history
//     window does, the native steps run, follow() called after each batch of events until the
//     panel is ready and has applied the loaded page, then the frame drawn. follow() is called
//     as soon as there is something new, not on the history window's 50 ms tick: the figure has
//     no tick wait in it (in the program up to one tick comes on top). Cold (0): the window is
//     made by this show (the previous one closed before, not timed); warm (1): the window was
//     shown before and hidden. Goals: 80 ms cold, 30 ms warm.
//   BM_ClickTile: a left click on a tile of the 20-favorite folder until the command's reply is
//     applied on the UI thread: the click, the session resolved, the background command running
//     invoke_favorite_for_surface (the item read, the target activated, the text written to the
//     in-memory clipboard and the paste chord sent to the in-memory desktop), the reply applied.
//     The paste delay (at least 50 ms) and the other input waits are not waited: the input clock
//     counts them instead (skipped_wait_ms). Goal: the paste delay + 30 ms.
//   BM_InvokeFavoriteAlone: the core's part of that click alone on the benchmark's thread
//     (resolve_panel_paste_target and invoke_favorite_for_surface), the paste delay skipped the
//     same way.
// Counters <name>_ms_p50, _p90, _max; the tiles of the frame; the machine's processors.
// The store is filled once per process in a folder under the test root that is removed at exit.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "bench/support/design_tokens.h"
#include "bench/support/favorite_records.h"
#include "bench/support/spread.h"
#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/config/config_writers.h"
#include "core/config/data_layout.h"
#include "core/config/files/global_config_set.h"
#include "core/config/window_state_files.h"
#include "core/favorites/panel/service/items/panel_favorites.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "core/favorites/service/host_favorites.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/surface/service/queued_surface_requests.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/util/uuid.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/panel/favorite_panel_window.h"
#include "ui/panel/panel_window.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/detail/scene_render.h"
#include "uikit/window.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using uikit::App;
using uikit::Window;

constexpr int kSmallFolderItems = 20;
constexpr int kLargeFolderItems = 500;
constexpr const char* kSmallFolder = "panelSmall";
constexpr const char* kLargeFolder = "panelLarge";
constexpr WindowHandle kEditor = 0x200;
constexpr platform::ProcessId kEditorProcess = 4242;
constexpr std::chrono::seconds kPatience{20};

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Counters <name>_ms_p50, _p90 and _max.
void report(benchmark::State& state, std::string_view name, const std::vector<double>& ms) {
    const bench::Spread s = bench::spread(ms);
    const std::string prefix = std::string(name) + "_ms";
    state.counters[prefix + "_p50"] = s.p50;
    state.counters[prefix + "_p90"] = s.p90;
    state.counters[prefix + "_max"] = s.max;
}

void report_machine(benchmark::State& state) {
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
}

// The input waits (the paste delay, the activation's polls) counted instead of waited, so that
// the figures are the program's own work. now() runs ahead by what was skipped, so a wait that
// polls the clock ends as it would.
class SkippingInputClock final : public InputClock {
public:
    Clock::time_point now() const override {
        return Clock::now() + std::chrono::milliseconds(skipped_.load());
    }
    void sleep_for(std::chrono::milliseconds duration) const override {
        skipped_ += duration.count();
    }
    std::int64_t take_skipped_ms() const { return skipped_.exchange(0); }

private:
    mutable std::atomic<std::int64_t> skipped_{0};
};

// ----- the host

// A host as the program runs it, over the in-memory desktop: the window request queue, the
// favorites service, the paste path (an editor in front that the panel pastes into), a native
// store holding the two folders, in a folder of its own under the test root (removed with it).
class PanelHost {
public:
    PanelHost() : folder_(fs::path(qm::test::test_root()) / ("favorite-panel-bench-" + new_uuid_hex())) {
        HostState state;
        // The history window is this process's and active: the panel's sessions need it.
        state.history_window_active = true;
        host_ = assemble_host_core(std::move(state), 0);
        host_.layout = std::make_shared<const DataLayout>(make_data_layout(folder_));
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(desktop_.platform()->system);
        host_.input_clock = clock_;
        desktop_.add_window(
            {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess});
        desktop_.set_foreground(kEditor);
        host_.foreground->remember_foreground_window(kEditor);
        std::error_code made;
        fs::create_directories(host_.layout->configs, made);
        auto opened = open_store_connection(host_.layout->database);
        if (!opened) {
            error_ = display_core_error(opened.error());
            return;
        }
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        // The services keep the host they are made with: made once it has its store.
        auto services = std::make_shared<HostServices>(*host_.services);
        qm::test::install_favorites_context(host_, services);
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host_, services);
        services->favorites = std::make_shared<const HostFavorites>(host_, services);
        services->paste_input =
            std::make_shared<const DesktopPasteInput>(nullptr, SettleAfterPaste{}, clock_);
        services->clipboard_paste = std::make_shared<const HostClipboardPaste>();
        host_.services = services;
        std::vector<FavorRecord> folders;
        std::vector<FavorRecord> items;
        FavorSettings settings;
        int n = 0;
        for (const auto& [id, count] : {std::pair{kSmallFolder, kSmallFolderItems},
                                        std::pair{kLargeFolder, kLargeFolderItems}}) {
            FavorRecord folder = bench::bench_favor_record(id, std::nullopt, true, n++);
            std::vector<std::string>& ids = item_ids_[folder.id];
            for (int i = 0; i < count; ++i) {
                items.push_back(bench::bench_favor_record(new_uuid_hex(), folder.id, false, n++));
                folder.children.push_back(items.back().id);
                ids.push_back(items.back().id);
                texts_[items.back().id] = *items.back().body_text;
            }
            settings.root_children.push_back(folder.id);
            folders.push_back(std::move(folder));
        }
        // Parents first: the items' folders exist when they are inserted.
        error_ = bench::store_bench_favorites(host_, folders, items, settings);
    }
    ~PanelHost() {
        host_.store.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    const std::optional<std::string>& error() const { return error_; }
    const HostCore& host() const { return host_; }
    const std::vector<std::string>& items_of(const std::string& folder) {
        return item_ids_[folder];
    }
    const std::string& text_of(const std::string& item) { return texts_[item]; }
    std::string clipboard_text() {
        return read_clipboard_unicode_text(desktop_.clipboard(), false);
    }
    std::size_t input_batches() const { return desktop_.sent_input().size(); }
    std::int64_t take_skipped_wait_ms() const { return clock_->take_skipped_ms(); }

private:
    fs::path folder_;
    platform::SimDesktop desktop_;
    std::shared_ptr<SkippingInputClock> clock_ = std::make_shared<SkippingInputClock>();
    HostCore host_;
    std::map<std::string, std::vector<std::string>> item_ids_;
    std::map<std::string, std::string> texts_;
    std::optional<std::string> error_ = std::string("not filled");
};

PanelHost& panel_host() {
    static PanelHost built;
    return built;
}

bool host_ready(benchmark::State& state) {
    if (panel_host().error()) {
        state.SkipWithError(panel_host().error()->c_str());
        return false;
    }
    return true;
}

// ----- the panel window

// What one show took, up to its frame.
struct ShowTiming {
    Clock::duration total{};    // from the host's show to the end of the draw
    Clock::duration show{};     // the host's show, the request taken and show() returned
    Clock::duration applied{};  // from show() returned until follow() applied the page
    Clock::duration draw{};     // the draw alone
    Clock::duration raster{};   // the rasterisation of that frame (not in the others)
    std::size_t tiles = 0;      // the folder's items on the page
};

// The panel window the history window holds, on the bench host, with the history window's part
// of the request handling done here: the host's requests taken from its queue and handed over,
// follow() after every batch of events.
class PanelBench {
public:
    PanelBench() : target_(420, 520, QImage::Format_ARGB32_Premultiplied) {
        set_process_resolved_ui_language(UiLanguageCode::English);
        make_panel();
    }
    ~PanelBench() { close(); }
    PanelBench(const PanelBench&) = delete;
    PanelBench& operator=(const PanelBench&) = delete;

    App& app() { return app_; }
    const PanelWindow& view() { return panel_->window()->root_view(app_)->read(app_); }
    const std::string& error() const { return error_; }

    // The host's show of `folder` until the frame with its tiles; none (error() says why) when
    // the show failed or its tiles did not come within 20 s.
    std::optional<ShowTiming> show(const std::string& folder) {
        const HostCore& host = panel_host().host();
        const std::size_t expected = panel_host().items_of(folder).size();
        const Clock::time_point start = Clock::now();
        if (auto shown = host.services->favorites->show_favor_panel(Json{{"favorId", folder}});
            !shown)
            return fail("the host's show failed: " + shown.error());
        if (!drain_requests())
            return std::nullopt;
        const Clock::time_point returned = Clock::now();
        const bool applied = app_.foreground().run_until(
            [&] {
                panel_->follow();
                return page_applied(expected);
            },
            kPatience);
        if (!applied)
            return fail("the panel did not apply the folder's page: " + describe());
        const Clock::time_point applied_at = Clock::now();
        draw();
        const Clock::time_point drawn = Clock::now();
        raster();
        ShowTiming timing;
        timing.total = drawn - start;
        timing.show = returned - start;
        timing.applied = applied_at - returned;
        timing.draw = drawn - applied_at;
        timing.raster = Clock::now() - drawn;
        timing.tiles = view().page.visible_items.size();
        if (!tile_bounds(panel_host().items_of(folder).front()))
            return fail("the frame shows no tile of the folder");
        return timing;
    }

    // The host hides the panel and the window applies it; then the work it left is let finish.
    bool hide() {
        if (!panel_->window())
            return true;
        if (auto hidden = panel_host().host().services->favorites->hide_favor_panel(); !hidden) {
            error_ = "the host's hide failed: " + hidden.error();
            return false;
        }
        if (!drain_requests())
            return false;
        return app_.foreground().run_until(
            [&] {
                panel_->follow();
                return !view().presentation.presenting && settled();
            },
            kPatience);
    }

    // The window closed and a new FavoritePanelWindow made (the next show makes its window).
    void reopen() {
        close();
        make_panel();
    }

    // Draws the window's frame.
    void draw() {
        (void)panel_->window()->any().update(app_,
                                             [](Window& window, App& app) { window.draw(app); });
    }

    // The bounds of the tile of `item` in the last frame.
    std::optional<uikit::Bounds> tile_bounds(const std::string& item) {
        std::optional<uikit::Bounds> found;
        const std::string id = "panel-item-" + item;
        (void)panel_->window()->any().update(app_, [&](Window& window, App&) {
            for (const uikit::InspectedElement& e : window.inspect())
                if (e.id == id || e.id.ends_with("/" + id))
                    found = e.bounds;
        });
        return found;
    }

    // A left click at `at`, as the pointer moves there first.
    void click(uikit::Point at) {
        (void)panel_->window()->any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app);
            window.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false},
                                  app);
            window.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1}, app);
        });
    }

    // Runs the events until `done`, calling follow() after each batch as the history window's
    // tick does.
    template <class F>
    bool run_until(F&& done) {
        return app_.foreground().run_until(
            [&] {
                panel_->follow();
                return done();
            },
            kPatience);
    }

    std::string describe() {
        if (!panel_->window())
            return "no panel window";
        const PanelWindow& p = view();
        std::string text = "presenting=" + std::to_string(p.presentation.presenting) +
                           " ready=" + std::to_string(p.presentation.ready) +
                           " loading=" + std::to_string(p.page.page_loading) +
                           " items=" + std::to_string(p.page.visible_items.size());
        if (p.notice)
            text += " notice: " + *p.notice;
        return text;
    }

private:
    void make_panel() {
        FavoritePanelOptions options{.host = core_favorite_panel_host(panel_host().host()),
                                     .tokens = bench::design_tokens(),
                                     .window_states = std::make_shared<WindowStateStore>()};
        panel_ = std::make_unique<FavoritePanelWindow>(app_, std::move(options));
    }

    void close() {
        if (!panel_ || !panel_->window())
            return;
        (void)hide();
        (void)panel_->window()->any().update(app_,
                                             [](Window& window, App&) { window.remove_window(); });
        (void)app_.foreground().run_until_idle(kPatience);
    }

    // The host's queued requests taken as the history window takes them; the panel's handed to
    // the panel window, the others dropped (this process has no other window).
    bool drain_requests() {
        const HostCore& host = panel_host().host();
        while (std::optional<SurfaceRequestEnvelope> envelope = take_next_surface_request(host)) {
            const auto kind = static_cast<SurfaceRequestKind>(envelope->request.kind);
            if (kind == SurfaceRequestKind::ShowPanel) {
                if (auto shown = panel_->show(*envelope); !shown) {
                    error_ = "the panel window's show failed: " + shown.error();
                    return false;
                }
            } else if (kind == SurfaceRequestKind::HidePanel) {
                panel_->hide();
            } else {
                panel_->apply(*envelope);
            }
        }
        return true;
    }

    bool settled() {
        return app_.background().jobs_in_flight() == 0 && app_.foreground().pending_work() == 0;
    }

    bool page_applied(std::size_t expected) {
        if (!panel_->window())
            return false;
        const PanelWindow& p = view();
        return p.presentation.ready && p.page.loaded_page && !p.page.page_loading &&
               p.page.visible_items.size() == expected;
    }

    void raster() {
        target_.fill(Qt::white);
        (void)panel_->window()->any().update(app_, [&](Window& window, App&) {
            QPainter painter(&target_);
            uikit::render_scene(window.scene(), painter);
        });
        benchmark::ClobberMemory();
    }

    std::nullopt_t fail(std::string text) {
        error_ = std::move(text);
        return std::nullopt;
    }

    App app_;
    std::unique_ptr<FavoritePanelWindow> panel_;
    QImage target_;
    std::string error_;
};

// ----- the show

void BM_ShowPanel(benchmark::State& state) {
    report_machine(state);
    if (!host_ready(state))
        return;
    const std::string folder = state.range(0) == 0 ? kSmallFolder : kLargeFolder;
    const bool warm = state.range(1) == 1;
    PanelBench bench;
    // One untimed show reads the store and the fonts before any timing.
    if (!bench.show(folder) || !bench.hide()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    std::vector<double> total, show, applied, draw, raster;
    std::size_t tiles = 0;
    for (auto _ : state) {
        if (!warm)
            bench.reopen();
        const std::optional<ShowTiming> timing = bench.show(folder);
        if (!timing) {
            state.SkipWithError(bench.error().c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(timing->total).count());
        total.push_back(millis(timing->total));
        show.push_back(millis(timing->show));
        applied.push_back(millis(timing->applied));
        draw.push_back(millis(timing->draw));
        raster.push_back(millis(timing->raster));
        tiles = timing->tiles;
        if (!bench.hide()) {
            state.SkipWithError(bench.error().c_str());
            return;
        }
    }
    report(state, "total", total);
    report(state, "show", show);
    report(state, "to_applied", applied);
    report(state, "draw", draw);
    report(state, "raster", raster);
    state.counters["tiles"] = static_cast<double>(tiles);
    state.SetLabel(std::string(state.range(0) == 0 ? "20 favorites" : "500 favorites") +
                   (warm ? ", warm (shown before, hidden)" : ", cold (window made by the show)"));
}
BENCHMARK(BM_ShowPanel)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ----- a click on a tile

void BM_ClickTile(benchmark::State& state) {
    report_machine(state);
    if (!host_ready(state))
        return;
    PanelBench bench;
    if (!bench.show(kSmallFolder)) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    const std::vector<std::string>& items = panel_host().items_of(kSmallFolder);
    std::vector<double> total, skipped;
    std::size_t next = 0;
    (void)panel_host().take_skipped_wait_ms();
    for (auto _ : state) {
        const std::string& item = items[next++ % 4];
        bench.draw();
        const std::optional<uikit::Bounds> bounds = bench.tile_bounds(item);
        if (!bounds) {
            state.SkipWithError("the tile is not in the frame");
            return;
        }
        const std::uint64_t before = bench.view().presentation.command_generation;
        const std::size_t batches = panel_host().input_batches();
        const Clock::time_point start = Clock::now();
        bench.click(bounds->center());
        const bool done = bench.run_until([&] {
            const PanelWindow& p = bench.view();
            return p.presentation.command_generation > before && !p.command.in_flight;
        });
        const Clock::duration took = Clock::now() - start;
        if (!done) {
            state.SkipWithError(("the click's command did not end: " + bench.describe()).c_str());
            return;
        }
        if (bench.view().notice || panel_host().clipboard_text() != panel_host().text_of(item) ||
            panel_host().input_batches() == batches) {
            state.SkipWithError(
                ("the click did not paste the favorite: " + bench.describe()).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        total.push_back(millis(took));
        skipped.push_back(static_cast<double>(panel_host().take_skipped_wait_ms()));
        // Whatever the reply started is let finish (not timed).
        (void)bench.run_until([&] {
            return bench.app().background().jobs_in_flight() == 0 &&
                   bench.app().foreground().pending_work() == 0;
        });
    }
    report(state, "total", total);
    report(state, "skipped_wait", skipped);
}
BENCHMARK(BM_ClickTile)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The core's part of the click alone: the session and target resolved as the panel does at the
// click, and invoke_favorite_for_surface, on the benchmark's thread while the panel shows.
void BM_InvokeFavoriteAlone(benchmark::State& state) {
    report_machine(state);
    if (!host_ready(state))
        return;
    PanelBench bench;
    if (!bench.show(kSmallFolder)) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    const HostCore& host = panel_host().host();
    const std::vector<std::string>& items = panel_host().items_of(kSmallFolder);
    std::vector<double> resolve, invoke, skipped;
    std::size_t next = 0;
    (void)panel_host().take_skipped_wait_ms();
    for (auto _ : state) {
        const std::string& item = items[next++ % 4];
        const Clock::time_point start = Clock::now();
        auto session = resolve_panel_paste_target(host, std::nullopt, true);
        const Clock::time_point resolved = Clock::now();
        if (!session) {
            state.SkipWithError(session.error().c_str());
            return;
        }
        auto reply = invoke_favorite_for_surface(
            host, Json{{"favorId", kSmallFolder}, {"itemId", item}}, *session);
        const Clock::time_point invoked = Clock::now();
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            return;
        }
        if (panel_host().clipboard_text() != panel_host().text_of(item)) {
            state.SkipWithError("the favorite was not written to the clipboard");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(invoked - start).count());
        resolve.push_back(millis(resolved - start));
        invoke.push_back(millis(invoked - resolved));
        skipped.push_back(static_cast<double>(panel_host().take_skipped_wait_ms()));
    }
    report(state, "resolve", resolve);
    report(state, "invoke", invoke);
    report(state, "skipped_wait", skipped);
}
BENCHMARK(BM_InvokeFavoriteAlone)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
