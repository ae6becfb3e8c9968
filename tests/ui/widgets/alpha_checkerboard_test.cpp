// The checkerboard behind translucent colour previews and the alpha slider's track, read back
// from the rendered image of an offscreen window.
#include "ui/widgets/alpha_checkerboard.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/uikit/view_window_fixture.h"
#include "uikit/canvas.h"
#include "uikit/div.h"

namespace qm {
namespace {

using namespace uikit;

constexpr std::uint32_t kWhite = 0xFFFFFF;

class CheckerboardPaint : public test_support::ViewWindowTest {
protected:
    // Renders a white 120 x 60 window with a canvas at (10, 10) of `size` painted by `paint`.
    RgbaImage render(Size size, CanvasPaint paint) {
        open_view(
            [size, paint](Window&, App&) -> AnyElement {
                return div()
                    .size_full()
                    .relative()
                    .bg(rgb(kWhite))
                    .child(canvas([](Bounds, Window&, App&) {}, paint)
                               .absolute()
                               .left(px(10))
                               .top(px(10))
                               .w(px(size.width))
                               .h(px(size.height)));
            },
            {120, 60});
        draw_window();
        RgbaImage image = with_window([](Window& window) { return window.render_to_image(); });
        scale_ = float(image.width) / 120;
        return image;
    }
    // The pixel at a logical point, as 0xRRGGBB.
    std::uint32_t at(const RgbaImage& image, float x, float y) const {
        return image.pixel(int(x * scale_), int(y * scale_)) & 0xFFFFFFu;
    }

    float scale_ = 1;
};

TEST_F(CheckerboardPaint, AlternatesCellsFromALightTopLeftAndLetsTheLastCellsTakeTheRest) {
    // 45 x 25 with cells of 10: four columns (the last 15 wide) and two rows (the last 15 high).
    const RgbaImage image = render({45, 25}, paint_checkerboard_canvas(10, 0));
    EXPECT_EQ(at(image, 15, 15), kCheckerLight);
    EXPECT_EQ(at(image, 25, 15), kCheckerDark);
    EXPECT_EQ(at(image, 15, 25), kCheckerDark);
    EXPECT_EQ(at(image, 25, 25), kCheckerLight);
    // Column 3 runs from 30 to 45, row 1 from 10 to 25 (inside the canvas).
    EXPECT_EQ(at(image, 10 + 32, 15), kCheckerDark);
    EXPECT_EQ(at(image, 10 + 43, 15), kCheckerDark);
    EXPECT_EQ(at(image, 10 + 43, 10 + 23), kCheckerLight);
    // Nothing outside the bounds.
    EXPECT_EQ(at(image, 10 + 47, 15), kWhite);
    EXPECT_EQ(at(image, 15, 10 + 27), kWhite);
}

TEST_F(CheckerboardPaint, RoundsOnlyTheOuterCornersOfTheCornerCells) {
    const RgbaImage image = render({40, 40}, paint_checkerboard_canvas(20, 8));
    // The outer corners are cut: the window shows through.
    EXPECT_EQ(at(image, 10.5f, 10.5f), kWhite);
    EXPECT_EQ(at(image, 49.5f, 10.5f), kWhite);
    EXPECT_EQ(at(image, 10.5f, 49.5f), kWhite);
    EXPECT_EQ(at(image, 49.5f, 49.5f), kWhite);
    // Inner corners of the cells are square.
    EXPECT_EQ(at(image, 29.5f, 29.5f), kCheckerLight);
    EXPECT_EQ(at(image, 30.5f, 29.5f), kCheckerDark);
    EXPECT_EQ(at(image, 20, 20), kCheckerLight);
}

TEST_F(CheckerboardPaint, ASmallBoxIsOneCellAndANonPositiveCellPaintsNothing) {
    const RgbaImage one = render({6, 6}, paint_checkerboard_canvas(10, 0));
    EXPECT_EQ(at(one, 13, 13), kCheckerLight);
    EXPECT_EQ(at(one, 17, 13), kWhite);
    const RgbaImage none = render({40, 20}, paint_checkerboard_canvas(0, 0));
    EXPECT_EQ(at(none, 20, 20), kWhite);
}

TEST_F(CheckerboardPaint, TheAlphaTrackRunsFromClearToTheColourWhateverItsAlpha) {
    const Hsla red{0, 1, 0.5f, 0.3f};
    const RgbaImage translucent = render({100, 12}, paint_alpha_slider_track(red));
    const RgbaImage opaque = render({100, 12}, paint_alpha_slider_track({0, 1, 0.5f, 1}));
    EXPECT_EQ(translucent.pixels, opaque.pixels);
    // Near the left end the checkerboard shows through almost unchanged; near the right end
    // the colour covers it.
    const RgbaImage board = render({100, 12}, paint_checkerboard_canvas(6, 6));
    for (float x : {13.0f, 16.0f}) {
        const std::uint32_t track = at(opaque, x, 13);
        const std::uint32_t cells = at(board, x, 13);
        for (int shift : {0, 8, 16}) {
            const int difference = int(track >> shift & 0xFF) - int(cells >> shift & 0xFF);
            EXPECT_LE(std::abs(difference), 0x18) << std::hex << track << " " << cells;
        }
    }
    const std::uint32_t right = at(opaque, 107, 16);
    EXPECT_GE(right >> 16, 0xF0u) << std::hex << right;
    EXPECT_LE(right & 0xFFFFu, 0x1010u) << std::hex << right;
    // The pill's ends are round: the corner pixel is the window's.
    EXPECT_EQ(at(opaque, 10.5f, 10.5f), kWhite);
}

}  // namespace
}  // namespace qm
