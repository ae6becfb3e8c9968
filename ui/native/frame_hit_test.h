#pragma once
// What a left press on a frameless window means: a sizing border, the caption (the window is
// moved), or the content. The history window gets a thin custom sizing frame inside its client
// area; other resizable frameless windows an 8-DIP border; both then ask their caption regions.
//
// On X11 these answers are taken when the press arrives (there is no separate hit-test query):
// a sizing border starts the window manager's resize at that edge, the caption its move
// (_NET_WM_MOVERESIZE), and anything else reaches the window's content.

#include <cstdint>
#include <optional>

#include "ui/native/caption_regions.h"
#include "uikit/native_window.h"

namespace qm {

// The part of a window under a point.
enum class FrameHit : std::uint8_t {
    Nowhere = 0,
    Client = 1,
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};

// True for the eight sizing-border answers.
bool is_sizing_hit(FrameHit hit);
// The edge a sizing answer resizes; none for the others.
std::optional<uikit::ResizeEdge> resize_edge_of(FrameHit hit);

// The history window's sizing border: (3 × DPI + 48) / 96 pixels, at least 1 (3 at 96 DPI, 5 at
// 144).
std::int32_t custom_frame_border(std::uint32_t dpi);
// Other resizable frameless windows: 8 DIPs rounded half away from zero, at least 1.
std::int32_t resizable_window_border(std::uint32_t dpi);

// The custom frame's classifier: bands of `border` inside the rectangle (limited to half the
// width and height); the left and right bands take the corners first. Client outside the
// rectangle and away from the bands.
FrameHit classify_inner_border(std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height, std::int32_t border);
// The caption windows' classifier: the top and bottom bands take the corners; the point is not
// checked against the rectangle.
FrameHit classify_outer_border(std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height, std::int32_t border);

// The custom frame (history window): a sizing border when resizable, else the caption regions
// (Unknown counts as content). Points outside the client rectangle: Nowhere.
FrameHit custom_frame_hit(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          std::uint32_t dpi, bool resizable, CaptionHit caption);
// Other frameless windows: none when the caption regions do not know the point (the press is
// the content's); else a sizing border of a resizable window, or caption, or content.
std::optional<FrameHit> caption_region_hit(std::int32_t x, std::int32_t y, std::int32_t width,
                                           std::int32_t height, std::uint32_t dpi, bool resizable,
                                           CaptionHit caption);

// The minimum outer height for a minimum client height in DIPs: frame height plus the DIPs at
// the DPI (rounded half away from zero); none when anything is out of range (the default
// minimum stands).
std::optional<std::int32_t> minimum_track_height(double client_dips, std::int32_t frame_height,
                                                 std::uint32_t dpi);

// The DPI of a window: its scale factor × 96, rounded; 96 for an unusable scale.
std::uint32_t window_dpi(float scale_factor);

}  // namespace qm
