#pragma once
// A scroll handle: the shared, single-threaded scroll position of one scrollable div, readable
// and writable by the view that owns it (scrollbars, smooth wheel, "scroll this row into view").
// The div that tracks a handle records its bounds, content size and child bounds in every
// prepaint; queries answer from the last prepaint.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "uikit/geometry.h"

namespace qm::uikit {

class ScrollHandle {
public:
    // A new handle at offset (0, 0) with nothing laid out yet.
    ScrollHandle();

    // The scroll offset: 0 at the top-left, negative once scrolled down (y) or right (x),
    // within [-max_offset, 0] — except inside the on_scroll_wheel listeners of the scrolling
    // div, which see the default wheel step added without clamping (see div.h).
    Point offset() const;
    // Moves the content; the next prepaint (or the end of the scrolling div's wheel handling)
    // clamps it to [-max_offset, 0] per axis. Non-finite components are ignored (the axis keeps
    // its offset).
    void set_offset(Point offset);
    // How far the content can move in the last frame: content size minus visible size, never
    // negative; 0 along an axis that does not scroll.
    Size max_offset() const;
    // The visible bounds of the scrolled element in the last frame (window coordinates).
    Bounds bounds() const;
    // The content size of the scrolled element in the last frame (children plus padding).
    Size content_size() const;
    // How many children the scrolled element had in the last frame.
    std::size_t child_count() const;
    // Child `index` as drawn in the last frame (window coordinates, scroll offset applied);
    // nullopt when there was no such child.
    std::optional<Bounds> bounds_for_item(std::size_t index) const;
    // The first child whose bottom lies below the top of the visible bounds (0 when none).
    std::size_t top_item() const;
    // Asks the next prepaint to scroll just enough to make child `index` fully visible (its top
    // wins when it is taller than the visible bounds). A later call replaces an earlier one.
    void scroll_to_item(std::size_t index);
    // Whether a scroll_to_item waits for the next prepaint.
    bool has_pending_scroll() const;
    // Counts prepaints that recorded this handle; views compare it to notice a new frame.
    std::uint64_t generation() const;

    // Two handles are equal when they share one position.
    bool operator==(const ScrollHandle& other) const { return state_ == other.state_; }

    // Called by the scrolling element during prepaint: records the frame's geometry, clamps
    // the offset to the new maximum (0 along an axis that does not scroll), applies a pending
    // scroll_to_item using `child_layout` (children as laid out before scrolling, window
    // coordinates) and returns the offset to apply to the children.
    Point prepaint_scroll(Bounds bounds, Size content_size, std::span<const Bounds> child_layout,
                          bool scroll_x, bool scroll_y);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qm::uikit
