// The editor window on the offscreen platform: an Edit of a 1 MiB text clip to the first frame
// that shows it loaded (goal: at most 100 ms), and one typed character in that text with the
// frame that shows it (goal: at most 8 ms). An HTML item of 10 MiB opened on the visual tab: the
// memory the open adds (goal: at most three times the document) and one save after a typed
// character, from Ctrl+S to the reconciled reply (goal: at most 500 ms). A 10 MiB HTML table
// opened, one cell edited, saved and closed: the memory the open adds (goal: at most 30 MB), the
// save (goal: at most 1 s) and the memory still held after the close (goal: at most 50 MB). The
// host is a data root under the test root with a native store and the in-memory desktop.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/design_tokens.h"
#include "bench/support/html_table.h"
#include "bench/support/resident_memory.h"
#include "bench/support/rich_prose.h"
#include "bench/support/window_keys.h"
#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/free_memory.h"
#include "core/util/guarded.h"
#include "core/util/uuid.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/editor_windows.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/input_events.h"
#include "uikit/keystroke.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

constexpr std::size_t kBodyBytes = 1 << 20;

// About 1 MiB of text in lines of 80 characters.
std::string mebibyte_text() {
    std::string text;
    text.reserve(kBodyBytes);
    std::size_t line = 0;
    while (text.size() < kBodyBytes) {
        text += "line " + std::to_string(line++) + " of the clip that the editor opens";
        text.append(80 - std::min<std::size_t>(80, text.size() % 81), ' ');
        text.push_back('\n');
    }
    text.resize(kBodyBytes);
    return text;
}

using bench::mib;
using bench::resident_bytes;

// A host on a fresh data root with one text clip of 1 MiB ("big") or, with `html` given, one
// HTML item of that source (its plain text a copy of the source's words).
class BenchHost {
public:
    explicit BenchHost(std::optional<std::string> html = std::nullopt)
        : root_(std::filesystem::path(qm::test::test_root()) / ("editor-bench-" + new_uuid_hex())) {
        core = assemble_host_core(HostState{}, 0);
        core.layout = std::make_shared<const DataLayout>(make_data_layout(root_));
        core.platform = desktop_.platform();
        fakes_.install(core);
        std::filesystem::create_directories(core.layout->root);
        auto opened = open_store_connection(core.layout->database);
        if (!opened)
            return;
        store_ = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        core.store = store_;
        ClipRecord record;
        record.id = "big";
        if (html) {
            record.kind = ClipKind::HtmlClipItem;
            record.body_text = "the item's plain text";
            record.html_data = std::move(*html);
        } else {
            record.kind = ClipKind::TextClipItem;
            record.body_text = mebibyte_text();
        }
        record.create_time = Instant{1714550950, 0};
        record.update_time = record.create_time;
        record.content_hash = "hash-big";
        ready_ = insert_clip_item_row(*store_->lock(), record, true).has_value();
    }
    ~BenchHost() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    bool ready() const { return ready_; }

    HostCore core;

private:
    std::filesystem::path root_;
    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
    std::shared_ptr<Guarded<StoreConnection>> store_;
    bool ready_ = false;
};

// The newest editor window's state, read in an update.
template <class F>
auto with_editor(App& app, EditorWindows& editors, F&& fn) {
    return editors.windows().back().update(app, std::forward<F>(fn));
}

bool loaded(App& app, EditorWindows& editors) {
    bool done = false;
    (void)with_editor(app, editors, [&](EditorWindow& e, Window&, Context<EditorWindow>&) {
        done = !e.loading && e.item_detail.has_value();
    });
    return done;
}

// Closes every editor window and waits (at most 10 s) until their writers have finished, a final
// save of typed text included, so that the data root outlives every write.
void close_all(App& app, EditorWindows& editors) {
    for (const auto& window : editors.windows())
        (void)window.any().update(app, [](Window& w, App&) { w.remove_window(); });
    (void)app.foreground().run_until([&] { return editors.windows().empty(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const EditorWriterHandle& entry : editors.writers()->entries()) {
        while (!entry.finished->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
}

// Opens the editor on the 1 MiB clip and runs until the window shows it loaded; false, with the
// benchmark skipped, when the window does not open.
bool open_big_clip(benchmark::State& state, App& app, EditorWindows& editors) {
    if (editors.open(EditorItemKey{false, "big"}, bench::design_tokens(), false)) {
        state.SkipWithError("the editor window did not open");
        return false;
    }
    (void)app.foreground().run_until([&] { return loaded(app, editors); });
    return true;
}

void BM_EditorEditToFirstLoadedFrame1MiB(benchmark::State& state) {
    BenchHost host;
    if (!host.ready()) {
        state.SkipWithError("the bench host could not store its clip");
        return;
    }
    App app;
    EditorWindows editors(app, core_editor_host(host.core), nullptr);
    for (auto _ : state) {
        if (!open_big_clip(state, app, editors))
            break;
        (void)editors.windows().back().any().update(app,
                                                    [](Window& window, App& a) { window.draw(a); });
        state.PauseTiming();
        close_all(app, editors);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorEditToFirstLoadedFrame1MiB)->Unit(benchmark::kMillisecond);

void BM_EditorKeystrokeIn1MiB(benchmark::State& state) {
    BenchHost host;
    if (!host.ready()) {
        state.SkipWithError("the bench host could not store its clip");
        return;
    }
    App app;
    EditorWindows editors(app, core_editor_host(host.core), nullptr);
    if (!open_big_clip(state, app, editors))
        return;
    const uikit::AnyWindowHandle window = editors.windows().back().any();
    (void)with_editor(app, editors, [&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        focus_editor_canvas(cx.app(), e.content_canvas, w);
    });
    (void)window.update(app, [](Window& w, App& a) { w.draw(a); });
    uikit::Keystroke stroke;
    stroke.key = "a";
    stroke.key_char = "a";
    for (auto _ : state) {
        (void)window.update(app, [&](Window& w, App& a) {
            w.dispatch_input(uikit::KeyDownEvent{stroke, false}, a);
            w.draw(a);
        });
    }
    close_all(app, editors);
}
BENCHMARK(BM_EditorKeystrokeIn1MiB)->Unit(benchmark::kMillisecond);

bool editor_saving(App& app, EditorWindows& editors) {
    bool saving = true;
    (void)with_editor(app, editors,
                      [&](EditorWindow& e, Window&, Context<EditorWindow>&) { saving = e.saving; });
    return saving;
}

// Opens the editor on a 10 MiB HTML item (the visual tab, as an HTML item opens), reports the
// resident memory the open added and, per iteration, types one character (untimed) and saves
// with Ctrl+S until the window has applied the reply (timed); the memory after the saves counts
// the undo steps the typing opened.
void BM_EditorHtml10MiBSave(benchmark::State& state) {
    const std::string html = bench::rich_prose_html(10 << 20, 7);
    const double document_mib = mib(html.size());
    BenchHost host(html);
    if (!host.ready()) {
        state.SkipWithError("the bench host could not store its item");
        return;
    }
    App app;
    EditorWindows editors(app, core_editor_host(host.core), nullptr);
    const std::uint64_t before = resident_bytes();
    if (!open_big_clip(state, app, editors))
        return;
    const uikit::AnyWindowHandle window = editors.windows().back().any();
    (void)window.update(app, [](Window& w, App& a) { w.draw(a); });
    const std::uint64_t opened = resident_bytes();
    ::malloc_trim(0);
    const std::uint64_t opened_trimmed = resident_bytes();
    (void)with_editor(app, editors, [&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
        focus_rich_editor(e.rich_editor.read(cx.app()), cx.app(), w);
    });
    for (auto _ : state) {
        // The typed character (its edit, the document's rescan and the Changed event) is not
        // part of the save.
        state.PauseTiming();
        bench::type_key(app, window, "x");
        state.ResumeTiming();
        bench::press_key(app, window, "ctrl-s");
        (void)app.foreground().run_until([&] { return !editor_saving(app, editors); });
        (void)window.update(app, [](Window& w, App& a) { w.draw(a); });
    }
    state.counters["document_MiB"] = document_mib;
    state.counters["rss_open_delta_MiB"] = mib(opened - before);
    state.counters["rss_open_trimmed_delta_MiB"] = mib(opened_trimmed - before);
    state.counters["rss_after_saves_delta_MiB"] = mib(resident_bytes() - before);
    // What is still held once the allocator has given back the pages it only keeps cached.
    ::malloc_trim(0);
    state.counters["rss_after_saves_trimmed_delta_MiB"] = mib(resident_bytes() - before);
    close_all(app, editors);
}
BENCHMARK(BM_EditorHtml10MiBSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opens the editor on a 10 MiB HTML table (the visual tab), types one character into its first
// cell, saves it with Ctrl+S until the window has applied the reply (timed) and closes the window:
// the resident memory the open added, the save's time, the memory after the save, and what is
// still held after the close
// (the window gives its memory back by itself; nothing here trims).
void BM_EditorHtmlTable10MiB(benchmark::State& state) {
    // The allocator as the program sets it at its start: what the close gives back depends on it.
    configure_allocator();
    const std::string html = bench::html_table(10 << 20);
    BenchHost host(html);
    if (!host.ready()) {
        state.SkipWithError("the bench host could not store its item");
        return;
    }
    App app;
    EditorWindows editors(app, core_editor_host(host.core), nullptr);
    ::malloc_trim(0);
    const std::uint64_t before = resident_bytes();
    double open_delta = 0;
    double save_ms = 0;
    double saved_delta = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!open_big_clip(state, app, editors))
            return;
        const uikit::AnyWindowHandle window = editors.windows().back().any();
        (void)window.update(app, [](Window& w, App& a) { w.draw(a); });
        open_delta = mib(resident_bytes() - before);
        (void)with_editor(app, editors, [&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            focus_rich_editor(e.rich_editor.read(cx.app()), cx.app(), w);
        });
        bench::type_key(app, window, "x");
        (void)window.update(app, [](Window& w, App& a) { w.draw(a); });
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        bench::press_key(app, window, "ctrl-s");
        (void)app.foreground().run_until([&] { return !editor_saving(app, editors); });
        (void)window.update(app, [](Window& w, App& a) { w.draw(a); });
        state.PauseTiming();
        save_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        saved_delta = mib(resident_bytes() - before);
        close_all(app, editors);
        (void)app.foreground().run_until_idle();
        state.ResumeTiming();
    }
    state.counters["document_MiB"] = mib(html.size());
    state.counters["rss_open_delta_MiB"] = open_delta;
    state.counters["save_ms"] = save_ms;
    state.counters["rss_after_save_delta_MiB"] = saved_delta;
    state.counters["rss_after_close_delta_MiB"] =
        static_cast<double>(resident_bytes()) / (1 << 20) - static_cast<double>(before) / (1 << 20);
}
BENCHMARK(BM_EditorHtmlTable10MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qm
