#include "ui/theme/settings_colors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/util/color_text.h"
#include "core/util/text.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

// A theme colour text that was never validated reached the colour arithmetic.
[[noreturn]] void stop_on_unvalidated_theme_color() {
    std::fputs("validated theme color\n", stderr);
    std::fflush(stderr);
    std::abort();
}

// A 0..1 share as a byte: halves away from zero, clamped to 0..255, NaN as 0.
std::uint8_t unit_to_byte(float unit) {
    const float scaled = std::round(unit * 255.0f);
    if (!(scaled > 0))
        return 0;
    if (scaled >= 255)
        return 255;
    return static_cast<std::uint8_t>(scaled);
}

}  // namespace

std::optional<ArgbColor> parse_argb_hex(std::string_view text) {
    const std::optional<HashHexColor> color = parse_hash_hex_color(trim_unicode(text));
    if (!color)
        return std::nullopt;
    const std::uint32_t n = color->value;
    const auto byte = [n](int shift) { return static_cast<std::uint8_t>(n >> shift & 0xFFu); };
    return ArgbColor{color->has_alpha ? byte(24) : std::uint8_t{0xFF}, byte(16), byte(8), byte(0)};
}

std::string format_argb_hex(ArgbColor color) {
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", color.a, color.r, color.g, color.b);
}

std::string normalized_argb_hex_text(std::string_view text) {
    const std::optional<ArgbColor> color = parse_argb_hex(text);
    return color ? format_argb_hex(*color) : std::string(text);
}

ArgbColor hsva_to_argb(HsvaColor color) {
    const float sector = color.h / 60.0f;
    const float floored = std::floor(sector);
    // A hue that is not a number (or far out of range) takes the last sextant.
    const int i = std::isfinite(floored) && std::abs(floored) < 16 ? static_cast<int>(floored) : 5;
    float f = sector - 2.0f * std::trunc(sector / 2.0f);
    if (f < 0)
        f += 2.0f;
    const float c = color.v * color.s;
    const float x = c * (1.0f - std::abs(f - 1.0f));
    const float m = color.v - c;
    float r = 0;
    float g = 0;
    float b = 0;
    switch (i) {
        case 0:
            r = c, g = x, b = 0;
            break;
        case 1:
            r = x, g = c, b = 0;
            break;
        case 2:
            r = 0, g = c, b = x;
            break;
        case 3:
            r = 0, g = x, b = c;
            break;
        case 4:
            r = x, g = 0, b = c;
            break;
        default:
            r = c, g = 0, b = x;
            break;
    }
    return ArgbColor{unit_to_byte(color.a), unit_to_byte(r + m), unit_to_byte(g + m),
                     unit_to_byte(b + m)};
}

HsvaColor argb_to_hsva(ArgbColor color, const HsvaColor& previous, bool keep_alpha) {
    const float r = static_cast<float>(color.r) / 255.0f;
    const float g = static_cast<float>(color.g) / 255.0f;
    const float b = static_cast<float>(color.b) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float d = max - min;
    float hue = previous.h;
    if (d > kColorEpsilon) {
        float sector = 0;
        if (max == r) {
            sector = std::fmod((g - b) / d, 6.0f);
            if (sector < 0)
                sector += 6.0f;
        } else if (max == g) {
            sector = (b - r) / d + 2.0f;
        } else {
            sector = (r - g) / d + 4.0f;
        }
        hue = sector * 60.0f;
    }
    hue = std::isnan(hue) ? 0.0f : std::clamp(hue, 0.0f, kMaxStoredHue);
    const float saturation = max <= kColorEpsilon ? 0.0f : d / max;
    const float alpha = keep_alpha ? previous.a : static_cast<float>(color.a) / 255.0f;
    return HsvaColor{hue, saturation, max, alpha};
}

uikit::Hsla argb_to_hsla(ArgbColor color) {
    return rgb_to_hsla(static_cast<float>(color.r) / 255.0f, static_cast<float>(color.g) / 255.0f,
                       static_cast<float>(color.b) / 255.0f, static_cast<float>(color.a) / 255.0f);
}

ThemeRgba parse_theme_color(std::string_view text) {
    const std::optional<HashHexColor> color = parse_hash_hex_color(trim_unicode(text));
    if (!color)
        stop_on_unvalidated_theme_color();
    const std::uint32_t n = color->has_alpha ? color->value : (color->value << 8 | 0xFFu);
    const auto channel = [n](int shift) { return static_cast<float>(n >> shift & 0xFFu); };
    return ThemeRgba{channel(24), channel(16), channel(8), channel(0) / 255.0f};
}

}  // namespace qm
