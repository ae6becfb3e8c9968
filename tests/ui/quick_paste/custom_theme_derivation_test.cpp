// The custom palette: which mode texts derive it, the two worked palettes field by field, the
// accent's saturation and contrast rules, translucent backgrounds, and the HSV conversion.
#include "ui/native/custom_theme_derivation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/settings_colors.h"

namespace qm {
namespace {

// Checks that a user theme whose mode reads as custom replaces both palettes of the design tokens
// with one derived from the user's background and foreground, and that other themes give the
// tokens back unchanged. The tests load the embedded tokens, build a user theme as JSON, pass both
// to the derivation and compare palette texts or whole token sets. User colours put the alpha
// first (#AARRGGBB, or six digits for opaque), while derived texts put it last (#RRGGBBAA). The
// HSV conversion is also tested directly, because the expected accents are worked out through it.
DesignTokens derivation_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    // A non-fatal expectation, since ASSERT macros need a function returning void. After a failed
    // load the test is marked failed and goes on with default tokens.
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

// A null argument leaves its key out of the theme, so Json() stands for a missing setting, while
// an empty string is stored and tests an unreadable one.
Json derivation_user_theme(Json mode, Json background, Json foreground) {
    Json theme = Json::object();
    if (!mode.is_null())
        theme["uiThemeMode"] = std::move(mode);
    if (!background.is_null())
        theme["windowBackground"] = std::move(background);
    if (!foreground.is_null())
        theme["fontForeground"] = std::move(foreground);
    return theme;
}

// The twenty colours in their document order, without the leading "#".
std::vector<std::string> derivation_palette_texts(const ThemeTokens& t) {
    // The order of this list has to match the names and the expected rows in the field-by-field
    // test, which pairs them by index alone.
    std::vector<std::string> texts;
    for (const std::string* text : {&t.background,
                                    &t.surface,
                                    &t.secondary,
                                    &t.tertiary,
                                    &t.text,
                                    &t.text_secondary,
                                    &t.text_muted,
                                    &t.border,
                                    &t.border_secondary,
                                    &t.accent,
                                    &t.pin,
                                    &t.selected,
                                    &t.hover,
                                    &t.tab_active,
                                    &t.search_background,
                                    &t.title_active,
                                    &t.scrollbar_thumb,
                                    &t.error,
                                    &t.neutral_active,
                                    &t.warning}) {
        // Nine characters are the "#" and four two-digit channels, alpha included.
        EXPECT_EQ(text->size(), 9u) << *text;
        EXPECT_EQ(text->front(), '#') << *text;
        texts.push_back(text->substr(1));
    }
    return texts;
}

TEST(CustomThemeDerivation, WorkedPalettesFieldByField) {
    const char* const names[] = {
        "background",    "surface",        "secondary", "tertiary",        "text",
        "textSecondary", "textMuted",      "border",    "borderSecondary", "accent",
        "pin",           "selected",       "hover",     "tabActive",       "searchBackground",
        "titleActive",   "scrollbarThumb", "error",     "neutralActive",   "warning",
    };
    // Opaque white on black (the defaults), then E6E6E6 on 1E1E1E.
    const char* const expected[][2] = {
        {"F9F9F9FF", "272727FF"}, {"FFFFFFFF", "1E1E1EFF"}, {"E8E8E8FF", "303030FF"},
        {"D1D1D1FF", "424242FF"}, {"000000FF", "E6E6E6FF"}, {"4D4D4DFF", "AAAAAAFF"},
        {"7A7A7AFF", "868686FF"}, {"CCCCCCFF", "464646FF"}, {"A7A7A7FF", "636363FF"},
        {"334F7AFF", "5480C7FF"}, {"818169FF", "959F98FF"}, {"E7EAEFFF", "242A32FF"},
        {"EDEDEDFF", "2C2C2CFF"}, {"334F7A1F", "5480C71F"}, {"E8E8E8B3", "303030B3"},
        {"D1D1D129", "42424229"}, {"BFBFBFFF", "767676FF"}, {"D93025FF", "FF5F5FFF"},
        {"E3E3E3FF", "343434FF"}, {"818169FF", "959F98FF"},
    };
    const DesignTokens tokens = derivation_tokens();
    // Two spellings of opaque colours are mixed here: #FF000000 is alpha FF with black, which
    // comes out as the text colour 000000FF.
    const DesignTokens light =
        derive_custom_theme(tokens, derivation_user_theme("custom", "#FFFFFFFF", "#FF000000"));
    const DesignTokens dark =
        derive_custom_theme(tokens, derivation_user_theme("custom", "#1E1E1E", "#E6E6E6"));
    // Reading the light variant is enough, because the loop at the end requires the dark one to be
    // equal.
    const std::vector<std::string> light_texts = derivation_palette_texts(light.themes.light);
    const std::vector<std::string> dark_texts = derivation_palette_texts(dark.themes.light);
    // Fatal, because the loop below indexes the vectors by the number of names. The dark vector
    // comes from the same helper and so has the same length.
    ASSERT_EQ(light_texts.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        // Some rows share a colour and differ in alpha only: in the first palette tabActive is the
        // accent 334F7A with alpha 1F, searchBackground the secondary E8E8E8 with B3, and
        // titleActive the tertiary D1D1D1 with 29.
        EXPECT_EQ(light_texts[i], expected[i][0]);
        EXPECT_EQ(dark_texts[i], expected[i][1]);
    }
    // Both variants hold the one derived palette; everything outside the palettes is copied.
    for (const DesignTokens* derived : {&light, &dark}) {
        EXPECT_EQ(derived->themes.light, derived->themes.dark);
        // Putting the original palettes back into a copy lets one comparison cover every other
        // token, including fields added later if the equality operator covers them.
        DesignTokens rest = *derived;
        rest.themes = tokens.themes;
        EXPECT_EQ(rest, tokens);
    }
}

TEST(CustomThemeDerivation, MissingOrUnreadableColoursFallBackToWhiteAndBlack) {
    const DesignTokens tokens = derivation_tokens();
    const DesignTokens defaults =
        derive_custom_theme(tokens, derivation_user_theme("custom", "#FFFFFF", "#000000"));
    // In order: both keys missing, empty texts, a colour name and a five-digit text, values that
    // are not strings, and texts of the right length with digits outside hexadecimal.
    const Json fallbacks[] = {
        derivation_user_theme("custom", Json(), Json()),
        derivation_user_theme("custom", "", ""),
        derivation_user_theme("custom", "white", "#12345"),
        derivation_user_theme("custom", 16777215, false),
        derivation_user_theme("custom", "#GG0000", "#00zz00"),
    };
    for (const Json& theme : fallbacks) {
        SCOPED_TRACE(theme.dump());
        EXPECT_EQ(derive_custom_theme(tokens, theme), defaults);
    }
}

TEST(CustomThemeDerivation, OnlyTheCustomModeDerives) {
    const DesignTokens tokens = derivation_tokens();
    const DesignTokens reference =
        derive_custom_theme(tokens, derivation_user_theme("custom", "#1E1E1E", "#E6E6E6"));
    // Guards the rest of the test: if the derived tokens equalled the loaded ones, the comparisons
    // below could not tell deriving from keeping.
    ASSERT_NE(reference, tokens);
    // Case is ignored and white space around the word is dropped, including U+FEFF, U+3000, U+00A0
    // and U+2028 in UTF-8. The literals are split after an escape because a hex escape takes in
    // every hex digit that follows, and the "c" of "custom" is one.
    const Json derives[] = {"CUSTOM", "  Custom\t",
                            "\xEF\xBB\xBF"
                            "custom",
                            "custom\xE3\x80\x80",
                            "\xC2\xA0"
                            "cUsToM\xE2\x80\xA8"};
    for (const Json& mode : derives) {
        SCOPED_TRACE(mode.dump());
        EXPECT_EQ(derive_custom_theme(tokens, derivation_user_theme(mode, "#1E1E1E", "#E6E6E6")),
                  reference);
    }
    // U+0085 is no white space to the mode test.
    const Json keeps[] = {"customs",
                          "custom theme",
                          "auto",
                          "light",
                          "dark",
                          "",
                          "\xC2\x85"
                          "custom",
                          1,
                          Json::array({"custom"})};
    for (const Json& mode : keeps) {
        SCOPED_TRACE(mode.dump());
        EXPECT_EQ(derive_custom_theme(tokens, derivation_user_theme(mode, "#1E1E1E", "#E6E6E6")),
                  tokens);
    }
    // A theme without a mode keeps the tokens even though both of its colours are readable.
    EXPECT_EQ(derive_custom_theme(tokens, derivation_user_theme(Json(), "#1E1E1E", "#E6E6E6")),
              tokens);
    // Only an object counts as a theme; an array is not searched, even when its one element is a
    // theme that would derive.
    for (const Json& not_object :
         {Json(), Json("custom"),
          Json::array({derivation_user_theme("custom", "#1E1E1E", "#E6E6E6")})}) {
        EXPECT_EQ(derive_custom_theme(tokens, not_object), tokens) << not_object.dump();
    }
}

TEST(CustomThemeDerivation, AccentFollowsAColouredForeground) {
    const DesignTokens tokens = derivation_tokens();
    // Takes the accent from the light variant; both variants hold the same palette.
    const auto accent = [&](const char* background, const char* foreground) {
        return derive_custom_theme(tokens, derivation_user_theme("custom", background, foreground))
            .themes.light.accent;
    };
    // A red foreground of saturation 0.9: hue 0, saturation 0.9 + 0.12 clamped to 0.72 on a
    // light background (value 0.48) ...
    const CustomThemeColor on_white = hsv_to_rgba(0, 0.72, 0.48);
    // The largest channel is 0.48 x 255 = 122.4, so 122; the other two are 0.48 x (1 - 0.72) x 255
    // = 34.3, so 34.
    EXPECT_EQ(on_white, (CustomThemeColor{122, 34, 34, 255}));
    EXPECT_EQ(accent("#FFFFFF", "#FF1A1A"), "#7A2222FF");
    // ... and capped at 0.62 with value 0.78 on a background darker than luminance 0.22.
    EXPECT_EQ(hsv_to_rgba(0, 0.62, 0.78), (CustomThemeColor{199, 76, 76, 255}));
    EXPECT_EQ(accent("#101010", "#FF1A1A"), "#C74C4CFF");
    // A medium background (luminance 0.22..0.45) uses value 0.72 without the cap.
    EXPECT_EQ(hsv_to_rgba(0, 0.72, 0.72), (CustomThemeColor{184, 51, 51, 255}));
    EXPECT_EQ(accent("#8C8C8C", "#FF1A1A"), "#B83333FF");
}

TEST(CustomThemeDerivation, AccentTooCloseToTheBackgroundIsRecomputedOnce) {
    const DesignTokens tokens = derivation_tokens();
    const auto accent = [&](const char* background) {
        return derive_custom_theme(tokens, derivation_user_theme("custom", background, "#000000"))
            .themes.light.accent;
    };
    // A grey foreground: hue 217, saturation 0.58. On #555555 (luminance ~0.091) value 0.78
    // gives #5480C7 (luminance ~0.2): far enough, kept.
    EXPECT_EQ(accent("#555555"), "#5480C7FF");
    // On #6E6E6E (luminance ~0.156) that accent is within 0.08: the value rises by 0.18 to 0.96.
    EXPECT_EQ(hsv_to_rgba(217, 0.58, 0.96), (CustomThemeColor{103, 157, 245, 255}));
    // The blue channel shows the raised value: 0.96 x 255 = 244.8, so 245 or F5.
    EXPECT_EQ(accent("#6E6E6E"), "#679DF5FF");
    // On #868686 (luminance ~0.238) value 0.72 gives #4D76B8 (~0.17), too close: the second
    // value is 0.72 + 0.18 as computed in double precision (just below 0.9).
    EXPECT_EQ(accent("#8C8C8C"), "#4D76B8FF");
    // The recomputed accent has a luminance of about 0.29, still within 0.08 of the background's
    // 0.238, and is kept all the same: the distance is not tested a second time.
    EXPECT_EQ(accent("#868686"), "#6093E5FF");
    // The sum must not be shortened to 0.9. Blue is the value times 255, and 0.9 would put it at
    // 229.5, on the edge between two bytes; the sum lies just below and gives 229.
    EXPECT_EQ(hsv_to_rgba(217, 0.58, 0.72 + 0.18), (CustomThemeColor{96, 147, 229, 255}));
}

TEST(CustomThemeDerivation, TranslucentBackgroundKeepsItsAlphaWhereTheTableSaysSo) {
    const DesignTokens tokens = derivation_tokens();
    // The colours of the second worked palette, with the background's alpha lowered to hex 80,
    // which is 128.
    const ThemeTokens p =
        derive_custom_theme(tokens, derivation_user_theme("custom", "#801E1E1E", "#FFE6E6E6"))
            .themes.dark;
    // In "#RRGGBBAA" the alpha digits are at positions 7 and 8.
    const auto alpha = [](const std::string& text) {
        return std::stoi(text.substr(7, 2), nullptr, 16);
    };
    // The surface keeps the background's alpha exactly; the six fields after it land between that
    // 128 and fully opaque.
    EXPECT_EQ(alpha(p.surface), 128);
    EXPECT_EQ(alpha(p.background), 134);
    EXPECT_EQ(alpha(p.secondary), 139);
    EXPECT_EQ(alpha(p.tertiary), 151);
    EXPECT_EQ(alpha(p.selected), 143);
    EXPECT_EQ(alpha(p.hover), 137);
    EXPECT_EQ(alpha(p.neutral_active), 142);
    // The text colour takes the foreground's alpha, FF here, and is untouched by the translucent
    // background.
    EXPECT_EQ(alpha(p.text), 255);
    // The error colour ignores both user colours; the warning is the pin colour.
    EXPECT_EQ(p.error, "#FF5F5FFF");
    EXPECT_EQ(p.warning, p.pin);
}

TEST(CustomThemeDerivation, HsvConversionCoversEverySectorAndWrapsTheHue) {
    struct Case {
        double hue, saturation, value;
        CustomThemeColor rgba;
    };
    // The first six cases are the sector borders, 60 degrees apart. Hue 30 puts green at 127.5,
    // which rounds up to 128. Hues wrap by whole turns: 360 acts as 0, -60 as 300 and 780 as 60.
    // Saturation and value are clamped to 0..1, so 2 acts as 1 and -1 as 0.
    const Case cases[] = {
        {0, 1, 1, {255, 0, 0, 255}},       {60, 1, 1, {255, 255, 0, 255}},
        {120, 1, 1, {0, 255, 0, 255}},     {180, 1, 1, {0, 255, 255, 255}},
        {240, 1, 1, {0, 0, 255, 255}},     {300, 1, 1, {255, 0, 255, 255}},
        {30, 1, 1, {255, 128, 0, 255}},    {360, 1, 1, {255, 0, 0, 255}},
        {-60, 1, 1, {255, 0, 255, 255}},   {780, 1, 1, {255, 255, 0, 255}},
        {0, 0, 0.5, {128, 128, 128, 255}}, {0, 2, 2, {255, 0, 0, 255}},
        {0, -1, -1, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hue << " " << c.saturation << " " << c.value);
        EXPECT_EQ(hsv_to_rgba(c.hue, c.saturation, c.value), c.rgba);
    }
}

// The theme derivation's conversion works in double precision and wraps the hue; the colour
// picker's works in single precision on hues already in range. On the picker's range the two
// give the same bytes, except that a channel falling on an exact half (25.5 at hue 6) may round
// to either neighbour in the two precisions.
TEST(CustomThemeDerivation, HsvConversionAgreesWithThePickersOnItsRange) {
    // Steps of 3 degrees give 20 hues in each 60-degree sector, its lower border included. The
    // loop stops before 360, which lies outside the picker's range.
    for (int hue = 0; hue < 360; hue += 3) {
        for (const double saturation : {0.0, 0.2, 0.45, 0.7, 1.0}) {
            for (const double value : {0.0, 0.1, 0.35, 0.6, 0.85, 1.0}) {
                const CustomThemeColor theme = hsv_to_rgba(hue, saturation, value);
                const ArgbColor picker =
                    hsva_to_argb(HsvaColor{static_cast<float>(hue), static_cast<float>(saturation),
                                           static_cast<float>(value), 1.0f});
                SCOPED_TRACE(::testing::Message() << hue << " " << saturation << " " << value);
                // The tolerance of one byte is for the exact halves; the fixed colour after the
                // loops is compared exactly.
                EXPECT_NEAR(theme.r, picker.r, 1);
                EXPECT_NEAR(theme.g, picker.g, 1);
                EXPECT_NEAR(theme.b, picker.b, 1);
                EXPECT_EQ(picker.a, 255);
            }
        }
    }
    // Hue 210 is halfway between cyan and blue: blue is 0.8 x 255 = 204, red is 0.8 x 0.5 x 255 =
    // 102, and green lies midway at 153.
    EXPECT_EQ(hsv_to_rgba(210, 0.5, 0.8), (CustomThemeColor{102, 153, 204, 255}));
    // The picker's colour lists its alpha first, so the same bytes appear after the 255 instead of
    // before it.
    EXPECT_EQ(hsva_to_argb(HsvaColor{210, 0.5f, 0.8f, 1}), (ArgbColor{255, 102, 153, 204}));
}

}  // namespace
}  // namespace qm
