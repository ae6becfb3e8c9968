// The highlight card: the subdivision of its gradient's stop intervals, and the card painted
// into an offscreen window, read back as the scene's primitives (fills, bands, ring, top
// highlights) and as pixels whose colours follow the tilted gradient.
#include "ui/quick_paste/highlight_card.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_root.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/quick_paste/overlay_colors.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/scene.h"

namespace qm {
namespace {

using uikit::Hsla;
using uikit::Rgba;

// Unit vector of the 165 degree gradient with y pointing down: (sin 165, -cos 165). The gradient
// runs mostly downwards and a little to the right. It has to match the angle that the paint test
// expects of the fill.
constexpr float kCardTestDirX = 0.25881907f;
constexpr float kCardTestDirY = 0.9659258f;

// Hues are fractions of a full turn, so 0, 1/3 and 2/3 at full saturation and half lightness are
// pure red, green and blue.
const Hsla kCardRed{0, 1, 0.5f, 1};
const Hsla kCardGreen{1.0f / 3, 1, 0.5f, 1};
const Hsla kCardBlue{2.0f / 3, 1, 0.5f, 1};

// Compares channel by channel, alpha included; a difference equal to the tolerance still passes.
bool card_rgba_close(Rgba a, Rgba b, float tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// The fills and the ring all differ, so a part painted with the wrong field fails its comparison.
// Both top highlights are white (lightness 1) and differ in alpha only, 0.5 against 1.
HighlightCardStyle card_style(float intensity) {
    HighlightCardStyle style;
    style.rest_fill = {0.6f, 0.2f, 0.9f, 1};
    style.gradient_start = kCardRed;
    style.gradient_mid = kCardGreen;
    style.gradient_end = kCardBlue;
    style.ring = {0.1f, 0.5f, 0.3f, 1};
    style.top_highlight_rest = {0, 0, 1, 0.5f};
    style.top_highlight_active = {0, 0, 1, 1};
    style.intensity = intensity;
    return style;
}

// The card's own gradient parameter over the card box `box`.
float card_t(uikit::Bounds box, uikit::Point p) {
    // The extent of the box along the direction, which makes the parameter 0 at the top-left
    // corner and 1 at the bottom-right one. For a 202 x 62 box it is 52.3 + 59.9 = 112.2, and the
    // top-left corner lies 56.1 before the centre: -0.5 + 0.5 = 0.
    const float length = box.size.width * kCardTestDirX + box.size.height * kCardTestDirY;
    const float cx = box.origin.x + box.size.width / 2;
    const float cy = box.origin.y + box.size.height / 2;
    return ((p.x - cx) * kCardTestDirX + (p.y - cy) * kCardTestDirY) / length + 0.5f;
}

// The stops of a gradient fill in order: first, those between, last.
std::vector<uikit::ColorStop> gradient_stops(const uikit::Background& fill) {
    // Neighbouring bands share a stop, so n bands give n + 1 entries; a plain two-stop gradient
    // has nothing between.
    std::vector<uikit::ColorStop> stops{fill.from};
    stops.insert(stops.end(), fill.between.begin(), fill.between.end());
    stops.push_back(fill.to);
    return stops;
}

// ----- subdivision

// Contiguous and in order from `start` to `end`, each segment starting with the colour the one
// before ended with.
void expect_contiguous(const std::vector<GradientSegment>& segments, Hsla from, Hsla to,
                       float start, float end) {
    // A fatal failure leaves only this helper, not the test that called it, so callers check the
    // size themselves before they index.
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().from, from);
    EXPECT_EQ(segments.back().to, to);
    // Exact comparison on purpose: the outer ends must be the very floats passed in, and below,
    // each inner boundary must be the same float on both sides, or neighbouring bands would leave
    // a gap or overlap.
    EXPECT_EQ(segments.front().start, start);
    EXPECT_EQ(segments.back().end, end);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_LT(segments[i].start, segments[i].end) << i;
        if (i > 0) {
            EXPECT_EQ(segments[i].start, segments[i - 1].end) << i;
            EXPECT_EQ(segments[i].from, segments[i - 1].to) << i;
        }
    }
}

TEST(HighlightCardSegments, EqualAlphaOrEqualColourIsNeverSplit) {
    struct Case {
        Hsla from, to;
    };
    const Case cases[] = {
        {kCardRed, kCardBlue},                                // opaque, colour changes
        {{0, 1, 0.5f, 0.3f}, {0.66f, 1, 0.5f, 0.3f}},         // equal alpha, colour changes
        {{0, 1, 0.5f, 1}, {0, 1, 0.5f, 0}},                   // alpha changes, colour does not
        {{0.2f, 0.3f, 0.4f, 0.95f}, {0.21f, 0.3f, 0.4f, 1}},  // both change a little
    };
    for (const Case& c : cases) {
        std::vector<GradientSegment> out;
        subdivide_gradient_segment(c.from, c.to, 0, out, 0.55f, 1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], (GradientSegment{c.from, c.to, 0.55f, 1}));
    }
}

TEST(HighlightCardSegments, AlphaAndColourChangeHalvesDownToTheDepthLimit) {
    // Opaque red to transparent blue: the half toward red mixes in nothing (blue has no weight
    // at its end), so only the half at the transparent end keeps splitting, eight times.
    const Hsla clear_blue{2.0f / 3, 1, 0.5f, 0};
    std::vector<GradientSegment> out;
    subdivide_gradient_segment(kCardRed, clear_blue, 0, out, 0, 0.55f);
    expect_contiguous(out, kCardRed, clear_blue, 0, 0.55f);
    // Each of the eight halvings leaves one finished half and passes the other on; the last one
    // finishes both, so 8 + 1 segments.
    ASSERT_EQ(out.size(), 9u);
    // Halving a float is exact, so equality can be asked for here; the narrow segments further on
    // are differences of boundaries and need a tolerance.
    EXPECT_EQ(out[0].end, 0.55f / 2);
    EXPECT_EQ(out[0].to, blend_hsla_colors(kCardRed, clear_blue, 0.5f));
    // The last halving makes two segments of equal width, 0.55 / 2^8, about 0.0021, so the last
    // and the one before it are both checked.
    EXPECT_NEAR(out.back().end - out.back().start, 0.55f / 256, 1e-6f);
    EXPECT_NEAR(out[out.size() - 2].end - out[out.size() - 2].start, 0.55f / 256, 1e-6f);

    // Starting deeper leaves fewer splits: from depth 6 two more halvings, from depth 8 none.
    out.clear();
    subdivide_gradient_segment(kCardRed, clear_blue, 6, out, 0, 1);
    EXPECT_EQ(out.size(), 3u);
    out.clear();
    subdivide_gradient_segment(kCardRed, clear_blue, 8, out, 0, 1);
    EXPECT_EQ(out.size(), 1u);
}

// Eight levels of halving give at most 2^8 = 256 segments, even if both halves split every time.
TEST(HighlightCardSegments, NeverMoreThan256FromDepthZero) {
    std::size_t largest = 0;
    for (float fa : {0.0f, 0.01f, 0.5f, 1.0f}) {
        for (float fb : {0.0f, 0.02f, 0.7f, 1.0f}) {
            for (float hue : {0.0f, 0.33f, 0.5f, 0.9f}) {
                std::vector<GradientSegment> out;
                const Hsla from{hue, 1, 0.5f, fa};
                // Hue, saturation and lightness all differ from `from`, so the colour changes in
                // each of the 64 combinations; the alpha pairs include equal ones (0 and 0, 1 and
                // 1).
                const Hsla to{hue + 0.1f, 0.2f, 0.9f, fb};
                subdivide_gradient_segment(from, to, 0, out, 0.2f, 0.7f);
                expect_contiguous(out, from, to, 0.2f, 0.7f);
                largest = std::max(largest, out.size());
            }
        }
    }
    EXPECT_LE(largest, 256u);
    // Keeps the upper bound meaningful: it would also hold if nothing was ever split.
    EXPECT_GT(largest, 1u);
}

// ----- painting

class HighlightCardPaintTest : public uikit::test_support::ViewWindowTest {
protected:
    // Draws a window whose one canvas paints the card for `bounds` (window coordinates).
    std::vector<uikit::Primitive> paint(const HighlightCardStyle& style, uikit::Bounds bounds,
                                        uikit::Size window_size = {320, 160}) {
        // The view's callbacks run during the draw, so they hold copies of the style and the
        // bounds instead of references to the arguments.
        open_view(
            [style, bounds](uikit::Window&, uikit::App&) -> uikit::AnyElement {
                // The canvas fills the window and ignores the bounds it is handed. The card goes
                // to the captured bounds instead, which lets a test use sizes that layout would
                // not produce, such as negative ones.
                auto card = uikit::canvas(
                    [](uikit::Bounds, uikit::Window&, uikit::App&) {},
                    [style, bounds](uikit::Bounds, uikit::Window& window, uikit::App&) {
                        paint_highlight_card(style, bounds, window);
                    });
                card.size_full();
                // The white background is the scene's first primitive, the one skipped below. It
                // also gives translucent colours a known backdrop in the pixel tests.
                return uikit::div().size_full().bg(uikit::rgb(0xffffff)).child(std::move(card));
            },
            window_size);
        // The scene is filled by drawing, so this has to come before the primitives are read.
        draw_window();
        return with_window([](uikit::Window& window) {
            const auto primitives = window.scene().primitives();
            // Past the window's own background.
            return std::vector<uikit::Primitive>(primitives.begin() + 1, primitives.end());
        });
    }

    // Keeps scene order but leaves out paths, so an index here counts quads only: with a gradient
    // fill between base and ring, the ring is primitive 2 but quad 1.
    static std::vector<uikit::PaintQuad> quads(const std::vector<uikit::Primitive>& primitives) {
        std::vector<uikit::PaintQuad> out;
        for (const auto& p : primitives) {
            if (const auto* q = std::get_if<uikit::QuadPrimitive>(&p))
                out.push_back(q->quad);
        }
        return out;
    }
    static std::vector<uikit::PathPrimitive> paths(
        const std::vector<uikit::Primitive>& primitives) {
        std::vector<uikit::PathPrimitive> out;
        for (const auto& p : primitives) {
            if (const auto* q = std::get_if<uikit::PathPrimitive>(&p))
                out.push_back(*q);
        }
        return out;
    }
};

// The element's bounds, and below them the card box: the same rectangle grown by 1 px on each
// side, 40 - 1 = 39 and 200 + 2 = 202. The ring occupies that extra pixel.
const uikit::Bounds kCardBounds{{40, 30}, {200, 60}};
const uikit::Bounds kCardBox{{39, 29}, {202, 62}};

// The ring is a border without a fill. Its radius of 10 is the top highlight's 9 plus the 1 px by
// which the card box is larger, which keeps the two curves concentric.
void expect_ring(const uikit::PaintQuad& quad, const HighlightCardStyle& style) {
    EXPECT_EQ(quad.bounds, kCardBox);
    EXPECT_EQ(quad.corner_radii, uikit::Corners<float>::all(10));
    EXPECT_TRUE(quad.background.is_transparent());
    EXPECT_EQ(quad.border_widths, uikit::Edges<float>::all(1));
    EXPECT_EQ(quad.border_color, Rgba(style.ring));
}

// The highlight lies on the element's bounds, inside the ring, with a border on the top edge only.
// `share` scales the colour's own alpha: the rest highlight at share 0.04 is painted with 0.5 x
// 0.04 = 0.02.
void expect_top_highlight(const uikit::PaintQuad& quad, Hsla color, float share) {
    EXPECT_EQ(quad.bounds, kCardBounds);
    EXPECT_EQ(quad.corner_radii, uikit::Corners<float>::all(9));
    EXPECT_TRUE(quad.background.is_transparent());
    EXPECT_EQ(quad.border_widths, (uikit::Edges<float>{1, 0, 0, 0}));
    Rgba expected = color;
    expected.a = color.a * share;
    EXPECT_TRUE(card_rgba_close(quad.border_color, expected, 1e-6f));
}

TEST_F(HighlightCardPaintTest, AtRestOneFlatCardRingAndFaintRestHighlight) {
    const HighlightCardStyle style = card_style(0);
    const auto primitives = paint(style, kCardBounds);
    EXPECT_TRUE(paths(primitives).empty());
    const auto q = quads(primitives);
    // The active highlight at alpha 0 leaves nothing in the scene.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].bounds, kCardBox);
    EXPECT_EQ(q[0].corner_radii, uikit::Corners<float>::all(10));
    EXPECT_EQ(q[0].background, uikit::solid_background(style.rest_fill));
    EXPECT_EQ(q[0].border_widths, uikit::Edges<float>{});
    expect_ring(q[1], style);
    expect_top_highlight(q[2], style.top_highlight_rest, 0.04f);
}

TEST_F(HighlightCardPaintTest, EmphasisedWithOpaqueStopsBaseTwoBandsRingAndActiveHighlight) {
    const HighlightCardStyle style = card_style(1);
    const auto primitives = paint(style, kCardBounds);
    // Base, the gradient fill, ring, active highlight (the rest highlight is at alpha 0).
    ASSERT_EQ(primitives.size(), 4u);
    // The order matters: the base must lie under the gradient, and the ring and highlight above
    // both.
    EXPECT_TRUE(std::holds_alternative<uikit::QuadPrimitive>(primitives[0]));
    EXPECT_TRUE(std::holds_alternative<uikit::PathPrimitive>(primitives[1]));
    const auto q = quads(primitives);
    ASSERT_EQ(q.size(), 3u);
    // Under opaque stops the base takes the middle stop's colour; rest_fill is used only at rest.
    EXPECT_EQ(q[0].background, uikit::solid_background(style.gradient_mid));
    EXPECT_EQ(q[0].bounds, kCardBox);
    EXPECT_EQ(q[0].corner_radii, uikit::Corners<float>::all(10));
    expect_ring(q[1], style);
    expect_top_highlight(q[2], style.top_highlight_active, 0.24f);

    // A copy, because the vector returned by paths() is gone at the end of this statement; a
    // reference would dangle.
    const auto fill = paths(primitives).front();
    // The outline covers the card box and starts where the top edge leaves the top-left arc.
    const uikit::Bounds outline = fill.path.bounds();
    EXPECT_NEAR(outline.left(), kCardBox.left(), 1e-3f);
    EXPECT_NEAR(outline.top(), kCardBox.top(), 1e-3f);
    EXPECT_NEAR(outline.right(), kCardBox.right(), 1e-3f);
    EXPECT_NEAR(outline.bottom(), kCardBox.bottom(), 1e-3f);
    const uikit::PathVerb& start = fill.path.verbs().front();
    EXPECT_EQ(start.kind, uikit::PathVerb::Kind::MoveTo);
    EXPECT_EQ(start.to, (uikit::Point{kCardBox.left() + 10, kCardBox.top()}));
    // 4 edges and 4 x 8 arcs, then the close.
    EXPECT_EQ(fill.path.verbs().size(), 1u + 36u + 1u);

    // Opaque stops: two bands, 0..0.55 and 0.55..1, so three stops; over the card box the
    // stops' positions are the card's own parameter.
    EXPECT_EQ(fill.background.kind, uikit::Background::Kind::LinearGradient);
    EXPECT_FLOAT_EQ(fill.background.angle, 165);
    const auto stops = gradient_stops(fill.background);
    ASSERT_EQ(stops.size(), 3u);
    // The middle stop sits at 0.55, not halfway. Colours are compared exactly, positions with a
    // tolerance because they are computed.
    const std::pair<Hsla, float> expected[] = {{kCardRed, 0}, {kCardGreen, 0.55f}, {kCardBlue, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stops[i].color, Rgba(expected[i].first)) << i;
        EXPECT_NEAR(stops[i].position, expected[i].second, 1e-4f) << i;
    }
}

TEST_F(HighlightCardPaintTest, HighlightsCrossFadeAndClampWithTheIntensity) {
    struct Case {
        float intensity;
        float rest_share;
        float active_share;
    };
    // The shares follow 0.04 x (1 - intensity) at rest and 0.24 x intensity when active, each
    // clamped to 0..1. Intensity 0.5 gives 0.02 and 0.12; 5 gives -0.16 and 1.2, so 0 and 1; -0.5
    // gives 0.06 and -0.12, so 0.06 and 0.
    const Case cases[] = {{0.5f, 0.02f, 0.12f}, {2, 0, 0.48f}, {5, 0, 1}, {-0.5f, 0.06f, 0}};
    for (const Case& c : cases) {
        // Names the intensity in failures raised inside expect_top_highlight, which does not know
        // the case.
        SCOPED_TRACE(c.intensity);
        const HighlightCardStyle style = card_style(c.intensity);
        const auto primitives = paint(style, kCardBounds);
        // The gradient is drawn for any intensity other than 0.
        EXPECT_EQ(paths(primitives).size(), 1u);
        std::vector<uikit::PaintQuad> highlights;
        for (const auto& quad : quads(primitives)) {
            // A border on the top edge alone tells the highlights from the ring, which has all
            // four, and from the base, which has none.
            if (quad.border_widths == uikit::Edges<float>{1, 0, 0, 0})
                highlights.push_back(quad);
        }
        // A highlight whose share is 0 adds no quad, so this counts the positive shares: two at
        // 0.5, one in the other cases.
        const std::size_t expected = (c.rest_share > 0) + (c.active_share > 0);
        ASSERT_EQ(highlights.size(), expected);
        // The rest highlight comes first when both are there, so the index moves on only after it
        // was checked.
        std::size_t at = 0;
        if (c.rest_share > 0)
            expect_top_highlight(highlights[at++], style.top_highlight_rest, c.rest_share);
        if (c.active_share > 0)
            expect_top_highlight(highlights[at], style.top_highlight_active, c.active_share);
    }
}

TEST_F(HighlightCardPaintTest, TranslucentStopsHaveNoBaseAndFinerBands) {
    HighlightCardStyle style = card_style(1);
    style.gradient_start = {0, 1, 0.5f, 0};  // transparent red
    const auto primitives = paint(style, kCardBounds);
    const auto q = quads(primitives);
    // No base fill: the first quad is the ring.
    ASSERT_FALSE(q.empty());
    expect_ring(q[0], style);
    std::vector<GradientSegment> segments;
    // Segments are appended, so the two calls fill one list in gradient order. The second interval
    // has opaque ends and stays whole; the extra segments come from the first, where alpha and
    // colour both change.
    subdivide_gradient_segment(style.gradient_start, style.gradient_mid, 0, segments, 0, 0.55f);
    subdivide_gradient_segment(style.gradient_mid, style.gradient_end, 0, segments, 0.55f, 1);
    ASSERT_GT(segments.size(), 2u);
    const auto fills = paths(primitives);
    ASSERT_EQ(fills.size(), 1u);
    const auto stops = gradient_stops(fills[0].background);
    // One path carries all the bands: n segments with shared ends make n + 1 stops.
    ASSERT_EQ(stops.size(), segments.size() + 1);
    EXPECT_EQ(stops[0].color, Rgba(segments[0].from));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(stops[i + 1].color, Rgba(segments[i].to)) << i;
        EXPECT_NEAR(stops[i + 1].position, segments[i].end, 1e-4f) << i;
        EXPECT_LT(stops[i].position, stops[i + 1].position) << i;
    }
}

TEST_F(HighlightCardPaintTest, LowElementGetsASmallerOutlineRadiusOnly) {
    const HighlightCardStyle style = card_style(1);
    const uikit::Bounds low{{40, 30}, {100, 4}};
    // Grown by 1 px per side the box is only 6 px high, so an outline corner can be at most 6 / 2
    // = 3 px. The quads keep the radius of 10 they were given.
    const uikit::Bounds box{{39, 29}, {102, 6}};
    const auto primitives = paint(style, low);
    const auto q = quads(primitives);
    ASSERT_GE(q.size(), 2u);
    EXPECT_EQ(q[0].bounds, box);
    EXPECT_EQ(q[0].corner_radii, uikit::Corners<float>::all(10));
    EXPECT_EQ(q[1].corner_radii, uikit::Corners<float>::all(10));
    // The outline rounds its corners with radius 3: the top edge starts 3 px in.
    const auto fills = paths(primitives);
    ASSERT_EQ(fills.size(), 1u);
    const uikit::PathVerb& first = fills[0].path.verbs().front();
    EXPECT_EQ(first.kind, uikit::PathVerb::Kind::MoveTo);
    EXPECT_FLOAT_EQ(first.to.x, box.left() + 3);
    EXPECT_FLOAT_EQ(first.to.y, box.top());
    const uikit::Bounds outline = fills[0].path.bounds();
    EXPECT_NEAR(outline.top(), box.top(), 1e-3f);
    EXPECT_NEAR(outline.bottom(), box.bottom(), 1e-3f);
}

TEST_F(HighlightCardPaintTest, CardBoxWithoutAreaKeepsRingAndHighlights) {
    // Grown by 1 px per side, the first bounds become 0 px wide (-2 + 2) and the second -1 px high
    // (-3 + 2). Neither has an area to fill, so no gradient path and no opaque base may appear.
    const HighlightCardStyle style = card_style(1);
    for (const uikit::Bounds bounds :
         {uikit::Bounds{{40, 30}, {-2, 20}}, uikit::Bounds{{40, 30}, {50, -3}}}) {
        const auto primitives = paint(style, bounds);
        EXPECT_TRUE(paths(primitives).empty());
        const auto q = quads(primitives);
        for (const auto& quad : q)
            EXPECT_TRUE(quad.background.is_transparent());
    }
}

TEST_F(HighlightCardPaintTest, PixelsFollowTheTiltedGradient) {
    const HighlightCardStyle style = card_style(1);
    (void)paint(style, kCardBounds);
    // The image is in device pixels while the card is laid out in window units, so the scale
    // factor is read along with it.
    const auto [image, scale] = with_window([](uikit::Window& window) {
        return std::pair{window.render_to_image(), window.scale_factor()};
    });
    // The picture is only for looking at: nothing reads it back, and a failed save is ignored. A
    // folder that cannot be created does throw and fails the test.
    const std::filesystem::path folder = std::filesystem::path(test::test_root()) / "quick_paste";
    std::filesystem::create_directories(folder);
    (void)image.save_png((folder / "highlight_card.png").string());

    // Mixes the RGB channels, not the hue: halfway from red to green is (0.5, 0.5, 0), where a mix
    // by hue would pass through full yellow.
    const auto lerp = [](Rgba a, Rgba b, float f) {
        return Rgba{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1};
    };
    const Rgba red = kCardRed;
    const Rgba green = kCardGreen;
    const Rgba blue = kCardBlue;
    int checked = 0;
    // The samples stay clear of the ring, the top highlight and the rounded corners, whose colours
    // are not the gradient's. The steps give 8 rows of 14 points, 112 in all.
    for (float y = kCardBounds.top() + 4; y < kCardBounds.bottom() - 3; y += 7) {
        for (float x = kCardBounds.left() + 12; x < kCardBounds.right() - 12; x += 13) {
            // The colour of a pixel belongs to its centre, half a device pixel further on in both
            // directions.
            const uikit::Point centre{x + 0.5f / scale, y + 0.5f / scale};
            const float t = card_t(kCardBox, centre);
            // Each side of the middle stop is rescaled to 0..1. At t = 0.5 the factor is 0.5 /
            // 0.55 = 0.91, so about (0.09, 0.91, 0) is expected.
            const Rgba expected =
                t < 0.55f ? lerp(red, green, t / 0.55f) : lerp(green, blue, (t - 0.55f) / 0.45f);
            const Rgba got =
                image.color_at(static_cast<int>(x * scale), static_cast<int>(y * scale));
            EXPECT_TRUE(card_rgba_close(got, expected, 8.0f / 255))
                << "at " << x << ", " << y << " t " << t << ": (" << got.r << ", " << got.g << ", "
                << got.b << ") vs (" << expected.r << ", " << expected.g << ", " << expected.b
                << ")";
            ++checked;
        }
    }
    // Without this the test would also pass if the loops visited no point.
    EXPECT_GT(checked, 50);
    // Outside the card the window's white shows.
    EXPECT_TRUE(card_rgba_close(image.color_at(5, 5), uikit::kWhite, 1.0f / 255));
}

TEST_F(HighlightCardPaintTest, TranslucentBandsMeetWithoutSeams) {
    // Soft colours of the kind the overlay uses: a faint accent fading into the row fill.
    HighlightCardStyle style = card_style(1);
    // Alpha rises from 0.05 over 0.6 to 0.9 while the colour changes as well, which is the kind of
    // interval that gets subdivided.
    style.gradient_start = {0.6f, 0.8f, 0.6f, 0.05f};
    style.gradient_mid = {0.6f, 0.5f, 0.55f, 0.6f};
    style.gradient_end = {0.62f, 0.4f, 0.4f, 0.9f};
    (void)paint(style, kCardBounds);
    const auto [image, scale] = with_window([](uikit::Window& window) {
        return std::pair{window.render_to_image(), window.scale_factor()};
    });
    const std::filesystem::path folder = std::filesystem::path(test::test_root()) / "quick_paste";
    std::filesystem::create_directories(folder);
    (void)image.save_png((folder / "highlight_card_translucent.png").string());

    // Along every row inside the card the colour changes gradually: a seam between two bands
    // would show as a jump between neighbouring pixels.
    float largest = 0;
    // Limits in device pixels, 12 units in from the sides and 3 from top and bottom, so that
    // corners, ring and highlight cause no jumps of their own.
    const int x0 = static_cast<int>((kCardBounds.left() + 12) * scale);
    const int x1 = static_cast<int>((kCardBounds.right() - 12) * scale);
    for (int y = static_cast<int>((kCardBounds.top() + 3) * scale);
         y < static_cast<int>((kCardBounds.bottom() - 3) * scale); ++y) {
        // Stops one pixel early because each step also reads the right-hand neighbour.
        for (int x = x0; x + 1 < x1; ++x) {
            const Rgba a = image.color_at(x, y);
            const Rgba b = image.color_at(x + 1, y);
            largest =
                std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    }
    // At scale 1 one pixel to the right moves t by 0.26 / 112 = 0.0023, which changes a channel by
    // about one step of 255. Four steps leave room for rounding but not for a visible seam.
    EXPECT_LE(largest, 4.0f / 255);
}

}  // namespace
}  // namespace qm
