#pragma once
// The style of one element box: flex or grid layout, sizes, spacing, position, overflow, paint
// (background, border, radii, shadows, opacity) and the text style its text inherits. Plain
// values; elements fill them through the builder methods of styled.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uikit/color.h"
#include "uikit/geometry.h"

namespace qm::uikit {

// A length along one axis: auto, logical pixels, rems (times the window's rem size) or a
// fraction of the parent's size along the same axis (1.0 = 100 %).
struct Length {
    enum class Kind : std::uint8_t { Auto, Px, Rems, Fraction };
    Kind kind = Kind::Auto;
    float value = 0;

    bool operator==(const Length&) const = default;
    bool is_auto() const { return kind == Kind::Auto; }
};

inline constexpr Length auto_length() {
    return {};
}
inline constexpr Length px(float v) {
    return {Length::Kind::Px, v};
}
inline constexpr Length rems(float v) {
    return {Length::Kind::Rems, v};
}
// A fraction of the parent: relative(0.5) is 50 %.
inline constexpr Length relative(float fraction) {
    return {Length::Kind::Fraction, fraction};
}
inline constexpr Length percent(float p) {
    return {Length::Kind::Fraction, p / 100};
}
inline constexpr Length full() {
    return {Length::Kind::Fraction, 1};
}

enum class Display : std::uint8_t { Flex, Grid, None };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
// Cross-axis alignment of items (align-items / align-self) and of lines (align-content).
enum class Align : std::uint8_t { Start, Center, End, Baseline, Stretch };
// Main-axis distribution.
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Position : std::uint8_t { Relative, Absolute };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };
enum class Visibility : std::uint8_t { Visible, Hidden };

enum class CursorStyle : std::uint8_t {
    Arrow,
    IBeam,
    PointingHand,
    ClosedHand,
    OpenHand,
    ResizeLeftRight,
    ResizeUpDown,
    ResizeColumn,
    ResizeRow,
    Crosshair,
    OperationNotAllowed,
    DragCopy,
    ResizeUpLeftDownRight,
    ResizeUpRightDownLeft,
};

// A box shadow as in CSS (outer shadows only): offset, blur radius, spread (may be negative).
struct BoxShadow {
    Rgba color;
    Point offset;
    float blur_radius = 0;
    float spread_radius = 0;

    bool operator==(const BoxShadow&) const = default;
};

enum class FontWeight : std::uint16_t {
    Thin = 100,
    ExtraLight = 200,
    Light = 300,
    Normal = 400,
    Medium = 500,
    Semibold = 600,
    Bold = 700,
    ExtraBold = 800,
    Black = 900,
};
enum class FontStyle : std::uint8_t { Normal, Italic };
enum class TextAlign : std::uint8_t { Left, Center, Right };
enum class WhiteSpace : std::uint8_t { Normal, Nowrap };
enum class TextOverflow : std::uint8_t { Clip, Ellipsis };

struct Font {
    std::string family;
    FontWeight weight = FontWeight::Normal;
    FontStyle style = FontStyle::Normal;

    bool operator==(const Font&) const = default;
};

struct UnderlineStyle {
    Rgba color;
    float thickness = 1;
    bool wavy = false;

    bool operator==(const UnderlineStyle&) const = default;
};

struct StrikethroughStyle {
    Rgba color;
    float thickness = 1;

    bool operator==(const StrikethroughStyle&) const = default;
};

// The line height: a factor of the font size, or an absolute length (px or rems).
struct LineHeight {
    enum class Kind : std::uint8_t { Factor, Px, Rems };
    Kind kind = Kind::Factor;
    float value = 1.3f;

    bool operator==(const LineHeight&) const = default;
    // The line height in pixels for a font size and rem size.
    float to_pixels(float font_size, float rem_size) const {
        switch (kind) {
            case Kind::Px:
                return value;
            case Kind::Rems:
                return value * rem_size;
            case Kind::Factor:
                break;
        }
        return value * font_size;
    }
};

// A complete text style: what text is drawn with after inheritance.
struct TextStyle {
    Font font{"DejaVu Sans"};
    float font_size = 16;  // px; a window's rem size is its root font size
    LineHeight line_height;
    Rgba color = kBlack;
    std::optional<Rgba> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    TextAlign align = TextAlign::Left;
    WhiteSpace white_space = WhiteSpace::Normal;
    TextOverflow overflow = TextOverflow::Clip;
    std::optional<std::uint32_t> line_clamp;  // at most this many lines are shown

    bool operator==(const TextStyle&) const = default;
    float line_height_px(float rem_size) const {
        return line_height.to_pixels(font_size, rem_size);
    }
};

// The text-style fields one element sets; the rest come from its parent.
struct TextStyleRefinement {
    std::optional<std::string> font_family;
    std::optional<FontWeight> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<float> font_size;  // px
    std::optional<LineHeight> line_height;
    std::optional<Rgba> color;
    std::optional<std::optional<Rgba>> background;
    std::optional<std::optional<UnderlineStyle>> underline;
    std::optional<std::optional<StrikethroughStyle>> strikethrough;
    std::optional<TextAlign> align;
    std::optional<WhiteSpace> white_space;
    std::optional<TextOverflow> overflow;
    std::optional<std::optional<std::uint32_t>> line_clamp;

    bool operator==(const TextStyleRefinement&) const = default;
    bool is_empty() const { return *this == TextStyleRefinement{}; }
};

// `base` with every field that `refinement` sets replaced.
TextStyle refine_text_style(const TextStyle& base, const TextStyleRefinement& refinement);
// `refinement` followed by `later`: the fields `later` sets win.
TextStyleRefinement merge_text_refinements(TextStyleRefinement refinement,
                                           const TextStyleRefinement& later);

// The style of one element box.
struct Style {
    // Layout.
    Display display = Display::Flex;
    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    std::uint16_t grid_columns = 0;  // Display::Grid: this many equal columns (0 = one)
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    Align align_content = Align::Start;
    Justify justify_content = Justify::Start;
    Size gap;  // width = gap between columns, height = gap between rows
    float flex_grow = 0;
    float flex_shrink = 1;
    Length flex_basis;  // auto
    // Width and height; auto lets content and the flex rules decide.
    Length width;
    Length height;
    Length min_width;  // auto = 0 for flex items whose overflow is not visible, else content
    Length min_height;
    Length max_width;  // auto = no maximum
    Length max_height;
    std::optional<float> aspect_ratio;  // width / height
    Edges<Length> margin = Edges<Length>::all(px(0));
    Edges<Length> padding = Edges<Length>::all(px(0));
    Position position = Position::Relative;
    Edges<Length> inset;  // auto edges; negative and fractional values are allowed
    // Overflow per axis: x is `width`, y is `height`.
    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;

    // Paint.
    Visibility visibility = Visibility::Visible;
    float opacity = 1;  // applies to the whole subtree
    std::optional<Background> background;
    Edges<float> border_widths;
    Rgba border_color;
    Corners<float> corner_radii;
    std::vector<BoxShadow> box_shadows;
    std::optional<CursorStyle> cursor;

    // Text inherited by the subtree.
    TextStyleRefinement text;

    bool operator==(const Style&) const = default;
};

}  // namespace qm::uikit
