// The history window's row menu from the right click to the popup's first frame (goal: at most
// 30 ms), in an offscreen window (QT_QPA_PLATFORM=offscreen): the row menu's lines for a single
// text clip built, grouped and measured, the popup window opened at the estimated size with its
// card view, and its first frame built and rasterised.
//   BM_RowMenuFirstOpen: a new popup window each time, as the first menu of a window opens it.
//   BM_RowMenuReopen: the popup window kept, its state replaced and redrawn, as every later
//     menu of the same window does.
// The counters split a pass into lines_us (build, group and size), open_us (the window made),
// frame_us (the frame built) and raster_us (the frame rasterised).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "bench/support/timed_source.h"
#include "ui/context_menu/context_menu_card.h"
#include "ui/context_menu/context_menu_layout.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/history/history_menus.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/detail/scene_render.h"
#include "uikit/window.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

ContextMenuPopup row_menu_state() {
    RowMenuFacts facts;
    facts.text_like = true;
    facts.content = true;
    facts.single = true;
    facts.single_kind = "TextClipItem";
    facts.single_text_has_line_feed = true;
    ContextMenuPopup popup;
    const DesignTokens& tokens = bench::design_tokens();
    popup.palette = ContextMenuPalette{"", tokens.themes.light, tokens.themes.dark};
    popup.entries = group_context_menu_lines(build_row_menu_lines(facts, false));
    popup.card_width = context_menu_card_width(popup.entries);
    popup.armed_route = 1;
    return popup;
}

struct Pass {
    Clock::duration lines{};
    Clock::duration open{};
    Clock::duration frame{};
    Clock::duration raster{};
};

benchmark::Counter per_pass_us(Clock::duration sum) {
    return benchmark::Counter(std::chrono::duration<double, std::micro>(sum).count(),
                              benchmark::Counter::kAvgIterations);
}

void report(benchmark::State& state, const Pass& pass) {
    state.counters["lines_us"] = per_pass_us(pass.lines);
    state.counters["open_us"] = per_pass_us(pass.open);
    state.counters["frame_us"] = per_pass_us(pass.frame);
    state.counters["raster_us"] = per_pass_us(pass.raster);
}

void rasterise(uikit::Window& window) {
    const uikit::Size size = window.bounds().size;
    QImage target(static_cast<int>(size.width * window.scale_factor()),
                  static_cast<int>(size.height * window.scale_factor()),
                  QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    uikit::render_scene(window.scene(), painter);
    benchmark::DoNotOptimize(target.bits());
}

void BM_RowMenuFirstOpen(benchmark::State& state) {
    uikit::App app;
    Pass pass;
    for (auto _ : state) {
        const auto started = Clock::now();
        ContextMenuPopup popup = row_menu_state();
        const float height = context_menu_card_height(popup.entries, popup.card_width);
        const auto built = Clock::now();
        auto opened = app.open_window<ContextMenuPopup>(
            context_menu_window_options(popup.card_width + 16, height + 16),
            [&popup](uikit::Window&, uikit::App& owner) {
                return owner.make<ContextMenuPopup>(
                    [&popup](uikit::Context<ContextMenuPopup>&) { return std::move(popup); });
            });
        if (!opened) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        const auto made = Clock::now();
        uikit::Window& window = *app.window_registry().find(opened->window_id());
        window.draw(app);
        const auto drawn = Clock::now();
        rasterise(window);
        const auto painted = Clock::now();
        pass.lines += built - started;
        pass.open += made - built;
        pass.frame += drawn - made;
        pass.raster += painted - drawn;
        state.PauseTiming();
        app.window_registry().remove(opened->window_id());
        state.ResumeTiming();
    }
    report(state, pass);
}
BENCHMARK(BM_RowMenuFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_RowMenuReopen(benchmark::State& state) {
    uikit::App app;
    ContextMenuPopup first = row_menu_state();
    const float height = context_menu_card_height(first.entries, first.card_width);
    auto opened = app.open_window<ContextMenuPopup>(
        context_menu_window_options(first.card_width + 16, height + 16),
        [&first](uikit::Window&, uikit::App& owner) {
            return owner.make<ContextMenuPopup>(
                [&first](uikit::Context<ContextMenuPopup>&) { return first; });
        });
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    uikit::Window& window = *app.window_registry().find(opened->window_id());
    window.draw(app);
    Pass pass;
    for (auto _ : state) {
        const auto started = Clock::now();
        ContextMenuPopup next = row_menu_state();
        const auto built = Clock::now();
        (void)opened->update(app, [&](ContextMenuPopup& popup, uikit::Window&,
                                      uikit::Context<ContextMenuPopup>& cx) {
            popup = std::move(next);
            cx.notify();
        });
        const auto made = Clock::now();
        window.draw(app);
        const auto drawn = Clock::now();
        rasterise(window);
        const auto painted = Clock::now();
        pass.lines += built - started;
        pass.open += made - built;
        pass.frame += drawn - made;
        pass.raster += painted - drawn;
    }
    report(state, pass);
}
BENCHMARK(BM_RowMenuReopen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
