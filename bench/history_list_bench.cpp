// The history list over a real store of 100,000 mixed clips (texts of 20 to 2,000 characters, a
// fifth Chinese, HTML rich texts, links, files, and image clips whose files are real PNGs in the
// data root's image folder, so their rows get thumbnails): the live source over a native host
// service, the history list view in an offscreen window (QT_QPA_PLATFORM=offscreen), frames
// drawn and rasterised as the window would put them on screen.
//   BM_ReloadAfterNewClip/<width>/<rows loaded>: a clip stored at the top (as a capture stores
//     it; not timed), then the list's reload run to completion, with the first page loaded or
//     after scrolling through 1,000 rows. Timed: the UI thread's part, the apply (the reconcile
//     of the outcome) and the frame that draws it; the background load is its own counter
//     (goal: UI part at most 10 ms).
//   BM_ReconcileAlone/<rows>: reconcile_history_rows on a page of 100 or 1,000 live rows with one
//     new clip on top, the content cache holding the built rows near the top.
//   BM_ScrollFrames/<width>/<cold|warm>: frames of the list scrolled by 120 px (a wheel step):
//     cold goes down through rows never seen (new shaping, content builds, page loads), warm
//     goes up and down over rows already built. A frame: the wheel event, the results that
//     arrived (pages, built contents), the draw and the rasterisation (goal: at most 4 ms).
//   BM_SearchKeystroke/<processors>: a new query each iteration (typed prefixes of words of the
//     synthetic history). The list waits 70 ms first to collapse bursts of typing (by design,
//     not timed); timed from the end of that wait: the load on the background executor, the
//     reconcile and the frame (goal: at most 30 ms on 8 processors).
//   BM_ListMemory: the content cache's entries and bytes while 3,000 rows are scrolled through,
//     and the process's resident memory when the list is open and after the scrolling.
// The store is built once per process in a folder under the test root, removed at exit.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "bench/support/bench_store.h"
#include "bench/support/fixed_processors.h"
#include "bench/support/mixed_history.h"
#include "bench/support/resident_memory.h"
#include "bench/support/spread.h"
#include "bench/support/timed_source.h"
#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"
#include "core/util/image/rgba_image.h"
#include "platform/api/platform.h"
#include "platform/api/system_info.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "ui/app/live_history_source.h"
#include "ui/app/native_host_service.h"
#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"
#include "ui/history/history_list_view.h"
#include "ui/history/history_row.h"
#include "ui/history/row_bodies.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_query.h"
#include "ui/lists/list_appearance.h"
#include "ui/lists/list_reconcile.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/app.h"
#include "uikit/detail/scene_render.h"
#include "uikit/window.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHistoryClips = 100'000;
constexpr float kWindowHeight = 1080;
constexpr float kWheelStep = 120;

// ----- measurements

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

using bench::spread;
using bench::Spread;

// Counters <name>_p50, _p90, _max (and _mean when asked) of values in microseconds, reported in
// `unit` ("us" or "ms").
void report(benchmark::State& state, std::string_view name, const std::vector<double>& us,
            bool in_ms = false, bool mean = false) {
    const Spread s = spread(us);
    const double scale = in_ms ? 1e-3 : 1;
    const std::string prefix = std::string(name) + (in_ms ? "_ms" : "_us");
    state.counters[prefix + "_p50"] = s.p50 * scale;
    state.counters[prefix + "_p90"] = s.p90 * scale;
    state.counters[prefix + "_max"] = s.max * scale;
    if (mean)
        state.counters[prefix + "_mean"] = s.mean * scale;
}

using bench::mib;
using bench::resident_bytes;

// ----- the store and the host

using bench::design_tokens;
using bench::FixedProcessors;
using bench::TimedSource;

// A data root under the test root holding the 100,000 mixed clips, the image clips' files links
// to a few PNGs of screenshot sizes in the Image folder; a native host service over it whose
// system facts report a chosen processor count.
class BenchHistory {
public:
    BenchHistory() : data_(qm::test::test_root(), "history-list-bench", kHistoryClips, false) {
        if (data_.error()) {
            error_ = data_.error();
            return;
        }
        HostCore host = test::blank_host_core(0);
        host.layout = std::make_shared<const DataLayout>(data_.layout());
        host.store =
            std::make_shared<Guarded<StoreConnection>>(std::move(*data_.take_connection()));
        test::FakeServices fakes;
        fakes.paste->on_foreground_process_name = [](const HostCore&) { return std::string(); };
        fakes.install(host);
        service_ = std::make_shared<NativeHostService>(std::move(host), "bench-session",
                                                       runtime::create_ui_event_channel(), true);
        set_processors(8);
    }
    // The host goes before its data root.
    ~BenchHistory() { service_.reset(); }

    const std::optional<std::string>& error() const { return error_; }
    const std::shared_ptr<NativeHostService>& service() const { return service_; }
    std::size_t image_clips() const { return data_.image_clips(); }

    // The processor count the host's searches see (set while no load runs).
    void set_processors(std::uint32_t count) {
        auto facts = std::make_shared<platform::Platform>();
        facts->system = std::make_shared<FixedProcessors>(count);
        service_->host.platform = std::move(facts);
    }

    // Stores a new text clip, newer than every other, as a capture stores it; its id.
    std::optional<std::string> add_clip() {
        ClipRecord clip = new_text_clip("Captured note " + std::to_string(++added_) +
                                            ": the figures for the quarterly review are attached",
                                        "code.exe");
        auto connection = service_->host.store->lock();
        if (!insert_clip_item_row(*connection, clip, true))
            return std::nullopt;
        return clip.id;
    }

private:
    bench::BenchDataRoot data_;
    std::optional<std::string> error_;
    std::shared_ptr<NativeHostService> service_;
    int added_ = 0;
};

BenchHistory& history() {
    static BenchHistory built;
    return built;
}

std::vector<CategoryTab> category_tabs() {
    return {CategoryTab{"all", "All", "all", std::nullopt, ""},
            CategoryTab{"text", "Text", "text", std::nullopt, ""},
            CategoryTab{"image", "Images", "image", std::nullopt, ""},
            CategoryTab{"file", "Files", "file", std::nullopt, ""}};
}

// Records when the list was last notified with a given generation applied.
struct NotifyProbe {
    uikit::Subscription subscription;
};

// An offscreen window whose root view is the history list over the live source, its first page
// loaded and drawn.
class ListWindow {
public:
    ListWindow(uikit::Size size, std::shared_ptr<TimedSource> source)
        : source_(std::move(source)),
          target_(static_cast<int>(size.width), static_cast<int>(size.height),
                  QImage::Format_ARGB32_Premultiplied),
          size_(size) {
        set_process_resolved_ui_language(UiLanguageCode::English);
        HistoryListConfig config;
        config.source = source_;
        config.tokens = design_tokens();
        config.category_tabs = category_tabs();
        config.active_category_id = "all";
        uikit::WindowOptions options;
        options.centered_size = size;
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<HistoryListView>(
            options, [config = std::move(config)](uikit::Window&, uikit::App& owner) {
                return owner.make<HistoryListView>([&](uikit::Context<HistoryListView>& cx) {
                    return HistoryListView(config, cx);
                });
            });
        if (!opened)
            std::abort();
        window_ = *opened;
        auto entity = window_.root_view(app_);
        if (!entity)
            std::abort();
        probe_ = app_.make<NotifyProbe>([&](uikit::Context<NotifyProbe>& cx) {
            NotifyProbe probe;
            probe.subscription =
                cx.observe(*entity, [this](NotifyProbe&, const uikit::Entity<HistoryListView>& list,
                                           uikit::Context<NotifyProbe>&) {
                    const HistoryListState& state = list.read(app_).list;
                    if (!state.loading && state.applied_generation == state.request_generation &&
                        state.applied_generation != applied_seen_) {
                        applied_seen_ = state.applied_generation;
                        applied_at_ = Clock::now();
                    }
                });
            return probe;
        });
        with_view(
            [](HistoryListView& view, uikit::Window& window, uikit::Context<HistoryListView>& cx) {
                view.focus_handle.focus(window);
                view.reload_history_list(window, cx);
            });
        if (!wait_applied())
            std::abort();
        frame();
        settle();
    }

    uikit::App& app() { return app_; }
    TimedSource& source() { return *source_; }

    template <class F>
    void with_view(F&& fn) {
        (void)window_.update(app_,
                             [&](HistoryListView& view, uikit::Window& window,
                                 uikit::Context<HistoryListView>& cx) { fn(view, window, cx); });
    }
    const HistoryListView& view() { return window_.root_view(app_)->read(app_); }

    // Waits until the newest reload is applied; false after 20 s.
    bool wait_applied() {
        return app_.foreground().run_until(
            [&] {
                const HistoryListState& state = view().list;
                return !state.loading && state.applied_generation == state.request_generation;
            },
            std::chrono::seconds(20));
    }
    // When the newest reload's notify came (after wait_applied).
    Clock::time_point applied_at() const { return applied_at_; }
    // The UI thread's part of applying the newest reload, whose load began at `load_began`:
    // from the reconcile's start (the list records the time from the end of the collapse wait
    // to it) to the list's notify at the end of the apply.
    Clock::duration apply_time(Clock::time_point load_began) {
        const auto waited = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(view().list.last_load_ms));
        return applied_at_ - (load_began + waited);
    }

    // Runs what has arrived from the background (pages, built contents) without waiting.
    void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    // Lets the background work started so far finish and be applied (not timed).
    void settle() {
        (void)app_.foreground().run_until(
            [&] {
                return app_.background().jobs_in_flight() == 0 &&
                       app_.foreground().pending_work() == 0;
            },
            std::chrono::seconds(5));
        pump();
    }

    // One wheel step of `dy` pixels (positive: down) over the list; whether the list moved.
    bool wheel(float dy) {
        bool handled = false;
        (void)window_.any().update(app_, [&](uikit::Window& window, uikit::App& app) {
            handled = window.dispatch_input(
                uikit::ScrollWheelEvent{{size_.width / 2, kWindowHeight / 2},
                                        {uikit::ScrollDelta::Kind::Pixels, {0, -dy}},
                                        {}},
                app);
        });
        return handled;
    }

    struct FrameTime {
        Clock::duration build{};
        Clock::duration raster{};
    };
    // One frame: the view renders, lays out, prepaints and paints; the scene is rasterised.
    FrameTime frame() {
        const Clock::time_point start = Clock::now();
        (void)window_.any().update(
            app_, [](uikit::Window& window, uikit::App& app) { window.draw(app); });
        const Clock::time_point built = Clock::now();
        target_.fill(Qt::white);
        (void)window_.any().update(app_, [&](uikit::Window& window, uikit::App&) {
            QPainter painter(&target_);
            uikit::render_scene(window.scene(), painter);
        });
        benchmark::ClobberMemory();
        return {built - start, Clock::now() - built};
    }

private:
    uikit::App app_;
    std::shared_ptr<TimedSource> source_;
    uikit::WindowHandle<HistoryListView> window_;
    std::optional<uikit::Entity<NotifyProbe>> probe_;
    std::uint64_t applied_seen_ = 0;
    Clock::time_point applied_at_{};
    QImage target_;
    uikit::Size size_;
};

std::shared_ptr<TimedSource> live_source() {
    return std::make_shared<TimedSource>(make_live_history_source(history().service()));
}

bool history_ready(benchmark::State& state) {
    if (history().error()) {
        state.SkipWithError(history().error()->c_str());
        return false;
    }
    return true;
}

// ----- reload after one new clip

void BM_ReloadAfterNewClip(benchmark::State& state) {
    if (!history_ready(state))
        return;
    history().set_processors(8);
    ListWindow list({static_cast<float>(state.range(0)), kWindowHeight}, live_source());
    // A list scrolled through this many rows first (a same-query reload asks for every loaded
    // row again).
    const auto deep = static_cast<std::size_t>(state.range(1));
    while (list.view().rows().size() < deep) {
        if (!list.wheel(8 * kWheelStep)) {
            const std::size_t before = list.view().rows().size();
            if (!list.app().foreground().run_until(
                    [&] { return list.view().rows().size() > before; }, std::chrono::seconds(10))) {
                state.SkipWithError("the next page did not come");
                return;
            }
        }
        list.pump();
        list.frame();
    }
    list.settle();
    std::vector<double> load_us;
    std::vector<double> apply_us;
    std::vector<double> build_us;
    std::vector<double> raster_us;
    std::vector<double> ui_us;
    std::size_t new_row = 0;
    for (auto _ : state) {
        const std::optional<std::string> id = history().add_clip();
        if (!id) {
            state.SkipWithError("storing the new clip failed");
            return;
        }
        (void)list.source().take_spans();
        list.with_view(
            [](HistoryListView& view, uikit::Window& window, uikit::Context<HistoryListView>& cx) {
                view.reload_history_list(window, cx);
            });
        if (!list.wait_applied()) {
            state.SkipWithError("the reload did not finish");
            return;
        }
        const auto spans = list.source().take_spans();
        const ListWindow::FrameTime frame = list.frame();
        // The new clip comes first after the pinned clips.
        const auto shown = list.view().rows();
        const auto found =
            std::ranges::find_if(shown, [&](const HistoryRow& row) { return row.item.id == *id; });
        if (spans.empty() || found == shown.end()) {
            state.SkipWithError("the new clip is not in the list");
            return;
        }
        new_row = static_cast<std::size_t>(found - shown.begin());
        const Clock::duration applying = list.apply_time(spans.front().start);
        load_us.push_back(micros(spans.back().end - spans.front().start));
        apply_us.push_back(micros(applying));
        build_us.push_back(micros(frame.build));
        raster_us.push_back(micros(frame.raster));
        const double ui = micros(applying + frame.build + frame.raster);
        ui_us.push_back(ui);
        state.SetIterationTime(ui * 1e-6);
        list.settle();
    }
    report(state, "ui", ui_us, true);
    report(state, "background_load", load_us, true);
    report(state, "apply", apply_us);
    report(state, "frame_build", build_us);
    report(state, "frame_raster", raster_us);
    state.counters["rows"] = static_cast<double>(list.view().rows().size());
    state.counters["new_row_at"] = static_cast<double>(new_row);
}
BENCHMARK(BM_ReloadAfterNewClip)
    ->ArgNames({"width", "rows_loaded"})
    ->Args({420, 100})
    ->Args({1920, 100})
    ->Args({420, 1000})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ----- the reconcile alone

void BM_ReconcileAlone(benchmark::State& state) {
    if (!history_ready(state))
        return;
    history().set_processors(8);
    const auto rows = static_cast<std::size_t>(state.range(0));
    const HistoryQuery query = build_history_query(
        HistoryQueryInputs{"all", category_tabs(), HistoryFilterState{}, {}, std::nullopt});
    auto source = make_live_history_source(history().service());
    // rows + 1 rows: the old page is rows 1.., the new one rows ..rows-1 (one new clip on top,
    // the last old row gone).
    auto loaded = load_history_window(*source, query, "", rows + 1);
    if (!loaded || loaded->rows.size() != rows + 1) {
        state.SkipWithError("loading the rows failed");
        return;
    }
    HistoryPage old_page = *loaded;
    old_page.rows.erase(old_page.rows.begin());
    HistoryPage new_page = *loaded;
    new_page.rows.pop_back();
    const std::vector<RowSignature> old_signatures = history_row_signatures(old_page.rows);

    uikit::App app;
    RowContentCache cache{holder_registry(app)};
    const EffectiveTheme theme = resolve_effective_theme(design_tokens(), ThemeInputs{});
    const ReconcileContentKeys keys{resolved_list_layout(Json::object()),
                                    std::string(row_content_appearance_key(theme))};
    // The cache holds what frames over the first page asked for: its rows with resources.
    std::uint64_t generation = 1;
    reset_content_cache_owner(cache, generation);
    std::size_t cached = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(rows, 100); ++i) {
        const HistoryRow& row = old_page.rows[i];
        const ItemContentModel model = build_item_content_model(
            row.item, keys.layout_flag, row.preview_text, row.item.highlight_hit_ranges);
        if (!row_content_needs_build(row, model))
            continue;
        auto job = request_row_content_build(cache, generation, row.item.id, model,
                                             keys.layout_flag, keys.appearance_key);
        if (job && store_built_row_content(cache, *job, ContentResources{}, true))
            ++cached;
    }
    OverlayScrollbarState scroll_cell;
    std::vector<double> reconcile_us;
    std::vector<double> signature_us;
    for (auto _ : state) {
        HistoryListState list;
        list.page = old_page;
        list.row_signatures = old_signatures;
        list.list_state = uikit::ListState(rows);
        list.applied_query = query;
        list.applied_generation = generation;
        list.request_generation = ++generation;
        list.loading = true;
        HistoryReloadOutcome outcome{query, new_page, generation, Clock::now(), true, {}};
        const Clock::time_point start = Clock::now();
        const ReconcileReport result =
            reconcile_history_rows(list, std::move(outcome), cache, &scroll_cell, keys, nullptr);
        const Clock::time_point end = Clock::now();
        if (result.action != ReconcileAction::Spliced) {
            state.SkipWithError("the reconcile did not splice");
            return;
        }
        reconcile_us.push_back(micros(end - start));
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Where the time goes: the new page's signatures (hashed on the UI thread).
        const Clock::time_point signed_start = Clock::now();
        benchmark::DoNotOptimize(history_row_signatures(new_page.rows));
        signature_us.push_back(micros(Clock::now() - signed_start));
    }
    report(state, "reconcile", reconcile_us);
    report(state, "of_which_signatures", signature_us);
    state.counters["cached_rows"] = static_cast<double>(cached);
    state.counters["rows_with_thumbnail"] = static_cast<double>(std::ranges::count_if(
        new_page.rows, [](const HistoryRow& row) { return row.thumbnail.has_value(); }));
    state.counters["image_rows"] = static_cast<double>(std::ranges::count_if(
        new_page.rows, [](const HistoryRow& row) { return row.item.kind == "ImageClipItem"; }));
}
BENCHMARK(BM_ReconcileAlone)
    ->ArgName("rows")
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ----- scrolling

enum class CacheState { Cold, Warm };

void BM_ScrollFrames(benchmark::State& state) {
    if (!history_ready(state))
        return;
    history().set_processors(8);
    const float width = static_cast<float>(state.range(0));
    const auto cache_state = static_cast<CacheState>(state.range(1));
    ListWindow list({width, kWindowHeight}, live_source());
    // Warm: the rows of 30 steps down are seen, built and cached, then the frames go up and
    // down over them.
    constexpr int kWarmSpan = 30;
    if (cache_state == CacheState::Warm) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 2 * kWarmSpan; ++i) {
                list.wheel(i < kWarmSpan ? kWheelStep : -kWheelStep);
                list.pump();
                list.frame();
                list.settle();
            }
        }
    }
    std::vector<double> frame_us;
    std::vector<double> events_us;
    std::vector<double> build_us;
    std::vector<double> raster_us;
    std::size_t page_waits = 0;
    std::size_t frame_index = 0;
    std::size_t most_entries = 0;
    std::uint64_t most_bytes = 0;
    for (auto _ : state) {
        float dy = kWheelStep;
        if (cache_state == CacheState::Warm)
            dy = (frame_index / kWarmSpan) % 2 == 0 ? kWheelStep : -kWheelStep;
        ++frame_index;
        Clock::time_point start = Clock::now();
        bool moved = list.wheel(dy);
        if (!moved && cache_state == CacheState::Cold) {
            // At the end of the loaded rows: wait for the next page (not timed), as the wheel
            // would wait.
            ++page_waits;
            const std::size_t before = list.view().rows().size();
            (void)list.app().foreground().run_until(
                [&] { return list.view().rows().size() > before; }, std::chrono::seconds(10));
            start = Clock::now();
            moved = list.wheel(dy);
        }
        list.pump();
        const Clock::time_point pumped = Clock::now();
        const ListWindow::FrameTime frame = list.frame();
        const double total = micros(pumped - start + frame.build + frame.raster);
        frame_us.push_back(total);
        events_us.push_back(micros(pumped - start));
        build_us.push_back(micros(frame.build));
        raster_us.push_back(micros(frame.raster));
        state.SetIterationTime(total * 1e-6);
        most_entries = std::max(most_entries, list.view().content_cache.entries().size());
        most_bytes = std::max(most_bytes, list.view().content_cache.entry_bytes());
    }
    report(state, "frame", frame_us, false, true);
    report(state, "wheel_and_arrivals", events_us, false, true);
    report(state, "build", build_us, false, true);
    report(state, "raster", raster_us, false, true);
    const uikit::ListRange visible = list.view().list.list_state.visible_range();
    state.counters["rows_loaded"] = static_cast<double>(list.view().rows().size());
    state.counters["top_row"] = static_cast<double>(visible.start);
    state.counters["visible_rows"] = static_cast<double>(visible.end - visible.start);
    state.counters["page_waits"] = static_cast<double>(page_waits);
    state.counters["cache_entries_max"] = static_cast<double>(most_entries);
    state.counters["cache_MiB_max"] = mib(most_bytes);
    state.SetLabel(cache_state == CacheState::Cold ? "cold" : "warm");
}
BENCHMARK(BM_ScrollFrames)
    ->ArgNames({"width", "warm"})
    ->Args({420, static_cast<int>(CacheState::Cold)})
    ->Args({420, static_cast<int>(CacheState::Warm)})
    ->Args({1920, static_cast<int>(CacheState::Cold)})
    ->Args({1920, static_cast<int>(CacheState::Warm)})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ----- search keystrokes

// Every prefix of each word in typing order, each query once (a prefix an earlier word gave
// would not be a new query).
std::vector<std::string> keystroke_queries() {
    std::vector<std::string_view> words;
    for (const std::string_view word : {"report", "invoice", "schedule", "customer", "database",
                                        "quarterly", "warehouse", "delivery", "signature"})
        words.push_back(word);
    for (std::size_t i = 0; i < bench::kChineseWords.size(); i += 6) {
        words.push_back(bench::kChineseWords[i].pinyin);
        words.push_back(bench::kChineseWords[i].text);
        words.push_back(bench::kChineseWords[i].initials);
    }
    std::set<std::string> seen;
    std::vector<std::string> queries;
    for (const std::string_view word : words) {
        for (std::size_t end = 1; end <= word.size(); ++end) {
            if (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80)
                continue;  // whole UTF-8 characters
            std::string query(word.substr(0, end));
            if (seen.insert(query).second)
                queries.push_back(std::move(query));
        }
    }
    return queries;
}

void BM_SearchKeystroke(benchmark::State& state) {
    if (!history_ready(state))
        return;
    history().set_processors(static_cast<std::uint32_t>(state.range(0)));
    ListWindow list({420, kWindowHeight}, live_source());
    const std::vector<std::string> queries = keystroke_queries();
    // The host has searched before (its copies of the history are warm).
    list.with_view(
        [](HistoryListView& view, uikit::Window& window, uikit::Context<HistoryListView>& cx) {
            view.set_search_text("warm up", window, cx);
        });
    if (!list.wait_applied()) {
        state.SkipWithError("the warm-up search did not finish");
        return;
    }
    list.frame();
    list.settle();
    std::vector<double> total_us;
    std::vector<double> load_us;
    std::vector<double> apply_us;
    std::vector<double> frame_us;
    std::size_t next = 0;
    std::size_t empty_answers = 0;
    for (auto _ : state) {
        const std::string& query = queries[next++ % queries.size()];
        (void)list.source().take_spans();
        list.with_view(
            [&](HistoryListView& view, uikit::Window& window, uikit::Context<HistoryListView>& cx) {
                view.set_search_text(query, window, cx);
            });
        if (!list.wait_applied()) {
            state.SkipWithError("the search did not finish");
            return;
        }
        const auto spans = list.source().take_spans();
        const ListWindow::FrameTime frame = list.frame();
        const Clock::time_point drawn = Clock::now();
        if (spans.empty() || list.view().list.load_error) {
            state.SkipWithError("the search failed");
            return;
        }
        empty_answers += list.view().rows().empty() ? 1 : 0;
        const double total = micros(drawn - spans.front().start);
        total_us.push_back(total);
        load_us.push_back(micros(spans.back().end - spans.front().start));
        apply_us.push_back(micros(list.apply_time(spans.front().start)));
        frame_us.push_back(micros(frame.build + frame.raster));
        state.SetIterationTime(total * 1e-6);
        list.settle();
    }
    report(state, "after_wait", total_us, true);
    report(state, "background_load", load_us, true);
    report(state, "apply", apply_us);
    report(state, "frame", frame_us);
    state.counters["queries_finding_nothing"] = static_cast<double>(empty_answers);
    history().set_processors(8);
}
BENCHMARK(BM_SearchKeystroke)
    ->ArgName("processors")
    ->Arg(8)
    ->Arg(2)
    ->Iterations(static_cast<std::int64_t>(keystroke_queries().size()))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ----- memory

void BM_ListMemory(benchmark::State& state) {
    if (!history_ready(state))
        return;
    history().set_processors(8);
    constexpr std::size_t kRowsThrough = 3000;
    for (auto _ : state) {
        // The host's copies of the history are warm before the baseline.
        {
            auto source = make_live_history_source(history().service());
            const HistoryQuery query = build_history_query(
                HistoryQueryInputs{"all", category_tabs(), HistoryFilterState{}, {}, std::nullopt});
            (void)source->load_page(query, "", 0, 50);
            (void)source->load_page(query, "warm up", 0, 50);
        }
        const std::uint64_t before_open = resident_bytes();
        ListWindow list({420, kWindowHeight}, live_source());
        const std::uint64_t open = resident_bytes();
        std::size_t most_entries = 0;
        std::uint64_t most_bytes = 0;
        const Clock::time_point start = Clock::now();
        while (list.view().list.list_state.visible_range().start < kRowsThrough) {
            if (!list.wheel(kWheelStep)) {
                const std::size_t before = list.view().rows().size();
                if (!list.view().list.page.has_more ||
                    !list.app().foreground().run_until(
                        [&] { return list.view().rows().size() > before; },
                        std::chrono::seconds(10)))
                    break;
                continue;
            }
            list.pump();
            list.frame();
            most_entries = std::max(most_entries, list.view().content_cache.entries().size());
            most_bytes = std::max(most_bytes, list.view().content_cache.entry_bytes());
        }
        list.settle();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const std::uint64_t scrolled = resident_bytes();
        const RowContentCache& cache = list.view().content_cache;
        // What the loaded rows themselves hold: their texts (the list keeps every loaded page).
        std::uint64_t row_text_bytes = 0;
        for (const HistoryRow& row : list.view().rows()) {
            row_text_bytes += row.preview_text.capacity() + row.item.display_text.capacity() +
                              row.item.title.capacity() + row.item.summary.capacity() +
                              row.item.highlighted_text.capacity() + sizeof(HistoryRow);
        }
        state.counters["rows_text_MiB"] = mib(row_text_bytes);
        state.counters["rows_loaded"] = static_cast<double>(list.view().rows().size());
        state.counters["top_row"] =
            static_cast<double>(list.view().list.list_state.visible_range().start);
        state.counters["cache_entries_end"] = static_cast<double>(cache.entries().size());
        state.counters["cache_entries_max"] = static_cast<double>(most_entries);
        state.counters["cache_entries_budget"] = static_cast<double>(kMaxRowContentEntries);
        state.counters["cache_MiB_end"] = mib(cache.entry_bytes());
        state.counters["cache_MiB_max"] = mib(most_bytes);
        state.counters["cache_MiB_budget"] = mib(kRowContentByteBudget);
        state.counters["rss_MiB_before_open"] = mib(before_open);
        state.counters["rss_open_delta_MiB"] = mib(open - before_open);
        state.counters["rss_scrolled_delta_MiB"] =
            scrolled >= open ? mib(scrolled - open) : -mib(open - scrolled);
    }
}
BENCHMARK(BM_ListMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
