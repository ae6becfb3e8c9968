#pragma once
// The two palettes of twenty named colours every window draws with, and the pure rules around
// them: which texts a palette accepts, which palette a window uses, and when a palette changed.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json_mapping.h"

namespace qm {

// One palette: twenty "#RRGGBB" texts (derived palettes may carry "#RRGGBBAA"), in this order.
struct ThemeTokens {
    std::string background;
    std::string surface;
    std::string secondary;
    std::string tertiary;
    std::string text;
    std::string text_secondary;
    std::string text_muted;
    std::string border;
    std::string border_secondary;
    std::string accent;
    std::string pin;
    std::string selected;
    std::string hover;
    std::string tab_active;
    std::string search_background;
    std::string title_active;
    std::string scrollbar_thumb;
    std::string error;
    std::string neutral_active;
    std::string warning;

    bool operator==(const ThemeTokens&) const = default;
};

// The light and the dark palette of the design tokens.
struct ThemeVariants {
    ThemeTokens light;
    ThemeTokens dark;

    bool operator==(const ThemeVariants&) const = default;
};

inline constexpr std::size_t kThemeColorCount = 20;

// The twenty colours in declaration order, every one required.
inline constexpr auto kThemeColorFields = record_json::all_required(std::array{
    record_json::field("background", &ThemeTokens::background),
    record_json::field("surface", &ThemeTokens::surface),
    record_json::field("secondary", &ThemeTokens::secondary),
    record_json::field("tertiary", &ThemeTokens::tertiary),
    record_json::field("text", &ThemeTokens::text),
    record_json::field("textSecondary", &ThemeTokens::text_secondary),
    record_json::field("textMuted", &ThemeTokens::text_muted),
    record_json::field("border", &ThemeTokens::border),
    record_json::field("borderSecondary", &ThemeTokens::border_secondary),
    record_json::field("accent", &ThemeTokens::accent),
    record_json::field("pin", &ThemeTokens::pin),
    record_json::field("selected", &ThemeTokens::selected),
    record_json::field("hover", &ThemeTokens::hover),
    record_json::field("tabActive", &ThemeTokens::tab_active),
    record_json::field("searchBackground", &ThemeTokens::search_background),
    record_json::field("titleActive", &ThemeTokens::title_active),
    record_json::field("scrollbarThumb", &ThemeTokens::scrollbar_thumb),
    record_json::field("error", &ThemeTokens::error),
    record_json::field("neutralActive", &ThemeTokens::neutral_active),
    record_json::field("warning", &ThemeTokens::warning),
});
static_assert(kThemeColorFields.size() == kThemeColorCount);

// True when all twenty texts are equal byte for byte (letter case matters).
bool theme_tokens_equal(const ThemeTokens& a, const ThemeTokens& b);

// True for exactly "#" followed by six hexadecimal digits of either case.
bool is_theme_color_text(std::string_view text);

// True when every colour of both palettes is a "#RRGGBB" text (light first, then dark).
bool theme_colors_valid(const ThemeVariants& themes);

// Whether the window draws with the dark palette: the clip settings' theme mode (absent or not
// a text counts as "auto") compared after ASCII lower-casing; "dark" and "light" decide alone,
// anything else follows the system appearance of the window.
bool uses_dark_palette(std::optional<std::string_view> theme_mode, bool system_appearance_dark);

// The palette the dark flag selects.
const ThemeTokens& active_palette(const ThemeVariants& themes, bool dark);

// Whether a view holding `current` tokens and flag must take `next` ones: the flag changed, or
// the palette it selects differs. A change confined to the inactive palette does not count.
bool palette_change_needed(const ThemeVariants& current, bool current_dark,
                           const ThemeVariants& next, bool next_dark);

}  // namespace qm
