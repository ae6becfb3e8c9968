// The editor's content canvas with its undo history, holding 1 MiB of text in lines of about 80
// characters in an offscreen 480 x 600 window, the caret in the middle: one typed character
// (the input method's insert, its report, its recording in the history and the Changed event)
// and the frame after it. BM_CanvasKeystroke1MiB types within one typing group (no snapshot is
// pushed), BM_CanvasKeystrokeNewStep1MiB after a pause (each keystroke pushes a whole-text
// snapshot, the stack cut at 120), BM_CanvasUndo1MiB undoes and redoes one step, and
// BM_CanvasRecordedReplace1MiB rewrites the whole text as one undoable step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/support/design_tokens.h"
#include "bench/support/offscreen_bench.h"
#include "bench/support/window_keys.h"
#include "bench/support/word_prose.h"
#include "ui/editor/editor_canvas.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// Root view of the bench window. It only stretches the canvas over the whole window and sets the
// font, so the frames timed below are almost entirely the canvas's own work.
struct CanvasBenchHost {
    Entity<EditorCanvas> canvas;
    uikit::AnyElement render(Window&, Context<CanvasBenchHost>&) {
        return uikit::div().size_full().font_family("DejaVu Sans").child(uikit::AnyView(canvas));
    }
};

// Owns one window with a filled, focused canvas, but only borrows the app. The constructor also
// installs a clock on that app, so two of these must not overlap: the second would replace the
// first one's clock, and whichever is destroyed first would clear it for both.
class CanvasField {
public:
    explicit CanvasField(const std::string& text) : app_(bench::offscreen_app()) {
        // Time stands still except where `type` advances it, so the pause between keystrokes is
        // the same on a fast and a slow machine. The lambda holds `this`, so the object must stay
        // where it was built.
        app_.set_clock([this] { return now_; });
        uikit::WindowOptions options;
        options.centered_size = {480, 600};
        options.show = false;
        options.focus = false;
        const DesignTokens& tokens = bench::design_tokens();
        auto opened = app_.open_window<CanvasBenchHost>(options, [&](Window&, App& a) {
            return a.make<CanvasBenchHost>([&](Context<CanvasBenchHost>& cx) {
                return CanvasBenchHost{cx.app().make<EditorCanvas>([&](Context<EditorCanvas>& ccx) {
                    return make_editor_canvas(tokens, false, false, ccx);
                })};
            });
        });
        if (!opened)
            std::abort();
        handle_ = *opened;
        // Takes the canvas entity out of the root view, so that later edits and reads reach it
        // without going through the window.
        canvas_ = *handle_.update(
            app_, [](CanvasBenchHost& h, Window&, Context<CanvasBenchHost>&) { return h.canvas; });
        (void)handle_.any().update(app_, [&](Window& window, App& app) {
            canvas_.update(app, [&](EditorCanvas& c, Context<EditorCanvas>& cx) {
                // The text goes in before the selection because the caret offset is measured in
                // the new text: 1,048,576 bytes would put it at 524,288.
                replace_canvas_text(c, text, cx);
                set_canvas_selection(c, text.size() / 2, text.size() / 2, false, cx);
            });
            // Without the focus, the keys that `type` and `key` send to the window would not reach
            // the canvas.
            focus_editor_canvas(app, canvas_, window);
        });
        // A long text is laid out over several frames. Drawing them here keeps that work out of
        // the timed loops.
        for (int i = 0; i < 200; ++i)
            draw();
    }
    ~CanvasField() {
        (void)handle_.any().update(app_, [](Window& window, App&) { window.remove_window(); });
        // Drops the lambda that points at this object; the app outlives it and would otherwise
        // read a dead `now_`.
        app_.set_clock({});
    }

    void type(std::string_view text, std::chrono::milliseconds after) {
        // The clock moves before the key is sent, so the edit sees `after` as the pause preceding
        // it.
        now_ += after;
        bench::type_key(app_, handle_, text);
    }
    void key(std::string_view keystroke) { bench::press_key(app_, handle_, keystroke); }
    // Goes through the recording setter, unlike the constructor's fill, so the rewrite can be
    // undone. The clock does not move.
    void rewrite(const std::string& text) {
        canvas_.update(app_, [&](EditorCanvas& c, Context<EditorCanvas>& cx) {
            set_canvas_text_recorded(c, text, cx);
        });
    }
    void draw() {
        (void)handle_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
    }
    // Zero when the canvas has no history.
    std::size_t undo_depth() const {
        const EditorCanvas& c = app_.read(canvas_);
        return c.history ? c.history->undo_stack.size() : 0;
    }

private:
    App& app_;
    // Starts from the real time once, then advances only by the pauses given to `type`.
    uikit::Instant now_ = std::chrono::steady_clock::now();
    uikit::WindowHandle<CanvasBenchHost> handle_;
    Entity<EditorCanvas> canvas_{nullptr};
};

void BM_CanvasKeystroke1MiB(benchmark::State& state) {
    CanvasField field(bench::word_prose(1024 * 1024, 7));
    for (auto _ : state) {
        field.type("x", std::chrono::milliseconds(50));
        field.draw();
    }
    state.counters["undo_depth"] = double(field.undo_depth());
}
BENCHMARK(BM_CanvasKeystroke1MiB)->Unit(benchmark::kMicrosecond);

void BM_CanvasKeystrokeNewStep1MiB(benchmark::State& state) {
    CanvasField field(bench::word_prose(1024 * 1024, 7));
    for (auto _ : state) {
        field.type("x", std::chrono::milliseconds(600));
        field.draw();
    }
    state.counters["undo_depth"] = double(field.undo_depth());
}
BENCHMARK(BM_CanvasKeystrokeNewStep1MiB)->Unit(benchmark::kMicrosecond);

void BM_CanvasUndo1MiB(benchmark::State& state) {
    CanvasField field(bench::word_prose(1024 * 1024, 7));
    // Gives the history one step, so the first ctrl-z has something to undo.
    field.type("x", std::chrono::milliseconds(600));
    field.draw();
    bool undo = true;
    for (auto _ : state) {
        field.key(undo ? "ctrl-z" : "ctrl-y");
        field.draw();
        // Undo and redo alternate (ctrl-z, ctrl-y, ctrl-z), so the single step is always on the
        // side the next key needs. The reported time is therefore an average over both directions.
        undo = !undo;
    }
}
BENCHMARK(BM_CanvasUndo1MiB)->Unit(benchmark::kMicrosecond);

void BM_CanvasRecordedReplace1MiB(benchmark::State& state) {
    const std::string a = bench::word_prose(1024 * 1024, 7);
    std::string b = a;
    // Same length as `a`, one byte different in the middle.
    b[b.size() / 2] = '#';
    CanvasField field(a);
    bool first = true;
    for (auto _ : state) {
        // The canvas starts with `a`, so the first rewrite must be `b`. Alternating from there (b,
        // a, b) means each call brings a text other than the one shown.
        field.rewrite(first ? b : a);
        field.draw();
        first = !first;
    }
    state.counters["undo_depth"] = double(field.undo_depth());
}
BENCHMARK(BM_CanvasRecordedReplace1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
