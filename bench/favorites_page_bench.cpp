// The favorites page of the history window over a real store of 10,000 favorites in 500 folders
// (20 text favorites in each folder, the folders at the top level), the page's view in an
// offscreen window (QT_QPA_PLATFORM=offscreen) beside its search field as the history window
// places them, each figure taken to the frame that shows the result (Window::draw: render,
// layout, prepaint and paint; the rasterisation of that frame is its own counter).
//   BM_OpenFavoritesPage/<case>: the switch to the page, from the open request until the load
//     has been applied and the window has drawn the rows (goal: at most 50 ms). Cases: 0 the
//     top level ("/favorites") on the kept view, 1 a folder route
//     ("/favorites?folderId=folderN", a different folder each time) on the kept view, 2 the
//     window's first favorites route: the view made and "/favorites" opened. Before each
//     iteration the page is left (deactivated) and the work it had started is let finish.
//   BM_SearchKeystroke: one character typed into the search field (committed through the field's
//     input-method path, whose change event is what the page listens to), until the reload's
//     result is applied and drawn (goal: at most 30 ms). The texts typed are prefixes of words
//     of the favorites' titles and bodies, one word after another; the field is emptied between
//     words (not timed).
//   BM_PageLoadAlone/<case>, BM_TreeReply, BM_TreeRead, BM_ListFolderChildren/<case>: the load
//     the view runs on its background executor, and its parts, alone on the benchmark's thread:
//     where the time after the wait goes.
//   BM_ExpandTreeFolder: in the tree layout, opening a folder of 5,000 favorites until the frame
//     with its rows is drawn (goal: at most 30 ms); closing it again to its frame is close_ms.
//   BM_DragPointerMove: one pointer move of a drag over the rows of that folder (the list
//     layout) until the frame with the new insertion marker is drawn (goal: at most 8 ms).
//   These two run over a second store: the same 500 folders and that folder beside them.
// The view waits 70 ms before a reload it starts for an open request or a typed search loads
// (by design: a burst of typing or navigation becomes one load). Each figure is reported both
// ways: with the wait (total_ms, the benchmark's time) and without it (after_wait_ms: from the
// end of the wait, seen as the load's job reaching the background executor, to the frame).
// Counters total_ms, after_wait_ms, draw_ms and raster_ms (each _p50, _p90, _max) and the rows of
// the frame; run as build/bench/qm_favorites_page_bench.
// The store is filled once per process through the store's bulk insert, in a folder under the
// test root that is removed at exit; one untimed open of the page reads it before any timing.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "bench/support/design_tokens.h"
#include "bench/support/favorite_records.h"
#include "bench/support/spread.h"
#include "core/config/config_writers.h"
#include "core/config/data_layout.h"
#include "core/config/files/global_config_set.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_handle.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/uuid.h"
#include "tests/support/blank_host.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorites_data.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_loader.h"
#include "ui/favorites/favorites_view.h"
#include "ui/favorites/favorites_view_state.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/detail/scene_render.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using uikit::App;
using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;

constexpr int kFolders = 500;
constexpr int kItemsPerFolder = 20;  // 10,000 favorites
constexpr int kBigFolderItems = 5000;
constexpr uikit::Size kWindowSize{420, 1080};

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Counters <name>_ms_p50, _p90 and _max.
void report(benchmark::State& state, std::string_view name, const std::vector<double>& ms) {
    const bench::Spread s = bench::spread(ms);
    const std::string prefix = std::string(name) + "_ms";
    state.counters[prefix + "_p50"] = s.p50;
    state.counters[prefix + "_p90"] = s.p90;
    state.counters[prefix + "_max"] = s.max;
}

// ----- the store and the host

// Favorite `n` of the page's store, its update times spread over the store's range.
FavorRecord page_record(std::string id, std::optional<std::string> parent, bool folder, int n) {
    FavorRecord record = bench::bench_favor_record(std::move(id), std::move(parent), folder, n);
    record.update_time = Instant{1'700'000'000 + (n * 37) % (kFolders * kItemsPerFolder), 0};
    return record;
}

// A host around a native store holding the favorites, in a folder of its own under the test
// root (removed with it).
class FavoritesBenchHost {
public:
    // `big_folder_items` > 0 adds one more top-level folder, "folderBig", holding that many
    // favorites.
    explicit FavoritesBenchHost(int big_folder_items = 0)
        : folder_(fs::path(qm::test::test_root()) / ("favorites-page-bench-" + new_uuid_hex())) {
        host_ = test::blank_host_core(0);
        host_.layout = std::make_shared<const DataLayout>(make_data_layout(folder_));
        std::error_code made;
        fs::create_directories(host_.layout->configs, made);
        auto opened = open_store_connection(host_.layout->database);
        if (!opened) {
            error_ = display_core_error(opened.error());
            return;
        }
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        qm::test::install_favorites_test_context(host_);
        std::vector<FavorRecord> folders;
        std::vector<FavorRecord> items;
        FavorSettings settings;
        for (int f = 0; f < kFolders; ++f) {
            FavorRecord folder = page_record(folder_id(f), std::nullopt, true, f);
            for (int i = 0; i < kItemsPerFolder; ++i) {
                const int n = kFolders + f * kItemsPerFolder + i;
                items.push_back(page_record(new_uuid_hex(), folder.id, false, n));
                folder.children.push_back(items.back().id);
            }
            settings.root_children.push_back(folder.id);
            folders.push_back(std::move(folder));
        }
        if (big_folder_items > 0) {
            FavorRecord folder = page_record(kBigFolder, std::nullopt, true, kFolders);
            for (int i = 0; i < big_folder_items; ++i) {
                items.push_back(page_record(new_uuid_hex(), folder.id, false, i));
                folder.children.push_back(items.back().id);
            }
            settings.root_children.push_back(folder.id);
            folders.push_back(std::move(folder));
        }
        // Parents first: the items' folders exist when they are inserted.
        error_ = bench::store_bench_favorites(host_, folders, items, settings);
    }
    ~FavoritesBenchHost() {
        host_.store.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    FavoritesBenchHost(const FavoritesBenchHost&) = delete;
    FavoritesBenchHost& operator=(const FavoritesBenchHost&) = delete;

    static std::string folder_id(int f) { return "folder" + std::to_string(f); }
    static constexpr const char* kBigFolder = "folderBig";

    const std::optional<std::string>& error() const { return error_; }
    const HostCore& host() const { return host_; }

private:
    fs::path folder_;
    HostCore host_;
    std::optional<std::string> error_ = std::string("not filled");
};

FavoritesBenchHost& favorites_host() {
    static FavoritesBenchHost built;
    return built;
}
// The same store with the folder of 5,000 favorites beside the 500 others.
FavoritesBenchHost& big_folder_host() {
    static FavoritesBenchHost built(kBigFolderItems);
    return built;
}

bool host_ready(benchmark::State& state, FavoritesBenchHost& host = favorites_host()) {
    if (host.error()) {
        state.SkipWithError(host.error()->c_str());
        return false;
    }
    return true;
}

// ----- the window

// The window's root: the page's search field above the page, as the history window lays them
// out.
struct PageRoot {
    std::optional<uikit::Entity<View>> page;

    uikit::AnyElement render(Window&, Context<PageRoot>& cx) {
        uikit::Div root = uikit::div();
        root.size_full().flex().flex_col();
        if (!page)
            return root;
        const View& view = page->read(cx.app());
        if (view.search_input)
            root.child(uikit::div().flex_none().w_full().child(uikit::AnyView(*view.search_input)));
        root.child(uikit::div().flex_1().min_h(uikit::px(0)).w_full().child(uikit::AnyView(*page)));
        return root;
    }
};

FavoritesViewOptions view_options(const FavoritesBenchHost& host) {
    FavoritesViewOptions options;
    options.host = core_favorites_host(host.host());
    options.tokens = bench::design_tokens();
    return options;
}

// What one switch or keystroke took, up to its frame.
struct Timing {
    Clock::duration total{};       // from the request to the end of the draw
    Clock::duration after_wait{};  // from the end of the 70 ms wait to the end of the draw
    Clock::duration draw{};        // the draw alone
    Clock::duration raster{};      // the rasterisation of that frame (not in the others)
    std::size_t rows = 0;          // the list rows of the frame
};

// An offscreen window showing the favorites page, opened once on the top level, loaded and
// drawn (not timed).
class PageWindow {
public:
    explicit PageWindow(const FavoritesBenchHost& host = favorites_host())
        : host_(&host),
          target_(static_cast<int>(kWindowSize.width), static_cast<int>(kWindowSize.height),
                  QImage::Format_ARGB32_Premultiplied) {
        set_process_resolved_ui_language(UiLanguageCode::English);
        uikit::WindowOptions options;
        options.centered_size = kWindowSize;
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<PageRoot>(options, [](Window&, App& app) {
            return app.make<PageRoot>([](Context<PageRoot>&) { return PageRoot{}; });
        });
        if (!opened)
            std::abort();
        window_ = *opened;
        make_view();
        if (!open("/favorites"))
            std::abort();
        settle();
    }

    App& app() { return app_; }

    // Makes the page's view (the history window's first favorites route) and lets it take input
    // as a shown, unfolded window's tick does.
    void make_view() {
        with_window([&](PageRoot& root, Window& window) {
            root.page = make_favorites_view(view_options(*host_), window, app_);
            root.page->update(app_, [&](View& view, Context<View>& cx) {
                sync_favorites_page(view, FavoritesPageSync{true, true, false}, window, cx);
            });
        });
    }

    template <class F>
    void with_view(F&& fn) {
        with_window([&](PageRoot& root, Window& window) {
            root.page->update(app_, [&](View& view, Context<View>& cx) { fn(view, window, cx); });
        });
    }
    const View& view() { return root().page->read(app_); }

    // The route moved on: the page is deactivated and what it started is let finish.
    void leave() {
        with_view([](View& view, Window& window, Context<View>& cx) {
            deactivate_favorites_page(view, window, cx);
        });
        settle();
    }

    // Opens `route` on the view and waits for its first frame with rows; none when the load did
    // not come within 20 s or brought no rows.
    std::optional<Timing> open(std::string_view route, bool fresh_view = false) {
        const Clock::time_point start = Clock::now();
        if (fresh_view)
            make_view();
        with_view([&](View& view, Window& window, Context<View>& cx) {
            open_favorites_request(view, route, window, cx);
        });
        return finish(start);
    }

    // Types `character` at the end of the search field's text (the caret is there) and waits
    // for its frame.
    std::optional<Timing> type(std::string_view character) {
        const Clock::time_point start = Clock::now();
        edit_search(std::nullopt, character);
        return finish(start);
    }

    // Empties the search field as a user would (its change event reloads the page) and waits
    // for the load and its frame (not timed).
    bool clear_search() {
        const std::string& text = view().list.search_text;
        if (text.empty())
            return true;
        edit_search(widgets::Utf16Range{0, text.size()}, "");
        return finish(Clock::now()).has_value();
    }

    // Lets the work started so far (row-content builds) finish and be applied.
    void settle() {
        (void)app_.foreground().run_until(
            [&] {
                return app_.background().jobs_in_flight() == 0 &&
                       app_.foreground().pending_work() == 0;
            },
            std::chrono::seconds(5));
    }

    // Waits for the load in flight to be applied and the work it started to finish, then
    // draws; false when the load did not come within 20 s.
    bool wait_loaded() {
        const bool applied = app_.foreground().run_until([&] { return !view().in_flight; },
                                                         std::chrono::seconds(20));
        settle();
        (void)draw();
        return applied;
    }

    // Draws the frame and rasterises it: how long each took.
    std::pair<Clock::duration, Clock::duration> draw() {
        const Clock::time_point draw_start = Clock::now();
        (void)window_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
        const Clock::time_point drawn = Clock::now();
        target_.fill(Qt::white);
        (void)window_.any().update(app_, [&](Window& window, App&) {
            QPainter painter(&target_);
            uikit::render_scene(window.scene(), painter);
        });
        benchmark::ClobberMemory();
        return {drawn - draw_start, Clock::now() - drawn};
    }

    // Hands the event to the window as the platform does (not drawn).
    void dispatch(const uikit::InputEvent& event) {
        (void)window_.any().update(
            app_, [&](Window& window, App& app) { window.dispatch_input(event, app); });
    }

    // The window's bounds of the list row at `index`, as the last frame laid it out.
    std::optional<uikit::Bounds> row_bounds(std::size_t index) {
        if (index >= view().list.rows.size())
            return std::nullopt;
        std::optional<uikit::Bounds> found;
        with_view([&](View& view, Window& window, Context<View>&) {
            const std::string element =
                "favorite-" + favorite_row_path_key(row_context_path(view, index));
            for (const uikit::InspectedElement& e : window.inspect())
                if (e.id == element || e.id.ends_with("/" + element))
                    found = e.bounds;
        });
        return found;
    }

private:
    const PageRoot& root() { return window_.root_view(app_)->read(app_); }

    template <class F>
    void with_window(F&& fn) {
        (void)window_.update(
            app_, [&](PageRoot& root, Window& window, Context<PageRoot>&) { fn(root, window); });
    }

    void edit_search(std::optional<widgets::Utf16Range> range, std::string_view text) {
        with_window([&](PageRoot& root, Window& window) {
            const View& view = root.page->read(app_);
            if (!view.search_input)
                std::abort();
            view.search_input->update(
                app_, [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                    input.ime_replace(range, text, window, icx);
                });
        });
    }

    // Waits for the reload the request started to be applied, then draws and rasterises. The
    // wait's end is the first moment the load's job is on the background executor (nothing else
    // runs there: the previous work has settled, and row contents are not built while a load is
    // in flight).
    std::optional<Timing> finish(Clock::time_point start) {
        std::optional<Clock::time_point> wait_end;
        const bool applied = app_.foreground().run_until(
            [&] {
                const bool done = !view().in_flight;
                if (!wait_end && (done || app_.background().jobs_in_flight() > 0))
                    wait_end = Clock::now();
                return done;
            },
            std::chrono::seconds(20));
        if (!applied)
            return std::nullopt;
        const Clock::time_point draw_start = Clock::now();
        (void)window_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
        const Clock::time_point drawn = Clock::now();
        target_.fill(Qt::white);
        (void)window_.any().update(app_, [&](Window& window, App&) {
            QPainter painter(&target_);
            uikit::render_scene(window.scene(), painter);
        });
        benchmark::ClobberMemory();
        Timing timing;
        timing.total = drawn - start;
        timing.after_wait = drawn - *wait_end;
        timing.draw = drawn - draw_start;
        timing.raster = Clock::now() - drawn;
        timing.rows = view().list.rows.size();
        if (timing.rows == 0)
            return std::nullopt;
        return timing;
    }

    const FavoritesBenchHost* host_;
    App app_;
    uikit::WindowHandle<PageRoot> window_;
    QImage target_;
};

struct Samples {
    std::vector<double> total, after_wait, draw, raster;
    std::size_t rows = 0;

    void add(const Timing& t) {
        total.push_back(millis(t.total));
        after_wait.push_back(millis(t.after_wait));
        draw.push_back(millis(t.draw));
        raster.push_back(millis(t.raster));
        rows = t.rows;
    }
    void report_to(benchmark::State& state) const {
        report(state, "total", total);
        report(state, "after_wait", after_wait);
        report(state, "draw", draw);
        report(state, "raster", raster);
        state.counters["rows"] = static_cast<double>(rows);
    }
};

// ----- switching to the page

void BM_OpenFavoritesPage(benchmark::State& state) {
    if (!host_ready(state))
        return;
    const auto kind = state.range(0);
    PageWindow window;
    Samples samples;
    int folder = 0;
    for (auto _ : state) {
        window.leave();
        std::string route = "/favorites";
        if (kind == 1) {
            folder = (folder + 37) % kFolders;
            route += "?folderId=" + FavoritesBenchHost::folder_id(folder);
        }
        const std::optional<Timing> timing = window.open(route, kind == 2);
        if (!timing) {
            state.SkipWithError("the page's load did not come or brought no rows");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(timing->total).count());
        samples.add(*timing);
    }
    samples.report_to(state);
    state.SetLabel(kind == 0   ? "top level, kept view"
                   : kind == 1 ? "folder route, kept view"
                               : "top level, new view");
}
BENCHMARK(BM_OpenFavoritesPage)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ----- a search keystroke

void BM_SearchKeystroke(benchmark::State& state) {
    if (!host_ready(state))
        return;
    PageWindow window;
    Samples samples;
    int word = 0;
    std::size_t typed = 0;
    for (auto _ : state) {
        const std::string_view current = bench::kFavoriteWords[word];
        if (typed == current.size()) {
            // Not timed (the iteration time is the keystroke's own).
            if (!window.clear_search()) {
                state.SkipWithError("emptying the search did not reload the page");
                return;
            }
            window.settle();
            word = (word + 1) % bench::kFavoriteWordCount;
            typed = 0;
        }
        const std::optional<Timing> timing =
            window.type(std::string_view(bench::kFavoriteWords[word]).substr(typed, 1));
        ++typed;
        if (!timing) {
            state.SkipWithError("the search's load did not come or brought no rows");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(timing->total).count());
        samples.add(*timing);
        window.settle();
    }
    samples.report_to(state);
}
BENCHMARK(BM_SearchKeystroke)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- the page's load alone

// The load the view's background job runs (load_favorites_data), on the benchmark's thread, for
// the top level, a folder and a search; and its largest part, the whole tree: the core's reply
// (get_favor_tree) and its reading into the page's tree (read_favorite_tree); and the folder
// listing the first page is cut from.
void BM_PageLoadAlone(benchmark::State& state) {
    if (!host_ready(state))
        return;
    FavoritesLoadRequest request;
    request.host = core_favorites_host(favorites_host().host());
    if (state.range(0) == 1)
        request.folder_id = FavoritesBenchHost::folder_id(250);
    if (state.range(0) == 2)
        request.search_text = "re";
    std::size_t rows = 0;
    for (auto _ : state) {
        FavoritesLoadResult result = load_favorites_data(request);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        rows = result->rows.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(state.range(0) == 0   ? "top level"
                   : state.range(0) == 1 ? "folder"
                                         : "search \"re\"");
}
BENCHMARK(BM_PageLoadAlone)->Arg(0)->Arg(1)->Arg(2)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_TreeReply(benchmark::State& state) {
    if (!host_ready(state))
        return;
    for (auto _ : state) {
        auto reply = get_favor_tree(favorites_context(favorites_host().host()));
        if (!reply) {
            state.SkipWithError("the tree could not be read");
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_TreeReply)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_TreeRead(benchmark::State& state) {
    if (!host_ready(state))
        return;
    auto reply = get_favor_tree(favorites_context(favorites_host().host()));
    if (!reply) {
        state.SkipWithError("the tree could not be read");
        return;
    }
    for (auto _ : state) {
        auto tree = read_favorite_tree(*reply);
        if (!tree) {
            state.SkipWithError(tree.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_TreeRead)->Iterations(20)->Unit(benchmark::kMillisecond);

// The ordered children of the top level (0) and of a folder (1) in the read tree, which the load
// cuts its first page from.
void BM_ListFolderChildren(benchmark::State& state) {
    if (!host_ready(state))
        return;
    auto reply = get_favor_tree(favorites_context(favorites_host().host()));
    if (!reply) {
        state.SkipWithError("the tree could not be read");
        return;
    }
    auto tree = read_favorite_tree(*reply);
    if (!tree) {
        state.SkipWithError(tree.error().c_str());
        return;
    }
    const std::optional<std::string> folder =
        state.range(0) == 1 ? std::optional<std::string>(FavoritesBenchHost::folder_id(250))
                            : std::nullopt;
    std::size_t count = 0;
    for (auto _ : state) {
        const std::vector<std::string> ids = list_folder_children(*tree, folder);
        count = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.counters["children"] = static_cast<double>(count);
}
BENCHMARK(BM_ListFolderChildren)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// ----- the tree layout and the drag

// Opening a folder of 5,000 favorites in the tree layout (the top level shown): from the
// toggle until the frame with its rows is drawn (goal: at most 30 ms). The folder is closed
// again between iterations, outside the iteration's time; that closing to its frame is the
// counter close_ms.
void BM_ExpandTreeFolder(benchmark::State& state) {
    if (!host_ready(state, big_folder_host()))
        return;
    PageWindow window(big_folder_host());
    window.with_view([](View& view, Window& w, Context<View>& cx) {
        set_favorites_layout(view, static_cast<std::uint8_t>(FavoritesLayout::Tree), w, cx);
    });
    if (!window.wait_loaded() || view_layout(window.view()) != FavoritesLayout::Tree) {
        state.SkipWithError("the tree layout did not load");
        return;
    }
    const FavoriteIdPath folder{FavoritesBenchHost::kBigFolder};
    const auto toggle = [&] {
        window.with_view([&](View& view, Window& w, Context<View>& cx) {
            toggle_favorite_expanded(view, folder, w, cx);
        });
    };
    std::vector<double> total, draw, raster, close;
    const std::size_t closed_rows = window.view().list.rows.size();
    std::size_t open_rows = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        toggle();
        const auto [drawn, rastered] = window.draw();
        const Clock::duration took = Clock::now() - start - rastered;
        open_rows = window.view().list.rows.size();
        if (open_rows <= closed_rows) {
            state.SkipWithError("the folder did not open");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        total.push_back(millis(took));
        draw.push_back(millis(drawn));
        raster.push_back(millis(rastered));
        const Clock::time_point close_start = Clock::now();
        toggle();
        const Clock::duration close_rastered = window.draw().second;
        close.push_back(millis(Clock::now() - close_start - close_rastered));
        window.settle();
    }
    report(state, "total", total);
    report(state, "draw", draw);
    report(state, "raster", raster);
    report(state, "close", close);
    state.counters["rows"] = static_cast<double>(open_rows);
}
BENCHMARK(BM_ExpandTreeFolder)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// One pointer move of a drag of a favorite over the rows of the folder of 5,000 favorites (the
// list layout), from the move until its frame (the new insertion marker) is drawn (goal: at
// most 8 ms). The drag starts on the first row; the moves go down and up over the next rows,
// alternating between their upper and lower halves, so every move indicates a new location.
void BM_DragPointerMove(benchmark::State& state) {
    if (!host_ready(state, big_folder_host()))
        return;
    PageWindow window(big_folder_host());
    // The list layout, whatever the store's saved page state says.
    window.with_view([](View& view, Window& w, Context<View>& cx) {
        set_favorites_layout(view, static_cast<std::uint8_t>(FavoritesLayout::SidebarList), w, cx);
    });
    (void)window.wait_loaded();
    window.leave();
    if (!window.open(std::string("/favorites?folderId=") + FavoritesBenchHost::kBigFolder)) {
        state.SkipWithError("the folder did not load");
        return;
    }
    window.settle();
    (void)window.draw();
    std::vector<uikit::Bounds> rows;
    for (std::size_t i = 0; i < 12; ++i) {
        const auto bounds = window.row_bounds(i);
        if (!bounds)
            break;
        rows.push_back(*bounds);
    }
    if (rows.size() < 4) {
        state.SkipWithError("too few rows laid out");
        return;
    }
    const auto middle_of = [](const uikit::Bounds& b, float down) {
        return uikit::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height * down};
    };
    const uikit::Point from = middle_of(rows[0], 0.5f);
    window.dispatch(uikit::MouseMoveEvent{from, std::nullopt, {}});
    window.dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, from, {}, 1, false});
    (void)window.draw();
    window.dispatch(uikit::MouseMoveEvent{{from.x, from.y + 5}, uikit::MouseButton::Left, {}});
    (void)window.draw();
    std::vector<double> total, draw, raster;
    std::size_t step = 0;
    std::size_t indicated = 0;
    for (auto _ : state) {
        // Rows 1 .. n-1 and back, each visited in its upper then its lower half.
        const std::size_t span = rows.size() - 1;
        const std::size_t leg = step / 2 % (2 * span);
        const std::size_t row = 1 + (leg < span ? leg : 2 * span - 1 - leg);
        const uikit::Point at = middle_of(rows[row], step % 2 == 0 ? 0.25f : 0.75f);
        ++step;
        const Clock::time_point start = Clock::now();
        window.dispatch(uikit::MouseMoveEvent{at, uikit::MouseButton::Left, {}});
        const auto [drawn, rastered] = window.draw();
        const Clock::duration took = Clock::now() - start - rastered;
        if (window.view().indicated_target)
            ++indicated;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        total.push_back(millis(took));
        draw.push_back(millis(drawn));
        raster.push_back(millis(rastered));
    }
    window.with_view(
        [](View& view, Window&, Context<View>& cx) { clear_favorites_drag_state(view, cx); });
    window.settle();
    if (indicated != total.size()) {
        state.SkipWithError("a move indicated no drop location (the drag did not start)");
        return;
    }
    report(state, "total", total);
    report(state, "draw", draw);
    report(state, "raster", raster);
    state.counters["rows"] = static_cast<double>(window.view().list.rows.size());
}
BENCHMARK(BM_DragPointerMove)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
