/*
 * Keeps the scroll position of one element in a State block that copies of a handle share through
 * a shared_ptr, so a change made through one copy shows in the others. Setters only leave
 * requests: set_offset stores a raw offset and scroll_to_item an index. prepaint_scroll then
 * settles both against the new geometry, clamps, and records what the getters report until the
 * next prepaint.
 */
#include "uikit/scroll_handle.h"

#include <algorithm>
#include <cmath>

namespace qm::uikit {

struct ScrollHandle::State {
    Point offset;
    Size max_offset;
    Bounds bounds;
    Size content_size;
    std::vector<Bounds> child_bounds;  // as drawn in the last frame
    std::optional<std::size_t> pending_item;
    std::uint64_t generation = 0;
};

namespace {

// Clamps one offset component to [-max, 0]; a non-finite value becomes 0.
float clamp_offset(float value, float max) {
    // NaN would pass through std::clamp, since its comparisons are all false.
    if (!std::isfinite(value))
        return 0;
    // The inner max keeps the lower bound at or below 0, as std::clamp requires.
    return std::clamp(value, -std::max(0.0f, max), 0.0f);
}

// The offset along one axis that makes [begin, end) visible within [view_begin, view_end),
// moving as little as possible; the start wins when the item is longer than the view.
float reveal(float offset, float begin, float end, float view_begin, float view_end) {
    // The end is tested first so that the start check can override it. With view 0..100 and offset
    // 0, item 150..180 gives -80; item 150..300 gives -200, then -150 because its start would sit
    // at -50.
    if (end + offset > view_end)
        offset = view_end - end;
    if (begin + offset < view_begin)
        offset = view_begin - begin;
    return offset;
}

}  // namespace

ScrollHandle::ScrollHandle() : state_(std::make_shared<State>()) {}

Point ScrollHandle::offset() const {
    return state_->offset;
}

void ScrollHandle::set_offset(Point offset) {
    if (std::isfinite(offset.x))
        state_->offset.x = offset.x;
    if (std::isfinite(offset.y))
        state_->offset.y = offset.y;
}

Size ScrollHandle::max_offset() const {
    return state_->max_offset;
}

Bounds ScrollHandle::bounds() const {
    return state_->bounds;
}

Size ScrollHandle::content_size() const {
    return state_->content_size;
}

std::size_t ScrollHandle::child_count() const {
    return state_->child_bounds.size();
}

std::optional<Bounds> ScrollHandle::bounds_for_item(std::size_t index) const {
    if (index >= state_->child_bounds.size())
        return std::nullopt;
    return state_->child_bounds[index];
}

std::size_t ScrollHandle::top_item() const {
    const auto& children = state_->child_bounds;
    const float top = state_->bounds.top();
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Strict comparison: a child ending exactly at the top edge counts as scrolled out.
        if (children[i].bottom() > top)
            return i;
    }
    return 0;
}

void ScrollHandle::scroll_to_item(std::size_t index) {
    state_->pending_item = index;
}

bool ScrollHandle::has_pending_scroll() const {
    return state_->pending_item.has_value();
}

std::uint64_t ScrollHandle::generation() const {
    return state_->generation;
}

Point ScrollHandle::prepaint_scroll(Bounds bounds, Size content_size,
                                    std::span<const Bounds> child_layout, bool scroll_x,
                                    bool scroll_y) {
    State& s = *state_;
    s.bounds = bounds;
    s.content_size = content_size;
    s.max_offset = {scroll_x ? std::max(0.0f, content_size.width - bounds.size.width) : 0.0f,
                    scroll_y ? std::max(0.0f, content_size.height - bounds.size.height) : 0.0f};
    // Runs before the clamp, because revealing an item can push the offset past the new maximum or
    // move an axis that does not scroll.
    if (s.pending_item) {
        if (*s.pending_item < child_layout.size()) {
            const Bounds& child = child_layout[*s.pending_item];
            s.offset.x =
                reveal(s.offset.x, child.left(), child.right(), bounds.left(), bounds.right());
            s.offset.y =
                reveal(s.offset.y, child.top(), child.bottom(), bounds.top(), bounds.bottom());
        }
        // Cleared even when the index was out of range, so a request lasts for one prepaint only.
        s.pending_item.reset();
    }
    s.offset = {clamp_offset(s.offset.x, s.max_offset.width),
                clamp_offset(s.offset.y, s.max_offset.height)};
    // Filled after the offset is final, since the stored bounds include it.
    s.child_bounds.clear();
    s.child_bounds.reserve(child_layout.size());
    for (const Bounds& child : child_layout)
        s.child_bounds.push_back(child.offset(s.offset));
    ++s.generation;
    return s.offset;
}

}  // namespace qm::uikit
