// The UI kit's frame cost: a 40-row virtual list of styled rows (highlighted text, an SVG
// icon, a badge) in an 800 x 600 offscreen window, measured in two parts — building the frame
// (render the view, lay out, prepaint and paint into the scene; the counters split it into
// layout_us, prepaint_us and paint_us per frame, and since a virtual list renders and lays out
// its visible rows in its prepaint, the rows' layout counts as prepaint) and rasterising the
// scene with QPainter — plus the list state alone: a layout pass and splices of a 100,000-row
// list.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/detail/scene_render.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/list.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

constexpr std::size_t kRows = 40;
constexpr float kRowHeight = 15;  // 40 rows fill the 600 px window
constexpr Size kWindowSize{800, 600};

constexpr const char* kIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<path d="M2 2h12v12H2z M5 5h6v6H5z" fill="black" fill-rule="evenodd"/></svg>)";

struct RowsView {
    ListState state;
    SvgSource icon;

    AnyElement render(Window&, Context<RowsView>&) {
        SvgSource row_icon = icon;
        return div()
            .size_full()
            .bg(rgb(0xffffff))
            .font_family("DejaVu Sans")
            .text_size(11.0f)
            .text_color(rgb(0x202020))
            .child(
                list(state, [row_icon](std::size_t ix, Window&, App&) -> AnyElement {
                    std::string label = "Clip " + std::to_string(ix) +
                                        ": copied text with a search hit in the middle of it";
                    return div()
                        .id("row", ix)
                        .flex()
                        .items_center()
                        .gap(px(6))
                        .px_(px(8))
                        .h(px(kRowHeight))
                        .w_full()
                        .child(svg().path(row_icon).size(px(12)).text_color(rgb(0x3366cc)))
                        .child(
                            div().flex_1().min_w(px(0)).whitespace_nowrap().text_ellipsis().child(
                                text(std::move(label))
                                    .with_highlights(
                                        {{24,
                                          34,
                                          {.color = rgb(0xaa2200),
                                           .font_weight = FontWeight::Bold}},
                                         {38, 44, {.background_color = rgb(0xffee88)}}})))
                        .child(div()
                                   .rounded(6)
                                   .bg(rgb(0x3366cc))
                                   .text_color(rgb(0xffffff))
                                   .text_size(9.0f)
                                   .px_(px(5))
                                   .child(text(std::to_string(ix % 97))));
                }).size_full());
    }
};

// One offscreen window showing the rows; drawn once before measuring.
class RowsWindow {
public:
    RowsWindow() {
        WindowOptions options;
        options.centered_size = kWindowSize;
        options.show = false;
        options.focus = false;
        auto icon = SvgSource::from_text(kIconSvg);
        if (!icon)
            std::abort();
        auto opened = app_.open_window<RowsView>(options, [icon = *icon](Window&, App& app) {
            return app.make<RowsView>([icon](Context<RowsView>&) {
                return RowsView{ListState(kRows), icon};
            });
        });
        if (!opened)
            std::abort();
        handle_ = *opened;
        draw();
    }

    Window::FrameTimings draw() {
        auto timings = handle_.update(app_, [](RowsView&, Window& window, Context<RowsView>& cx) {
            window.draw(cx.app());
            return window.last_frame_timings();
        });
        return timings ? *timings : Window::FrameTimings{};
    }

    void rasterise(QImage& target) {
        (void)handle_.update(app_, [&](RowsView&, Window& window, Context<RowsView>&) {
            QPainter painter(&target);
            render_scene(window.scene(), painter);
        });
    }

    std::size_t primitive_count() {
        auto count = handle_.update(app_, [](RowsView&, Window& window, Context<RowsView>&) {
            return window.scene().primitives().size();
        });
        return count ? *count : 0;
    }

private:
    App app_;
    WindowHandle<RowsView> handle_;
};

// Render, layout, prepaint and paint into the scene (Window::draw).
void BM_ListFrameBuild(benchmark::State& state) {
    RowsWindow window;
    Window::FrameTimings total;
    for (auto _ : state) {
        const Window::FrameTimings frame = window.draw();
        total.layout += frame.layout;
        total.prepaint += frame.prepaint;
        total.paint += frame.paint;
    }
    const auto per_frame_us = [](std::chrono::nanoseconds sum) {
        return benchmark::Counter(std::chrono::duration<double, std::micro>(sum).count(),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["layout_us"] = per_frame_us(total.layout);
    state.counters["prepaint_us"] = per_frame_us(total.prepaint);
    state.counters["paint_us"] = per_frame_us(total.paint);
    state.counters["primitives"] = static_cast<double>(window.primitive_count());
}
BENCHMARK(BM_ListFrameBuild)->Unit(benchmark::kMicrosecond);

// Rasterising the frame's scene into an 800 x 600 image.
void BM_ListFrameRasterise(benchmark::State& state) {
    RowsWindow window;
    QImage target(static_cast<int>(kWindowSize.width), static_cast<int>(kWindowSize.height),
                  QImage::Format_ARGB32_Premultiplied);
    window.rasterise(target);  // warms the scene's raster caches as a live window would be
    for (auto _ : state) {
        target.fill(Qt::white);
        window.rasterise(target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ListFrameRasterise)->Unit(benchmark::kMicrosecond);

// The list state's share of a frame: one layout pass of a 100,000-row list in a 600 px viewport
// with 100 px of overdraw (about 45 rows of 18 to 22 px, measured by a trivial callback),
// scrolling 7 px between frames.
void BM_ListStateLayoutPass100k(benchmark::State& state) {
    constexpr std::size_t kCount = 100'000;
    ListState list(kCount, ListAlignment::Top, 100);
    const Bounds viewport{{0, 0}, kWindowSize};
    auto measure = [](std::size_t ix) { return 18.0f + static_cast<float>(ix % 5); };
    list.scroll_to({kCount / 2, 0});
    list.layout(viewport, measure);
    float step = 7;
    for (auto _ : state) {
        if (!list.scroll_by(step)) {
            step = -step;
            list.scroll_by(step);
        }
        benchmark::DoNotOptimize(list.layout(viewport, measure));
    }
}
BENCHMARK(BM_ListStateLayoutPass100k)->Unit(benchmark::kMicrosecond);

// One splice of a 100,000-row list whose rows are all measured: one row replaced by a new one
// at a random place (the history list's update after a clip changed).
void BM_ListStateSplice100k(benchmark::State& state) {
    constexpr std::size_t kCount = 100'000;
    ListState list(kCount);
    list.layout({{0, 0}, {800, kCount * 20.0f}},
                [](std::size_t ix) { return 18.0f + static_cast<float>(ix % 5); });
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> at(0, kCount - 1);
    for (auto _ : state) {
        std::size_t ix = at(rng);
        list.splice({ix, ix + 1}, 1);
    }
    benchmark::DoNotOptimize(list.content_height());
}
BENCHMARK(BM_ListStateSplice100k)->Unit(benchmark::kNanosecond);

// A new row at the front and the oldest one dropped at the end, as a capture does.
void BM_ListStateInsertFrontDropEnd100k(benchmark::State& state) {
    constexpr std::size_t kCount = 100'000;
    ListState list(kCount);
    list.layout({{0, 0}, {800, kCount * 20.0f}}, [](std::size_t) { return 20.0f; });
    for (auto _ : state) {
        list.splice({0, 0}, 1);
        list.splice({kCount, kCount + 1}, 0);
    }
    benchmark::DoNotOptimize(list.content_height());
}
BENCHMARK(BM_ListStateInsertFrontDropEnd100k)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace qm::uikit
