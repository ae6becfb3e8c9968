#include "uikit/list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "uikit/detail/list_element.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

constexpr std::uint32_t kNil = std::numeric_limits<std::uint32_t>::max();

// `range` clamped to a list of `count` rows (never reversed).
ListRange clamp_range(ListRange range, std::size_t count) {
    const std::size_t start = std::min(range.start, count);
    return {start, std::clamp(range.end, start, count)};
}

// One node of the height tree: a single measured row, or a run of unmeasured rows (so a list of
// 100,000 fresh rows is one node). Sub-tree sums make offset and index queries O(log n).
struct HeightNode {
    std::uint32_t left = kNil;
    std::uint32_t right = kNil;
    std::uint32_t priority = 0;
    bool measured = false;
    float height = 0;       // measured rows only
    std::size_t count = 0;  // rows in this node: 1 when measured
    std::size_t sub_count = 0;
    std::size_t sub_measured = 0;
    double sub_height = 0;  // sum of the measured heights in the sub-tree
};

// The rows' heights in list order: an implicit treap (keys are positions) over nodes held in a
// vector. Invariant: every node's sub_* fields sum its own row(s) and its children's sub-trees;
// a parent's priority is at least its children's.
class HeightTree {
public:
    void reset(std::size_t count) {
        nodes_.clear();
        free_.clear();
        root_ = count > 0 ? make_run(count) : kNil;
    }

    std::size_t size() const { return sub_count(root_); }
    std::size_t measured_count() const { return root_ == kNil ? 0 : nodes_[root_].sub_measured; }
    double measured_sum() const { return root_ == kNil ? 0 : nodes_[root_].sub_height; }

    // Replaces rows [start, end) by `count` unmeasured rows.
    void splice(std::size_t start, std::size_t end, std::size_t count) {
        auto [left, rest] = split(root_, start);
        auto [middle, right] = split(rest, end - start);
        release(middle);
        std::uint32_t fresh = count > 0 ? make_run(count) : kNil;
        root_ = merge(merge(left, fresh), right);
    }

    void set_height(std::size_t ix, float height) {
        // A row measured before is updated in place; only a row of an unmeasured run needs the
        // run cut around it.
        if (update_measured(root_, ix, height))
            return;
        auto [left, rest] = split(root_, ix);
        auto [middle, right] = split(rest, 1);
        if (middle == kNil) {  // past the end: nothing to measure
            root_ = merge(left, right);
            return;
        }
        HeightNode& node = nodes_[middle];
        node.measured = true;
        node.height = height;
        node.count = 1;
        update(middle);
        root_ = merge(merge(left, middle), right);
    }

    std::optional<float> height(std::size_t ix) const {
        std::uint32_t t = root_;
        while (t != kNil) {
            const HeightNode& node = nodes_[t];
            std::size_t left_count = sub_count(node.left);
            if (ix < left_count) {
                t = node.left;
                continue;
            }
            ix -= left_count;
            if (ix < node.count) {
                if (node.measured)
                    return node.height;
                return std::nullopt;
            }
            ix -= node.count;
            t = node.right;
        }
        return std::nullopt;
    }

    // Measured rows among the first `ix` rows.
    std::size_t measured_before(std::size_t ix) const {
        std::size_t measured = 0;
        std::uint32_t t = root_;
        while (t != kNil) {
            const HeightNode& node = nodes_[t];
            std::size_t left_count = sub_count(node.left);
            if (ix < left_count) {
                t = node.left;
                continue;
            }
            measured += sub_measured(node.left);
            ix -= left_count;
            if (ix < node.count)
                return measured;  // a measured node has count 1, so ix == 0
            measured += node.measured ? 1 : 0;
            ix -= node.count;
            t = node.right;
        }
        return measured;
    }

    // Sum of the heights of the first `ix` rows, unmeasured rows counting `estimate`.
    double offset_of(std::size_t ix, double estimate) const {
        double offset = 0;
        std::uint32_t t = root_;
        while (t != kNil) {
            const HeightNode& node = nodes_[t];
            std::size_t left_count = sub_count(node.left);
            if (ix < left_count) {
                t = node.left;
                continue;
            }
            offset += effective(node.left, estimate);
            ix -= left_count;
            if (ix < node.count)
                return offset + static_cast<double>(ix) * estimate;
            offset += node_height(node, estimate);
            ix -= node.count;
            t = node.right;
        }
        return offset;
    }

    // The row containing the distance `y` from the top and the distance into it; (size, rest)
    // past the end. Rows of zero height are never returned for a y inside the content.
    std::pair<std::size_t, double> index_at(double y, double estimate) const {
        std::size_t base = 0;
        std::uint32_t t = root_;
        while (t != kNil) {
            const HeightNode& node = nodes_[t];
            double left_height = effective(node.left, estimate);
            if (y < left_height) {
                t = node.left;
                continue;
            }
            y -= left_height;
            base += sub_count(node.left);
            double own = node_height(node, estimate);
            if (y < own) {
                if (node.measured)
                    return {base, y};
                auto k = std::min(node.count - 1, static_cast<std::size_t>(y / estimate));
                return {base + k, y - static_cast<double>(k) * estimate};
            }
            y -= own;
            base += node.count;
            t = node.right;
        }
        return {base, y};
    }

private:
    // Sets the height of row `ix` when it is a measured row, fixing the sums on the way back up;
    // false when the row lies in an unmeasured run (or past the end).
    bool update_measured(std::uint32_t t, std::size_t ix, float height) {
        if (t == kNil)
            return false;
        HeightNode& node = nodes_[t];
        std::size_t left_count = sub_count(node.left);
        bool done = false;
        if (ix < left_count) {
            done = update_measured(node.left, ix, height);
        } else if (ix - left_count < node.count) {
            if (!node.measured)
                return false;
            node.height = height;
            done = true;
        } else {
            done = update_measured(node.right, ix - left_count - node.count, height);
        }
        if (done)
            update(t);
        return done;
    }

    std::size_t sub_count(std::uint32_t t) const { return t == kNil ? 0 : nodes_[t].sub_count; }
    std::size_t sub_measured(std::uint32_t t) const {
        return t == kNil ? 0 : nodes_[t].sub_measured;
    }
    static double node_height(const HeightNode& node, double estimate) {
        return node.measured ? node.height : static_cast<double>(node.count) * estimate;
    }
    double effective(std::uint32_t t, double estimate) const {
        if (t == kNil)
            return 0;
        const HeightNode& node = nodes_[t];
        return node.sub_height + static_cast<double>(node.sub_count - node.sub_measured) * estimate;
    }

    std::uint32_t next_priority() {
        // xorshift32: any well-spread sequence keeps the treap balanced in expectation.
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return rng_;
    }

    std::uint32_t make_run(std::size_t count) {
        HeightNode node;
        node.priority = next_priority();
        node.count = count;
        std::uint32_t ix;
        if (!free_.empty()) {
            ix = free_.back();
            free_.pop_back();
            nodes_[ix] = node;
        } else {
            ix = static_cast<std::uint32_t>(nodes_.size());
            nodes_.push_back(node);
        }
        update(ix);
        return ix;
    }

    void update(std::uint32_t t) {
        HeightNode& node = nodes_[t];
        node.sub_count = node.count + sub_count(node.left) + sub_count(node.right);
        node.sub_measured =
            (node.measured ? 1 : 0) + sub_measured(node.left) + sub_measured(node.right);
        node.sub_height = (node.measured ? node.height : 0.0) +
                          (node.left == kNil ? 0.0 : nodes_[node.left].sub_height) +
                          (node.right == kNil ? 0.0 : nodes_[node.right].sub_height);
    }

    void release(std::uint32_t t) {
        std::vector<std::uint32_t> stack;
        if (t != kNil)
            stack.push_back(t);
        while (!stack.empty()) {
            std::uint32_t n = stack.back();
            stack.pop_back();
            if (nodes_[n].left != kNil)
                stack.push_back(nodes_[n].left);
            if (nodes_[n].right != kNil)
                stack.push_back(nodes_[n].right);
            free_.push_back(n);
        }
    }

    // Splits `t` into its first `k` rows and the rest; a run straddling the cut is cut in two.
    std::pair<std::uint32_t, std::uint32_t> split(std::uint32_t t, std::size_t k) {
        if (t == kNil)
            return {kNil, kNil};
        std::size_t left_count = sub_count(nodes_[t].left);
        if (k <= left_count) {
            auto [a, b] = split(nodes_[t].left, k);
            nodes_[t].left = b;
            update(t);
            return {a, t};
        }
        std::size_t own = nodes_[t].count;
        if (k >= left_count + own) {
            auto [a, b] = split(nodes_[t].right, k - left_count - own);
            nodes_[t].right = a;
            update(t);
            return {t, b};
        }
        // Inside an unmeasured run (a measured node holds one row, so it is never cut).
        std::size_t first = k - left_count;
        std::uint32_t tail = make_run(own - first);  // may reallocate nodes_
        std::uint32_t right = nodes_[t].right;
        nodes_[t].count = first;
        nodes_[t].right = kNil;
        update(t);
        return {t, merge(tail, right)};
    }

    std::uint32_t merge(std::uint32_t a, std::uint32_t b) {
        if (a == kNil)
            return b;
        if (b == kNil)
            return a;
        if (nodes_[a].priority >= nodes_[b].priority) {
            std::uint32_t r = merge(nodes_[a].right, b);
            nodes_[a].right = r;
            update(a);
            return a;
        }
        std::uint32_t l = merge(a, nodes_[b].left);
        nodes_[b].left = l;
        update(b);
        return b;
    }

    std::vector<HeightNode> nodes_;
    std::vector<std::uint32_t> free_;
    std::uint32_t root_ = kNil;
    std::uint32_t rng_ = 0x9e3779b9u;
};

}  // namespace

struct ListState::Inner {
    HeightTree heights;
    ListAlignment alignment = ListAlignment::Top;
    float overdraw = 0;
    std::optional<ListOffset> scroll_top;
    // The average measured height when measurements were last forgotten.
    float fallback_estimate = 0;
    std::optional<float> frozen_content_height;
    std::optional<Bounds> viewport;
    ListRange rendered_range;
    ListRange visible_range;
    ListScrollHandler scroll_handler;
    // The explicit scroll top the scroll handler last heard of (outer nullopt: not yet laid out).
    std::optional<std::optional<ListOffset>> reported_top;
    // A row to reveal whose distance from the scroll top is not measured yet: the next layout
    // measures the rows around it and settles the scroll top.
    std::optional<std::size_t> pending_reveal;
    // Scratch of a layout pass, kept to reuse its capacity: the rows measured in the pass (at
    // most once each) and the rows placed above the first one.
    std::vector<std::pair<std::size_t, float>> pass_heights;
    std::vector<ListItemPlacement> pass_above;
    // The rows the last layout placed, in index order (relative to the viewport's top).
    std::vector<ListItemPlacement> laid_out;

    float estimate() const {
        std::size_t measured = heights.measured_count();
        if (measured == 0)
            return fallback_estimate;
        return static_cast<float>(heights.measured_sum() / static_cast<double>(measured));
    }
    void remember_estimate() {
        if (heights.measured_count() > 0)
            fallback_estimate = estimate();
    }
    float viewport_height() const { return viewport ? viewport->size.height : 0.0f; }
    double content_height() const {
        return heights.offset_of(heights.size(), static_cast<double>(estimate()));
    }
    double max_offset() const {
        return std::max(0.0, content_height() - static_cast<double>(viewport_height()));
    }
    // The pixel distance of the scroll position, as the next layout would show it.
    double scroll_distance() const {
        double max = max_offset();
        if (!scroll_top)
            return alignment == ListAlignment::Bottom ? max : 0.0;
        double at = heights.offset_of(std::min(scroll_top->item_ix, heights.size()), estimate()) +
                    static_cast<double>(scroll_top->offset_in_item);
        return std::clamp(at, 0.0, max);
    }
    ListOffset offset_at(double distance) const {
        // The top is row 0 even while the content has no height yet (nothing measured), where
        // the search below would answer the end.
        if (!(distance > 0))
            return {};
        auto [ix, rest] = heights.index_at(distance, estimate());
        if (ix >= heights.size())
            return {heights.size(), 0};
        return {ix, static_cast<float>(rest)};
    }
    void set_distance(double distance) {
        double max = max_offset();
        distance = std::clamp(distance, 0.0, max);
        if (alignment == ListAlignment::Bottom && distance >= max) {
            scroll_top.reset();
        } else {
            scroll_top = offset_at(distance);
        }
    }
    // The rows overlapping [distance, distance + viewport height) by the known heights.
    ListRange visible_at(double distance) const {
        std::size_t count = heights.size();
        if (count == 0)
            return {};
        double height = viewport_height();
        std::size_t first = offset_at(distance).item_ix;
        if (first >= count)
            first = count - 1;
        if (height <= 0)
            return {first, first + 1};
        auto [last, rest] = heights.index_at(distance + height, estimate());
        // The row whose top is exactly at the bottom edge is not visible.
        std::size_t end = (last < count && rest > 0) ? last + 1 : std::min(last, count);
        return {first, std::max(end, first + 1)};
    }
};

ListState::ListState(std::size_t item_count, ListAlignment alignment, float overdraw)
    : inner_(std::make_shared<Inner>()) {
    inner_->heights.reset(item_count);
    inner_->alignment = alignment;
    inner_->overdraw = std::max(0.0f, overdraw);
}

std::size_t ListState::item_count() const {
    return inner_->heights.size();
}
ListAlignment ListState::alignment() const {
    return inner_->alignment;
}
float ListState::overdraw() const {
    return inner_->overdraw;
}

void ListState::reset(std::size_t count) {
    inner_->remember_estimate();
    inner_->heights.reset(count);
    inner_->scroll_top.reset();
    inner_->pending_reveal.reset();
    inner_->frozen_content_height.reset();
    inner_->rendered_range = {};
    inner_->visible_range = {};
    inner_->laid_out.clear();
}

void ListState::splice(ListRange old_range, std::size_t count) {
    const auto [start, end] = clamp_range(old_range, item_count());
    inner_->remember_estimate();
    inner_->heights.splice(start, end, count);
    inner_->laid_out.clear();  // its indices name other rows now
    if (inner_->pending_reveal) {
        std::size_t& ix = *inner_->pending_reveal;
        if (ix >= start && ix < end) {
            inner_->pending_reveal.reset();
        } else if (ix >= end) {
            ix = ix - (end - start) + count;
        }
    }
    if (inner_->scroll_top) {
        ListOffset& top = *inner_->scroll_top;
        if (top.item_ix >= start && top.item_ix < end) {
            top = {start, 0};
        } else if (top.item_ix >= end) {
            top.item_ix = top.item_ix - (end - start) + count;
        }
    }
}

void ListState::remeasure() {
    inner_->remember_estimate();
    inner_->heights.splice(0, item_count(), item_count());
}

void ListState::remeasure_items(ListRange range) {
    const auto [start, end] = clamp_range(range, item_count());
    inner_->remember_estimate();
    inner_->heights.splice(start, end, end - start);
}

std::optional<ListOffset> ListState::explicit_scroll_top() const {
    return inner_->scroll_top;
}

ListOffset ListState::logical_scroll_top() const {
    if (inner_->scroll_top)
        return *inner_->scroll_top;
    if (inner_->alignment == ListAlignment::Bottom)
        return {item_count(), 0};
    return {};
}

void ListState::scroll_to(ListOffset offset) {
    // A non-finite offset would make the next layout walk (and render) every row after the top.
    if (!std::isfinite(offset.offset_in_item))
        offset.offset_in_item = 0;
    if (offset.item_ix >= item_count())
        offset = {item_count(), 0};
    inner_->scroll_top = offset;
    inner_->pending_reveal.reset();
}

void ListState::scroll_to_reveal_item(std::size_t ix) {
    Inner& s = *inner_;
    std::size_t count = item_count();
    if (count == 0)
        return;
    ix = std::min(ix, count - 1);
    s.pending_reveal.reset();
    // The answer depends on the heights of the rows between the top and the row: with an
    // estimate among them the row could end up off screen, so the next layout decides.
    std::size_t top_ix = std::min(logical_scroll_top().item_ix, count - 1);
    if (!s.viewport || !all_measured({std::min(ix, top_ix), std::max(ix, top_ix) + 1})) {
        s.pending_reveal = ix;
        return;
    }
    double estimate = s.estimate();
    double current = s.scroll_distance();
    double item_top = s.heights.offset_of(ix, estimate);
    double item_bottom = s.heights.offset_of(ix + 1, estimate);
    double viewport = s.viewport_height();
    if (item_top < current || item_bottom - item_top > viewport) {
        s.scroll_top = ListOffset{ix, 0};
        return;
    }
    double goal = item_bottom - viewport;
    if (goal > current)
        s.set_distance(goal);
}

bool ListState::scroll_by(float distance) {
    if (!std::isfinite(distance) || distance == 0)
        return false;
    Inner& s = *inner_;
    double before = s.scroll_distance();
    double target = std::clamp(before + static_cast<double>(distance), 0.0, s.max_offset());
    if (target == before)
        return false;
    s.set_distance(target);
    s.pending_reveal.reset();
    return true;
}

std::optional<Bounds> ListState::bounds_for_item(std::size_t ix) const {
    const Inner& s = *inner_;
    if (!s.viewport || ix >= item_count())
        return std::nullopt;
    std::optional<float> height = s.heights.height(ix);
    if (!height)
        return std::nullopt;
    double top = s.heights.offset_of(ix, s.estimate()) - s.scroll_distance();
    double content = s.content_height();
    // A bottom-aligned list shorter than its viewport rests against the viewport's bottom edge.
    if (!s.scroll_top && s.alignment == ListAlignment::Bottom && content < s.viewport_height()) {
        top += s.viewport_height() - content;
    }
    return Bounds{{s.viewport->left(), s.viewport->top() + static_cast<float>(top)},
                  {s.viewport->size.width, *height}};
}

std::optional<Bounds> ListState::laid_out_item_bounds(std::size_t ix) const {
    const Inner& s = *inner_;
    if (!s.viewport)
        return std::nullopt;
    auto it = std::lower_bound(
        s.laid_out.begin(), s.laid_out.end(), ix,
        [](const ListItemPlacement& item, std::size_t wanted) { return item.ix < wanted; });
    if (it == s.laid_out.end() || it->ix != ix)
        return std::nullopt;
    return Bounds{{s.viewport->left(), s.viewport->top() + it->top},
                  {s.viewport->size.width, it->height}};
}

std::optional<float> ListState::item_height(std::size_t ix) const {
    return inner_->heights.height(ix);
}

bool ListState::all_measured(ListRange range) const {
    const auto [start, end] = clamp_range(range, item_count());
    const HeightTree& h = inner_->heights;
    return h.measured_before(end) - h.measured_before(start) == end - start;
}

float ListState::estimated_item_height() const {
    return inner_->estimate();
}
std::optional<Bounds> ListState::viewport_bounds() const {
    return inner_->viewport;
}
ListRange ListState::rendered_range() const {
    return inner_->rendered_range;
}
ListRange ListState::visible_range() const {
    return inner_->visible_range;
}
ListRange ListState::visible_range_now() const {
    return inner_->visible_at(inner_->scroll_distance());
}

float ListState::content_height() const {
    return static_cast<float>(inner_->content_height());
}
float ListState::scroll_px_offset() const {
    return static_cast<float>(inner_->scroll_distance());
}

float ListState::max_offset_for_scrollbar() const {
    const Inner& s = *inner_;
    if (s.frozen_content_height)
        return std::max(0.0f, *s.frozen_content_height - s.viewport_height());
    return static_cast<float>(s.max_offset());
}

void ListState::set_offset_from_scrollbar(float distance) {
    if (!std::isfinite(distance))
        return;
    Inner& s = *inner_;
    s.pending_reveal.reset();
    double max = s.max_offset();
    double target = std::max(0.0, static_cast<double>(distance));
    if (s.alignment == ListAlignment::Bottom && target >= max) {
        s.scroll_top.reset();
        return;
    }
    // Not clamped to the current content: while the content height is frozen the thumb may ask
    // for a distance the re-measured rows no longer reach; the next layout pulls it back.
    s.scroll_top = s.offset_at(target);
}

void ListState::freeze_content_height() {
    inner_->frozen_content_height = static_cast<float>(inner_->content_height());
}
void ListState::release_content_height() {
    inner_->frozen_content_height.reset();
}
bool ListState::is_content_height_frozen() const {
    return inner_->frozen_content_height.has_value();
}

void ListState::set_scroll_handler(ListScrollHandler handler) {
    inner_->scroll_handler = std::move(handler);
}
const ListScrollHandler& ListState::scroll_handler() const {
    return inner_->scroll_handler;
}

// Places rows from the scroll top downwards until the viewport and the trailing overdraw are
// filled. When the content ends above the viewport's bottom edge, rows above the scroll top are
// added until the viewport is full again: the list then shows its end, and the scroll top is
// corrected (a bottom-aligned list forgets its explicit top and rests at its end). Finally the
// leading overdraw above the viewport is filled. A pending reveal is settled first, with the
// rows between the top and the revealed row measured (never more than a viewport of them).
ListLayout ListState::layout(Bounds viewport, const std::function<float(std::size_t)>& measure) {
    Inner& s = *inner_;
    if (s.viewport && s.viewport->size.width != viewport.size.width)
        remeasure();
    s.viewport = viewport;
    const float height = viewport.size.height;
    const float overdraw = s.overdraw;
    const std::size_t count = item_count();

    ListLayout out;
    if (count == 0) {
        s.pending_reveal.reset();
        s.rendered_range = {};
        s.visible_range = {};
        s.laid_out.clear();
        return out;
    }

    // Rows measured in this pass: a contiguous run around the scroll top, a few dozen at most.
    auto& measured = s.pass_heights;
    measured.clear();
    auto height_of = [&](std::size_t ix) {
        for (auto it = measured.rbegin(); it != measured.rend(); ++it) {
            if (it->first == ix)
                return it->second;
        }
        float h = measure(ix);
        if (!std::isfinite(h) || h < 0)
            h = 0;
        measured.emplace_back(ix, h);
        s.heights.set_height(ix, h);
        return h;
    };

    ListOffset top = logical_scroll_top();
    top.item_ix = std::min(top.item_ix, count);
    float offset = top.offset_in_item;
    std::size_t first = top.item_ix;
    // A negative offset reaches into the rows above.
    while (offset < 0 && first > 0)
        offset += height_of(--first);
    if (offset < 0)
        offset = 0;
    // Rows wholly above the viewport are skipped.
    while (first < count) {
        if (offset <= 0)
            break;
        float h = height_of(first);
        if (offset < h)
            break;
        offset -= h;
        ++first;
    }
    if (s.scroll_top && first < count)
        s.scroll_top = ListOffset{first, offset};

    if (s.pending_reveal) {
        // A top at the end (a list resting at its end) is settled by the end correction below:
        // a row above it is put at the top, and the correction pulls the list back to its end
        // when the rows after it do not fill the viewport.
        const std::size_t ix = std::min(*s.pending_reveal, count - 1);
        s.pending_reveal.reset();
        std::optional<ListOffset> goal;
        if (ix < first || (ix == first && offset > 0)) {
            goal = ListOffset{ix, 0};  // above the viewport's top edge: its top
        } else {
            // Where the row is drawn from the current top, walking no further than the viewport
            // (rows shown in the last frame are not built again for this).
            float y = -offset;
            std::size_t at = first;
            while (at < ix && y < height) {
                std::optional<float> known = s.heights.height(at);
                y += known ? *known : height_of(at);
                ++at;
            }
            const float h = height_of(ix);
            const bool whole = at == ix && y + h <= height;
            if (!whole && h >= height) {
                if (ix != first || offset > 0)
                    goal = ListOffset{ix, 0};  // taller than the viewport: its top
            } else if (!whole) {
                // Below the viewport's bottom edge: it ends at that edge.
                float filled = h;
                std::size_t from = ix;
                while (filled < height && from > 0)
                    filled += height_of(--from);
                goal = filled < height ? ListOffset{0, 0} : ListOffset{from, filled - height};
            }
        }
        if (goal) {
            first = goal->item_ix;
            offset = goal->offset_in_item;
            s.scroll_top = *goal;
        }
    }

    float y = -offset;
    for (std::size_t ix = first; ix < count && y < height + overdraw; ++ix) {
        float h = height_of(ix);
        out.items.push_back({ix, y, h});
        y += h;
    }

    auto& above = s.pass_above;  // rows above `first`, nearest first
    above.clear();
    float top_y = -offset;
    // A viewport without height shows no content, so it says nothing about where the content
    // ends: the position is kept for when the list gets its height back.
    const bool shows_end = out.items.empty() || out.items.back().ix + 1 == count;
    if (s.alignment == ListAlignment::Bottom && shows_end && y == height && height > 0)
        s.scroll_top.reset();  // scrolled exactly to its end: it rests there again
    if (y < height && height > 0) {
        // The content ends inside the viewport: move everything down to end at its bottom edge
        // and fill the viewport from above.
        float shift = height - y;
        for (auto& item : out.items)
            item.top += shift;
        top_y += shift;
        while (top_y > 0 && first > 0) {
            float h = height_of(--first);
            top_y -= h;
            above.push_back({first, top_y, h});
        }
        if (s.alignment == ListAlignment::Top && top_y > 0) {
            // Too little content to fill the viewport: a top-aligned list starts at its top.
            for (auto& item : out.items)
                item.top -= top_y;
            for (auto& item : above)
                item.top -= top_y;
            top_y = 0;
        }
        if (s.alignment == ListAlignment::Bottom) {
            s.scroll_top.reset();
        } else {
            ListOffset corrected{first, std::max(0.0f, -top_y)};
            if (s.scroll_top || corrected != ListOffset{})
                s.scroll_top = corrected;
        }
    }
    // The leading overdraw.
    std::size_t before = first;
    float lead_y = top_y;
    while (before > 0 && lead_y > -overdraw) {
        float h = height_of(--before);
        lead_y -= h;
        above.push_back({before, lead_y, h});
    }
    out.items.insert(out.items.begin(), above.rbegin(), above.rend());

    if (!out.items.empty()) {
        out.rendered_range = {out.items.front().ix, out.items.back().ix + 1};
    }
    std::optional<std::size_t> vis_first;
    std::size_t vis_end = 0;
    for (const auto& item : out.items) {
        bool overlaps = item.top < height &&
                        (item.top + item.height > 0 || (item.height == 0 && item.top >= 0));
        if (!overlaps)
            continue;
        if (!vis_first)
            vis_first = item.ix;
        vis_end = item.ix + 1;
    }
    out.visible_range = vis_first ? ListRange{*vis_first, vis_end} : ListRange{};
    s.rendered_range = out.rendered_range;
    s.visible_range = out.visible_range;
    s.laid_out = out.items;
    return out;
}

struct List::Frame {
    struct Row {
        std::size_t ix = 0;
        AnyElement element;
        float top = 0;  // relative to the top of the viewport
    };
    std::vector<Row> rows;
    std::optional<Hitbox> hitbox;
};

List::List(ListState state, ListRenderItem render_item)
    : state_(std::move(state)), render_item_(std::move(render_item)) {}
List::List(List&&) noexcept = default;
List& List::operator=(List&&) noexcept = default;
List::~List() = default;

LayoutId List::request_layout(Window& window, App&) {
    frame_.reset();
    return window.request_layout(style_, {});
}

void List::prepaint(Bounds bounds, Window& window, App& app) {
    // The rows drawn follow the list's state, which a reused subtree around it cannot see.
    window.forbid_subtree_reuse();
    frame_ = std::make_unique<Frame>();
    Frame& frame = *frame_;
    ListState::Inner& inner = *state_.inner_;
    const Size available{bounds.size.width, std::numeric_limits<float>::infinity()};
    window.with_text_style(style_.text, [&] {
        // The rows built while measuring, in the order they were built (each once).
        std::vector<Frame::Row>& built = frame.rows;
        built.reserve(inner.rendered_range.size() + 2);
        ListLayout layout = state_.layout(bounds, [&](std::size_t ix) {
            AnyElement element = render_item_ ? render_item_(ix, window, app) : AnyElement();
            float height = element.layout_as_root(available, window, app).height;
            built.push_back({ix, std::move(element)});
            return height;
        });
        // Keep the placed rows, in list order; rows built but not placed are dropped.
        std::sort(built.begin(), built.end(),
                  [](const Frame::Row& a, const Frame::Row& b) { return a.ix < b.ix; });
        std::size_t kept = 0;
        std::size_t next = 0;
        for (const ListItemPlacement& item : layout.items) {
            while (next < built.size() && built[next].ix < item.ix)
                ++next;
            if (next == built.size() || built[next].ix != item.ix)
                continue;
            built[next].top = item.top;
            if (kept != next)
                built[kept] = std::move(built[next]);
            ++kept;
            ++next;
        }
        built.erase(built.begin() + static_cast<std::ptrdiff_t>(kept), built.end());
        window.with_content_mask(ContentMask{bounds}, [&] {
            for (Frame::Row& row : built) {
                row.element.prepaint_as_root({bounds.left(), bounds.top() + row.top}, available,
                                             window, app);
            }
        });
    });
    frame.hitbox = window.insert_hitbox(bounds, false);

    detail::report_list_scroll_after_frame(state_, inner, window);
}

void List::paint(Bounds bounds, Window& window, App& app) {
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

List list(ListState state, ListRenderItem render_item) {
    return List(std::move(state), std::move(render_item));
}

}  // namespace qm::uikit
