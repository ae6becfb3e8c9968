// The multi-line input's keystroke: one typed character (the input method's insert), the
// relayout of what it changed and the frame (render, layout, prepaint, paint into the scene),
// in a field holding 100,000 characters in an offscreen 600 x 260 window; the caret sits in
// the middle of the text, so half the lines move. Measured with the text in lines of about 80
// characters, and as one line without a break (shaped in pieces). The _rasterised variants add
// drawing the scene into pixels. BM_MultilinePasteFrames pastes 1 MiB and reports the frames it
// takes until every line is shaped and the slowest of them (max_frame_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

#include "bench/support/offscreen_bench.h"
#include "bench/support/word_prose.h"
#include "ui/widgets/multiline_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

struct Host {
    uikit::Entity<MultilineInput> input;
    uikit::AnyElement render(Window&, Context<Host>&) {
        return uikit::div().size_full().font_family("DejaVu Sans").child(uikit::AnyView(input));
    }
};

class Field {
public:
    Field(App& app, const std::string& text) : app_(app) {
        uikit::WindowOptions options;
        options.centered_size = {600, 260};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<Host>(options, [](Window&, App& a) {
            return a.make<Host>([](Context<Host>& cx) {
                return Host{cx.app().make<MultilineInput>(
                    [](Context<MultilineInput>& icx) { return new_multiline_input(icx.app()); })};
            });
        });
        if (!opened)
            std::abort();
        handle_ = *opened;
        input_ = *handle_.update(app_, [](Host& h, Window&, Context<Host>&) { return h.input; });
        (void)handle_.update(app_, [&](Host&, Window& window, Context<Host>&) {
            input_.update(app_, [&](MultilineInput& in, Context<MultilineInput>& cx) {
                set_multiline_text(in, text, cx);
                move_caret_to(in.edit, text.size() / 2);
                window.focus(in.focus_handle);
            });
        });
        settle();
    }
    ~Field() {
        (void)handle_.any().update(app_, [](Window& window, App&) { window.remove_window(); });
    }

    // Draws until every line is shaped; returns the frames and the slowest one.
    std::pair<int, double> settle() {
        int frames = 0;
        double slowest = 0;
        do {
            const auto start = std::chrono::steady_clock::now();
            draw();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            slowest = std::max(slowest, took.count());
            ++frames;
        } while (!app_.read(input_).layout.complete() && frames < 10000);
        return {frames, slowest};
    }
    void type(std::string_view text) {
        uikit::Keystroke stroke;
        stroke.key = std::string(text);
        stroke.key_char = std::string(text);
        (void)handle_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(uikit::KeyDownEvent{stroke, false}, app);
        });
    }
    void draw() {
        (void)handle_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
    }
    void rasterise() {
        (void)handle_.any().update(
            app_, [](Window& window, App&) { benchmark::DoNotOptimize(window.render_to_image()); });
    }
    void paste(std::string_view text) {
        (void)handle_.update(app_, [&](Host&, Window& window, Context<Host>&) {
            auto handler = window.focused_input_handler();
            if (handler)
                handler->replace_text_in_range(std::nullopt, text, window, app_);
        });
    }
    const MultilineInput& input() const { return app_.read(input_); }

private:
    App& app_;
    uikit::WindowHandle<Host> handle_;
    uikit::Entity<MultilineInput> input_{nullptr};
};

void run_keystrokes(benchmark::State& state, bool line_breaks, bool rasterise) {
    Field field(bench::offscreen_app(), bench::word_prose(100'000, 42, line_breaks));
    for (auto _ : state) {
        field.type("x");
        if (rasterise)
            field.rasterise();
        else
            field.draw();
    }
    state.counters["lines"] = double(field.input().layout.lines().size());
    state.counters["chars"] = double(field.input().text().size());
}

void BM_MultilineKeystroke100k(benchmark::State& state) {
    run_keystrokes(state, true, false);
}
BENCHMARK(BM_MultilineKeystroke100k)->Unit(benchmark::kMicrosecond);

void BM_MultilineKeystroke100k_rasterised(benchmark::State& state) {
    run_keystrokes(state, true, true);
}
BENCHMARK(BM_MultilineKeystroke100k_rasterised)->Unit(benchmark::kMicrosecond);

void BM_MultilineKeystroke100kOneLine(benchmark::State& state) {
    run_keystrokes(state, false, false);
}
BENCHMARK(BM_MultilineKeystroke100kOneLine)->Unit(benchmark::kMicrosecond);

void BM_MultilineKeystroke100kOneLine_rasterised(benchmark::State& state) {
    run_keystrokes(state, false, true);
}
BENCHMARK(BM_MultilineKeystroke100kOneLine_rasterised)->Unit(benchmark::kMicrosecond);

void BM_MultilinePasteFrames(benchmark::State& state) {
    const std::string megabyte = bench::word_prose(1024 * 1024, 42, state.range(0) != 0);
    double frames = 0;
    double slowest = 0;
    for (auto _ : state) {
        Field field(bench::offscreen_app(), "");
        field.paste(megabyte);
        const auto [n, max_ms] = field.settle();
        frames = n;
        slowest = std::max(slowest, max_ms);
    }
    state.counters["frames"] = frames;
    state.counters["max_frame_ms"] = slowest;
}
BENCHMARK(BM_MultilinePasteFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qm::widgets
