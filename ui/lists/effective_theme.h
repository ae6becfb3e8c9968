#pragma once
// The colours of the history view's controls: the view's design tokens, with both palettes made
// frosted (transparent window background, translucent surfaces) while the window's frosted
// backdrop is on, and the palette a control takes for the dark-mode flag.

#include <cstdint>

#include "ui/preview/design_tokens.h"
#include "uikit/color.h"

namespace qm {

// The view state the theme depends on.
struct ThemeInputs {
    bool dark = false;
    bool frosted_backdrop = false;
    std::uint8_t backdrop_blend = 0;  // percent, 0..100
};

struct EffectiveTheme {
    DesignTokens tokens;  // a copy, palettes replaced while frosted
    bool dark = false;

    // The light palette, or the dark one while the dark-mode flag is on.
    const ThemeTokens& palette() const { return dark ? tokens.themes.dark : tokens.themes.light; }
};

// A fresh copy of the tokens; with the frosted backdrop on, both palettes pass
// glass_theme_colors (ui/theme/theme_colors.h) with the blend.
EffectiveTheme resolve_effective_theme(const DesignTokens& tokens, const ThemeInputs& inputs);

// The background of a card floating over the list (the filter panel): the palette's surface,
// with the frosted backdrop on its alpha scaled by 0.88 x (1 - 0.85 x blend / 100).
uikit::Hsla floating_card_color(const ThemeTokens& palette, const ThemeInputs& inputs);

}  // namespace qm
