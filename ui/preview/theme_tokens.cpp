/*
 * Checks palettes, picks the one a window draws with and compares them. The field list
 * kThemeColorFields drives both the validity check and the equality test, so a colour missing from
 * that list would escape both. The theme mode and the system flag are first reduced to one dark
 * flag, which the selection and the change test then take as input.
 */
#include "ui/preview/theme_tokens.h"

#include "core/util/color_text.h"
#include "core/util/text.h"

namespace qm {
namespace {

bool palette_colors_valid(const ThemeTokens& palette) {
    for (const auto& field : kThemeColorFields) {
        if (!is_theme_color_text(palette.*field.member)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool theme_tokens_equal(const ThemeTokens& a, const ThemeTokens& b) {
    for (const auto& field : kThemeColorFields) {
        if (a.*field.member != b.*field.member) {
            return false;
        }
    }
    return true;
}

bool is_theme_color_text(std::string_view text) {
    const auto color = parse_hash_hex_color(text);
    // A colour that parses but carries alpha is refused, so "#112233" passes and "#11223344" does
    // not.
    return color && !color->has_alpha;
}

bool theme_colors_valid(const ThemeVariants& themes) {
    return palette_colors_valid(themes.light) && palette_colors_valid(themes.dark);
}

bool uses_dark_palette(std::optional<std::string_view> theme_mode, bool system_appearance_dark) {
    const std::string mode = ascii_lower(theme_mode.value_or("auto"));
    if (mode == "dark") {
        return true;
    }
    if (mode == "light") {
        return false;
    }
    return system_appearance_dark;
}

const ThemeTokens& active_palette(const ThemeVariants& themes, bool dark) {
    // The result refers into `themes`, which must outlive it.
    return dark ? themes.dark : themes.light;
}

bool palette_change_needed(const ThemeVariants& current, bool current_dark,
                           const ThemeVariants& next, bool next_dark) {
    if (current_dark != next_dark) {
        return true;
    }
    return !theme_tokens_equal(active_palette(current, current_dark),
                               active_palette(next, next_dark));
}

}  // namespace qm
