/*
 * Computes the popup's rectangle, drawn image size and scroll range from plain rectangles, a scale
 * and a measuring callback. place_hover_popup picks the text or the image path by whether the
 * content has an image, and wraps the surface's measuring in a callback, so the placement rules
 * themselves never touch the surface. Both paths first turn scale and work area into pixel limits
 * with hover_layout_metrics, then measure, size and position in that order, because the position
 * depends on the final size. The work area is an input here; hover_work_area_for derives one from
 * a monitor list. No state is kept between calls.
 */
#include "ui/native_popup/hover_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/native_popup/hover_requests.h"
#include "ui/native_popup/hover_surface.h"

namespace qm {
namespace {

// Held as 64-bit values because std::clamp needs its three arguments to have one type.
constexpr std::int64_t kMinInt32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

// Screen arithmetic runs in 64 bits and is clamped back into the 32-bit range at the end, so
// rectangles near the coordinate limits never wrap around.
std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp(value, kMinInt32, kMaxInt32));
}

// A floating-point value as a 32-bit integer, clamped to the range (not a number gives 0).
std::int32_t saturate(double value) {
    if (std::isnan(value))
        return 0;
    // The range checks come before the cast, since converting an out-of-range double to an integer
    // is undefined behaviour. Infinities are caught here too.
    if (value <= static_cast<double>(kMinInt32))
        return static_cast<std::int32_t>(kMinInt32);
    if (value >= static_cast<double>(kMaxInt32))
        return static_cast<std::int32_t>(kMaxInt32);
    return static_cast<std::int32_t>(value);
}

// To the nearest integer, halves away from zero (std::round's rule).
std::int32_t nearest_i32(double value) {
    return saturate(std::round(value));
}

// Used for the upper size limits, so a fraction never pushes a limit above its scaled value: 520
// at scale 1.33 is 691.6 and gives 691.
std::int32_t truncated_i32(double value) {
    return saturate(std::trunc(value));
}

double layout_scale(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Each edge is clamped on its own, from the unclamped sum. Near the coordinate limit the rectangle
// therefore shrinks instead of wrapping to a negative edge.
HoverScreenRect rect_at(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    return {saturate(x), saturate(y), saturate(x + width), saturate(y + height)};
}

// How far apart two intervals are (0 when they touch or overlap).
std::int64_t interval_distance(std::int64_t a_low, std::int64_t a_high, std::int64_t b_low,
                               std::int64_t b_high) {
    if (a_high < b_low)
        return b_low - a_high;
    if (b_high < a_low)
        return a_low - b_high;
    return 0;
}

// The room beside the owner window on each side, given the gap (never negative).
struct SideSpace {
    std::int64_t right = 0;
    std::int64_t left = 0;
};
// With a work area from 0 to 1920, an owner from 600 to 1000 and a gap of 8, the right side has
// 1920 - 1008 = 912 and the left 592. The inner max and min keep an owner lying partly or wholly
// outside the work area from yielding more room than the work area has.
SideSpace side_space(const HoverScreenRect& owner, const HoverScreenRect& work, std::int32_t gap) {
    const std::int64_t right = std::int64_t{work.right} -
                               std::max<std::int64_t>(work.left, std::int64_t{owner.right} + gap);
    const std::int64_t left =
        std::min<std::int64_t>(work.right, std::int64_t{owner.left} - gap) - work.left;
    return {std::max<std::int64_t>(right, 0), std::max<std::int64_t>(left, 0)};
}

}  // namespace

std::optional<HoverScreenRect> hover_work_area_for(const HoverScreenRect& anchor,
                                                   std::span<const HoverMonitor> monitors) {
    const HoverMonitor* best = nullptr;
    std::int64_t best_overlap = 0;
    // Squared distances of rectangles within the 32-bit plane stay below 2^65: kept in double.
    double best_distance = std::numeric_limits<double>::infinity();
    for (const HoverMonitor& monitor : monitors) {
        // Matching uses the full bounds, while the work area is what gets returned, so a row lying
        // under a panel still finds its own monitor.
        const HoverScreenRect& b = monitor.bounds;
        const std::int64_t overlap_width = std::min<std::int64_t>(anchor.right, b.right) -
                                           std::max<std::int64_t>(anchor.left, b.left);
        const std::int64_t overlap_height = std::min<std::int64_t>(anchor.bottom, b.bottom) -
                                            std::max<std::int64_t>(anchor.top, b.top);
        // Both extents must be positive before multiplying; two negative ones would otherwise give
        // a positive area for a monitor that is apart on both axes.
        const std::int64_t overlap =
            overlap_width > 0 && overlap_height > 0 ? overlap_width * overlap_height : 0;
        // The strict comparison keeps the first listed monitor on equal overlap. Any real overlap
        // also replaces a monitor chosen earlier by distance, because best_overlap is still 0
        // then.
        if (overlap > best_overlap) {
            best = &monitor;
            best_overlap = overlap;
            continue;
        }
        // Distance only matters while no monitor overlaps the anchor.
        if (best_overlap > 0)
            continue;
        const auto dx =
            static_cast<double>(interval_distance(anchor.left, anchor.right, b.left, b.right));
        const auto dy =
            static_cast<double>(interval_distance(anchor.top, anchor.bottom, b.top, b.bottom));
        // The square root is left out because only the order matters: 30 across and 40 down
        // compare as 2500.
        const double distance = dx * dx + dy * dy;
        if (best == nullptr || distance < best_distance) {
            best = &monitor;
            best_distance = distance;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return best->work_area;
}

HoverLayoutMetrics hover_layout_metrics(double scale, bool image,
                                        const HoverScreenRect& work_area) {
    const double s = layout_scale(scale);
    HoverLayoutMetrics m;
    m.margin = hover_card_margin(s);
    m.spacing = nearest_i32((image ? 12.0 : 10.0) * s);
    m.chrome = saturate(2 * (std::int64_t{m.spacing} + m.margin));
    m.gap = nearest_i32(8.0 * s);
    m.font_height = nearest_i32(14.0 * s);
    // The 16 and 40 are not scaled. In a work area 1920 wide, scale 1 gives min(960, 1904) = 960
    // and scale 2 gives min(1920, 1904) = 1904. The floor of 40 keeps the limit positive in a tiny
    // or empty work area.
    m.max_width = saturate(std::min<std::int64_t>(
        truncated_i32(960.0 * s), std::max<std::int64_t>(work_area.width() - 16, 40)));
    m.max_height = saturate(std::min<std::int64_t>(
        truncated_i32(760.0 * s), std::max<std::int64_t>(work_area.height() - 16, 40)));
    m.text_width_limit = std::min(truncated_i32(520.0 * s), m.max_width);
    return m;
}

std::pair<std::int32_t, std::int32_t> place_text_popup(const HoverScreenRect& anchor,
                                                       const HoverScreenRect& work_area,
                                                       std::int32_t width, std::int32_t height,
                                                       std::int32_t gap) {
    const HoverScreenRect& a = anchor;
    const HoverScreenRect& r = work_area;
    std::int64_t x = std::int64_t{a.right} + gap;
    // An anchor ending at 300 with gap 8 puts a 400 wide popup at 308. If the anchor ends at 1700
    // and starts at 1500, 1708 + 400 passes 1920, so the popup goes left to 1500 - 408 = 1092.
    if (x + width > r.right) {
        x = std::int64_t{a.left} - (std::int64_t{gap} + width);
        if (x < r.left)
            x = a.left;
    }
    std::int64_t y = a.top;
    const std::int64_t above = std::int64_t{a.top} - (std::int64_t{gap} + height);
    // x equals the anchor's left edge when neither side had room. Only then is the popup moved
    // above; without room there it stays at the anchor's top and covers the row.
    if (x == a.left && above >= r.top)
        y = above;
    // The inner max stops the upper bound from falling below the left edge, so a popup wider than
    // the work area starts at its left edge and runs over on the right.
    x = std::max<std::int64_t>(
        r.left, std::min(x, std::max<std::int64_t>(r.left, std::int64_t{r.right} - width)));
    y = std::max<std::int64_t>(
        r.top, std::min(y, std::max<std::int64_t>(r.top, std::int64_t{r.bottom} - height)));
    return {saturate(x), saturate(y)};
}

HoverPopupPlacement place_hover_text_popup(const HoverScreenRect& anchor,
                                           const HoverScreenRect& work_area, double scale,
                                           const HoverTextMeasure& measure) {
    const HoverLayoutMetrics m = hover_layout_metrics(scale, false, work_area);
    const std::int32_t text_width =
        saturate(std::max<std::int64_t>(std::int64_t{m.text_width_limit} - m.chrome, 1));
    const auto [w, h] = measure(text_width, m.font_height);
    const std::int64_t width = std::int64_t{w} + m.chrome;
    const std::int64_t full_height = std::int64_t{h} + m.chrome;
    // The one-line floor is applied after the cap and so wins over max_height. With a full height
    // of 1000 and a cap of 760, the popup is 760 high and the scroll range becomes 240.
    const std::int64_t height = std::max<std::int64_t>(
        std::min<std::int64_t>(full_height, m.max_height), std::int64_t{m.chrome} + m.font_height);
    const auto [x, y] =
        place_text_popup(anchor, work_area, saturate(width), saturate(height), m.gap);
    HoverPopupPlacement placement;
    placement.rect = rect_at(x, y, width, height);
    placement.scroll.range = saturate(std::max<std::int64_t>(full_height - height, 0));
    placement.inset = saturate(std::int64_t{m.spacing} + m.margin);
    return placement;
}

std::optional<HoverPopupPlacement> place_hover_image_popup(
    const HoverScreenRect& anchor, const HoverScreenRect& owner, const HoverScreenRect& work_area,
    double scale, std::int32_t image_width, std::int32_t image_height,
    const HoverCaptionMeasure& measure_caption) {
    const HoverLayoutMetrics m = hover_layout_metrics(scale, true, work_area);
    // A picture without pixels has no aspect to keep and nothing to draw.
    if (image_width < 1 || image_height < 1)
        return std::nullopt;
    // First of two measurements: the caption at the widest permitted width, needed only to learn
    // how wide the popup would like to be.
    const auto first = measure_caption(
        saturate(std::max<std::int64_t>(std::int64_t{m.max_width} - m.chrome, 1)), m.font_height);
    if (!first)
        return std::nullopt;
    const std::int64_t wanted = std::min<std::int64_t>(
        std::max<std::int64_t>(first->first, image_width) + m.chrome, m.max_width);

    const SideSpace space = side_space(owner, work_area, m.gap);
    std::int64_t available = 0;
    // A side that holds the wanted width is taken, right before left. If neither does, the roomier
    // side sets the width and the picture is scaled down to it.
    if (space.right >= wanted)
        available = space.right;
    else if (space.left >= wanted)
        available = space.left;
    else
        available = std::max(space.right, space.left);
    if (available == 0 || available <= m.chrome)
        return std::nullopt;
    available = std::min<std::int64_t>(available, m.max_width);

    // Measured again at the width really available, since the caption's size depends on the width
    // it is given. The height computed below must use this second result.
    const auto caption =
        measure_caption(saturate(std::max<std::int64_t>(available - m.chrome, 1)), m.font_height);
    if (!caption)
        return std::nullopt;
    const auto [caption_width, caption_height] = *caption;
    // An empty caption also drops the spacing that would separate it from the picture.
    const std::int64_t caption_block =
        caption_height == 0 ? 0 : std::int64_t{caption_height} + m.spacing;
    const std::int64_t vertical_chrome = caption_block + m.chrome;
    const std::int64_t height_limit = std::int64_t{m.max_height} - vertical_chrome;
    if (height_limit <= 0)
        return std::nullopt;

    // The picture keeps its aspect and is never drawn larger than it is.
    const double ratio =
        std::min({static_cast<double>(std::max<std::int64_t>(available - m.chrome, 1)) /
                      static_cast<double>(image_width),
                  static_cast<double>(std::max<std::int64_t>(height_limit, 1)) /
                      static_cast<double>(image_height),
                  1.0});
    // A 1600 x 1200 picture with 800 x 700 left has ratios 0.5 and 0.58, so it is drawn at 800 x
    // 600. The floor of 1 keeps a very thin picture visible when its short side rounds to 0.
    const std::int32_t drawn_width = std::max(nearest_i32(ratio * image_width), 1);
    const std::int32_t drawn_height = std::max(nearest_i32(ratio * image_height), 1);
    const std::int64_t width = std::max<std::int64_t>(caption_width, drawn_width) + m.chrome;
    const std::int64_t height = std::int64_t{drawn_height} + vertical_chrome;

    std::int64_t x = 0;
    // The side is chosen anew with the final width, which can be smaller than the wanted one. With
    // 500 free on the right, 900 on the left and 800 wanted, a picture that the height limit
    // narrows to a 450 wide popup still goes right.
    if (space.right >= width)
        x = std::max<std::int64_t>(work_area.left, std::int64_t{owner.right} + m.gap);
    else if (space.left >= width)
        x = std::min<std::int64_t>(work_area.right, std::int64_t{owner.left} - m.gap) - width;
    else
        return std::nullopt;
    // The top follows the hovered row and moves up just enough for the bottom to fit, but never
    // above the work area's top.
    const std::int64_t y = std::max<std::int64_t>(
        work_area.top,
        std::min<std::int64_t>(
            anchor.top,
            std::max<std::int64_t>(work_area.top, std::int64_t{work_area.bottom} - height)));

    // The scroll state keeps its zero defaults, so an image preview does not scroll.
    HoverPopupPlacement placement;
    placement.rect = rect_at(x, y, width, height);
    placement.image_width = drawn_width;
    placement.image_height = drawn_height;
    placement.inset = saturate(std::int64_t{m.spacing} + m.margin);
    return placement;
}

std::optional<HoverPopupPlacement> place_hover_popup(
    HoverSurface& surface, const HoverPopupContent& content, const HoverScreenRect& anchor,
    const HoverScreenRect& owner, const HoverScreenRect& work_area, double scale) {
    if (content.image) {
        // The callback captures by reference, which is sound because the placement function calls
        // it before returning and does not store it.
        const HoverCaptionMeasure measure = [&](std::int32_t max_width, std::int32_t font) {
            return measure_hover_caption(surface, content.text, content.truncated, content.dark,
                                         max_width, font);
        };
        return place_hover_image_popup(anchor, owner, work_area, scale,
                                       saturate(std::int64_t{content.image->width}),
                                       saturate(std::int64_t{content.image->height}), measure);
    }
    const HoverTextMeasure measure = [&](std::int32_t max_width, std::int32_t font) {
        return measure_hover_text(surface, content.text, content.truncated, content.dark, max_width,
                                  font);
    };
    return place_hover_text_popup(anchor, work_area, scale, measure);
}

}  // namespace qm
