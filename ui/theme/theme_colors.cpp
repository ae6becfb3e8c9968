/*
 * Turns validated colour texts into numbers, combines them and, for theme tokens, writes text
 * again. The text side works in 0..255 doubles: hex_color_rgba reads, mix_hex_colors and
 * glass_fade compute, and format_hex_rgba rounds, so a colour that is mixed and then faded is
 * rounded to bytes in between. The UI side works in 0..1 floats: theme_color_hsla reads, and
 * blending goes through RGB before returning to HSL. Both readers share parse_hex_u32 and abort
 * when it yields nothing. No state is kept between calls.
 */
#include "ui/theme/theme_colors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/util/color_text.h"

namespace qm {
namespace {

// A colour text that was never validated reached the colour arithmetic.
[[noreturn]] void stop_on_unvalidated_color() {
    std::fputs("validated theme color\n", stderr);
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// The digits as an unsigned 32-bit number: one leading "+" is accepted; an empty text, any
// other character or a value above 32 bits is none.
std::optional<std::uint32_t> parse_hex_u32(std::string_view digits) {
    return parse_color_hex_digits(digits, HexDigitRules{.leading_plus = true, .max_digits = 0});
}

std::uint8_t channel_byte(double value) {
    // Written as a negation so that NaN also ends up as 0; casting NaN to an integer would be
    // undefined.
    if (!(value > 0))
        return 0;
    if (value >= 255)
        return 255;
    return static_cast<std::uint8_t>(std::round(value));
}

// The colour with its alpha faded to e x its share x k (e = 1 - 0.85 x blend / 100), as
// "#RRGGBBAA"; an alpha share that is not a finite number fades to nothing.
std::string glass_fade(std::string_view color, double e, double k) {
    HexComponents c = hex_color_rgba(color);
    const double share = c.a / 255.0;
    // With blend 100, e is 0.15, so an opaque colour at k = 0.72 gets alpha 0.15 x 0.72 x 255 =
    // 27.54, stored as 28 ("1C"). The finite check comes first because clamp would let NaN
    // through.
    c.a = std::isfinite(share) ? std::round(e * std::clamp(share, 0.0, 1.0) * k * 255.0) : 0.0;
    return format_hex_rgba(c);
}

// The largest alpha that still counts as transparent when interpolating: one float epsilon.
constexpr float kTransparentAlpha = 1.1920929e-7f;

float clamp_unit(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

// A colour in RGB with every channel kept within 0..1 (the alpha stays the colour's own).
uikit::Rgba clamped_rgb(uikit::Hsla color) {
    const uikit::Rgba rgb = color.to_rgba();
    return {clamp_unit(rgb.r), clamp_unit(rgb.g), clamp_unit(rgb.b), color.a};
}

}  // namespace

uikit::Hsla rgb_to_hsla(float r, float g, float b, float alpha) {
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float l = (max + min) / 2;
    const float d = max - min;
    float s = 0;
    // At l = 0 or l = 1 one of the divisors below would be zero; black and white keep saturation
    // 0.
    if (l != 0 && l != 1)
        s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
    float h = 0;
    if (d != 0) {
        if (max == r) {
            // fmod keeps the sign of its dividend, so hues between magenta and red come out
            // negative and are moved up one turn. For (1, 0, 0.5) the sector is -0.5, then 5.5,
            // and the hue 0.917.
            float sector = std::fmod((g - b) / d, 6.0f);
            if (sector < 0)
                sector += 6;
            h = sector / 6;
        } else if (max == g) {
            h = ((b - r) / d + 2) / 6;
        } else {
            h = ((r - g) / d + 4) / 6;
        }
    }
    return {h, s, l, alpha};
}

namespace {

float srgb_linear_channel(float c) {
    const float v = clamp_unit(c);
    // Luminance weights apply to linear light, so the sRGB curve is undone first; the clamp keeps
    // pow away from a negative base.
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float color_luminance(uikit::Hsla color) {
    const uikit::Rgba rgb = color.to_rgba();
    return 0.2126f * srgb_linear_channel(rgb.r) + 0.7152f * srgb_linear_channel(rgb.g) +
           0.0722f * srgb_linear_channel(rgb.b);
}

}  // namespace

float contrast_ratio(uikit::Hsla a, uikit::Hsla b) {
    const float la = color_luminance(a);
    const float lb = color_luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

uikit::Hsla legible_color(uikit::Hsla color, uikit::Hsla background, float minimum) {
    if (contrast_ratio(color, background) >= minimum)
        return color;
    // Both ends carry the colour's own alpha, so mixing towards them leaves the alpha as it was.
    const uikit::Hsla black{0, 0, 0, color.a};
    const uikit::Hsla white{0, 0, 1, color.a};
    const uikit::Hsla end =
        contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
    // The contrast grows with the weight towards the end: halve the interval 12 times (a step
    // of 1/4096, below what a channel byte shows).
    float low = 0;
    // high moves only to a weight that passed the test, so the result meets the minimum; if no
    // weight passes, high stays 1 and the end itself is returned.
    float high = 1;
    for (int step = 0; step < 12; ++step) {
        const float mid = (low + high) / 2;
        if (contrast_ratio(blend_hsla_colors(color, end, mid), background) >= minimum)
            high = mid;
        else
            low = mid;
    }
    return blend_hsla_colors(color, end, high);
}

uikit::Hsla theme_color_hsla(std::string_view text) {
    const std::string_view rest = skip_leading_hashes(text);
    const auto value = parse_hex_u32(rest);
    if (!value)
        stop_on_unvalidated_color();
    // Six digits are shifted up to make room for an opaque alpha byte: 1E90FF becomes 1E90FFFF.
    // The length decides, not the value, since leading zeros are valid digits.
    std::uint32_t rgba = rest.size() == 8 ? *value : (*value << 8 | 0xFFu);
    const float r = static_cast<float>(rgba >> 24 & 0xFFu) / 255.0f;
    const float g = static_cast<float>(rgba >> 16 & 0xFFu) / 255.0f;
    const float b = static_cast<float>(rgba >> 8 & 0xFFu) / 255.0f;
    const float a = static_cast<float>(rgba & 0xFFu) / 255.0f;

    return rgb_to_hsla(r, g, b, a);
}

uikit::Rgba theme_color_rgba(std::string_view text) {
    // The return converts from HSL, so the channels make a round trip and may differ from byte /
    // 255 by float rounding.
    return theme_color_hsla(text);
}

HexComponents hex_color_rgba(std::string_view text) {
    // The length is tested before text[1] is read. A second "#" is refused here, whereas
    // theme_color_hsla skips it.
    if (text.size() < 2 || text[0] != '#' || text[1] == '#')
        stop_on_unvalidated_color();
    const auto value = parse_hex_u32(text.substr(1));
    if (!value)
        stop_on_unvalidated_color();
    const std::uint32_t rgba = text.size() == 9 ? *value : (*value << 8 | 0xFFu);
    return {static_cast<double>(rgba >> 24 & 0xFFu), static_cast<double>(rgba >> 16 & 0xFFu),
            static_cast<double>(rgba >> 8 & 0xFFu), static_cast<double>(rgba & 0xFFu)};
}

std::string format_hex_rgba(const HexComponents& color) {
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", channel_byte(color.r), channel_byte(color.g),
                       channel_byte(color.b), channel_byte(color.a));
}

std::string mix_hex_colors(std::string_view first, std::string_view second, double weight) {
    const HexComponents a = hex_color_rgba(first);
    const HexComponents b = hex_color_rgba(second);
    // Each colour counts by weight times alpha, so a transparent one adds no tint: opaque red and
    // fully transparent blue at weight 0.5 give wa = 127.5 and wb = 0, hence "#FF000080", still
    // pure red.
    const double wa = (1 - weight) * a.a;
    const double wb = weight * b.a;
    const double alpha = wa + wb;
    if (alpha <= 0)
        return "#00000000";
    return format_hex_rgba({(a.r * wa + b.r * wb) / alpha, (a.g * wa + b.g * wb) / alpha,
                            (a.b * wa + b.b * wb) / alpha, alpha});
}

ThemeTokens glass_theme_colors(const ThemeTokens& colors, std::uint8_t blend) {
    const double e = 1.0 - 0.85 * static_cast<double>(blend) / 100.0;
    // Starting from a copy keeps the colours not assigned below. The fades read from `colors`, not
    // from `glass`, so none is faded twice; only title_active depends on an earlier assignment.
    ThemeTokens glass = colors;
    glass.background = "#00000000";
    glass.surface = glass_fade(colors.surface, e, 0.72);
    glass.secondary = glass_fade(colors.secondary, e, 0.68);
    glass.tertiary = glass_fade(colors.tertiary, e, 0.60);
    glass.selected = glass_fade(mix_hex_colors(colors.surface, colors.accent, 0.3), e, 0.74);
    glass.hover =
        glass_fade(mix_hex_colors(colors.surface, colors.border_secondary, 0.09), e, 0.76);
    glass.search_background = glass_fade(colors.secondary, e, 0.68);
    glass.tab_active = glass_fade(mix_hex_colors(colors.tertiary, colors.accent, 0.3), e, 0.68);
    glass.title_active = glass.tab_active;
    return glass;
}

uikit::Style entrance_animation_step(uikit::Style style, float progress) {
    // Overwrites opacity and left inset only; progress 0.25 gives opacity 0.25 and an inset of
    // 13.5 px. Progress is not clamped here.
    style.opacity = progress;
    style.inset.left = uikit::px((1 - progress) * kEntranceSlidePx);
    return style;
}

uikit::Hsla blend_hsla_colors(uikit::Hsla a, uikit::Hsla b, float t) {
    const uikit::Rgba ra = clamped_rgb(a);
    const uikit::Rgba rb = clamped_rgb(b);
    const float wa = (1 - t) * a.a;
    const float wb = t * b.a;
    const float total = wa + wb;
    // Avoids dividing by a zero total; the negated form catches NaN as well.
    if (!(total > 0))
        return {0, 0, 0, 0};
    return rgb_to_hsla((wa * ra.r + wb * rb.r) / total, (wa * ra.g + wb * rb.g) / total,
                       (wa * ra.b + wb * rb.b) / total, total);
}

uikit::Hsla lerp_hsla(uikit::Hsla from, uikit::Hsla to, float t) {
    // A clear end borrows the other end's colour, so a fade in or out changes alpha alone. If both
    // ends are clear, neither is altered.
    const bool from_clear = from.a <= kTransparentAlpha;
    const bool to_clear = to.a <= kTransparentAlpha;
    if (from_clear && !to_clear) {
        from = {to.h, to.s, to.l, from.a};
    } else if (to_clear && !from_clear) {
        to = {from.h, from.s, from.l, to.a};
    }
    // From hue 0.9 to 0.1 the difference -0.8 becomes 0.2, passing through red instead of round
    // the whole wheel.
    float dh = to.h - from.h;
    if (dh > 0.5f)
        dh -= 1;
    else if (dh < -0.5f)
        dh += 1;
    const float turned = from.h + t * dh;
    // Brings the hue back into one turn. trunc keeps the sign, so a step below zero such as -0.05
    // still needs the 1 added below, giving 0.95.
    float hue = turned - std::trunc(turned);
    if (hue < 0)
        hue += 1;
    return {hue, from.s + t * (to.s - from.s), from.l + t * (to.l - from.l),
            from.a + t * (to.a - from.a)};
}

}  // namespace qm
