// The quick-paste overlay from a press of the trigger to its first frame on a 100,000-clip
// history (goal: at most 40 ms), and from each further press to the next frame (goal: at most
// 8 ms), in an offscreen window (QT_QPA_PLATFORM=offscreen). The history is the benchmarks' mixed
// one in a native store under the test root.
//   BM_QuickPasteTriggerToFirstFrame: the session's list read from the store and installed as
//     the core's open does (visible, placed, new revisions), then the window's show: the host's
//     state snapshot, the theme, the state applied, the frame built and rasterised. The overlay
//     window is kept between sessions, as the program keeps it.
//   BM_QuickPasteNextPressToFrame: the active row moves on by one (a new state revision), the
//     window follows the host's state and the next frame is built and rasterised.
// The counters split a pass into core_us (list read and session install), apply_us (snapshot and
// state application) and frame_us (frame built and rasterised).
//   BM_HtmlPreviewBuild: the detail preview of a 200 KiB HTML clip (headings, paragraphs with
//     styled spans and links, lists, a table) from the stored text to the finished preview
//     (goal: at most 30 ms).
//   BM_HtmlPreviewHostile/<n>: the same build of hostile clips, one per argument: 5 MB of nested
//     tags, 100,000 sibling paragraphs, images outside the data folder and on the web, invalid
//     UTF-8, a style attribute of 1 MB, a tag with 250,000 attributes, attributes merged onto
//     the html element by 100,000 tags, blocks moved out of formatting elements again and
//     again. Each must stay bounded (well under a second).
//
// The detail preview of a stored 4000 x 3000 PNG image item, in a session of that item and a
// text item:
//   BM_QuickPastePreviewCold (goal: at most 60 ms): the active row moves to the image item and
//     the overlay follows; timed until the loaded preview is installed (the detail fetched, the
//     picture decoded and fitted). Each pass first moves to the text item, untimed.
//   BM_QuickPastePreviewCached (goal: at most 2 ms): the same image row again under a new state
//     revision while its preview is installed: the refresh keeps it and loads nothing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/bench_store.h"
#include "core/config/data_layout.h"
#include "core/history/quick_paste_candidates.h"
#include "core/host/host_handle.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "ui/app/window_hosts/core_quick_paste_host.h"
#include "ui/quick_paste/html_preview_model.h"
#include "ui/quick_paste/quick_paste_window.h"
#include "uikit/app.h"
#include "uikit/window.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

// The placement the benchmarks' sessions give the overlay window.
QuickPastePlacement bench_overlay_placement() {
    QuickPastePlacement placement;
    placement.width = 720;
    placement.height = 560;
    placement.panel_width = 360;
    placement.list_height = 420;
    placement.padding_x = 16;
    placement.padding_y = 16;
    return placement;
}

using Clock = std::chrono::steady_clock;

constexpr int kClips = 100'000;

bench::BenchDataRoot& history() {
    static bench::BenchDataRoot built(qm::test::test_root(), "quick-paste-overlay-bench", kClips, false);
    static const bool filler_closed = (built.take_connection(), true);
    (void)filler_closed;
    return built;
}

struct BenchHost {
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;
    std::optional<std::string> error;

    BenchHost() {
        if (history().error()) {
            error = *history().error();
            return;
        }
        host = test::blank_host_core(0);
        host.layout = std::make_shared<const DataLayout>(history().layout());
        host.platform = desktop.platform();
        auto opened = open_store_connection(host.layout->database);
        if (!opened) {
            error = "the store could not be opened";
            return;
        }
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        fakes.install(host);
    }

    // What a press of the trigger makes the core do before the overlay is asked to show: the
    // list read with the host lock released, then the session installed.
    Expected<void, std::string> open_session(std::int32_t revision) {
        QuickPasteCandidateSnapshot snapshot;
        auto list = select_quick_paste_candidate_list(*host.store->lock(), snapshot);
        if (!list) {
            return std::unexpected(list.error());
        }
        auto locked_session = host.quick_paste->lock();
        QuickPasteSession& session = *locked_session;
        session.items = std::move(list->items);
        session.active_index = session.items.size() > 1 ? 1 : 0;
        session.visible = true;
        session.session_revision = revision;
        session.state_revision = revision;
        session.placement = bench_overlay_placement();
        return {};
    }
};

benchmark::Counter per_pass_us(Clock::duration sum) {
    return benchmark::Counter(std::chrono::duration<double, std::micro>(sum).count(),
                              benchmark::Counter::kAvgIterations);
}

// Builds and rasterises the overlay's frame.
void draw_overlay(QuickPasteWindow& overlay, uikit::App& app) {
    (void)overlay.window()->any().update(app, [](uikit::Window& window, uikit::App&) {
        benchmark::DoNotOptimize(window.render_to_image());
    });
}

void BM_QuickPasteTriggerToFirstFrame(benchmark::State& state) {
    BenchHost bench;
    if (bench.error) {
        state.SkipWithError(bench.error->c_str());
        return;
    }
    uikit::App app;
    QuickPasteWindow overlay(app, core_quick_paste_host(bench.host), DesignTokens{});
    std::int32_t revision = 1;
    Clock::duration core{}, apply{}, frame{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (auto opened = bench.open_session(revision++); !opened) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        const auto opened_at = Clock::now();
        if (auto shown = overlay.show(false); !shown) {
            state.SkipWithError(shown.error().c_str());
            return;
        }
        const auto applied_at = Clock::now();
        draw_overlay(overlay, app);
        const auto drawn_at = Clock::now();
        core += opened_at - start;
        apply += applied_at - opened_at;
        frame += drawn_at - applied_at;

        state.PauseTiming();
        bench.host.quick_paste->lock()->visible = false;
        overlay.follow();  // the session ends: the overlay applies its hidden state
        (void)app.foreground().run_until_idle();
        state.ResumeTiming();
    }
    state.counters["core_us"] = per_pass_us(core);
    state.counters["apply_us"] = per_pass_us(apply);
    state.counters["frame_us"] = per_pass_us(frame);
}

void BM_QuickPasteNextPressToFrame(benchmark::State& state) {
    BenchHost bench;
    if (bench.error) {
        state.SkipWithError(bench.error->c_str());
        return;
    }
    uikit::App app;
    QuickPasteWindow overlay(app, core_quick_paste_host(bench.host), DesignTokens{});
    if (auto opened = bench.open_session(1); !opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    if (auto shown = overlay.show(false); !shown) {
        state.SkipWithError(shown.error().c_str());
        return;
    }
    draw_overlay(overlay, app);
    Clock::duration apply{}, frame{};
    std::int32_t revision = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            auto locked_session = bench.host.quick_paste->lock();
            QuickPasteSession& session = *locked_session;
            session.active_index = (session.active_index + 1) % session.items.size();
            session.state_revision = ++revision;
        }
        overlay.follow();
        const auto applied_at = Clock::now();
        draw_overlay(overlay, app);
        const auto drawn_at = Clock::now();
        apply += applied_at - start;
        frame += drawn_at - applied_at;
    }
    state.counters["apply_us"] = per_pass_us(apply);
    state.counters["frame_us"] = per_pass_us(frame);
}

std::string repeated(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

// A page of the kind copied from the web: sections of a heading, paragraphs with styled spans
// and links, a list and now and then a table, up to 200 KiB.
std::string realistic_html() {
    std::string html = "<html><head><style>p{margin:0}</style></head><body>";
    int section = 0;
    while (html.size() < 200 * 1024) {
        ++section;
        const std::string n = std::to_string(section);
        html += "<h2 style=\"font-size:18px;color:#223344\">Section " + n + "</h2>";
        for (int p = 0; p < 3; ++p) {
            html += "<p style=\"text-align:left\">The quarterly figures for region " + n +
                    " show <span style=\"color:#c0392b;font-weight:bold\">a rise of " +
                    std::to_string(p + 3) +
                    "%</span> against the year before, while <em>costs</em> stayed flat. "
                    "See <a href=\"https://example.com/report/" + n +
                    "\">the full report</a> and <span style=\"background:#ffeeaa\">the "
                    "notes</span> for details.</p>";
        }
        html += "<ul><li>First point of " + n + "</li><li><b>Second</b> point</li>"
                "<li>Third point with <code>code</code></li></ul>";
        if (section % 5 == 0) {
            html += "<table><thead><tr><th>Item</th><th>Count</th><th>Price</th></tr></thead>"
                    "<tbody>";
            for (int r = 0; r < 8; ++r) {
                html += "<tr><td>Row " + std::to_string(r) + "</td><td style=\"text-align:right\">" +
                        std::to_string(r * 7) + "</td><td>" + std::to_string(r * 3) +
                        ".50</td></tr>";
            }
            html += "</tbody></table>";
        }
    }
    return html + "</body></html>";
}

std::vector<std::string> hostile_html() {
    std::string nested;
    while (nested.size() < 5'000'000) {
        nested += "<div><span>a";
    }
    std::string merged;
    for (int i = 0; i < 100000; ++i) {
        merged += "<html a" + std::to_string(i) + ">";
    }
    return {
        nested,
        repeated("<p>para</p>", 100000),
        "<p>x<img src=\"/etc/passwd\"><img src=\"file:///etc/hostname\">"
        "<img src=\"https://example.com/a.png\"><img src=\"//example.com/b.png\"></p>",
        repeated("<p>ok \xFF\xFE bad \xC3 end \xED\xA0\x80 x</p>", 20000),
        "<p style=\"color: red; " + std::string(1'000'000, 'x') + "\">styled</p>",
        "<p>before</p><p " + repeated("x=1 ", 250000) + ">after</p>",
        merged,
        repeated("<b><div>x</b>", 50000),
    };
}

void BM_HtmlPreviewBuild(benchmark::State& state) {
    const std::string html = realistic_html();
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_overlay_html_preview(nullptr, html));
    }
    state.counters["bytes"] = static_cast<double>(html.size());
}

void BM_HtmlPreviewHostile(benchmark::State& state) {
    static const std::vector<std::string> inputs = hostile_html();
    const std::string& html = inputs.at(static_cast<std::size_t>(state.range(0)));
    bool truncated = false;
    for (auto _ : state) {
        OverlayHtmlPreview preview = build_overlay_html_preview(nullptr, html);
        truncated = preview.truncated;
        benchmark::DoNotOptimize(preview);
    }
    state.counters["truncated"] = truncated ? 1 : 0;
}

BENCHMARK(BM_HtmlPreviewBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlPreviewHostile)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
// A session of one stored 4000 x 3000 PNG image item and one text item.
struct PreviewBenchHost {
    // One filler clip besides the two of the session (the filler needs at least one).
    bench::BenchDataRoot root{qm::test::test_root(), "quick-paste-preview-bench", 1, true};
    platform::SimDesktop desktop;
    test::FakeServices fakes;
    HostCore host;
    std::optional<std::string> error;

    PreviewBenchHost() {
        if (root.error()) {
            error = *root.error();
            return;
        }
        std::optional<StoreConnection> store = root.take_connection();
        if (!store) {
            error = "the store could not be opened";
            return;
        }
        const std::filesystem::path picture = root.layout().images / "large.png";
        std::ofstream(picture, std::ios::binary) << bench::gradient_png(4000, 3000, 7);
        ClipRecord image;
        image.id = "large-image";
        image.kind = ClipKind::ImageClipItem;
        image.image_path = picture.string();
        image.content_hash = "large-image";
        ClipRecord text;
        text.id = "short-text";
        text.kind = ClipKind::TextClipItem;
        text.body_text = "a short text between the pictures";
        text.content_hash = "short-text";
        for (const ClipRecord& clip : {image, text}) {
            if (!insert_clip_item_row(*store, clip, true)) {
                error = "the clips could not be stored";
                return;
            }
        }
        host = test::blank_host_core(0);
        host.layout = std::make_shared<const DataLayout>(root.layout());
        host.platform = desktop.platform();
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*store));
        fakes.install(host);

        auto locked_session = host.quick_paste->lock();
        QuickPasteSession& session = *locked_session;
        session.items.push_back(std::move(image));
        session.items.push_back(std::move(text));
        session.active_index = 1;
        session.visible = true;
        session.session_revision = 1;
        session.state_revision = 1;
        session.placement = bench_overlay_placement();
    }

    // The core moves to the row under a new state revision.
    void move_to(std::size_t active, std::int32_t revision) {
        auto session = host.quick_paste->lock();
        session->active_index = active;
        session->state_revision = revision;
    }
};

// The overlay's installed preview, its running load.
bool preview_installed(QuickPasteWindow& overlay, uikit::App& app) {
    const auto view = overlay.window()->root_view(app);
    return view && view->read(app).detail_preview.has_value();
}
bool preview_loading(QuickPasteWindow& overlay, uikit::App& app) {
    const auto view = overlay.window()->root_view(app);
    return view && view->read(app).preview_task.has_value();
}

void BM_QuickPastePreviewCold(benchmark::State& state) {
    PreviewBenchHost bench;
    if (bench.error) {
        state.SkipWithError(bench.error->c_str());
        return;
    }
    uikit::App app;
    QuickPasteWindow overlay(app, core_quick_paste_host(bench.host), DesignTokens{});
    if (auto shown = overlay.show(false); !shown) {
        state.SkipWithError(shown.error().c_str());
        return;
    }
    std::int32_t revision = 1;
    for (auto _ : state) {
        state.PauseTiming();
        bench.move_to(1, ++revision);
        overlay.follow();
        (void)app.foreground().run_until_idle();
        state.ResumeTiming();

        bench.move_to(0, ++revision);
        overlay.follow();
        if (!app.foreground().run_until([&] { return preview_installed(overlay, app); })) {
            state.SkipWithError("the preview did not load");
            return;
        }
    }
}

void BM_QuickPastePreviewCached(benchmark::State& state) {
    PreviewBenchHost bench;
    if (bench.error) {
        state.SkipWithError(bench.error->c_str());
        return;
    }
    uikit::App app;
    QuickPasteWindow overlay(app, core_quick_paste_host(bench.host), DesignTokens{});
    bench.move_to(0, 2);
    if (auto shown = overlay.show(false); !shown) {
        state.SkipWithError(shown.error().c_str());
        return;
    }
    if (!app.foreground().run_until([&] { return preview_installed(overlay, app); })) {
        state.SkipWithError("the preview did not load");
        return;
    }
    std::int32_t revision = 2;
    for (auto _ : state) {
        bench.move_to(0, ++revision);
        overlay.follow();
    }
    if (preview_loading(overlay, app) || !preview_installed(overlay, app)) {
        state.SkipWithError("the installed preview was not kept");
    }
}

BENCHMARK(BM_QuickPasteTriggerToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickPasteNextPressToFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickPastePreviewCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickPastePreviewCached)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
