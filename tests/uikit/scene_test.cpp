// Rasterising scenes: every primitive is rendered into a small QImage and probed pixel by pixel.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uikit/test_colors.h"
#include "uikit/detail/qt_image.h"
#include "uikit/detail/scene_render.h"
#include "uikit/image.h"
#include "uikit/scene.h"
#include "uikit/svg.h"
#include "uikit/text_system.h"

namespace qm::uikit {
namespace {

using test_support::kBlue;
using test_support::kGreen;
using test_support::kRed;

// A straight (not premultiplied) pixel, channels 0..255.
struct Pixel {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "rgba(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

QImage render(const Scene& scene, int width, int height, float scale = 1) {
    QImage image(static_cast<int>(width * scale), static_cast<int>(height * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    render_scene(scene, painter);
    painter.end();
    return image;
}

Pixel pixel_at(const QImage& image, int x, int y) {
    QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

// True when the pixel is within `tolerance` of the colour on every channel.
::testing::AssertionResult is_color(const QImage& image, int x, int y, Rgba expected,
                                    int tolerance = 3) {
    Pixel p = pixel_at(image, x, y);
    Pixel e{static_cast<int>(std::lround(expected.r * 255)),
            static_cast<int>(std::lround(expected.g * 255)),
            static_cast<int>(std::lround(expected.b * 255)),
            static_cast<int>(std::lround(expected.a * 255))};
    bool close = std::abs(p.a - e.a) <= tolerance;
    // The colour of a transparent pixel means nothing.
    if (e.a > 0) {
        close = close && std::abs(p.r - e.r) <= tolerance && std::abs(p.g - e.g) <= tolerance &&
                std::abs(p.b - e.b) <= tolerance;
    }
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << p << ", expected " << e;
}

::testing::AssertionResult is_clear(const QImage& image, int x, int y) {
    return is_color(image, x, y, kTransparent, 0);
}

Scene scene_of(std::vector<Primitive> primitives) {
    Scene scene;
    for (auto& primitive : primitives)
        scene.insert(std::move(primitive));
    return scene;
}

QuadPrimitive quad_primitive(PaintQuad paint_quad) {
    return {paint_quad, {}, 1};
}

std::shared_ptr<const RenderImage> pixels_image(std::uint32_t width, std::uint32_t height,
                                                const std::vector<std::uint32_t>& rgba) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t px : rgba) {
        bytes.push_back(static_cast<std::uint8_t>(px >> 24));
        bytes.push_back(static_cast<std::uint8_t>(px >> 16));
        bytes.push_back(static_cast<std::uint8_t>(px >> 8));
        bytes.push_back(static_cast<std::uint8_t>(px));
    }
    auto image = render_image_from_rgba(width, height, bytes);
    EXPECT_TRUE(image.has_value()) << image.error();
    return *image;
}

// ---- Quads ----------------------------------------------------------------------------------

TEST(SceneQuad, SolidFillCoversItsBoundsAndNothingElse) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        QImage image =
            render(scene_of({quad_primitive(fill({{10, 10}, {20, 20}}, kRed))}), 40, 40, scale);
        auto at = [scale](int logical) { return static_cast<int>(logical * scale); };
        EXPECT_TRUE(is_color(image, at(10), at(10), kRed));
        EXPECT_TRUE(is_color(image, at(29), at(29), kRed));
        EXPECT_TRUE(is_color(image, at(20), at(15), kRed));
        EXPECT_TRUE(is_clear(image, at(9), at(15)));
        EXPECT_TRUE(is_clear(image, at(30), at(15)));
        EXPECT_TRUE(is_clear(image, at(15), at(30)));
        EXPECT_TRUE(is_clear(image, at(5), at(5)));
    }
}

TEST(SceneQuad, RoundedCornersLeaveTheCornerPixelsEmpty) {
    PaintQuad box = fill({{0, 0}, {40, 40}}, kBlue);
    box.corner_radii = {10, 0, 10, 0};
    QImage image = render(scene_of({quad_primitive(box)}), 40, 40);
    EXPECT_TRUE(is_clear(image, 0, 0));          // top-left rounded
    EXPECT_TRUE(is_clear(image, 39, 39));        // bottom-right rounded
    EXPECT_TRUE(is_color(image, 39, 0, kBlue));  // top-right square
    EXPECT_TRUE(is_color(image, 0, 39, kBlue));  // bottom-left square
    EXPECT_TRUE(is_color(image, 20, 20, kBlue));
    EXPECT_TRUE(is_color(image, 10, 1, kBlue));  // past the arc along the top edge
}

TEST(SceneQuad, RadiiAreClampedToHalfTheSmallerSide) {
    // A 40 x 20 box asking for radius 100 becomes a pill with semicircular ends of radius 10.
    PaintQuad pill = fill({{0, 0}, {40, 20}}, kGreen);
    pill.corner_radii = Corners<float>::all(100);
    QImage image = render(scene_of({quad_primitive(pill)}), 40, 20);
    EXPECT_TRUE(is_color(image, 20, 0, kGreen));  // the straight top edge is intact
    EXPECT_TRUE(is_color(image, 20, 19, kGreen));
    EXPECT_TRUE(is_color(image, 3, 10, kGreen));  // inside the left semicircle
    EXPECT_TRUE(is_clear(image, 1, 2));           // outside it
    EXPECT_TRUE(is_clear(image, 38, 17));
}

TEST(SceneQuad, EachBorderEdgeHasItsOwnWidth) {
    // Box from 10 to 50 on both axes; borders top 2, right 4, bottom 6, left 8 in red over a
    // white fill.
    PaintQuad box = quad({{10, 10}, {40, 40}}, {}, solid_background(kWhite), {2, 4, 6, 8}, kRed);
    QImage image = render(scene_of({quad_primitive(box)}), 60, 60);
    struct Probe {
        const char* edge;
        int x;
        int y;
        Rgba expected;
    };
    const Probe probes[] = {
        {"top, outermost row", 30, 10, kRed},     {"top, innermost row", 30, 11, kRed},
        {"top, first inner row", 30, 12, kWhite}, {"right, innermost", 46, 30, kRed},
        {"right, outermost", 49, 30, kRed},       {"right, first inner", 45, 30, kWhite},
        {"bottom, innermost", 30, 44, kRed},      {"bottom, outermost", 30, 49, kRed},
        {"bottom, first inner", 30, 43, kWhite},  {"left, outermost", 10, 30, kRed},
        {"left, innermost", 17, 30, kRed},        {"left, first inner", 18, 30, kWhite},
        {"outside", 9, 30, kTransparent},         {"outside", 50, 30, kTransparent},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.edge);
        EXPECT_TRUE(is_color(image, probe.x, probe.y, probe.expected));
    }
}

// The share of the device pixel (px, py) that `box` (in device pixels) covers.
double pixel_overlap(int px, int py, double left, double top, double right, double bottom) {
    double w = std::max(0.0, std::min(right, px + 1.0) - std::max(left, static_cast<double>(px)));
    double h = std::max(0.0, std::min(bottom, py + 1.0) - std::max(top, static_cast<double>(py)));
    return w * h;
}

TEST(SceneQuad, SquareBorderGivesEachPixelTheRingsCoverage) {
    // A box with square corners and a border on some of its sides, at whole and fractional
    // positions (a list row placed at y = 37.4): every device pixel's alpha is the share of it
    // the ring (outer box minus inner box) covers, so there is no faint line along a side without
    // a border and no seam where two bordered sides meet.
    struct Case {
        const char* name;
        Edges<float> widths;  // top, right, bottom, left
    };
    const Case cases[] = {
        {"top", {1, 0, 0, 0}},
        {"right", {0, 1, 0, 0}},
        {"bottom", {0, 0, 1, 0}},
        {"left", {0, 0, 0, 1}},
        {"bottom and right", {0, 2, 1, 0}},
        {"all, uneven", {1, 2, 3, 1.5f}},
    };
    const Point origins[] = {{10, 37}, {10.3f, 37.4f}, {5.5f, 12.25f}};
    for (float scale : {1.0f, 1.5f}) {
        for (const Point& origin : origins) {
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << c.name << " at (" << origin.x << ", "
                                                  << origin.y << "), scale " << scale);
                const Bounds bounds{origin, {40, 20}};
                QImage image =
                    render(scene_of({quad_primitive(
                               quad(bounds, {}, solid_background(kTransparent), c.widths, kBlue))}),
                           60, 70, scale);
                const double s = scale;
                const double left = bounds.left() * s, top = bounds.top() * s;
                const double right = bounds.right() * s, bottom = bounds.bottom() * s;
                const double inner_left = (bounds.left() + c.widths.left) * s;
                const double inner_top = (bounds.top() + c.widths.top) * s;
                const double inner_right = (bounds.right() - c.widths.right) * s;
                const double inner_bottom = (bounds.bottom() - c.widths.bottom) * s;
                int wrong = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const double coverage =
                            pixel_overlap(x, y, left, top, right, bottom) -
                            pixel_overlap(x, y, inner_left, inner_top, inner_right, inner_bottom);
                        const int expected = static_cast<int>(std::lround(coverage * 255));
                        const int alpha = pixel_at(image, x, y).a;
                        // The rasteriser rounds coverage up by a few levels; a stray line or
                        // a seam is off by far more.
                        if (std::abs(alpha - expected) > 5 && wrong++ < 3) {
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") has alpha " << alpha
                                          << ", the ring covers " << expected;
                        }
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(SceneQuad, RoundedBorderOnOneSideLeavesTheOtherSidesUnpainted) {
    // A rounded box at a fractional position with only a bottom border: between the corners the
    // top row and the sides' columns get no border colour, the bottom rows the strip's coverage.
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const Bounds bounds{{10.3f, 37.4f}, {40, 20}};
        QImage image = render(
            scene_of({quad_primitive(quad(bounds, Corners<float>::all(6),
                                          solid_background(kTransparent), {0, 0, 1, 0}, kBlue))}),
            60, 70, scale);
        const double s = scale;
        const int top_row = static_cast<int>(std::floor(bounds.top() * s));
        const int bottom_row = static_cast<int>(std::floor(bounds.bottom() * s));
        const double bottom_share = bounds.bottom() * s - bottom_row;
        for (int x = static_cast<int>((bounds.left() + 8) * s);
             x < static_cast<int>((bounds.right() - 8) * s); ++x) {
            EXPECT_LE(pixel_at(image, x, top_row).a, 5) << "top row, x " << x;
            EXPECT_NEAR(pixel_at(image, x, bottom_row).a, bottom_share * 255, 5) << "x " << x;
        }
        for (int y = static_cast<int>((bounds.top() + 8) * s);
             y < static_cast<int>((bounds.bottom() - 8) * s); ++y) {
            EXPECT_LE(pixel_at(image, static_cast<int>(bounds.left() * s), y).a, 5) << "y " << y;
            EXPECT_LE(pixel_at(image, static_cast<int>(bounds.right() * s), y).a, 5) << "y " << y;
        }
    }
}

TEST(SceneQuad, RoundedBorderWithUnevenWidthsKeepsTheInsideUnpainted) {
    // A thick left edge and thin other edges on a rounded box: the ring is the outer rounded box
    // minus the inner one, so the interior shows the background and the corners stay empty.
    PaintQuad box = quad({{0, 0}, {60, 40}}, Corners<float>::all(12), solid_background(kWhite),
                         {1, 1, 1, 10}, kBlue);
    QImage image = render(scene_of({quad_primitive(box)}), 60, 40);
    EXPECT_TRUE(is_clear(image, 0, 0));
    EXPECT_TRUE(is_clear(image, 59, 39));
    EXPECT_TRUE(is_color(image, 5, 20, kBlue));    // within the 10 px left edge
    EXPECT_TRUE(is_color(image, 30, 20, kWhite));  // interior
    EXPECT_TRUE(is_color(image, 12, 20, kWhite));  // just right of the left edge
    EXPECT_TRUE(is_color(image, 30, 0, kBlue));    // 1 px top edge
    EXPECT_TRUE(is_color(image, 30, 2, kWhite));
}

TEST(SceneQuad, OutlineDrawsOnlyAOnePixelBorder) {
    QImage image = render(scene_of({quad_primitive(outline({{5, 5}, {20, 20}}, kRed))}), 30, 30);
    EXPECT_TRUE(is_color(image, 5, 15, kRed));
    EXPECT_TRUE(is_color(image, 24, 15, kRed));
    EXPECT_TRUE(is_clear(image, 15, 15));
    EXPECT_TRUE(is_clear(image, 6, 15));
}

TEST(SceneQuad, LinearGradientFollowsTheCssAngle) {
    struct Case {
        float angle;
        // Where the "from" colour (red) and the "to" colour (blue) are.
        int red_x, red_y, blue_x, blue_y;
    };
    const Case cases[] = {
        {90, 0, 50, 99, 50},   // towards the right
        {270, 99, 50, 0, 50},  // towards the left
        {0, 50, 99, 50, 0},    // towards the top
        {180, 50, 0, 50, 99},  // towards the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        PaintQuad box = fill({{0, 0}, {100, 100}}, linear_gradient(c.angle, {kRed, 0}, {kBlue, 1}));
        QImage image = render(scene_of({quad_primitive(box)}), 100, 100);
        Pixel near_from = pixel_at(image, c.red_x, c.red_y);
        Pixel near_to = pixel_at(image, c.blue_x, c.blue_y);
        EXPECT_GT(near_from.r, 240) << near_from;
        EXPECT_LT(near_from.b, 15) << near_from;
        EXPECT_GT(near_to.b, 240) << near_to;
        EXPECT_LT(near_to.r, 15) << near_to;
        Pixel middle = pixel_at(image, 50, 50);
        EXPECT_NEAR(middle.r, 128, 12) << middle;
        EXPECT_NEAR(middle.b, 128, 12) << middle;
    }
}

TEST(SceneQuad, DiagonalGradientReachesItsEndColoursAtTheCorners) {
    // At 135 degrees the gradient line is long enough that the far corners get the end colours
    // exactly (CSS), however wide the box is.
    PaintQuad box = fill({{0, 0}, {200, 50}}, linear_gradient(135, {kRed, 0}, {kBlue, 1}));
    QImage image = render(scene_of({quad_primitive(box)}), 200, 50);
    EXPECT_TRUE(is_color(image, 0, 0, kRed, 8));
    EXPECT_TRUE(is_color(image, 199, 49, kBlue, 8));
}

TEST(SceneQuad, GradientStopsMayMeetAndLieOutsideTheBox) {
    // Two stops at the same position give a hard edge.
    PaintQuad hard = fill({{0, 0}, {100, 10}}, linear_gradient(90, {kRed, 0.5f}, {kBlue, 0.5f}));
    QImage image = render(scene_of({quad_primitive(hard)}), 100, 10);
    EXPECT_TRUE(is_color(image, 48, 5, kRed, 4));
    EXPECT_TRUE(is_color(image, 52, 5, kBlue, 4));

    // Stops beyond the box: the box shows only the middle of the ramp.
    PaintQuad wide = fill({{0, 0}, {100, 10}}, linear_gradient(90, {kRed, -1}, {kBlue, 2}));
    QImage middle = render(scene_of({quad_primitive(wide)}), 100, 10);
    Pixel left = pixel_at(middle, 0, 5);
    Pixel right = pixel_at(middle, 99, 5);
    EXPECT_NEAR(left.r, 170, 6) << left;  // a third of the way from red to blue
    EXPECT_NEAR(right.b, 170, 6) << right;
}

TEST(SceneQuad, GradientPassesThroughTheStopsBetween) {
    // Red at 0, green at 0.25, blue at 1 across 100 px towards the right.
    const ColorStop stops[] = {{kRed, 0}, {kGreen, 0.25f}, {kBlue, 1}};
    PaintQuad box = fill({{0, 0}, {100, 10}}, linear_gradient(90, stops));
    ASSERT_EQ(box.background.between.size(), 1u);
    QImage image = render(scene_of({quad_primitive(box)}), 100, 10);
    EXPECT_TRUE(is_color(image, 25, 5, kGreen, 8));
    Pixel between_first = pixel_at(image, 12, 5);  // half way from red to green
    EXPECT_NEAR(between_first.r, 128, 14) << between_first;
    EXPECT_NEAR(between_first.g, 128, 14) << between_first;
    Pixel between_last = pixel_at(image, 62, 5);  // half way from green to blue
    EXPECT_NEAR(between_last.g, 128, 14) << between_last;
    EXPECT_NEAR(between_last.b, 128, 14) << between_last;
    EXPECT_LT(between_last.r, 12) << between_last;

    // Fading the fill fades the stops between as well; fewer than two stops are solid.
    const Background faded = box.background.opacity(0.5f);
    EXPECT_EQ(faded.between[0].color, kGreen.opacity(0.5f));
    EXPECT_EQ(linear_gradient(90, std::span<const ColorStop>(stops, 1)), solid_background(kRed));
    EXPECT_TRUE(linear_gradient(90, std::span<const ColorStop>()).is_transparent());
}

TEST(SceneQuad, ContentMaskClipsAndOpacityFades) {
    QuadPrimitive clipped = quad_primitive(fill({{0, 0}, {40, 40}}, kRed));
    clipped.content_mask = {{{10, 10}, {10, 10}}};
    QuadPrimitive faded = quad_primitive(fill({{30, 30}, {10, 10}}, kBlue));
    faded.opacity = 0.5f;
    QImage image = render(scene_of({clipped, faded}), 40, 40);
    EXPECT_TRUE(is_color(image, 10, 10, kRed));
    EXPECT_TRUE(is_color(image, 19, 19, kRed));
    EXPECT_TRUE(is_clear(image, 9, 15));
    EXPECT_TRUE(is_clear(image, 20, 15));
    EXPECT_TRUE(is_clear(image, 2, 2));
    EXPECT_TRUE(is_color(image, 35, 35, kBlue.opacity(0.5f), 2));

    // An empty mask hides everything.
    QuadPrimitive hidden = quad_primitive(fill({{0, 0}, {40, 40}}, kRed));
    hidden.content_mask = {{{10, 10}, {0, 0}}};
    QImage none = render(scene_of({hidden}), 40, 40);
    EXPECT_TRUE(is_clear(none, 10, 10));
}

TEST(SceneQuad, LaterPrimitivesPaintOverEarlierOnes) {
    QImage image = render(scene_of({quad_primitive(fill({{0, 0}, {20, 20}}, kRed)),
                                    quad_primitive(fill({{10, 0}, {10, 20}}, kBlue))}),
                          20, 20);
    EXPECT_TRUE(is_color(image, 5, 10, kRed));
    EXPECT_TRUE(is_color(image, 15, 10, kBlue));
}

// ---- Shadows --------------------------------------------------------------------------------

ShadowPrimitive shadow_of(Bounds bounds, BoxShadow shadow, Corners<float> radii = {}) {
    return {bounds, radii, shadow, {}, 1};
}

TEST(SceneShadow, BlurredShadowDarkensAroundTheBoxAndFollowsItsOffset) {
    // Box 30..70 on both axes; the shadow moves 10 px down with a 10 px blur.
    BoxShadow shadow{kBlack, {0, 10}, 10, 0};
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        QImage image = render(scene_of({shadow_of({{30, 30}, {40, 40}}, shadow)}), 100, 100, scale);
        auto alpha = [&](int x, int y) {
            return pixel_at(image, static_cast<int>(x * scale), static_cast<int>(y * scale)).a;
        };
        // Deep inside the moved shape it is fully dark.
        EXPECT_GT(alpha(50, 60), 250);
        // At the moved shape's edge a gaussian leaves about half.
        EXPECT_NEAR(alpha(50, 80), 128, 20);
        // It fades out beyond the edge and is stronger below the box than above it.
        EXPECT_GT(alpha(50, 84), 10);
        EXPECT_LT(alpha(50, 84), alpha(50, 80));
        EXPECT_GT(alpha(50, 76), alpha(50, 24));
        EXPECT_EQ(alpha(50, 10), 0);
        EXPECT_EQ(alpha(5, 5), 0);
        // The colour is the shadow's.
        Pixel dark = pixel_at(image, static_cast<int>(50 * scale), static_cast<int>(60 * scale));
        EXPECT_LT(dark.r + dark.g + dark.b, 10) << dark;
    }
}

TEST(SceneShadow, LargeShadowHasTheSameGaussianEdgeAlongItsWholeLength) {
    // A large box (the mask is made small and stretched): along the bottom and right edges the
    // profile is the same everywhere and close to a gaussian of sigma = blur / 2 = 5, whose
    // coverage at distance d outside the edge is 1 - Phi(d / 5).
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        BoxShadow shadow{kBlack, {0, 0}, 10, 0};
        Corners<float> radii = Corners<float>::all(8);
        QImage image =
            render(scene_of({shadow_of({{20, 20}, {400, 300}}, shadow, radii)}), 440, 340, scale);
        auto alpha = [&](float x, float y) {
            return pixel_at(image, static_cast<int>(x * scale), static_cast<int>(y * scale)).a;
        };
        for (float d : {-10.0f, -5.0f, 0.0f, 4.0f, 8.0f}) {
            SCOPED_TRACE(d);
            // Pixel centres at distance d from the edge (320 is the bottom, 420 the right).
            float offset = d + 0.5f / scale;
            int expected =
                static_cast<int>(std::lround(255 * 0.5 * std::erfc(offset / 5.0 / std::sqrt(2.0))));
            for (float along : {60.0f, 150.0f, 220.0f, 380.0f}) {
                EXPECT_NEAR(alpha(along, 320 + d), expected, 10) << "bottom edge at x " << along;
            }
            for (float along : {60.0f, 170.0f, 280.0f}) {
                EXPECT_NEAR(alpha(420 + d, along), expected, 10) << "right edge at y " << along;
            }
        }
        EXPECT_EQ(alpha(220, 170), 255);
        EXPECT_EQ(alpha(5, 5), 0);
        // The rounded corner is softer than the straight edge at the same distance.
        EXPECT_LT(alpha(420, 320), alpha(420, 170));
    }
}

TEST(SceneShadow, ShadowOfABoxTallerThanOneRasterIsDrawnAtItsFullSize) {
    // 2500 px tall: at scale 2 the box spans 5000 device pixels, more than a cached raster may
    // hold; the shadow must still cover the whole box with the same edge.
    BoxShadow shadow{kBlack, {0, 0}, 10, 0};
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        QImage image =
            render(scene_of({shadow_of({{20, 20}, {100, 2500}}, shadow)}), 140, 2540, scale);
        auto alpha = [&](float x, float y) {
            return pixel_at(image, static_cast<int>(x * scale), static_cast<int>(y * scale)).a;
        };
        EXPECT_EQ(alpha(70, 100), 255);
        EXPECT_EQ(alpha(70, 2400), 255);
        EXPECT_NEAR(alpha(120, 1200), 128, 20);  // the right edge, half covered
        EXPECT_NEAR(alpha(70, 2520), 128, 20);   // the bottom edge
        EXPECT_EQ(alpha(5, 1200), 0);
    }
}

TEST(SceneShadow, ShadowOfABoxLongerThanAnyRasterIsDrawnWithItsEdges) {
    // Boxes billions of pixels long (or unbounded) must not overflow the raster arithmetic:
    // the part that can be seen is drawn with the same blurred edge as a small box.
    BoxShadow shadow{kBlack, {0, 0}, 10, 0};
    for (float length : {3e9f, 1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(length);
        QImage image =
            render(scene_of({shadow_of({{-10, 20}, {length, 50}}, shadow, Corners<float>::all(8))}),
                   100, 100);
        EXPECT_EQ(pixel_at(image, 50, 45).a, 255);
        EXPECT_NEAR(pixel_at(image, 50, 20).a, 128, 20);  // the top edge, half covered
        EXPECT_NEAR(pixel_at(image, 50, 70).a, 128, 20);  // the bottom edge
        EXPECT_EQ(pixel_at(image, 50, 2).a, 0);
    }
}

TEST(SceneShadow, SpreadGrowsOrShrinksTheShape) {
    // Without blur the shadow is the box grown by the spread.
    QImage grown =
        render(scene_of({shadow_of({{30, 30}, {40, 40}}, {kRed, {0, 0}, 0, 5})}), 100, 100);
    EXPECT_TRUE(is_color(grown, 26, 50, kRed));
    EXPECT_TRUE(is_color(grown, 74, 50, kRed));
    EXPECT_TRUE(is_clear(grown, 24, 50));

    QImage shrunk =
        render(scene_of({shadow_of({{30, 30}, {40, 40}}, {kRed, {0, 0}, 0, -5})}), 100, 100);
    EXPECT_TRUE(is_clear(shrunk, 32, 50));
    EXPECT_TRUE(is_color(shrunk, 36, 50, kRed));

    // A spread that swallows the box leaves nothing.
    QImage gone =
        render(scene_of({shadow_of({{30, 30}, {40, 40}}, {kRed, {0, 0}, 4, -30})}), 100, 100);
    EXPECT_TRUE(is_clear(gone, 50, 50));
}

TEST(SceneShadow, RoundedShadowKeepsRoundCorners) {
    QImage image = render(scene_of({shadow_of({{10, 10}, {40, 40}}, {kBlack, {0, 0}, 0, 0},
                                              Corners<float>::all(20))}),
                          60, 60);
    EXPECT_TRUE(is_clear(image, 11, 11));
    EXPECT_TRUE(is_color(image, 30, 30, kBlack));
}

// ---- Paths ----------------------------------------------------------------------------------

TEST(ScenePath, BoundsIncludeControlPoints) {
    Path path = PathBuilder().move_to({0, 0}).curve_to({50, 100}, {100, 0}).close().build();
    EXPECT_EQ(path.bounds(), (Bounds{{0, 0}, {100, 100}}));
    EXPECT_EQ(path.translated({5, 7}).bounds(), (Bounds{{5, 7}, {100, 100}}));
    EXPECT_EQ(Path().bounds(), Bounds{});
}

TEST(ScenePath, LinesAndQuadraticCurvesAreFilled) {
    // A triangle whose long side bulges outwards as a quadratic curve through (40, 40).
    Path path = PathBuilder()
                    .move_to({10, 10})
                    .line_to({50, 10})
                    .curve_to({50, 50}, {10, 50})
                    .close()
                    .build();
    QImage image = render(scene_of({PathPrimitive{path, solid_background(kRed), {}, 1}}), 60, 60);
    EXPECT_TRUE(is_color(image, 15, 15, kRed));
    EXPECT_TRUE(is_color(image, 36, 36, kRed));  // beyond the straight chord, inside the curve
    EXPECT_TRUE(is_clear(image, 44, 44));        // beyond the curve
    EXPECT_TRUE(is_clear(image, 5, 5));
}

TEST(ScenePath, GradientSpansThePathsOwnBox) {
    // A rectangle in the right half of the canvas: its gradient runs over its own box, so it
    // starts red at its left edge, not at the canvas's.
    Path path = PathBuilder()
                    .move_to({50, 0})
                    .line_to({100, 0})
                    .line_to({100, 20})
                    .line_to({50, 20})
                    .close()
                    .build();
    QImage image =
        render(scene_of({PathPrimitive{path, linear_gradient(90, {kRed, 0}, {kBlue, 1}), {}, 1}}),
               100, 20);
    Pixel left = pixel_at(image, 50, 10);
    Pixel right = pixel_at(image, 99, 10);
    EXPECT_GT(left.r, 240) << left;
    EXPECT_GT(right.b, 240) << right;
    EXPECT_TRUE(is_clear(image, 40, 10));
}

// ---- Images ---------------------------------------------------------------------------------

ImagePrimitive image_primitive(Bounds bounds, std::shared_ptr<const RenderImage> image) {
    ImagePrimitive primitive;
    primitive.bounds = bounds;
    primitive.image = std::move(image);
    return primitive;
}

TEST(SceneImage, ImageIsStretchedOverItsBounds) {
    // 2 x 2 pixels: red, green / blue, white; drawn 40 x 40 at (10, 10).
    auto quadrants = pixels_image(2, 2, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF});
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        QImage image =
            render(scene_of({image_primitive({{10, 10}, {40, 40}}, quadrants)}), 60, 60, scale);
        auto at = [scale](int v) { return static_cast<int>(v * scale); };
        EXPECT_TRUE(is_color(image, at(14), at(14), kRed, 12));
        EXPECT_TRUE(is_color(image, at(45), at(14), kGreen, 12));
        EXPECT_TRUE(is_color(image, at(14), at(45), kBlue, 12));
        EXPECT_TRUE(is_color(image, at(45), at(45), kWhite, 12));
        EXPECT_TRUE(is_clear(image, at(9), at(30)));
        EXPECT_TRUE(is_clear(image, at(50), at(30)));
    }
}

TEST(SceneImage, RoundedImageCornersAreCut) {
    auto red = pixels_image(1, 1, {0xFF0000FF});
    ImagePrimitive round = image_primitive({{0, 0}, {40, 40}}, red);
    round.corner_radii = Corners<float>::all(20);
    QImage image = render(scene_of({round}), 40, 40);
    EXPECT_TRUE(is_clear(image, 1, 1));
    EXPECT_TRUE(is_clear(image, 38, 38));
    EXPECT_TRUE(is_color(image, 20, 20, kRed, 12));
    EXPECT_TRUE(is_color(image, 20, 1, kRed, 12));
}

TEST(SceneImage, GrayscaleAndTintRecolourThePixels) {
    // Opaque red, half-transparent green, transparent.
    auto source = pixels_image(3, 1, {0xFF0000FF, 0x00FF0080, 0x00000000});
    ImagePrimitive gray = image_primitive({{0, 0}, {3, 1}}, source);
    gray.tint.grayscale = true;
    QImage grayed = render(scene_of({gray}), 3, 1);
    Pixel red_as_gray = pixel_at(grayed, 0, 0);
    EXPECT_EQ(red_as_gray.r, red_as_gray.g);
    EXPECT_EQ(red_as_gray.g, red_as_gray.b);
    EXPECT_NEAR(red_as_gray.r, 54, 3);  // 0.2126 x 255
    EXPECT_EQ(red_as_gray.a, 255);
    EXPECT_NEAR(pixel_at(grayed, 1, 0).a, 128, 2);

    ImagePrimitive tinted = image_primitive({{0, 0}, {3, 1}}, source);
    tinted.tint.tint = kBlue;
    QImage blue = render(scene_of({tinted}), 3, 1);
    EXPECT_TRUE(is_color(blue, 0, 0, kBlue));
    EXPECT_TRUE(is_color(blue, 1, 0, {0, 0, 1, 128.0f / 255}, 3));  // alpha kept
    EXPECT_TRUE(is_clear(blue, 2, 0));
}

TEST(SceneImage, FrameIsChosenByIndexAndOpacityApplies) {
    // A two-frame image made by hand: frame 1 is green.
    auto red = pixels_image(1, 1, {0xFF0000FF});
    auto green = pixels_image(1, 1, {0x00FF00FF});
    auto data = std::make_shared<detail::RenderImageData>(red->data());
    data->frames.push_back(green->data().frames.front());
    data->delays.push_back(std::chrono::milliseconds{100});
    auto two = std::make_shared<const RenderImage>(data);
    ImagePrimitive second = image_primitive({{0, 0}, {4, 4}}, two);
    second.frame = 1;
    second.opacity = 0.5f;
    QImage image = render(scene_of({second}), 4, 4);
    EXPECT_TRUE(is_color(image, 2, 2, kGreen.opacity(0.5f), 3));
}

TEST(SceneImage, ChangingTheTintBetweenFramesIsNotServedFromTheCache) {
    auto white = pixels_image(1, 1, {0xFFFFFFFF});
    Scene scene;
    ImagePrimitive primitive = image_primitive({{0, 0}, {8, 8}}, white);
    primitive.tint.tint = kRed;
    scene.insert(primitive);
    EXPECT_TRUE(is_color(render(scene, 8, 8), 4, 4, kRed));
    scene.clear();
    primitive.tint.tint = kGreen;
    scene.insert(primitive);
    EXPECT_TRUE(is_color(render(scene, 8, 8), 4, 4, kGreen));
    scene.forget_image(white->id());
    EXPECT_TRUE(is_color(render(scene, 8, 8), 4, 4, kGreen));
}

TEST(SceneImage, ATintIsKeptOnAnImageTooLargeToCacheAtItsDrawnSize) {
    auto white = pixels_image(1, 1, {0xFFFFFFFF});
    ImagePrimitive wide = image_primitive({{0, 0}, {5000, 4}}, white);
    wide.tint.tint = kRed;
    QImage image = render(scene_of({wide}), 5000, 4);
    EXPECT_TRUE(is_color(image, 10, 2, kRed));
    EXPECT_TRUE(is_color(image, 4990, 2, kRed));
}

// ---- SVG icons ------------------------------------------------------------------------------

// A 16 x 16 icon whose left half is painted (in black, which the tint replaces).
constexpr const char* kHalfIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<rect x="0" y="0" width="8" height="16" fill="black"/></svg>)";

TEST(SceneSvg, IconIsRasterisedAtTheDrawnSizeAndFilledWithTheColour) {
    auto icon = SvgSource::from_text(kHalfIcon);
    ASSERT_TRUE(icon.has_value()) << icon.error();
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Scene scene = scene_of({SvgPrimitive{{{0, 0}, {32, 32}}, *icon, kRed, {}, 1}});
        QImage image = render(scene, 32, 32, scale);
        auto at = [scale](int v) { return static_cast<int>(v * scale); };
        EXPECT_TRUE(is_color(image, at(1), at(16), kRed));
        EXPECT_TRUE(is_color(image, at(15), at(31), kRed));
        EXPECT_TRUE(is_clear(image, at(17), at(16)));
        EXPECT_TRUE(is_clear(image, at(30), at(2)));
    }
}

TEST(SceneSvg, AnIconLargerThanARasterIsStillDrawn) {
    auto icon = SvgSource::from_text(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4200" height="8" viewBox="0 0 4200 8">)"
        R"(<rect x="0" y="0" width="2100" height="8" fill="black"/></svg>)");
    ASSERT_TRUE(icon.has_value()) << icon.error();
    QImage image =
        render(scene_of({SvgPrimitive{{{0, 0}, {4200, 8}}, *icon, kRed, {}, 1}}), 4200, 8);
    EXPECT_TRUE(is_color(image, 1000, 4, kRed));
    EXPECT_TRUE(is_clear(image, 3000, 4));
}

TEST(SceneSvg, ColourChangesAreRedrawn) {
    auto icon = SvgSource::from_text(kHalfIcon);
    ASSERT_TRUE(icon.has_value());
    Scene scene;
    scene.insert(SvgPrimitive{{{0, 0}, {16, 16}}, *icon, kRed, {}, 1});
    EXPECT_TRUE(is_color(render(scene, 16, 16), 2, 8, kRed));
    scene.clear();
    scene.insert(SvgPrimitive{{{0, 0}, {16, 16}}, *icon, kBlue.opacity(0.5f), {}, 1});
    EXPECT_TRUE(is_color(render(scene, 16, 16), 2, 8, kBlue.opacity(0.5f)));
}

// ---- Text -----------------------------------------------------------------------------------

TEST(SceneText, TextLineIsPaintedInItsColourAndClippedByItsMask) {
    TextSystem text_system;
    TextRun run;
    run.len = 5;
    run.font = Font{"DejaVu Sans"};
    run.color = kRed;
    ShapedLine line = text_system.shape_line("HHHHH", 20, std::span<const TextRun>(&run, 1));
    ASSERT_GT(line.width(), 20);
    auto count_red = [](const QImage& image, int from_x, int to_x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = from_x; x < to_x; ++x) {
                Pixel p = pixel_at(image, x, y);
                if (p.a > 200 && p.r > 200 && p.g < 60 && p.b < 60)
                    ++count;
            }
        }
        return count;
    };
    TextPrimitive whole{line, {0, 0}, 30, {}, 1};
    QImage image = render(scene_of({whole}), 120, 30);
    EXPECT_GT(count_red(image, 0, 120), 20);

    TextPrimitive clipped = whole;
    clipped.content_mask = {{{0, 0}, {10, 30}}};
    QImage cut = render(scene_of({clipped}), 120, 30);
    EXPECT_GT(count_red(cut, 0, 10), 0);
    EXPECT_EQ(count_red(cut, 10, 120), 0);
}

}  // namespace
}  // namespace qm::uikit
