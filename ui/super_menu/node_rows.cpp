#include "ui/super_menu/node_rows.h"

#include <string>

#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

const ThemeTokens& builder_theme(const SuperMenuView& view) {
    return view.dark_mode ? view.tokens.themes.dark : view.tokens.themes.light;
}

uikit::Div card_frame(const SuperMenuView& view, uikit::Div card) {
    const ThemeTokens& theme = builder_theme(view);
    return std::move(card)
        .flex()
        .flex_col()
        .rounded(12)
        .border(1)
        .border_color(theme_color_rgba(theme.border))
        .bg(theme_color_rgba(theme.surface));
}

uikit::Div pill_frame(const SuperMenuView& view, uikit::Div button, std::string_view label) {
    const ThemeTokens& theme = builder_theme(view);
    const uikit::Rgba hover = theme_color_rgba(theme.hover);
    return std::move(button)
        .flex()
        .flex_row()
        .items_center()
        .justify_center()
        .cursor(uikit::CursorStyle::PointingHand)
        .rounded(7)
        .py(uikit::px(5))
        .px_(uikit::px(10))
        .gap(uikit::px(6))
        .border(1)
        .border_color(theme_color_rgba(theme.border))
        .bg(theme_color_rgba(theme.secondary))
        .hover([hover](uikit::Style& style) { style.background = uikit::solid_background(hover); })
        .child(uikit::text(std::string(label)));
}

}  // namespace

uikit::AnyElement render_node_row(SuperMenuView&, uikit::Context<SuperMenuView>&, std::size_t,
                                  std::size_t, const Json&, float) {
    return uikit::div();
}

std::optional<uikit::AnyElement> super_menu_icon(const SuperMenuView&, std::string_view, float) {
    return std::nullopt;
}

uikit::Div super_menu_card(const SuperMenuView& view, std::string_view id) {
    return card_frame(view, uikit::div().id(std::string(id)));
}

uikit::Div super_menu_indexed_card(const SuperMenuView& view, std::string_view name,
                                   std::size_t index) {
    return card_frame(view, uikit::div().id(std::string(name), index));
}

uikit::Div super_menu_pill_button(const SuperMenuView& view, std::string_view id,
                                  std::string_view label) {
    return pill_frame(view, uikit::div().id(std::string(id)), label);
}

uikit::Div super_menu_indexed_pill_button(const SuperMenuView& view, std::string_view name,
                                          std::size_t index, std::string_view label) {
    return pill_frame(view, uikit::div().id(std::string(name), index), label);
}

}  // namespace qm
