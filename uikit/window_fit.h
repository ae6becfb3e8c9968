#pragma once
// The rule that keeps a window on its screen: a window is never sized or placed beyond the work
// area (the monitor without its panels and docks) of the display it opens on. The frame the
// window manager draws around the client area counts as part of the window, so it is the outer
// rectangle that must fit. A window keeps its minimum size while that fits the work area; when
// the minimum itself is larger, the work area wins, because a window whose edges or footer lie
// off-screen cannot be used at all, while one smaller than its usual minimum still can.
// Pure functions of their arguments, in physical pixels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm::uikit {

// A size in physical pixels.
struct PhysicalSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PhysicalSize&) const = default;
};

// The display an outer window rectangle belongs to: the one whose bounds it overlaps most, else
// the one nearest to it; on a tie the earlier display. None without displays.
std::optional<std::size_t> display_for_window(const PhysicalBounds& outer,
                                              std::span<const DisplayInfo> displays);

// The client rectangle fitted into the work area: the outer size (client plus frame) is at most
// the work area's and the client at least `minimum` while that fits; then the outer rectangle is
// moved the shortest way onto the work area. A client that already fits comes back unchanged.
// A work area of no size leaves the client as it is.
PhysicalBounds fit_client_to_work_area(const PhysicalBounds& client, const FrameExtents& frame,
                                       const PhysicalBounds& work_area, PhysicalSize minimum);

// The minimum the fit keeps: `minimum` on each axis where the outer window still fits the work
// area with it, else what the work area leaves for the client (at least one pixel).
PhysicalSize minimum_within_work_area(PhysicalSize minimum, const FrameExtents& frame,
                                      const PhysicalBounds& work_area);

}  // namespace qm::uikit
