#include "ui/widgets/list_row.h"

#include <utility>

namespace qm {

ListRowStyle list_row_style(const ThemeTokens& palette, const LayoutTokens& layout) {
    return ListRowStyle{uikit::parse_hex_color(palette.hover).value_or(uikit::kTransparent),
                        uikit::parse_hex_color(palette.selected).value_or(uikit::kTransparent),
                        layout.row_inset_x, layout.row_radius};
}

uikit::Div list_row(uikit::ElementId id, const ListRowStyle& style, bool selected) {
    uikit::Div row = uikit::div()
                         .id(std::move(id))
                         .flex()
                         .flex_row()
                         .items_center()
                         .mx(uikit::px(style.inset_x))
                         .rounded(style.radius)
                         .cursor(uikit::CursorStyle::PointingHand);
    if (selected) {
        row.bg(style.selected);
    } else {
        const uikit::Rgba hover = style.hover;
        row.hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    }
    return row;
}

}  // namespace qm
