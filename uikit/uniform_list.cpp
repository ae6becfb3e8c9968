/*
 * Turns a pixel scroll distance into row indices by plain division, and builds and paints just the
 * rows near the viewport. Copies of the state share one Inner, which keeps the scroll position as
 * a row plus an offset and derives the pixel distance from it on demand. In a frame,
 * request_layout drops the old rows, prepaint runs layout to correct the position and place the
 * rows, then renders them into the Frame, and paint draws what that Frame holds. Clamping uses the
 * viewport of the last layout, so before the first one its height counts as zero.
 */
#include "uikit/uniform_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "uikit/detail/list_element.h"
#include "uikit/window.h"

namespace qm::uikit {

// Distances are computed in double because the content can be taller than a float counts exactly:
// 100,000 rows of 200 px make 20,000,000 px, past the 16,777,216 up to which a float holds each
// whole number.
struct UniformListState::Inner {
    std::size_t count = 0;
    float item_height = 0;
    float overdraw = 0;
    // Empty while the list rests at the top. It may lie past the last page until a layout corrects
    // it, so pixel positions are read through distance(), which clamps.
    std::optional<ListOffset> scroll_top;
    std::optional<Bounds> viewport;
    ListRange rendered_range;
    ListRange visible_range;
    double laid_out_distance = 0;  // the scroll distance of the last layout
    ListScrollHandler scroll_handler;
    // The explicit scroll top the scroll handler last heard of (outer nullopt: not yet laid out).
    std::optional<std::optional<ListOffset>> reported_top;

    // Guards the divisions by the row height below. A NaN height fails the comparison with zero,
    // and an infinite one fails the last test.
    bool has_rows() const { return count > 0 && item_height > 0 && std::isfinite(item_height); }
    double height() const { return has_rows() ? static_cast<double>(item_height) : 0.0; }
    double viewport_height() const { return viewport ? viewport->size.height : 0.0; }
    double content_height() const { return static_cast<double>(count) * height(); }
    double max_offset() const { return std::max(0.0, content_height() - viewport_height()); }
    double distance() const {
        if (!scroll_top || !has_rows())
            return 0;
        // With 10 rows of 20 px in a 50 px viewport, a top of {3, 5} gives 3 * 20 + 5 = 65, and a
        // top of {10, 0} gives 200, which the clamp brings down to max_offset(), 150.
        const double at = static_cast<double>(std::min(scroll_top->item_ix, count)) * height() +
                          static_cast<double>(scroll_top->offset_in_item);
        return std::clamp(at, 0.0, max_offset());
    }
    // The inverse of distance(): with rows of 20 px, 65 becomes row 3 and 5 px into it. The
    // negated comparison also sends NaN to the top, before the cast to an index could see it.
    ListOffset offset_at(double distance) const {
        if (!(distance > 0) || !has_rows())
            return {};
        const double h = height();
        const auto ix = static_cast<std::size_t>(std::floor(distance / h));
        // Reached when the distance equals the whole content height, which the clamp permits while
        // the viewport has no height.
        if (ix >= count)
            return {count, 0};
        return {ix, static_cast<float>(distance - static_cast<double>(ix) * h)};
    }
    void set_distance(double distance) {
        distance = std::clamp(distance, 0.0, max_offset());
        scroll_top = offset_at(distance);
    }
    // The half-open range of rows touching the span. With rows of 20 px, 65 to 115 gives
    // floor(3.25) = 3 and ceil(5.75) = 6, so rows 3, 4 and 5. Overdraw can push top below zero and
    // bottom past the content, hence the limit at zero before the unsigned cast and the cut to
    // count.
    ListRange rows_between(double top, double bottom) const {
        if (!has_rows() || bottom <= top)
            return {};
        const double h = height();
        const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(top / h)));
        const auto end = static_cast<std::size_t>(std::max(0.0, std::ceil(bottom / h)));
        return {std::min(first, count), std::min(end, count)};
    }
};

UniformListState::UniformListState(std::size_t item_count, float item_height, float overdraw)
    : inner_(std::make_shared<Inner>()) {
    inner_->count = item_count;
    inner_->item_height = item_height;
    inner_->overdraw = std::isfinite(overdraw) ? std::max(0.0f, overdraw) : 0.0f;
}

std::size_t UniformListState::item_count() const {
    return inner_->count;
}
float UniformListState::item_height() const {
    return inner_->item_height;
}
float UniformListState::overdraw() const {
    return inner_->overdraw;
}

void UniformListState::set_item_height(float height) {
    inner_->item_height = height;
    // From {3, 18} a new height of 10 gives {3, 10}, the lower edge of the same row. With a height
    // that shows no rows the offset is kept as it was.
    if (inner_->scroll_top && inner_->has_rows()) {
        inner_->scroll_top->offset_in_item =
            std::min(inner_->scroll_top->offset_in_item, inner_->item_height);
    }
}

void UniformListState::reset(std::size_t count) {
    inner_->count = count;
    inner_->scroll_top.reset();
    inner_->rendered_range = {};
    inner_->visible_range = {};
}

void UniformListState::splice(ListRange old_range, std::size_t count) {
    Inner& s = *inner_;
    const std::size_t start = std::min(old_range.start, s.count);
    // Clamping from start upwards turns a reversed range into an empty one at start, so the
    // subtraction below cannot wrap around.
    const std::size_t end = std::clamp(old_range.end, start, s.count);
    s.count = s.count - (end - start) + count;
    s.rendered_range = {};  // its indices name other rows now
    s.visible_range = {};
    if (s.scroll_top) {
        ListOffset& top = *s.scroll_top;
        if (top.item_ix >= start && top.item_ix < end) {
            top = {start, 0};
        } else if (top.item_ix >= end) {
            // Inserting 5 rows at the front ({0, 0}) with the top at {3, 8} gives 3 - 0 + 5 = 8,
            // the same row under its new index. The pixel offset into it stays.
            top.item_ix = top.item_ix - (end - start) + count;
        }
    }
}

std::optional<ListOffset> UniformListState::explicit_scroll_top() const {
    return inner_->scroll_top;
}

ListOffset UniformListState::logical_scroll_top() const {
    return inner_->scroll_top.value_or(ListOffset{});
}

void UniformListState::scroll_to(ListOffset offset) {
    if (!std::isfinite(offset.offset_in_item))
        offset.offset_in_item = 0;
    if (offset.item_ix >= inner_->count)
        offset = {inner_->count, 0};
    // An offset that is negative or larger than the row is stored as given; layout brings it into
    // the usual form through distance() and offset_at().
    inner_->scroll_top = offset;
}

void UniformListState::scroll_to_reveal_item(std::size_t ix) {
    Inner& s = *inner_;
    if (!s.has_rows())
        return;
    ix = std::min(ix, s.count - 1);
    const double top = static_cast<double>(ix) * s.height();
    const double bottom = top + s.height();
    const double current = s.distance();
    const double viewport = s.viewport_height();
    // Without a viewport there is nothing to measure against, so the row simply goes to the top. A
    // row near the end may then lie past the last page, which the next layout corrects.
    if (!s.viewport || top < current || bottom - top > viewport) {
        s.scroll_top = ListOffset{ix, 0};
        return;
    }
    // With rows of 20 px and a 50 px viewport at 0, row 4 ends at 100, so the list moves to 50 and
    // the row touches the bottom edge. A row already in full view changes nothing.
    if (bottom > current + viewport)
        s.set_distance(bottom - viewport);
}

bool UniformListState::scroll_by(float distance) {
    if (!std::isfinite(distance) || distance == 0)
        return false;
    Inner& s = *inner_;
    const double before = s.distance();
    // Clamped before the comparison, so that scrolling against either end counts as no move.
    const double target = std::clamp(before + static_cast<double>(distance), 0.0, s.max_offset());
    if (target == before)
        return false;
    s.set_distance(target);
    return true;
}

float UniformListState::content_height() const {
    return static_cast<float>(inner_->content_height());
}
float UniformListState::max_offset() const {
    return static_cast<float>(inner_->max_offset());
}
float UniformListState::scroll_px_offset() const {
    return static_cast<float>(inner_->distance());
}

void UniformListState::set_scroll_px_offset(float distance) {
    if (!std::isfinite(distance))
        return;
    inner_->set_distance(static_cast<double>(distance));
}

std::optional<Bounds> UniformListState::viewport_bounds() const {
    return inner_->viewport;
}
ListRange UniformListState::rendered_range() const {
    return inner_->rendered_range;
}
ListRange UniformListState::visible_range() const {
    return inner_->visible_range;
}

ListRange UniformListState::visible_range_now() const {
    const Inner& s = *inner_;
    const double top = s.distance();
    return s.rows_between(top, top + s.viewport_height());
}

std::optional<Bounds> UniformListState::bounds_for_item(std::size_t ix) const {
    const Inner& s = *inner_;
    if (!s.viewport || ix >= s.count || !s.has_rows())
        return std::nullopt;
    const double top = static_cast<double>(ix) * s.height() - s.distance();
    return Bounds{{s.viewport->left(), s.viewport->top() + static_cast<float>(top)},
                  {s.viewport->size.width, s.item_height}};
}

std::optional<Bounds> UniformListState::laid_out_item_bounds(std::size_t ix) const {
    const Inner& s = *inner_;
    if (!s.viewport || !s.rendered_range.contains(ix) || !s.has_rows())
        return std::nullopt;
    // Uses the distance stored by layout, so a scroll since then does not shift the answer away
    // from the rows as placed.
    const double top = static_cast<double>(ix) * s.height() - s.laid_out_distance;
    return Bounds{{s.viewport->left(), s.viewport->top() + static_cast<float>(top)},
                  {s.viewport->size.width, s.item_height}};
}

void UniformListState::set_scroll_handler(ListScrollHandler handler) {
    inner_->scroll_handler = std::move(handler);
}
const ListScrollHandler& UniformListState::scroll_handler() const {
    return inner_->scroll_handler;
}

ListLayout UniformListState::layout(Bounds viewport) {
    Inner& s = *inner_;
    s.viewport = viewport;
    ListLayout out;
    if (!s.has_rows()) {
        s.rendered_range = {};
        s.visible_range = {};
        return out;
    }
    // A scroll top past the end (rows removed, the viewport grew) is pulled back to the last
    // page; a viewport of zero height shows nothing and keeps the position for later.
    if (s.scroll_top && viewport.size.height > 0) {
        // With 10 rows of 20 px and a 50 px viewport, a top of {9, 0} lies at 180, is clamped to
        // 150 and stored as {7, 10}.
        const double distance = s.distance();
        const ListOffset corrected = s.offset_at(distance);
        if (corrected != *s.scroll_top)
            s.scroll_top = corrected;
    }
    const double top = s.distance();
    const double height = viewport.size.height;
    const double overdraw = s.overdraw;
    out.visible_range = s.rows_between(top, top + height);
    out.rendered_range = s.rows_between(top - overdraw, top + height + overdraw);
    out.items.reserve(out.rendered_range.size());
    for (std::size_t ix = out.rendered_range.start; ix < out.rendered_range.end; ++ix) {
        // Positions are relative to the viewport's top, negative for rows that begin above it. The
        // subtraction is done in double, so rows far down the list keep their pixel precision.
        out.items.push_back(
            {ix, static_cast<float>(static_cast<double>(ix) * s.height() - top), s.item_height});
    }
    s.rendered_range = out.rendered_range;
    s.visible_range = out.visible_range;
    s.laid_out_distance = top;
    return out;
}

// Lives from prepaint to paint of one frame. Its absence tells paint that no prepaint followed the
// last request_layout.
struct UniformList::Frame {
    struct Row {
        AnyElement element;
    };
    std::vector<Row> rows;
    std::optional<Hitbox> hitbox;
};

UniformList::UniformList(UniformListState state, ListRenderItem render_item)
    : state_(std::move(state)), render_item_(std::move(render_item)) {}
UniformList::UniformList(UniformList&&) noexcept = default;
UniformList& UniformList::operator=(UniformList&&) noexcept = default;
UniformList::~UniformList() = default;

LayoutId UniformList::request_layout(Window& window, App&) {
    frame_.reset();
    // No children are passed: the rows are not known before the list has its bounds, so they
    // cannot contribute to its size.
    return window.request_layout(style_, {});
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
    // The rows drawn follow the list's state, which a reused subtree around it cannot see.
    window.forbid_subtree_reuse();
    frame_ = std::make_unique<Frame>();
    UniformListState::Inner& inner = *state_.inner_;
    window.with_text_style(style_.text, [&] {
        ListLayout layout = state_.layout(bounds);
        const Size available{bounds.size.width, inner.item_height};
        frame_->rows.reserve(layout.items.size());
        // The mask also clips the hitboxes the rows insert, so the part of a row outside the list
        // does not react to the pointer.
        window.with_content_mask(ContentMask{bounds}, [&] {
            for (const ListItemPlacement& item : layout.items) {
                AnyElement element =
                    render_item_ ? render_item_(item.ix, window, app) : AnyElement();
                element.prepaint_as_root({bounds.left(), bounds.top() + item.top}, available,
                                         window, app);
                frame_->rows.push_back({std::move(element)});
            }
        });
    });
    // Inserted after the rows, so it lies above theirs in the hit test. It is not opaque, which
    // leaves the rows below it hoverable.
    frame_->hitbox = window.insert_hitbox(bounds, false);

    detail::report_list_scroll_after_frame(state_, inner, window);
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
    if (!frame_)
        return;
    detail::paint_list_box(bounds, style_, *frame_->hitbox, state_, state_.inner_, window);

    window.with_text_style(style_.text, [&] {
        window.with_content_mask(ContentMask{bounds}, [&] {
            for (Frame::Row& row : frame_->rows)
                row.element.paint(window, app);
        });
    });
}

UniformList uniform_list(UniformListState state, ListRenderItem render_item) {
    return UniformList(std::move(state), std::move(render_item));
}

}  // namespace qm::uikit
