/*
 * Builds one bordered text box for both buttons and chips, then adds the pointing-hand cursor and
 * hover background unless the button is disabled. A change to the shared box therefore reaches
 * every button and chip.
 */
#include "ui/widgets/theme_button.h"

#include <utility>

#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm::widgets {
namespace {

uikit::Div theme_button_box(std::string id, std::string label, const ThemeTokens& palette) {
    using namespace uikit;
    Div box = div();
    box.id(element_id(std::move(id)))
        .flex()
        .flex_none()
        .items_center()
        .rounded(kThemeButtonRadius)
        .py(px(kThemeButtonPaddingY))
        .px_(px(kThemeButtonPaddingX))
        .border(1.0f)
        .border_color(theme_color_hsla(palette.border_secondary))
        .text_size(px(kThemeButtonTextSize))
        .child(text(std::move(label)));
    return box;
}

uikit::Div with_enabled_look(uikit::Div box, const ThemeTokens& palette) {
    using namespace uikit;
    // Converted up front and captured by value, so the hover callback holds no reference to the
    // palette, which may be gone by the time it runs.
    const Rgba hover = theme_color_hsla(palette.hover);
    box.cursor(CursorStyle::PointingHand).hover([hover](Style& s) {
        s.background = solid_background(hover);
    });
    return box;
}

}  // namespace

uikit::Div theme_button(std::string id, std::string label, bool enabled,
                        const ThemeTokens& palette) {
    uikit::Div box = theme_button_box(std::move(id), std::move(label), palette);
    if (!enabled) {
        // Returning here skips the cursor and hover background, so opacity is all that sets a
        // disabled box apart.
        box.opacity(kThemeButtonDisabledOpacity);
        return box;
    }
    return with_enabled_look(std::move(box), palette);
}

uikit::Div theme_chip(std::string id, std::string label, const ThemeTokens& palette) {
    return with_enabled_look(theme_button_box(std::move(id), std::move(label), palette), palette);
}

}  // namespace qm::widgets
