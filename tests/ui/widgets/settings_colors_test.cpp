// The settings' colour values (both text forms, the picker's conversions), the control palette
// by name and in HSLA, its translucent variant, and the eased channels and colour blend the
// settings controls animate with.

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/theme/settings_colors.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_controls.h"

namespace qm {
namespace {

// ----- Configuration colour texts

struct ArgbTextCase {
    std::string_view text;
    std::optional<ArgbColor> expected;
};

TEST(SettingsColors, ConfigurationTextsAreAlphaFirstOrOpaqueAndNothingElse) {
    const std::vector<ArgbTextCase> cases = {
        {"#ff0000", ArgbColor{0xFF, 0xFF, 0, 0}},
        {"  #ff0000\t", ArgbColor{0xFF, 0xFF, 0, 0}},
        {"\u3000#00FF00\u00A0", ArgbColor{0xFF, 0, 0xFF, 0}},
        {"#80FF0000", ArgbColor{0x80, 0xFF, 0, 0}},
        {"#11223344", ArgbColor{0x11, 0x22, 0x33, 0x44}},
        {"#aBcDeF", ArgbColor{0xFF, 0xAB, 0xCD, 0xEF}},
        {"#FF000", std::nullopt},
        {"FF0000", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#+FF0000", std::nullopt},
        {"#+FF000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"#", std::nullopt},
        {"##FF0000", std::nullopt},
        {"#FF0000FF00", std::nullopt},
        {"#FF 0000", std::nullopt},
    };
    for (const ArgbTextCase& c : cases)
        EXPECT_EQ(parse_argb_hex(c.text), c.expected) << "text \"" << c.text << "\"";
}

TEST(SettingsColors, FormattedTextIsUpperCaseAlphaFirstAndReadsBack) {
    EXPECT_EQ(format_argb_hex(ArgbColor{0x80, 0xFF, 0x00, 0x0A}), "#80FF000A");
    EXPECT_EQ(format_argb_hex(ArgbColor{0x00, 0xab, 0xcd, 0xef}), "#00ABCDEF");
    for (const ArgbColor c : {ArgbColor{0, 0, 0, 0}, ArgbColor{0xFF, 0xFF, 0xFF, 0xFF},
                              ArgbColor{0x12, 0x34, 0x56, 0x78}})
        EXPECT_EQ(parse_argb_hex(format_argb_hex(c)), c);
}

TEST(SettingsColors, TheTwoTextFormsReadNineCharactersDifferently) {
    const ThemeRgba theme = parse_theme_color("#11223344");
    EXPECT_EQ(theme.r, 17);
    EXPECT_EQ(theme.g, 34);
    EXPECT_EQ(theme.b, 51);
    EXPECT_NEAR(theme.a, 0x44 / 255.0f, 1e-6);
    EXPECT_EQ(parse_argb_hex("#11223344")->a, 0x11);

    const ThemeRgba opaque = parse_theme_color(" #d7deeb ");
    EXPECT_EQ(opaque, (ThemeRgba{215, 222, 235, 1}));
}

TEST(SettingsColorsDeathTest, AThemeTextThatIsNotValidStopsTheProgram) {
    for (const std::string_view text : {"", "d7deeb", "#d7deeg", "#d7de", "#+7deeb"})
        EXPECT_DEATH(parse_theme_color(text), "validated theme color") << text;
}

// ----- Picker conversions

struct HsvaCase {
    HsvaColor hsva;
    std::string_view argb;
};

TEST(SettingsColors, HueSaturationValueGiveRoundedClampedBytes) {
    const std::vector<HsvaCase> cases = {
        {{0, 1, 1, 1}, "#FFFF0000"},
        {{120, 1, 1, 0.5f}, "#8000FF00"},  // 127.5 rounds away from zero
        {{210, 0.5f, 0.8f, 1}, "#FF6699CC"},
        {{0, 0, 0.5f, 1}, "#FF808080"},
        {{359.99f, 1, 1, 1}, "#FFFF0000"},
        {{60, 1, 1, 1}, "#FFFFFF00"},
        {{180, 1, 1, 1}, "#FF00FFFF"},
        {{240, 1, 1, 1}, "#FF0000FF"},
        {{300, 1, 1, 1}, "#FFFF00FF"},
        {{720, 1, 1, 1}, "#FFFF0000"},   // far out of range: the last sextant's formula
        {{0, 1, 1.5f, 2}, "#FFFF0000"},  // clamped at 255
        {{0, 0, 1, -1}, "#00FFFFFF"},
        {{NAN, 1, 1, 1}, "#FFFF0000"},  // a hue that is no number: no blue from NaN
        {{0, 0, NAN, NAN}, "#00000000"},
    };
    for (const HsvaCase& c : cases)
        EXPECT_EQ(format_argb_hex(hsva_to_argb(c.hsva)), c.argb)
            << c.hsva.h << " " << c.hsva.s << " " << c.hsva.v << " " << c.hsva.a;
}

TEST(SettingsColors, BytesToPickerColourAndBackRoundTrip) {
    const HsvaColor red = argb_to_hsva(*parse_argb_hex("#80FF0000"), HsvaColor{}, false);
    EXPECT_FLOAT_EQ(red.h, 0);
    EXPECT_FLOAT_EQ(red.s, 1);
    EXPECT_FLOAT_EQ(red.v, 1);
    EXPECT_NEAR(red.a, 0.50196f, 1e-5);
    EXPECT_EQ(format_argb_hex(hsva_to_argb(red)), "#80FF0000");

    // Every byte value of each channel survives the trip.
    for (int v = 0; v < 256; v += 5) {
        const auto b = static_cast<std::uint8_t>(v);
        for (const ArgbColor c : {ArgbColor{b, b, 0x40, 0x90}, ArgbColor{0xFF, 0x10, b, 0xE0},
                                  ArgbColor{0x7F, 0xC0, 0x33, b}}) {
            EXPECT_EQ(hsva_to_argb(argb_to_hsva(c, HsvaColor{}, false)), c) << format_argb_hex(c);
        }
    }
}

TEST(SettingsColors, AGreyKeepsThePreviousHueAndAScreenPixelKeepsThePickersAlpha) {
    const HsvaColor grey =
        argb_to_hsva(*parse_argb_hex("#FF808080"), HsvaColor{200, 1, 1, 1}, false);
    EXPECT_FLOAT_EQ(grey.h, 200);
    EXPECT_FLOAT_EQ(grey.s, 0);
    EXPECT_NEAR(grey.v, 0.50196f, 1e-5);

    const HsvaColor black =
        argb_to_hsva(ArgbColor{0xFF, 0, 0, 0}, HsvaColor{33, 0.5f, 0.5f, 1}, false);
    EXPECT_FLOAT_EQ(black.h, 33);
    EXPECT_FLOAT_EQ(black.s, 0);
    EXPECT_FLOAT_EQ(black.v, 0);

    const HsvaColor pixel =
        argb_to_hsva(ArgbColor{0xFF, 0, 0xFF, 0}, HsvaColor{10, 1, 1, 0.25f}, true);
    EXPECT_FLOAT_EQ(pixel.h, 120);
    EXPECT_FLOAT_EQ(pixel.a, 0.25f);

    // A hue just below the full turn stays below it.
    const HsvaColor magenta_red = argb_to_hsva(ArgbColor{0xFF, 0xFF, 0, 0x01}, HsvaColor{}, false);
    EXPECT_LE(magenta_red.h, kMaxStoredHue);
    EXPECT_GT(magenta_red.h, 359.0f);
}

TEST(SettingsColors, BytesToUiColourGiveHueAsAFractionAndGreyHueZero) {
    const uikit::Hsla blue = argb_to_hsla(ArgbColor{0x80, 0, 0, 0xFF});
    EXPECT_FLOAT_EQ(blue.h, 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(blue.s, 1);
    EXPECT_FLOAT_EQ(blue.l, 0.5f);
    EXPECT_NEAR(blue.a, 128 / 255.0f, 1e-6);
    const uikit::Hsla grey = argb_to_hsla(ArgbColor{0xFF, 0x80, 0x80, 0x80});
    EXPECT_EQ(grey.h, 0);
    EXPECT_EQ(grey.s, 0);
    EXPECT_EQ(argb_to_hsla(ArgbColor{0xFF, 0xFF, 0xFF, 0xFF}).s, 0);
    EXPECT_EQ(argb_to_hsla(ArgbColor{0xFF, 0, 0, 0}).s, 0);
}

// ----- Control palette by name

ThemeTokens light_tokens() {
    return widgets_test::document_tokens().themes.light;
}

void expect_hsla_near(uikit::Hsla actual, uikit::Hsla expected, std::string_view what) {
    EXPECT_NEAR(actual.h, expected.h, 1e-5) << what;
    EXPECT_NEAR(actual.s, expected.s, 1e-5) << what;
    EXPECT_NEAR(actual.l, expected.l, 1e-5) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5) << what;
}

TEST(SettingsControlPaletteNames, TheFormsNamesAreTheSameEntries) {
    namespace sp = settings_palette;
    const std::vector<std::pair<SettingsPaletteEntry, std::size_t>> names = {
        {sp::kCardBackground, 4},
        {sp::kCardBorder, 5},
        {sp::kDividerColor, 6},
        {sp::kControlBackground, 7},
        {sp::kControlBorder, 8},
        {sp::kControlHoverBackground, 9},
        {sp::kControlHoverBorder, 10},
        {sp::kControlFocusBorder, 11},
        {sp::kChipSelectedBackground, 12},
        {sp::kChipSelectedBorder, 13},
        {sp::kDescriptionText, 14},
        {sp::kRowHoverBackground, 15},
    };
    for (const auto& [entry, index] : names)
        EXPECT_EQ(static_cast<std::size_t>(entry), index);
}

TEST(SettingsControlPaletteNames, BuiltInLightControlBorderIsRoundedPerChannelBeforeHsla) {
    const ThemeTokens t = light_tokens();
    ASSERT_EQ(t.border, "#d7deeb");
    ASSERT_EQ(t.border_secondary, "#bcc7dc");
    const SettingsControlPalette p = derive_settings_control_palette(t);
    // 0.8 x d7deeb + 0.2 x bcc7dc = (209.6, 217.4, 232) rounded to (210, 217, 232).
    EXPECT_EQ(p.colors[8], (HexComponents{210, 217, 232, 255}));
    expect_hsla_near(p.hsla(SettingsPaletteEntry::ControlBorder),
                     rgb_to_hsla(210 / 255.0f, 217 / 255.0f, 232 / 255.0f, 1), "controlBorder");
    // Entries 1, 4 and 7 are one colour, so are 3 and 5.
    EXPECT_EQ(p.hsla(1), p.hsla(4));
    EXPECT_EQ(p.hsla(4), p.hsla(7));
    EXPECT_EQ(p.hsla(3), p.hsla(5));
    expect_hsla_near(p.hsla(SettingsPaletteEntry::MutedText), theme_color_hsla(t.text_muted),
                     "mutedText");
}

TEST(SettingsControlPaletteNames, TranslucentInputsKeepFractionsAndTransparentOnesGiveZero) {
    ThemeTokens t = light_tokens();
    t.surface = "#ffffff00";
    t.background = "#102030";
    const SettingsControlPalette p = derive_settings_control_palette(t);
    // sidebarSurface: surface 65 % with alpha 0, background 35 %: the background's channels.
    const uikit::Hsla sidebar = p.hsla(SettingsPaletteEntry::SidebarSurface);
    expect_hsla_near(sidebar, rgb_to_hsla(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 0.35f),
                     "sidebarSurface");

    t.background = "#10203000";
    const SettingsControlPalette clear = derive_settings_control_palette(t);
    EXPECT_EQ(clear.hsla(SettingsPaletteEntry::SidebarSurface), (uikit::Hsla{0, 0, 0, 0}));
}

TEST(SettingsControlPaletteNames, FaintFillIsTheSecondaryAtFortyPercentOfItsAlpha) {
    ThemeTokens t = light_tokens();
    EXPECT_NEAR(derive_settings_control_palette(t).hsla(SettingsPaletteEntry::FaintFill).a, 0.4f,
                1e-6);
    t.secondary = "#40608080";
    EXPECT_NEAR(derive_settings_control_palette(t).hsla(SettingsPaletteEntry::FaintFill).a,
                0.4f * 128 / 255.0f, 1e-6);
    t.secondary = "#808080";
    const uikit::Hsla grey =
        derive_settings_control_palette(t).hsla(SettingsPaletteEntry::HoverFill);
    EXPECT_EQ(grey.h, 0);
    EXPECT_EQ(grey.s, 0);
}

// ----- Translucent palette

TEST(TranslucentControlPalette, BuiltInLightAtSeventyPercentFadesSurfacesAndBorders) {
    const ThemeTokens a = light_tokens();
    const ThemeTokens b = glass_theme_colors(a, 70);
    const SettingsControlPalette p = derive_translucent_control_palette(a, b, 70);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::Divider).a, 29 / 255.0f, 1e-6);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::CardSurface).a, 91 / 255.0f, 1e-6);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::SoftBorder).a, 0.32f * 0.405f, 1e-5);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::SelectedBorder).a, 0.86f, 1e-5);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::RaisedSurface).a, 10 / 255.0f, 1e-6);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::SidebarSurface).a, 0.035f, 1e-6);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::CardBorder).a, 0.75f, 1e-6);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::ControlBorder).a, 0.65f, 1e-6);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::FaintFill).a, 0.08f, 1e-6);
    // The canvas is fully transparent but keeps the background's hue and lightness.
    const uikit::Hsla canvas = p.hsla(SettingsPaletteEntry::Canvas);
    const uikit::Hsla background = theme_color_hsla(a.background);
    EXPECT_EQ(canvas.a, 0);
    EXPECT_NEAR(canvas.l, background.l, 1e-6);
    EXPECT_NEAR(canvas.h, background.h, 1e-6);
    // Unchanged entries.
    expect_hsla_near(p.hsla(SettingsPaletteEntry::AccentSoftBorder),
                     theme_color_hsla(a.border_secondary), "accentSoftBorder");
    expect_hsla_near(p.hsla(SettingsPaletteEntry::Accent), theme_color_hsla(a.accent), "accent");
    expect_hsla_near(p.hsla(SettingsPaletteEntry::MutedText), theme_color_hsla(a.text_muted),
                     "mutedText");
}

TEST(TranslucentControlPalette, NoBlendKeepsTheFullFrostedAlphas) {
    const ThemeTokens a = light_tokens();
    const SettingsControlPalette p = derive_translucent_control_palette(a, a, 0);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::CardSurface).a, 224 / 255.0f, 1e-6);
    EXPECT_NEAR(p.hsla(SettingsPaletteEntry::Divider).a, 71 / 255.0f, 1e-6);
    EXPECT_EQ(p.hsla(SettingsPaletteEntry::Canvas).a, 0);
}

TEST(TranslucentControlPalette, OnlyControlSurfaceHoverAndSelectedFillFollowTheWindowTheme) {
    const ThemeTokens a = light_tokens();
    ThemeTokens b = a;
    b.secondary = "#ff000080";
    b.tertiary = "#00ff0080";
    b.tab_active = "#0000ff80";
    b.background = "#123456";
    b.border = "#654321";
    b.text = "#abcdef";
    const SettingsControlPalette tinted = derive_translucent_control_palette(a, b, 40);
    const SettingsControlPalette plain = derive_translucent_control_palette(a, a, 40);
    for (std::size_t i = 0; i < kSettingsControlPaletteSize; ++i) {
        if (i == 7 || i == 9 || i == 12)
            EXPECT_NE(tinted.hsla(i), plain.hsla(i)) << i;
        else
            EXPECT_EQ(tinted.hsla(i), plain.hsla(i)) << i;
    }
    expect_hsla_near(tinted.hsla(SettingsPaletteEntry::ControlSurface),
                     theme_color_hsla("#ff000080"), "controlSurface");
}

TEST(TranslucentControlPalette, ControlsTakeThePairsVariantOnlyWhileThePairIsPresent) {
    const DesignTokens tokens = widgets_test::document_tokens();
    const ThemeTokens& light = tokens.themes.light;
    const ThemeTokens& dark = tokens.themes.dark;
    TranslucentPalettePair pair = derive_translucent_palette_pair(
        light, glass_theme_colors(light, 50), dark, glass_theme_colors(dark, 50), 50);
    ASSERT_TRUE(pair.present);
    EXPECT_EQ(settings_palette_for(&pair, true, dark), pair.dark);
    EXPECT_EQ(settings_palette_for(&pair, false, light), pair.light);
    pair.present = false;
    EXPECT_EQ(settings_palette_for(&pair, true, dark), derive_settings_control_palette(dark));
    EXPECT_EQ(settings_palette_for(nullptr, false, light), derive_settings_control_palette(light));
}

// ----- Eased channels and the colour blend

using namespace std::chrono_literals;

TEST(SettingsControlMotion, AFirstDrawStandsAtItsTargetAndANewTargetEasesFromTheShownValue) {
    widgets::SettingsControlMotion motion;
    const uikit::Instant t0{};
    EXPECT_EQ(widgets::animate_control_value(motion, "chip", widgets::kChipSelectionChannel, 160ms,
                                             1, t0, false),
              1);
    // The hover channel of the same id is separate.
    EXPECT_EQ(widgets::animate_control_hover(motion, "chip", 160ms, t0, false), 0);
    EXPECT_FALSE(widgets::settings_animations_running(motion, t0));

    EXPECT_EQ(widgets::animate_control_value(motion, "chip", widgets::kChipSelectionChannel, 160ms,
                                             0, t0, false),
              1);
    EXPECT_TRUE(widgets::settings_animations_running(motion, t0 + 80ms));
    const float half = widgets::animate_control_value(
        motion, "chip", widgets::kChipSelectionChannel, 160ms, 0, t0 + 80ms, false);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 1);
    // Reversing half-way continues from the value reached.
    const float reversed = widgets::animate_control_value(
        motion, "chip", widgets::kChipSelectionChannel, 160ms, 1, t0 + 80ms, false);
    EXPECT_FLOAT_EQ(reversed, half);
    EXPECT_EQ(widgets::animate_control_value(motion, "chip", widgets::kChipSelectionChannel, 160ms,
                                             1, t0 + 240ms, false),
              1);
    EXPECT_FALSE(widgets::settings_animations_running(motion, t0 + 240ms));

    // Under reduced motion a new target is there at once.
    EXPECT_EQ(widgets::animate_control_value(motion, "chip", widgets::kChipSelectionChannel, 160ms,
                                             0, t0 + 250ms, true),
              0);
}

TEST(SettingsControlMotion, HoveredSetReportsOnlyRealChanges) {
    widgets::SettingsControlMotion motion;
    EXPECT_TRUE(widgets::set_control_hovered(motion, "a", true));
    EXPECT_FALSE(widgets::set_control_hovered(motion, "a", true));
    EXPECT_TRUE(widgets::set_control_hovered(motion, "a", false));
    EXPECT_FALSE(widgets::set_control_hovered(motion, "a", false));
}

TEST(SettingsControlBlend, HueTakesTheShortWayAndATransparentEndKeepsTheOtherHue) {
    const uikit::Hsla wrapped =
        widgets::blend_settings_colors({0.95f, 1, 0.5f, 1}, {0.05f, 1, 0.5f, 1}, 0.5f);
    EXPECT_NEAR(std::min(wrapped.h, 1 - wrapped.h), 0.0f, 1e-5);
    const uikit::Hsla quarter =
        widgets::blend_settings_colors({0.95f, 1, 0.5f, 1}, {0.05f, 1, 0.5f, 1}, 0.25f);
    EXPECT_NEAR(quarter.h, 0.975f, 1e-5);

    const uikit::Hsla target{0.6f, 0.8f, 0.4f, 1};
    for (const float t : {0.1f, 0.5f, 0.9f}) {
        const uikit::Hsla faded = widgets::blend_settings_colors({0.1f, 0.2f, 0.9f, 0}, target, t);
        EXPECT_FLOAT_EQ(faded.h, target.h);
        EXPECT_FLOAT_EQ(faded.s, target.s);
        EXPECT_FLOAT_EQ(faded.l, target.l);
        EXPECT_FLOAT_EQ(faded.a, t);
    }
    // The factor is clamped to 0..1.
    EXPECT_EQ(widgets::blend_settings_colors({0.1f, 0.2f, 0.3f, 1}, target, 3), target);
}

}  // namespace
}  // namespace qm
