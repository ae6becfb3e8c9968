#pragma once
// The host side of remembered window placements: a host window's new rectangle becomes its
// saved state (with its pin flag and, for the history window, its last unfolded size) and is
// queued in the window-state store, which writes the file a moment later.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/config/records/saved_window_state.h"
#include "core/config/window_state_files.h"
#include "core/favorites/panel/panel_state.h"
#include "core/host/host_handle.h"
#include "core/input/routing/input_routing_state.h"

namespace qm {

// The smallest history-window size that counts as unfolded and is remembered as its normal
// size (device-independent pixels).
inline constexpr double kMinNormalWindowWidth = 120;
inline constexpr double kMinNormalWindowHeight = 80;

// The host's pinned flag of a window-state name: the history window's, the panel's (in its own
// state), and for any other name the management window's.
bool& surface_pinned_flag(InputRoutingState& routing, PanelState& panel, std::string_view name);

// Queues the surface's window state for a rectangle in device-independent pixels, with the
// physical position when known. Nothing happens for a surface that remembers no placement or
// when a value is not finite or the width or height is not above 0. Takes the HostState lock,
// then the store lock inside it.
void record_window_placement(const HostCore& host, WindowStateStore& store,
                             std::string_view surface, double left, double top, double width,
                             double height, std::optional<PhysicalPoint> physical_position);

// The same for a rectangle in physical pixels on a window of the given scale: every value is
// divided by the scale and (x, y) is kept as the physical position. Nothing happens unless the
// scale is finite and above 0.
void record_window_placement_px(const HostCore& host, WindowStateStore& store,
                                std::string_view surface, std::int32_t x, std::int32_t y,
                                std::uint32_t width, std::uint32_t height, double scale);

}  // namespace qm
