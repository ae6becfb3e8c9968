#include "ui/preview/theme_tokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"

namespace qm {
namespace {

ThemeVariants builtin_themes() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? tokens->themes : ThemeVariants{};
}

TEST(ThemeTokens, EqualOnlyWhenAllTwentyTextsMatchByteForByte) {
    const ThemeVariants themes = builtin_themes();
    EXPECT_TRUE(theme_tokens_equal(themes.light, themes.light));
    EXPECT_FALSE(theme_tokens_equal(themes.light, themes.dark));
    for (const auto& field : kThemeColorFields) {
        ThemeTokens changed = themes.light;
        changed.*field.member = "#000000";
        EXPECT_FALSE(theme_tokens_equal(themes.light, changed)) << field.key;
    }
    ThemeTokens upper = themes.light;
    upper.surface = "#FFFFFF";  // "#ffffff" in the document
    EXPECT_FALSE(theme_tokens_equal(themes.light, upper));
}

TEST(ThemeTokens, ColourTextIsHashAndSixHexDigits) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"#f5f7fb", true},    {"#AbCdEf", true},  {"#012345", true},   {"#fff", false},
        {"f5f7fb0", false},   {"#f5f7fg", false}, {"#f5f7fb ", false}, {" #f5f7fb", false},
        {"#f5f7fbff", false}, {"", false},        {"##f5f7f", false},
    };
    for (const auto& test_case : cases) {
        EXPECT_EQ(is_theme_color_text(test_case.text), test_case.valid) << test_case.text;
    }
    ThemeVariants themes = builtin_themes();
    EXPECT_TRUE(theme_colors_valid(themes));
    themes.dark.warning = "#e0a84";
    EXPECT_FALSE(theme_colors_valid(themes));
}

TEST(ThemeTokens, ThemeModeChoosesThePaletteOrDefersToTheSystem) {
    struct Case {
        std::optional<std::string_view> mode;
        bool system_dark;
        bool dark;
    };
    const std::vector<Case> cases = {
        {"dark", false, true},      {"Dark", false, true},        {"DARK", false, true},
        {"light", true, false},     {"Light", true, false},       {"auto", true, true},
        {"auto", false, false},     {"custom", true, true},       {"custom", false, false},
        {"", true, true},           {"sepia", false, false},      {" dark", false, false},
        {std::nullopt, true, true}, {std::nullopt, false, false},
    };
    for (const auto& test_case : cases) {
        EXPECT_EQ(uses_dark_palette(test_case.mode, test_case.system_dark), test_case.dark)
            << test_case.mode.value_or("<absent>") << " system dark " << test_case.system_dark;
    }
}

TEST(ThemeTokens, ChangeIsNoticedOnTheActivePaletteOrAFlagFlip) {
    const ThemeVariants current = builtin_themes();
    EXPECT_FALSE(palette_change_needed(current, false, current, false));
    EXPECT_FALSE(palette_change_needed(current, true, current, true));

    // A flag flip counts even when both palettes are equal.
    ThemeVariants same = current;
    same.dark = same.light;
    EXPECT_TRUE(palette_change_needed(same, false, same, true));

    ThemeVariants inactive_changed = current;
    inactive_changed.dark.accent = "#000000";
    EXPECT_FALSE(palette_change_needed(current, false, inactive_changed, false));
    EXPECT_TRUE(palette_change_needed(current, true, inactive_changed, true));

    ThemeVariants case_changed = current;
    case_changed.light.text = "#1A1F2B";
    EXPECT_TRUE(palette_change_needed(current, false, case_changed, false));

    EXPECT_EQ(&active_palette(current, true), &current.dark);
    EXPECT_EQ(&active_palette(current, false), &current.light);
}

}  // namespace
}  // namespace qm
