#pragma once
// The checkerboard that shows through translucent colour previews, and the paint callbacks of
// the settings' colour controls built on it: swatches and the alpha slider's track.

#include <cstdint>
#include <functional>

#include "uikit/color.h"
#include "uikit/geometry.h"

namespace qm::uikit {
class App;
class Window;
}  // namespace qm::uikit

namespace qm {

// The two cell colours; the top-left cell is the light one.
inline constexpr std::uint32_t kCheckerLight = 0xEEEEEE;
inline constexpr std::uint32_t kCheckerDark = 0xB8B8B8;

// A canvas paint step: the canvas bounds, the window, the app.
using CanvasPaint = std::function<void(uikit::Bounds, uikit::Window&, uikit::App&)>;

// Paints square cells of `cell_size` from the bounds' top-left corner, alternating light and
// dark; floor(width / cell) columns and floor(height / cell) rows (each at least 1), the last
// column and row taking what is left. The outer corners of the four corner cells are rounded
// with `corner_radius`. Nothing for a cell size, width or height that is not positive.
void paint_alpha_checkerboard(uikit::Window& window, uikit::Bounds bounds, float cell_size,
                              float corner_radius);

// A swatch's backdrop: the checkerboard over the canvas bounds with this cell size and radius
// (a swatch passes its own radius less 1, not below 0).
CanvasPaint paint_checkerboard_canvas(float cell_size, float corner_radius);

// The alpha slider's track for a colour: the checkerboard (cell 6, radius 6), then a pill
// (radii half the height) filled left to right from the colour at alpha 0 to alpha 1. The
// colour's own alpha is not used.
CanvasPaint paint_alpha_slider_track(uikit::Hsla color);

// The backdrop of a translucent picture in a rounded box: the box filled with `base`, then the
// cells of side `cell_size` whose row plus column index is even in `cell`, the last row and
// column cut at the box edge. Rows that reach into a corner are painted as 1 px strips whose
// cells stop at the corner circle, so nothing shows outside the rounded corners (radius cut to
// half the smaller side). Nothing for a cell size, width or height that is not positive.
void paint_rounded_checkerboard(uikit::Window& window, uikit::Bounds bounds, uikit::Rgba base,
                                uikit::Rgba cell, float corner_radius, float cell_size);

}  // namespace qm
