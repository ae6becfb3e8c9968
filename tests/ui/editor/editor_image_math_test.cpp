// The geometry of the editor's image viewer: viewport size, fit zoom, placement, the toolbar
// steps and their bounds, the wheel zoom about the pointer, panning and the percentage text.
#include "ui/editor/model/editor_image_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qm {
namespace {

ImageVector image_pan_of(const ImageViewState& state) {
    return {state.pan_x, state.pan_y};
}

TEST(EditorImageViewport, TakesWhatTheFrameLeavesWithinItsMinimums) {
    const ImageFrameMetrics metrics;  // the shipped sizes
    EXPECT_FLOAT_EQ(image_viewport_width(480.0f, metrics), 448.0f);
    EXPECT_FLOAT_EQ(image_viewport_width(120.0f, metrics), 100.0f);
    // 800 - 36 - 40 - 50 - 24 - 30 - 3.5 x 12 - 30 = 548.
    EXPECT_FLOAT_EQ(image_viewport_height(800.0f, metrics), 548.0f);
    EXPECT_FLOAT_EQ(image_viewport_height(300.0f, metrics), 100.0f);
    ImageFrameMetrics taller = metrics;
    taller.viewport_min_height = 250.0f;
    EXPECT_FLOAT_EQ(image_viewport_height(300.0f, taller), 250.0f);
}

TEST(EditorImageFit, WholeImageVisibleNeverAbove100Percent) {
    struct Case {
        float width;
        float height;
        std::uint32_t image_width;
        std::uint32_t image_height;
        float fit;
        std::string percent;
    };
    for (const Case& c : {
             Case{600, 400, 4000, 3000, 400.0f / 3000.0f, "13%"},
             Case{600, 400, 16, 16, 1.0f, "100%"},
             Case{600, 400, 1200, 400, 0.5f, "50%"},
             Case{600, 400, 600, 1600, 0.25f, "25%"},
         }) {
        const float fit = image_fit_zoom(c.width, c.height, c.image_width, c.image_height);
        EXPECT_FLOAT_EQ(fit, c.fit);
        EXPECT_EQ(image_zoom_percent_text(fit), c.percent);
    }
}

TEST(EditorImagePlacement, CentredAndShiftedByThePan) {
    const ImagePlacement icon = place_image(600, 400, 1.0f, {}, 16, 16);
    EXPECT_FLOAT_EQ(icon.left, 292.0f);
    EXPECT_FLOAT_EQ(icon.top, 192.0f);
    EXPECT_FLOAT_EQ(icon.width, 16.0f);
    EXPECT_FLOAT_EQ(icon.height, 16.0f);
    const ImagePlacement panned = place_image(600, 400, 2.0f, {10, -20}, 400, 300);
    EXPECT_FLOAT_EQ(panned.width, 800.0f);
    EXPECT_FLOAT_EQ(panned.left, -100.0f + 10.0f);
    EXPECT_FLOAT_EQ(panned.top, -100.0f - 20.0f);
}

TEST(EditorImageSteps, PlusAndMinusStopAtTheirBounds) {
    std::optional<float> zoom;
    zoom = image_zoom_in(zoom);
    EXPECT_FLOAT_EQ(*zoom, 1.2f);
    zoom = image_zoom_in(zoom);
    EXPECT_NEAR(*zoom, 1.44f, 1e-5);
    zoom = image_zoom_in(zoom);
    EXPECT_NEAR(*zoom, 1.728f, 1e-5);
    for (int i = 0; i < 40; ++i) {
        zoom = image_zoom_in(zoom);
    }
    EXPECT_FLOAT_EQ(*zoom, 32.0f);
    EXPECT_EQ(image_zoom_percent_text(*zoom), "3200%");

    zoom.reset();
    zoom = image_zoom_out(zoom);
    EXPECT_NEAR(*zoom, 0.8333333f, 1e-6);
    for (int i = 0; i < 40; ++i) {
        zoom = image_zoom_out(zoom);
    }
    EXPECT_FLOAT_EQ(*zoom, 0.02f);
    EXPECT_EQ(image_zoom_percent_text(*zoom), "2%");
}

TEST(EditorImageWheel, ZoomsByTheDeltaWithinTheBounds) {
    // A positive delta is the wheel turned away from the user (up): one line (16 px) of it zooms
    // in by about 1.033, a line towards the user zooms out.
    EXPECT_NEAR(image_wheel_zoom(1.0f, 16.0f), std::exp(0.032f), 1e-6);
    EXPECT_NEAR(image_wheel_zoom(std::nullopt, -16.0f), std::exp(-0.032f), 1e-6);
    EXPECT_FLOAT_EQ(image_wheel_zoom(1.0f, 100000.0f), kImageMaxZoom);
    EXPECT_FLOAT_EQ(image_wheel_zoom(1.0f, -100000.0f), kImageMinZoom);
}

TEST(EditorImageWheel, ThePointUnderThePointerStays) {
    const float vw = 600;
    const float vh = 400;
    const std::uint32_t iw = 400;
    const std::uint32_t ih = 300;
    ImageViewState state;
    state.zoom = 0.5f;
    state.pan_x = 30;
    state.pan_y = -10;
    // The image's top-left corner on screen, relative to the viewport.
    const ImagePlacement before = place_image(vw, vh, *state.zoom, image_pan_of(state), iw, ih);
    const ImageVector corner{before.left, before.top};
    for (const float delta : {-48.0f, 120.0f, -16.0f}) {
        image_wheel(state, delta, corner, vw, vh);
        const ImagePlacement after = place_image(vw, vh, *state.zoom, image_pan_of(state), iw, ih);
        EXPECT_NEAR(after.left, corner.x, 1e-3) << delta;
        EXPECT_NEAR(after.top, corner.y, 1e-3) << delta;
    }
    // Without viewport bounds the zoom changes about the centre and the pan stays.
    const ImageVector pan = image_pan_of(state);
    image_wheel(state, 16.0f, std::nullopt, vw, vh);
    EXPECT_EQ(image_pan_of(state), pan);
}

TEST(EditorImagePan, DragPansAndDoubleClickFits) {
    ImageViewState state;
    state.zoom = 2.0f;
    image_press(state, 1, {100, 100}, 0.25f);
    EXPECT_TRUE(state.panning);
    EXPECT_TRUE(image_move(state, true, {110, 95}));
    EXPECT_EQ(image_pan_of(state), (ImageVector{10, -5}));
    EXPECT_TRUE(image_move(state, true, {115, 95}));
    EXPECT_EQ(image_pan_of(state), (ImageVector{15, -5}));
    image_release(state);
    EXPECT_FALSE(state.panning);

    // A move with the button held after a release starts again from that pointer.
    EXPECT_FALSE(image_move(state, true, {300, 300}));
    EXPECT_TRUE(state.panning);
    EXPECT_EQ(image_pan_of(state), (ImageVector{15, -5}));
    // A move without the button ends panning.
    EXPECT_FALSE(image_move(state, false, {310, 310}));
    EXPECT_FALSE(state.panning);

    image_press(state, 2, {0, 0}, 0.25f);
    EXPECT_EQ(state.zoom, 0.25f);
    EXPECT_EQ(image_pan_of(state), ImageVector{});
    EXPECT_FALSE(state.panning);
}

TEST(EditorImagePercent, RoundsTheExactValueTiesToEven) {
    struct Case {
        float zoom;
        std::string text;
    };
    for (const Case& c : {
             Case{1.0f, "100%"}, Case{0.83333333f, "83%"}, Case{1.2f, "120%"},
             Case{0.125f, "12%"},  // 12.5 exactly: to the even 12
             Case{0.025f, "2%"},   // the product rounds to 2.5 exactly: even 2
             Case{0.035f, "4%"},   // 3.5: even 4
             Case{0.045f, "4%"},   // 4.5: even 4
             Case{0.155f, "16%"},  // 15.5: even 16
             Case{0.135f, "14%"},  // 13.500001 in 32 bits: up
         }) {
        EXPECT_EQ(image_zoom_percent_text(c.zoom), c.text) << c.zoom;
    }
}

}  // namespace
}  // namespace qm
