#pragma once
// Where the quick-paste overlay's panels ended up in a painted frame, and what is reported to the
// core: the regions recorded while painting, the cluster they form, the preview panel's offset
// beside the active row, the rounded measurement the core accepts, and the "placementReady"
// request. Pure; sizes are logical pixels of the overlay window.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/util/json.h"
#include "uikit/geometry.h"

namespace qm {

// The regions a frame records.
enum class OverlayRegion : std::uint8_t { ListPanel = 0, ActiveRow = 1, ActionBar = 2, Preview = 3 };

struct OverlayLayoutBounds {
    std::optional<uikit::Bounds> list_panel;
    std::optional<uikit::Bounds> active_row;
    std::optional<uikit::Bounds> action_bar;
    std::optional<uikit::Bounds> preview_panel;
    std::uint64_t session_revision = 0;
    std::uint64_t state_revision = 0;
    std::int64_t source_window = 0;
    float viewport_width = 0;
    float viewport_height = 0;
    double device_pixel_ratio = 0;
    bool preview_shown = false;
    bool action_bar_shown = false;

    bool operator==(const OverlayLayoutBounds&) const = default;
};

struct PlacementMeasurement {
    std::int32_t cluster_left = 0;
    std::int32_t cluster_top = 0;
    std::int32_t cluster_width = 0;
    std::int32_t cluster_height = 0;
    std::uint64_t session_revision = 0;
    std::uint64_t state_revision = 0;
    std::int64_t source_window = 0;
    std::int32_t viewport_width = 0;
    std::int32_t viewport_height = 0;
    double device_pixel_ratio = 0;

    bool operator==(const PlacementMeasurement&) const = default;
};

// Stores `rect` as the region's rectangle (region numbers above 2 are the preview panel) when
// it is finite with a positive size; otherwise the slot keeps what it held.
void record_overlay_region_bounds(OverlayLayoutBounds& bounds, std::uint8_t region,
                                  uikit::Bounds rect);

// The panels of the cluster as they lie in the viewport: the list panel, and with the preview
// its card and (when shown) its action bar, each clipped to the viewport (one outside it is
// left out); none while a part the frame shows was not recorded.
std::optional<std::vector<uikit::Bounds>> cluster_part_bounds(const OverlayLayoutBounds& bounds,
                                                              bool preview_shown,
                                                              bool action_bar_shown,
                                                              uikit::Size viewport);
// The smallest rectangle around those panels.
std::optional<uikit::Bounds> compute_cluster_bounds(const OverlayLayoutBounds& bounds,
                                                    bool preview_shown, bool action_bar_shown,
                                                    uikit::Size viewport);
std::optional<float> compute_preview_offset(const OverlayLayoutBounds& bounds,
                                            bool action_bar_shown);
std::optional<PlacementMeasurement> measure_overlay_placement(const OverlayLayoutBounds& bounds);

// Equal integer fields and equal ratios (0.0 equals -0.0).
bool overlay_placement_equals(const PlacementMeasurement& a, const PlacementMeasurement& b);

// (session revision, state revision, window) of a visible state with both revisions integers
// above 0, shown in a window that is not 0.
struct OverlayVisibilityKey {
    std::uint64_t session_revision = 0;
    std::uint64_t state_revision = 0;
    std::int64_t window = 0;
    bool operator==(const OverlayVisibilityKey&) const = default;
};
std::optional<OverlayVisibilityKey> overlay_visibility_key(const Json& state, std::int64_t window);

// The "placementReady" request of the bounds (keys in order), none when they measure nothing.
std::optional<Json> build_placement_ready_request(const OverlayLayoutBounds& bounds);

}  // namespace qm
