// The visual rich editor holding about 100 KiB of HTML (paragraphs of mixed bold, italic and
// linked text, headings and list items) in an offscreen 720 x 600 window. BM_RichKeystroke100KiB
// types one character into the document canvas as the input method would (the canvas's edit,
// the editor's commit into the HTML source with its undo step and the Changed event) and draws
// the frame after it. BM_RichSelectAllBold100KiB selects the whole of a freshly loaded document
// and switches bold on over it with Ctrl+B: the inline format over every run piece, the node
// rebuild and the frame.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/support/design_tokens.h"
#include "bench/support/offscreen_bench.h"
#include "bench/support/rich_prose.h"
#include "bench/support/window_keys.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::rich {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// Blocks of words in a pseudo-random order with inline formats, until `bytes` of source.
std::string rich_bench_html(std::size_t bytes) {
    return bench::rich_prose_html(bytes, 11);
}

class RichBenchEditor {
public:
    explicit RichBenchEditor(const std::string& html) : app_(bench::offscreen_app()) {
        app_.set_clock([this] { return now_; });
        uikit::WindowOptions options;
        options.centered_size = {720, 600};
        options.show = false;
        options.focus = false;
        const DesignTokens& tokens = bench::design_tokens();
        auto opened = app_.open_window<RichEditor>(options, [&](Window& window, App& a) {
            return a.make<RichEditor>([&](Context<RichEditor>& cx) {
                return create_rich_editor(tokens, false, window.handle(), cx);
            });
        });
        if (!opened)
            std::abort();
        handle_ = *opened;
        (void)handle_.update(app_, [&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
            load_rich_editor_content(e, RichContentMode::Html, html, ImRichFamily::Unknown, cx);
            app_.read(e.document_canvas).focus_handle.focus(window);
        });
        draw();
        const std::size_t middle = canvas_length() / 2;
        select(middle, middle);
        for (int i = 0; i < 20; ++i)
            draw();
    }
    ~RichBenchEditor() {
        (void)handle_.any().update(app_, [](Window& window, App&) { window.remove_window(); });
        app_.set_clock({});
    }

    std::size_t canvas_length() {
        return *handle_.update(app_, [&](RichEditor& e, Window&, Context<RichEditor>&) {
            return app_.read(e.document_canvas).text().size();
        });
    }
    void select(std::size_t start, std::size_t end) {
        (void)handle_.update(app_, [&](RichEditor& e, Window&, Context<RichEditor>&) {
            e.document_canvas.update(
                app_, [&](widgets::NativeCanvas& c, Context<widgets::NativeCanvas>& cx) {
                    widgets::set_canvas_selection(c, start, end, false, cx);
                    widgets::notify_canvas_selection(c, cx);
                });
        });
    }
    void type(std::string_view text, std::chrono::milliseconds after) {
        now_ += after;
        bench::type_key(app_, handle_, text);
    }
    void key(std::string_view keystroke) {
        now_ += std::chrono::milliseconds(100);
        bench::press_key(app_, handle_, keystroke);
    }
    // Draws a frame, then lets the event loop run what the frame posted, as the application's
    // loop does between frames (among it the end of the text system's frame, which forgets the
    // shaped lines two frames have not used).
    void draw() {
        (void)handle_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    std::size_t text_size() {
        return *handle_.update(
            app_, [](RichEditor& e, Window&, Context<RichEditor>&) { return e.text.size(); });
    }
    bool has_error() {
        return *handle_.update(app_, [](RichEditor& e, Window&, Context<RichEditor>&) {
            return e.error_message.has_value();
        });
    }

private:
    App& app_;
    uikit::Instant now_ = std::chrono::steady_clock::now();
    uikit::WindowHandle<RichEditor> handle_;
};

void BM_RichKeystroke100KiB(benchmark::State& state) {
    RichBenchEditor editor(rich_bench_html(100 * 1024));
    for (auto _ : state) {
        editor.type("x", std::chrono::milliseconds(50));
        editor.draw();
    }
    state.counters["source_bytes"] = double(editor.text_size());
    state.counters["refused"] = editor.has_error() ? 1 : 0;
}
BENCHMARK(BM_RichKeystroke100KiB)->Unit(benchmark::kMillisecond);

// Every iteration makes bold the same 100 KiB document: a fresh editor (its window, load and
// first frames) is built and torn down outside the timing, so that no iteration works on the
// previous one's result (bold switched off again, or a grown source).
void BM_RichSelectAllBold100KiB(benchmark::State& state) {
    const std::string html = rich_bench_html(100 * 1024);
    std::optional<RichBenchEditor> editor;
    std::size_t source_bytes = 0;
    bool refused = false;
    for (auto _ : state) {
        state.PauseTiming();
        editor.emplace(html);
        const std::size_t length = editor->canvas_length();
        state.ResumeTiming();
        editor->select(0, length - 1);
        editor->key("ctrl-b");
        editor->draw();
        state.PauseTiming();
        source_bytes = editor->text_size();
        refused = refused || editor->has_error();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["source_bytes"] = double(source_bytes);
    state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_RichSelectAllBold100KiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::rich
