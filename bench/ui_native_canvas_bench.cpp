// The text canvas's layout over large texts, at the 480 px width of an editor page:
// BM_CanvasLayoutPlain1MiB lays out 1 MiB of plain text in lines of about 80 characters,
// BM_CanvasLayoutRich100KiB 100 KiB of rich text (a styled span every few words, paragraphs
// with headings, quoted paragraphs and bullet items). The keystroke cases insert one character
// in the middle, carry the node lists past it as an edit does, and lay the whole text out again,
// which is what the canvas does between a keystroke and its frame: the Memo cases through the
// paragraph memo the canvas's element keeps, the others from scratch. The Frame cases type one
// character through the canvas's own edit path in an offscreen 480 x 600 window and draw the
// frame after it (layout, prepaint and paint of the visible lines); CompositionFrame does the same
// with input-method composition updates (marked text). FirstFrame puts a new 1 MiB
// text into that window and draws the first frame that shows it (goal: the editor's 100 ms for
// its first loaded frame), which lays out what it shows and a bounded amount more;
// FramesToTheWholeLayout draws the frames after it until every line is laid out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/design_tokens.h"
#include "bench/support/offscreen_bench.h"
#include "bench/support/word_prose.h"
#include "ui/widgets/native_canvas_layout.h"
#include "ui/widgets/native_canvas_paint.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using widgets::CanvasBlock;
using widgets::CanvasSpan;
using widgets::NativeCanvas;

constexpr float kPageWidth = 480;

// Words in a pseudo-random order in lines of about 80 characters.
std::string layout_prose(std::size_t bytes) {
    return bench::word_prose(bytes, 7);
}

NativeCanvas layout_canvas_for(uikit::App& app) {
    NativeCanvas canvas(app, bench::design_tokens());
    canvas.colors = widgets::canvas_colors_from_palette(bench::design_tokens().themes.light);
    return canvas;
}

// Paragraphs of about 400 bytes, one styled span every four words, every tenth paragraph a
// heading, every seventh a bullet item and every fifth quoted; a final block line feed.
void fill_rich(NativeCanvas& canvas, std::size_t bytes) {
    std::mt19937 random(11);
    std::string& text = canvas.edit.text;
    std::size_t paragraph = 0;
    std::size_t block_start = 0;
    std::size_t words = 0;
    while (text.size() < bytes) {
        const std::string_view word = bench::prose_word(random);
        const std::size_t start = text.size();
        text += word;
        if (++words % 4 == 0) {
            HtmlInlineStyle style;
            style.bold = words % 8 == 0;
            style.italic = words % 12 == 0;
            if (words % 20 == 0)
                style.color = "#c03020";
            canvas.spans.push_back(CanvasSpan{style, start, text.size()});
        }
        if (text.size() - block_start > 400) {
            text += '\n';
            HtmlBlock block;
            if (paragraph % 10 == 0) {
                block.kind = kHtmlBlockHeading;
                block.heading_level = 2;
            } else if (paragraph % 7 == 0) {
                block.kind = kHtmlBlockListItem;
                block.list = kHtmlListBullet;
            }
            block.in_blockquote = paragraph % 5 == 0;
            canvas.blocks.push_back(CanvasBlock{block, block_start, text.size()});
            block_start = text.size();
            ++paragraph;
        } else {
            text += ' ';
        }
    }
    text += '\n';
    canvas.blocks.push_back(CanvasBlock{HtmlBlock{}, block_start, text.size()});
    canvas.terminal_newline = true;
}

// The text of a case: 100 KiB of rich text or 1 MiB of plain text.
void fill_case_text(NativeCanvas& canvas, bool rich) {
    if (rich)
        fill_rich(canvas, 100 * 1024);
    else
        canvas.edit.text = layout_prose(1024 * 1024);
}

// A canvas outside any window holding a case's text.
NativeCanvas case_canvas(bool rich) {
    NativeCanvas canvas = layout_canvas_for(bench::offscreen_app());
    fill_case_text(canvas, rich);
    return canvas;
}

// One character typed at `at`: the text changes and the node lists move past it.
void type_into(NativeCanvas& canvas, std::size_t at) {
    canvas.edit.text.insert(at, "x");
    for (CanvasSpan& span : canvas.spans) {
        if (span.start > at)
            ++span.start;
        if (span.end > at)
            ++span.end;
    }
    for (CanvasBlock& block : canvas.blocks) {
        if (block.start > at)
            ++block.start;
        if (block.end > at)
            ++block.end;
    }
}

// Lays the whole text out each iteration; the lines of the last layout.
void layout_whole(benchmark::State& state, const NativeCanvas& canvas) {
    uikit::App& app = bench::offscreen_app();
    std::size_t lines = 0;
    for (auto _ : state) {
        auto layout = widgets::layout_canvas(canvas, app.text_system(), kPageWidth);
        lines = layout.lines.size();
        benchmark::DoNotOptimize(layout);
    }
    state.counters["lines"] = double(lines);
}

void BM_CanvasLayoutPlain1MiB(benchmark::State& state) {
    layout_whole(state, case_canvas(false));
}
BENCHMARK(BM_CanvasLayoutPlain1MiB)->Unit(benchmark::kMillisecond);

void BM_CanvasLayoutRich100KiB(benchmark::State& state) {
    const NativeCanvas canvas = case_canvas(true);
    layout_whole(state, canvas);
    state.counters["spans"] = double(canvas.spans.size());
}
BENCHMARK(BM_CanvasLayoutRich100KiB)->Unit(benchmark::kMillisecond);

// Types one character in the middle and lays the whole text out again from scratch.
void keystroke_layout(benchmark::State& state, NativeCanvas canvas) {
    uikit::App& app = bench::offscreen_app();
    const std::size_t at = canvas.edit.text.size() / 2;
    for (auto _ : state) {
        type_into(canvas, at);
        auto layout = widgets::layout_canvas(canvas, app.text_system(), kPageWidth);
        benchmark::DoNotOptimize(layout);
        app.text_system().finish_frame();
    }
}

void BM_CanvasKeystrokeLayoutPlain1MiB(benchmark::State& state) {
    keystroke_layout(state, case_canvas(false));
}
BENCHMARK(BM_CanvasKeystrokeLayoutPlain1MiB)->Unit(benchmark::kMillisecond);

void BM_CanvasKeystrokeLayoutRich100KiB(benchmark::State& state) {
    keystroke_layout(state, case_canvas(true));
}
BENCHMARK(BM_CanvasKeystrokeLayoutRich100KiB)->Unit(benchmark::kMillisecond);

// The same through the paragraph memo, filled by one layout before the timing.
void keystroke_memo_layout(benchmark::State& state, NativeCanvas canvas) {
    uikit::App& app = bench::offscreen_app();
    widgets::CanvasLayoutMemo memo;
    (void)widgets::layout_canvas_memoised(canvas, memo, app.text_system(), kPageWidth);
    const std::size_t at = canvas.edit.text.size() / 2;
    for (auto _ : state) {
        type_into(canvas, at);
        auto layout = widgets::layout_canvas_memoised(canvas, memo, app.text_system(), kPageWidth);
        benchmark::DoNotOptimize(layout);
        app.text_system().finish_frame();
    }
    state.counters["laid_out"] = double(memo.laid_out);
    state.counters["reused"] = double(memo.reused);
}

void BM_CanvasKeystrokeMemoPlain1MiB(benchmark::State& state) {
    keystroke_memo_layout(state, case_canvas(false));
}
BENCHMARK(BM_CanvasKeystrokeMemoPlain1MiB)->Unit(benchmark::kMillisecond);

void BM_CanvasKeystrokeMemoRich100KiB(benchmark::State& state) {
    keystroke_memo_layout(state, case_canvas(true));
}
BENCHMARK(BM_CanvasKeystrokeMemoRich100KiB)->Unit(benchmark::kMillisecond);

void BM_CanvasLayoutCopy1MiB(benchmark::State& state) {
    const NativeCanvas canvas = case_canvas(false);
    const widgets::CanvasLayout layout =
        widgets::layout_canvas(canvas, bench::offscreen_app().text_system(), kPageWidth);
    for (auto _ : state) {
        widgets::CanvasLayout copy = widgets::clone_canvas_layout(layout);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CanvasLayoutCopy1MiB)->Unit(benchmark::kMillisecond);

struct LayoutBenchHost {
    uikit::Entity<NativeCanvas> canvas;
    uikit::AnyElement render(uikit::Window&, uikit::Context<LayoutBenchHost>&) {
        return uikit::div()
            .size_full()
            .font_family("DejaVu Sans")
            .child(widgets::native_canvas_element(canvas));
    }
};

// A canvas in an offscreen window, the caret in the middle of its text.
class LayoutBenchWindow {
public:
    explicit LayoutBenchWindow(bool rich) : app_(bench::offscreen_app()) {
        uikit::WindowOptions options;
        options.centered_size = {kPageWidth, 600};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<LayoutBenchHost>(options, [&](uikit::Window&,
                                                                     uikit::App& a) {
            return a.make<LayoutBenchHost>([&](uikit::Context<LayoutBenchHost>& cx) {
                return LayoutBenchHost{
                    cx.app().make<NativeCanvas>([&](uikit::Context<NativeCanvas>& ccx) {
                        NativeCanvas canvas =
                            rich ? widgets::create_native_canvas(bench::design_tokens(), false, ccx)
                                 : widgets::create_plain_text_canvas(bench::design_tokens(), false,
                                                                     false, ccx);
                        fill_case_text(canvas, rich);
                        const std::size_t middle = widgets::code_point_floor(
                            canvas.edit.text, canvas.edit.text.size() / 2);
                        canvas.edit.selected_range = {middle, middle};
                        canvas.text_copy = canvas.edit.text;
                        return canvas;
                    })};
            });
        });
        if (!opened)
            std::abort();
        handle_ = *opened;
        canvas_ = *handle_.update(app_, [](LayoutBenchHost& h, uikit::Window&,
                                           uikit::Context<LayoutBenchHost>&) { return h.canvas; });
        draw_until_laid_out();
    }
    ~LayoutBenchWindow() {
        (void)handle_.any().update(
            app_, [](uikit::Window& window, uikit::App&) { window.remove_window(); });
    }
    // An input-method composition update: the marked text replaced by `text`, marked again.
    void compose(std::string_view text) {
        canvas_.update(app_, [&](NativeCanvas& c, uikit::Context<NativeCanvas>& cx) {
            widgets::replace_and_mark_canvas_text(c, std::nullopt, text, std::nullopt, cx);
        });
    }
    void type() {
        canvas_.update(app_, [](NativeCanvas& c, uikit::Context<NativeCanvas>& cx) {
            widgets::replace_canvas_text_in_range(c, std::nullopt, "x", cx);
        });
    }
    void draw() {
        (void)handle_.any().update(
            app_, [](uikit::Window& window, uikit::App& app) { window.draw(app); });
    }
    // Draws frames until every line is laid out (a long text takes several); the frames drawn.
    std::size_t draw_until_laid_out() {
        std::size_t frames = 0;
        do {
            draw();
            ++frames;
        } while (!laid_out());
        return frames;
    }
    bool laid_out() {
        const NativeCanvas& c = app_.read(canvas_);
        return c.layout.has_value() && c.layout->complete();
    }
    // Empties the text system's cache of shaped lines (two frame ends without using them), so
    // that the next frame shapes its text cold.
    void forget_shaped_lines() {
        app_.text_system().finish_frame();
        app_.text_system().finish_frame();
    }
    // Puts a one-line text into the canvas, lays it out and empties the cache of shaped lines, so
    // that nothing of a longer text's layout or shaping is kept.
    void show_one_line_cold() {
        set_text("x");
        draw_until_laid_out();
        forget_shaped_lines();
    }
    // Puts a whole new text into the canvas.
    void set_text(const std::string& text) {
        canvas_.update(app_, [&](NativeCanvas& c, uikit::Context<NativeCanvas>& cx) {
            widgets::replace_canvas_text(c, text, cx);
        });
    }

private:
    uikit::App& app_;
    uikit::WindowHandle<LayoutBenchHost> handle_;
    uikit::Entity<NativeCanvas> canvas_{nullptr};
};

// Types one character through the canvas's edit path and draws the frame after it.
void keystroke_frames(benchmark::State& state, bool rich) {
    LayoutBenchWindow window(rich);
    for (auto _ : state) {
        window.type();
        window.draw();
    }
}

void BM_CanvasKeystrokeFramePlain1MiB(benchmark::State& state) {
    keystroke_frames(state, false);
}
BENCHMARK(BM_CanvasKeystrokeFramePlain1MiB)->Unit(benchmark::kMillisecond);

void BM_CanvasKeystrokeFrameRich100KiB(benchmark::State& state) {
    keystroke_frames(state, true);
}
BENCHMARK(BM_CanvasKeystrokeFrameRich100KiB)->Unit(benchmark::kMillisecond);

// An input-method composition in the middle of 1 MiB of plain text: each update replaces the
// marked text and draws the frame.
void BM_CanvasCompositionFramePlain1MiB(benchmark::State& state) {
    LayoutBenchWindow window(false);
    std::size_t n = 0;
    for (auto _ : state) {
        window.compose(++n % 2 == 0 ? "ni" : "nih");
        window.draw();
    }
}
BENCHMARK(BM_CanvasCompositionFramePlain1MiB)->Unit(benchmark::kMillisecond);

// A new 1 MiB plain text in the canvas and the first frame that shows it (the canvas showed a
// one-line text before, so nothing of its layout is kept; no shaped line is cached).
void BM_CanvasFirstFramePlain1MiB(benchmark::State& state) {
    LayoutBenchWindow window(false);
    const std::string text = layout_prose(1024 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        window.show_one_line_cold();
        state.ResumeTiming();
        window.set_text(text);
        window.draw();
    }
}
BENCHMARK(BM_CanvasFirstFramePlain1MiB)->Unit(benchmark::kMillisecond);

// The same text through all the frames until every line is laid out.
void BM_CanvasFramesToTheWholeLayoutPlain1MiB(benchmark::State& state) {
    LayoutBenchWindow window(false);
    const std::string text = layout_prose(1024 * 1024);
    std::size_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.show_one_line_cold();
        state.ResumeTiming();
        window.set_text(text);
        frames = window.draw_until_laid_out();
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_CanvasFramesToTheWholeLayoutPlain1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
