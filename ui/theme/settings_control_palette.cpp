#include "ui/theme/settings_control_palette.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/theme/settings_colors.h"

namespace qm {
namespace {

constexpr double kOpaque = 255;

bool is_opaque(const HexComponents& color) {
    return color.a == kOpaque;
}

// A theme colour text as components on the 0..255 scale (alpha too).
HexComponents theme_components(std::string_view text) {
    const ThemeRgba c = parse_theme_color(text);
    return HexComponents{c.r, c.g, c.b, static_cast<double>(c.a) * kOpaque};
}

// The colour with its alpha multiplied by `k`, fractions kept.
HexComponents faded(HexComponents color, double k) {
    color.a *= k;
    return color;
}

// The colour with its alpha byte multiplied by `k` and made whole again (halves away from zero,
// at most 255): the frosted overlay and panel colours of a translucent window.
HexComponents faded_to_byte(HexComponents color, double k) {
    const double share = std::clamp(color.a / kOpaque, 0.0, 1.0);
    color.a = std::min(std::round(share * k * kOpaque), kOpaque);
    return color;
}

}  // namespace

uikit::Hsla SettingsControlPalette::hsla(std::size_t index) const {
    const HexComponents& c = colors.at(index);
    return rgb_to_hsla(static_cast<float>(c.r / kOpaque), static_cast<float>(c.g / kOpaque),
                       static_cast<float>(c.b / kOpaque), static_cast<float>(c.a / kOpaque));
}

uikit::Rgba SettingsControlPalette::rgba(std::size_t index) const {
    const HexComponents& c = colors.at(index);
    return uikit::Rgba{static_cast<float>(c.r / kOpaque), static_cast<float>(c.g / kOpaque),
                       static_cast<float>(c.b / kOpaque), static_cast<float>(c.a / kOpaque)};
}

HexComponents mix_control_colors(const HexComponents& first, const HexComponents& second,
                                 double weight) {
    const double wa = (1 - weight) * first.a / kOpaque;
    const double wb = weight * second.a / kOpaque;
    const double total = wa + wb;
    if (!(total > 0))
        return HexComponents{};
    HexComponents mixed{(first.r * wa + second.r * wb) / total,
                        (first.g * wa + second.g * wb) / total,
                        (first.b * wa + second.b * wb) / total, total * kOpaque};
    if (is_opaque(first) && is_opaque(second)) {
        mixed.r = std::round(mixed.r);
        mixed.g = std::round(mixed.g);
        mixed.b = std::round(mixed.b);
        mixed.a = kOpaque;
    }
    return mixed;
}

SettingsControlPalette derive_settings_control_palette(const ThemeTokens& palette) {
    const HexComponents background = hex_color_rgba(palette.background);
    const HexComponents surface = hex_color_rgba(palette.surface);
    const HexComponents border = hex_color_rgba(palette.border);
    const HexComponents border_secondary = hex_color_rgba(palette.border_secondary);
    const HexComponents secondary = hex_color_rgba(palette.secondary);
    const HexComponents accent = hex_color_rgba(palette.accent);
    const HexComponents muted = hex_color_rgba(palette.text_muted);

    const HexComponents field_border = mix_control_colors(background, border, 0.75);
    const HexComponents control_border = mix_control_colors(border, border_secondary, 0.2);
    HexComponents faint_secondary = secondary;
    faint_secondary.a *= 0.4;

    SettingsControlPalette out;
    out.colors = {
        background,
        surface,
        mix_control_colors(background, surface, 0.65),
        field_border,
        surface,
        field_border,
        mix_control_colors(border, surface, 0.45),
        surface,
        control_border,
        secondary,
        mix_control_colors(control_border, accent, 0.3),
        accent,
        mix_control_colors(surface, accent, 0.1),
        mix_control_colors(control_border, accent, 0.6),
        muted,
        faint_secondary,
    };
    return out;
}

SettingsControlPalette derive_translucent_control_palette(const ThemeTokens& tokens,
                                                          const ThemeTokens& translucent,
                                                          std::uint8_t blend) {
    const float fade = 1.0f - 0.85f * static_cast<float>(blend) / 100.0f;
    const double f = fade;
    const HexComponents background = theme_components(tokens.background);
    const HexComponents text = theme_components(tokens.text);
    const HexComponents surface = theme_components(tokens.surface);
    const HexComponents border = theme_components(tokens.border);
    const HexComponents border_secondary = theme_components(tokens.border_secondary);
    const HexComponents accent = theme_components(tokens.accent);
    const HexComponents faded_secondary_border = faded(border_secondary, 0.65);

    SettingsControlPalette out;
    out.colors = {
        faded(background, 0),
        faded_to_byte(text, 0.04),
        faded(text, 0.035),
        faded_to_byte(border, 0.28 * f),
        faded_to_byte(surface, 0.88 * f),
        faded(border, 0.75),
        faded(border, 0.32 * f),
        theme_components(translucent.secondary),
        faded_secondary_border,
        theme_components(translucent.tertiary),
        border_secondary,
        accent,
        theme_components(translucent.tab_active),
        mix_control_colors(faded_secondary_border, accent, 0.6),
        theme_components(tokens.text_muted),
        faded(text, 0.08),
    };
    return out;
}

TranslucentPalettePair derive_translucent_palette_pair(const ThemeTokens& light_tokens,
                                                       const ThemeTokens& light_translucent,
                                                       const ThemeTokens& dark_tokens,
                                                       const ThemeTokens& dark_translucent,
                                                       std::uint8_t blend) {
    return TranslucentPalettePair{
        derive_translucent_control_palette(light_tokens, light_translucent, blend),
        derive_translucent_control_palette(dark_tokens, dark_translucent, blend), true};
}

SettingsControlPalette settings_palette_for(const TranslucentPalettePair* pair, bool dark,
                                            const ThemeTokens& current) {
    if (pair != nullptr && pair->present)
        return dark ? pair->dark : pair->light;
    return derive_settings_control_palette(current);
}

}  // namespace qm
