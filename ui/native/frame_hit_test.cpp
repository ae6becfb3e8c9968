/*
 * Sorts a pointer position into caption, client area or a resize border, and scales sizes by DPI.
 * The two border classifiers use the same edge tests but treat extremes differently: the inner one
 * rejects points outside the window and may shrink the border to nothing, while the outer one
 * accepts such points and keeps at least one pixel. Each of the two caption-aware functions uses
 * one of them, and in both a border hit on a resizable window wins over the caption.
 */
#include "ui/native/frame_hit_test.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

// Depends on the sizing values standing together in FrameHit, from Left to BottomRight; a value
// inserted between them would count as sizing.
bool is_sizing_hit(FrameHit hit) {
    return std::uint8_t(hit) >= std::uint8_t(FrameHit::Left) &&
           std::uint8_t(hit) <= std::uint8_t(FrameHit::BottomRight);
}

std::optional<uikit::ResizeEdge> resize_edge_of(FrameHit hit) {
    using uikit::ResizeEdge;
    switch (hit) {
        case FrameHit::Left:
            return ResizeEdge::Left;
        case FrameHit::Right:
            return ResizeEdge::Right;
        case FrameHit::Top:
            return ResizeEdge::Top;
        case FrameHit::TopLeft:
            return ResizeEdge::TopLeft;
        case FrameHit::TopRight:
            return ResizeEdge::TopRight;
        case FrameHit::Bottom:
            return ResizeEdge::Bottom;
        case FrameHit::BottomLeft:
            return ResizeEdge::BottomLeft;
        case FrameHit::BottomRight:
            return ResizeEdge::BottomRight;
        default:
            return std::nullopt;
    }
}

std::int32_t custom_frame_border(std::uint32_t dpi) {
    // Adding 48, half of 96, rounds to the nearest pixel: 96 dpi gives 3, 120 gives 408 / 96 = 4
    // and 144 gives 5. The 64-bit product keeps a large dpi from overflowing.
    return std::max<std::int32_t>(1, std::int32_t((3 * std::int64_t(dpi) + 48) / 96));
}

std::int32_t resizable_window_border(std::uint32_t dpi) {
    return std::max<std::int32_t>(1, std::int32_t(std::round(8.0 * double(dpi) / 96.0)));
}

FrameHit classify_inner_border(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               std::int32_t b) {
    if (x < 0 || y < 0 || x >= w || y >= h)
        return FrameHit::Client;
    // Capping at half the size keeps opposite borders from overlapping: with w = 4 and b = 3, b
    // becomes 2, so x 0..1 is left and 2..3 is right. A side of one pixel gives b = 0 and no
    // border.
    b = std::min({b, w / 2, h / 2});
    const bool left = x < b;
    const bool right = x >= w - b;
    const bool top = y < b;
    const bool bottom = y >= h - b;
    // Corners are tested before plain edges because both flags are set there; the bottom right
    // corner is settled in the `right` branch.
    if (left && top)
        return FrameHit::TopLeft;
    if (top && right)
        return FrameHit::TopRight;
    if (left && bottom)
        return FrameHit::BottomLeft;
    if (left)
        return FrameHit::Left;
    if (right)
        return bottom ? FrameHit::BottomRight : FrameHit::Right;
    if (top)
        return FrameHit::Top;
    if (bottom)
        return FrameHit::Bottom;
    return FrameHit::Client;
}

FrameHit classify_outer_border(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               std::int32_t b) {
    if (w <= 0 || h <= 0)
        return FrameHit::Client;
    // With w = 1, x = 0 is both left and right, and left wins because it is tested first. Without
    // a bounds check, a negative x counts as left and an x beyond w as right.
    b = std::max(1, std::min({b, w / 2, h / 2}));
    const bool left = x < b;
    const bool right = x >= w - b;
    const bool top = y < b;
    const bool bottom = y >= h - b;
    if (top)
        return left ? FrameHit::TopLeft : right ? FrameHit::TopRight : FrameHit::Top;
    if (bottom)
        return left ? FrameHit::BottomLeft : right ? FrameHit::BottomRight : FrameHit::Bottom;
    return left ? FrameHit::Left : right ? FrameHit::Right : FrameHit::Client;
}

FrameHit custom_frame_hit(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                          std::uint32_t dpi, bool resizable, CaptionHit caption) {
    if (x < 0 || y < 0 || x >= w || y >= h)
        return FrameHit::Nowhere;
    if (resizable) {
        const FrameHit border = classify_inner_border(x, y, w, h, custom_frame_border(dpi));
        if (is_sizing_hit(border))
            return border;
    }
    // An unknown caption state counts as client area here, whereas caption_region_hit gives no
    // answer for it.
    return caption == CaptionHit::Caption ? FrameHit::Caption : FrameHit::Client;
}

std::optional<FrameHit> caption_region_hit(std::int32_t x, std::int32_t y, std::int32_t w,
                                           std::int32_t h, std::uint32_t dpi, bool resizable,
                                           CaptionHit caption) {
    // This comes before the border test, so an unknown caption state gives no answer even over a
    // resize border.
    if (caption == CaptionHit::Unknown)
        return std::nullopt;
    if (resizable) {
        const FrameHit border = classify_outer_border(x, y, w, h, resizable_window_border(dpi));
        if (border != FrameHit::Client)
            return border;
    }
    return caption == CaptionHit::Caption ? FrameHit::Caption : FrameHit::Client;
}

std::optional<std::int32_t> minimum_track_height(double client_dips, std::int32_t frame_height,
                                                 std::uint32_t dpi) {
    if (!std::isfinite(client_dips) || !(client_dips > 0) || frame_height < 0 || dpi == 0)
        return std::nullopt;
    // Only the client part is scaled; `frame_height` is added as it is. 400 dips at 144 dpi give
    // 600 pixels, and a frame of 40 makes 640.
    const double pixels = std::round(client_dips * double(dpi) / 96.0);
    constexpr double kMax = double(std::numeric_limits<std::int32_t>::max());
    // The range test must come before the integer conversion, which is undefined for a double that
    // does not fit.
    if (pixels < 1 || pixels > kMax)
        return std::nullopt;
    const std::int64_t total = std::int64_t(frame_height) + std::int64_t(pixels);
    if (total > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(total);
}

// A scale of 1.5 gives 144. Unusable scales fall back to 96, and the lower bound of 1 covers tiny
// ones such as 0.001, which would round to 0.
std::uint32_t window_dpi(float scale_factor) {
    if (!std::isfinite(scale_factor) || !(scale_factor > 0) || scale_factor > 64)
        return 96;
    return std::max<std::uint32_t>(1, std::uint32_t(std::lround(double(scale_factor) * 96.0)));
}

}  // namespace qm
