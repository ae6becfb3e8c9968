// The screen colour picker's geometry, panel pixels and input rules, apart from the server.
#include "platform/x11/x11_color_picker_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qm::platform::x11 {
namespace {

// A picture in the common little-endian 0xRRGGBB layout, painted by `color_at`.
template <class ColorAt>
PickCapture picture(int width, int height, ColorAt color_at) {
    PickCapture capture(width, height, PickPixelFormat{});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            capture.store(capture.row(y) + static_cast<std::size_t>(x) * 4, color_at(x, y));
        }
    }
    return capture;
}

Rgb8 pixel(const std::vector<Rgb8>& panel, const MagnifierGeometry& g, int x, int y) {
    return panel[static_cast<std::size_t>(y) * g.width + x];
}

TEST(ColorPickerGeometry, PanelMeasuresFollowTheScale) {
    struct Case {
        float scale;
        MagnifierGeometry expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, {10, 2, 24, 16, 114, 138}},  {1.5f, {15, 3, 36, 24, 171, 207}},
        {2.0f, {20, 4, 48, 32, 228, 276}},  {4.0f, {40, 8, 96, 64, 456, 552}},
        {0.5f, {10, 2, 24, 16, 114, 138}},  {9.0f, {40, 8, 96, 64, 456, 552}},
        {nan, {10, 2, 24, 16, 114, 138}},   {inf, {10, 2, 24, 16, 114, 138}},
        {1.25f, {12, 2, 30, 20, 136, 166}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(magnifier_geometry(c.scale), c.expected) << c.scale;
    }
    EXPECT_EQ(largest_magnifier_geometry().width, 456);
    EXPECT_EQ(largest_magnifier_geometry().height, 552);
}

TEST(ColorPickerGeometry, ScaleOfTheDesktopDpi) {
    struct Case {
        std::uint32_t dpi;
        float scale;
    };
    for (const Case& c : {Case{0, 1.0f}, Case{48, 1.0f}, Case{96, 1.0f}, Case{144, 1.5f},
                          Case{192, 2.0f}, Case{1000, 4.0f}}) {
        EXPECT_FLOAT_EQ(picker_scale_of_dpi(c.dpi), c.scale) << c.dpi;
    }
}

TEST(ColorPickerGeometry, ScreenExtentBounds) {
    struct Case {
        std::int64_t width;
        std::int64_t height;
        bool valid;
    };
    const Case cases[] = {
        {1, 1, true},         {1280, 800, true}, {65536, 4096, true},
        {65536, 4097, false}, {65537, 1, false}, {1, 65537, false},
        {0, 800, false},      {1280, 0, false},  {-1280, -800, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick_extent_valid(c.width, c.height), c.valid) << c.width << "x" << c.height;
    }
}

TEST(ColorPickerGeometry, PanelStaysOnTheScreenBesideThePointer) {
    const MagnifierGeometry g = magnifier_geometry(1.0f);  // 114 x 138, label 24
    struct Case {
        int width;
        int height;
        int x;
        int y;
        PickRect expected;
    };
    const Case cases[] = {
        // Below and to the right of the pointer.
        {1280, 800, 100, 100, {124, 124, 114, 138}},
        // The bottom-right corner: to the left of and above the pointer, inside the screen.
        {1280, 800, 1279, 799, {1279 - 24 - 114, 799 - 24 - 138, 114, 138}},
        // Only the right edge is near.
        {1280, 800, 1200, 100, {1200 - 24 - 114, 124, 114, 138}},
        // Flipping would pass the left edge: clamped to it.
        {200, 800, 100, 100, {0, 124, 114, 138}},
        // A screen smaller than the panel: the top-left corner.
        {100, 100, 50, 50, {0, 0, 114, 138}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout_magnifier_panel(c.width, c.height, g, c.x, c.y), c.expected)
            << c.x << "," << c.y << " on " << c.width << "x" << c.height;
    }
    // At 150 % the cells are 15 pixels, the panel 171 x 207 and the label 36.
    EXPECT_EQ(layout_magnifier_panel(1280, 800, magnifier_geometry(1.5f), 10, 10),
              (PickRect{46, 46, 171, 207}));
}

TEST(ColorPickerPanel, CentreFrameAndLabelFollowTheCentrePixel) {
    struct Case {
        Rgb8 centre;
        bool black_frame;
        std::string label;
    };
    const Case cases[] = {
        {{128, 128, 128}, true, "#808080"},  // luminance 125
        {{120, 120, 120}, false, "#787878"}, {{10, 171, 255}, true, "#0AABFF"},
        {{0, 0, 0}, false, "#000000"},       {{255, 255, 255}, true, "#FFFFFF"},
    };
    const MagnifierGeometry g = magnifier_geometry(1.0f);
    const int frame = g.pad + kMagnifierCentre * g.cell;
    for (const Case& c : cases) {
        EXPECT_EQ(picker_frame_is_black(c.centre), c.black_frame) << c.label;
        EXPECT_EQ(format_picker_color(c.centre), c.label);
        const PickCapture capture = picture(20, 20, [&](int, int) { return c.centre; });
        const std::vector<Rgb8> panel = paint_magnifier(capture, g, 10, 10);
        const Rgb8 expected_frame = c.black_frame ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255};
        EXPECT_EQ(pixel(panel, g, frame, frame), expected_frame) << c.label;
        EXPECT_EQ(pixel(panel, g, frame + g.cell - 1, frame + g.cell - 1), expected_frame);
        // Inside the frame the centre pixel itself; outside it its neighbours' cells.
        EXPECT_EQ(pixel(panel, g, frame + 1, frame + 1), c.centre);
        EXPECT_EQ(pixel(panel, g, frame - 1, frame - 1), c.centre);
    }
}

TEST(ColorPickerPanel, GridShowsTheElevenPixelsAroundThePointerAndRepeatsTheEdges) {
    // Each pixel tells its own place: red = x, green = y.
    const PickCapture capture = picture(40, 30, [](int x, int y) {
        return Rgb8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200};
    });
    for (const float scale : {1.0f, 1.5f}) {
        const MagnifierGeometry g = magnifier_geometry(scale);
        struct Case {
            int x;
            int y;
        };
        for (const Case& at : {Case{20, 15}, Case{0, 0}, Case{39, 29}}) {
            const std::vector<Rgb8> panel = paint_magnifier(capture, g, at.x, at.y);
            for (int j = 0; j < kMagnifierSamples; ++j) {
                for (int i = 0; i < kMagnifierSamples; ++i) {
                    const int sx = std::clamp(at.x + i - kMagnifierCentre, 0, 39);
                    const int sy = std::clamp(at.y + j - kMagnifierCentre, 0, 29);
                    // The cell's middle (the centre cell's middle is inside its frame).
                    const Rgb8 shown = pixel(panel, g, g.pad + i * g.cell + g.cell / 2,
                                             g.pad + j * g.cell + g.cell / 2);
                    EXPECT_EQ(shown, (Rgb8{static_cast<std::uint8_t>(sx),
                                           static_cast<std::uint8_t>(sy), 200}))
                        << "cell " << i << "," << j << " at " << at.x << "," << at.y << " scale "
                        << scale;
                }
            }
            // The outline, the white frame and the dark inner background.
            EXPECT_EQ(pixel(panel, g, 0, 0), (Rgb8{0, 0, 0}));
            EXPECT_EQ(pixel(panel, g, g.width - 1, g.height - 1), (Rgb8{0, 0, 0}));
            EXPECT_EQ(pixel(panel, g, 1, 1), (Rgb8{255, 255, 255}));
            EXPECT_EQ(pixel(panel, g, g.pad, g.height - g.pad - 1), kMagnifierBackground);
        }
    }
}

TEST(ColorPickerPanel, LabelIsWhiteTextCentredInItsRow) {
    const PickCapture capture = picture(20, 20, [](int, int) { return Rgb8{10, 171, 255}; });
    for (const float scale : {1.0f, 1.5f, 4.0f}) {
        const MagnifierGeometry g = magnifier_geometry(scale);
        const std::vector<Rgb8> panel = paint_magnifier(capture, g, 10, 10);
        const PickRect box = magnifier_label_text_box(g);
        const int row_top = g.pad + kMagnifierSamples * g.cell;
        ASSERT_GE(box.x, g.pad);
        ASSERT_GE(box.y, row_top);
        ASSERT_LE(box.x + box.width, g.width - g.pad);
        ASSERT_LE(box.y + box.height, row_top + g.label);
        // Centred: as much room on either side (one pixel of rounding).
        EXPECT_LE(std::abs((box.x - g.pad) - (g.width - g.pad - box.x - box.width)), 1);
        int white = 0;
        for (int y = row_top; y < row_top + g.label; ++y) {
            for (int x = g.pad; x < g.width - g.pad; ++x) {
                const Rgb8 p = pixel(panel, g, x, y);
                const bool inside =
                    x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                if (p == Rgb8{255, 255, 255}) {
                    ++white;
                    EXPECT_TRUE(inside) << x << "," << y;
                } else {
                    EXPECT_EQ(p, kMagnifierBackground) << x << "," << y;
                }
            }
        }
        EXPECT_GT(white, box.width * box.height / 5) << scale;
    }
}

TEST(ColorPickerInput, PressesReleasesAndKeysEndThePickAsTheyShould) {
    const PickCapture capture = picture(100, 80, [](int x, int y) {
        return Rgb8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
    });
    struct Step {
        PickerInput input;
        int x = 0;
        int y = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<Rgb8> result;
        bool closing;
        bool return_focus;
    };
    using enum PickerInput;
    const Case cases[] = {
        {"press and release pick",
         {{Activated}, {Motion, 5, 6}, {LeftDown, 30, 40}, {LeftUp, 31, 41}},
         Rgb8{31, 41, 7},
         true,
         true},
        {"a release whose press came before the picker",
         {{Activated}, {LeftUp, 30, 40}},
         std::nullopt,
         false,
         false},
        {"the pointer is clamped into the screen",
         {{LeftDown, -5, 500}, {LeftUp, 300, -2}},
         Rgb8{99, 0, 7},
         true,
         true},
        {"escape", {{Activated}, {Escape}}, std::nullopt, true, true},
        {"right press and release",
         {{Activated}, {RightDown}, {RightUp}},
         std::nullopt,
         true,
         true},
        {"a right release alone", {{Activated}, {RightUp}}, std::nullopt, false, false},
        {"losing the keyboard once activated",
         {{Activated}, {Deactivated}},
         std::nullopt,
         true,
         false},
        {"losing it before activation", {{Deactivated}}, std::nullopt, false, false},
        {"the window closing", {{Close}}, std::nullopt, true, false},
        {"nothing counts after escape",
         {{Activated}, {Escape}, {LeftDown, 1, 1}, {LeftUp, 1, 1}, {Deactivated}},
         std::nullopt,
         true,
         true},
        {"nothing counts after a pick",
         {{LeftDown, 1, 2}, {LeftUp, 1, 2}, {Escape}, {LeftDown, 3, 3}, {LeftUp, 3, 3}},
         Rgb8{1, 2, 7},
         true,
         true},
    };
    for (const Case& c : cases) {
        ColorPickerState state;
        state.width = 100;
        state.height = 80;
        for (const Step& step : c.steps) {
            (void)handle_picker_input(state, capture, step.input, step.x, step.y);
        }
        EXPECT_EQ(state.result, c.result) << c.name;
        EXPECT_EQ(state.closing, c.closing) << c.name;
        EXPECT_EQ(state.return_focus, c.return_focus) << c.name;
    }
}

TEST(ColorPickerInput, PointerMovesShowTheOldAndTheNewPanelAgain) {
    const PickCapture capture = picture(1280, 800, [](int, int) { return Rgb8{}; });
    ColorPickerState state;
    state.width = 1280;
    state.height = 800;
    state.dpi = 144;
    EXPECT_EQ(handle_picker_input(state, capture, PickerInput::Motion, 100, 100),
              (std::vector<PickRect>{{136, 136, 171, 207}}));
    EXPECT_FLOAT_EQ(state.scale, 1.5f);
    EXPECT_EQ(
        handle_picker_input(state, capture, PickerInput::Motion, 1279, 799),
        (std::vector<PickRect>{{136, 136, 171, 207}, {1279 - 36 - 171, 799 - 36 - 207, 171, 207}}));
    EXPECT_EQ(state.pointer, std::pair(1279, 799));
    // A right press neither moves nor shows anything.
    EXPECT_TRUE(handle_picker_input(state, capture, PickerInput::RightDown, 5, 5).empty());
    EXPECT_EQ(state.pointer, std::pair(1279, 799));
}

TEST(ColorPickerCapture, PixelsOfEitherByteOrderAndMasksReadBack) {
    for (const bool msb : {false, true}) {
        for (const PickPixelFormat format :
             {PickPixelFormat{msb, 0xff0000, 0x00ff00, 0x0000ff},
              PickPixelFormat{msb, 0x0000ff, 0x00ff00, 0xff0000},
              PickPixelFormat{msb, 0x3ff00000, 0x000ffc00, 0x000003ff}}) {
            PickCapture capture(2, 1, format);
            capture.store(capture.row(0), Rgb8{10, 171, 255});
            capture.store(capture.row(0) + 4, Rgb8{0, 128, 1});
            EXPECT_EQ(capture.color(0, 0), (Rgb8{10, 171, 255}));
            EXPECT_EQ(capture.color(1, 0), (Rgb8{0, 128, 1}));
            EXPECT_EQ(capture.color(2, 0), std::nullopt);
            EXPECT_EQ(capture.color(0, -1), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace qm::platform::x11
