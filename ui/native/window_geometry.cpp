/*
 * Decides where a window stands relative to the outer edges of the desktop and computes the
 * positions that tuck it behind such an edge or bring it back. Native bounds, frame extents and
 * displays are read once into a WindowPlacement, and the geometry after that is plain arithmetic
 * on this snapshot. Tucking narrows the touched sides to a single edge, while untucking handles
 * each axis on its own. Both work on the visible rectangle and convert to a window-rectangle
 * position at the very end. The host-facing entry points answer only for the registered history
 * window, and the shared tuck mark is changed under the host lock.
 */
#include "ui/native/window_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/host/host_core.h"
#include "ui/native/native_tasks.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/window.h"

namespace qm {
namespace {

// Sides as a set of bits, in the order left, top, right, bottom.
constexpr unsigned kLeft = 1;
constexpr unsigned kTop = 2;
constexpr unsigned kRight = 4;
constexpr unsigned kBottom = 8;

bool within_one(double a, double b) {
    return std::abs(a - b) <= 1;
}

// Spans [a0, a1) and [b0, b1) overlap, with a pixel of slack.
bool spans_overlap(double a0, double a1, double b0, double b1) {
    // The extra pixel makes spans that merely touch count as overlapping: for [0, 100) and [100,
    // 200) the test is 100 < 101. A monitor that meets the work area only at a corner therefore
    // also lies against its edge.
    return std::max(a0, b0) < std::min(a1, b1) + 1;
}

bool same_area(const PixelRectF& a, const PixelRectF& b) {
    return within_one(a.x, b.x) && within_one(a.y, b.y) && within_one(a.width, b.width) &&
           within_one(a.height, b.height);
}

// Grows about the centre, so each dimension gains twice `by`: growing by 3 turns x 0, width 400
// into x -3, width 406.
PixelRectF grown(const PixelRectF& r, double by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// Strict comparisons: rectangles that only share an edge do not intersect.
bool intersects(const PixelRectF& a, const PixelRectF& b) {
    return std::max(a.x, b.x) < std::min(a.right(), b.right()) &&
           std::max(a.y, b.y) < std::min(a.bottom(), b.bottom());
}

// Expects exactly one bit; no bits or a combination give None.
DockedEdge edge_of(unsigned bit) {
    switch (bit) {
        case kLeft:
            return DockedEdge::Left;
        case kTop:
            return DockedEdge::Top;
        case kRight:
            return DockedEdge::Right;
        case kBottom:
            return DockedEdge::Bottom;
        default:
            return DockedEdge::None;
    }
}

// One side out of the qualifying ones. In the top corners a landscape window tucks up or down
// and a portrait one sideways (a square one to the left at the top left, up at the top right);
// the bottom wins over the left and over the top; several sides resolve to one fixed side.
DockedEdge choose_side(unsigned sides, const PixelRectF& rect) {
    // Both are false for a square, which therefore takes the second choice of each conditional
    // below.
    const bool landscape = rect.width > rect.height;
    const bool portrait = rect.height > rect.width;
    switch (sides) {
        case kLeft:
        case kTop:
        case kRight:
        case kBottom:
            return edge_of(sides);
        case kLeft | kTop:
            return landscape ? DockedEdge::Top : DockedEdge::Left;
        case kTop | kRight:
            return portrait ? DockedEdge::Right : DockedEdge::Top;
        case kRight | kBottom:
            return portrait ? DockedEdge::Right : DockedEdge::Bottom;
        case kLeft | kBottom:
        case kTop | kBottom:
        case kLeft | kTop | kBottom:
        case kLeft | kRight | kBottom:
            return DockedEdge::Bottom;
        case kLeft | kRight:
            return DockedEdge::Left;
        case kTop | kRight | kBottom:
            return DockedEdge::Right;
        case kLeft | kTop | kRight:
        case kLeft | kTop | kRight | kBottom:
            return DockedEdge::Top;
        default:
            return DockedEdge::None;
    }
}

// The sides of the axes on which both opposite sides are among `sides`: a rectangle reaching
// past (or near) both the top and the bottom of the work area fills its height, as the windows
// the program sizes to a work area smaller than their wanted size do; it was pushed against
// neither, and tucking it behind one would slide it over the panel beside that edge. Likewise
// for the left and the right.
unsigned filled_axes(unsigned sides) {
    // Only complete pairs are reported: left, top and bottom together give top and bottom, which
    // leaves left for the caller to use.
    unsigned filled = 0;
    if ((sides & (kTop | kBottom)) == (kTop | kBottom))
        filled |= kTop | kBottom;
    if ((sides & (kLeft | kRight)) == (kLeft | kRight))
        filled |= kLeft | kRight;
    return filled;
}

// The differences are negative while the spans overlap, so the 0.0 entry makes overlapping or
// touching spans a gap of zero.
double axis_gap(double a0, double a1, double b0, double b1) {
    return std::max({b0 - a1, a0 - b1, 0.0});
}

}  // namespace

DockedEdge taskbar_side(const PixelRectF& monitor, const PixelRectF& work_area) {
    // Edges are compared rather than sizes, so a panel shows up on its own side only. With a 1920
    // x 1080 monitor and a 1920 x 1040 work area at the same origin, left, top and right agree and
    // the bottoms differ by 40, giving Bottom.
    if (std::abs(work_area.x - monitor.x) > 1)
        return DockedEdge::Left;
    if (std::abs(work_area.y - monitor.y) > 1)
        return DockedEdge::Top;
    if (std::abs(work_area.right() - monitor.right()) > 1)
        return DockedEdge::Right;
    if (std::abs(work_area.bottom() - monitor.bottom()) > 1)
        return DockedEdge::Bottom;
    return DockedEdge::None;
}

// `monitors` holds work areas, `w` among them; entries equal to `w` within a pixel are passed
// over. One neighbour against the side is enough to answer false, and without other entries a side
// counts as outer.
bool is_outer_edge(const PixelRectF& w, DockedEdge side, std::span<const PixelRectF> monitors) {
    for (const PixelRectF& m : monitors) {
        if (same_area(m, w))
            continue;
        bool against = false;
        switch (side) {
            case DockedEdge::Left:
                against =
                    within_one(m.right(), w.x) && spans_overlap(m.y, m.bottom(), w.y, w.bottom());
                break;
            case DockedEdge::Top:
                against =
                    within_one(m.bottom(), w.y) && spans_overlap(m.x, m.right(), w.x, w.right());
                break;
            case DockedEdge::Right:
                against =
                    within_one(m.x, w.right()) && spans_overlap(m.y, m.bottom(), w.y, w.bottom());
                break;
            case DockedEdge::Bottom:
                against =
                    within_one(m.y, w.bottom()) && spans_overlap(m.x, m.right(), w.x, w.right());
                break;
            default:
                return false;
        }
        if (against)
            return false;
    }
    return true;
}

// Runs in two passes: edges the rectangle really crosses come first, and edges merely within the
// threshold are considered only when no crossed outer edge is left. A rectangle exactly flush with
// an edge does not cross it but is near it, at distance 0.
DockedEdge detect_docked_edges(const PixelRectF& r, const PixelRectF& w, DockedEdge taskbar,
                               std::span<const PixelRectF> monitors, double threshold) {
    const auto outer_only = [&](unsigned bits) {
        unsigned kept = 0;
        for (const unsigned bit : {kLeft, kTop, kRight, kBottom})
            if ((bits & bit) != 0 && is_outer_edge(w, edge_of(bit), monitors))
                kept |= bit;
        return kept;
    };
    unsigned crossed = 0;
    if (r.x < w.x)
        crossed |= kLeft;
    if (r.y < w.y)
        crossed |= kTop;
    if (r.right() > w.right())
        crossed |= kRight;
    if (r.bottom() > w.bottom())
        crossed |= kBottom;
    // An axis the rectangle spans offers neither of its edges, also not as a near one.
    const unsigned spanned = filled_axes(crossed);
    // The spanned axes are taken from the crossed sides before the outer-edge filter. Crossing
    // both left and right thus rules out both, even when one of them borders another monitor.
    unsigned sides = outer_only(crossed & ~spanned);
    if (sides == 0) {
        unsigned near = 0;
        if (std::abs(r.x - w.x) <= threshold)
            near |= kLeft;
        if (std::abs(r.y - w.y) <= threshold)
            near |= kTop;
        if (std::abs(r.right() - w.right()) <= threshold)
            near |= kRight;
        if (std::abs(r.bottom() - w.bottom()) <= threshold)
            near |= kBottom;
        // Needed when a spanned axis is near at one end only. A rectangle 50 px past the top and 3
        // px past the bottom, with a threshold of 20, has only the bottom near, and
        // filled_axes(near) alone would let it through.
        near &= ~spanned;
        sides = outer_only(near & ~filled_axes(near));
    }
    // Opposite pairs have been removed by now, so the choice here is between no side, one side, or
    // two sides meeting at a corner.
    const DockedEdge chosen = choose_side(sides, r);
    // The panel is compared after the choice, so a corner whose chosen side holds the panel gives
    // Taskbar and does not fall back to the other side. The None test keeps "no edge" from
    // matching "no panel".
    if (chosen != DockedEdge::None && chosen == taskbar)
        return DockedEdge::Taskbar;
    return chosen;
}

bool detect_edge_tuck(const PixelRectF& visible, const PixelRectF& work_area,
                      const PixelRectF& monitor, std::span<const PixelRectF> monitors,
                      double threshold) {
    if (monitors.empty())
        return false;
    // The growth turns a flush window into one that crosses: visible x 0 becomes -3 against a work
    // area starting at 0. It also extends the near range, so a threshold of 20 reaches windows up
    // to 23 px from the edge.
    const PixelRectF g = grown(visible, 3);
    // A window entirely off the work areas could still compare as past an edge, so it is ruled out
    // first. A tucked window passes, since a pixel of it remains on the work area.
    if (std::none_of(monitors.begin(), monitors.end(),
                     [&](const PixelRectF& m) { return intersects(m, g); })) {
        return false;
    }
    const DockedEdge edge =
        detect_docked_edges(g, work_area, taskbar_side(monitor, work_area), monitors, threshold);
    // Relies on Left to Bottom being consecutive in DockedEdge, with None before and Taskbar after
    // them; a new value must not be placed inside that range.
    return edge >= DockedEdge::Left && edge <= DockedEdge::Bottom;
}

std::optional<std::size_t> choose_monitor(const PixelRectF& v,
                                          std::span<const MonitorRect> monitors) {
    std::optional<std::size_t> best;
    double best_overlap = 0;
    double best_distance = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const PixelRectF& m = monitors[i].monitor;
        // Each extent is clamped to zero before multiplying; otherwise two negative extents, for a
        // monitor apart on both axes, would give a positive overlap.
        const double overlap_w = std::max(0.0, std::min(v.right(), m.right()) - std::max(v.x, m.x));
        const double overlap_h =
            std::max(0.0, std::min(v.bottom(), m.bottom()) - std::max(v.y, m.y));
        const double overlap = overlap_w * overlap_h;
        const double dx = axis_gap(v.x, v.right(), m.x, m.right());
        const double dy = axis_gap(v.y, v.bottom(), m.y, m.bottom());
        // The squared distance is enough for ordering. It decides between monitors when the
        // overlaps are equal, as when the rectangle lies on none of them.
        const double distance = dx * dx + dy * dy;
        // Later monitors win ties, so every comparison admits equality.
        if (!best || overlap > best_overlap ||
            (overlap == best_overlap && distance <= best_distance)) {
            best = i;
            best_overlap = overlap;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<WindowPlacement> make_window_placement(const PixelRectF& window_rect,
                                                     std::optional<PixelRectF> visible,
                                                     std::span<const MonitorRect> monitors,
                                                     std::uint32_t dpi) {
    // Written as negated comparisons so that a NaN size is rejected along with zero and negative
    // ones.
    if (!(window_rect.width > 0) || !(window_rect.height > 0) || monitors.empty())
        return std::nullopt;
    WindowPlacement placement;
    placement.window_rect = window_rect;
    // A missing or empty visible rectangle falls back to the window rectangle, as if there were no
    // frame.
    placement.visible =
        visible && visible->width > 0 && visible->height > 0 ? *visible : window_rect;
    for (const MonitorRect& m : monitors)
        placement.monitors.push_back(m.work_area);
    // Uses the visible rectangle, so that must be set first. The dereference holds because the
    // monitor list was found non-empty above.
    placement.monitor = monitors[*choose_monitor(placement.visible, monitors)];
    // Scales 20 px at 96 dpi: 144 dpi gives 30.
    placement.edge_threshold = dpi == 0 ? 20.0 : 20.0 * double(dpi) / 96.0;
    return placement;
}

std::optional<WindowPlacement> capture_window_placement(uikit::Window& window) {
    uikit::NativeWindow& native = window.native();
    const uikit::PhysicalBounds b = native.physical_bounds();
    const PixelRectF window_rect{double(b.x), double(b.y), double(b.width), double(b.height)};
    const uikit::FrameExtents frame = native.frame_extents();
    // The frame lies outside the window rectangle. With x 100, width 800 and 5 px of frame on the
    // left and right, the visible x is 95 and the width 810.
    const PixelRectF visible{window_rect.x - frame.left, window_rect.y - frame.top,
                             window_rect.width + frame.left + frame.right,
                             window_rect.height + frame.top + frame.bottom};
    std::vector<MonitorRect> monitors;
    for (const uikit::DisplayInfo& d : uikit::displays()) {
        const uikit::PhysicalBounds& mb = d.physical_bounds;
        const uikit::PhysicalBounds& wa = d.physical_work_area;
        monitors.push_back({{double(mb.x), double(mb.y), double(mb.width), double(mb.height)},
                            {double(wa.x), double(wa.y), double(wa.width), double(wa.height)}});
    }
    const double scale = double(window.scale_factor());
    // A scale of 1.5 gives 144. The finiteness test comes before rounding, and an unusable scale
    // becomes 0, which make_window_placement turns into the default threshold.
    const auto dpi =
        std::isfinite(scale) && scale > 0 ? std::uint32_t(std::lround(scale * 96)) : 0u;
    return make_window_placement(window_rect, visible, monitors, dpi);
}

std::optional<WindowPosition> tuck_target_for(const WindowPlacement& p) {
    const PixelRectF& w = p.monitor.work_area;
    if (!detect_edge_tuck(p.visible, w, p.monitor.monitor, p.monitors, p.edge_threshold))
        return std::nullopt;
    // detect_edge_tuck answers only yes or no, so the edge is found again here. The growth and the
    // other arguments must match the ones it uses, or the two could disagree.
    const DockedEdge edge = detect_docked_edges(
        grown(p.visible, 3), w, taskbar_side(p.monitor.monitor, w), p.monitors, p.edge_threshold);
    double x = p.visible.x;
    double y = p.visible.y;
    switch (edge) {
        case DockedEdge::Left:
            // For a work area starting at 0 and a visible width of 400, x becomes -399, so the
            // right side ends at 1 and one pixel stays in view. The other axis keeps its position.
            x = w.x + 1 - p.visible.width;
            break;
        case DockedEdge::Top:
            y = w.y + 1 - p.visible.height;
            break;
        case DockedEdge::Right:
            x = w.right() - 1;
            break;
        case DockedEdge::Bottom:
            y = w.bottom() - 1;
            break;
        default:
            return std::nullopt;
    }
    // Shifts the visible position back to the window rectangle by the frame offset: window x 100
    // with visible x 95 adds 5.
    return WindowPosition{x + p.window_rect.x - p.visible.x, y + p.window_rect.y - p.visible.y};
}

std::optional<WindowPosition> untuck_target_for(const WindowPlacement& p) {
    const PixelRectF& w = p.monitor.work_area;
    const PixelRectF g = grown(p.visible, 3);
    // An edge shared with another monitor does not count as crossed, so a window straddling two
    // monitors is not pulled off that boundary.
    const auto crosses = [&](DockedEdge side, bool crossing) {
        return crossing && is_outer_edge(w, side, p.monitors);
    };
    double x = p.visible.x;
    double y = p.visible.y;
    // One axis: a window that fits the work area and reaches past both of its ends (a window
    // sized to the work area, within the grown rectangle's slack) is only clamped into it, so
    // it does not shift by the pixel the slack gives; otherwise the near end, then the far end.
    const auto back = [&](double& at, double size, double area_start, double area_size,
                          bool past_start, bool past_end) {
        // The size test is also what makes the clamp valid, because its upper bound must not lie
        // below its lower one.
        if (past_start && past_end && size <= area_size) {
            const double clamped = std::clamp(at, area_start, area_start + area_size - size);
            const bool moved = clamped != at;
            at = clamped;
            return moved;
        }
        // The far end takes precedence when a window larger than the work area passes both.
        if (past_end)
            at = area_start + area_size - size;
        else if (past_start)
            at = area_start;
        // Passing an end counts as a move even over no distance: a window flush at 0 has a grown x
        // of -3 and is answered with its own x.
        return past_start || past_end;
    };
    // Each axis is computed in its own statement because the call also writes the coordinate;
    // joining the two calls with || would skip y whenever x moved. A window tucked at the left
    // with x -399 comes back to the work area's x here.
    const bool moved_x =
        back(x, p.visible.width, w.x, w.width, crosses(DockedEdge::Left, g.x < w.x),
             crosses(DockedEdge::Right, g.right() > w.right()));
    const bool moved_y =
        back(y, p.visible.height, w.y, w.height, crosses(DockedEdge::Top, g.y < w.y),
             crosses(DockedEdge::Bottom, g.bottom() > w.bottom()));
    if (!moved_x && !moved_y)
        return std::nullopt;
    return WindowPosition{x + p.window_rect.x - p.visible.x, y + p.window_rect.y - p.visible.y};
}

namespace {

// The window's id as the host registers it (its X window id), when the window is ours.
std::optional<WindowHandle> native_window_id(uikit::Window& window) {
    const auto id = owned_x11_window(window);
    return id ? std::optional<WindowHandle>(*id) : std::nullopt;
}

std::optional<WindowPlacement> capture_host_history_window(const HostCore& host,
                                                             uikit::Window& window) {
    const std::optional<WindowHandle> registered = history_window_handle(host);
    const std::optional<WindowHandle> own = native_window_id(window);
    // Both ids must be present before they are compared, since two empty optionals would otherwise
    // count as equal.
    if (!registered || !own || *registered != *own)
        return std::nullopt;
    return capture_window_placement(window);
}

}  // namespace

std::optional<WindowPosition> tuck_target(const HostCore& host, uikit::Window& window) {
    const auto placement = capture_host_history_window(host, window);
    return placement ? tuck_target_for(*placement) : std::nullopt;
}

std::optional<WindowPosition> untuck_target(const HostCore& host, uikit::Window& window) {
    const auto placement = capture_host_history_window(host, window);
    return placement ? untuck_target_for(*placement) : std::nullopt;
}

void clear_edge_tuck(const HostCore& host) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    // The generation moves only when the mark was set, so repeated calls leave it alone. The mark
    // and the generation change under one hold of the lock, so others taking that lock see them
    // together.
    if (routing.clipboard_edge_hidden) {
        routing.clipboard_edge_hidden = false;
        ++routing.clipboard_edge_animation_generation;
    }
}

EdgeAnimationPath edge_animation_path(double start_x, double start_y, double target_x,
                                      double target_y) {
    EdgeAnimationPath path;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The divisor is the number of points less one, so it must follow the array's size. That
        // makes the eased value 0 at the first point and 1 at the last. At i = 5, 2/3 remains and
        // the eased value is 19/27, so a slide from 0 to 270 has reached 190.
        const double remaining = 1.0 - double(i) / 15.0;
        const double eased = 1.0 - remaining * remaining * remaining;
        path[i] = {start_x + (target_x - start_x) * eased, start_y + (target_y - start_y) * eased};
    }
    return path;
}

}  // namespace qm
