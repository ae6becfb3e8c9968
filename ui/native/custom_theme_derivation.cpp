/*
 * Builds a whole palette from two user colours, a background and a foreground, by mixing,
 * compositing and stepping between them and rounding to whole channel values. The entry point
 * checks the mode, parses both colours with white and black as fallbacks, and derives one palette
 * for both themes. The background's relative luminance steers the choices, such as the accent's
 * brightness, the scrollbar's direction and the error colour. Channels stay doubles, possibly
 * negative, until they are clamped and written as hex text.
 */
#include "ui/native/custom_theme_derivation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/text.h"

namespace qm {
namespace {

constexpr CustomThemeColor kDerivedWhite{255, 255, 255, 255};
constexpr CustomThemeColor kDerivedBlack{0, 0, 0, 255};
constexpr CustomThemeColor kDerivedPinGold{255, 210, 76, 255};
constexpr CustomThemeColor kDerivedErrorOnDark{255, 95, 95, 255};
constexpr CustomThemeColor kDerivedErrorOnLight{217, 48, 37, 255};
constexpr CustomThemeColor kDerivedClear{0, 0, 0, 0};

// Halves go toward positive infinity, so -2.5 becomes -2 where std::round would give -3. Negative
// input is possible because parsed channels can be negative.
double round_half_up(double x) {
    const double floor = std::floor(x);
    return x - floor >= 0.5 ? floor + 1 : floor;
}

// `f` is the share of `b`, and alpha is mixed like the other channels. White mixed with black at
// 0.09 gives 255 - 22.95 = 232.05, rounded to 232.
CustomThemeColor mix_rgba(const CustomThemeColor& a, const CustomThemeColor& b, double f) {
    return {round_half_up(a.r + (b.r - a.r) * f), round_half_up(a.g + (b.g - a.g) * f),
            round_half_up(a.b + (b.b - a.b) * f), round_half_up(a.a + (b.a - a.a) * f)};
}

// `over` laid on `under`, each weighted by its own alpha times its weight.
CustomThemeColor composite_rgba(const CustomThemeColor& under, const CustomThemeColor& over,
                                double w_under, double w_over) {
    // A parsed alpha can be negative; clamping it first keeps it from becoming a negative weight
    // that distorts the average.
    const double u = std::clamp(under.a, 0.0, 255.0) * w_under;
    const double o = std::clamp(over.a, 0.0, 255.0) * w_over;
    const double s = u + o;
    // Two fully transparent inputs leave no weight to divide by.
    if (!(s > 0))
        return kDerivedClear;
    return {round_half_up((under.r * u + over.r * o) / s),
            round_half_up((under.g * u + over.g * o) / s),
            round_half_up((under.b * u + over.b * o) / s), round_half_up(s)};
}

// The colour at `amount` of its alpha: a composite over nothing.
CustomThemeColor faded(const CustomThemeColor& color, double amount) {
    // The clear colour has alpha 0, so it adds no weight: the other channels survive and only
    // alpha is scaled. An opaque colour at 0.12 gets alpha 30.6, rounded to 31; a fully
    // transparent one comes back as all zeros.
    return composite_rgba(kDerivedClear, color, 1 - amount, amount);
}

// Undoes the sRGB transfer curve, which is a straight line near zero and a power above it.
// Negative channels take the straight part, so std::pow never sees a negative base.
double linear_channel(double channel) {
    const double x = channel / 255;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
double relative_luminance(const CustomThemeColor& c) {
    return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) +
           0.0722 * linear_channel(c.b);
}

struct HueSaturation {
    double hue = 0;
    double saturation = 0;
};

// The HSV hue (degrees) and saturation of a colour.
HueSaturation hsv_hue_saturation(const CustomThemeColor& c) {
    constexpr double kTolerance = 1e-9;
    const double r = c.r / 255;
    const double g = c.g / 255;
    const double b = c.b / 255;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    // Black has no usable hue, and leaving here avoids the division by `max` below.
    if (max < kTolerance)
        return {};
    const double delta = max - min;
    // A negative channel can push the saturation above 1; derived_accent clamps it before use.
    HueSaturation result{0, delta / max};
    if (delta < kTolerance)
        return result;
    double hue = 0;
    // The largest channel sets the base angle (red 0, green 120, blue 240) and the other two shift
    // it by at most 60 degrees. For (255, 0, 128) that is -128 / 255 * 60 = -30.1, which the wrap
    // below turns into 329.9.
    if (std::abs(max - r) < kTolerance)
        hue = (g - b) / delta * 60;
    else if (std::abs(max - g) < kTolerance)
        hue = (b - r) / delta * 60 + 120;
    else
        hue = (r - g) / delta * 60 + 240;
    if (hue < 0)
        hue += 360;
    else if (hue >= 360)
        hue -= 360;
    result.hue = hue;
    return result;
}

// The accent: the foreground's hue (a blue for a grey foreground), bright enough to stand apart
// from the background.
CustomThemeColor derived_accent(const CustomThemeColor& foreground, double background_luminance) {
    const HueSaturation fg = hsv_hue_saturation(foreground);
    double hue = 217;
    double saturation = 0.58;
    // Below this saturation the foreground counts as grey and the default hue stays. Otherwise its
    // saturation is raised a little within limits: 0.5 becomes 0.62, and a full 1.0 is held at
    // 0.72, or at 0.62 on the darkest backgrounds.
    if (fg.saturation >= 0.14) {
        hue = fg.hue;
        saturation = std::clamp(fg.saturation + 0.12, 0.38, 0.72);
    }
    double value = 0.48;
    if (background_luminance < 0.22) {
        value = 0.78;
        saturation = std::min(saturation, 0.62);
    } else if (background_luminance < 0.45) {
        value = 0.72;
    }
    CustomThemeColor accent = hsv_to_rgba(hue, saturation, value);
    // When the accent's luminance is too near the background's, the value moves once: up on
    // backgrounds below 0.45 (0.78 to 0.96, 0.72 to 0.9), down on the others (0.48 to 0.33). Hue
    // and saturation stay the same.
    if (std::abs(relative_luminance(accent) - background_luminance) < 0.08) {
        const double second = background_luminance < 0.45 ? std::min(value + 0.18, 1.0)
                                                          : std::max(value - 0.15, 0.0);
        accent = hsv_to_rgba(hue, saturation, second);
    }
    return accent;
}

// One step of every channel toward `target` (alpha toward 255).
CustomThemeColor step_toward(const CustomThemeColor& c, double target, double t) {
    return {round_half_up(c.r + (target - c.r) * t), round_half_up(c.g + (target - c.g) * t),
            round_half_up(c.b + (target - c.b) * t), round_half_up(c.a + (255 - c.a) * t)};
}

// Clamping to 0..255 here keeps each channel at two hex digits, which the fixed-width colour text
// depends on.
int color_byte(double channel) {
    return static_cast<int>(std::min(round_half_up(std::clamp(channel, 0.0, 255.0)), 255.0));
}

std::string derived_color_text(const CustomThemeColor& c) {
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", color_byte(c.r), color_byte(c.g),
                       color_byte(c.b), color_byte(c.a));
}

// The view points into the string held by `user_theme`, so it must not outlive that object or a
// change to the entry. A missing key and a value that is not a string both give nullopt, which the
// colour parser answers with its fallback.
std::optional<std::string_view> user_theme_text(const Json& user_theme, std::string_view key) {
    if (!user_theme.is_object())
        return std::nullopt;
    const auto found = user_theme.find(key);
    if (found == user_theme.end() || !found->is_string())
        return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

bool is_custom_mode(const Json& user_theme) {
    const std::string_view mode =
        trim_whitespace_and_bom(user_theme_text(user_theme, "uiThemeMode").value_or(""));
    return mode.size() == 6 && equals_ascii_ci(mode, "custom");
}

ThemeTokens derived_palette(const CustomThemeColor& bg, const CustomThemeColor& fg) {
    const double luminance = relative_luminance(bg);
    // The two thresholds differ on purpose of effect: a luminance from 0.45 to 0.5 is not dark for
    // the scrollbar and error colours, yet still gets the stronger background mix. Mid grey (128,
    // 128, 128) has a luminance of about 0.216 and so counts as dark.
    const bool dark = luminance < 0.45;
    const bool light_enough = luminance > 0.5;
    const double toward = dark ? 255 : 0;

    const CustomThemeColor background = mix_rgba(bg, fg, light_enough ? 0.025 : 0.045);
    const CustomThemeColor secondary = mix_rgba(bg, fg, 0.09);
    const CustomThemeColor tertiary = mix_rgba(bg, fg, 0.18);
    const CustomThemeColor accent = derived_accent(fg, luminance);
    const CustomThemeColor pin = mix_rgba(accent, kDerivedPinGold, 0.38);
    const CustomThemeColor thumb_step = step_toward(bg, toward, dark ? 0.06 : 0.04);

    ThemeTokens palette;
    palette.background = derived_color_text(background);
    // The user's exact background becomes the surface; `background` is the version mixed slightly
    // toward the text colour.
    palette.surface = derived_color_text(bg);
    palette.secondary = derived_color_text(secondary);
    palette.tertiary = derived_color_text(tertiary);
    palette.text = derived_color_text(fg);
    palette.text_secondary = derived_color_text(mix_rgba(fg, bg, 0.3));
    palette.text_muted = derived_color_text(mix_rgba(fg, bg, 0.48));
    palette.border = derived_color_text(mix_rgba(secondary, fg, 0.12));
    palette.border_secondary = derived_color_text(mix_rgba(tertiary, fg, 0.2));
    palette.accent = derived_color_text(accent);
    palette.pin = derived_color_text(pin);
    // These weights add up to 1, so two opaque colours give an opaque result, unlike the faded
    // tokens below, which stay translucent.
    palette.selected = derived_color_text(composite_rgba(bg, accent, 0.88, 0.12));
    palette.hover = derived_color_text(composite_rgba(bg, fg, 1 - 0.07, 0.07));
    palette.tab_active = derived_color_text(faded(accent, 0.12));
    palette.search_background = derived_color_text(faded(secondary, 0.7));
    // The weight 1 - 0.84 (0.16000000000000003), as the palette has always been computed.
    palette.title_active = derived_color_text(faded(tertiary, 1 - 0.84));
    // The thumb is stepped twice with rounding in between: a white background goes 255 to 244.8,
    // rounded to 245, then to 191.1, rounded to 191.
    palette.scrollbar_thumb =
        derived_color_text(step_toward(thumb_step, toward, dark ? 0.35 : 0.22));
    palette.error = derived_color_text(dark ? kDerivedErrorOnDark : kDerivedErrorOnLight);
    palette.neutral_active = derived_color_text(composite_rgba(bg, fg, 0.89, 0.11));
    palette.warning = palette.pin;
    return palette;
}

}  // namespace

CustomThemeColor hsv_to_rgba(double hue, double saturation, double value) {
    // Adding 360 between the two fmod calls brings negative hues into range: -30 becomes 330,
    // which is sector 5.5.
    double sector_hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60;
    if (!std::isfinite(sector_hue))
        sector_hue = 0;  // a hue that is no finite number counts as red
    const double v = std::clamp(value, 0.0, 1.0);
    const double chroma = std::clamp(saturation, 0.0, 1.0) * v;
    // `x` is the middle channel, rising and falling between 0 and `chroma`. Hue 90 is sector 1.5,
    // so `x` is half of `chroma` and lands in red while green takes the full amount.
    const double x = chroma * (1 - std::abs(std::fmod(sector_hue, 2.0) - 1));
    const double m = v - chroma;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (static_cast<int>(std::floor(sector_hue)) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    // Adding `m` lifts all three channels so that the largest equals `v` and the smallest `v -
    // chroma`.
    const auto channel = [m](double c) { return round_half_up(std::clamp(c + m, 0.0, 1.0) * 255); };
    return {channel(r), channel(g), channel(b), 255};
}

DesignTokens derive_custom_theme(const DesignTokens& tokens, const Json& user_theme) {
    DesignTokens derived = tokens;
    if (!is_custom_mode(user_theme))
        return derived;
    const CustomThemeColor bg =
        parse_custom_theme_color(user_theme_text(user_theme, "windowBackground"), kDerivedWhite);
    const CustomThemeColor fg =
        parse_custom_theme_color(user_theme_text(user_theme, "fontForeground"), kDerivedBlack);
    derived.themes.light = derived_palette(bg, fg);
    derived.themes.dark = derived.themes.light;
    return derived;
}

}  // namespace qm
