#include "ui/widgets/list_row.h"

#include <utility>

namespace qm {

ListRowStyle list_row_style(std::string_view hover, std::string_view selected, float inset_x,
                            float radius) {
    return ListRowStyle{uikit::parse_hex_color(hover).value_or(uikit::kTransparent),
                        uikit::parse_hex_color(selected).value_or(uikit::kTransparent), inset_x,
                        radius};
}

ListRowStyle list_row_style(const ThemeTokens& palette, const LayoutTokens& layout) {
    return list_row_style(palette.hover, palette.selected, layout.row_inset_x, layout.row_radius);
}

uikit::Div list_row(const ListRowStyle& style, bool selected, uikit::Div body) {
    body.flex()
        .flex_row()
        .items_center()
        .flex_1()
        .min_w(uikit::px(0))
        .rounded(style.radius)
        .cursor(uikit::CursorStyle::PointingHand);
    if (selected) {
        body.bg(style.selected);
    } else {
        const uikit::Rgba hover = style.hover;
        body.hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    }
    // Rows of a virtual list are laid out as roots, where a margin would not count: the inset
    // is the padding of a box around the body.
    return uikit::div()
        .flex()
        .flex_row()
        .w_full()
        .px_(uikit::px(style.inset_x))
        .child(std::move(body));
}

}  // namespace qm
