// The classifiers of a frameless window's press: the history window's inner sizing border, the
// 8-DIP border of other resizable windows, their caption answers, and the minimum height.
#include "ui/native/frame_hit_test.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(FrameHitTest, BorderSizesFollowTheDpi) {
    EXPECT_EQ(custom_frame_border(96), 3);
    EXPECT_EQ(custom_frame_border(144), 5);  // (432 + 48) / 96
    // A DPI of 0 gives (0 + 48) / 96 = 0, which is raised to 1, so a border never vanishes.
    EXPECT_EQ(custom_frame_border(0), 1);
    EXPECT_EQ(resizable_window_border(96), 8);
    EXPECT_EQ(resizable_window_border(144), 12);
    EXPECT_EQ(resizable_window_border(108), 9);  // 8 × 1.125 = 9
    EXPECT_EQ(resizable_window_border(102), 9);  // 8.5 rounds away from zero
    // 8 × 1 / 96 is about 0.08 and rounds to 0; the same minimum of one pixel applies here.
    EXPECT_EQ(resizable_window_border(1), 1);
    EXPECT_EQ(window_dpi(1.5f), 144u);
    // A NaN scale falls back to 96 DPI instead of reaching the conversion to an integer.
    EXPECT_EQ(window_dpi(std::numeric_limits<float>::quiet_NaN()), 96u);
}

TEST(FrameHitTest, InnerBorderGivesTheSidesTheCornersFirst) {
    struct Case {
        std::int32_t x, y;
        FrameHit expected;
    };
    // A 100 × 60 client with a 3-pixel border.
    const Case cases[] = {
        {0, 0, FrameHit::TopLeft},     {2, 2, FrameHit::TopLeft},       {99, 0, FrameHit::TopRight},
        {0, 59, FrameHit::BottomLeft}, {99, 59, FrameHit::BottomRight}, {0, 30, FrameHit::Left},
        {97, 30, FrameHit::Right},     {96, 30, FrameHit::Client},      {50, 2, FrameHit::Top},
        {50, 3, FrameHit::Client},     {50, 57, FrameHit::Bottom},      {50, 56, FrameHit::Client},
        {-1, 30, FrameHit::Client},    {100, 30, FrameHit::Client},
    };
    // The zones are half-open: x 0 to 2 is the left side and x 97 to 99 the right, so 96 is still
    // content. A point outside the client, such as -1 or 100, is Client and not a side.
    for (const Case& c : cases)
        EXPECT_EQ(classify_inner_border(c.x, c.y, 100, 60, 3), c.expected) << c.x << "," << c.y;
    // The border shrinks to half a tiny window: 4 × 4 with border 3 → 2.
    EXPECT_EQ(classify_inner_border(1, 1, 4, 4, 3), FrameHit::TopLeft);
    // With the full 3 pixels, columns 1 and 2 would belong to both the left and the right side.
    // Cut to 2, the halves meet without overlap and (2, 2) falls in the bottom right one.
    EXPECT_EQ(classify_inner_border(2, 2, 4, 4, 3), FrameHit::BottomRight);
}

TEST(FrameHitTest, OuterBorderGivesTheTopAndBottomTheCornersFirst) {
    struct Case {
        std::int32_t x, y;
        FrameHit expected;
    };
    // 200 × 100 with an 8-pixel border; points are not checked against the rectangle.
    const Case cases[] = {
        {0, 0, FrameHit::TopLeft},        {199, 7, FrameHit::TopRight},
        {100, 7, FrameHit::Top},          {0, 92, FrameHit::BottomLeft},
        {192, 99, FrameHit::BottomRight}, {100, 92, FrameHit::Bottom},
        {7, 50, FrameHit::Left},          {192, 50, FrameHit::Right},
        {100, 50, FrameHit::Client},      {-20, 50, FrameHit::Left},
    };
    // The right side starts at 200 - 8 = 192 and the bottom at 100 - 8 = 92. Unlike the inner
    // border, x = -20 still counts as Left.
    for (const Case& c : cases)
        EXPECT_EQ(classify_outer_border(c.x, c.y, 200, 100, 8), c.expected) << c.x << "," << c.y;
    // An empty width gives Client, although (0, 0) would otherwise be a corner.
    EXPECT_EQ(classify_outer_border(0, 0, 0, 100, 8), FrameHit::Client);
    EXPECT_EQ(classify_outer_border(0, 0, 10, 10, 0), FrameHit::TopLeft);  // at least 1
}

TEST(FrameHitTest, CustomFrameSizesOnlyAResizableWindow) {
    // 400 × 600 client at 144 DPI: a 5-pixel border.
    EXPECT_EQ(custom_frame_hit(4, 300, 400, 600, 144, true, CaptionHit::Caption), FrameHit::Left);
    // x = 5 is the first column past the border, so the caption answer decides.
    EXPECT_EQ(custom_frame_hit(5, 300, 400, 600, 144, true, CaptionHit::Caption),
              FrameHit::Caption);
    // The point that sized the window above is plain caption once the window is not resizable.
    EXPECT_EQ(custom_frame_hit(4, 300, 400, 600, 144, false, CaptionHit::Caption),
              FrameHit::Caption);
    EXPECT_EQ(custom_frame_hit(4, 300, 400, 600, 144, false, CaptionHit::NotCaption),
              FrameHit::Client);
    // Unknown caption layout: the content takes the press.
    EXPECT_EQ(custom_frame_hit(200, 20, 400, 600, 144, true, CaptionHit::Unknown),
              FrameHit::Client);
    // x = 400 is one past the last column. The result is Nowhere even with a Caption answer, while
    // the inner border classifier alone would say Client.
    EXPECT_EQ(custom_frame_hit(400, 20, 400, 600, 144, true, CaptionHit::Caption),
              FrameHit::Nowhere);
}

TEST(FrameHitTest, CaptionWindowsAskTheirRegionsFirst) {
    // An unknown layout gives no answer at all, even in a corner, where custom_frame_hit falls
    // back to Client.
    EXPECT_EQ(caption_region_hit(2, 2, 300, 200, 96, true, CaptionHit::Unknown), std::nullopt);
    // Once the layout is known, the sizing border wins over the caption.
    EXPECT_EQ(caption_region_hit(2, 2, 300, 200, 96, true, CaptionHit::Caption), FrameHit::TopLeft);
    EXPECT_EQ(caption_region_hit(2, 2, 300, 200, 96, false, CaptionHit::Caption),
              FrameHit::Caption);
    EXPECT_EQ(caption_region_hit(150, 100, 300, 200, 96, true, CaptionHit::NotCaption),
              FrameHit::Client);
    // 12 pixels at 144 DPI.
    EXPECT_EQ(caption_region_hit(150, 188, 300, 200, 144, true, CaptionHit::NotCaption),
              FrameHit::Bottom);
    // The bottom border starts at 200 - 12 = 188, so 187 is the last content row.
    EXPECT_EQ(caption_region_hit(150, 187, 300, 200, 144, true, CaptionHit::NotCaption),
              FrameHit::Client);
}

TEST(FrameHitTest, MinimumTrackHeightAddsTheFrameToTheScaledDips) {
    // 200 × 120 / 96 = 250 pixels, plus the 30 of the frame. The frame is already in pixels and is
    // not scaled.
    EXPECT_EQ(minimum_track_height(200, 30, 120), 280);
    EXPECT_EQ(minimum_track_height(36, 0, 96), 36);
    EXPECT_EQ(minimum_track_height(0.004, 0, 96), std::nullopt);  // rounds to 0 pixels
    EXPECT_EQ(minimum_track_height(-1, 0, 96), std::nullopt);
    EXPECT_EQ(minimum_track_height(std::nan(""), 0, 96), std::nullopt);
    EXPECT_EQ(minimum_track_height(200, -1, 96), std::nullopt);
    EXPECT_EQ(minimum_track_height(200, 0, 0), std::nullopt);
    EXPECT_EQ(minimum_track_height(2147483647.0, 1, 96), std::nullopt);  // the sum overflows
    // The largest 32-bit value still fits when the frame adds nothing.
    EXPECT_EQ(minimum_track_height(2147483647.0, 0, 96), 2147483647);
}

}  // namespace
}  // namespace qm
