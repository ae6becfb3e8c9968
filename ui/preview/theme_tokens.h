#pragma once
// The two palettes of twenty named colours every window draws with, and the pure rules around
// them: which texts a palette accepts, which palette a window uses, and when a palette changed.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// A palette colour's key in the document ("textSecondary") and its member.
struct ThemeColorField {
    std::string_view key;
    std::string ThemeTokens::*member;
};

// The twenty colours in declaration order.
inline constexpr std::array<ThemeColorField, kThemeColorCount> kThemeColorFields = {{
    {"background", &ThemeTokens::background},
    {"surface", &ThemeTokens::surface},
    {"secondary", &ThemeTokens::secondary},
    {"tertiary", &ThemeTokens::tertiary},
    {"text", &ThemeTokens::text},
    {"textSecondary", &ThemeTokens::text_secondary},
    {"textMuted", &ThemeTokens::text_muted},
    {"border", &ThemeTokens::border},
    {"borderSecondary", &ThemeTokens::border_secondary},
    {"accent", &ThemeTokens::accent},
    {"pin", &ThemeTokens::pin},
    {"selected", &ThemeTokens::selected},
    {"hover", &ThemeTokens::hover},
    {"tabActive", &ThemeTokens::tab_active},
    {"searchBackground", &ThemeTokens::search_background},
    {"titleActive", &ThemeTokens::title_active},
    {"scrollbarThumb", &ThemeTokens::scrollbar_thumb},
    {"error", &ThemeTokens::error},
    {"neutralActive", &ThemeTokens::neutral_active},
    {"warning", &ThemeTokens::warning},
}};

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
