#pragma once
// A virtual list whose rows all have one height, for very long lists (100,000 rows and more):
// nothing is measured, so a pixel position and a row index convert into each other in O(1) and
// each frame builds only the rows that meet the viewport (and the overdraw beyond its edges).
//
// The scroll position is kept logically, as a row index plus a pixel offset into that row (as
// in ListState), so rows spliced in above the viewport leave the rows on screen where they are.

#include <cstddef>
#include <memory>
#include <optional>

#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/list.h"
#include "uikit/style.h"
#include "uikit/styled.h"

namespace qm::uikit {

class App;
class Window;

// The state of one uniform list. A cheap handle: copies share the state, so the owner, the
// element and a scrollbar all see and move the same list. UI thread only.
class UniformListState {
public:
    // `item_count` rows of `item_height` pixels (a height that is not positive and finite
    // shows no rows); `overdraw` pixels of rows are built beyond each edge of the viewport.
    explicit UniformListState(std::size_t item_count = 0, float item_height = 0,
                              float overdraw = 0);

    std::size_t item_count() const;
    float item_height() const;
    float overdraw() const;
    // Changes the row height; the scroll top stays on its row (its offset cut to the row).
    void set_item_height(float height);

    // `count` new rows, scrolled to the top.
    void reset(std::size_t count);
    // Replaces the rows in `old_range` (clamped to the count) by `count` rows. A scroll top
    // inside the range moves to its start; one after it follows its row.
    void splice(ListRange old_range, std::size_t count);

    // The scroll top set by scrolling, if any; the list rests at (0, 0) without one.
    std::optional<ListOffset> explicit_scroll_top() const;
    ListOffset logical_scroll_top() const;
    // Sets the scroll top; an index at or past the count stores (count, 0). A non-finite
    // offset counts as 0. The next layout pulls a top past the end back to the last page.
    void scroll_to(ListOffset offset);
    // Scrolls as little as needed to show row `ix` whole (its top when it does not fit).
    void scroll_to_reveal_item(std::size_t ix);
    // Scrolls down by `distance` pixels (negative: up), clamped to the content; whether the
    // position changed.
    bool scroll_by(float distance);

    // count x item height.
    float content_height() const;
    // Content height minus viewport height, never negative.
    float max_offset() const;
    // How far the content is scrolled down: 0 at the top, at most max_offset().
    float scroll_px_offset() const;
    // Scrolls to the pixel distance `distance` (clamped to [0, max_offset()]); non-finite
    // distances are ignored.
    void set_scroll_px_offset(float distance);

    // The window bounds of the viewport of the last layout; nullopt before the first one.
    std::optional<Bounds> viewport_bounds() const;
    // The rows built by the last layout (overdraw included) and those that met the viewport.
    ListRange rendered_range() const;
    ListRange visible_range() const;
    // The rows meeting the viewport at the current position.
    ListRange visible_range_now() const;
    // The window bounds of row `ix` at the current position (nullopt before the first layout
    // or past the end).
    std::optional<Bounds> bounds_for_item(std::size_t ix) const;

    // The window bounds of row `ix` as the last layout placed it; nullopt when it did not.
    std::optional<Bounds> laid_out_item_bounds(std::size_t ix) const;

    // Called after the list scrolled (wheel at once; anything else after the next frame).
    void set_scroll_handler(ListScrollHandler handler);
    const ListScrollHandler& scroll_handler() const;

    // One layout pass over a viewport of `viewport` window bounds: corrects a scroll top past
    // the end (not in a viewport of zero height), records the viewport and places the rows.
    ListLayout layout(Bounds viewport);

    bool same_state(const UniformListState& other) const { return inner_ == other.inner_; }

    struct Inner;

private:
    friend class UniformList;
    std::shared_ptr<Inner> inner_;
};

// The uniform list element. Give it a definite height; each frame it builds the rows of the
// last layout with `render_item`, lays each out as a root in (list width x item height) at its
// place and paints them clipped to the list's bounds (rows should fill that box: size_full).
// A wheel turn over it scrolls it as the virtual list does (bubble phase, stopping the
// propagation when it moved).
class UniformList : public Element, public Styled<UniformList> {
public:
    UniformList(UniformListState state, ListRenderItem render_item);
    UniformList(UniformList&&) noexcept;
    UniformList& operator=(UniformList&&) noexcept;
    ~UniformList() override;

    Style& style() { return style_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    struct Frame;

private:
    UniformListState state_;
    ListRenderItem render_item_;
    Style style_;
    std::unique_ptr<Frame> frame_;
};

// A uniform list of `state`'s rows built by `render_item`.
UniformList uniform_list(UniformListState state, ListRenderItem render_item);

}  // namespace qm::uikit
