// Drawing into memory away from the UI thread: every canvas here is painted on a worker thread
// and probed pixel by pixel, and the text layout's geometry is checked against the ink drawn.
#include "uikit/offscreen_canvas.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bgra_pixels.h"
#include "tests/uikit/test_colors.h"

namespace qm::uikit::offscreen_canvas_test {
namespace {

using test_support::kBlue;
using test_support::kGreen;
using test_support::kRed;

// A pixel as stored: premultiplied channels, 0..255.
using Pixel = test::BgraPixel;

Pixel pixel_at(const OffscreenCanvas& canvas, int x, int y) {
    return test::bgra_pixel_at(canvas.pixels(), canvas.stride(), x, y);
}

bool near(const Pixel& a, const Pixel& b, int tolerance = 2) {
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.r - b.r) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

constexpr Pixel kRedPixel{0, 0, 255, 255};
constexpr Pixel kGreenPixel{0, 255, 0, 255};
constexpr Pixel kBluePixel{255, 0, 0, 255};
constexpr Pixel kClear{0, 0, 0, 0};

// Runs `work` on a thread of its own and waits for it: the canvas never sees the test's (GUI)
// thread.
template <class F>
auto on_worker(F work) {
    std::optional<std::invoke_result_t<F>> result;
    std::thread thread([&] { result.emplace(work()); });
    thread.join();
    return std::move(*result);
}

OffscreenCanvas make_canvas(int width, int height) {
    auto canvas = OffscreenCanvas::create(width, height);
    EXPECT_TRUE(canvas.has_value()) << canvas.error();
    return std::move(*canvas);
}

CanvasFont dejavu(float size = 16) {
    return CanvasFont{"DejaVu Sans", size};
}

// The box around every pixel that differs from the background colour (none drawn: empty).
struct InkBox {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < left; }
};

InkBox ink_box(const OffscreenCanvas& canvas, const std::function<bool(Pixel)>& is_ink) {
    InkBox box;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (!is_ink(pixel_at(canvas, x, y)))
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

TEST(OffscreenCanvas, RejectsSizesWithoutPixels) {
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 5}}) {
        auto canvas = OffscreenCanvas::create(w, h);
        ASSERT_FALSE(canvas.has_value());
        EXPECT_NE(canvas.error().find("positive"), std::string::npos) << canvas.error();
    }
}

TEST(OffscreenCanvas, PaintsRoundedRectanglesAndBordersOnAWorkerThread) {
    OffscreenCanvas canvas = on_worker([] {
        OffscreenCanvas c = make_canvas(60, 40);
        c.fill_rounded_rect({{0, 0}, {60, 40}}, 12, kBlue);
        c.stroke_rounded_rect({{0, 0}, {60, 40}}, 12, 2, kRed);
        return c;
    });
    ASSERT_EQ(canvas.stride(), 60u * 4);
    // The corner outside the arc stays transparent; just inside the arc it is covered.
    EXPECT_EQ(pixel_at(canvas, 0, 0), kClear);
    EXPECT_EQ(pixel_at(canvas, 59, 39), kClear);
    EXPECT_EQ(pixel_at(canvas, 1, 2).a, 0);
    EXPECT_TRUE(near(pixel_at(canvas, 5, 5), kBluePixel)) << pixel_at(canvas, 5, 5);
    // The border runs along the inside of the edge: straight parts and the arc.
    EXPECT_TRUE(near(pixel_at(canvas, 30, 0), kRedPixel)) << pixel_at(canvas, 30, 0);
    EXPECT_TRUE(near(pixel_at(canvas, 30, 1), kRedPixel)) << pixel_at(canvas, 30, 1);
    EXPECT_TRUE(near(pixel_at(canvas, 0, 20), kRedPixel)) << pixel_at(canvas, 0, 20);
    EXPECT_TRUE(near(pixel_at(canvas, 30, 3), kBluePixel)) << pixel_at(canvas, 30, 3);
    EXPECT_TRUE(near(pixel_at(canvas, 30, 20), kBluePixel)) << pixel_at(canvas, 30, 20);
    // Antialiased edge of the arc: partly covered, premultiplied (no channel above alpha).
    const Pixel edge = pixel_at(canvas, 3, 3);
    EXPECT_GT(edge.a, 0);
    EXPECT_LT(edge.a, 255);
    EXPECT_LE(edge.r, edge.a);
}

TEST(OffscreenCanvas, ClipKeepsDrawingInsideAndClearReplacesPixels) {
    OffscreenCanvas canvas = on_worker([] {
        OffscreenCanvas c = make_canvas(20, 20);
        c.fill_rect({{0, 0}, {20, 20}}, kGreen.opacity(0.5f));
        c.set_clip(Bounds{{5, 5}, {10, 10}});
        c.fill_rect({{0, 0}, {20, 20}}, kRed);
        c.set_clip(Bounds{{0, 0}, {4, 4}});
        c.clear(kTransparent);
        c.set_clip(std::nullopt);
        return c;
    });
    EXPECT_TRUE(near(pixel_at(canvas, 7, 7), kRedPixel));
    EXPECT_TRUE(near(pixel_at(canvas, 4, 7), Pixel{0, 128, 0, 128})) << pixel_at(canvas, 4, 7);
    EXPECT_TRUE(near(pixel_at(canvas, 15, 15), Pixel{0, 128, 0, 128}));
    EXPECT_EQ(pixel_at(canvas, 3, 3), kClear);
    EXPECT_TRUE(near(pixel_at(canvas, 4, 4), Pixel{0, 128, 0, 128}));
}

TEST(OffscreenCanvas, StretchesAPictureIntoARectangle) {
    // 2 x 2 pixels: red, green / blue, white.
    const std::vector<std::uint8_t> picture = {0,   0, 255, 255, 0,   255, 0,   255,
                                               255, 0, 0,   255, 255, 255, 255, 255};
    OffscreenCanvas canvas = on_worker([&] {
        OffscreenCanvas c = make_canvas(60, 50);
        EXPECT_TRUE(c.draw_picture({{10, 5}, {40, 30}}, BgraPixels{2, 2, picture}).has_value());
        return c;
    });
    EXPECT_TRUE(near(pixel_at(canvas, 14, 9), kRedPixel)) << pixel_at(canvas, 14, 9);
    EXPECT_TRUE(near(pixel_at(canvas, 45, 9), kGreenPixel)) << pixel_at(canvas, 45, 9);
    EXPECT_TRUE(near(pixel_at(canvas, 14, 31), kBluePixel)) << pixel_at(canvas, 14, 31);
    EXPECT_TRUE(near(pixel_at(canvas, 45, 31), Pixel{255, 255, 255, 255}));
    // Nothing outside the rectangle, every pixel of it covered.
    const InkBox box = ink_box(canvas, [](Pixel p) { return p.a != 0; });
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.right, 50);
    EXPECT_EQ(box.bottom, 35);
    EXPECT_EQ(pixel_at(canvas, 10, 34).a, 255);
}

TEST(OffscreenCanvas, ShrinksAPictureByAveragingItsPixels) {
    // Stripes one pixel wide, alternating black and white: shrunk to a tenth they average grey
    // (a sampling scale would pick whole black or white stripes).
    const int w = 100;
    const int h = 10;
    std::vector<std::uint8_t> stripes(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &stripes[(std::size_t(y) * w + x) * 4];
            p[0] = p[1] = p[2] = (x % 2) ? 255 : 0;
            p[3] = 255;
        }
    }
    OffscreenCanvas canvas = on_worker([&] {
        OffscreenCanvas c = make_canvas(10, 1);
        EXPECT_TRUE(c.draw_picture({{0, 0}, {10, 1}}, BgraPixels{w, h, stripes}).has_value());
        return c;
    });
    for (int x = 0; x < 10; ++x)
        EXPECT_NEAR(pixel_at(canvas, x, 0).g, 128, 12) << x;
}

TEST(OffscreenCanvas, RefusesAPictureWhoseBytesDoNotMatchItsSize) {
    OffscreenCanvas canvas = make_canvas(10, 10);
    const std::vector<std::uint8_t> bytes(15, 255);
    auto drawn = canvas.draw_picture({{0, 0}, {10, 10}}, BgraPixels{2, 2, bytes});
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error(), "picture of 2 x 2 pixels needs 16 bytes, not 15");
    EXPECT_EQ(pixel_at(canvas, 5, 5), kClear);
}

// Text is drawn where the layout says: the ink of a coloured range lies inside the range's
// bounds, the rest in the default colour inside the line, and the hit test inside the range's
// bounds finds the range's bytes.
TEST(OffscreenCanvas, DrawsTextWhereTheLayoutSaysAndHitTestsIt) {
    const std::string text = "go to web now";
    const std::size_t begin = 6;  // "web"
    const std::size_t end = 9;
    struct Drawn {
        std::optional<OffscreenCanvas> canvas;
        std::vector<Bounds> range;
        std::vector<CanvasTextLine> lines;
        std::vector<std::optional<std::size_t>> hits;
    };
    const Point origin{7, 5};
    Drawn drawn = on_worker([&] {
        Drawn d;
        CanvasTextLayout layout(text, dejavu(), std::nullopt, kBlack,
                                {CanvasTextRange{begin, end, kBlue, true}});
        OffscreenCanvas c = make_canvas(200, 40);
        c.clear(kWhite);
        c.draw_text(layout, origin);
        d.range = layout.range_bounds(begin, end);
        d.lines.assign(layout.lines().begin(), layout.lines().end());
        const Bounds r = d.range.empty() ? Bounds{} : d.range.front();
        d.hits = {layout.character_at(r.center()),
                  layout.character_at({r.left() + 0.5f, r.center().y}),
                  layout.character_at({r.right() - 0.5f, r.center().y}),
                  layout.character_at({layout.size().width + 1, r.center().y}),
                  layout.character_at({r.center().x, layout.size().height + 1}),
                  layout.character_at({-1, r.center().y})};
        d.canvas = std::move(c);
        return d;
    });
    ASSERT_EQ(drawn.lines.size(), 1u);
    EXPECT_EQ(drawn.lines[0].start, 0u);
    EXPECT_EQ(drawn.lines[0].len, text.size());
    ASSERT_EQ(drawn.range.size(), 1u);
    const Bounds range = drawn.range.front().offset(origin);
    const Bounds line = drawn.lines[0].bounds.offset(origin);
    EXPECT_GT(range.size.width, 10);

    const OffscreenCanvas& canvas = *drawn.canvas;
    const InkBox blue = ink_box(canvas, [](Pixel p) { return p.b > p.r + 60; });
    ASSERT_FALSE(blue.empty());
    EXPECT_GE(blue.left, std::floor(range.left()) - 1);
    EXPECT_LE(blue.right, std::ceil(range.right()) + 1);
    EXPECT_GE(blue.top, std::floor(range.top()));
    EXPECT_LE(blue.bottom, std::ceil(range.bottom()));
    // The underline: a row of blue under the glyphs spanning most of the range.
    int widest_blue_row = 0;
    for (int y = blue.top; y < blue.bottom; ++y) {
        int count = 0;
        for (int x = blue.left; x < blue.right; ++x)
            count += pixel_at(canvas, x, y).b > pixel_at(canvas, x, y).r + 60 ? 1 : 0;
        widest_blue_row = std::max(widest_blue_row, count);
    }
    EXPECT_GE(widest_blue_row, static_cast<int>(range.size.width) - 3);

    const InkBox dark = ink_box(canvas, [](Pixel p) { return p.r < 100 && p.b < 100; });
    ASSERT_FALSE(dark.empty());
    EXPECT_GE(dark.left, std::floor(line.left()));
    EXPECT_LE(dark.right, std::ceil(line.right()) + 1);
    EXPECT_GE(dark.top, std::floor(line.top()));
    EXPECT_LE(dark.bottom, std::ceil(line.bottom()));
    EXPECT_LT(dark.left, blue.left);
    EXPECT_GT(dark.right, blue.right);

    EXPECT_EQ(drawn.hits[0], 7u);  // the middle of "web" is "e"
    EXPECT_EQ(drawn.hits[1], begin);
    EXPECT_EQ(drawn.hits[2], end - 1);
    EXPECT_EQ(drawn.hits[3], std::nullopt);
    EXPECT_EQ(drawn.hits[4], std::nullopt);
    EXPECT_EQ(drawn.hits[5], std::nullopt);
}

TEST(OffscreenCanvas, WrapsAtWordsAndLineEnds) {
    struct Case {
        std::string text;
        std::optional<float> width;
        std::vector<std::string> lines;
    };
    // Just wide enough for "gamma delta", which is wider than "alpha beta".
    const float two_words =
        on_worker([] { return CanvasTextLayout("gamma delta", dejavu(), std::nullopt, kBlack); })
            .size()
            .width +
        1;
    const std::vector<Case> cases = {
        {"alpha beta gamma delta", two_words, {"alpha beta ", "gamma delta"}},
        {"one\ntwo\r\nthree\rfour", std::nullopt, {"one", "two", "three", "four"}},
        {"ends with a break\n", std::nullopt, {"ends with a break", ""}},
        {"abcdefghijklmnopqrstuvwxyz", 60, {}},  // one word, broken anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines;
        std::vector<Bounds> boxes;
        Size size;
        on_worker([&] {
            CanvasTextLayout layout(c.text, dejavu(), c.width, kBlack);
            for (const CanvasTextLine& line : layout.lines()) {
                lines.push_back(c.text.substr(line.start, line.len));
                boxes.push_back(line.bounds);
            }
            size = layout.size();
            return 0;
        });
        if (c.lines.empty()) {
            ASSERT_GT(lines.size(), 2u);
            std::string joined;
            for (const std::string& l : lines)
                joined += l;
            EXPECT_EQ(joined, c.text);
        } else {
            EXPECT_EQ(lines, c.lines);
        }
        float top = 0;
        for (const Bounds& b : boxes) {
            EXPECT_FLOAT_EQ(b.top(), top);
            EXPECT_GT(b.size.height, 10);
            if (c.width) {
                EXPECT_LE(b.size.width, *c.width + 0.01f);
            }
            top = b.bottom();
        }
        EXPECT_FLOAT_EQ(size.height, top);
    }
}

TEST(OffscreenCanvas, HitTestsAnswerCodePointStartsOnLaterLines) {
    // Two lines; the second starts with a CJK ideograph (three bytes) after an emoji (four).
    const std::string text = "a\xF0\x9F\x98\x80\n\xE4\xB8\xADz";
    std::optional<std::size_t> emoji;
    std::optional<std::size_t> ideograph;
    std::optional<std::size_t> z;
    std::vector<Bounds> z_bounds;
    on_worker([&] {
        CanvasTextLayout layout(text, dejavu(20), std::nullopt, kBlack);
        const auto e = layout.range_bounds(1, 5);
        const auto i = layout.range_bounds(6, 9);
        z_bounds = layout.range_bounds(9, 10);
        if (!e.empty() && !i.empty() && !z_bounds.empty()) {
            emoji = layout.character_at(e.front().center());
            ideograph = layout.character_at(i.front().center());
            z = layout.character_at(z_bounds.front().center());
        }
        return 0;
    });
    ASSERT_EQ(z_bounds.size(), 1u);
    EXPECT_GT(z_bounds.front().top(), 0);
    EXPECT_EQ(emoji, 1u);
    EXPECT_EQ(ideograph, 6u);
    EXPECT_EQ(z, 9u);
}

// Canvases on different threads at once draw what one thread alone draws.
TEST(OffscreenCanvas, ThreadsPaintingAtOnceDrawTheSamePixels) {
    const auto paint = [] {
        OffscreenCanvas c = make_canvas(160, 60);
        c.clear(kWhite);
        c.fill_rounded_rect({{2, 2}, {156, 56}}, 8, Rgba{0.9f, 0.9f, 0.95f, 1});
        CanvasTextLayout layout("Parallel painting of wrapped words", dejavu(13), 140, kBlack,
                                {CanvasTextRange{9, 17, kBlue, true}});
        c.draw_text(layout, {8, 6});
        std::vector<std::uint8_t> bytes(c.pixels().begin(), c.pixels().end());
        return bytes;
    };
    const std::vector<std::uint8_t> reference = on_worker(paint);
    std::vector<std::vector<std::uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &paint] {
            for (int round = 0; round < 5; ++round)
                result = paint();
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_TRUE(result == reference);
}

// A layout made on a thread that has ended is measured and drawn on another one as it is on its
// own thread (font engines are per thread and end with theirs).
TEST(OffscreenCanvas, ALayoutOutlivesTheThreadThatMadeIt) {
    const auto draw = [](const CanvasTextLayout& layout) {
        OffscreenCanvas c = make_canvas(220, 60);
        c.clear(kWhite);
        c.draw_text(layout, {4, 4});
        return std::vector<std::uint8_t>(c.pixels().begin(), c.pixels().end());
    };
    const auto make = [] {
        return CanvasTextLayout("made elsewhere, drawn here \xE4\xB8\xAD", dejavu(15), 200, kBlack,
                                {CanvasTextRange{0, 4, kRed, true}});
    };
    const std::vector<std::uint8_t> at_home = on_worker([&] { return draw(make()); });
    const CanvasTextLayout orphan = on_worker(make);
    const std::vector<std::uint8_t> elsewhere = on_worker([&] { return draw(orphan); });
    EXPECT_TRUE(elsewhere == at_home);
    EXPECT_TRUE(draw(orphan) == at_home);
    EXPECT_EQ(orphan.character_at({1, orphan.lines()[0].bounds.center().y}), 0u);
}

}  // namespace
}  // namespace qm::uikit::offscreen_canvas_test
