#include "core/config/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qm {
namespace {

// Pixel arithmetic runs in 64 bits; values become 32-bit only on output, held at the limits.
std::int64_t saturate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

std::int64_t ceil_px(double value) {
    return saturate(std::ceil(value));
}

std::int64_t trunc_px(double value) {
    return saturate(std::trunc(value));
}

std::int64_t round_px(double value) {
    return saturate(std::round(value));
}

std::int32_t to_int32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The start of a span of `size` moved into [low + margin, high - margin - size]; the low edge
// wins when the span is too long for both.
std::int64_t fit_span(std::int64_t start, std::int64_t size, std::int64_t low, std::int64_t high,
                      std::int64_t margin) {
    const std::int64_t min_start = low + margin;
    const std::int64_t max_start = std::max(high - margin - size, min_start);
    return start < min_start ? min_start : std::min(start, max_start);
}

// Whether the preview goes left of the panel. A panel in the right half takes it on the left
// whenever it fits there or the left has at least as much room; a panel in the left half (or
// centred) only when the left has strictly more room and either both sides or neither side
// can hold the full preview, or only the left can.
bool preview_goes_left(double k, double panel, double gap, double margin_x, double preview,
                       double work_width) {
    const double space_left = k - gap - margin_x;
    const double space_right = (work_width - margin_x) - (k + panel + gap);
    if (k + panel / 2.0 > work_width / 2.0) {
        return space_left >= preview || space_left >= space_right;
    }
    if (space_right >= preview) {
        return space_left >= preview && space_left > space_right;
    }
    return space_left >= preview || space_left > space_right;
}

}  // namespace

std::optional<MonitorWorkArea> monitor_work_area_at(const platform::Display& display,
                                                    std::int32_t x, std::int32_t y) {
    const auto info = display.monitor_nearest(x, y);
    if (!info) {
        return std::nullopt;
    }
    MonitorWorkArea area;
    area.left = info->work_area.left;
    area.top = info->work_area.top;
    area.width = static_cast<double>(info->work_area.right) - info->work_area.left;
    area.height = static_cast<double>(info->work_area.bottom) - info->work_area.top;
    if (info->effective_dpi && info->effective_dpi->x != 0) {
        area.scale_x = info->effective_dpi->x / 96.0;
        area.scale_y = info->effective_dpi->y != 0 ? info->effective_dpi->y / 96.0 : area.scale_x;
    }
    return area;
}

std::optional<ScreenPoint> position_for_location(WindowLocation location, ScreenPoint cursor,
                                                 const WorkArea& work, std::int32_t width,
                                                 std::int32_t height) {
    const double w = width;
    const double h = height;
    const std::int64_t left = trunc_px(work.left);
    const std::int64_t top = trunc_px(work.top);
    const std::int64_t centre_x = round_px(work.left + (work.width - w) / 2.0);
    const std::int64_t centre_y = round_px(work.top + (work.height - h) / 2.0);
    const std::int64_t right = round_px(work.left + work.width - w);
    const std::int64_t bottom = round_px(work.top + work.height - h);

    struct Point {
        std::int64_t x;
        std::int64_t y;
    };
    const auto unclamped = [&]() -> std::optional<Point> {
        switch (location) {
            case WindowLocation::TopLeft:
                return Point{left, top};
            case WindowLocation::TopCenter:
                return Point{centre_x, top};
            case WindowLocation::TopRight:
                return Point{right, top};
            case WindowLocation::LeftCenter:
                return Point{left, centre_y};
            case WindowLocation::CenterScreen:
                return Point{centre_x, centre_y};
            case WindowLocation::RightCenter:
                return Point{right, centre_y};
            case WindowLocation::BottomLeft:
                return Point{left, bottom};
            case WindowLocation::BottomCenter:
                return Point{centre_x, bottom};
            case WindowLocation::BottomRight:
                return Point{right, bottom};
            case WindowLocation::MouseAround:
                return Point{std::int64_t{cursor.x} - width / 2,
                             std::int64_t{cursor.y} - height / 2};
            case WindowLocation::MouseRightBottom:
                return Point{cursor.x, cursor.y};
            case WindowLocation::NA:
            case WindowLocation::InScreen:
                break;
        }
        return std::nullopt;
    }();
    if (!unclamped) {
        return std::nullopt;
    }

    const std::int64_t max_x = std::max(left, saturate(std::floor(work.left + work.width - w)));
    const std::int64_t max_y = std::max(top, saturate(std::floor(work.top + work.height - h)));
    return ScreenPoint{to_int32(std::clamp(unclamped->x, left, max_x)),
                       to_int32(std::clamp(unclamped->y, top, max_y))};
}

QuickPasteOverlayLayout layout_quick_paste_overlay(std::uint64_t item_count,
                                                   WindowLocation location,
                                                   std::optional<ScreenPoint> anchor,
                                                   const WorkArea& work, double scale_x,
                                                   double scale_y) {
    // "!(s > 0)" also catches NaN.
    const double sx = scale_x > 0 ? scale_x : 1.0;
    const double sy = scale_y > 0 ? scale_y : 1.0;

    const std::int64_t panel = ceil_px(380 * sx);
    const std::int64_t margin_x = ceil_px(14 * sx);
    const std::int64_t margin_y = ceil_px(14 * sy);
    const std::int64_t pad_x = ceil_px(16 * sx);
    const std::int64_t pad_y = ceil_px(16 * sy);
    const std::int64_t height = ceil_px(560 * sy);
    const bool has_items = item_count > 0;
    const std::int64_t gap = has_items ? ceil_px(10 * sx) : 0;
    std::int64_t preview = has_items ? ceil_px(560 * sx) : 0;
    const std::int64_t list_height =
        has_items
            ? ceil_px(sy * static_cast<double>(std::min<std::uint64_t>(item_count, 8) * 48 + 32))
            : ceil_px(80 * sy);
    const std::int64_t ax = anchor ? anchor->x : 0;
    const std::int64_t ay = anchor ? anchor->y : 0;
    const std::int64_t wl = trunc_px(work.left);
    const std::int64_t wr = trunc_px(work.left + work.width);
    const std::int64_t wt = trunc_px(work.top);
    const std::int64_t wb = trunc_px(work.top + work.height);

    bool preview_left = false;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    if (anchor && location != WindowLocation::CenterScreen) {
        const std::int64_t offset = ceil_px(12 * sx);
        const std::int64_t rel = ax - wl;
        const std::int64_t w = wr - wl;
        // The panel goes right of the anchor in the left half of the work area, else left of
        // it, then switches side when it would leave the area, and is finally held inside.
        std::int64_t k = w > 2 * rel ? rel + offset : rel - panel - offset;
        if (k + panel > w - margin_x) {
            k = rel - panel - offset;
        }
        if (k < margin_x) {
            k = rel + offset;
        }
        k = std::max(margin_x, std::min(k, w - panel - margin_x));

        if (preview >= 1 && work.width > 0) {
            preview_left = preview_goes_left(
                static_cast<double>(k), static_cast<double>(panel), static_cast<double>(gap),
                static_cast<double>(margin_x), static_cast<double>(preview), work.width);
        }
        if (preview > 0) {
            const std::int64_t available = preview_left
                                               ? k - (gap + pad_x + margin_x)
                                               : wr - (wl + k) - (pad_x + margin_x + panel + gap);
            // Never narrower than the minimum, even if it overflows: the fit below keeps the
            // window inside the work area.
            preview = std::max(ceil_px(240 * sx), std::min(available, preview));
        }
        const std::int64_t block = preview > 0 ? preview + gap : 0;
        x = wl + k - pad_x - (preview_left ? block : 0);
        y = ay - pad_y;
        width = panel + 2 * pad_x + block;
    } else {
        const std::int64_t block = preview > 0 ? preview + gap : 0;
        width =
            std::max(panel + 2 * pad_x + block, has_items ? ceil_px(982 * sx) : ceil_px(412 * sx));
        x = wl + std::max(trunc_px(std::max(work.width, 0.0)) - width, std::int64_t{0}) / 2;
        y = wt + std::max(trunc_px(std::max(work.height, 0.0)) - height, std::int64_t{0}) / 2;
    }

    const std::int64_t final_width = std::min(std::max(wr - wl, std::int64_t{1}), width);
    const std::int64_t final_height = std::min(std::max(wb - wt, std::int64_t{1}), height);
    x = fit_span(x, final_width, wl, wr, margin_x);
    y = fit_span(y, final_height, wt, wb, margin_y);

    QuickPasteOverlayLayout layout;
    layout.work_area = work;
    layout.scale_x = sx;
    layout.scale_y = sy;
    layout.x = to_int32(x);
    layout.y = to_int32(y);
    layout.width = to_int32(final_width);
    layout.height = to_int32(final_height);
    layout.panel_width = to_int32(panel);
    layout.list_height = to_int32(list_height);
    layout.preview_width = to_int32(preview);
    layout.gap = to_int32(gap);
    layout.padding_x = to_int32(pad_x);
    layout.padding_y = to_int32(pad_y);
    layout.anchor_x = to_int32(ax);
    layout.anchor_y = to_int32(ay);
    layout.preview_on_left = preview_left;
    return layout;
}

}  // namespace qm
