/*
 * Chooses a display for a window by comparing rectangles, and shrinks, grows or shifts a client
 * rectangle so that it and its frame fit a work area. Horizontal and vertical fitting are
 * independent: both go through the same one-axis helper, which works on the outer span and
 * converts back to client coordinates at the end. Coordinates are widened to 64 bits before edges
 * are summed, and fitted results are clamped on the way back to 32 bits. No state is kept between
 * calls.
 */
#include "uikit/window_fit.h"

#include <algorithm>
#include <limits>

namespace qm::uikit {
namespace {

std::int64_t overlap_area(const PhysicalBounds& a, const PhysicalBounds& b) {
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    // Each side is clamped before multiplying; otherwise rectangles apart on both axes would give
    // two negative differences and a positive area.
    return std::max<std::int64_t>(0, right - left) * std::max<std::int64_t>(0, bottom - top);
}

// The squared gap between two rectangles (0 when they touch or overlap).
std::int64_t distance_squared(const PhysicalBounds& a, const PhysicalBounds& b) {
    const auto gap = [](std::int64_t start_a, std::int64_t end_a, std::int64_t start_b,
                        std::int64_t end_b) {
        // With non-negative lengths at most one difference is positive, depending on which span
        // comes first; spans 0..100 and 130..200 give 30.
        return std::max<std::int64_t>({0, start_b - end_a, start_a - end_b});
    };
    const std::int64_t dx = gap(a.x, std::int64_t(a.x) + a.width, b.x, std::int64_t(b.x) + b.width);
    const std::int64_t dy =
        gap(a.y, std::int64_t(a.y) + a.height, b.y, std::int64_t(b.y) + b.height);
    return dx * dx + dy * dy;
}

// One axis of the fit: the client's start and length within an area, with the frame's two
// sides around it. Returns the new client start and length.
std::pair<std::int64_t, std::int64_t> fit_axis(std::int64_t start, std::int64_t length,
                                               std::int64_t before, std::int64_t after,
                                               std::int64_t area_start, std::int64_t area_length,
                                               std::int64_t minimum) {
    // At least one pixel is left for the client even when the frame alone fills the area.
    const std::int64_t room = std::max<std::int64_t>(1, area_length - before - after);
    // The minimum is capped by the room, so it can enlarge a small client but not push it past the
    // area: minimum 800 with room 584 counts as 584.
    const std::int64_t wanted = std::max(length, std::min(minimum, room));
    const std::int64_t fitted = std::min(wanted, room);
    std::int64_t outer_start = start - before;
    const std::int64_t outer_length = fitted + before + after;
    // Too far right (or down) first, then too far left (or up): an outer window larger than the
    // area (a frame wider than the area) keeps its start on the area's start.
    outer_start = std::min(outer_start, area_start + area_length - outer_length);
    // For start 1800, length 400, frame sides of 8 and an area 0..1920, the outer start moves from
    // 1792 to 1504, and the client starts at 1512.
    outer_start = std::max(outer_start, area_start);
    return {outer_start + before, fitted};
}

std::int32_t to_int32(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::optional<std::size_t> display_for_window(const PhysicalBounds& outer,
                                              std::span<const DisplayInfo> displays) {
    std::optional<std::size_t> best;
    std::int64_t best_overlap = 0;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const std::int64_t overlap = overlap_area(outer, displays[i].physical_bounds);
        const std::int64_t distance = distance_squared(outer, displays[i].physical_bounds);
        // Distance counts only while nothing overlaps; once a display overlaps, a merely near one
        // cannot replace it. The strict comparisons leave ties with the earlier index.
        const bool better = overlap > best_overlap ||
                            (overlap == best_overlap && overlap == 0 && distance < best_distance);
        if (!best || better) {
            best = i;
            best_overlap = overlap;
            best_distance = distance;
        }
    }
    return best;
}

PhysicalBounds fit_client_to_work_area(const PhysicalBounds& client, const FrameExtents& frame,
                                       const PhysicalBounds& work_area, PhysicalSize minimum) {
    // Without this exit an empty area would leave a room of 1 and shrink the client to a single
    // pixel.
    if (work_area.width <= 0 || work_area.height <= 0)
        return client;
    const auto [x, width] = fit_axis(client.x, client.width, frame.left, frame.right, work_area.x,
                                     work_area.width, minimum.width);
    const auto [y, height] = fit_axis(client.y, client.height, frame.top, frame.bottom, work_area.y,
                                      work_area.height, minimum.height);
    return {to_int32(x), to_int32(y), to_int32(width), to_int32(height)};
}

PhysicalSize minimum_within_work_area(PhysicalSize minimum, const FrameExtents& frame,
                                      const PhysicalBounds& work_area) {
    if (work_area.width <= 0 || work_area.height <= 0)
        return minimum;
    // The same room as in fit_axis, so both functions agree on the effective minimum: width 600
    // with frame sides of 8 leaves 584.
    const std::int64_t room_x =
        std::max<std::int64_t>(1, std::int64_t(work_area.width) - frame.left - frame.right);
    const std::int64_t room_y =
        std::max<std::int64_t>(1, std::int64_t(work_area.height) - frame.top - frame.bottom);
    return {to_int32(std::min<std::int64_t>(minimum.width, room_x)),
            to_int32(std::min<std::int64_t>(minimum.height, room_y))};
}

}  // namespace qm::uikit
