// The colour arithmetic of the windows: validated colour texts into the UI colour and into
// components, mixing, the blend and the hue-aware interpolation of UI colours, the frosted
// variants and their glass amounts, the lenient custom colours with their fallback, and the
// entrance step.
#include "ui/theme/theme_colors.h"
#include "tests/uikit/rgba_near.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/native/custom_theme.h"
#include "ui/native/window_glass.h"
#include "ui/preview/design_tokens.h"
#include "uikit/div.h"

namespace qm {
namespace {

::testing::AssertionResult colors_rgba_near(uikit::Rgba actual, uikit::Rgba expected,
                                            float tolerance = 0.5f / 255) {
    // The default tolerance is half of one 8-bit step, about 0.002, which suits results that were
    // not rounded to bytes on the way.
    return test::rgba_near(actual, expected, tolerance);
}

::testing::AssertionResult colors_hsla_near(uikit::Hsla actual, uikit::Hsla expected,
                                            float tolerance = 1e-5f) {
    // The largest channel difference decides. Hue is compared as a plain number, so 0.999 and
    // 0.001 count as far apart although they are neighbours on the circle; a test whose hue may
    // wrap has to measure the gap itself.
    const float d = std::max({std::abs(actual.h - expected.h), std::abs(actual.s - expected.s),
                              std::abs(actual.l - expected.l), std::abs(actual.a - expected.a)});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.h << ", " << actual.s << ", " << actual.l << ", " << actual.a
           << ") vs (" << expected.h << ", " << expected.s << ", " << expected.l << ", "
           << expected.a << ")";
}

// ----- blend and interpolation

TEST(HslaBlend, MixesInRgbWeightedByAlpha) {
    // Half white and half black, both opaque, meet at lightness 0.5 with alpha 1. The next check
    // has alpha 0 on both sides, where the total weight is 0: the result is the all-zero colour,
    // compared exactly, and neither input hue survives.
    const uikit::Hsla white{0, 0, 1, 1};
    const uikit::Hsla black{0, 0, 0, 1};
    EXPECT_TRUE(colors_hsla_near(blend_hsla_colors(white, black, 0.5f), {0, 0, 0.5f, 1}));
    EXPECT_EQ(blend_hsla_colors({0.3f, 0.5f, 0.5f, 0}, {0.7f, 1, 0.2f, 0}, 0.5f),
              (uikit::Hsla{0, 0, 0, 0}));
    // Transparent b at weight 1 leaves nothing to mix.
    EXPECT_EQ(blend_hsla_colors({0.3f, 0.5f, 0.5f, 1}, {0.7f, 1, 0.2f, 0}, 1),
              (uikit::Hsla{0, 0, 0, 0}));

    // The weight of a side is its share times its alpha. At 0.5 red brings 0.5 x 1 = 0.5 and blue
    // 0.5 x 0.25 = 0.125; the sum 0.625 is the new alpha, and 0.5 / 0.625 = 0.8 is the red part.
    const uikit::Hsla red{0, 1, 0.5f, 1};
    const uikit::Hsla faint_blue{2.0f / 3, 1, 0.5f, 0.25f};
    // Weights 0 and 1 give back the two ends, including the low alpha of the blue one.
    EXPECT_TRUE(colors_rgba_near(blend_hsla_colors(red, faint_blue, 0), red));
    EXPECT_TRUE(colors_rgba_near(blend_hsla_colors(red, faint_blue, 1), faint_blue));
    // At 0.5 the opaque red weighs four times the faint blue: 0.8 red, 0.2 blue, alpha 0.625.
    EXPECT_TRUE(colors_rgba_near(blend_hsla_colors(red, faint_blue, 0.5f),
                                 uikit::Rgba{0.8f, 0, 0.2f, 0.625f}));
}

TEST(HslaBlend, AgreesWithTheColourTextMix) {
    // Three opaque pairs and two translucent ones, so the alpha weighting is compared as well as
    // the plain mix.
    const std::pair<const char*, const char*> pairs[] = {
        {"#3e7cf0", "#ffffff"},     {"#1a1f2b", "#d4a017"},     {"#e9edf6", "#3e7cf0"},
        {"#FF000040", "#0000FFC0"}, {"#12345678", "#9ABCDEF0"},
    };
    for (const auto& [a, b] : pairs) {
        for (const float t : {0.0f, 0.22f, 0.5f, 0.88f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << a << " " << b << " " << t);
            // The text mix rounds its channels to bytes while the blend keeps floats, hence a
            // tolerance of one whole 8-bit step instead of the default half.
            EXPECT_TRUE(
                colors_rgba_near(blend_hsla_colors(theme_color_hsla(a), theme_color_hsla(b), t),
                                 theme_color_hsla(mix_hex_colors(a, b, t)), 1.0f / 255));
        }
    }
}

TEST(HslaLerp, TakesTheShorterWayRoundTheHue) {
    struct Case {
        float from, to, t, hue;
    };
    // Rows one to four cross the 0/1 seam. From 0.95 to 0.05 the short way is +0.1, so t = 0.75
    // reaches 1.025, which wraps to 0.025; from 0.1 to 0.9 it is -0.2, so t = 0.75 reaches -0.05,
    // which wraps to 0.95. The last two rows have a gap of 0.4 and go straight.
    const Case cases[] = {
        {0.9f, 0.1f, 0.5f, 0.0f},   {0.95f, 0.05f, 0.25f, 0.975f}, {0.95f, 0.05f, 0.75f, 0.025f},
        {0.1f, 0.9f, 0.75f, 0.95f}, {0.2f, 0.6f, 0.5f, 0.4f},      {0.6f, 0.2f, 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " at " << c.t);
        const uikit::Hsla got = lerp_hsla({c.from, 0.2f, 0.4f, 1}, {c.to, 0.6f, 0.8f, 0.5f}, c.t);
        // Distance on the circle: a result of 0.99999 is as good as 0 for the first row, so the
        // shorter of the two arcs is taken.
        const float hue_gap = std::abs(got.h - c.hue);
        EXPECT_LT(std::min(hue_gap, 1 - hue_gap), 1e-5f) << got.h;
        // The wrapped hue has to lie in [0, 1); exactly 1 is not accepted for red.
        EXPECT_GE(got.h, 0.0f);
        EXPECT_LT(got.h, 1.0f);
        // Saturation, lightness and alpha move in a straight line. The end colour is half
        // transparent, yet its alpha does not weigh the other channels, unlike in the blend.
        EXPECT_NEAR(got.s, 0.2f + c.t * 0.4f, 1e-6f);
        EXPECT_NEAR(got.l, 0.4f + c.t * 0.4f, 1e-6f);
        EXPECT_NEAR(got.a, 1 - c.t * 0.5f, 1e-6f);
    }
}

TEST(HslaLerp, TransparentEndTakesTheOtherEndsColour) {
    // The clear end has a hue, saturation and lightness of its own that differ from gold's, so any
    // part of them leaking into the result would show.
    const uikit::Hsla clear{0.5f, 0, 0, 0};
    const uikit::Hsla gold{0.12f, 0.8f, 0.6f, 1};
    for (const float t : {0.0f, 0.3f, 1.0f}) {
        SCOPED_TRACE(t);
        // Only alpha moves: at t = 0.3 the result is gold at alpha 0.3. Even at t = 0 it is gold
        // at alpha 0 and not the clear colour itself, so a fade does not pass through foreign
        // tints.
        EXPECT_TRUE(colors_hsla_near(lerp_hsla(clear, gold, t), {0.12f, 0.8f, 0.6f, t}));
        EXPECT_TRUE(colors_hsla_near(lerp_hsla(gold, clear, t), {0.12f, 0.8f, 0.6f, 1 - t}));
    }
    // Both transparent: nothing is taken, every channel moves.
    EXPECT_TRUE(colors_hsla_near(lerp_hsla({0.1f, 0.2f, 0.3f, 0}, {0.3f, 0.4f, 0.5f, 0}, 0.5f),
                                 {0.2f, 0.3f, 0.4f, 0}));
}

TEST(ThemeColorHsla, ConvertsTheAccentAndReadsAlphaLast) {
    // The bytes are 62, 124, 240. Lightness is (240 + 62) / 510 = 0.5922, saturation is 178 / (510
    // - 302) = 0.8558, and with blue as the largest channel the hue is (4 + (62 - 124) / 178) / 6
    // = 0.6086.
    const uikit::Hsla accent = theme_color_hsla("#3e7cf0");
    EXPECT_NEAR(accent.h, 0.6086, 5e-5);
    EXPECT_NEAR(accent.s, 0.8558, 5e-5);
    EXPECT_NEAR(accent.l, 0.5922, 5e-5);
    EXPECT_EQ(accent.a, 1.0f);
    EXPECT_NEAR(theme_color_hsla("#11223344").a, 0x44 / 255.0, 1e-6);
    // Every leading "#" is skipped; one "+" before the digits is accepted.
    EXPECT_EQ(theme_color_hsla("##1A2B3C"), theme_color_hsla("#1a2b3c"));
    EXPECT_EQ(theme_color_hsla("#+1A2B3C"), theme_color_hsla("#1A2B3C"));
    // Grays have no hue or saturation; black and white no saturation either.
    EXPECT_EQ(theme_color_hsla("#808080").s, 0.0f);
    // Exact comparison: hue and saturation have to be 0 here, with no leftover from a division by
    // a zero channel spread.
    EXPECT_EQ(theme_color_hsla("#FFFFFF"), (uikit::Hsla{0, 0, 1, 1}));
    EXPECT_EQ(theme_color_hsla("#000000"), (uikit::Hsla{0, 0, 0, 1}));
}

// Every palette colour comes back to its own bytes through the UI colour.
TEST(ThemeColorHsla, RoundTripsEveryPaletteColourOfTheDesignTokens) {
    // The palettes come from the embedded document, so a colour added there is covered without
    // touching this test. A document that fails to load ends the test before tokens is used.
    auto tokens = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(tokens.has_value()) << tokens.error();
    for (const ThemeTokens* palette : {&tokens->themes.light, &tokens->themes.dark}) {
        // The table holds member pointers, which lets one loop read the same field from the light
        // and the dark palette.
        for (const auto& field : kThemeColorFields) {
            const std::string& text = palette->*(field.member);
            const uikit::Rgba expected = uikit::parse_hex_color(text).value();
            // Both sides start from the same text; parse_hex_color goes to RGB without the detour
            // through hue, saturation and lightness and serves as the reference. Comparing packed
            // bytes lets float noise pass but not an error of one step.
            EXPECT_EQ(uikit::to_rgba8(theme_color_hsla(text)), uikit::to_rgba8(expected)) << text;
        }
    }
    // A red hue in the last sector (g < b) and the other two sectors.
    for (const char* text : {"#FF0080", "#40C020", "#2040C0", "#7F3F1F80"}) {
        // For #FF0080 the hue before wrapping is (0 - 128) / 255, about -0.5 sextants, and has to
        // become about 5.5. The next two have green and blue as the largest channel, and the last
        // one also carries an alpha byte.
        EXPECT_EQ(uikit::to_rgba8(theme_color_hsla(text)),
                  uikit::to_rgba8(uikit::parse_hex_color(text).value()))
            << text;
    }
}

using ThemeColorDeathTest = ::testing::Test;

// GoogleTest runs suites whose name ends in DeathTest before the others. Each statement runs in a
// child process, whose error output has to match the given text.
TEST(ThemeColorDeathTest, UnvalidatedTextsStopTheProgram) {
    EXPECT_DEATH((void)theme_color_hsla("#12345G"), "validated theme color");
    // A lone "#" leaves no digits at all, which is refused rather than read as 0.
    EXPECT_DEATH((void)theme_color_hsla("#"), "validated theme color");
    EXPECT_DEATH((void)theme_color_hsla("#1FFFFFFFF"), "validated theme color");  // above 32 bits
    // Components accept exactly one "#".
    EXPECT_DEATH((void)hex_color_rgba("##1A2B3C"), "validated theme color");
    // The opposite of the case above: the "#" may not be left out either.
    EXPECT_DEATH((void)hex_color_rgba("1A2B3C"), "validated theme color");
}

TEST(HexColorRgba, ReadsSixAndEightDigitForms) {
    // Six digits mean an opaque colour, so alpha becomes 255; digits are read in either letter
    // case.
    EXPECT_EQ(hex_color_rgba("#1a2B3c"), (HexComponents{0x1a, 0x2b, 0x3c, 255}));
    EXPECT_EQ(hex_color_rgba("#1A2B3C80"), (HexComponents{0x1a, 0x2b, 0x3c, 0x80}));
}

TEST(MixHexColors, WeighsChannelsByAlpha) {
    struct Case {
        const char* first;
        const char* second;
        double weight;
        const char* expected;
    };
    // The result is written in upper case with eight digits, even for two opaque six-digit inputs.
    // At 0.5 red and blue each give 127.5, which rounds up to 80 in hex. When both sides are
    // transparent there is no weight to divide by and the result is all zeros.
    const std::vector<Case> cases{
        {"#FF0000", "#0000FF", 0.5, "#800080FF"},
        {"#FF000000", "#0000FF00", 0.5, "#00000000"},
        {"#ff0000", "#0000FF", 0, "#FF0000FF"},
        {"#ff0000", "#0000FF", 1, "#0000FFFF"},
        // A transparent side lends no colour: only its alpha weight counts.
        {"#FF0000FF", "#0000FF00", 0.5, "#FF000080"},
        // Out-of-range weights are clamped per channel.
        {"#FF0000", "#0000FF", 2, "#0000FFFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mix_hex_colors(c.first, c.second, c.weight), c.expected)
            << c.first << " " << c.second << " " << c.weight;
}

TEST(FrostedColors, KeepTheirShareOfAlphaByTheBlend) {
    ThemeTokens theme;
    theme.surface = "#FFFFFF";
    theme.text = "#101010";
    theme.border = "#D7DEEB";
    struct Case {
        std::uint8_t blend;
        std::uint32_t surface_alpha;
        std::uint32_t panel_alpha;
        std::uint32_t border_alpha;
    };
    // round(255 x k x (1 - 0.85 x blend / 100)) for k = 0.78, 0.88, 0.28.
    const std::vector<Case> cases{
        {0, 199, 224, 71},
        {70, 81, 91, 29},
        {100, 30, 34, 11},
    };
    // For blend 70 the factor is 1 - 0.85 x 0.7 = 0.405, so the surface gets 255 x 0.78 x 0.405 =
    // 80.6, rounded to 81. At blend 100 a share of 0.15 is left, so the frosted colours do not
    // vanish.
    for (const Case& c : cases) {
        WindowBackgroundSettings background;
        background.blend = c.blend;
        // to_rgba8 packs alpha into the lowest byte; shifting right by 8 leaves the colour alone.
        auto alpha_of = [](uikit::Hsla color) { return uikit::to_rgba8(color) & 0xffu; };
        // The unary plus prints blend as a number; a std::uint8_t would go to the stream as a
        // character.
        EXPECT_EQ(alpha_of(frosted_surface_color(theme, background)), c.surface_alpha) << +c.blend;
        EXPECT_EQ(alpha_of(frosted_panel_color(theme, background)), c.panel_alpha) << +c.blend;
        const auto [tint, border] = frosted_overlay_colors(theme, background);
        // The text tint keeps 4 % whatever the blend.
        EXPECT_EQ(uikit::to_rgba8(tint), 0x1010100Au) << +c.blend;
        // The border fades with the blend like surface and panel, while the tint, from the same
        // call, stays at 255 x 0.04 = 10.2, which is 0x0A.
        EXPECT_EQ(alpha_of(border), c.border_alpha) << +c.blend;
        // The colour itself stays.
        EXPECT_EQ(uikit::to_rgba8(frosted_surface_color(theme, background)) >> 8, 0xFFFFFFu);
    }
    // A colour that was already translucent keeps the same share of its own alpha.
    theme.surface = "#FFFFFF80";
    // Blend 0 makes the blend factor 1, which leaves only the colour's own alpha and k: 128 x 0.78
    // = 99.84, rounded to 100.
    WindowBackgroundSettings background;
    background.blend = 0;
    EXPECT_EQ(uikit::to_rgba8(frosted_surface_color(theme, background)) & 0xffu,
              std::uint32_t(std::lround(255 * (128 / 255.0) * 0.78f)));
}

TEST(FrostedGlass, IsWantedOnlyWithAPictureAndTheSwitchOn) {
    // Default settings have the switch on but no picture, so the first refusal is due to the
    // picture alone and the last one to the switch alone.
    WindowBackgroundSettings settings;
    EXPECT_FALSE(frosted_glass_wanted(settings));
    settings.image = "/pictures/lake.png";
    EXPECT_TRUE(frosted_glass_wanted(settings));
    settings.frosted_glass = false;
    EXPECT_FALSE(frosted_glass_wanted(settings));
}

TEST(CustomThemeColor, ReadsLenientlyWithTheFallback) {
    // Four different small values, which no readable row below produces, so a fallback cannot be
    // mistaken for a parsed colour.
    const CustomThemeColor fallback{1, 2, 3, 4};
    struct Case {
        std::optional<std::string> text;
        CustomThemeColor expected;
    };
    // After trimming, the text has to be "#" plus six or eight UTF-16 units, read in pairs. Signs
    // belong to a pair: in "#-10000" the first pair is "-1", so components can be negative and are
    // not clamped. The emoji row has two surrogates plus four digits, so its length is right and
    // the pair itself is what fails.
    const std::vector<Case> cases{
        {" \t#80FF0000\u3000", {255, 0, 0, 0x80}},  // AARRGGBB, blanks trimmed
        {"#FF0000", {255, 0, 0, 255}},
        {"\uFEFF#00ff00\u00A0", {0, 255, 0, 255}},
        {"#-10000", {-1, 0, 0, 255}},
        {"#+f0000", {15, 0, 0, 255}},
        {"#f 0000", {15, 0, 0, 255}},  // a following blank is ignored
        {"# f0000", {15, 0, 0, 255}},  // a leading blank is skipped
        {std::nullopt, fallback},
        {"#F00", fallback},
        {"#FF00000", fallback},
        {"FF0000", fallback},
        {"#GG0000", fallback},
        {"#0x0000", fallback},          // "0x" is no number
        {"# +0000", fallback},          // no sign after a blank
        {"#  0000", fallback},          // two blanks
        {"\u0085#FF0000", fallback},    // U+0085 is not trimmed
        {"#\U0001F600FFFF", fallback},  // a surrogate is no digit
    };
    for (const Case& c : cases) {
        // The view points into the row's own string, which outlives the call.
        const auto text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
        EXPECT_EQ(parse_custom_theme_color(text, fallback), c.expected)
            << (c.text ? *c.text : "(none)");
    }
}

TEST(HexPairValue, ReadsTheWayAScriptParsesBaseSixteen) {
    struct Case {
        char16_t u0;
        char16_t u1;
        HexPairValue expected;
    };
    // Reading stops at the first unit that is no digit: "7z" gives 7 and "f " gives 15. "0x" gives
    // nothing, because it counts as a prefix with no digits behind it. A leading blank, U+FEFF
    // included, is skipped, but a digit must follow.
    const std::vector<Case> cases{
        {u'f', u'f', {true, 255}}, {u'-', u'f', {true, -15}},
        {u'+', u'A', {true, 10}},  {u'f', u' ', {true, 15}},
        {u' ', u'f', {true, 15}},  {u'7', u'z', {true, 7}},
        {u'0', u'x', {}},          {u'0', u'X', {}},
        {u' ', u' ', {}},          {u' ', u'-', {}},
        {u'-', u'-', {}},          {u'g', u'0', {}},
        {u'\xD83D', u'0', {}},     {u'\uFEFF', u'1', {true, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex_pair_value(c.u0, c.u1), c.expected) << int(c.u0) << "," << int(c.u1);
}

TEST(EntranceAnimationStep, FadesInWhileSlidingFromTheRight) {
    // Opacity equals the progress and the left inset is 18 x (1 - progress) pixels: 18 at the
    // start, 9 halfway, 0 at the end.
    const uikit::Style start = entrance_animation_step(uikit::Style{}, 0);
    EXPECT_EQ(start.opacity, 0);
    EXPECT_EQ(start.inset.left, uikit::px(18));
    const uikit::Style half = entrance_animation_step(uikit::Style{}, 0.5f);
    EXPECT_EQ(half.inset.left, uikit::px(9));
    // The step also takes an element and returns it, so it can wrap a box while a tree is being
    // built.
    uikit::Div done = entrance_animation_step(uikit::div(), 1.0f);
    EXPECT_EQ(done.style().opacity, 1);
    EXPECT_EQ(done.style().inset.left, uikit::px(0));
}

// In a window: the step moves a box of the flow without moving its neighbours.
class EntranceInWindow : public uikit::test_support::ViewWindowTest {};

TEST_F(EntranceInWindow, TheBoxSlidesFromTheRightWhileItsNeighbourStays) {
    using namespace uikit;
    // Captured by reference in the view below, so a new value takes effect at the next draw
    // without reopening the window.
    float progress = 0;
    open_view(
        [&](Window&, App&) -> AnyElement {
            // The row places "first" at 0 to 30, "card" at 30 to 70 and "after" from 70, which are
            // the positions checked further down.
            return div()
                .id("page")
                .size_full()
                .flex()
                .flex_row()
                .child(div().id("first").w(px(30)).h(px(10)))
                .child(entrance_animation_step(div().id("card").w(px(40)).h(px(10)), progress))
                .child(div().id("after").w(px(20)).h(px(10)));
        },
        {200, 50});
    // Draws first, so the bounds belong to the current progress. Element ids are joined with their
    // parent's, hence the "page/" prefix. A missing id is recorded as a failure, and -1 matches no
    // expected position.
    auto left_of = [&](const std::string& id) {
        draw_window();
        for (const auto& element : with_window([](Window& w) { return w.inspect(); }))
            if (element.id == "page/" + id)
                return element.bounds.left();
        ADD_FAILURE() << id;
        return -1.0f;
    };
    // The slide adds to the place the flow gave the card: 30 + 18 = 48.
    EXPECT_FLOAT_EQ(left_of("card"), 30 + 18);
    // The neighbour stays at 30 + 40 = 70, because the inset shifts the card after layout and its
    // slot keeps the full width.
    EXPECT_FLOAT_EQ(left_of("after"), 70);
    progress = 1;
    EXPECT_FLOAT_EQ(left_of("card"), 30);
    EXPECT_FLOAT_EQ(left_of("after"), 70);
}

}  // namespace
}  // namespace qm
