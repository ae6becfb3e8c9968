// One scrolling frame of the scrollable list with 100,000 rows in a 1920 x 1080 offscreen
// window (goal: at most 4 ms): a scroll step (a touchpad wheel event over the list), building
// the frame (render the view, lay out, prepaint and paint into the scene: 45 rows of
// inset rows with a label, a meta text and the overlay scrollbar) and rasterising the scene.
// The counters split the frame into build_us (Window::draw) and raster_us.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/list_row.h"
#include "ui/widgets/scrollable_list.h"
#include "uikit/app.h"
#include "uikit/detail/scene_render.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

using namespace uikit;

constexpr std::size_t kRows = 100'000;
constexpr float kRowHeight = 24;
constexpr Size kWindowSize{1920, 1080};

struct HistoryView {
    UniformListState rows{kRows, kRowHeight};
    std::shared_ptr<OverlayScrollbarState> bar = std::make_shared<OverlayScrollbarState>();
    ScrollbarAppearance appearance;
    ListRowStyle row_style;
    std::size_t selected = 3;

    AnyElement render(Window&, Context<HistoryView>&) {
        const ListRowStyle style = row_style;
        const std::size_t chosen = selected;
        return div()
            .size_full()
            .flex()
            .flex_col()
            .bg(rgb(0xffffff))
            .font_family("DejaVu Sans")
            .text_size(13.0f)
            .text_color(rgb(0x202020))
            .child(
                scrollable_list(
                    element_id("history-list"), rows,
                    [style, chosen](std::size_t ix, Window&, App&) -> AnyElement {
                        return list_row(
                            style, ix == chosen,
                            div()
                                .id("row", ix)
                                .h(px(kRowHeight))
                                .gap(px(8))
                                .px_(px(8))
                                .child(div().flex_1().min_w(px(0)).whitespace_nowrap().child(
                                    text("Clip " + std::to_string(ix) +
                                         ": copied text of a typical history row")))
                                .child(div().text_size(11.0f).child(text("12:34"))));
                    },
                    ScrollableListBar{bar, element_id("history-scrollbar"), 1, appearance, nullptr})
                    .flex_1()
                    .w_full());
    }
};

class HistoryWindow {
public:
    HistoryWindow() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        if (!tokens)
            std::abort();
        WindowOptions options;
        options.centered_size = kWindowSize;
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<HistoryView>(options, [&](Window&, App& app) {
            return app.make<HistoryView>([&](Context<HistoryView>&) {
                HistoryView view;
                view.appearance = {rgb(0x202020), tokens->scrollbar, true};
                view.row_style = list_row_style(tokens->themes.light, tokens->layout);
                view.rows.scroll_to({kRows / 2, 0});
                return view;
            });
        });
        if (!opened)
            std::abort();
        handle_ = *opened;
        draw();
    }

    // One touchpad step over the list; turns back at the ends.
    void scroll(float dy) {
        (void)handle_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(
                ScrollWheelEvent{{600, 500}, {ScrollDelta::Kind::Pixels, {0, dy}}, {}}, app);
        });
    }

    void draw() {
        (void)handle_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
    }

    void rasterise(QImage& target) {
        (void)handle_.any().update(app_, [&](Window& window, App&) {
            QPainter painter(&target);
            render_scene(window.scene(), painter);
        });
    }

private:
    App app_;
    WindowHandle<HistoryView> handle_;
};

void BM_ScrollableListScrollFrame100k(benchmark::State& state) {
    HistoryWindow window;
    QImage target(static_cast<int>(kWindowSize.width), static_cast<int>(kWindowSize.height),
                  QImage::Format_ARGB32_Premultiplied);
    window.rasterise(target);  // warms the scene's raster caches as a live window would be
    using Clock = std::chrono::steady_clock;
    Clock::duration build{};
    Clock::duration raster{};
    int frame = 0;
    for (auto _ : state) {
        // 37 px per step, down for 200 frames and up again.
        window.scroll((frame++ / 200) % 2 == 0 ? -37.0f : 37.0f);
        const auto started = Clock::now();
        window.draw();
        const auto built = Clock::now();
        target.fill(Qt::white);
        window.rasterise(target);
        benchmark::ClobberMemory();
        raster += Clock::now() - built;
        build += built - started;
    }
    const auto per_frame_us = [](Clock::duration sum) {
        return benchmark::Counter(std::chrono::duration<double, std::micro>(sum).count(),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["build_us"] = per_frame_us(build);
    state.counters["raster_us"] = per_frame_us(raster);
}
BENCHMARK(BM_ScrollableListScrollFrame100k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
