#pragma once
// Where windows appear: the work area and scale of the monitor at a screen point (the scale is
// the desktop's text scale: its DPI over 96), and the geometry of the quick-paste overlay (list
// panel plus preview panel) near the pointer or centred on the screen. Stateless; every answer depends
// only on the arguments and on what the platform reports at the moment of the call.

#include <cstdint>
#include <optional>

#include "core/config/config_json.h"
#include "core/util/screen_point.h"
#include "platform/api/display.h"

namespace qm {

// A monitor's work area in physical pixels and its scale (effective DPI / 96).
struct MonitorWorkArea {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double scale_x = 1;
    double scale_y = 1;

    bool operator==(const MonitorWorkArea&) const = default;
};

// The work area of the monitor at (or nearest to) the point, in physical pixels. None when the
// monitor's information cannot be read; a DPI that cannot be read gives scale 1.
std::optional<MonitorWorkArea> monitor_work_area_at(const platform::Display& display,
                                                    std::int32_t x, std::int32_t y);

// A rectangle in physical pixels given by its corner and size.
struct WorkArea {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WorkArea&) const = default;
};

// Where a window of `width` x `height` opens for a configured location in the work area, the
// pointer at `cursor`: by the location's edge or centre, around the pointer (MouseAround) or
// with its corner on it (MouseRightBottom), then pulled into the work area (a window larger than
// the area keeps to its left or top edge). Computed coordinates round halves away from zero;
// the area's own edges are truncated toward zero. None for NA and InScreen.
std::optional<ScreenPoint> position_for_location(WindowLocation location, ScreenPoint cursor,
                                                 const WorkArea& work_area, std::int32_t width,
                                                 std::int32_t height);

// The quick-paste overlay's geometry in physical pixels.
struct QuickPasteOverlayLayout {
    WorkArea work_area;  // as given
    double scale_x = 1;  // after non-positive scales became 1
    double scale_y = 1;
    std::int32_t x = 0;  // the overlay window's top-left corner
    std::int32_t y = 0;
    std::int32_t width = 0;  // the overlay window's size
    std::int32_t height = 0;
    std::int32_t panel_width = 0;    // the list panel
    std::int32_t list_height = 0;    // the list for the item count
    std::int32_t preview_width = 0;  // 0 without a preview
    std::int32_t gap = 0;            // between list and preview; 0 without a preview
    std::int32_t padding_x = 0;      // around the panels inside the window
    std::int32_t padding_y = 0;
    std::int32_t anchor_x = 0;  // the anchor used; 0, 0 without one
    std::int32_t anchor_y = 0;
    bool preview_on_left = false;

    bool operator==(const QuickPasteOverlayLayout&) const = default;
};

// Lays the overlay out for `item_count` candidates: beside the anchor (the pointer) for every
// location but CenterScreen, else centred on the work area; always fitted into the work area.
QuickPasteOverlayLayout layout_quick_paste_overlay(std::uint64_t item_count,
                                                   WindowLocation location,
                                                   std::optional<ScreenPoint> anchor,
                                                   const WorkArea& work_area, double scale_x,
                                                   double scale_y);

}  // namespace qm
