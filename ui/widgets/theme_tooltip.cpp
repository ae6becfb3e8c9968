/*
 * Makes a tooltip look from the palette's swapped text and surface colours, and hangs a tooltip
 * with a given look on an element passed through by value.
 */
#include "ui/widgets/theme_tooltip.h"

#include <utility>

#include "ui/theme/theme_colors.h"

namespace qm::widgets {

TooltipLook theme_tooltip_look(const ThemeTokens& palette) {
    TooltipLook look;
    look.background = theme_color_hsla(palette.text);
    look.text = theme_color_hsla(palette.surface);
    return look;
}

uikit::Div attach_theme_tooltip(uikit::Div element, const TooltipLook& look, std::string text) {
    element.tooltip(themed_tooltip(std::move(text), look));
    return element;
}

}  // namespace qm::widgets
