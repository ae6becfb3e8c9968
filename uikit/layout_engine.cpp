#include "uikit/layout_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace qm::uikit {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Tolerance for deciding that an item still fits on a line, so that sizes adding up exactly to
// the line length are not pushed to the next line by float rounding.
constexpr float kFitEpsilon = 0.001f;
constexpr std::size_t kCacheSlots = 6;

// A length with rems already turned into pixels.
struct Dim {
    Length::Kind kind = Length::Kind::Auto;
    float value = 0;

    bool is_auto() const { return kind == Length::Kind::Auto; }
    bool is_fraction() const { return kind == Length::Kind::Fraction; }
    std::optional<float> resolve(std::optional<float> basis) const {
        if (kind == Length::Kind::Px)
            return value;
        if (kind == Length::Kind::Fraction && basis)
            return value * *basis;
        return std::nullopt;
    }
    float resolve_or(std::optional<float> basis, float fallback) const {
        return resolve(basis).value_or(fallback);
    }
};

Dim to_dim(Length length, float rem_size) {
    if (length.kind == Length::Kind::Rems)
        return {Length::Kind::Px, length.value * rem_size};
    return {length.kind, length.value};
}

Edges<Dim> to_dims(const Edges<Length>& edges, float rem_size) {
    return {to_dim(edges.top, rem_size), to_dim(edges.right, rem_size),
            to_dim(edges.bottom, rem_size), to_dim(edges.left, rem_size)};
}

// The part of Style the layout reads, with rems resolved.
struct BoxStyle {
    Display display = Display::Flex;
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::NoWrap;
    Position position = Position::Relative;
    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    Align align_content = Align::Start;
    Justify justify = Justify::Start;
    std::uint16_t grid_columns = 0;
    float gap_x = 0;
    float gap_y = 0;
    float grow = 0;
    float shrink = 1;
    std::optional<float> aspect_ratio;
    Dim basis;
    Dim width;
    Dim height;
    Dim min_width;
    Dim min_height;
    Dim max_width;
    Dim max_height;
    Edges<Dim> margin;
    Edges<Dim> padding;
    Edges<Dim> inset;
    Edges<float> border;
};

BoxStyle box_style(const Style& style, float rem_size) {
    BoxStyle box;
    box.display = style.display;
    box.direction = style.flex_direction;
    box.wrap = style.flex_wrap;
    box.position = style.position;
    box.overflow_x = style.overflow_x;
    box.overflow_y = style.overflow_y;
    box.align_items = style.align_items;
    box.align_self = style.align_self;
    box.align_content = style.align_content;
    box.justify = style.justify_content;
    box.grid_columns = style.grid_columns;
    box.gap_x = std::max(0.0f, style.gap.width);
    box.gap_y = std::max(0.0f, style.gap.height);
    box.grow = std::max(0.0f, style.flex_grow);
    box.shrink = std::max(0.0f, style.flex_shrink);
    if (style.aspect_ratio && *style.aspect_ratio > 0 && std::isfinite(*style.aspect_ratio)) {
        box.aspect_ratio = style.aspect_ratio;
    }
    box.basis = to_dim(style.flex_basis, rem_size);
    box.width = to_dim(style.width, rem_size);
    box.height = to_dim(style.height, rem_size);
    box.min_width = to_dim(style.min_width, rem_size);
    box.min_height = to_dim(style.min_height, rem_size);
    box.max_width = to_dim(style.max_width, rem_size);
    box.max_height = to_dim(style.max_height, rem_size);
    box.margin = to_dims(style.margin, rem_size);
    box.padding = to_dims(style.padding, rem_size);
    box.inset = to_dims(style.inset, rem_size);
    box.border = {
        std::max(0.0f, style.border_widths.top), std::max(0.0f, style.border_widths.right),
        std::max(0.0f, style.border_widths.bottom), std::max(0.0f, style.border_widths.left)};
    return box;
}

// Whether a node's own size depends on its parent's size (percentages of its size, limits or
// padding); when not, cached measurements are valid for any parent size.
bool uses_parent_size(const BoxStyle& s) {
    return s.width.is_fraction() || s.height.is_fraction() || s.min_width.is_fraction() ||
           s.min_height.is_fraction() || s.max_width.is_fraction() || s.max_height.is_fraction() ||
           s.padding.top.is_fraction() || s.padding.right.is_fraction() ||
           s.padding.bottom.is_fraction() || s.padding.left.is_fraction();
}

// CSS clamping: the minimum wins over the maximum.
float clamp_size(float value, float min_value, float max_value) {
    return std::max(std::min(value, max_value), min_value);
}

AvailableSpace shrink_space(AvailableSpace space, float by) {
    if (space.is_definite())
        return AvailableSpace::definite(std::max(0.0f, space.value - by));
    return space;
}

// A border-box size less its padding and border (never negative); none when the size is not
// known.
std::optional<float> inner_size(std::optional<float> size, float pb) {
    if (!size)
        return std::nullopt;
    return std::max(0.0f, *size - pb);
}

// The space available to a box's content: its inner size when its size is known, else the
// space available to the box, held at its maximum size, less its padding and border.
AvailableSpace inner_space(std::optional<float> size, AvailableSpace space, float max_size,
                           float pb) {
    if (size)
        return AvailableSpace::definite(std::max(0.0f, *size - pb));
    if (space.is_definite())
        space.value = std::min(space.value, max_size);
    return shrink_space(space, pb);
}

bool same_space(const AvailableSpace& a, const AvailableSpace& b) {
    return a.kind == b.kind && (a.kind != AvailableSpace::Kind::Definite || a.value == b.value);
}

// Padding (fractions of the parent's width, as CSS; never negative) plus border widths.
Edges<float> padding_border(const BoxStyle& s, std::optional<float> parent_width) {
    auto pad = [&](const Dim& d) { return std::max(0.0f, d.resolve_or(parent_width, 0)); };
    return {pad(s.padding.top) + s.border.top, pad(s.padding.right) + s.border.right,
            pad(s.padding.bottom) + s.border.bottom, pad(s.padding.left) + s.border.left};
}

Edges<float> resolve_margins(const BoxStyle& s, std::optional<float> parent_width) {
    return {s.margin.top.resolve_or(parent_width, 0), s.margin.right.resolve_or(parent_width, 0),
            s.margin.bottom.resolve_or(parent_width, 0), s.margin.left.resolve_or(parent_width, 0)};
}

float horizontal(const Edges<float>& e) {
    return e.left + e.right;
}
float vertical(const Edges<float>& e) {
    return e.top + e.bottom;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct LayoutEngine::Impl {
    // What a node is asked to do: its border box sizes when its parent fixed them, the size
    // its percentages resolve against, the space available to its border box, and whether to
    // place its children for good (else only its size is wanted).
    struct Input {
        std::optional<float> known_width;
        std::optional<float> known_height;
        std::optional<float> parent_width;
        std::optional<float> parent_height;
        AvailableSpace available_width;
        AvailableSpace available_height;
        bool perform = false;
        // Size the content only, ignoring the node's own width, height and limits (the
        // content size suggestion of an automatic minimum size).
        bool content_only = false;
        // Whether `known_height` is definite, so that percentages of it resolve: a height the
        // layout arrived at from content (an auto height, or the main size an item flexed to
        // in a column of auto height) is not, as in CSS (see own_box).
        bool known_height_definite = true;
        // The min and max size along the main axis of the parent are ignored (a flex item's
        // flex base size is its content size before its limits).
        bool unlimited_width = false;
        bool unlimited_height = false;
    };
    struct Output {
        Size size;
        Size content;  // perform only
        std::optional<float> baseline;
    };
    struct CacheEntry {
        Input input;
        Output output;
    };
    // The node's own size limits after resolving its style against its parent.
    struct OwnBox {
        std::optional<float> width;
        std::optional<float> height;
        float min_width = 0;
        float min_height = 0;
        float max_width = kInfinity;
        float max_height = kInfinity;
        Edges<float> pb;  // padding + border
        // Whether percentages of the height resolve against it (widths always do).
        bool height_definite = false;
    };
    struct Node {
        BoxStyle style;
        std::uint32_t first_child = 0;
        std::uint32_t child_count = 0;
        std::int32_t measure = -1;
        bool uses_parent_size = false;
        Point location;  // relative to the parent's border box
        Size size;
        Size content;
        std::optional<float> baseline;
        std::uint8_t cache_count = 0;
        std::uint8_t cache_next = 0;
        std::array<CacheEntry, kCacheSlots> cache;
    };
    // One in-flow child of a flex or grid container, in main/cross terms.
    struct Item {
        LayoutId id = 0;
        Align align = Align::Stretch;
        Edges<float> margin;  // physical
        float margin_main_start = 0;
        float margin_main_end = 0;
        float margin_cross_start = 0;
        float margin_cross_end = 0;
        // The main size the item's style gives (after its aspect ratio), before its limits.
        std::optional<float> given_main;
        std::optional<float> size_main;
        std::optional<float> size_cross;
        // The cross size known before the main size is (given, or stretched in one line).
        // Columns measure their items' heights at it; a width from content does not depend
        // on the height, so rows leave it out of their measurements.
        std::optional<float> measure_cross;
        std::optional<float> fit_cross;  // a column item's shrink-to-fit width, once measured
        float min_main = 0;
        float max_main = kInfinity;
        float min_cross = 0;
        float max_cross = kInfinity;
        float pb_main = 0;
        float pb_cross = 0;
        bool min_main_auto = false;
        bool min_main_resolved = false;
        bool main_overflow_visible = true;
        bool basis_from_content = false;
        bool main_definite = false;
        bool cross_definite = false;
        bool frozen = false;
        bool baseline_done = false;
        float grow = 0;
        float shrink = 1;
        float basis = 0;
        float hypo_main = 0;
        float target_main = 0;
        float violation = 0;
        float hypo_cross = 0;
        float target_cross = 0;
        std::optional<float> baseline;
        float main_pos = 0;
        float cross_pos = 0;
        std::uint32_t line = 0;

        float outer_main(float size) const { return size + margin_main_start + margin_main_end; }
        float outer_cross(float size) const { return size + margin_cross_start + margin_cross_end; }
    };
    struct Line {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        float cross = 0;
        float max_ascent = 0;
        float offset = 0;
    };
    struct Scratch {
        std::vector<Item> items;
        std::vector<Line> lines;
    };
    // Keeps the per-depth scratch of an algorithm run apart from its nested runs.
    struct DepthGuard {
        explicit DepthGuard(std::size_t& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        std::size_t& depth;
    };

    std::vector<Node> nodes;
    std::vector<LayoutId> children;
    std::vector<MeasureFn> measures;
    std::vector<Bounds> placed;  // relative to the root
    std::deque<Scratch> scratch;
    std::size_t depth = 0;

    Scratch& scratch_at(std::size_t d) {
        while (scratch.size() <= d)
            scratch.emplace_back();
        return scratch[d];
    }
    std::span<const LayoutId> children_of(const Node& n) const {
        return {children.data() + n.first_child, n.child_count};
    }
    bool valid(LayoutId id) const { return id < nodes.size(); }

    // -- Sizing of one node -------------------------------------------------------------------

    OwnBox own_box(const BoxStyle& s, const Input& in) const {
        OwnBox b;
        b.pb = padding_border(s, in.parent_width);
        b.min_width = horizontal(b.pb);
        b.min_height = vertical(b.pb);
        if (in.content_only) {
            b.width = in.known_width;
            b.height = in.known_height;
            b.height_definite = in.known_height && in.known_height_definite;
            return b;
        }
        b.min_width = std::max(s.min_width.resolve_or(in.parent_width, 0), b.min_width);
        b.min_height = std::max(s.min_height.resolve_or(in.parent_height, 0), b.min_height);
        b.max_width = s.max_width.resolve_or(in.parent_width, kInfinity);
        b.max_height = s.max_height.resolve_or(in.parent_height, kInfinity);
        if (in.unlimited_width) {
            b.min_width = horizontal(b.pb);
            b.max_width = kInfinity;
        }
        if (in.unlimited_height) {
            b.min_height = vertical(b.pb);
            b.max_height = kInfinity;
        }
        if (in.known_width) {
            b.width = in.known_width;
        } else if (auto w = s.width.resolve(in.parent_width)) {
            b.width = clamp_size(*w, b.min_width, b.max_width);
        }
        // A height is definite when the style gives it, or when the parent says so of the
        // height it fixed (CSS: an item stretched in a single line of definite height, the
        // flexed main size in a column of definite height, a grid cell).
        const std::optional<float> style_height = s.height.resolve(in.parent_height);
        if (in.known_height) {
            b.height = in.known_height;
            b.height_definite = in.known_height_definite || style_height.has_value();
        } else if (style_height) {
            b.height = clamp_size(*style_height, b.min_height, b.max_height);
            b.height_definite = true;
        }
        if (s.aspect_ratio) {
            if (!b.width && b.height) {
                b.width = clamp_size(*b.height * *s.aspect_ratio, b.min_width, b.max_width);
            } else if (b.width && !b.height) {
                b.height = clamp_size(*b.width / *s.aspect_ratio, b.min_height, b.max_height);
                b.height_definite = true;
            }
        }
        return b;
    }

    static bool same_input(const Input& a, const Input& b, bool parent_matters) {
        return a.known_width == b.known_width && a.known_height == b.known_height &&
               a.content_only == b.content_only &&
               a.known_height_definite == b.known_height_definite &&
               a.unlimited_width == b.unlimited_width && a.unlimited_height == b.unlimited_height &&
               same_space(a.available_width, b.available_width) &&
               same_space(a.available_height, b.available_height) &&
               (!parent_matters ||
                (a.parent_width == b.parent_width && a.parent_height == b.parent_height));
    }

    Output compute(LayoutId id, Input in) {
        Node& node = nodes[id];
        if (node.style.display == Display::None) {
            if (in.perform)
                hide_subtree(id);
            return {};
        }
        // A fixed size makes the available space along that axis irrelevant; normalising it
        // lets more calls share a cache entry.
        if (in.known_width)
            in.available_width = AvailableSpace::definite(*in.known_width);
        if (in.known_height)
            in.available_height = AvailableSpace::definite(*in.known_height);
        // Definiteness only matters for a given height with children to resolve against it.
        if (!in.known_height || node.measure >= 0)
            in.known_height_definite = true;
        // Measured leaves place nothing, so even the final layout may reuse a measurement.
        if (!in.perform || node.measure >= 0) {
            for (std::size_t i = 0; i < node.cache_count; ++i) {
                if (same_input(node.cache[i].input, in, node.uses_parent_size)) {
                    const Output& cached = node.cache[i].output;
                    if (in.perform) {
                        node.size = cached.size;
                        node.content = cached.content;
                        node.baseline = cached.baseline;
                    }
                    return cached;
                }
            }
            if (in.perform && in.known_width && in.known_height) {
                // Placed at the size a measurement at this width gave: that measurement holds.
                const Size placed_size{*in.known_width, *in.known_height};
                for (std::size_t i = 0; i < node.cache_count; ++i) {
                    const CacheEntry& entry = node.cache[i];
                    const Input& m = entry.input;
                    bool parents_match =
                        !node.uses_parent_size ||
                        (m.parent_width == in.parent_width && m.parent_height == in.parent_height);
                    if (m.known_width == in.known_width && !m.known_height && !m.content_only &&
                        parents_match && entry.output.size == placed_size) {
                        node.size = entry.output.size;
                        node.content = entry.output.content;
                        node.baseline = entry.output.baseline;
                        return entry.output;
                    }
                }
            }
        }
        Output out;
        if (node.measure >= 0) {
            out = compute_measured(id, in);
        } else if (node.style.display == Display::Grid) {
            out = compute_grid(id, in);
        } else {
            out = compute_flex(id, in);
        }
        Node& after = nodes[id];
        if (in.perform) {
            after.size = out.size;
            after.content = out.content;
            after.baseline = out.baseline;
        }
        Input key = in;
        key.perform = false;
        after.cache[after.cache_next] = {key, out};
        after.cache_next = static_cast<std::uint8_t>((after.cache_next + 1) % kCacheSlots);
        after.cache_count =
            static_cast<std::uint8_t>(std::min<std::size_t>(after.cache_count + 1, kCacheSlots));
        return out;
    }

    Output compute_measured(LayoutId id, const Input& in) {
        const Node& node = nodes[id];
        OwnBox own = own_box(node.style, in);
        float pb_w = horizontal(own.pb);
        float pb_h = vertical(own.pb);
        const MeasureFn& measure = measures[static_cast<std::size_t>(node.measure)];
        MeasureInput mi{inner_size(own.width, pb_w), inner_size(own.height, pb_h),
                        inner_space(own.width, in.available_width, own.max_width, pb_w),
                        inner_space(own.height, in.available_height, own.max_height, pb_h)};
        MeasureResult measured = measure ? measure(mi) : MeasureResult{};
        float width = own.width.value_or(
            clamp_size(measured.size.width + pb_w, own.min_width, own.max_width));
        if (!own.width && !own.height && width != measured.size.width + pb_w) {
            // The width limits changed the width: the content reflows to the limited width.
            mi.known_width = std::max(0.0f, width - pb_w);
            mi.available_width = AvailableSpace::definite(*mi.known_width);
            if (measure)
                measured = measure(mi);
        }
        float height = own.height.value_or(
            clamp_size(measured.size.height + pb_h, own.min_height, own.max_height));
        Output out;
        out.size = {width, height};
        out.content = {measured.size.width + pb_w, measured.size.height + pb_h};
        if (measured.baseline)
            out.baseline = *measured.baseline + own.pb.top;
        return out;
    }

    // -- Flexbox ------------------------------------------------------------------------------
    //
    // compute_flex runs the steps of the CSS flex layout algorithm, each a function over one
    // FlexContext: the container's box, axes and available space are fixed when the context is
    // made; the steps fill in its items, its lines and its inner sizes, each step reading only what
    // the steps before it wrote. Main and cross follow the flex direction (a row's main axis is x);
    // sizes in the context are inner sizes (without padding and border) unless named otherwise.
    // Step numbers are those of the CSS algorithm (section 9 of CSS Flexible Box Layout). The order
    // differs where an auto-sized container needs a later result: its main size (4) follows the
    // lines (5), and its cross size (15) and the lines' alignment (9, 16) come before the items'
    // used cross sizes (11) and positions (12, 14). Auto margins count as 0 (no step 13) and no
    // item collapses (no step 10).

    struct FlexContext {
        // The available main and cross space (step 2): the container's own box within the
        // space it is given, read along its axes.
        FlexContext(LayoutId container, const Input& input, const BoxStyle& box_style, OwnBox box,
                    Scratch& sc)
            : id(container),
              in(input),
              s(box_style),
              row(s.direction == FlexDirection::Row || s.direction == FlexDirection::RowReverse),
              reverse(s.direction == FlexDirection::RowReverse ||
                      s.direction == FlexDirection::ColumnReverse),
              multi_line(s.wrap == FlexWrap::Wrap),
              own(box),
              pb(own.pb),
              pb_w(horizontal(pb)),
              pb_h(vertical(pb)),
              inner_w(inner_size(own.width, pb_w)),
              inner_h(inner_size(own.height, pb_h)),
              pct_h(own.height_definite ? inner_h : std::nullopt),
              avail_w(inner_space(own.width, in.available_width, own.max_width, pb_w)),
              avail_h(inner_space(own.height, in.available_height, own.max_height, pb_h)),
              inner_main(row ? inner_w : inner_h),
              inner_cross(row ? inner_h : inner_w),
              pct_main(row ? inner_w : pct_h),
              pct_cross(row ? pct_h : inner_w),
              avail_main(row ? avail_w : avail_h),
              avail_cross(row ? avail_h : avail_w),
              gap_main(row ? s.gap_x : s.gap_y),
              gap_cross(row ? s.gap_y : s.gap_x),
              pb_main(row ? pb_w : pb_h),
              pb_cross(row ? pb_h : pb_w),
              own_min_main(row ? own.min_width : own.min_height),
              own_max_main(row ? own.max_width : own.max_height),
              own_min_cross(row ? own.min_height : own.min_width),
              own_max_cross(row ? own.max_height : own.max_width),
              items(sc.items),
              lines(sc.lines) {}
        FlexContext(const FlexContext&) = delete;
        FlexContext& operator=(const FlexContext&) = delete;

        float main_of(Size size) const { return row ? size.width : size.height; }
        float cross_of(Size size) const { return row ? size.height : size.width; }

        const LayoutId id;
        const Input& in;
        const BoxStyle& s;
        const bool row;
        const bool reverse;
        const bool multi_line;
        const OwnBox own;
        const Edges<float>& pb;
        const float pb_w;
        const float pb_h;
        const std::optional<float> inner_w;
        const std::optional<float> inner_h;
        // The inner height the items' percentages resolve against.
        const std::optional<float> pct_h;
        const AvailableSpace avail_w;
        const AvailableSpace avail_h;
        const std::optional<float> inner_main;
        const std::optional<float> inner_cross;
        const std::optional<float> pct_main;
        const std::optional<float> pct_cross;
        const AvailableSpace avail_main;
        const AvailableSpace avail_cross;
        const float gap_main;
        const float gap_cross;
        const float pb_main;
        const float pb_cross;
        const float own_min_main;
        const float own_max_main;
        const float own_min_cross;
        const float own_max_cross;

        // Filled in by the steps (this depth's scratch).
        std::vector<Item>& items;
        std::vector<Line>& lines;
        bool has_absolute = false;
        float main_size = 0;
        float cross_size = 0;
    };

    Output compute_flex(LayoutId id, const Input& in) {
        const BoxStyle& s = nodes[id].style;
        OwnBox own = own_box(s, in);
        Scratch& sc = scratch_at(depth);
        DepthGuard guard(depth);
        FlexContext f(id, in, s, own, sc);

        generate_flex_items(f);
        determine_flex_base_sizes(f);
        determine_hypothetical_main_sizes(f);
        collect_flex_lines(f);
        determine_container_main_size(f);
        for (std::uint32_t li = 0; li < f.lines.size(); ++li)
            resolve_flexible_lengths(f, li);
        determine_hypothetical_cross_sizes(f);
        calculate_line_cross_sizes(f);
        determine_container_cross_size(f);
        align_flex_lines(f);
        determine_used_cross_sizes(f);
        justify_content(f);
        align_items(f);

        Output out = flex_container_size(f);
        if (in.perform)
            lay_out_flex_items(f, out);
        if (!f.items.empty())
            out.baseline = flex_container_baseline(f);
        return out;
    }

    // What an item is asked when measured or laid out. `item`, when given, says whether the
    // sizes given are definite (see own_box).
    Input flex_child_input(const FlexContext& f, std::optional<float> main,
                           std::optional<float> cross, AvailableSpace space_main,
                           AvailableSpace space_cross, bool perform,
                           const Item* item = nullptr) const {
        Input ci;
        ci.parent_width = f.inner_w;
        ci.parent_height = f.pct_h;
        ci.known_width = f.row ? main : cross;
        ci.known_height = f.row ? cross : main;
        if (item)
            ci.known_height_definite = f.row ? item->cross_definite : item->main_definite;
        ci.available_width = f.row ? space_main : space_cross;
        ci.available_height = f.row ? space_cross : space_main;
        ci.perform = perform;
        return ci;
    }

    // Heights from content are never limited by the available height, so a row measures its
    // items without one (which also lets measurements be shared between passes).
    static AvailableSpace item_cross_space(const FlexContext& f, const Item& it) {
        if (f.row)
            return AvailableSpace::max_content();
        return shrink_space(f.avail_cross, it.margin_cross_start + it.margin_cross_end);
    }

    // The width a column measures an item's height at: the known or stretched one, else the
    // item's shrink-to-fit width (so that percentages inside it resolve, as in CSS). Rows
    // measure widths without a height.
    std::optional<float> content_cross(const FlexContext& f, Item& it) {
        if (f.row)
            return std::nullopt;
        if (it.measure_cross)
            return it.measure_cross;
        if (!it.fit_cross) {
            Input wi;
            wi.parent_width = f.inner_w;
            wi.parent_height = f.pct_h;
            wi.available_width = item_cross_space(f, it);
            it.fit_cross = compute(it.id, wi).size.width;
        }
        return it.fit_cross;
    }

    // Computes an item at its target main size and the cross size `cross` (laid out for good
    // when `perform`), noting its baseline.
    void compute_item_at(const FlexContext& f, Item& it, float cross, bool perform) {
        Output o = compute(it.id, flex_child_input(f, it.target_main, cross,
                                                   AvailableSpace::definite(it.target_main),
                                                   AvailableSpace::definite(cross), perform, &it));
        it.baseline = o.baseline;
        it.baseline_done = true;
    }

    // The automatic minimum main size: the content's min-content size (at most a given size)
    // for boxes whose overflow is visible; scroll and clip boxes may shrink to 0. Measured once,
    // when first needed.
    float min_main_of(const FlexContext& f, Item& it) {
        if (!it.min_main_auto || it.min_main_resolved)
            return it.min_main;
        it.min_main_resolved = true;
        float value = it.pb_main;
        if (it.main_overflow_visible) {
            Input ci =
                flex_child_input(f, std::nullopt, content_cross(f, it),
                                 AvailableSpace::min_content(), item_cross_space(f, it), false);
            ci.content_only = true;
            Output o = compute(it.id, ci);
            float content = std::min(f.main_of(o.size), it.max_main);
            if (it.size_main)
                content = std::min(content, *it.size_main);
            value = std::max(value, content);
        }
        it.min_main = value;
        return value;
    }

    // Step 1: the in-flow children become the items, in order, with their margins, limits and
    // given sizes resolved against the container, and their alignment settled. Nothing is
    // measured yet.
    void generate_flex_items(FlexContext& f) {
        const BoxStyle& s = f.s;
        const bool row = f.row;
        f.items.clear();
        for (LayoutId child : children_of(nodes[f.id])) {
            if (!in_flow(child, f.in.perform, f.has_absolute))
                continue;
            const BoxStyle& cs = nodes[child].style;
            Item it;
            it.id = child;
            it.align = cs.align_self.value_or(s.align_items);
            if (!row && it.align == Align::Baseline)
                it.align = Align::Start;
            it.margin = resolve_margins(cs, f.inner_w);
            if (row) {
                it.margin_main_start = f.reverse ? it.margin.right : it.margin.left;
                it.margin_main_end = f.reverse ? it.margin.left : it.margin.right;
                it.margin_cross_start = it.margin.top;
                it.margin_cross_end = it.margin.bottom;
            } else {
                it.margin_main_start = f.reverse ? it.margin.bottom : it.margin.top;
                it.margin_main_end = f.reverse ? it.margin.top : it.margin.bottom;
                it.margin_cross_start = it.margin.left;
                it.margin_cross_end = it.margin.right;
            }
            Edges<float> cpb = padding_border(cs, f.inner_w);
            std::optional<float> w = cs.width.resolve(f.inner_w);
            std::optional<float> h = cs.height.resolve(f.pct_h);
            if (cs.aspect_ratio) {
                if (!w && h)
                    w = *h * *cs.aspect_ratio;
                if (w && !h)
                    h = *w / *cs.aspect_ratio;
            }
            // Only an item whose cross size is auto stretches: one given as a percentage of an
            // indefinite size is sized by its content but sits at the start (CSS).
            if (it.align == Align::Stretch && !(row ? cs.height : cs.width).is_auto() &&
                !(row ? h : w)) {
                it.align = Align::Start;
            }
            const Dim& min_main_dim = row ? cs.min_width : cs.min_height;
            it.min_main_auto = min_main_dim.is_auto();
            it.min_main = min_main_dim.resolve_or(f.pct_main, 0);
            it.max_main = (row ? cs.max_width : cs.max_height).resolve_or(f.pct_main, kInfinity);
            it.min_cross = (row ? cs.min_height : cs.min_width).resolve_or(f.pct_cross, 0);
            it.max_cross = (row ? cs.max_height : cs.max_width).resolve_or(f.pct_cross, kInfinity);
            it.pb_main = row ? horizontal(cpb) : vertical(cpb);
            it.pb_cross = row ? vertical(cpb) : horizontal(cpb);
            it.min_main = std::max(it.min_main, it.pb_main);
            it.min_cross = std::max(it.min_cross, it.pb_cross);
            it.given_main = row ? w : h;
            if (auto m = it.given_main) {
                it.size_main = std::max(std::min(*m, it.max_main), it.min_main);
            }
            if (auto c = row ? h : w)
                it.size_cross = clamp_size(*c, it.min_cross, it.max_cross);
            it.main_overflow_visible = (row ? cs.overflow_x : cs.overflow_y) == Overflow::Visible;
            it.grow = cs.grow;
            it.shrink = cs.shrink;
            // A stretched item's cross size counts as definite once stretched (CSS lays its
            // content out again treating it so), whatever the container's.
            it.cross_definite = it.size_cross.has_value() || it.align == Align::Stretch;
            if (it.size_cross) {
                it.measure_cross = it.size_cross;
            } else if (it.align == Align::Stretch && f.inner_cross && !f.multi_line) {
                // A stretched item's cross size is known up front in a single line.
                it.measure_cross =
                    clamp_size(*f.inner_cross - it.margin_cross_start - it.margin_cross_end,
                               it.min_cross, it.max_cross);
            }
            f.items.push_back(it);
        }
    }

    // Step 3: each item's flex base size: its flex basis when that is definite, else its own
    // main size, else its content size. It is the size before the item's limits (they clamp
    // the hypothetical size, and shrinking weighs by the unclamped basis).
    void determine_flex_base_sizes(FlexContext& f) {
        for (Item& it : f.items) {
            const BoxStyle& cs = nodes[it.id].style;
            std::optional<float> basis;
            // A percentage of an indefinite main size makes the basis "content" (CSS), which
            // ignores the item's own main size.
            bool content_basis = false;
            if (cs.basis.kind == Length::Kind::Px) {
                basis = cs.basis.value;
            } else if (cs.basis.is_fraction()) {
                if (f.pct_main)
                    basis = cs.basis.value * *f.pct_main;
                else
                    content_basis = true;
            }
            if (!basis && it.size_main && !content_basis)
                basis = it.given_main;
            if (!basis) {
                // Content-sized: the max-content size, or the min-content size while the
                // container itself is being sized under a min-content constraint.
                AvailableSpace space_main = f.avail_main.kind == AvailableSpace::Kind::MinContent
                                                ? AvailableSpace::min_content()
                                                : AvailableSpace::max_content();
                Input ci = flex_child_input(f, std::nullopt, content_cross(f, it), space_main,
                                            item_cross_space(f, it), false);
                ci.content_only = content_basis;
                (f.row ? ci.unlimited_width : ci.unlimited_height) = true;
                Output o = compute(it.id, ci);
                basis = f.main_of(o.size);
                it.basis_from_content = true;
            }
            it.basis = *basis;
            // The flexed main size is definite in a container of definite main size, and (as
            // browsers do) when the item's own flex basis is definite.
            it.main_definite = f.pct_main.has_value() || !it.basis_from_content;
        }
    }

    // Step 3 (cont.): each item's hypothetical main size: its flex base size within its
    // limits, never below its padding and border.
    void determine_hypothetical_main_sizes(FlexContext& f) {
        for (Item& it : f.items) {
            // A content-based basis is never below the automatic minimum, so that minimum
            // (which costs a measurement) is only needed for given bases.
            float lower =
                it.min_main_auto && it.basis_from_content ? it.pb_main : min_main_of(f, it);
            it.hypo_main = std::max(std::min(it.basis, it.max_main), lower);
            it.hypo_main = std::max(it.hypo_main, it.pb_main);
        }
    }

    // Step 5: the items, in order, break into lines by their outer hypothetical main sizes and
    // the gaps (one line unless the container wraps); every item is in exactly one line, and
    // there is at least one line (empty when there are no items).
    void collect_flex_lines(FlexContext& f) {
        std::vector<Item>& items = f.items;
        f.lines.clear();
        float limit = kInfinity;
        if (f.multi_line) {
            // A column breaks at its height or maximum height only, as an auto height grows
            // with the content.
            if (f.inner_main) {
                limit = *f.inner_main;
            } else if (!f.row) {
                limit = f.own_max_main - f.pb_main;
            } else if (f.avail_main.is_definite()) {
                limit = f.avail_main.value;
            } else if (f.avail_main.kind == AvailableSpace::Kind::MinContent) {
                limit = 0;
            }
        }
        Line current;
        float used = 0;
        for (std::uint32_t i = 0; i < items.size(); ++i) {
            float outer = items[i].outer_main(items[i].hypo_main);
            if (current.end > current.begin && used + f.gap_main + outer > limit + kFitEpsilon) {
                f.lines.push_back(current);
                current = Line{i, i};
                used = 0;
            }
            used += (current.end > current.begin ? f.gap_main : 0) + outer;
            current.end = i + 1;
        }
        if (current.end > current.begin || f.lines.empty())
            f.lines.push_back(current);
    }

    // Step 4: the container's inner main size: the given one, else the extent of its lines
    // (a wrapping row: of all items on one line), shrunk to fit the available width and held
    // within the container's limits. It comes after the lines, which an auto size measures.
    void determine_container_main_size(FlexContext& f) {
        const std::vector<Item>& items = f.items;
        if (f.inner_main) {
            f.main_size = *f.inner_main;
            return;
        }
        auto extent_of = [&](std::uint32_t begin, std::uint32_t end) {
            float used = 0;
            for (std::uint32_t i = begin; i < end; ++i)
                used += items[i].outer_main(items[i].hypo_main);
            if (end > begin)
                used += f.gap_main * static_cast<float>(end - begin - 1);
            return used;
        };
        float main_size = 0;
        if (f.row && f.multi_line && f.avail_main.kind != AvailableSpace::Kind::MinContent) {
            // A wrapping row is as wide as all its items on one line (its max-content width),
            // within the available width: it does not shrink to its longest line.
            main_size = extent_of(0, static_cast<std::uint32_t>(items.size()));
        } else {
            for (const Line& line : f.lines)
                main_size = std::max(main_size, extent_of(line.begin, line.end));
        }
        // An auto width is shrink-to-fit: at most the available width, but never below the
        // min-content width.
        if (f.row && f.avail_main.is_definite() && main_size > f.avail_main.value) {
            main_size = std::max(f.avail_main.value,
                                 std::min(main_size, min_content_width(f.id, f.in, f.pb_w)));
        }
        f.main_size = clamp_size(main_size, std::max(0.0f, f.own_min_main - f.pb_main),
                                 f.own_max_main - f.pb_main);
    }

    // Step 6: the flexible lengths of one line. The line grows when its items' outer
    // hypothetical sizes and gaps leave space free, else it shrinks. Items that cannot flex
    // that way are frozen at their hypothetical size; the others share the free space by grow
    // factor (or by shrink factor times base size), are clamped to their limits, and the
    // clamped ones freeze (all of one sign of violation at a time) until every item is frozen.
    // The result is each item's target main size.
    void resolve_flexible_lengths(FlexContext& f, std::uint32_t li) {
        std::vector<Item>& items = f.items;
        Line& line = f.lines[li];
        if (line.end == line.begin)
            return;
        float gaps = f.gap_main * static_cast<float>(line.end - line.begin - 1);
        float hypo_sum = 0;
        for (std::uint32_t i = line.begin; i < line.end; ++i) {
            items[i].line = li;
            hypo_sum += items[i].outer_main(items[i].hypo_main);
        }
        const bool growing = hypo_sum + gaps < f.main_size;
        // Size inflexible items.
        for (std::uint32_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            float factor = growing ? it.grow : it.shrink;
            it.frozen = factor == 0 || (growing && it.basis > it.hypo_main) ||
                        (!growing && it.basis < it.hypo_main);
            it.target_main = it.frozen ? it.hypo_main : it.basis;
        }
        // The remaining free space: frozen items at their target, the others at their basis.
        auto free_space = [&] {
            float used = gaps;
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                const Item& it = items[i];
                used += it.outer_main(it.frozen ? it.target_main : it.basis);
            }
            return f.main_size - used;
        };
        const float initial_free = free_space();
        for (;;) {
            bool all_frozen = true;
            float factors = 0;
            float scaled_shrink = 0;
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                const Item& it = items[i];
                if (it.frozen)
                    continue;
                all_frozen = false;
                factors += growing ? it.grow : it.shrink;
                scaled_shrink += it.shrink * std::max(0.0f, it.basis - it.pb_main);
            }
            if (all_frozen)
                break;
            // Factors summing to less than 1 take only that share of the initial free space.
            float free = free_space();
            if (factors < 1) {
                float limited = initial_free * factors;
                if (std::abs(limited) < std::abs(free))
                    free = limited;
            }
            // Distribute the free space.
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen)
                    continue;
                it.target_main = it.basis;
                if (free == 0 || !std::isfinite(free))
                    continue;
                if (growing && factors > 0) {
                    it.target_main = it.basis + free * (it.grow / factors);
                } else if (!growing && scaled_shrink > 0) {
                    float scaled = it.shrink * std::max(0.0f, it.basis - it.pb_main);
                    it.target_main = it.basis + free * (scaled / scaled_shrink);
                }
            }
            // Fix min/max violations.
            float total_violation = 0;
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen)
                    continue;
                float lower =
                    it.min_main_auto && it.basis_from_content && it.target_main >= it.basis
                        ? it.pb_main
                        : min_main_of(f, it);
                float clamped = std::max(std::min(it.target_main, it.max_main), lower);
                it.violation = clamped - it.target_main;
                it.target_main = clamped;
                total_violation += it.violation;
            }
            // Freeze over-flexed items.
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen)
                    continue;
                // No violation (or a non-finite one, from non-finite sizes) freezes every item,
                // so the loop always ends.
                bool settled = !(total_violation > 0) && !(total_violation < 0);
                if (settled || (total_violation > 0 && it.violation > 0) ||
                    (total_violation < 0 && it.violation < 0)) {
                    it.frozen = true;
                }
            }
        }
    }

    // Step 7: each item's hypothetical cross size at its target main size: its given cross
    // size, the line's cross size for an item stretched in a single line of known cross size,
    // else its measured content within its limits. Items aligned by baseline (and those
    // measured here) also get their baseline.
    void determine_hypothetical_cross_sizes(FlexContext& f) {
        const bool single_line = !f.multi_line;
        for (Item& it : f.items) {
            if (it.size_cross) {
                it.hypo_cross = *it.size_cross;
            } else if (it.align == Align::Stretch && single_line && it.measure_cross) {
                it.hypo_cross = *it.measure_cross;
            } else {
                Output o = compute(it.id, flex_child_input(f, it.target_main, std::nullopt,
                                                           AvailableSpace::definite(it.target_main),
                                                           item_cross_space(f, it), false, &it));
                it.hypo_cross = clamp_size(f.cross_of(o.size), it.min_cross, it.max_cross);
                it.baseline = o.baseline;
                it.baseline_done = true;
            }
            if (it.align == Align::Baseline && !it.baseline_done)
                compute_item_at(f, it, it.hypo_cross, false);
        }
    }

    // Step 8: each line's cross size: the container's inner cross size for a single line of
    // known cross size, else the largest outer hypothetical cross size of its items, items
    // aligned by baseline counting their largest ascent plus their largest descent (a single
    // line held within the container's limits).
    void calculate_line_cross_sizes(FlexContext& f) {
        const bool single_line = !f.multi_line;
        for (Line& line : f.lines) {
            float max_outer = 0;
            float max_ascent = 0;
            float max_descent = 0;
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                const Item& it = f.items[i];
                float outer = it.outer_cross(it.hypo_cross);
                if (it.align == Align::Baseline) {
                    float ascent = it.margin_cross_start + it.baseline.value_or(it.hypo_cross);
                    max_ascent = std::max(max_ascent, ascent);
                    max_descent = std::max(max_descent, outer - ascent);
                } else {
                    max_outer = std::max(max_outer, outer);
                }
            }
            line.max_ascent = max_ascent;
            if (single_line && f.inner_cross) {
                line.cross = *f.inner_cross;
            } else {
                line.cross = std::max(max_outer, max_ascent + max_descent);
                if (single_line) {
                    line.cross =
                        clamp_size(line.cross, std::max(0.0f, f.own_min_cross - f.pb_cross),
                                   f.own_max_cross - f.pb_cross);
                }
            }
        }
    }

    // Step 15: the container's inner cross size: the given one, else its lines and the gaps
    // between them, shrunk to fit the available width (a column's auto width) and held within
    // its limits. A single line takes all of it.
    void determine_container_cross_size(FlexContext& f) {
        if (f.inner_cross) {
            f.cross_size = *f.inner_cross;
            return;
        }
        float cross_size = 0;
        for (const Line& line : f.lines)
            cross_size += line.cross;
        cross_size += f.gap_cross * static_cast<float>(f.lines.size() - 1);
        if (!f.row && f.avail_cross.is_definite() && cross_size > f.avail_cross.value) {
            cross_size = std::max(f.avail_cross.value,
                                  std::min(cross_size, min_content_width(f.id, f.in, f.pb_w)));
        }
        f.cross_size = clamp_size(cross_size, std::max(0.0f, f.own_min_cross - f.pb_cross),
                                  f.own_max_cross - f.pb_cross);
        if (!f.multi_line)
            f.lines.front().cross = f.cross_size;
    }

    // Steps 9 and 16 (align-content): the lines' offsets along the cross axis; the cross space
    // the lines and gaps leave free in a wrapping container moves them (start, center, end) or
    // is shared out among them (stretch).
    void align_flex_lines(FlexContext& f) {
        std::vector<Line>& lines = f.lines;
        float used = f.gap_cross * static_cast<float>(lines.size() - 1);
        for (const Line& line : lines)
            used += line.cross;
        float free = f.multi_line ? f.cross_size - used : 0;
        float offset = 0;
        switch (f.s.align_content) {
            case Align::Center:
                offset = free / 2;
                break;
            case Align::End:
                offset = free;
                break;
            case Align::Stretch:
                if (free > 0) {
                    for (Line& line : lines)
                        line.cross += free / static_cast<float>(lines.size());
                }
                break;
            case Align::Start:
            case Align::Baseline:
                break;
        }
        for (Line& line : lines) {
            line.offset = offset;
            offset += line.cross + f.gap_cross;
        }
    }

    // Step 11: each item's used cross size: a stretched item of auto cross size fills its line
    // (less its margins, within its limits); any other keeps its hypothetical cross size.
    void determine_used_cross_sizes(FlexContext& f) {
        for (const Line& line : f.lines) {
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                Item& it = f.items[i];
                if (it.align == Align::Stretch && !it.size_cross) {
                    it.target_cross =
                        clamp_size(line.cross - it.margin_cross_start - it.margin_cross_end,
                                   it.min_cross, it.max_cross);
                } else {
                    it.target_cross = it.hypo_cross;
                }
            }
        }
    }

    // Step 12 (justify-content): each item's main position. The main space a line leaves free
    // goes before, between or around its items; a reversed direction mirrors the positions
    // within the container's inner main size.
    void justify_content(FlexContext& f) {
        for (const Line& line : f.lines) {
            if (line.end == line.begin)
                continue;
            std::uint32_t count = line.end - line.begin;
            float used = f.gap_main * static_cast<float>(count - 1);
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                used += f.items[i].outer_main(f.items[i].target_main);
            }
            float free = f.main_size - used;
            float start = 0;
            float between = f.gap_main;
            Justify justify = f.s.justify;
            // Distributions fall back when there is nothing to distribute: space-between to
            // flex-start; space-around and space-evenly to "safe center", which centres a
            // single item but puts overflowing items at the start of the box (its top or left
            // edge, whatever the direction) rather than cutting off both ends.
            const bool distributes = justify == Justify::SpaceBetween ||
                                     justify == Justify::SpaceAround ||
                                     justify == Justify::SpaceEvenly;
            if (distributes && free < 0) {
                justify =
                    justify == Justify::SpaceBetween || !f.reverse ? Justify::Start : Justify::End;
            } else if (distributes && count == 1) {
                justify = justify == Justify::SpaceBetween ? Justify::Start : Justify::Center;
            }
            switch (justify) {
                case Justify::Start:
                    break;
                case Justify::End:
                    start = free;
                    break;
                case Justify::Center:
                    start = free / 2;
                    break;
                case Justify::SpaceBetween:
                    between += free / static_cast<float>(count - 1);
                    break;
                case Justify::SpaceAround:
                    start = free / static_cast<float>(count) / 2;
                    between += free / static_cast<float>(count);
                    break;
                case Justify::SpaceEvenly:
                    start = free / static_cast<float>(count + 1);
                    between += free / static_cast<float>(count + 1);
                    break;
            }
            float cursor = start;
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                Item& it = f.items[i];
                float logical = cursor + it.margin_main_start;
                float physical_main = f.reverse ? f.main_size - logical - it.target_main : logical;
                it.main_pos = (f.row ? f.pb.left : f.pb.top) + physical_main;
                cursor += it.outer_main(it.target_main) + between;
            }
        }
    }

    // Step 14 (align-items, align-self): each item's cross position within its line, the line
    // being at its offset from align_flex_lines; items aligned by baseline line their
    // baselines up at the line's largest ascent.
    void align_items(FlexContext& f) {
        for (const Line& line : f.lines) {
            for (std::uint32_t i = line.begin; i < line.end; ++i) {
                Item& it = f.items[i];
                float within = 0;
                switch (it.align) {
                    case Align::Start:
                    case Align::Stretch:
                        within = it.margin_cross_start;
                        break;
                    case Align::End:
                        within = line.cross - it.target_cross - it.margin_cross_end;
                        break;
                    case Align::Center:
                        within = (line.cross - it.outer_cross(it.target_cross)) / 2 +
                                 it.margin_cross_start;
                        break;
                    case Align::Baseline:
                        within = line.max_ascent - it.baseline.value_or(it.hypo_cross);
                        break;
                }
                it.cross_pos = (f.row ? f.pb.top : f.pb.left) + line.offset + within;
            }
        }
    }

    // The container's border box: its inner sizes plus padding and border, a given size
    // winning.
    static Output flex_container_size(const FlexContext& f) {
        Output out;
        out.size = f.row ? Size{f.main_size + f.pb_main, f.cross_size + f.pb_cross}
                         : Size{f.cross_size + f.pb_cross, f.main_size + f.pb_main};
        if (f.own.width)
            out.size.width = *f.own.width;
        if (f.own.height)
            out.size.height = *f.own.height;
        return out;
    }

    // Lays the items out for good at their target sizes and positions, then the absolute
    // children; the content extent is what they cover.
    void lay_out_flex_items(FlexContext& f, Output& out) {
        Size extent{f.pb_w, f.pb_h};
        for (Item& it : f.items) {
            compute_item_at(f, it, it.target_cross, true);
            Node& child = nodes[it.id];
            child.location =
                f.row ? Point{it.main_pos, it.cross_pos} : Point{it.cross_pos, it.main_pos};
            add_extent(extent, child, it.margin, f.pb);
        }
        if (f.has_absolute)
            layout_absolute_children(f.id, out.size, f.pb, extent);
        out.content = extent;
    }

    // The container's first baseline: that of its first item (in a row, of the first item of
    // the first line aligned by baseline), measured at its final size when not known yet.
    float flex_container_baseline(FlexContext& f) {
        std::vector<Item>& items = f.items;
        const Item* first = &items.front();
        if (f.row) {
            for (std::uint32_t i = f.lines.front().begin; i < f.lines.front().end; ++i) {
                if (items[i].align == Align::Baseline) {
                    first = &items[i];
                    break;
                }
            }
        }
        Item& it = items[static_cast<std::size_t>(first - items.data())];
        if (!it.baseline_done)
            compute_item_at(f, it, it.target_cross, false);
        // An item without a baseline of its own gives one synthesized from its border box (its
        // bottom edge).
        return f.row ? it.cross_pos + it.baseline.value_or(it.target_cross)
                     : it.main_pos + it.baseline.value_or(it.target_main);
    }

    // The inner width of a flex container laid out under a min-content constraint: the floor
    // of a shrink-to-fit width (CSS fit-content).
    float min_content_width(LayoutId id, const Input& in, float pb_w) {
        Input mi = in;
        mi.perform = false;
        mi.available_width = AvailableSpace::min_content();
        return std::max(0.0f, compute(id, mi).size.width - pb_w);
    }

    // Grows `extent` (measured from the container's top-left) to hold a placed child: its
    // margin box, and its own content when that is not clipped.
    void add_extent(Size& extent, const Node& child, const Edges<float>& margin,
                    const Edges<float>& pb) const {
        float width = child.size.width;
        float height = child.size.height;
        if (child.style.overflow_x == Overflow::Visible)
            width = std::max(width, child.content.width);
        if (child.style.overflow_y == Overflow::Visible) {
            height = std::max(height, child.content.height);
        }
        extent.width = std::max(extent.width, child.location.x + width + margin.right + pb.right);
        extent.height =
            std::max(extent.height, child.location.y + height + margin.bottom + pb.bottom);
    }

    // -- Grid of equal columns ----------------------------------------------------------------

    Output compute_grid(LayoutId id, const Input& in) {
        const BoxStyle& s = nodes[id].style;
        OwnBox own = own_box(s, in);
        const Edges<float>& pb = own.pb;
        const float pb_w = horizontal(pb);
        const float pb_h = vertical(pb);
        const std::uint32_t columns = std::max<std::uint32_t>(1, s.grid_columns);
        const float column_gaps = s.gap_x * static_cast<float>(columns - 1);

        const std::optional<float> inner_w = inner_size(own.width, pb_w);
        const std::optional<float> inner_h = inner_size(own.height, pb_h);

        Scratch& sc = scratch_at(depth);
        DepthGuard guard(depth);
        std::vector<Item>& items = sc.items;
        items.clear();
        bool has_absolute = false;
        for (LayoutId child : children_of(nodes[id])) {
            if (!in_flow(child, in.perform, has_absolute))
                continue;
            Item it;
            it.id = child;
            it.align = nodes[child].style.align_self.value_or(s.align_items);
            items.push_back(it);
        }

        // Column width: the given inner width shared out, else the widest item's content.
        float inner_width = 0;
        if (inner_w) {
            inner_width = *inner_w;
        } else {
            AvailableSpace space = in.available_width.kind == AvailableSpace::Kind::MinContent
                                       ? AvailableSpace::min_content()
                                       : AvailableSpace::max_content();
            float widest = 0;
            for (Item& it : items) {
                it.margin = resolve_margins(nodes[it.id].style, std::nullopt);
                Input ci{std::nullopt, std::nullopt, std::nullopt,
                         inner_h,      space,        AvailableSpace::max_content(),
                         false};
                widest = std::max(widest, compute(it.id, ci).size.width + horizontal(it.margin));
            }
            inner_width = widest * static_cast<float>(columns) + column_gaps;
            if (in.available_width.is_definite()) {
                inner_width = std::min(
                    inner_width,
                    std::max(0.0f, std::min(in.available_width.value, own.max_width) - pb_w));
            }
            inner_width =
                clamp_size(inner_width, std::max(0.0f, own.min_width - pb_w), own.max_width - pb_w);
        }
        const float column_width =
            std::max(0.0f, (inner_width - column_gaps) / static_cast<float>(columns));

        // Rows take the height of their tallest item.
        Input base;
        base.parent_width = inner_width;
        base.parent_height = inner_h;
        float row_top = 0;
        float content_height = 0;
        for (std::size_t start = 0; start < items.size(); start += columns) {
            std::size_t end = std::min(items.size(), start + columns);
            float row_height = 0;
            for (std::size_t i = start; i < end; ++i) {
                Item& it = items[i];
                const BoxStyle& cs = nodes[it.id].style;
                it.margin = resolve_margins(cs, inner_width);
                float cell = std::max(0.0f, column_width - horizontal(it.margin));
                Input ci = base;
                // The item fills its cell (at most its own width), within its own limits.
                const float min_w = std::max(cs.min_width.resolve_or(inner_width, 0),
                                             horizontal(padding_border(cs, inner_width)));
                const float max_w = cs.max_width.resolve_or(inner_width, kInfinity);
                if (auto w = cs.width.resolve(inner_width)) {
                    ci.known_width = clamp_size(std::min(*w, cell), min_w, max_w);
                } else if (!cs.aspect_ratio || !cs.height.resolve(inner_h)) {
                    ci.known_width = clamp_size(cell, min_w, max_w);
                }
                ci.available_width = AvailableSpace::definite(cell);
                ci.available_height = AvailableSpace::max_content();
                Output o = compute(it.id, ci);
                it.target_main = o.size.width;
                it.hypo_cross = o.size.height;
                it.baseline = o.baseline;
                it.size_cross = cs.height.resolve(inner_h);
                if (cs.aspect_ratio)
                    it.size_cross = it.hypo_cross;
                row_height = std::max(row_height, it.hypo_cross + vertical(it.margin));
            }
            for (std::size_t i = start; i < end; ++i) {
                Item& it = items[i];
                float room = row_height - vertical(it.margin);
                it.target_cross = it.hypo_cross;
                float within = it.margin.top;
                switch (it.align) {
                    case Align::Stretch:
                        if (!it.size_cross)
                            it.target_cross = std::max(room, it.hypo_cross);
                        break;
                    case Align::Center:
                        within += (room - it.hypo_cross) / 2;
                        break;
                    case Align::End:
                        within += room - it.hypo_cross;
                        break;
                    case Align::Start:
                    case Align::Baseline:
                        break;
                }
                std::size_t column = i - start;
                it.main_pos = pb.left + static_cast<float>(column) * (column_width + s.gap_x) +
                              it.margin.left;
                it.cross_pos = pb.top + row_top + within;
            }
            content_height = row_top + row_height;
            row_top += row_height + s.gap_y;
        }
        float inner_height = inner_h.value_or(clamp_size(
            content_height, std::max(0.0f, own.min_height - pb_h), own.max_height - pb_h));

        Output out;
        out.size = {own.width.value_or(inner_width + pb_w),
                    own.height.value_or(inner_height + pb_h)};
        if (in.perform) {
            Size extent{pb_w, pb_h};
            base.parent_height = inner_height;
            for (Item& it : items) {
                Input ci = base;
                ci.known_width = it.target_main;
                ci.known_height = it.target_cross;
                ci.perform = true;
                Output o = compute(it.id, ci);
                it.baseline = o.baseline;
                Node& child = nodes[it.id];
                child.location = {it.main_pos, it.cross_pos};
                add_extent(extent, child, it.margin, pb);
            }
            if (has_absolute)
                layout_absolute_children(id, out.size, pb, extent);
            out.content = extent;
        }
        if (!items.empty()) {
            const Item& first = items.front();
            out.baseline = first.cross_pos + first.baseline.value_or(first.target_cross);
        }
        return out;
    }

    // -- Absolute children --------------------------------------------------------------------

    // Places the absolutely positioned children of a laid-out container within its padding
    // box; insets that are auto fall back to the start of the content box.
    void layout_absolute_children(LayoutId id, Size size, const Edges<float>& pb, Size& extent) {
        const BoxStyle& s = nodes[id].style;
        const Point padding_origin{s.border.left, s.border.top};
        const float box_w = std::max(0.0f, size.width - horizontal(s.border));
        const float box_h = std::max(0.0f, size.height - vertical(s.border));
        for (LayoutId child : children_of(nodes[id])) {
            const BoxStyle& cs = nodes[child].style;
            if (cs.position != Position::Absolute || cs.display == Display::None)
                continue;
            std::optional<float> left = cs.inset.left.resolve(box_w);
            std::optional<float> right = cs.inset.right.resolve(box_w);
            std::optional<float> top = cs.inset.top.resolve(box_h);
            std::optional<float> bottom = cs.inset.bottom.resolve(box_h);
            Edges<float> margin = resolve_margins(cs, box_w);

            Input ci;
            ci.parent_width = box_w;
            ci.parent_height = box_h;
            OwnBox own = own_box(cs, ci);
            std::optional<float> width = own.width;
            std::optional<float> height = own.height;
            if (!width && left && right) {
                width = clamp_size(box_w - *left - *right - horizontal(margin), own.min_width,
                                   own.max_width);
            }
            if (!height && top && bottom) {
                height = clamp_size(box_h - *top - *bottom - vertical(margin), own.min_height,
                                    own.max_height);
            }
            if (cs.aspect_ratio) {
                if (width && !height)
                    height = clamp_size(*width / *cs.aspect_ratio, own.min_height, own.max_height);
                if (height && !width)
                    width = clamp_size(*height * *cs.aspect_ratio, own.min_width, own.max_width);
            }
            if (!width || !height) {
                Input mi = ci;
                mi.known_width = width;
                mi.known_height = height;
                mi.available_width = AvailableSpace::definite(std::max(
                    0.0f, box_w - left.value_or(0) - right.value_or(0) - horizontal(margin)));
                mi.available_height = AvailableSpace::definite(std::max(
                    0.0f, box_h - top.value_or(0) - bottom.value_or(0) - vertical(margin)));
                Output o = compute(child, mi);
                width = o.size.width;
                height = o.size.height;
            }
            Input pi = ci;
            pi.known_width = width;
            pi.known_height = height;
            // A height from the insets is definite; one from the content is not.
            pi.known_height_definite = own.height.has_value() || (top && bottom);
            pi.perform = true;
            compute(child, pi);

            float x = left    ? padding_origin.x + *left + margin.left
                      : right ? padding_origin.x + box_w - *right - *width - margin.right
                              : pb.left + margin.left;
            float y = top      ? padding_origin.y + *top + margin.top
                      : bottom ? padding_origin.y + box_h - *bottom - *height - margin.bottom
                               : pb.top + margin.top;
            Node& placed_child = nodes[child];
            placed_child.location = {x, y};
            add_extent(extent, placed_child, margin, pb);
        }
    }

    // -- Bookkeeping --------------------------------------------------------------------------

    // Whether a child takes part in its container's flow. A hidden one does not (its subtree is
    // hidden when the layout is performed); nor does an absolute one, which the container
    // places afterwards (noted in `has_absolute`).
    bool in_flow(LayoutId child, bool perform, bool& has_absolute) {
        const BoxStyle& cs = nodes[child].style;
        if (cs.display == Display::None) {
            if (perform)
                hide_subtree(child);
            return false;
        }
        if (cs.position == Position::Absolute) {
            has_absolute = true;
            return false;
        }
        return true;
    }

    void hide_subtree(LayoutId id) {
        Node& node = nodes[id];
        node.location = {};
        node.size = {};
        node.content = {};
        node.baseline.reset();
        for (LayoutId child : children_of(node))
            hide_subtree(child);
    }

    void place_subtree(LayoutId id, Point origin) {
        const Node& node = nodes[id];
        placed[id] = {origin, node.size};
        for (LayoutId child : children_of(node)) {
            place_subtree(child, origin + nodes[child].location + relative_offset(node, child));
        }
    }

    // CSS relative positioning: an in-flow box with insets is drawn moved by them while its
    // place in the flow stays; left wins over right and top over bottom; percentages are of
    // the parent's box inside its border.
    Point relative_offset(const Node& parent, LayoutId child) const {
        const BoxStyle& cs = nodes[child].style;
        if (cs.position != Position::Relative)
            return {};
        const float box_w = std::max(0.0f, parent.size.width - horizontal(parent.style.border));
        const float box_h = std::max(0.0f, parent.size.height - vertical(parent.style.border));
        const std::optional<float> left = cs.inset.left.resolve(box_w);
        const std::optional<float> right = cs.inset.right.resolve(box_w);
        const std::optional<float> top = cs.inset.top.resolve(box_h);
        const std::optional<float> bottom = cs.inset.bottom.resolve(box_h);
        return {left ? *left : right ? -*right : 0.0f, top ? *top : bottom ? -*bottom : 0.0f};
    }

    void compute_root(LayoutId root, AvailableSpace width, AvailableSpace height) {
        if (!valid(root))
            return;
        Input in;
        in.available_width = width;
        in.available_height = height;
        if (width.is_definite())
            in.parent_width = width.value;
        if (height.is_definite())
            in.parent_height = height.value;
        // Size first, then lay out at that size so every container knows its own size while
        // placing its children (percentages of an auto-sized root's size then resolve).
        Output sized = compute(root, in);
        // An auto-width root never takes more than the available width, even when its content
        // cannot shrink that far (the content overflows it instead), unless its min width says
        // otherwise.
        if (width.is_definite()) {
            OwnBox own = own_box(nodes[root].style, in);
            if (!own.width) {
                sized.size.width = std::max(std::min(sized.size.width, width.value), own.min_width);
            }
        }
        in.known_width = sized.size.width;
        in.known_height = sized.size.height;
        // An auto height stays indefinite for the percentages below (own_box keeps a height the
        // root's style gives definite).
        in.known_height_definite = false;
        in.perform = true;
        compute(root, in);
        nodes[root].location = {};
        if (placed.size() < nodes.size())
            placed.resize(nodes.size());
        place_subtree(root, {});
    }
};

// ---------------------------------------------------------------------------------------------

LayoutEngine::LayoutEngine() : impl_(std::make_unique<Impl>()) {}
LayoutEngine::~LayoutEngine() = default;
LayoutEngine::LayoutEngine(LayoutEngine&&) noexcept = default;
LayoutEngine& LayoutEngine::operator=(LayoutEngine&&) noexcept = default;

void LayoutEngine::clear() {
    impl_->nodes.clear();
    impl_->children.clear();
    impl_->measures.clear();
    impl_->placed.clear();
}

LayoutId LayoutEngine::request_layout(const Style& style, float rem_size,
                                      std::span<const LayoutId> children) {
    Impl& m = *impl_;
    auto id = static_cast<LayoutId>(m.nodes.size());
    Impl::Node& node = m.nodes.emplace_back();
    node.style = box_style(style, rem_size);
    node.uses_parent_size = uses_parent_size(node.style);
    node.first_child = static_cast<std::uint32_t>(m.children.size());
    for (LayoutId child : children) {
        if (child < id)
            m.children.push_back(child);
    }
    node.child_count = static_cast<std::uint32_t>(m.children.size()) - node.first_child;
    return id;
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, float rem_size,
                                               MeasureFn measure) {
    LayoutId id = request_layout(style, rem_size, {});
    Impl& m = *impl_;
    m.nodes[id].measure = static_cast<std::int32_t>(m.measures.size());
    m.measures.push_back(std::move(measure));
    return id;
}

void LayoutEngine::compute_layout(LayoutId root, Size available) {
    auto space = [](float v) {
        if (std::isinf(v) || std::isnan(v))
            return AvailableSpace::max_content();
        return AvailableSpace::definite(std::max(0.0f, v));
    };
    impl_->compute_root(root, space(available.width), space(available.height));
}

void LayoutEngine::compute_layout(LayoutId root, AvailableSpace width, AvailableSpace height) {
    impl_->compute_root(root, width, height);
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const {
    if (id >= impl_->placed.size())
        return {};
    return impl_->placed[id];
}

Size LayoutEngine::content_size(LayoutId id) const {
    if (!impl_->valid(id))
        return {};
    return impl_->nodes[id].content;
}

std::optional<float> LayoutEngine::baseline(LayoutId id) const {
    if (!impl_->valid(id))
        return std::nullopt;
    return impl_->nodes[id].baseline;
}

std::size_t LayoutEngine::node_count() const {
    return impl_->nodes.size();
}

}  // namespace qm::uikit
