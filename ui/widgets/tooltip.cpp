/*
 * Turns palette and layout tokens into a tooltip look, and a look with a text into a builder that
 * makes the box when called.
 */
#include "ui/widgets/tooltip.h"

#include <utility>

#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {

TooltipLook tooltip_look(const ThemeTokens& palette, const LayoutTokens& layout) {
    TooltipLook look;
    look.background = theme_color_hsla(palette.text);
    look.text = theme_color_hsla(palette.surface);
    // The vertical padding and font size are not taken from the layout and keep TooltipLook's
    // defaults.
    look.padding_x = layout.chip_padding_x;
    look.radius = layout.chip_radius;
    return look;
}

uikit::TooltipBuilder themed_tooltip(std::string text, TooltipLook look) {
    // The closure owns its text and look and never moves them out, so repeated calls build the
    // same box.
    return [text = std::move(text), look](uikit::Window&, uikit::App&) -> uikit::AnyElement {
        using namespace uikit;
        return div()
            .id("tooltip")
            .px_(px(look.padding_x))
            .py(px(look.padding_y))
            .rounded(look.radius)
            .bg(look.background)
            .text_color(look.text)
            .text_size(px(look.font_size))
            .whitespace_nowrap()
            .child(uikit::text(text));
    };
}

}  // namespace qm
