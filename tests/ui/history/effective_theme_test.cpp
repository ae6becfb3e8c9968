// The effective theme of the history view: the design tokens as they are while the frosted
// backdrop is off, both palettes turned into glass colours while it is on, the palette of the
// dark-mode flag, and the colour of a card floating over the list.
#include "ui/lists/effective_theme.h"

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

// A palette whose mixes stay clear of rounding halves, so the expected texts are exact.
ThemeTokens sample_palette() {
    ThemeTokens palette;
    palette.background = "#F5F7FB";
    palette.surface = "#C8C8C8";
    palette.secondary = "#F0F0F0";
    palette.tertiary = "#A0A0A0";
    palette.text = "#101010";
    palette.text_secondary = "#202020";
    palette.text_muted = "#303030";
    palette.border = "#404040";
    palette.border_secondary = "#6E6E6E";
    palette.accent = "#0064C8";
    palette.pin = "#FF8800";
    palette.selected = "#111111";
    palette.hover = "#222222";
    palette.tab_active = "#333333";
    palette.search_background = "#444444";
    palette.title_active = "#555555";
    palette.scrollbar_thumb = "#666666";
    palette.error = "#E00000";
    palette.neutral_active = "#E4E6EB";
    palette.warning = "#FFCC00";
    return palette;
}

DesignTokens document_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens.value_or(DesignTokens{});
}

TEST(GlassThemeColors, FadesTheSurfacesAndClearsTheBackground) {
    const ThemeTokens input = sample_palette();
    struct Case {
        std::uint8_t blend;
        const char* surface;
        const char* secondary;
        const char* tertiary;
        const char* selected;
        const char* hover;
        const char* tab_active;
    };
    const Case cases[] = {
        // e = 1: surface 0.72 x 255 = 183.6, selected mixes 30 % accent into the surface, ...
        {0, "#C8C8C8B8", "#F0F0F0AD", "#A0A0A099", "#8CAAC8BD", "#C0C0C0C2", "#708EACAD"},
        // e = 0.575
        {50, "#C8C8C86A", "#F0F0F064", "#A0A0A058", "#8CAAC86D", "#C0C0C06F", "#708EAC64"},
        // e = 0.15: surface 0.15 x 0.72 x 255 = 27.54
        {100, "#C8C8C81C", "#F0F0F01A", "#A0A0A017", "#8CAAC81C", "#C0C0C01D", "#708EAC1A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.blend));
        const ThemeTokens glass = glass_theme_colors(input, c.blend);
        EXPECT_EQ(glass.background, "#00000000");
        EXPECT_EQ(glass.surface, c.surface);
        EXPECT_EQ(glass.secondary, c.secondary);
        EXPECT_EQ(glass.search_background, c.secondary);
        EXPECT_EQ(glass.tertiary, c.tertiary);
        EXPECT_EQ(glass.selected, c.selected);
        EXPECT_EQ(glass.hover, c.hover);
        EXPECT_EQ(glass.tab_active, c.tab_active);
        EXPECT_EQ(glass.title_active, c.tab_active);

        // Every other colour keeps its input value.
        ThemeTokens rest = glass;
        rest.background = input.background;
        rest.surface = input.surface;
        rest.secondary = input.secondary;
        rest.tertiary = input.tertiary;
        rest.selected = input.selected;
        rest.hover = input.hover;
        rest.tab_active = input.tab_active;
        rest.search_background = input.search_background;
        rest.title_active = input.title_active;
        EXPECT_EQ(rest, input);
    }
}

TEST(GlassThemeColors, KeepsTheShareOfATranslucentColourAndReadsBothLetterCases) {
    ThemeTokens input = sample_palette();
    input.surface = "#c8c8c880";  // half alpha: 128 x 0.72 = 92.16
    input.secondary = "#f0f0f0";
    const ThemeTokens glass = glass_theme_colors(input, 0);
    EXPECT_EQ(glass.surface, "#C8C8C85C");
    EXPECT_EQ(glass.secondary, "#F0F0F0AD");
    // The mixes weigh the translucent surface by its alpha, so the accent's share grows:
    // 30 % accent against 70 % of a half-transparent grey, then faded by 0.74.
    EXPECT_EQ(glass.selected, "#6C9AC87B");
}

TEST(EffectiveTheme, WithoutTheBackdropIsACopyOfTheTokens) {
    const DesignTokens tokens = document_tokens();
    const EffectiveTheme light = resolve_effective_theme(tokens, {false, false, 70});
    EXPECT_EQ(light.tokens, tokens);
    EXPECT_FALSE(light.dark);
    EXPECT_EQ(light.palette(), tokens.themes.light);
    const EffectiveTheme dark = resolve_effective_theme(tokens, {true, false, 70});
    EXPECT_EQ(dark.tokens, tokens);
    EXPECT_EQ(dark.palette(), tokens.themes.dark);
}

TEST(EffectiveTheme, WithTheBackdropBothPalettesAreGlassOfTheBlend) {
    const DesignTokens tokens = document_tokens();
    const EffectiveTheme theme = resolve_effective_theme(tokens, {true, true, 40});
    EXPECT_EQ(theme.tokens.themes.light, glass_theme_colors(tokens.themes.light, 40));
    EXPECT_EQ(theme.tokens.themes.dark, glass_theme_colors(tokens.themes.dark, 40));
    EXPECT_EQ(theme.palette(), theme.tokens.themes.dark);
    EXPECT_EQ(theme.palette().background, "#00000000");
    // Nothing but the palettes changes.
    DesignTokens rest = theme.tokens;
    rest.themes = tokens.themes;
    EXPECT_EQ(rest, tokens);
    // The dark-mode flag alone switches every colour read through the palette.
    EXPECT_EQ(resolve_effective_theme(tokens, {false, true, 40}).palette(),
              theme.tokens.themes.light);
}

TEST(EffectiveTheme, AFloatingCardIsTheSurfaceFrostedByTheBlend) {
    const ThemeTokens palette = sample_palette();
    const uikit::Rgba plain = floating_card_color(palette, {false, false, 100});
    EXPECT_EQ(uikit::to_rgba8(plain), 0xC8C8C8FFu);
    // Blend 100: the surface alpha x 0.88 x 0.15 = 33.66 of 255.
    EXPECT_EQ(uikit::to_rgba8(floating_card_color(palette, {false, true, 100})), 0xC8C8C822u);
    // Blend 0: x 0.88 = 224.4 of 255.
    EXPECT_EQ(uikit::to_rgba8(floating_card_color(palette, {true, true, 0})), 0xC8C8C8E0u);
}

}  // namespace
}  // namespace qm
