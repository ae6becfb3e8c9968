#include "core/clipboard/toast_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qm {
namespace {

// Device-independent pixels.
constexpr double kToastWidth = 452;
constexpr double kToastHeight = 140;
constexpr double kToastMargin = 14;
// Scales closer than this count as the same.
constexpr double kScaleEpsilon = 1e-6;

// A display scale as the geometry uses it: anything but a positive finite number is 1.0.
double usable_scale(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// A pixel value made integer toward zero, kept in the 32-bit range (not a number gives 0), so
// a hostile area or scale never makes the conversion undefined.
std::int64_t to_pixels(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, kLow, kHigh)));
}

std::int32_t to_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The integer edges of a work area.
struct Edges {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

Edges edges_of(const ToastWorkArea& area) {
    Edges edges;
    edges.left = to_pixels(area.x);
    edges.top = to_pixels(area.y);
    edges.right = edges.left + to_pixels(area.width);
    edges.bottom = edges.top + to_pixels(area.height);
    return edges;
}

struct Size {
    std::int64_t width = 1;
    std::int64_t height = 1;
};

// At most the area's extent, at least 1.
Size clamped_to(Size size, const Edges& edges) {
    size.width = std::max<std::int64_t>(1, std::min(size.width, edges.right - edges.left));
    size.height = std::max<std::int64_t>(1, std::min(size.height, edges.bottom - edges.top));
    return size;
}

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

Point anchored(ToastAnchor anchor, const Edges& edges, Size size, std::int64_t margin_x,
               std::int64_t margin_y) {
    switch (anchor) {
        case ToastAnchor::kTopRight:
            return {edges.right - margin_x - size.width, edges.top + margin_y};
        case ToastAnchor::kBottomRight:
            return {edges.right - margin_x - size.width, edges.bottom - margin_y - size.height};
        case ToastAnchor::kBottomCentre:
        default:
            return {
                edges.left + std::max<std::int64_t>(0, edges.right - size.width - edges.left) / 2,
                edges.bottom - margin_y - size.height};
    }
}

// Inside the area; at its left (top) edge when the window is wider (higher) than it.
Point kept_inside(Point point, const Edges& edges, Size size) {
    point.x = std::max(edges.left, std::min(point.x, edges.right - size.width));
    point.y = std::max(edges.top, std::min(point.y, edges.bottom - size.height));
    return point;
}

std::int64_t scaled_up(double dips, double scale) {
    return to_pixels(std::ceil(dips * scale));
}

ToastPlacement placement_of(ToastAnchor anchor, const ToastWorkArea& area, double scale_x,
                            double scale_y, Point point, Size size) {
    ToastPlacement out;
    out.work_area = area;
    out.scale_x = scale_x;
    out.scale_y = scale_y;
    out.x = to_i32(point.x);
    out.y = to_i32(point.y);
    out.width = to_i32(size.width);
    out.height = to_i32(size.height);
    out.anchor = anchor;
    return out;
}

// The previous side in pixels at the new scale; unchanged when the scales agree or the old one
// is not usable.
std::int64_t rescaled_side(std::int32_t side, double old_scale, double new_scale) {
    if (!std::isfinite(old_scale) || old_scale <= 0 ||
        std::abs(old_scale - new_scale) < kScaleEpsilon) {
        return std::max<std::int64_t>(1, side);
    }
    return std::max<std::int64_t>(
        1, to_pixels(std::ceil(double(side) / old_scale * new_scale - kScaleEpsilon)));
}

}  // namespace

ToastAnchor parse_toast_placement(std::string_view text) {
    std::string folded;
    for (const char c : text) {
        if (c == '_' || c == '-') {
            continue;
        }
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (folded == "bottomright") {
        return ToastAnchor::kBottomRight;
    }
    if (folded == "topright") {
        return ToastAnchor::kTopRight;
    }
    return ToastAnchor::kBottomCentre;
}

ToastPlacement place_toast(ToastAnchor anchor, const ToastWorkArea& area, double scale_x,
                           double scale_y, bool fit_content, std::int32_t content_height) {
    const double sx = usable_scale(scale_x);
    const double sy = usable_scale(scale_y);
    Size size{scaled_up(kToastWidth, sx), scaled_up(kToastHeight, sy)};
    if (fit_content && content_height > 0) {
        size.height = std::max<std::int64_t>(content_height, size.height);
    }
    const Edges edges = edges_of(area);
    size = clamped_to(size, edges);
    const Point point = kept_inside(
        anchored(anchor, edges, size, scaled_up(kToastMargin, sx), scaled_up(kToastMargin, sy)),
        edges, size);
    return placement_of(anchor, area, sx, sy, point, size);
}

ToastPlacement replace_toast_on_monitor(const ToastPlacement& previous, ToastAnchor anchor,
                                        const ToastWorkArea& area, double scale_x, double scale_y) {
    const ToastPlacement fresh = place_toast(anchor, area, scale_x, scale_y, false, 0);
    const double sx = fresh.scale_x;
    const double sy = fresh.scale_y;
    Size size{rescaled_side(previous.width, previous.scale_x, sx),
              rescaled_side(previous.height, previous.scale_y, sy)};
    const Edges edges = edges_of(area);
    Point point =
        anchored(anchor, edges, size, scaled_up(kToastMargin, sx), scaled_up(kToastMargin, sy));
    size = clamped_to(size, edges);
    point = kept_inside(point, edges, size);
    return placement_of(anchor, area, sx, sy, point, size);
}

ToastPlacement grow_toast_height(const ToastPlacement& current, double content_height,
                                 double scale_hint) {
    const double v = scale_hint > 0.1 ? scale_hint : current.scale_y;
    const double k = scale_hint > 0.1 ? scale_hint : current.scale_x;
    const Edges edges = edges_of(current.work_area);
    const std::int64_t margin_x = scaled_up(kToastMargin, k);
    const std::int64_t margin_y = scaled_up(kToastMargin, v);
    const std::int64_t requested = std::max<std::int64_t>(
        1, std::max<std::int64_t>(scaled_up(content_height, v), 1) + scaled_up(8, v));
    const std::int64_t limit =
        std::max<std::int64_t>(to_pixels(current.work_area.height) - margin_y, 1);
    std::int64_t height = std::min(requested, limit);
    if (current.height > 0) {
        height = std::max<std::int64_t>(height, current.height);
    }
    const Size size = clamped_to({std::max<std::int32_t>(current.width, 1), height}, edges);
    const Point point =
        kept_inside(anchored(current.anchor, edges, size, margin_x, margin_y), edges, size);
    return placement_of(current.anchor, current.work_area, current.scale_x, current.scale_y, point,
                        size);
}

ToastPlacement fit_toast_to_content(const ToastPlacement& current, double content_width,
                                    double content_height, double scale_hint) {
    if (!std::isfinite(content_width) || !std::isfinite(content_height) || content_width <= 0 ||
        content_height <= 0) {
        return current;
    }
    const bool hint_usable = std::isfinite(scale_hint) && scale_hint > 0;
    const double sx = hint_usable ? scale_hint : usable_scale(current.scale_x);
    const double sy = hint_usable ? scale_hint : usable_scale(current.scale_y);
    const std::int64_t margin_x = scaled_up(kToastMargin, sx);
    const std::int64_t margin_y = scaled_up(kToastMargin, sy);
    const Edges edges = edges_of(current.work_area);
    // The margins are at most 32-bit pixels each, so doubling them cannot overflow 64 bits.
    const std::int64_t max_width =
        std::max<std::int64_t>(to_pixels(current.work_area.width) - 2 * margin_x, 1);
    const std::int64_t max_height =
        std::max<std::int64_t>(to_pixels(current.work_area.height) - 2 * margin_y, 1);
    Size size{std::clamp<std::int64_t>(scaled_up(content_width, sx), 1, max_width),
              std::clamp<std::int64_t>(scaled_up(content_height, sy), 1, max_height)};
    size = clamped_to(size, edges);
    const Point point =
        kept_inside(anchored(current.anchor, edges, size, margin_x, margin_y), edges, size);
    return placement_of(current.anchor, current.work_area, sx, sy, point, size);
}

}  // namespace qm
