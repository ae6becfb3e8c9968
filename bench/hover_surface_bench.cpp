// The hover popup's paint: one frame of a scrolled 8,192-character preview (plain, and with
// links every few words), and of a picture preview whose 1600 x 1200 frame is drawn at
// 960 x 720 with a caption. Each paint draws the cached background, shapes the text again
// and draws it; a frame of the scroll indicator's fade is such a paint.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/native_popup/hover_surface.h"

namespace qm {
namespace {

constexpr int kTextWidth = 520;
constexpr int kTextHeight = 760;
constexpr int kInset = 18;

std::u16string preview_text(bool links) {
    std::u16string text;
    int word = 0;
    while (text.size() < 8192) {
        if (links && word % 12 == 11)
            text += u"https://example.com/page/" + std::u16string(1, char16_t(u'a' + word % 26));
        else
            text += u"preview";
        text += word % 9 == 8 ? u"\n" : u" ";
        ++word;
    }
    text.resize(8192);
    return text;
}

void paint_scrolled(benchmark::State& state, bool links) {
    const std::u16string text = preview_text(links);
    HoverSurface surface;
    HoverPaintRequest request;
    request.text = text;
    request.truncated = true;
    request.inset = kInset;
    request.scroll_range = 4000;
    request.wheel_elapsed_ms = 500;
    int offset = 0;
    for (auto _ : state) {
        request.scroll_offset = offset;
        offset = (offset + 60) % 4000;
        auto painted = paint_hover_surface(surface, kTextWidth, kTextHeight, request);
        benchmark::DoNotOptimize(painted);
    }
}

void BM_HoverPaintPlainText8192(benchmark::State& state) {
    paint_scrolled(state, false);
}
BENCHMARK(BM_HoverPaintPlainText8192)->Unit(benchmark::kMillisecond);

void BM_HoverPaintLinkText8192(benchmark::State& state) {
    paint_scrolled(state, true);
}
BENCHMARK(BM_HoverPaintLinkText8192)->Unit(benchmark::kMillisecond);

void BM_HoverPaintPicture(benchmark::State& state) {
    const std::uint32_t w = 1600;
    const std::uint32_t h = 1200;
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(i * 7);
    const std::u16string caption = u"A caption with https://example.com/picture under it";
    HoverSurface surface;
    HoverPaintRequest request;
    request.text = caption;
    request.inset = 20;
    request.frame = HoverFramePixels{w, h, frame};
    request.image_width = 960;
    request.image_height = 720;
    for (auto _ : state) {
        auto painted = paint_hover_surface(surface, 1000, 800, request);
        benchmark::DoNotOptimize(painted);
    }
}
BENCHMARK(BM_HoverPaintPicture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
