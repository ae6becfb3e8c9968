#pragma once
// Overlays. deferred(child) paints its child after the whole main tree of the window (above
// everything else), higher priorities above lower ones; the child is laid out as a root where
// the deferred element stands. anchored() places its children at a point — a window point or
// one relative to where the anchored element stands — by one of their corners, and keeps them
// inside the window: by moving them (snap, optionally with a margin) or by flipping to the
// opposite corner when they would overflow (switch anchor). The usual popup is
// deferred(anchored().position(p).anchor(Corner::TopLeft).snap_to_window_with_margin(8)
// .child(...)).with_priority(2).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "uikit/element.h"
#include "uikit/geometry.h"

namespace qm::uikit {

class Deferred : public Element {
public:
    explicit Deferred(AnyElement child);

    // Overlays with a higher priority are painted above those with a lower one.
    Deferred& with_priority(std::size_t priority) &;
    Deferred&& with_priority(std::size_t priority) && { return std::move(with_priority(priority)); }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    AnyElement child_;
    std::size_t priority_ = 0;
};

// An overlay of `child` (any element or component).
template <class E>
Deferred deferred(E&& child) {
    return Deferred(AnyElement(std::forward<E>(child)));
}

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// How anchored content that would leave the window is brought back.
enum class AnchoredFitMode : std::uint8_t {
    SwitchAnchor,  // flip to the opposite corner on the axis that overflows
    SnapToWindow,  // move it inside the window (by at least the margin)
};

// What the anchored position is relative to.
enum class AnchoredPositionMode : std::uint8_t {
    Window,  // a point in window coordinates
    Local,   // a point relative to where the anchored element stands
};

class Anchored : public Element {
public:
    Anchored();

    // The point the anchor corner is placed at (default: where the element stands).
    Anchored& position(Point point) &;
    Anchored&& position(Point point) && { return std::move(position(point)); }
    // Which corner of the content sits on the position (default TopLeft).
    Anchored& anchor(Corner corner) &;
    Anchored&& anchor(Corner corner) && { return std::move(anchor(corner)); }
    Anchored& position_mode(AnchoredPositionMode mode) &;
    Anchored&& position_mode(AnchoredPositionMode mode) && {
        return std::move(position_mode(mode));
    }
    // Flips the anchor corner when the content would overflow the window (the default).
    Anchored& switch_anchor() &;
    Anchored&& switch_anchor() && { return std::move(switch_anchor()); }
    // Moves the content inside the window.
    Anchored& snap_to_window() &;
    Anchored&& snap_to_window() && { return std::move(snap_to_window()); }
    // Moves the content to stay at least `margin` px inside every window edge (where it fits).
    Anchored& snap_to_window_with_margin(float margin) &;
    Anchored&& snap_to_window_with_margin(float margin) && {
        return std::move(snap_to_window_with_margin(margin));
    }

    template <class E>
    Anchored& child(E&& element) & {
        children_.push_back(AnyElement(std::forward<E>(element)));
        return *this;
    }
    template <class E>
    Anchored&& child(E&& element) && {
        return std::move(child(std::forward<E>(element)));
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::vector<AnyElement> children_;
    std::optional<Point> position_;
    Corner anchor_ = Corner::TopLeft;
    AnchoredPositionMode position_mode_ = AnchoredPositionMode::Window;
    AnchoredFitMode fit_mode_ = AnchoredFitMode::SwitchAnchor;
    float margin_ = 0;
};

// Content placed at a point and kept inside the window.
Anchored anchored();

// Where content of `size` goes when its `anchor` corner is put at `position` in a window of
// `window_size`, by `mode` with `margin` (a pure helper of Anchored, exposed for popups that
// place themselves).
Bounds anchored_bounds(Point position, Corner anchor, Size size, Size window_size,
                       AnchoredFitMode mode, float margin);

}  // namespace qm::uikit
