// File icons as the host's icon requests draw them from the installed icon theme (no GUI app,
// any thread): a file type not asked for before (goal at most 5 ms), the same request again from
// the cache (goal at most 0.1 ms), the first request after the theme is read afresh, and the
// vector icon route's look-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/shell/icons/file_icons.h"
#include "core/shell/icons/vector_icons.h"
#include "ui/content/file_icons.h"
#include "uikit/icon_theme.h"

namespace qm {
namespace {

const std::vector<std::string>& extensions() {
    static const std::vector<std::string> list = {
        ".txt", ".pdf", ".png", ".html", ".zip", ".mp3", ".mp4", ".odt", ".ods", ".odp",
        ".ttf", ".sh",  ".c",   ".py",   ".jpg", ".svg", ".gz",  ".tar", ".json", ".xml"};
    return list;
}

std::shared_ptr<const FileIconRenderer> theme_renderer() {
    static const auto renderer = std::make_shared<const ThemeFileIconRenderer>();
    return renderer;
}

// A type the cache has not seen: a fresh loader per request, the theme's folder listings warm.
void BM_FileIconNewExtension(benchmark::State& state) {
    uikit::use_desktop_icon_theme();
    std::size_t i = 0;
    for (auto _ : state) {
        const FileIconLoader icons(theme_renderer());
        auto png = icons.load_file_icon_cached(extensions()[i++ % extensions().size()]);
        if (!png)
            state.SkipWithError("no icon");
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_FileIconNewExtension)->Unit(benchmark::kMillisecond);

// The first request after the theme is read again: index.theme and the folder listings.
void BM_FileIconFirstAfterThemeRead(benchmark::State& state) {
    for (auto _ : state) {
        uikit::use_desktop_icon_theme();
        const FileIconLoader icons(theme_renderer());
        auto png = icons.load_file_icon_cached(".pdf");
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_FileIconFirstAfterThemeRead)->Unit(benchmark::kMillisecond);

void BM_FileIconCached(benchmark::State& state) {
    uikit::use_desktop_icon_theme();
    const FileIconLoader icons(theme_renderer());
    if (!icons.load_file_icon_cached(".pdf"))
        state.SkipWithError("no icon");
    for (auto _ : state) {
        auto png = icons.load_file_icon_cached(".PDF");
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_FileIconCached)->Unit(benchmark::kMicrosecond);

void BM_VectorIconDrawing(benchmark::State& state) {
    benchmark::DoNotOptimize(vector_icon_table());
    for (auto _ : state) {
        auto drawing = build_fa_vector_svg("fa:Light_Folder:info");
        benchmark::DoNotOptimize(drawing);
    }
}
BENCHMARK(BM_VectorIconDrawing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
