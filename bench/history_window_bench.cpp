// The history window's root view (ClipboardPreview) over the live host on a real store of
// 100,000 mixed clips (the synthetic history of bench/support, image clips with real PNG files),
// in an offscreen window (QT_QPA_PLATFORM=offscreen) of the design tokens' size. The host is
// composed as a live process composes it for its window: the real window request queue and
// window commands, the live list source with thumbnails, the UI event broadcast; its event
// publication (the host's 50 ms tick and the event bridge in a process) is done by the
// benchmark at once, so the figures start where the window's part starts.
//   BM_WindowFirstFrame: a fresh host over the store (not timed), then from opening the window,
//     hidden as a live process opens it, with the show request its start queues, to the first
//     frame presented with rows. Split: construction, the deferred start (host attach, tick,
//     first reload), the window shown, the list's reload collapse wait (70 ms by design), the
//     background load, the apply, the frame. The first iteration in the process (fonts, Qt and
//     the host's copies of the history cold) is its own counter.
//   BM_ClipChangedToRow: a text clip added through the host (clip.items.addText, the store write
//     not timed) and its clipChanged sent to the window; from the send to the frame presented
//     with the new first row. Split: event to tick (the reader thread's wake), the collapse
//     wait, the background load, the apply and the frame; `after_wait` is the total without
//     the collapse wait.
//   BM_ShowRequestToVisible: a window shown at its start and hidden, then the hotkey's toggle;
//     from the host's toggle to the window shown and to its next frame (a new window each
//     time: shown again, a hidden window gets a new X window, which the host does not know).
//   BM_SearchFieldKeystroke: one character typed into the shown window's search field (through
//     the field's input-method path, as a key press commits it), from the keystroke to the
//     frame that shows it in the field; the search's own reply (after the list's 70 ms collapse
//     wait) is not part of it and is let finish between keystrokes (not timed). The texts typed
//     are "report" and "zgr" a letter at a time, the field emptied between them (not timed).
//   BM_WindowMemory (runs first): the process's resident memory with the host warm and with
//     the window open and drawn (VmRSS, VmHWM); the store's building before it is included in
//     the baseline, so `window_delta_MiB` is the figure.
// The store is built once per process in a folder under the test root, removed at exit.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "bench/support/bench_store.h"
#include "bench/support/fixed_processors.h"
#include "bench/support/spread.h"
#include "bench/support/timed_source.h"
#include "core/commands/service/surface/surface_show.h"
#include "core/config/data_layout.h"
#include "core/history/service/clip_text_items.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/service/focus_loss.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/store/store_connection.h"
#include "core/surface/service/queued_surface_requests.h"
#include "core/util/guarded.h"
#include "core/util/image/rgba_image.h"
#include "platform/api/platform.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "ui/app/live_history_source.h"
#include "ui/app/native_host_service.h"
#include "ui/app/ui_start.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/app/window_hosts/core_history_window_host.h"
#include "ui/filters/category_tab_builder.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_list_view.h"
#include "ui/lists/history_query.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHistoryClips = 100'000;

// ----- measurements

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Counters <name>_ms_p50, _p90 and _max of values in milliseconds.
void report(benchmark::State& state, std::string_view name, std::vector<double> ms) {
    if (ms.empty())
        return;
    const bench::Spread s = bench::spread(std::move(ms));
    const std::string prefix = std::string(name) + "_ms";
    state.counters[prefix + "_p50"] = s.p50;
    state.counters[prefix + "_p90"] = s.p90;
    state.counters[prefix + "_max"] = s.max;
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double status_mib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    }
    return 0;
}

// ----- the store

// The 100,000 mixed clips with no pinned clip: a new clip is the first row, where the window
// shows it. Every host opens its own connection; the one that filled the store is closed.
bench::BenchDataRoot& store() {
    static bench::BenchDataRoot built(qm::test::test_root(), "history-window-bench", kHistoryClips,
                                      true);
    static const bool filler_closed = (built.take_connection(), true);
    (void)filler_closed;
    return built;
}

bool store_ready(benchmark::State& state) {
    if (store().error()) {
        state.SkipWithError(store().error()->c_str());
        return false;
    }
    return true;
}

// ----- the host

// A host over the store as a live process composes it for its window: the window request queue
// and the window commands are the real ones; the desktop services the window does not reach
// are the tests' fakes. Its searches are told of 8 processors.
std::shared_ptr<NativeHostService> open_bench_host() {
    HostState state;
    state.capture_settings = make_capture_settings_handles(state.clip_config);
    HostCore host = assemble_host_core(std::move(state), 0);
    host.layout = std::make_shared<const DataLayout>(store().layout());
    auto opened = open_store_connection(host.layout->database);
    if (!opened)
        return nullptr;
    host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    test::FakeServices fakes;
    fakes.paste->on_foreground_process_name = [](const HostCore&) { return std::string(); };
    fakes.install(host);
    auto services = std::make_shared<HostServices>(*host.services);
    services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host, services);
    services->surface_commands = std::make_shared<const HostSurfaceCommands>(
        std::make_shared<const UnavailableFocusDesktop>());
    host.services = services;
    auto facts = std::make_shared<platform::Platform>();
    facts->system = std::make_shared<bench::FixedProcessors>(8);
    host.platform = std::move(facts);
    return std::make_shared<NativeHostService>(std::move(host), "bench-session",
                                               runtime::create_ui_event_channel(), true);
}

// What the host's tick and the event bridge do in a process, at once: the queued host events
// drained and sent to the window's event broadcast.
std::size_t publish_to_window(NativeHostService& service) {
    std::vector<HostEvent> events;
    {
        auto state = service.host.state->lock();
        events = drain_host_events(*state);
    }
    for (HostEvent& event : events)
        service.ui_events.send(runtime::UiEvent{std::move(event.name), std::move(event.payload)});
    return events.size();
}

using bench::design_tokens;
using bench::TimedSource;

// Records when the list started a reload (its request generation moved) and when it applied
// one (the newest generation applied and nothing loading), from its notifications.
struct ListProbe {
    uikit::Subscription subscription;
};

// The moments of one pass from a cause to the frame that shows its result.
struct Moments {
    std::optional<Clock::time_point> reload_started;
    std::optional<Clock::time_point> applied;
    std::optional<Clock::time_point> drawn;
    std::optional<Clock::time_point> presented;
    std::optional<Clock::time_point> shown;
    std::optional<Clock::time_point> first_frame;
};

// An offscreen window whose root view is the history window over a bench host, opened hidden
// with the start's show request queued, as a live process opens it.
class HistoryWindow {
public:
    HistoryWindow(std::shared_ptr<NativeHostService> service)
        : service_(std::move(service)),
          source_(std::make_shared<TimedSource>(make_live_history_source(service_))) {
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    ~HistoryWindow() {
        if (window_)
            (void)window_->any().update(app_,
                                        [](uikit::Window& w, uikit::App&) { w.remove_window(); });
        (void)app_.foreground().run_until_idle(std::chrono::seconds(2));
    }

    // Opens the window and queues the start's show request; the time the call took.
    Clock::duration open() {
        const Clock::time_point start = Clock::now();
        ClipboardPreviewOptions options;
        options.tokens = design_tokens();
        options.start_instant = start;
        options.host = HistoryWindowHost{source_,
                                         service_->ui_events,
                                         service_->window_states,
                                         std::make_shared<const UnavailableFocusDesktop>(),
                                         service_->web_session_id,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         core_history_window_operations(service_->host)};
        options.item_operations = core_history_item_operations(service_->host);
        // The live start's window: hidden, unfocused, of the tokens' size.
        uikit::WindowOptions window_options =
            history_window_options(false, false, design_tokens(), history_window_title(false, false));
        auto opened = app_.open_window<ClipboardPreview>(
            window_options,
            [options = std::move(options)](uikit::Window& window, uikit::App& owner) mutable {
                return make_clipboard_preview(std::move(options), window, owner);
            });
        if (!opened)
            std::abort();
        window_ = *opened;
        const Clock::time_point opened_at = Clock::now();
        const HostCore& host = service_->host;
        (void)host.services->surface_commands->remember_paste_target(host, false, false, 0);
        return opened_at - start;
    }

    // Follows the list once the view's start made it: reloads started and applied.
    bool watch_list() {
        if (probe_)
            return true;
        const ClipboardPreview& root = view();
        if (!root.list)
            return false;
        const uikit::Entity<HistoryListView> list = *root.list;
        probe_ = app_.make<ListProbe>([&](uikit::Context<ListProbe>& cx) {
            ListProbe probe;
            probe.subscription =
                cx.observe(list, [this](ListProbe&, const uikit::Entity<HistoryListView>& l,
                                        uikit::Context<ListProbe>&) {
                    const HistoryListState& state = l.read(app_).list;
                    if (state.request_generation != requested_seen_) {
                        requested_seen_ = state.request_generation;
                        moments_.reload_started = Clock::now();
                    }
                    if (!state.loading && state.applied_generation == state.request_generation &&
                        state.applied_generation != applied_seen_) {
                        applied_seen_ = state.applied_generation;
                        moments_.applied = Clock::now();
                        after_next_frame();
                    }
                });
            return probe;
        });
        const HistoryListState& state = list.read(app_).list;
        requested_seen_ = state.request_generation;
        applied_seen_ = state.applied_generation;
        return true;
    }

    // Asks for the moment the next frame is drawn.
    void after_next_frame() {
        (void)window_->any().update(app_, [this](uikit::Window& w, uikit::App&) {
            w.on_next_frame([this](uikit::Window&, uikit::App&) { moments_.drawn = Clock::now(); });
        });
    }

    // Runs events until `done`, noting when the window became visible and drew its first frame
    // and when a drawn frame was presented (the event turn that drew it ended); false after 20 s.
    bool run_until(const std::function<bool()>& done) {
        return app_.foreground().run_until(
            [&] {
                (void)watch_list();
                const Clock::time_point now = Clock::now();
                if (!moments_.shown && visible())
                    moments_.shown = now;
                if (!moments_.first_frame && frames() > 0 && visible())
                    moments_.first_frame = now;
                if (moments_.drawn && !moments_.presented)
                    moments_.presented = now;
                return done();
            },
            std::chrono::seconds(20));
    }
    // Lets what runs in the background finish (not timed).
    // (The host tick's timer is always pending: the foreground never runs out of work.)
    void settle() {
        (void)app_.foreground().run_until([&] { return app_.background().jobs_in_flight() == 0; },
                                          std::chrono::seconds(5));
        (void)app_.foreground().run_until([] { return false; }, std::chrono::milliseconds(200));
    }

    // Types `text` into the search field at its end (the field's input-method path) and draws
    // the window's next frame: how long the keystroke and the frame took together.
    Clock::duration type_and_draw(std::optional<widgets::Utf16Range> range, std::string_view text) {
        const Clock::time_point start = Clock::now();
        (void)window_->any().update(app_, [&](uikit::Window& window, uikit::App& app) {
            const ClipboardPreview& root = window_->root_view(app)->read(app);
            if (!root.search_input)
                std::abort();
            root.search_input->update(
                app, [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                    input.ime_replace(range, text, window, icx);
                });
            window.draw(app);
        });
        return Clock::now() - start;
    }

    Moments& moments() { return moments_; }
    void reset_moments() { moments_ = {}; }
    TimedSource& source() { return *source_; }
    NativeHostService& service() { return *service_; }
    uikit::App& app() { return app_; }

    const ClipboardPreview& view() { return window_->root_view(app_)->read(app_); }
    const HistoryListView& list() { return view().list->read(app_); }
    bool loaded() {
        if (!view().list)
            return false;
        const HistoryListState& state = list().list;
        return !state.loading && state.applied_generation == state.request_generation &&
               !list().rows().empty();
    }
    bool visible() {
        return window_->any()
            .update(app_, [](uikit::Window& w, uikit::App&) { return w.native().state().visible; })
            .value_or(false);
    }
    std::uint64_t frames() {
        return window_->any()
            .update(app_, [](uikit::Window& w, uikit::App&) { return w.frame_count(); })
            .value_or(0);
    }

private:
    uikit::App app_;
    std::shared_ptr<NativeHostService> service_;
    std::shared_ptr<TimedSource> source_;
    std::optional<uikit::WindowHandle<ClipboardPreview>> window_;
    std::optional<uikit::Entity<ListProbe>> probe_;
    std::uint64_t requested_seen_ = 0;
    std::uint64_t applied_seen_ = 0;
    Moments moments_;
};

// Opens a window over `service` and waits for its first frame with rows, shown.
bool open_and_settle(HistoryWindow& window) {
    (void)window.open();
    if (!window.run_until([&] { return window.loaded() && window.moments().presented; }))
        return false;
    window.settle();
    return true;
}

// ----- memory (first, while the process has run no other window)

void BM_WindowMemory(benchmark::State& state) {
    if (!store_ready(state))
        return;
    for (auto _ : state) {
        const double before_host = status_mib("VmRSS");
        std::shared_ptr<NativeHostService> service = open_bench_host();
        // The host has answered the window's first page before (its copies of the history warm).
        {
            auto source = make_live_history_source(service);
            const HistoryQuery query =
                build_history_query(HistoryQueryInputs{"all",
                                                       build_category_tabs(Json(), true, 0),
                                                       HistoryFilterState{},
                                                       {},
                                                       std::nullopt});
            (void)source->load_page(query, "", 0, 50);
        }
        const double host_warm = status_mib("VmRSS");
        HistoryWindow window(service);
        const Clock::time_point start = Clock::now();
        if (!open_and_settle(window)) {
            state.SkipWithError("the window did not open");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const double open = status_mib("VmRSS");
        state.counters["rss_before_host_MiB"] = before_host;
        state.counters["rss_host_warm_MiB"] = host_warm;
        state.counters["rss_window_open_MiB"] = open;
        state.counters["window_delta_MiB"] = open - host_warm;
        state.counters["hwm_MiB"] = status_mib("VmHWM");
        state.counters["rows_loaded"] = static_cast<double>(window.list().rows().size());
    }
}
BENCHMARK(BM_WindowMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- cold start: the window's part

void BM_WindowFirstFrame(benchmark::State& state) {
    if (!store_ready(state))
        return;
    std::vector<double> total;
    std::vector<double> construct;
    std::vector<double> to_shown;
    std::vector<double> to_first_frame;
    std::vector<double> collapse_wait;
    std::vector<double> load;
    std::vector<double> apply;
    std::vector<double> frame;
    double first_in_process = 0;
    double host_open = 0;
    bool first = true;
    for (auto _ : state) {
        const Clock::time_point host_start = Clock::now();
        std::shared_ptr<NativeHostService> service = open_bench_host();
        if (!service) {
            state.SkipWithError("the store could not be opened");
            return;
        }
        host_open = millis(Clock::now() - host_start);
        HistoryWindow window(service);
        const Clock::time_point start = Clock::now();
        const Clock::duration constructed = window.open();
        if (!window.run_until([&] { return window.loaded() && window.moments().presented; })) {
            state.SkipWithError("the first frame with rows did not come");
            return;
        }
        const Moments m = window.moments();
        const auto spans = window.source().take_spans();
        if (spans.empty() || !m.reload_started || !m.applied || !m.drawn || !m.presented ||
            !m.shown) {
            state.SkipWithError("a step of the start was not seen");
            return;
        }
        const double whole = millis(*m.presented - start);
        state.SetIterationTime(whole * 1e-3);
        if (first) {
            first_in_process = whole;
            first = false;
        } else {
            total.push_back(whole);
        }
        construct.push_back(millis(constructed));
        to_shown.push_back(millis(*m.shown - start));
        if (m.first_frame)
            to_first_frame.push_back(millis(*m.first_frame - start));
        collapse_wait.push_back(millis(spans.front().start - start));
        load.push_back(millis(spans.front().end - spans.front().start));
        apply.push_back(millis(*m.applied - spans.front().end));
        frame.push_back(millis(*m.presented - *m.applied));
        window.settle();
    }
    report(state, "total", total);
    state.counters["first_in_process_ms"] = first_in_process;
    report(state, "construct", construct);
    report(state, "to_shown", to_shown);
    report(state, "to_any_frame", to_first_frame);
    report(state, "to_load_start", collapse_wait);
    report(state, "load", load);
    report(state, "apply", apply);
    report(state, "frame", frame);
    state.counters["host_open_ms_last"] = host_open;
}
BENCHMARK(BM_WindowFirstFrame)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- a new clip to its row

void BM_ClipChangedToRow(benchmark::State& state) {
    if (!store_ready(state))
        return;
    HistoryWindow window(open_bench_host());
    if (!open_and_settle(window)) {
        state.SkipWithError("the window did not open");
        return;
    }
    std::vector<double> total;
    std::vector<double> after_wait;
    std::vector<double> to_tick;
    std::vector<double> collapse_wait;
    std::vector<double> load;
    std::vector<double> apply;
    std::vector<double> frame;
    std::vector<double> store_write;
    int added = 0;
    for (auto _ : state) {
        const Clock::time_point write_start = Clock::now();
        auto reply = add_clip_text_items(
            window.service().host,
            Json{{"text", "Captured note " + std::to_string(++added) +
                              ": the figures for the quarterly review are attached"}});
        store_write.push_back(millis(Clock::now() - write_start));
        if (!reply || !reply->contains("createdIds") || reply->at("createdIds").empty()) {
            state.SkipWithError("adding the clip failed");
            return;
        }
        const std::string id = reply->at("createdIds").at(0).get<std::string>();
        (void)window.source().take_spans();
        window.reset_moments();
        const Clock::time_point sent = Clock::now();
        if (publish_to_window(window.service()) == 0) {
            state.SkipWithError("no host event was queued");
            return;
        }
        const bool shown = window.run_until([&] {
            return window.moments().presented && window.loaded() &&
                   window.list().rows().front().item.id == id;
        });
        if (!shown) {
            state.SkipWithError("the new clip's row was not drawn first");
            return;
        }
        const Moments m = window.moments();
        const auto spans = window.source().take_spans();
        if (spans.empty() || !m.reload_started || !m.applied) {
            state.SkipWithError("a step of the reload was not seen");
            return;
        }
        const double whole = millis(*m.presented - sent);
        const double waited = millis(spans.back().start - *m.reload_started);
        total.push_back(whole);
        after_wait.push_back(whole - waited);
        to_tick.push_back(millis(*m.reload_started - sent));
        collapse_wait.push_back(waited);
        load.push_back(millis(spans.back().end - spans.back().start));
        apply.push_back(millis(*m.applied - spans.back().end));
        frame.push_back(millis(*m.presented - *m.applied));
        state.SetIterationTime(whole * 1e-3);
        window.settle();
    }
    report(state, "total", total);
    report(state, "after_wait", after_wait);
    report(state, "event_to_tick", to_tick);
    report(state, "collapse_wait", collapse_wait);
    report(state, "load", load);
    report(state, "apply", apply);
    report(state, "frame", frame);
    report(state, "store_write_untimed", store_write);
}
BENCHMARK(BM_ClipChangedToRow)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- a keystroke in the search field

void BM_SearchFieldKeystroke(benchmark::State& state) {
    if (!store_ready(state))
        return;
    std::shared_ptr<NativeHostService> service = open_bench_host();
    if (!service) {
        state.SkipWithError("the store could not be opened");
        return;
    }
    HistoryWindow window(service);
    if (!open_and_settle(window)) {
        state.SkipWithError("the first frame with rows did not come");
        return;
    }
    constexpr std::string_view kWords[] = {"report", "zgr"};
    std::size_t word = 0;
    std::size_t typed = 0;
    std::vector<double> total;
    for (auto _ : state) {
        if (typed == kWords[word].size()) {
            (void)window.type_and_draw(widgets::Utf16Range{0, typed}, "");
            window.settle();
            word = (word + 1) % std::size(kWords);
            typed = 0;
        }
        const Clock::duration took =
            window.type_and_draw(std::nullopt, kWords[word].substr(typed, 1));
        ++typed;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        total.push_back(millis(took));
        window.settle();
    }
    if (window.view().query_text.empty()) {
        state.SkipWithError("the typed text did not reach the window");
        return;
    }
    report(state, "total", total);
}
BENCHMARK(BM_SearchFieldKeystroke)->Iterations(36)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- the hotkey's show request

void BM_ShowRequestToVisible(benchmark::State& state) {
    if (!store_ready(state))
        return;
    std::vector<double> visible;
    std::vector<double> framed;
    for (auto _ : state) {
        // A window of its own each time: shown at its start, then hidden (the X window the
        // toggle shows again must be the one the host knows; see ui/native/README.md).
        HistoryWindow window(open_bench_host());
        if (!open_and_settle(window)) {
            state.SkipWithError("the window did not open");
            return;
        }
        const HostCore& host = window.service().host;
        (void)hide_history_window(host);
        if (!window.run_until([&] { return !window.visible(); })) {
            state.SkipWithError("the window was not hidden");
            return;
        }
        window.settle();
        window.reset_moments();
        const std::uint64_t frames_before = window.frames();
        std::optional<Clock::time_point> frame_after;
        const Clock::time_point start = Clock::now();
        auto toggled =
            host.services->surface_commands->toggle_history_window(host, false, false, false, 0);
        if (!toggled || !*toggled) {
            state.SkipWithError("the toggle did not show the window");
            return;
        }
        const bool shown = window.run_until([&] {
            if (!frame_after && window.moments().shown && window.frames() > frames_before)
                frame_after = Clock::now();
            return window.moments().shown.has_value() && frame_after.has_value();
        });
        if (!shown) {
            state.SkipWithError("the window was not shown");
            return;
        }
        visible.push_back(millis(*window.moments().shown - start));
        framed.push_back(millis(*frame_after - start));
        state.SetIterationTime(std::chrono::duration<double>(*frame_after - start).count());
    }
    report(state, "to_visible", visible);
    report(state, "to_next_frame", framed);
}
BENCHMARK(BM_ShowRequestToVisible)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
