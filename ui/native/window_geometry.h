#pragma once
// Where a window really is on the desktop, and the geometry of tucking the history window
// against an outer screen edge: the monitor it is on, the edges of that monitor it touches, the
// tucked position (one pixel of the window left on the work area), the position that brings it
// back, and the eased path of the slide between them. Coordinates are physical pixels held as
// doubles.
//
// On X11 the window's "window rectangle" is its client area as we place it
// (NativeWindow::physical_bounds), and its visible bounds are that area grown by the frame the
// window manager draws around it (_NET_FRAME_EXTENTS; none for our frameless windows). Every
// answered position is a window-rectangle position, so the frame keeps its place around it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm {

struct HostCore;

namespace uikit {
class Window;
}

// A rectangle in physical pixels.
struct PixelRectF {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const PixelRectF&) const = default;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
};

// One monitor: its whole rectangle and its work area (without panels and docks).
struct MonitorRect {
    PixelRectF monitor;
    PixelRectF work_area;

    bool operator==(const MonitorRect&) const = default;
};

// Where a window is, captured once.
struct WindowPlacement {
    std::vector<PixelRectF> monitors;  // the work areas of all monitors, in display order
    MonitorRect monitor;               // the monitor the window is on
    PixelRectF visible;                // what the user sees of the window (frame included)
    PixelRectF window_rect;            // the rectangle the window is placed by
    double edge_threshold = 20;        // how near an edge counts as touching it (20 DIPs)

    bool operator==(const WindowPlacement&) const = default;
};

// The screen edge a window is docked at. Taskbar: the edge found is the one the monitor's
// panel takes (the window does not tuck there).
enum class DockedEdge : std::uint8_t {
    None = 0,
    Left = 1,
    Top = 2,
    Right = 3,
    Bottom = 4,
    Taskbar = 5
};

// A window-rectangle position in physical pixels.
struct WindowPosition {
    double x = 0;
    double y = 0;

    bool operator==(const WindowPosition&) const = default;
};

// The slide between the tucked and untucked positions: 16 points, start first, target last.
using EdgeAnimationPath = std::array<WindowPosition, 16>;

// The side of the monitor its panel takes: the first of left, top, right, bottom on which the
// work area differs from the monitor by more than one pixel; None when no side does.
DockedEdge taskbar_side(const PixelRectF& monitor, const PixelRectF& work_area);

// Whether `side` of the work area is an outer edge of the desktop: no other monitor's work area
// lies against it (within a pixel, with overlapping spans on the other axis).
bool is_outer_edge(const PixelRectF& work_area, DockedEdge side,
                   std::span<const PixelRectF> monitors);

// The outer edge a rectangle is docked at: the outer edges it crosses, else those within the
// threshold, narrowed to one by the rectangle's shape; Taskbar when that edge is the panel's.
// Two opposite edges that both qualify count for neither: the rectangle fills the work area
// along that axis (as a window sized to the work area does) and is docked at neither end.
DockedEdge detect_docked_edges(const PixelRectF& rect, const PixelRectF& work_area,
                               DockedEdge taskbar, std::span<const PixelRectF> monitors,
                               double edge_threshold);

// Whether the visible bounds (grown by 3 pixels) are docked at an outer edge that can take a
// tucked window (not the panel's).
bool detect_edge_tuck(const PixelRectF& visible, const PixelRectF& work_area,
                      const PixelRectF& monitor, std::span<const PixelRectF> monitors,
                      double edge_threshold);

// The monitor a rectangle is on: the largest overlap, then the smallest distance, then the
// later monitor. None without monitors.
std::optional<std::size_t> choose_monitor(const PixelRectF& visible,
                                          std::span<const MonitorRect> monitors);

// Builds the placement of a window from its rectangles and the monitors; none for an empty
// window rectangle or without monitors. `dpi` 0 gives the 20-pixel threshold.
std::optional<WindowPlacement> make_window_placement(const PixelRectF& window_rect,
                                                     std::optional<PixelRectF> visible,
                                                     std::span<const MonitorRect> monitors,
                                                     std::uint32_t dpi);

// Captures where a window is now (its physical bounds, frame extents, scale and the displays);
// none when it has no size or there is no display.
std::optional<WindowPlacement> capture_window_placement(uikit::Window& window);

// The tucked position of a placed window: its visible rectangle moved past the docked edge so
// that one pixel stays on the work area; none when it is not docked at a tuckable edge.
std::optional<WindowPosition> tuck_target_for(const WindowPlacement& placement);
// The position that brings a window back onto its work area across every outer edge its
// grown visible rectangle crosses; none when nothing moves. On an axis where it crosses both
// edges and fits the work area, it is only clamped into the work area.
std::optional<WindowPosition> untuck_target_for(const WindowPlacement& placement);

// The same for the history window, when `window` is the host's registered one.
std::optional<WindowPosition> tuck_target(const HostCore& host, uikit::Window& window);
std::optional<WindowPosition> untuck_target(const HostCore& host, uikit::Window& window);
// Under the host lock: when the history window is marked tucked, clears the mark and moves the
// edge-animation generation on (a running slide then stops).
void clear_edge_tuck(const HostCore& host);

// The 16 points of the slide from start to target, eased out (cubic).
EdgeAnimationPath edge_animation_path(double start_x, double start_y, double target_x,
                                      double target_y);

}  // namespace qm
