// The item bodies of one history page: 50 rows of mixed kinds (plain texts, texts with links
// and colour literals, file lists, step presentations, messenger rich texts, single paths),
// built the way a list builds them.
//   BM_ContentRowsCold/<kind>: content models built and 50 bodies laid out, painted and drawn
//     in a 420 px column of an offscreen window, with texts never seen before (nothing of the
//     text system's cache helps): goal for text rows at most 4 ms.
//   BM_ContentRowsCached: the same 50 rows found again in the row-content cache (the
//     renderer's lookup of a page that is already built): goal at most 0.2 ms.
//   BM_ImageCacheAtBudget: rows of large pictures stored into one row-content cache until it
//     has evicted many times; counters give the cache's bytes and entries (at most 32 MiB and
//     128) and the images retained after eviction, against the budget.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/model/clipboard_item_dto.h"
#include "core/util/json.h"
#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"
#include "ui/content/row_content_cache.h"
#include "ui/content/step_list.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using namespace uikit;

constexpr std::size_t kPageRows = 50;
constexpr float kBodyWidth = 420;

enum class PageKind { TextRows, MixedRows };

// One row of a page: its item and the text the row shows.
ClipboardItemDto page_item(std::size_t row, std::uint64_t round, PageKind kind) {
    ClipboardItemDto item;
    item.id = "row-" + std::to_string(row);
    const std::string stamp = std::to_string(round) + "-" + std::to_string(row);
    const std::size_t variant = kind == PageKind::TextRows ? row % 3 : row % 7;
    item.kind = "TextClipItem";
    switch (variant) {
        case 0:
            item.display_text = "Meeting notes " + stamp +
                                ": the release moves to Thursday; bring the figures for the review "
                                "and the list of open questions from last week.";
            break;
        case 1:
            item.display_text = "See https://example.org/releases/" + stamp +
                                " and the mirror at www.example.net/" + stamp + " for the build";
            break;
        case 2:
            item.display_text = ".button-" + stamp +
                                " { color: #1e88e5; background: rgb(250, 250, 250); border: 1px "
                                "solid hsl(210 40% 80%); }";
            break;
        case 3:
            item.kind = "FileClipItem";
            for (int i = 0; i < 5; ++i)
                item.file_paths.push_back("/home/user/Documents/report-" + stamp + "-" +
                                          std::to_string(i) + (i == 0 ? ".png" : ".pdf"));
            item.display_text = item.file_paths.front();
            break;
        case 4:
            item.kind = "StepClipItem";
            item.display_text = "Deploy " + stamp;
            item.step_presentation = Json::parse(R"json({"primaryIcon":"fa:Light_Rocket",
            "statsLabel":"3 steps","previewLines":[{"title":"Open terminal","summary":"bash"},
            {"title":"Run build","summarySuffix":" (release)"},
            {"title":"Upload","disabled":true}]})json");
            break;
        case 5:
            item.kind = "QQRichTextItem";
            item.display_text = "Look at this " + stamp;
            item.im_rich_segments = {
                Json{{"kind", "text"}, {"text", "Look at this " + stamp}},
                Json{{"kind", "image"}, {"path", "/home/user/Pictures/cat-" + stamp + ".png"}},
                Json{{"kind", "placeholder"}, {"text", "[smile]"}},
                Json{{"kind", "text"}, {"text", "and tell me what you think"}}};
            break;
        default:
            item.display_text = "C:\\Users\\me\\Pictures\\holiday-" + stamp + ".jpg";
            break;
    }
    return item;
}

struct PageRow {
    ClipboardItemDto item;
    ItemContentModel model;
    ContentResources resources;
};

std::vector<PageRow> build_page(std::uint64_t round, PageKind kind) {
    std::vector<PageRow> rows;
    rows.reserve(kPageRows);
    for (std::size_t row = 0; row < kPageRows; ++row) {
        PageRow page_row{page_item(row, round, kind), {}, {}};
        page_row.model = build_item_content_model(page_row.item, 0, page_row.item.display_text, {});
        rows.push_back(std::move(page_row));
    }
    return rows;
}

// A column of the page's bodies, as the history list lays them out: each row is a full-width
// column, so a body is measured at the row's width (in a row that sizes its children to their
// content, a text is measured at its unwrapped width first, which costs a second shaping).
struct PageView {
    std::shared_ptr<std::vector<PageRow>> rows;
    std::shared_ptr<DesignTokens> tokens;

    AnyElement render(Window&, Context<PageView>&) {
        Div column = div()
                         .w(px(kBodyWidth))
                         .flex()
                         .flex_col()
                         .gap(px(6))
                         .bg(rgb(0xffffff))
                         .font_family("DejaVu Sans")
                         .text_size(13.0f)
                         .text_color(rgb(0x202020));
        InlineFlowStyle layout;
        layout.max_lines = 3;
        layout.width = kBodyWidth;
        layout.font_size = 13;
        layout.line_height = 1.35f;
        for (const PageRow& row : *rows) {
            column.child(div()
                             .id("row", static_cast<std::size_t>(&row - rows->data()))
                             .w_full()
                             .flex()
                             .flex_col()
                             .child(render_step_list(row.item.id, row.model, row.resources, layout,
                                                     *tokens, false, BodyHoverArgs{})));
        }
        return column;
    }
};

class PageWindow {
public:
    PageWindow() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        if (!tokens)
            std::abort();
        tokens_ = std::make_shared<DesignTokens>(std::move(*tokens));
        WindowOptions options;
        options.centered_size = Size{kBodyWidth, 1400};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<PageView>(options, [&](Window&, App& app) {
            return app.make<PageView>([&](Context<PageView>&) { return PageView{rows_, tokens_}; });
        });
        if (!opened)
            std::abort();
        handle_ = *opened;
    }

    App& app() { return app_; }
    std::shared_ptr<std::vector<PageRow>>& rows() { return rows_; }

    // Elements of the last frame whose id names a row body: the check that a frame really
    // built every body.
    std::size_t drawn_bodies() {
        std::size_t count = 0;
        with_window([&](Window& window) {
            for (const InspectedElement& element : window.inspect()) {
                count += element.id.find("native-") != std::string::npos &&
                         element.bounds.size.height > 0;
            }
        });
        return count;
    }

    // Runs `fn` with the window, as a list owner's update does.
    template <class F>
    void with_window(F&& fn) {
        (void)handle_.any().update(app_, [&](Window& window, App&) { fn(window); });
    }

    // One frame: the view renders, lays out, prepaints and paints.
    void draw() {
        (void)handle_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
        app_.text_system().finish_frame();
    }

private:
    App app_;
    std::shared_ptr<DesignTokens> tokens_;
    std::shared_ptr<std::vector<PageRow>> rows_ = std::make_shared<std::vector<PageRow>>();
    WindowHandle<PageView> handle_;
};

void BM_ContentRowsCold(benchmark::State& state) {
    const PageKind kind = static_cast<PageKind>(state.range(0));
    PageWindow window;
    std::uint64_t round = 0;
    *window.rows() = build_page(round, kind);
    window.draw();
    state.counters["bodies"] = static_cast<double>(window.drawn_bodies());
    for (auto _ : state) {
        *window.rows() = build_page(++round, kind);
        window.draw();
    }
    state.SetLabel(kind == PageKind::TextRows ? "text rows" : "mixed rows");
}
BENCHMARK(BM_ContentRowsCold)
    ->Arg(static_cast<int>(PageKind::TextRows))
    ->Arg(static_cast<int>(PageKind::MixedRows))
    ->Unit(benchmark::kMicrosecond);

// The content models alone (what a row-content build starts from), for 50 new rows.
void BM_ContentModelsCold(benchmark::State& state) {
    const PageKind kind = static_cast<PageKind>(state.range(0));
    std::uint64_t round = 0;
    std::vector<ClipboardItemDto> items;
    for (auto _ : state) {
        state.PauseTiming();
        items.clear();
        ++round;
        for (std::size_t row = 0; row < kPageRows; ++row)
            items.push_back(page_item(row, round, kind));
        state.ResumeTiming();
        for (const ClipboardItemDto& item : items)
            benchmark::DoNotOptimize(build_item_content_model(item, 0, item.display_text, {}));
    }
    state.SetLabel(kind == PageKind::TextRows ? "text rows" : "mixed rows");
}
BENCHMARK(BM_ContentModelsCold)
    ->Arg(static_cast<int>(PageKind::TextRows))
    ->Arg(static_cast<int>(PageKind::MixedRows))
    ->Unit(benchmark::kMicrosecond);

// The same page drawn again (a frame while the list stands or scrolls within it): layouts and
// shaped lines come from the text system's cache.
void BM_ContentRowsWarmFrame(benchmark::State& state) {
    const PageKind kind = static_cast<PageKind>(state.range(0));
    PageWindow window;
    *window.rows() = build_page(1, kind);
    window.draw();
    for (auto _ : state)
        window.draw();
    state.SetLabel(kind == PageKind::TextRows ? "text rows" : "mixed rows");
}
BENCHMARK(BM_ContentRowsWarmFrame)
    ->Arg(static_cast<int>(PageKind::TextRows))
    ->Arg(static_cast<int>(PageKind::MixedRows))
    ->Unit(benchmark::kMicrosecond);

void BM_ContentRowsCached(benchmark::State& state) {
    App app;
    RowContentCache cache{holder_registry(app)};
    const std::vector<PageRow> page = build_page(1, PageKind::MixedRows);
    constexpr std::string_view kAppearance = "#1f1f1f";
    for (const PageRow& row : page) {
        auto job = request_row_content_build(cache, 0, row.item.id, row.model, 0, kAppearance);
        if (!job || !store_built_row_content(cache, *job, row.resources, true))
            std::abort();
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const PageRow& row : page)
            found +=
                lookup_row_content(cache, 0, row.item.id, row.model, 0, kAppearance) != nullptr;
        if (found != page.size())
            std::abort();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ContentRowsCached)->Unit(benchmark::kMicrosecond);

// A PNG of `side` x `side` pixels, `seed` making it a picture of its own.
std::vector<std::uint8_t> picture_png(int side, int seed) {
    QImage image(side, side, QImage::Format_RGBA8888);
    image.fill(QColor::fromHsv(seed % 360, 200, 200));
    std::vector<std::uint8_t> bytes;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes.assign(encoded.begin(), encoded.end());
    return bytes;
}

void BM_ImageCacheAtBudget(benchmark::State& state) {
    PageWindow window;
    RowContentCache cache{holder_registry(window.app())};
    constexpr std::string_view kAppearance = "#1f1f1f";
    std::uint64_t stored = 0;
    std::uint64_t most_bytes = 0;
    std::uint64_t most_retained = 0;
    std::size_t most_entries = 0;
    int seed = 0;
    for (auto _ : state) {
        // A row with one 1024 x 1024 picture: 4 MiB decoded, counted twice by the estimate.
        state.PauseTiming();
        const std::string key = "image-" + std::to_string(seed);
        ContentResources resources;
        auto image = Image::from_bytes(picture_png(1024, seed++));
        if (!image)
            std::abort();
        state.ResumeTiming();
        resources.images[key + ".png"] = ContentImage{make_image_holder(*image), 1024, 1024};
        const ItemContentModel model = SinglePathModel{key + ".png", {}, true};
        auto job = request_row_content_build(cache, 0, key, model, 0, kAppearance);
        if (!job)
            std::abort();
        stored += store_built_row_content(cache, *job, std::move(resources), true);
        most_bytes = std::max(most_bytes, cache.entry_bytes());
        most_retained = std::max(most_retained, cache.retained_bytes());
        most_entries = std::max(most_entries, cache.entries().size());
        // The list syncs its holders after the stores of a tick.
        window.with_window([&](Window& w) { sync_row_image_holders(cache, w); });
    }
    state.counters["stored_rows"] = static_cast<double>(stored);
    state.counters["cache_MiB_max"] = static_cast<double>(most_bytes) / (1 << 20);
    state.counters["budget_MiB"] = static_cast<double>(kRowContentByteBudget) / (1 << 20);
    state.counters["entries_max"] = static_cast<double>(most_entries);
    state.counters["retained_MiB_max"] = static_cast<double>(most_retained) / (1 << 20);
}
BENCHMARK(BM_ImageCacheAtBudget)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
