#pragma once
// A virtual list for very long lists (100,000 rows and more): `ListState` keeps the item count,
// the measured height of every row that was ever laid out and the scroll position between
// frames; the `list(state, render_item)` element asks `render_item` only for the rows near the
// viewport, measures them at the list's width and paints them.
//
// Scroll positions are kept logically, as an item index plus a pixel offset into that item, so
// that rows changing height above or below the viewport do not move the rows on screen. Rows
// that were never measured count with an estimated height: the average of the measured rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/style.h"
#include "uikit/styled.h"

namespace qm::uikit {

class App;
class Window;

// Where an unscrolled list rests: at its first row, or at its end (chats, logs).
enum class ListAlignment : std::uint8_t { Top, Bottom };

// A position in a list: an item and a distance in pixels below that item's top edge.
struct ListOffset {
    std::size_t item_ix = 0;
    float offset_in_item = 0;

    bool operator==(const ListOffset&) const = default;
};

// A half-open range of item indices [start, end).
struct ListRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const ListRange&) const = default;
    std::size_t size() const { return end > start ? end - start : 0; }
    bool empty() const { return end <= start; }
    bool contains(std::size_t ix) const { return ix >= start && ix < end; }
};

// What a scroll handler is told after the list moved.
struct ListScrollEvent {
    ListRange visible_range;   // rows overlapping the viewport at the new position
    std::size_t count = 0;     // item count
    bool is_scrolled = false;  // an explicit scroll top is set (the list left its resting place)
};

// One row placed by a layout pass: its index and its top edge and height, relative to the top
// of the viewport (negative above it).
struct ListItemPlacement {
    std::size_t ix = 0;
    float top = 0;
    float height = 0;

    bool operator==(const ListItemPlacement&) const = default;
};

// The result of one layout pass.
struct ListLayout {
    std::vector<ListItemPlacement> items;  // in index order, the overdraw included
    ListRange rendered_range;              // the rows in `items`
    ListRange visible_range;               // the rows that overlap the viewport
};

// Builds the element of one row; called only for rows near the viewport.
using ListRenderItem = std::function<AnyElement(std::size_t ix, Window&, App&)>;
// Called after the list scrolled.
using ListScrollHandler = std::function<void(const ListScrollEvent&, Window&, App&)>;

// The state of one virtual list. A cheap handle: copies share the same state, so the owner, the
// list element and listeners (a scrollbar, say) all see and move the same list. UI thread only.
class ListState {
public:
    // A list of `item_count` unmeasured rows resting at `alignment`; `overdraw` pixels of rows
    // are rendered beyond each edge of the viewport.
    explicit ListState(std::size_t item_count = 0, ListAlignment alignment = ListAlignment::Top,
                       float overdraw = 0);

    std::size_t item_count() const;
    ListAlignment alignment() const;
    // Pixels of rows rendered beyond each edge of the viewport.
    float overdraw() const;

    // `count` new unmeasured rows; forgets every measurement and the scroll position.
    void reset(std::size_t count);
    // Replaces the rows in `old_range` (clamped to the count) by `count` unmeasured rows; every
    // other row keeps its measurement. A scroll top inside the range moves to its start; one
    // after it follows its row.
    void splice(ListRange old_range, std::size_t count);
    // Forgets every measurement (rows are measured again in the next frame); the scroll
    // position stays.
    void remeasure();
    // Forgets the measurements of the rows in `range` (clamped to the count).
    void remeasure_items(ListRange range);

    // The scroll top set by scrolling, if any.
    std::optional<ListOffset> explicit_scroll_top() const;
    // The scroll top: the explicit one, else (0, 0) for a top-aligned list and (count, 0) for a
    // bottom-aligned one.
    ListOffset logical_scroll_top() const;
    // Sets the scroll top; an index at or past the count stores (count, 0), the end. A
    // non-finite offset counts as 0.
    void scroll_to(ListOffset offset);
    // Scrolls as little as needed to show row `ix` whole (its top when it is above the viewport
    // or taller than it). Settled at once when the rows between the scroll top and `ix` are
    // measured; otherwise the next layout measures them (never more than a viewport of rows)
    // and settles it, so a row far away is shown exactly however wrong the estimate was.
    void scroll_to_reveal_item(std::size_t ix);
    // Scrolls down by `distance` pixels (negative: up), clamped to the content; a bottom-aligned
    // list scrolled to its end (by any means) rests there again. Returns whether the position
    // changed.
    bool scroll_by(float distance);

    // The window bounds of row `ix` at the current scroll position, when the row has been
    // measured and the list laid out; rows between the viewport and `ix` that were never
    // measured count with the estimate.
    std::optional<Bounds> bounds_for_item(std::size_t ix) const;
    // The window bounds of row `ix` as the last layout placed it (overdraw included); nullopt
    // when that layout did not place it, or the rows were reset or spliced since.
    std::optional<Bounds> laid_out_item_bounds(std::size_t ix) const;
    // The measured height of row `ix`, if it has been measured.
    std::optional<float> item_height(std::size_t ix) const;
    // Whether every row of `range` (clamped to the count) has a measurement.
    bool all_measured(ListRange range) const;
    // The height a row without a measurement counts with: the average measured height, or the
    // last such average when nothing is measured now (0 before the first layout).
    float estimated_item_height() const;

    // The window bounds of the viewport of the last layout; nullopt before the first one.
    std::optional<Bounds> viewport_bounds() const;
    // The rows of the last layout (overdraw included) and those that overlapped the viewport.
    ListRange rendered_range() const;
    ListRange visible_range() const;
    // The rows overlapping the viewport at the current scroll position (by known heights).
    ListRange visible_range_now() const;

    // Total height of all rows (measured ones plus estimates).
    float content_height() const;
    // The pixel scroll distance: how far the content is scrolled down, 0 at the top, at most
    // the content height minus the viewport height.
    float scroll_px_offset() const;
    // Content height minus viewport height, never negative; computed from the frozen content
    // height while one is frozen.
    float max_offset_for_scrollbar() const;
    // Scrolls to the pixel scroll distance `distance` (0 = top).
    void set_offset_from_scrollbar(float distance);
    // Keeps max_offset_for_scrollbar() on the current content height while rows are
    // re-measured (a scrollbar thumb drag), until released.
    void freeze_content_height();
    void release_content_height();
    bool is_content_height_frozen() const;

    // Called by the list element after the list scrolled (wheel, scrollbar or code). The state
    // keeps the handler: let it hold its owner weakly.
    void set_scroll_handler(ListScrollHandler handler);
    // The handler set, if any (the list element calls it).
    const ListScrollHandler& scroll_handler() const;

    // One layout pass over a viewport of `viewport` window bounds: settles a pending reveal,
    // places the rows from the scroll top down and the overdraw on both sides, asking `measure`
    // for the height of each row it places or passes (at most once per row), records the
    // measurements and the viewport, and corrects a scroll top past the end of the content
    // (not in a viewport of zero height, which shows nothing and keeps the position).
    // Rows are measured again after the viewport width changed. Used by the list element;
    // tests drive it directly.
    ListLayout layout(Bounds viewport, const std::function<float(std::size_t ix)>& measure);

    // Whether two handles share one state.
    bool same_state(const ListState& other) const { return inner_ == other.inner_; }

    struct Inner;

private:
    friend class List;
    std::shared_ptr<Inner> inner_;
};

// The virtual list element. Give it a definite height (size_full, h, flex_1 in a column): its
// own size never depends on its rows. Each frame it lays out the rows near the viewport (each
// built by `render_item` and measured as a root at the list's width, height unconstrained),
// records their heights in the state, and paints its style's background and border and the
// rows clipped to its bounds. A wheel turn over it scrolls it (a Lines delta by lines x the
// window's current text line height, rounded; a Pixels delta by the pixels) in the bubble phase,
// stopping the propagation when it moved. The state's scroll handler is called at once after a
// wheel scroll, and right after the next frame is drawn when anything else (a scrollbar, the
// owner's scroll_to, a splice) moved the position.
class List : public Element, public Styled<List> {
public:
    List(ListState state, ListRenderItem render_item);
    List(List&&) noexcept;
    List& operator=(List&&) noexcept;
    ~List() override;

    Style& style() { return style_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    struct Frame;

private:
    ListState state_;
    ListRenderItem render_item_;
    Style style_;
    std::unique_ptr<Frame> frame_;
};

// A virtual list of `state`'s rows built by `render_item`.
List list(ListState state, ListRenderItem render_item);

}  // namespace qm::uikit
