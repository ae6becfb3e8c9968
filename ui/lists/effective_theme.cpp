#include "ui/lists/effective_theme.h"

#include "ui/native/window_glass.h"
#include "ui/theme/theme_colors.h"

namespace qm {

EffectiveTheme resolve_effective_theme(const DesignTokens& tokens, const ThemeInputs& inputs) {
    EffectiveTheme theme{tokens, inputs.dark};
    if (inputs.frosted_backdrop) {
        theme.tokens.themes.light = glass_theme_colors(tokens.themes.light, inputs.backdrop_blend);
        theme.tokens.themes.dark = glass_theme_colors(tokens.themes.dark, inputs.backdrop_blend);
    }
    return theme;
}

uikit::Hsla floating_card_color(const ThemeTokens& palette, const ThemeInputs& inputs) {
    if (!inputs.frosted_backdrop)
        return theme_color_hsla(palette.surface);
    WindowBackgroundSettings backdrop;
    backdrop.blend = inputs.backdrop_blend;
    return frosted_panel_color(palette, backdrop);
}

}  // namespace qm
