/*
 * Builds the styled pieces of a confirmation card, each a separate element that the caller nests
 * and wires up. Colours are read from the palette during the call, so an element built earlier
 * keeps its old colours after a theme change until it is built again. No click handler is attached
 * here.
 */
#include "ui/widgets/dialog_card.h"

#include <utility>

#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {

// Full width with a cap: a 300 px wide parent gives a 300 px card, a 600 px one gives 420.
uikit::Div dialog_card(const ThemeTokens& palette, std::string id) {
    const uikit::Rgba shadow = uikit::rgba(0x0000001A);
    return uikit::div()
        .id(std::move(id))
        .flex()
        .flex_col()
        .w_full()
        .max_w(uikit::px(420))
        .border(1.0f)
        .border_color(theme_color_hsla(palette.border))
        .rounded(8.0f)
        .bg(theme_color_hsla(palette.secondary))
        .p(uikit::px(14))
        .gap(uikit::px(10))
        .shadow({uikit::BoxShadow{shadow, {0, 4}, 6, -1}, uikit::BoxShadow{shadow, {0, 2}, 4, -2}});
}

uikit::Div dialog_title(std::string id, std::string title) {
    return uikit::div()
        .id(std::move(id))
        .font_weight(uikit::FontWeight::Medium)
        .child(uikit::text(std::move(title)));
}

uikit::Div dialog_description(const ThemeTokens& palette, const TypographyTokens& type,
                              std::string id, std::string description) {
    return uikit::div()
        .id(std::move(id))
        .text_size(type.small_font_size)
        .text_color(theme_color_hsla(palette.text_secondary))
        .child(uikit::text(std::move(description)));
}

uikit::Div dialog_button(const ThemeTokens& palette, std::string id, std::string label,
                         bool danger) {
    // Converted up front and captured by value, because the hover callback can run after the
    // palette reference has ended.
    const uikit::Rgba hover = theme_color_hsla(palette.hover);
    // Only the label's colour depends on danger; border, background and hover are the same for
    // both kinds.
    return uikit::div()
        .id(std::move(id))
        .pt(uikit::px(5))
        .pb(uikit::px(5))
        .pl(uikit::px(9))
        .pr(uikit::px(9))
        .rounded(5.0f)
        .border(1.0f)
        .border_color(theme_color_hsla(palette.border_secondary))
        .bg(theme_color_hsla(palette.tertiary))
        .hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); })
        .text_color(theme_color_hsla(danger ? palette.error : palette.text))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(uikit::text(std::move(label)));
}

}  // namespace qm
