#pragma once
// The style builder methods every styled element shares: a CRTP mixin. An element type derives
// from Styled<Itself> and provides `Style& style()`; each method sets fields of that style and
// returns the element so calls chain, on temporaries (`div().flex().p(px(8))`) and on named
// elements alike.
//
// Style keeps gaps, border widths, corner radii and font sizes in pixels; the methods that take
// a Length for them convert rems with kStyledRemSize (the default root font size) since the
// window's rem size is not known while building, and a fraction means 0 there.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "uikit/color.h"
#include "uikit/style.h"

namespace qm::uikit {

// The rem size used where a builder must turn rems into pixels before layout.
inline constexpr float kStyledRemSize = 16;

// Pixels of a length that Style keeps in pixels (see above).
inline float styled_pixels(Length length) {
    switch (length.kind) {
        case Length::Kind::Px:
            return length.value;
        case Length::Kind::Rems:
            return length.value * kStyledRemSize;
        case Length::Kind::Fraction:
        case Length::Kind::Auto:
            break;
    }
    return 0;
}

// Declares one builder method in both forms: `Derived&& name(...) &&` for chains on
// temporaries and `Derived& name(...) &` for named elements. The body sees the style as `s`.
#define QM_UIKIT_STYLE_METHOD(NAME, PARAMS, ...)          \
    Derived&& NAME PARAMS&& {                             \
        [[maybe_unused]] Style& s = this->styled_style(); \
        __VA_ARGS__;                                      \
        return std::move(this->styled_self());            \
    }                                                     \
    Derived& NAME PARAMS& {                               \
        [[maybe_unused]] Style& s = this->styled_style(); \
        __VA_ARGS__;                                      \
        return this->styled_self();                       \
    }

template <class Derived>
class Styled {
public:
    // Display and direction.
    QM_UIKIT_STYLE_METHOD(flex, (), s.display = Display::Flex)
    QM_UIKIT_STYLE_METHOD(flex_row, (), s.flex_direction = FlexDirection::Row)
    QM_UIKIT_STYLE_METHOD(flex_row_reverse, (), s.flex_direction = FlexDirection::RowReverse)
    QM_UIKIT_STYLE_METHOD(flex_col, (), s.flex_direction = FlexDirection::Column)
    QM_UIKIT_STYLE_METHOD(flex_col_reverse, (), s.flex_direction = FlexDirection::ColumnReverse)
    QM_UIKIT_STYLE_METHOD(flex_wrap, (), s.flex_wrap = FlexWrap::Wrap)
    QM_UIKIT_STYLE_METHOD(flex_nowrap, (), s.flex_wrap = FlexWrap::NoWrap)
    // A grid of `columns` equal columns; rows take their tallest item.
    QM_UIKIT_STYLE_METHOD(grid_cols, (std::uint16_t columns), s.display = Display::Grid;
                          s.grid_columns = columns)
    // Takes no space and is neither laid out nor painted.
    QM_UIKIT_STYLE_METHOD(hidden, (), s.display = Display::None)

    // Gaps between items (columns and rows).
    QM_UIKIT_STYLE_METHOD(gap, (Length gap), s.gap.width = styled_pixels(gap);
                          s.gap.height = styled_pixels(gap))
    QM_UIKIT_STYLE_METHOD(gap_x, (Length gap), s.gap.width = styled_pixels(gap))
    QM_UIKIT_STYLE_METHOD(gap_y, (Length gap), s.gap.height = styled_pixels(gap))

    // Cross-axis alignment of the items.
    QM_UIKIT_STYLE_METHOD(items_start, (), s.align_items = Align::Start)
    QM_UIKIT_STYLE_METHOD(items_center, (), s.align_items = Align::Center)
    QM_UIKIT_STYLE_METHOD(items_end, (), s.align_items = Align::End)
    QM_UIKIT_STYLE_METHOD(items_baseline, (), s.align_items = Align::Baseline)
    QM_UIKIT_STYLE_METHOD(items_stretch, (), s.align_items = Align::Stretch)
    // Cross-axis alignment of this item in its parent's line.
    QM_UIKIT_STYLE_METHOD(self_start, (), s.align_self = Align::Start)
    QM_UIKIT_STYLE_METHOD(self_center, (), s.align_self = Align::Center)
    QM_UIKIT_STYLE_METHOD(self_end, (), s.align_self = Align::End)
    QM_UIKIT_STYLE_METHOD(self_baseline, (), s.align_self = Align::Baseline)
    QM_UIKIT_STYLE_METHOD(self_stretch, (), s.align_self = Align::Stretch)
    // Cross-axis alignment of the lines of a wrapping container.
    QM_UIKIT_STYLE_METHOD(content_start, (), s.align_content = Align::Start)
    QM_UIKIT_STYLE_METHOD(content_center, (), s.align_content = Align::Center)
    QM_UIKIT_STYLE_METHOD(content_end, (), s.align_content = Align::End)
    QM_UIKIT_STYLE_METHOD(content_stretch, (), s.align_content = Align::Stretch)
    // Main-axis distribution of the items.
    QM_UIKIT_STYLE_METHOD(justify_start, (), s.justify_content = Justify::Start)
    QM_UIKIT_STYLE_METHOD(justify_center, (), s.justify_content = Justify::Center)
    QM_UIKIT_STYLE_METHOD(justify_end, (), s.justify_content = Justify::End)
    QM_UIKIT_STYLE_METHOD(justify_between, (), s.justify_content = Justify::SpaceBetween)
    QM_UIKIT_STYLE_METHOD(justify_around, (), s.justify_content = Justify::SpaceAround)
    QM_UIKIT_STYLE_METHOD(justify_evenly, (), s.justify_content = Justify::SpaceEvenly)

    // Flexing.
    QM_UIKIT_STYLE_METHOD(flex_grow, (float grow = 1), s.flex_grow = grow)
    QM_UIKIT_STYLE_METHOD(flex_shrink, (float shrink = 1), s.flex_shrink = shrink)
    QM_UIKIT_STYLE_METHOD(flex_shrink_0, (), s.flex_shrink = 0)
    QM_UIKIT_STYLE_METHOD(flex_basis, (Length basis), s.flex_basis = basis)
    // "1 1 0%": grows and shrinks from nothing, so siblings share the space by their factors.
    QM_UIKIT_STYLE_METHOD(flex_1, (), s.flex_grow = 1; s.flex_shrink = 1;
                          s.flex_basis = ::qm::uikit::relative(0))
    // "1 1 auto".
    QM_UIKIT_STYLE_METHOD(flex_auto, (), s.flex_grow = 1; s.flex_shrink = 1;
                          s.flex_basis = auto_length())
    // "0 0 auto": keeps its own size.
    QM_UIKIT_STYLE_METHOD(flex_none, (), s.flex_grow = 0; s.flex_shrink = 0;
                          s.flex_basis = auto_length())

    // Sizes (border box).
    QM_UIKIT_STYLE_METHOD(w, (Length width), s.width = width)
    QM_UIKIT_STYLE_METHOD(h, (Length height), s.height = height)
    QM_UIKIT_STYLE_METHOD(size, (Length size), s.width = size; s.height = size)
    QM_UIKIT_STYLE_METHOD(w_full, (), s.width = full())
    QM_UIKIT_STYLE_METHOD(h_full, (), s.height = full())
    QM_UIKIT_STYLE_METHOD(size_full, (), s.width = full(); s.height = full())
    QM_UIKIT_STYLE_METHOD(min_w, (Length width), s.min_width = width)
    QM_UIKIT_STYLE_METHOD(min_h, (Length height), s.min_height = height)
    QM_UIKIT_STYLE_METHOD(max_w, (Length width), s.max_width = width)
    QM_UIKIT_STYLE_METHOD(max_h, (Length height), s.max_height = height)
    // Width divided by height.
    QM_UIKIT_STYLE_METHOD(aspect_ratio, (float ratio), s.aspect_ratio = ratio)

    // Padding.
    QM_UIKIT_STYLE_METHOD(p, (Length v), s.padding = Edges<Length>::all(v))
    QM_UIKIT_STYLE_METHOD(px_, (Length v), s.padding.left = v; s.padding.right = v)
    QM_UIKIT_STYLE_METHOD(py, (Length v), s.padding.top = v; s.padding.bottom = v)
    QM_UIKIT_STYLE_METHOD(pt, (Length v), s.padding.top = v)
    QM_UIKIT_STYLE_METHOD(pr, (Length v), s.padding.right = v)
    QM_UIKIT_STYLE_METHOD(pb, (Length v), s.padding.bottom = v)
    QM_UIKIT_STYLE_METHOD(pl, (Length v), s.padding.left = v)
    // Margins.
    QM_UIKIT_STYLE_METHOD(m, (Length v), s.margin = Edges<Length>::all(v))
    QM_UIKIT_STYLE_METHOD(mx, (Length v), s.margin.left = v; s.margin.right = v)
    QM_UIKIT_STYLE_METHOD(my, (Length v), s.margin.top = v; s.margin.bottom = v)
    QM_UIKIT_STYLE_METHOD(mt, (Length v), s.margin.top = v)
    QM_UIKIT_STYLE_METHOD(mr, (Length v), s.margin.right = v)
    QM_UIKIT_STYLE_METHOD(mb, (Length v), s.margin.bottom = v)
    QM_UIKIT_STYLE_METHOD(ml, (Length v), s.margin.left = v)

    // Positioning: absolute boxes leave the flow and sit at their insets within the parent's
    // padding box.
    QM_UIKIT_STYLE_METHOD(relative, (), s.position = Position::Relative)
    QM_UIKIT_STYLE_METHOD(absolute, (), s.position = Position::Absolute)
    QM_UIKIT_STYLE_METHOD(top, (Length v), s.inset.top = v)
    QM_UIKIT_STYLE_METHOD(right, (Length v), s.inset.right = v)
    QM_UIKIT_STYLE_METHOD(bottom, (Length v), s.inset.bottom = v)
    QM_UIKIT_STYLE_METHOD(left, (Length v), s.inset.left = v)
    QM_UIKIT_STYLE_METHOD(inset, (Length v), s.inset = Edges<Length>::all(v))

    // Overflow: hidden clips, scroll clips and lets the content scroll.
    QM_UIKIT_STYLE_METHOD(overflow_hidden, (), s.overflow_x = Overflow::Hidden;
                          s.overflow_y = Overflow::Hidden)
    QM_UIKIT_STYLE_METHOD(overflow_x_hidden, (), s.overflow_x = Overflow::Hidden)
    QM_UIKIT_STYLE_METHOD(overflow_y_hidden, (), s.overflow_y = Overflow::Hidden)
    QM_UIKIT_STYLE_METHOD(overflow_scroll, (), s.overflow_x = Overflow::Scroll;
                          s.overflow_y = Overflow::Scroll)
    QM_UIKIT_STYLE_METHOD(overflow_x_scroll, (), s.overflow_x = Overflow::Scroll)
    QM_UIKIT_STYLE_METHOD(overflow_y_scroll, (), s.overflow_y = Overflow::Scroll)

    // Paint.
    // Laid out but not painted.
    QM_UIKIT_STYLE_METHOD(invisible, (), s.visibility = Visibility::Hidden)
    // The opacity of the whole subtree, from 0 to 1.
    QM_UIKIT_STYLE_METHOD(opacity, (float opacity), s.opacity = opacity)
    QM_UIKIT_STYLE_METHOD(bg, (Rgba color), s.background = solid_background(color))
    QM_UIKIT_STYLE_METHOD(bg, (const Background& background), s.background = background)
    QM_UIKIT_STYLE_METHOD(border, (float width), s.border_widths = Edges<float>::all(width))
    QM_UIKIT_STYLE_METHOD(border, (Length width),
                          s.border_widths = Edges<float>::all(styled_pixels(width)))
    QM_UIKIT_STYLE_METHOD(border_t, (float width), s.border_widths.top = width)
    QM_UIKIT_STYLE_METHOD(border_r, (float width), s.border_widths.right = width)
    QM_UIKIT_STYLE_METHOD(border_b, (float width), s.border_widths.bottom = width)
    QM_UIKIT_STYLE_METHOD(border_l, (float width), s.border_widths.left = width)
    QM_UIKIT_STYLE_METHOD(border_t, (Length width), s.border_widths.top = styled_pixels(width))
    QM_UIKIT_STYLE_METHOD(border_r, (Length width), s.border_widths.right = styled_pixels(width))
    QM_UIKIT_STYLE_METHOD(border_b, (Length width), s.border_widths.bottom = styled_pixels(width))
    QM_UIKIT_STYLE_METHOD(border_l, (Length width), s.border_widths.left = styled_pixels(width))
    QM_UIKIT_STYLE_METHOD(border_color, (Rgba color), s.border_color = color)
    QM_UIKIT_STYLE_METHOD(rounded, (float radius), s.corner_radii = Corners<float>::all(radius))
    QM_UIKIT_STYLE_METHOD(rounded, (Length radius),
                          s.corner_radii = Corners<float>::all(styled_pixels(radius)))
    QM_UIKIT_STYLE_METHOD(rounded_tl, (float radius), s.corner_radii.top_left = radius)
    QM_UIKIT_STYLE_METHOD(rounded_tr, (float radius), s.corner_radii.top_right = radius)
    QM_UIKIT_STYLE_METHOD(rounded_br, (float radius), s.corner_radii.bottom_right = radius)
    QM_UIKIT_STYLE_METHOD(rounded_bl, (float radius), s.corner_radii.bottom_left = radius)
    QM_UIKIT_STYLE_METHOD(rounded_tl, (Length radius),
                          s.corner_radii.top_left = styled_pixels(radius))
    QM_UIKIT_STYLE_METHOD(rounded_tr, (Length radius),
                          s.corner_radii.top_right = styled_pixels(radius))
    QM_UIKIT_STYLE_METHOD(rounded_br, (Length radius),
                          s.corner_radii.bottom_right = styled_pixels(radius))
    QM_UIKIT_STYLE_METHOD(rounded_bl, (Length radius),
                          s.corner_radii.bottom_left = styled_pixels(radius))
    // Replaces the box shadows (painted under the box; as in CSS the first one is on top).
    QM_UIKIT_STYLE_METHOD(shadow, (std::vector<BoxShadow> shadows),
                          s.box_shadows = std::move(shadows))
    // The mouse cursor over this box.
    QM_UIKIT_STYLE_METHOD(cursor, (CursorStyle cursor), s.cursor = cursor)

    // Text inherited by the subtree.
    QM_UIKIT_STYLE_METHOD(text_color, (Rgba color), s.text.color = color)
    QM_UIKIT_STYLE_METHOD(text_size, (float size_px), s.text.font_size = size_px)
    QM_UIKIT_STYLE_METHOD(text_size, (Length size), s.text.font_size = styled_pixels(size))
    QM_UIKIT_STYLE_METHOD(font_family, (std::string family), s.text.font_family = std::move(family))
    QM_UIKIT_STYLE_METHOD(font_weight, (FontWeight weight), s.text.font_weight = weight)
    QM_UIKIT_STYLE_METHOD(italic, (), s.text.font_style = FontStyle::Italic)
    QM_UIKIT_STYLE_METHOD(not_italic, (), s.text.font_style = FontStyle::Normal)
    // Line height as a factor of the font size.
    QM_UIKIT_STYLE_METHOD(line_height, (float factor),
                          s.text.line_height = LineHeight{LineHeight::Kind::Factor, factor})
    // Line height as an absolute length (px or rems; rems follow the window's rem size).
    QM_UIKIT_STYLE_METHOD(line_height, (Length height),
                          s.text.line_height = height.kind == Length::Kind::Rems
                                                   ? LineHeight{LineHeight::Kind::Rems,
                                                                height.value}
                                                   : LineHeight{LineHeight::Kind::Px,
                                                                styled_pixels(height)})
    QM_UIKIT_STYLE_METHOD(line_height, (LineHeight height), s.text.line_height = height)
    // The background behind the glyphs.
    QM_UIKIT_STYLE_METHOD(text_bg, (Rgba color), s.text.background = color)
    // Underline in the text colour set on this element so far (black when none).
    QM_UIKIT_STYLE_METHOD(underline, (),
                          s.text.underline = UnderlineStyle{s.text.color.value_or(kBlack)})
    QM_UIKIT_STYLE_METHOD(underline, (UnderlineStyle underline), s.text.underline = underline)
    QM_UIKIT_STYLE_METHOD(no_underline, (), s.text.underline = std::optional<UnderlineStyle>{})
    // Strikethrough in the text colour set on this element so far (black when none).
    QM_UIKIT_STYLE_METHOD(line_through, (),
                          s.text.strikethrough = StrikethroughStyle{s.text.color.value_or(kBlack)})
    QM_UIKIT_STYLE_METHOD(line_through, (StrikethroughStyle strikethrough),
                          s.text.strikethrough = strikethrough)
    QM_UIKIT_STYLE_METHOD(text_left, (), s.text.align = TextAlign::Left)
    QM_UIKIT_STYLE_METHOD(text_center, (), s.text.align = TextAlign::Center)
    QM_UIKIT_STYLE_METHOD(text_right, (), s.text.align = TextAlign::Right)
    QM_UIKIT_STYLE_METHOD(whitespace_nowrap, (), s.text.white_space = WhiteSpace::Nowrap)
    QM_UIKIT_STYLE_METHOD(whitespace_normal, (), s.text.white_space = WhiteSpace::Normal)
    // Cuts overflowing text with "…".
    QM_UIKIT_STYLE_METHOD(text_ellipsis, (), s.text.overflow = TextOverflow::Ellipsis)
    // Shows at most `lines` lines.
    QM_UIKIT_STYLE_METHOD(line_clamp, (std::uint32_t lines), s.text.line_clamp = lines)

private:
    Style& styled_style() { return static_cast<Derived&>(*this).style(); }
    Derived& styled_self() { return static_cast<Derived&>(*this); }
};

#undef QM_UIKIT_STYLE_METHOD

}  // namespace qm::uikit
