#pragma once
// Frosted-glass variants of the theme colours: the translucent surface, panel and overlay
// colours windows use while a background picture shows through them. The stronger the
// background blend, the more of the picture shows: a colour keeps k x (1 - 0.85 x blend / 100)
// of its alpha (the overlay's text tint keeps 4 % whatever the blend).
//
// On X11 the blur behind a window is the compositor's business: apply_window_glass_hint sets
// the blur-behind hint (_KDE_NET_WM_BLUR_BEHIND_REGION) while frosted glass is on; where no
// compositor honours it the window shows these colours over its own picture layer unblurred,
// which is the fallback look.

#include <utility>

#include "ui/native/window_background.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/color.h"
#include "uikit/native_window.h"

namespace qm {

// The share of a colour's alpha a frosted colour keeps: k x (1 - 0.85 x blend / 100), in
// 32-bit floats.
float frosted_factor(float k, std::uint8_t blend);

// The theme's surface colour with 0.78 x the factor of its alpha.
uikit::Hsla frosted_surface_color(const ThemeTokens& theme,
                                  const WindowBackgroundSettings& background);
// The theme's surface colour with 0.88 x the factor of its alpha.
uikit::Hsla frosted_panel_color(const ThemeTokens& theme,
                                const WindowBackgroundSettings& background);
// The overlay's two colours: the text colour at 4 % of its alpha, and the border colour with
// 0.28 x the factor of its alpha.
std::pair<uikit::Hsla, uikit::Hsla> frosted_overlay_colors(
    const ThemeTokens& theme, const WindowBackgroundSettings& background);

// Whether the settings ask for frosted glass: the switch is on and a picture is chosen.
bool frosted_glass_wanted(const WindowBackgroundSettings& background);

// Sets the window's blur-behind hint when frosted glass is wanted and removes it otherwise.
// Needs X11 (uikit's error text elsewhere).
uikit::NativeResult apply_window_glass_hint(uikit::NativeWindow& window,
                                            const WindowBackgroundSettings& background);

}  // namespace qm
