#include "ui/theme/settings_control_palette.h"

#include <cmath>

namespace qm {
namespace {

constexpr double kOpaque = 255;

bool is_opaque(const HexComponents& color) {
    return color.a == kOpaque;
}

}  // namespace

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

}  // namespace qm
