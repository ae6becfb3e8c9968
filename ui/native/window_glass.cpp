#include "ui/native/window_glass.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

// The colour with its alpha byte replaced by round(255 x alpha share x factor).
uikit::Hsla with_alpha_share(const std::string& color, float factor) {
    HexComponents c = hex_color_rgba(color);
    const double share = c.a / 255.0;
    c.a = std::isfinite(share) ? std::round(255.0 * std::clamp(share, 0.0, 1.0) * factor) : 0.0;
    return theme_color_hsla(format_hex_rgba(c));
}

}  // namespace

float frosted_factor(float k, std::uint8_t blend) {
    return k * (1.0f - 0.85f * static_cast<float>(blend) / 100.0f);
}

uikit::Hsla frosted_surface_color(const ThemeTokens& theme,
                                  const WindowBackgroundSettings& background) {
    return with_alpha_share(theme.surface, frosted_factor(0.78f, background.blend));
}

uikit::Hsla frosted_panel_color(const ThemeTokens& theme,
                                const WindowBackgroundSettings& background) {
    return with_alpha_share(theme.surface, frosted_factor(0.88f, background.blend));
}

std::pair<uikit::Hsla, uikit::Hsla> frosted_overlay_colors(
    const ThemeTokens& theme, const WindowBackgroundSettings& background) {
    HexComponents text = hex_color_rgba(theme.text);
    text.a = std::round(text.a * 0.04);
    return {theme_color_hsla(format_hex_rgba(text)),
            with_alpha_share(theme.border, frosted_factor(0.28f, background.blend))};
}

bool frosted_glass_wanted(const WindowBackgroundSettings& background) {
    return background.frosted_glass && !background.image.empty();
}

uikit::NativeResult apply_window_glass_hint(uikit::NativeWindow& window,
                                            const WindowBackgroundSettings& background) {
    return window.set_blur_behind(frosted_glass_wanted(background));
}

}  // namespace qm
