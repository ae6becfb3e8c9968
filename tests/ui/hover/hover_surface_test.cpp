// The hover popup's pixels, painted on a worker thread as the popup's own thread paints them:
// the card and its shadow, the picture, the text (plain and with links) where the layout says,
// the scroll indicator, the link layout record that clicks are tested against, and the measuring
// that sizes the popup.
#include "ui/native_popup/hover_surface.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/utf.h"
#include "tests/support/bgra_pixels.h"
#include "tests/support/test_root.h"
#include "uikit/offscreen_canvas.h"

namespace qm::hover_surface_test {
namespace {

template <class F>
void on_worker(F work) {
    std::thread thread(work);
    thread.join();
}

using Px = test::BgraPixel;

Px px_at(const HoverSurfacePixels& pixels, int x, int y) {
    return test::bgra_pixel_at(pixels.bytes, pixels.stride, x, y);
}

Px px_in(const std::vector<std::uint8_t>& bytes, int width, int x, int y) {
    return test::bgra_pixel_at(bytes, static_cast<std::size_t>(width) * 4, x, y);
}

Px grey(int level) {
    return {level, level, level, 255};
}

// Pixels that are not the card's fill: text, picture, indicator.
struct Box {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < left; }
};

Box box_of(const HoverSurfacePixels& pixels, const std::function<bool(Px)>& pick, int x0 = 0,
           int y0 = 0, int x1 = -1, int y1 = -1) {
    Box box;
    x1 = x1 < 0 ? pixels.width : x1;
    y1 = y1 < 0 ? pixels.height : y1;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!pick(px_at(pixels, x, y)))
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

bool is_ink(Px p) {
    return p.a == 255 && p.r < 180;  // darker than the light card (250)
}

// A solid picture of one colour, opaque BGRA.
std::vector<std::uint8_t> solid_frame(int width, int height, Px color) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = static_cast<std::uint8_t>(color.b);
        bytes[i + 1] = static_cast<std::uint8_t>(color.g);
        bytes[i + 2] = static_cast<std::uint8_t>(color.r);
        bytes[i + 3] = 255;
    }
    return bytes;
}

// The card as its rule describes it, pixel by pixel, without the solid-interior shortcut.
Px reference_background(int n, int h, double s, bool dark, int x, int y) {
    const double m = std::max(std::ceil(8 * s), 1.0);
    if (n <= 2 * m || h <= 2 * m)
        return {};
    const HoverCardColors c = hover_card_colors(dark);
    const double hw = (n - 2 * m) / 2;
    const double hh = (h - 2 * m) / 2;
    const double r = std::min({8 * s, hw, hh});
    const double qx = std::abs(x + 0.5 - n / 2.0) - hw + r;
    const double qy = std::abs(y + 0.5 - h / 2.0) - hh + r;
    const double d =
        std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
    const double a = std::clamp(0.5 - d, 0.0, 1.0);
    const double k = 1 - std::min(std::max(d, 0.0) / std::max(m - 0.5, 0.5), 1.0);
    const double alpha =
        std::min(std::round((a + c.shadow_peak * k * k * k * (1 - a)) * 255), 255.0);
    const double f = std::clamp(0.5 - (s + d), 0.0, 1.0);
    const double b = std::max(a - f, 0.0);
    const auto ch = [&](double border) {
        return static_cast<int>(std::min({std::round(f * c.fill.r + b * border), 255.0, alpha}));
    };
    return {ch(c.border.b), ch(c.border.g), ch(c.border.r), static_cast<int>(alpha)};
}

TEST(HoverSurface, BackgroundIsTheRoundedCardWithBorderAndShadow) {
    struct Case {
        int width;
        int height;
        double scale;
        bool dark;
    };
    for (const Case& c : {Case{120, 80, 1, false}, Case{97, 61, 1.5, true},
                          Case{200, 150, 2, false}, Case{40, 40, 1.25, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " @" +
                     std::to_string(c.scale));
        const auto bytes = render_hover_background(c.width, c.height, c.scale, c.dark);
        ASSERT_EQ(bytes.size(), std::size_t(c.width) * c.height * 4);
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Px got = px_in(bytes, c.width, x, y);
                const Px want = reference_background(c.width, c.height, c.scale, c.dark, x, y);
                if (!(got == want) && mismatches++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << got << " != " << want;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(HoverSurface, BackgroundRegionsPerTheme) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const HoverCardColors colors = hover_card_colors(dark);
        const auto bytes = render_hover_background(100, 60, 1, dark);
        EXPECT_EQ(px_in(bytes, 100, 0, 0), Px{});                   // window corner: transparent
        EXPECT_EQ(px_in(bytes, 100, 50, 30), grey(colors.fill.r));  // card inside
        // The card's top edge row (y = 8) is the border, the row above it shadow only.
        const Px edge = px_in(bytes, 100, 50, 8);
        EXPECT_EQ(edge, (Px{colors.border.b, colors.border.g, colors.border.r, 255}));
        const Px shadow = px_in(bytes, 100, 50, 7);
        EXPECT_EQ(shadow.r, 0);
        EXPECT_GT(shadow.a, 0);
        EXPECT_LE(shadow.a, std::lround(colors.shadow_peak * 255));
        EXPECT_EQ(px_in(bytes, 100, 50, 0).a, 0);
    }
    EXPECT_EQ(hover_card_colors(false).fill, (HoverRgb{250, 250, 250}));
    EXPECT_EQ(hover_card_colors(true).fill, (HoverRgb{27, 27, 27}));
}

TEST(HoverSurface, MarginsAndTheCardAtTheirEdges) {
    EXPECT_EQ(hover_card_margin(1), 8);
    EXPECT_EQ(hover_card_margin(1.5), 12);
    EXPECT_EQ(hover_card_margin(1.01), 9);
    EXPECT_EQ(hover_card_margin(0), 8);
    EXPECT_EQ(hover_card_margin(std::nan("")), 8);
    EXPECT_EQ(hover_card_margin(0.05), 1);
    // 16 x 16 at scale 1: no room for a card inside two margins of 8.
    const auto small = render_hover_background(16, 16, 1, false);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0; }));
    // Scale 1.5: the card starts at 12 with a border 1.5 pixels wide (one full pixel, then half
    // border, half fill).
    const auto wide = render_hover_background(100, 100, 1.5, false);
    const HoverCardColors c = hover_card_colors(false);
    EXPECT_EQ(px_in(wide, 100, 50, 12), (Px{c.border.b, c.border.g, c.border.r, 255}));
    const Px half = px_in(wide, 100, 50, 13);
    EXPECT_EQ(half.r, static_cast<int>(std::round(0.5 * 250 + 0.5 * c.border.r)));
    EXPECT_EQ(px_in(wide, 100, 50, 14), grey(250));
}

TEST(HoverSurface, PillBlendsARoundedThumbOverThePixels) {
    const int w = 20;
    const int h = 40;
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 0);
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;  // opaque black
    fill_hover_pill(pixels, w, h, std::size_t(w) * 4, HoverRectF{6, 5, 10, 35},
                    HoverRgb{200, 100, 0}, 0.5);
    EXPECT_EQ(px_in(pixels, w, 8, 20), (Px{0, 50, 100, 255}));  // half of the colour over black
    EXPECT_EQ(px_in(pixels, w, 8, 2), (Px{0, 0, 0, 255}));      // outside the rectangle
    // The ends are round: the corner pixel of the rectangle is barely covered.
    EXPECT_LT(px_in(pixels, w, 6, 5).r, px_in(pixels, w, 8, 5).r);
    // Nothing happens at opacity 0, or for an empty rectangle.
    std::vector<std::uint8_t> before = pixels;
    fill_hover_pill(pixels, w, h, std::size_t(w) * 4, HoverRectF{0, 0, 20, 40}, {255, 255, 255}, 0);
    fill_hover_pill(pixels, w, h, std::size_t(w) * 4, HoverRectF{5, 5, 5, 30}, {255, 255, 255}, 1);
    // A rectangle partly outside the pixels is clipped.
    fill_hover_pill(pixels, w, h, std::size_t(w) * 4, HoverRectF{-10, -10, 2, 50}, {255, 255, 255},
                    0);
    EXPECT_EQ(pixels, before);
    fill_hover_pill(pixels, w, h, std::size_t(w) * 4, HoverRectF{-10, 10, 30, 20}, {255, 255, 255},
                    1);
    EXPECT_EQ(px_in(pixels, w, 0, 15), (Px{255, 255, 255, 255}));
}

TEST(HoverSurface, ScrollIndicatorFadesInStaysAndFadesOut) {
    const std::vector<std::pair<double, double>> cases = {
        {0, 0},    {45, 0.5}, {90, 1}, {500, 1},      {899.9, 1}, {1020, 0.5},
        {1140, 0}, {5000, 0}, {-5, 0}, {INFINITY, 0}, {NAN, 0}};
    for (auto [t, opacity] : cases)
        EXPECT_NEAR(hover_scroll_indicator_opacity(t), opacity, 1e-9) << t;
}

// One paint on a worker thread; the pixels are copied out for the test's thread.
struct Painted {
    Expected<bool, std::string> result = false;
    std::vector<std::uint8_t> bytes;
    HoverSurfacePixels pixels;
};

Painted paint(HoverSurface& surface, int width, int height, const HoverPaintRequest& request) {
    Painted out;
    on_worker([&] { out.result = paint_hover_surface(surface, width, height, request); });
    const HoverSurfacePixels p = surface.pixels();
    out.bytes.assign(p.bytes.begin(), p.bytes.end());
    out.pixels = HoverSurfacePixels{p.width, p.height, p.stride, out.bytes};
    return out;
}

HoverPaintRequest text_request(const std::u16string& text, int inset = 18) {
    HoverPaintRequest r;
    r.text = text;
    r.inset = inset;
    r.generation = 7;
    return r;
}

TEST(HoverSurface, TextOnlyIsDrawnInsideTheInsetFromTheTop) {
    HoverSurface surface;
    const std::u16string text = u"Plain preview text";
    const HoverPaintRequest request = text_request(text);
    const Painted painted = paint(surface, 240, 60, request);
    ASSERT_TRUE(painted.result.has_value()) << painted.result.error();
    EXPECT_TRUE(*painted.result);
    const Box ink = box_of(painted.pixels, is_ink);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 18);
    EXPECT_LT(ink.left, 22);
    EXPECT_GE(ink.top, 18);
    EXPECT_LT(ink.top, 26);
    EXPECT_LE(ink.bottom, 60 - 18);
    // The text colour of the theme is drawn (0x1C grey at the darkest).
    const Px darkest = [&] {
        Px best = grey(255);
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int x = ink.left; x < ink.right; ++x)
                if (px_at(painted.pixels, x, y).r < best.r)
                    best = px_at(painted.pixels, x, y);
        return best;
    }();
    EXPECT_LE(std::abs(darkest.r - 0x1C), 12) << darkest;
    EXPECT_EQ(px_at(painted.pixels, 0, 0), Px{});  // outside the card
    // Plain text draws no link layout.
    EXPECT_EQ(surface.staged_layout(), std::nullopt);

    // Scrolled by 10 the text moves up by 10 and is cut at the inset.
    HoverPaintRequest scrolled = request;
    scrolled.scroll_offset = 10;
    scrolled.scroll_range = 20;
    const Painted moved = paint(surface, 240, 60, scrolled);
    const Box moved_ink = box_of(moved.pixels, is_ink);
    ASSERT_FALSE(moved_ink.empty());
    EXPECT_GE(moved_ink.top, 18);
    EXPECT_EQ(moved_ink.bottom, ink.bottom - 10);
}

TEST(HoverSurface, LongTextIsCutAtTheInsetRectangle) {
    HoverSurface surface;
    std::u16string text;
    for (int i = 0; i < 40; ++i)
        text += u"many words in many lines ";
    const HoverPaintRequest request = text_request(text);
    const Painted painted = paint(surface, 200, 120, request);
    ASSERT_TRUE(painted.result.has_value());
    const Box ink = box_of(painted.pixels, is_ink);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.top, 18);
    EXPECT_GE(ink.bottom, 120 - 18 - 3);  // text runs down to the inset...
    EXPECT_LE(ink.bottom, 120 - 18);      // ...and not past it
    EXPECT_LE(ink.right, 200 - 18);
    // Below the inset the card's fill is untouched.
    for (int x = 20; x < 180; ++x)
        ASSERT_EQ(px_at(painted.pixels, x, 120 - 17), grey(250)) << x;
}

TEST(HoverSurface, PictureOnlyIsCentredAtTheTop) {
    HoverSurface surface;
    const auto frame = solid_frame(4, 3, Px{200, 40, 10, 255});
    HoverPaintRequest request;
    request.inset = 20;
    request.frame = HoverFramePixels{4, 3, frame};
    request.image_width = 80;
    request.image_height = 60;
    const Painted painted = paint(surface, 150, 100, request);
    ASSERT_TRUE(painted.result.has_value()) << painted.result.error();
    const Box picture = box_of(painted.pixels, [](Px p) { return p.b > 150 && p.r < 60; });
    EXPECT_EQ(picture.left, (150 - 80) / 2);
    EXPECT_EQ(picture.top, 20);
    EXPECT_EQ(picture.right, 35 + 80);
    EXPECT_EQ(picture.bottom, 80);  // cut at the inset: 100 - 20
}

TEST(HoverSurface, TextUnderAPictureStartsBelowIt) {
    HoverSurface surface;
    const auto frame = solid_frame(2, 2, Px{200, 40, 10, 255});
    const std::u16string caption = u"Caption under the picture";
    HoverPaintRequest request = text_request(caption, 20);
    request.frame = HoverFramePixels{2, 2, frame};
    request.image_width = 60;
    request.image_height = 40;
    const Painted painted = paint(surface, 260, 110, request);
    ASSERT_TRUE(painted.result.has_value());
    const int text_top = 40 + 2 * 20 - 8;
    const Box ink = box_of(
        painted.pixels, [](Px p) { return p.a == 255 && p.r < 180 && p.b < 180; }, 0, 61);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.top, text_top);
    EXPECT_LT(ink.top, text_top + 8);
    EXPECT_GE(ink.left, 20);
    // The indicator never shows with a picture.
    request.scroll_range = 50;
    request.wheel_elapsed_ms = 500;
    const Painted again = paint(surface, 260, 110, request);
    EXPECT_EQ(again.bytes, painted.bytes);
}

TEST(HoverSurface, LinksAreDrawnAndHitWhereTheRecordSays) {
    HoverSurface surface;
    const std::u16string text = u"docs https://a.example/docs and https://b.example/faq";
    const HoverPaintRequest request = text_request(text);
    const Painted painted = paint(surface, 520, 60, request);
    ASSERT_TRUE(painted.result.has_value());

    ASSERT_TRUE(surface.staged_layout());
    const HoverDrawnLayout drawn = *surface.staged_layout();
    EXPECT_EQ(drawn, (HoverDrawnLayout{7, 18, 18, HoverPixelRect{18, 18, 520 - 18, 60 - 18}}));
    // Not presented yet: clicks find nothing.
    EXPECT_EQ(surface.current_layout(), std::nullopt);

    const HoverLinkTextState& state = surface.link_text();
    ASSERT_TRUE(state.layout);
    ASSERT_EQ(state.link_bytes.size(), 2u);
    const auto window_box = [&](std::size_t begin, std::size_t end) {
        const auto boxes = state.layout->layout.range_bounds(begin, end);
        return boxes.front().offset({float(drawn.origin_x), float(drawn.origin_y)});
    };
    const uikit::Bounds first = window_box(state.link_bytes[0].first, state.link_bytes[0].second);
    const uikit::Bounds second = window_box(state.link_bytes[1].first, state.link_bytes[1].second);
    const uikit::Bounds between =
        window_box(state.link_bytes[0].second + 1, state.link_bytes[1].first - 1);

    // Link colour ink lies inside the links' boxes, underline included.
    const auto bluish = [](Px p) { return p.b > p.r + 80; };
    const Box blue = box_of(painted.pixels, bluish);
    ASSERT_FALSE(blue.empty());
    EXPECT_GE(blue.left, std::floor(first.left()) - 1);
    EXPECT_LE(blue.right, std::ceil(second.right()) + 1);
    EXPECT_TRUE(
        box_of(painted.pixels, bluish, int(between.left()) + 1, 0, int(between.right()) - 1, 60)
            .empty());
    EXPECT_FALSE(
        box_of(painted.pixels, is_ink, int(between.left()), 0, int(between.right()), 60).empty());

    surface.commit_drawn_layout();
    const auto hit = [&](const uikit::Bounds& b, std::uint64_t generation = 7) {
        const uikit::Point c = b.center();
        auto link = hover_surface_link_at(surface, generation, int(c.x), int(c.y));
        return link ? link->target : std::string();
    };
    EXPECT_EQ(hit(first), "https://a.example/docs");
    EXPECT_EQ(hit(second), "https://b.example/faq");
    EXPECT_EQ(hit(between), "");
    EXPECT_EQ(hit(first, 8), "");  // another preview's generation
    // Outside the record's clip nothing is hit, even over text.
    EXPECT_EQ(hover_surface_link_at(surface, 7, 10, int(first.center().y)), std::nullopt);

    // A paint for a new generation invalidates the current record at once; the same paint
    // again keeps it.
    HoverPaintRequest same = request;
    paint(surface, 520, 60, same);
    EXPECT_EQ(surface.current_layout(), drawn);
    HoverPaintRequest next = request;
    next.generation = 8;
    paint(surface, 520, 60, next);
    EXPECT_EQ(surface.current_layout(), std::nullopt);
    EXPECT_EQ(surface.staged_layout()->generation, 8u);
    EXPECT_EQ(hit(first), "");

    // Plain text clears both records.
    surface.commit_drawn_layout();
    const std::u16string plain = u"no links";
    paint(surface, 520, 60, text_request(plain));
    EXPECT_EQ(surface.current_layout(), std::nullopt);
    EXPECT_EQ(surface.staged_layout(), std::nullopt);
}

TEST(HoverSurface, ScrollIndicatorShowsAfterAWheelTurnOnly) {
    HoverSurface surface;
    std::u16string text;
    for (int i = 0; i < 30; ++i)
        text += u"scrolling text ";
    HoverPaintRequest request = text_request(text);
    request.scroll_range = 200;
    request.scroll_offset = 0;
    const int w = 200;
    const int h = 120;
    // Track: x from 200 - 8 - 3 - 4 to 200 - 8 - 3, rows from 11 on.
    const auto track_changed = [&](const Painted& with, const Painted& without) {
        for (int y = 0; y < h; ++y)
            for (int x = 185; x < 189; ++x)
                if (!(px_at(with.pixels, x, y) == px_at(without.pixels, x, y)))
                    return true;
        return false;
    };
    const Painted none = paint(surface, w, h, request);
    request.wheel_elapsed_ms = 0;
    const Painted at_start = paint(surface, w, h, request);
    request.wheel_elapsed_ms = 500;
    const Painted visible = paint(surface, w, h, request);
    request.wheel_elapsed_ms = 1200;
    const Painted gone = paint(surface, w, h, request);
    EXPECT_FALSE(track_changed(at_start, none));
    EXPECT_TRUE(track_changed(visible, none));
    EXPECT_FALSE(track_changed(gone, none));
    // At the top the thumb starts at the top of the track: margin + gap.
    const Box thumb = box_of(
        visible.pixels, [](Px p) { return p.a == 255 && p.r < 240; }, 186, 10, 188, h - 10);
    EXPECT_EQ(thumb.top, 11);
    // Thumb length: track 98 x viewport 84 / (84 + 200), at least 24.
    EXPECT_NEAR(thumb.bottom - thumb.top, 29, 1);
}

// A scroll range equal to the viewport gives a thumb half the track long.
TEST(HoverSurface, ScrollThumbLengthFollowsTheViewportShare) {
    HoverSurface surface;
    std::u16string text;
    for (int i = 0; i < 30; ++i)
        text += u"scrolling text ";
    HoverPaintRequest request = text_request(text);
    request.wheel_elapsed_ms = 500;
    const auto thumb_of = [&](int range, int offset) {
        request.scroll_range = range;
        request.scroll_offset = offset;
        const Painted painted = paint(surface, 200, 120, request);
        return box_of(
            painted.pixels, [](Px p) { return p.a == 255 && p.r < 240; }, 186, 10, 188, 110);
    };
    const Box half = thumb_of(84, 0);  // viewport 120 - 2 x 18
    EXPECT_NEAR(half.bottom - half.top, 49, 1);
    EXPECT_EQ(half.top, 11);
    // At the end of the range the thumb ends at the end of the track (120 - 11).
    const Box end = thumb_of(84, 84);
    EXPECT_NEAR(end.bottom, 109, 1);
    // A long text's thumb never gets shorter than 24 pixels.
    const Box shortest = thumb_of(100000, 0);
    EXPECT_NEAR(shortest.bottom - shortest.top, 24, 1);
}

// 16 x 16 at scale 1 leaves no card, yet text is drawn inside the inset rectangle, which is
// made opaque.
TEST(HoverSurface, ATinyWindowHasNoCardButStillDrawsItsText) {
    HoverSurface surface;
    const std::u16string text = u"W";
    const Painted painted = paint(surface, 16, 16, text_request(text, 2));
    ASSERT_TRUE(painted.result.has_value());
    EXPECT_EQ(px_at(painted.pixels, 0, 0), Px{});
    EXPECT_EQ(px_at(painted.pixels, 15, 15), Px{});
    const Box opaque = box_of(painted.pixels, [](Px p) { return p.a == 255; });
    EXPECT_EQ(opaque.left, 2);
    EXPECT_EQ(opaque.top, 2);
    EXPECT_EQ(opaque.right, 14);
    EXPECT_EQ(opaque.bottom, 14);
    EXPECT_FALSE(box_of(painted.pixels, [](Px p) { return p.r > 10; }).empty());
}

TEST(HoverSurface, CanvasIsKeptWhileItHoldsTheWindow) {
    HoverSurface surface;
    const std::u16string text = u"x";
    EXPECT_FALSE(*paint(surface, 0, 40, text_request(text)).result);
    EXPECT_EQ(surface.canvas_width(), 0);
    paint(surface, 200, 100, text_request(text));
    EXPECT_EQ(surface.canvas_width(), 200);
    const Painted smaller = paint(surface, 120, 80, text_request(text));
    EXPECT_EQ(surface.canvas_width(), 200);
    EXPECT_EQ(smaller.pixels.width, 120);
    EXPECT_EQ(smaller.pixels.stride, 200u * 4);
    // The smaller window's card is complete: its bottom-right corner is transparent and its
    // inside filled.
    EXPECT_EQ(px_at(smaller.pixels, 119, 79), Px{});
    EXPECT_EQ(px_at(smaller.pixels, 100, 60), grey(250));
    paint(surface, 120, 140, text_request(text));
    EXPECT_EQ(surface.canvas_height(), 140);
}

TEST(HoverSurface, AFrameWhoseBytesDoNotMatchKeepsThePreviousPixels) {
    HoverSurface surface;
    const std::u16string text = u"before";
    const Painted before = paint(surface, 100, 60, text_request(text));
    const std::vector<std::uint8_t> short_frame(10, 0);
    HoverPaintRequest request;
    request.frame = HoverFramePixels{2, 2, short_frame};
    request.image_width = 20;
    request.image_height = 20;
    const Painted after = paint(surface, 100, 60, request);
    ASSERT_FALSE(after.result.has_value());
    EXPECT_EQ(after.result.error(), "Hover frame of 2 x 2 pixels has 10 bytes");
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST(HoverSurface, MeasuresTextAsItIsDrawn) {
    HoverSurface surface;
    const int fh = 14;
    EXPECT_EQ(measure_hover_text(surface, u"", false, false, 300, fh), std::pair(fh, fh));
    // A short word: its own width, one line high, never below the font height.
    const auto word = measure_hover_text(surface, u"hi", false, false, 300, fh);
    EXPECT_GE(word.first, fh);
    EXPECT_LT(word.first, 40);
    EXPECT_GE(word.second, fh);
    EXPECT_LT(word.second, 2 * fh);
    // A long line wraps at the width limit: as wide as the limit, several lines high.
    std::u16string line;
    for (int i = 0; i < 20; ++i)
        line += u"wrapping words ";
    const auto wrapped = measure_hover_text(surface, line, false, false, 300, fh);
    EXPECT_EQ(wrapped.first, 300);
    EXPECT_GE(wrapped.second, 4 * word.second);
    // Lines end at line feeds: the widest line decides the width.
    const auto two = measure_hover_text(surface, u"short\nthe longer line", false, false, 300, fh);
    const auto longer = measure_hover_text(surface, u"the longer line", false, false, 300, fh);
    EXPECT_EQ(two.first, longer.first);
    EXPECT_EQ(two.second, 2 * longer.second);
    // A text with links measures with the link layout, which painting then reuses.
    const std::u16string linked = u"see https://a.example/page for more";
    const auto link_size = measure_hover_text(surface, linked, false, false, 300, fh);
    ASSERT_TRUE(surface.link_text().layout);
    EXPECT_EQ(surface.link_text().layout->width, link_size.first);
    const uikit::CanvasTextLayout* measured_layout = &surface.link_text().layout->layout;
    HoverPaintRequest request = text_request(linked);
    request.generation = 1;
    const int chrome = 2 * 18;
    paint(surface, link_size.first + chrome, link_size.second + chrome, request);
    EXPECT_EQ(&surface.link_text().layout->layout, measured_layout);
    EXPECT_EQ(surface.staged_layout()->clip.bottom, link_size.second + 18);

    // Captions: empty is nothing; otherwise wrapped within the width.
    EXPECT_EQ(measure_hover_caption(surface, u"", false, false, 300, fh), std::pair(0, 0));
    const auto caption = measure_hover_caption(surface, line, false, false, 300, fh);
    ASSERT_TRUE(caption);
    EXPECT_LE(caption->first, 300);
    EXPECT_EQ(caption->second, wrapped.second);
    EXPECT_EQ(measure_hover_caption(surface, u"x", false, false, 0, fh), std::nullopt);
}

// A line that fits is measured wide enough to stay one line where it is drawn, even where its
// last glyph reaches past its advance (the slashes and italics of paths and links).
TEST(HoverSurface, AMeasuredSingleLineIsDrawnOnOneLine) {
    HoverSurface surface;
    const int fh = 14;
    const int one_line = measure_hover_text(surface, u"x", false, false, 400, fh).second;
    for (const std::u16string text :
         {u"/tmp/hvwalk-8TdT/anim.gif", u"/tmp/hvwalk-TJxm/share/StowLark/Image/Temp/",
          u"C:\\Users\\me\\Pictures\\f/", u"see https://example.com/short/", u"wolf-fjord/",
          u"typeface ff/", u"sky/"}) {
        const auto size = measure_hover_text(surface, text, false, false, 400, fh);
        EXPECT_LT(size.first, 400) << std::string(text.begin(), text.end());
        EXPECT_EQ(size.second, one_line) << std::string(text.begin(), text.end());
    }
}

// A picture preview with a caption holding a link, dark and light, saved for a look.
TEST(HoverSurface, SavesADrawnPreview) {
    const auto folder = std::filesystem::path(test::test_root()) / "hover-surface";
    std::filesystem::create_directories(folder);
    // A picture: a diagonal gradient.
    const int fw = 64;
    const int fh = 40;
    std::vector<std::uint8_t> frame(std::size_t(fw) * fh * 4);
    for (int y = 0; y < fh; ++y) {
        for (int x = 0; x < fw; ++x) {
            std::uint8_t* p = &frame[(std::size_t(y) * fw + x) * 4];
            p[0] = static_cast<std::uint8_t>(255 * x / fw);
            p[1] = static_cast<std::uint8_t>(120);
            p[2] = static_cast<std::uint8_t>(255 * y / fh);
            p[3] = 255;
        }
    }
    const std::u16string caption =
        u"Screenshot from https://example.com/gallery/42 \u2014 \u622a\u56fe with a caption long "
        u"enough to wrap";
    for (const bool dark : {false, true}) {
        HoverSurface surface;
        const int inset = 20;
        const auto size = measure_hover_caption(surface, caption, false, dark, 280, 14);
        ASSERT_TRUE(size);
        const int width = std::max(size->first, 256) + 2 * inset;
        const int height = 160 + size->second + 12 + 2 * inset;
        HoverPaintRequest request = text_request(caption, inset);
        request.dark = dark;
        request.frame = HoverFramePixels{fw, fh, frame};
        request.image_width = 256;
        request.image_height = 160;
        const Painted painted = paint(surface, width, height, request);
        ASSERT_TRUE(painted.result.has_value()) << painted.result.error();
        ASSERT_TRUE(surface.staged_layout());

        auto canvas = uikit::OffscreenCanvas::create(width, height);
        ASSERT_TRUE(canvas.has_value());
        std::vector<std::uint8_t> packed;
        for (int y = 0; y < height; ++y) {
            const auto row = painted.bytes.begin() + std::ptrdiff_t(y) * painted.pixels.stride;
            packed.insert(packed.end(), row, row + std::ptrdiff_t(width) * 4);
        }
        ASSERT_TRUE(canvas
                        ->draw_picture({{0, 0}, {float(width), float(height)}},
                                       uikit::BgraPixels{width, height, packed})
                        .has_value());
        const auto saved = canvas->save_png(
            (folder / (dark ? "picture-caption-link-dark.png" : "picture-caption-link-light.png"))
                .string());
        ASSERT_TRUE(saved.has_value()) << saved.error();
    }
}

}  // namespace
}  // namespace qm::hover_surface_test
