/*
 * Turns the rectangles recorded while a frame is painted into one cluster rectangle, an offset for
 * the preview panel and the data reported to the core. Recorded panels are checked for
 * completeness, clipped to the viewport and then joined. The rounded measurement and the JSON
 * request pass the same frame check and use the same cluster, so for given bounds either both
 * exist or neither does. No state is held here; everything lives in the bounds the caller passes.
 */
#include "ui/quick_paste/overlay_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/util/json_params.h"

namespace qm {
namespace {

// One NaN or infinite coordinate is enough to refuse the whole rectangle.
bool is_finite_rect(const uikit::Bounds& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
           std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

bool is_positive_finite(double value) {
    return std::isfinite(value) && value > 0;
}

// The rectangle clipped to the viewport, when it is finite, has a size and keeps one inside it.
std::optional<uikit::Bounds> clipped_to_viewport(const uikit::Bounds& rect, uikit::Size viewport) {
    // With non-finite values already refused, the negated comparisons reject zero and negative
    // sizes.
    if (!is_finite_rect(rect) || !(rect.size.width > 0) || !(rect.size.height > 0)) {
        return std::nullopt;
    }
    const float left = std::max(rect.origin.x, 0.0F);
    const float top = std::max(rect.origin.y, 0.0F);
    // With a viewport 100 wide, x = -10 and width 50 give 0..40. A panel starting exactly at x =
    // 100 keeps no width and is dropped.
    const float right = std::min(rect.origin.x + rect.size.width, viewport.width);
    const float bottom = std::min(rect.origin.y + rect.size.height, viewport.height);
    if (!(right - left > 0) || !(bottom - top > 0)) {
        return std::nullopt;
    }
    return uikit::Bounds::from_corners({left, top}, {right, bottom});
}

// The gap between the two rectangles becomes part of the result.
uikit::Bounds union_of(const uikit::Bounds& a, const uikit::Bounds& b) {
    return uikit::Bounds::from_corners(
        {std::min(a.origin.x, b.origin.x), std::min(a.origin.y, b.origin.y)},
        {std::max(a.origin.x + a.size.width, b.origin.x + b.size.width),
         std::max(a.origin.y + a.size.height, b.origin.y + b.size.height)});
}

// Nearest integer, halves away from zero, held within the 32-bit range.
std::int32_t round_to_i32(double value) {
    // The clamp must come before the cast, since converting a double outside the integer range is
    // undefined. Both limits are exact in a double. 2.5 gives 3 and -2.5 gives -3. The value must
    // not be NaN, which the clamp would let through.
    const double rounded = std::round(value);
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(rounded, kLow, kHigh));
}

// Default bounds fail here, because their viewport and pixel ratio are 0.
bool has_measurable_frame(const OverlayLayoutBounds& bounds) {
    return is_positive_finite(bounds.device_pixel_ratio) &&
           is_positive_finite(bounds.viewport_width) && is_positive_finite(bounds.viewport_height);
}

// Takes the shown flags and the viewport from the bounds themselves, so the cluster describes the
// frame that was painted, not the overlay's present state.
std::optional<uikit::Bounds> frame_cluster(const OverlayLayoutBounds& bounds) {
    return compute_cluster_bounds(bounds, bounds.preview_shown, bounds.action_bar_shown,
                                  {bounds.viewport_width, bounds.viewport_height});
}

// JSON has no form for NaN or infinity, so these become null.
Json placement_number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

}  // namespace

void record_overlay_region_bounds(OverlayLayoutBounds& bounds, std::uint8_t region,
                                  uikit::Bounds rect) {
    if (!is_finite_rect(rect) || !(rect.size.width > 0) || !(rect.size.height > 0)) {
        return;
    }
    // The enum has a fixed underlying type, so casting a number such as 7 is valid and reaches the
    // default branch.
    switch (static_cast<OverlayRegion>(region)) {
        case OverlayRegion::ListPanel:
            bounds.list_panel = rect;
            break;
        case OverlayRegion::ActiveRow:
            bounds.active_row = rect;
            break;
        case OverlayRegion::ActionBar:
            bounds.action_bar = rect;
            break;
        default:
            bounds.preview_panel = rect;
            break;
    }
}

// Callers must tell two results apart: none means a needed panel was not recorded or the viewport
// is unusable, while an empty list means every panel lies outside the viewport.
std::optional<std::vector<uikit::Bounds>> cluster_part_bounds(const OverlayLayoutBounds& bounds,
                                                              bool preview_shown,
                                                              bool action_bar_shown,
                                                              uikit::Size viewport) {
    if (!bounds.list_panel) {
        return std::nullopt;
    }
    std::vector<uikit::Bounds> candidates{*bounds.list_panel};
    if (preview_shown) {
        if (!bounds.preview_panel) {
            return std::nullopt;
        }
        candidates.push_back(*bounds.preview_panel);
        // The action bar counts only together with the preview; without a preview,
        // `action_bar_shown` has no effect.
        if (action_bar_shown) {
            if (!bounds.action_bar) {
                return std::nullopt;
            }
            candidates.push_back(*bounds.action_bar);
        }
    }
    if (!is_positive_finite(viewport.width) || !is_positive_finite(viewport.height)) {
        return std::nullopt;
    }
    std::vector<uikit::Bounds> parts;
    for (const uikit::Bounds& candidate : candidates) {
        // A panel outside the viewport is left out without discarding the others.
        if (const std::optional<uikit::Bounds> usable = clipped_to_viewport(candidate, viewport)) {
            parts.push_back(*usable);
        }
    }
    return parts;
}

std::optional<uikit::Bounds> compute_cluster_bounds(const OverlayLayoutBounds& bounds,
                                                    bool preview_shown, bool action_bar_shown,
                                                    uikit::Size viewport) {
    const auto parts = cluster_part_bounds(bounds, preview_shown, action_bar_shown, viewport);
    if (!parts) {
        return std::nullopt;
    }
    // Stays empty when no part survived clipping, so an empty list also yields none. A list of 300
    // x 400 at (0, 0) and a preview of 200 x 300 at (310, 50) give 510 x 400 at (0, 0).
    std::optional<uikit::Bounds> cluster;
    for (const uikit::Bounds& part : *parts) {
        cluster = cluster ? union_of(*cluster, part) : part;
    }
    return cluster;
}

// Centres the preview, with its action bar if shown, on the active row, as a distance from the
// list's top. It uses the recorded rectangles without clipping them to the viewport.
std::optional<float> compute_preview_offset(const OverlayLayoutBounds& bounds,
                                            bool action_bar_shown) {
    if (!bounds.list_panel || !bounds.active_row || !bounds.preview_panel ||
        (action_bar_shown && !bounds.action_bar)) {
        return std::nullopt;
    }
    const uikit::Bounds& list = *bounds.list_panel;
    const uikit::Bounds& row = *bounds.active_row;
    const uikit::Bounds& preview = *bounds.preview_panel;
    float stack = preview.size.height;
    if (action_bar_shown) {
        const uikit::Bounds& bar = *bounds.action_bar;
        // The stack runs from the higher top to the lower bottom, including the gap: a preview at
        // y 50, 300 high, with a bar at y 358, 40 high, gives 398 - 50 = 348.
        stack = std::max(preview.origin.y + preview.size.height, bar.origin.y + bar.size.height) -
                std::min(preview.origin.y, bar.origin.y);
    }
    // With the list at y 20 and 400 high, a row at y 120 and 40 high, and a stack of 200, this is
    // 100 + 20 - 100 = 20. A row at y 20 would give -80, which is held to 0.
    const float offset = row.origin.y - list.origin.y + row.size.height / 2 - stack / 2;
    // A stack taller than the list makes this 0, so the preview starts at the list's top; the
    // clamp also needs an upper limit that is not below its lower one.
    const float upper = std::max(list.size.height - stack, 0.0F);
    return std::clamp(offset, 0.0F, upper);
}

std::optional<PlacementMeasurement> measure_overlay_placement(const OverlayLayoutBounds& bounds) {
    if (!has_measurable_frame(bounds)) {
        return std::nullopt;
    }
    const std::optional<uikit::Bounds> cluster = frame_cluster(bounds);
    if (!cluster) {
        return std::nullopt;
    }
    // Position and size are rounded separately, so left plus width can differ from the rounded
    // right edge: left 10.4 and width 99.4 give 10 and 99, though the edge lies at 109.8.
    return PlacementMeasurement{
        .cluster_left = round_to_i32(cluster->origin.x),
        .cluster_top = round_to_i32(cluster->origin.y),
        .cluster_width = round_to_i32(cluster->size.width),
        .cluster_height = round_to_i32(cluster->size.height),
        .session_revision = bounds.session_revision,
        .state_revision = bounds.state_revision,
        .source_window = bounds.source_window,
        .viewport_width = round_to_i32(bounds.viewport_width),
        .viewport_height = round_to_i32(bounds.viewport_height),
        .device_pixel_ratio = bounds.device_pixel_ratio,
    };
}

// The positions are already rounded, so a move from 10.2 to 10.4 counts as no change, while the
// pixel ratio must match exactly.
bool overlay_placement_equals(const PlacementMeasurement& a, const PlacementMeasurement& b) {
    return a.cluster_left == b.cluster_left && a.cluster_top == b.cluster_top &&
           a.cluster_width == b.cluster_width && a.cluster_height == b.cluster_height &&
           a.session_revision == b.session_revision && a.state_revision == b.state_revision &&
           a.source_window == b.source_window && a.viewport_width == b.viewport_width &&
           a.viewport_height == b.viewport_height && a.device_pixel_ratio == b.device_pixel_ratio;
}

// A missing "visible" counts as hidden. Two keys compare equal only for the same session, state
// and window, which lets callers detect a frame painted for an older state.
std::optional<OverlayVisibilityKey> overlay_visibility_key(const Json& state, std::int64_t window) {
    if (!bool_member(state, "visible").value_or(false) || window == 0) {
        return std::nullopt;
    }
    const auto session = integer_member<std::uint64_t>(state, "sessionRevision");
    const auto revision = integer_member<std::uint64_t>(state, "stateRevision");
    if (!session || !revision || *session == 0 || *revision == 0) {
        return std::nullopt;
    }
    return OverlayVisibilityKey{*session, *revision, window};
}

// Sends the cluster and viewport unrounded: a left edge of 10.4 goes out as 10.4, while the
// measurement used for comparison holds 10.
std::optional<Json> build_placement_ready_request(const OverlayLayoutBounds& bounds) {
    if (!has_measurable_frame(bounds)) {
        return std::nullopt;
    }
    const std::optional<uikit::Bounds> cluster = frame_cluster(bounds);
    if (!cluster) {
        return std::nullopt;
    }
    Json request = Json::object();
    request["action"] = "placementReady";
    request["stateRevision"] = bounds.state_revision;
    request["sessionRevision"] = bounds.session_revision;
    request["sourceHwnd"] = bounds.source_window;
    request["clusterLeft"] = placement_number(cluster->origin.x);
    request["clusterTop"] = placement_number(cluster->origin.y);
    request["clusterWidth"] = placement_number(cluster->size.width);
    request["clusterHeight"] = placement_number(cluster->size.height);
    request["viewportWidth"] = placement_number(bounds.viewport_width);
    request["viewportHeight"] = placement_number(bounds.viewport_height);
    request["devicePixelRatio"] = placement_number(bounds.device_pixel_ratio);
    return request;
}

}  // namespace qm
