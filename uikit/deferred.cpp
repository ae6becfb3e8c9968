/*
 * Places overlays and postpones their drawing. Deferred lays its child out with the parent, then
 * hands it to the window in prepaint, so its own paint has nothing to do. Anchored measures the
 * joint extent of its children in prepaint, asks anchored_bounds for a place in the viewport and
 * shifts the children there. It relies on request_layout having run first, because children
 * without a layout id are not measured.
 */
#include "uikit/deferred.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "uikit/style.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// Returns the top-left that puts the given corner of the content on `position`: for (100, 50), a
// size of 30 x 20 and BottomRight, that is (70, 30).
Point origin_for_corner(Point position, Corner corner, Size size) {
    switch (corner) {
        case Corner::TopLeft:
            return position;
        case Corner::TopRight:
            return {position.x - size.width, position.y};
        case Corner::BottomLeft:
            return {position.x, position.y - size.height};
        case Corner::BottomRight:
            return {position.x - size.width, position.y - size.height};
    }
    return position;
}

Corner flip_horizontal(Corner corner) {
    switch (corner) {
        case Corner::TopLeft:
            return Corner::TopRight;
        case Corner::TopRight:
            return Corner::TopLeft;
        case Corner::BottomLeft:
            return Corner::BottomRight;
        case Corner::BottomRight:
            return Corner::BottomLeft;
    }
    return corner;
}

Corner flip_vertical(Corner corner) {
    switch (corner) {
        case Corner::TopLeft:
            return Corner::BottomLeft;
        case Corner::TopRight:
            return Corner::BottomRight;
        case Corner::BottomLeft:
            return Corner::TopLeft;
        case Corner::BottomRight:
            return Corner::TopRight;
    }
    return corner;
}

}  // namespace

// ----- Deferred

Deferred::Deferred(AnyElement child) : child_(std::move(child)) {}

// Has to be set before prepaint, which passes the value to the window together with the child.
Deferred& Deferred::with_priority(std::size_t priority) & {
    priority_ = priority;
    return *this;
}

// The child takes its place in the parent's layout (an anchored child, being absolutely
// positioned, takes none); its drawing waits until the main tree is done.
LayoutId Deferred::request_layout(Window& window, App& app) {
    return child_.request_layout(window, app);
}

void Deferred::prepaint(Bounds bounds, Window& window, App&) {
    if (child_.is_empty())
        return;
    // Ownership of the child moves to the window here. The origin goes with it so that the child
    // is still drawn relative to where this element stands.
    window.defer_draw(std::move(child_), bounds.origin, priority_);
    child_ = AnyElement();
}

void Deferred::paint(Bounds, Window&, App&) {}

// ----- Anchored

Bounds anchored_bounds(Point position, Corner anchor, Size size, Size window_size,
                       AnchoredFitMode mode, float margin) {
    // A negative margin counts as zero, so the limits never reach beyond the window.
    const Bounds limits = Bounds{{0, 0}, window_size}.inset(std::max(0.0f, margin));
    Bounds desired{origin_for_corner(position, anchor, size), size};
    if (mode == AnchoredFitMode::SwitchAnchor) {
        auto overflows_x = [&](const Bounds& b) {
            return b.left() < limits.left() || b.right() > limits.right();
        };
        auto overflows_y = [&](const Bounds& b) {
            return b.top() < limits.top() || b.bottom() > limits.bottom();
        };
        // Each axis is tested on its own, and a flip is kept only if it cures the overflow;
        // otherwise the content stays at its first place, partly outside. In a window 800 wide,
        // content 100 wide with its left edge at 780 would end at 880; flipped, it spans 680 to
        // 780 and fits.
        if (overflows_x(desired)) {
            Bounds switched{origin_for_corner(position, flip_horizontal(anchor), size), size};
            if (!overflows_x(switched)) {
                desired.origin.x = switched.origin.x;
                anchor = flip_horizontal(anchor);
            }
        }
        if (overflows_y(desired)) {
            Bounds switched{origin_for_corner(position, flip_vertical(anchor), size), size};
            // Only y is taken, so the horizontal choice made above stands.
            if (!overflows_y(switched))
                desired.origin.y = switched.origin.y;
        }
        return desired;
    }
    // Snap: move back inside; content larger than the limits keeps its left (top) edge there.
    if (desired.right() > limits.right())
        desired.origin.x -= desired.right() - limits.right();
    // Tested after the right edge so that the left one wins when both cannot fit. With limits from
    // 8 to 792, content 900 wide at x = 0 is first moved to -108, then set to 8.
    if (desired.left() < limits.left())
        desired.origin.x = limits.left();
    if (desired.bottom() > limits.bottom())
        desired.origin.y -= desired.bottom() - limits.bottom();
    if (desired.top() < limits.top())
        desired.origin.y = limits.top();
    return desired;
}

Anchored::Anchored() = default;

Anchored& Anchored::position(Point point) & {
    position_ = point;
    return *this;
}

Anchored& Anchored::anchor(Corner corner) & {
    anchor_ = corner;
    return *this;
}

Anchored& Anchored::position_mode(AnchoredPositionMode mode) & {
    position_mode_ = mode;
    return *this;
}

Anchored& Anchored::switch_anchor() & {
    fit_mode_ = AnchoredFitMode::SwitchAnchor;
    // Drops a margin left by an earlier snap call, so the last fit call alone decides both mode
    // and margin.
    margin_ = 0;
    return *this;
}

Anchored& Anchored::snap_to_window() & {
    fit_mode_ = AnchoredFitMode::SnapToWindow;
    margin_ = 0;
    return *this;
}

Anchored& Anchored::snap_to_window_with_margin(float margin) & {
    fit_mode_ = AnchoredFitMode::SnapToWindow;
    margin_ = margin;
    return *this;
}

LayoutId Anchored::request_layout(Window& window, App& app) {
    // The children go first because the container's layout node is made from their ids.
    std::vector<LayoutId> ids;
    ids.reserve(children_.size());
    for (AnyElement& child : children_)
        ids.push_back(child.request_layout(window, app));
    Style style;
    style.position = Position::Absolute;
    return window.request_layout(style, ids);
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app) {
    if (children_.empty())
        return;
    // The children's extent (they may reach outside the anchored box).
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first measured child sets both corners.
    Point min{kInf, kInf};
    Point max{-kInf, -kInf};
    for (AnyElement& child : children_) {
        if (!child.layout_id())
            continue;
        Bounds b = window.layout_bounds(*child.layout_id());
        min = {std::min(min.x, b.left()), std::min(min.y, b.top())};
        max = {std::max(max.x, b.right()), std::max(max.y, b.bottom())};
    }
    // Still inside out: no child had a layout id, and the size below would be infinite and
    // negative.
    if (min.x > max.x)
        return;
    Size size{max.x - min.x, max.y - min.y};
    // Without a set position the element's own origin is used in either mode. In Local mode, an
    // origin of (40, 60) and a position of (10, 5) give (50, 65).
    Point position = position_.value_or(bounds.origin);
    if (position_ && position_mode_ == AnchoredPositionMode::Local) {
        position = bounds.origin + *position_;
    }
    Bounds target =
        anchored_bounds(position, anchor_, size, window.viewport_size(), fit_mode_, margin_);
    // Counted from the measured corner and not from bounds.origin, since a child may start outside
    // the box. One shared offset keeps the children's arrangement: from a corner at (100, 50) to a
    // target of (680, 50), each moves by (580, 0).
    Point offset = target.origin - min;
    window.with_element_offset(offset, [&] {
        for (AnyElement& child : children_)
            child.prepaint(window, app);
    });
}

void Anchored::paint(Bounds, Window& window, App& app) {
    for (AnyElement& child : children_)
        child.paint(window, app);
}

Anchored anchored() {
    return Anchored();
}

}  // namespace qm::uikit
