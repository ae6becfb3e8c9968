// The overlay's colours: the active row's colours over both built-in palettes, and the small
// decorations drawn into an offscreen window: the inner ring, the preview panel's shadows, the
// image fallback text and the action bar's fade step.
#include "ui/quick_paste/overlay_colors.h"
#include "tests/uikit/rgba_near.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/scene.h"

namespace qm {
namespace {

using uikit::Hsla;
using uikit::Rgba;

// A parse failure is recorded as a test failure, but the function still returns default tokens, so
// the caller runs on without reading an empty optional.
DesignTokens colors_test_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

::testing::AssertionResult colors_rgba_near(uikit::Rgba actual, uikit::Rgba expected,
                                            float tolerance = 0.5f / 255) {
    // The default tolerance of 0.5 / 255, about 0.002, is half of one 8-bit colour step. Callers
    // comparing computed floats pass a tighter one, such as 1e-5.
    return test::rgba_near(actual, expected, tolerance);
}

::testing::AssertionResult colors_hsla_near(Hsla actual, Hsla expected, float tolerance = 1e-5f) {
    // The largest of the four channel differences decides. Hue is compared as a plain number
    // without wrap-around, so hues 0 and 1 count as 1 apart although both are red.
    const float d = std::max({std::abs(actual.h - expected.h), std::abs(actual.s - expected.s),
                              std::abs(actual.l - expected.l), std::abs(actual.a - expected.a)});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.h << ", " << actual.s << ", " << actual.l << ", " << actual.a
           << ") vs (" << expected.h << ", " << expected.s << ", " << expected.l << ", "
           << expected.a << ")";
}

::testing::AssertionResult colors_rows_near(const ActiveRowColors& a, const ActiveRowColors& b) {
    // The pairs are compared as RGBA rather than HSLA: two greys that differ just in their hue
    // value are the same colour on screen and must pass. The first pair that differs ends the
    // loop, and its message gives the colours but not the field.
    for (const auto& [x, y] :
         {std::pair{a.border, b.border}, std::pair{a.fill, b.fill}, std::pair{a.text, b.text},
          std::pair{a.border_secondary, b.border_secondary}, std::pair{a.accent, b.accent}}) {
        if (auto near = colors_rgba_near(x, y, 1e-5f); !near)
            return near;
    }
    return ::testing::AssertionSuccess();
}

// ----- active row

TEST(ActiveRowColors, RestAndActiveLooksOverBothPalettes) {
    const DesignTokens tokens = colors_test_tokens();
    for (const ThemeTokens* palette : {&tokens.themes.light, &tokens.themes.dark}) {
        const Hsla tertiary = theme_color_hsla(palette->tertiary);
        const Hsla accent = theme_color_hsla(palette->accent);
        const Hsla border = theme_color_hsla(palette->border);
        const Hsla border_secondary = theme_color_hsla(palette->border_secondary);
        const Hsla text = theme_color_hsla(palette->text);
        const Hsla text_secondary = theme_color_hsla(palette->text_secondary);

        // At progress 0 the palette colours must come back unchanged, so exact equality is used. A
        // tolerance would hide a stray conversion or a blend with a tiny weight.
        const ActiveRowColors rest = active_row_colors(*palette, false, 0);
        EXPECT_EQ(rest.border, border);
        EXPECT_EQ(rest.fill, tertiary);
        EXPECT_EQ(rest.text, text_secondary);
        EXPECT_EQ(rest.border_secondary, border_secondary);
        // The resting accent is invisible through its alpha alone; its hue, saturation and
        // lightness are left open here.
        EXPECT_EQ(rest.accent.a, 0);

        const ActiveRowColors active = active_row_colors(*palette, false, 1);
        // Each weight is the accent's share at full progress: 0.68 for the border, 0.24 for the
        // fill, 0.45 for the secondary border. The text switches to the palette's main text
        // colour, and the accent keeps its hue while its alpha is scaled by 0.58.
        const ActiveRowColors expected_active{blend_hsla_colors(border, accent, 0.68f),
                                              blend_hsla_colors(tertiary, accent, 0.24f),
                                              text,
                                              blend_hsla_colors(border_secondary, accent, 0.45f),
                                              {accent.h, accent.s, accent.l, accent.a * 0.58f}};
        EXPECT_TRUE(colors_rows_near(active, expected_active));
        // The active look moved off the rest look (the accent shows through).
        EXPECT_FALSE(colors_rgba_near(active.fill, rest.fill, 1.0f / 255));

        // Progress is clamped to 0..1.
        EXPECT_EQ(active_row_colors(*palette, false, 2), active);
        // Progress below 0 gives the resting look, and so does NaN. NaN needs care of its own,
        // because it fails every ordered comparison and would pass through a plain clamp into all
        // the colours.
        EXPECT_EQ(active_row_colors(*palette, false, -1), rest);
        EXPECT_EQ(active_row_colors(*palette, false, std::nanf("")), rest);

        // Half way: each colour half way between its two looks.
        const ActiveRowColors half = active_row_colors(*palette, false, 0.5f);
        // The half-way fill is an HSLA interpolation between the two finished looks, not a fresh
        // blend at half the accent weight.
        EXPECT_TRUE(colors_hsla_near(half.fill, lerp_hsla(rest.fill, active.fill, 0.5f)));
        // 0.29 is half of the active alpha factor 0.58, since the resting alpha is 0.
        EXPECT_NEAR(half.accent.a, accent.a * 0.29f, 1e-6f);
    }
}

TEST(ActiveRowColors, PinnedRowCarriesTheGoldTintInItsFillAndTheTextOfEveryRow) {
    const DesignTokens tokens = colors_test_tokens();
    const ThemeTokens& palette = tokens.themes.light;
    const Hsla tertiary = theme_color_hsla(palette.tertiary);
    const Hsla accent = theme_color_hsla(palette.accent);

    // A pinned and an unpinned row are built from the same palette and progress, so a difference
    // between them can come from the pin flag alone.
    const ActiveRowColors rest = active_row_colors(palette, true, 0);
    const ActiveRowColors plain = active_row_colors(palette, false, 0);
    // At rest the pin mixes 22% gold straight into the tertiary fill, with no accent involved.
    EXPECT_EQ(rest.fill, blend_hsla_colors(tertiary, theme_color_hsla("#d4a017"), 0.22f));
    EXPECT_EQ(rest.text, plain.text);
    EXPECT_EQ(rest.border, plain.border);
    EXPECT_EQ(rest.border_secondary, plain.border_secondary);
    EXPECT_EQ(rest.accent, plain.accent);

    const ActiveRowColors active = active_row_colors(palette, true, 1);
    // Two blends in a fixed order: the accent goes in first at 3/11, then gold at 0.34 on top.
    // Read as linear weights, the accent keeps 3/11 × 0.66 = 0.18, gold has 0.34 and the tertiary
    // colour 0.48. Swapping the blends would give other shares.
    EXPECT_TRUE(colors_rgba_near(active.fill,
                                 blend_hsla_colors(blend_hsla_colors(tertiary, accent, 3.0f / 11),
                                                   theme_color_hsla("#d4a017"), 0.34f),
                                 1e-5f));
    // The text, the border colours and the accent do not depend on the pin.
    const ActiveRowColors plain_active = active_row_colors(palette, false, 1);
    EXPECT_EQ(active.text, plain_active.text);
    EXPECT_EQ(active.border, plain_active.border);
    EXPECT_EQ(active.border_secondary, plain_active.border_secondary);
    EXPECT_EQ(active.accent, plain_active.accent);
    // The tint is gold: the fill moved toward a warm hue, red above blue.
    const Rgba fill = rest.fill;
    // This check does not repeat the blend formula, so it still catches a tint of the wrong hue if
    // the weights above are changed together with the code.
    EXPECT_GT(fill.r, fill.b);
}

// ----- decorations in a window

class OverlayDecorationsTest : public uikit::test_support::ViewWindowTest {
protected:
    // Opens a view on the given build function, draws it and returns what the scene then holds.
    // The primitives are copied into a vector, so the result stays valid when a later call in the
    // same test draws again.
    std::vector<uikit::Primitive> draw(uikit::test_support::BuildFn build,
                                       uikit::Size size = {200, 120}) {
        open_view(std::move(build), size);
        draw_window();
        return with_window([](uikit::Window& window) {
            const auto primitives = window.scene().primitives();
            return std::vector<uikit::Primitive>(primitives.begin(), primitives.end());
        });
    }

    // Picks the primitives of one kind out of the scene's variants, in paint order. Other kinds
    // are skipped silently, so callers check the count before they index the result.
    template <class P>
    static std::vector<P> of_kind(const std::vector<uikit::Primitive>& primitives) {
        std::vector<P> out;
        for (const uikit::Primitive& p : primitives) {
            if (const P* typed = std::get_if<P>(&p))
                out.push_back(*typed);
        }
        return out;
    }
};

TEST_F(OverlayDecorationsTest, InnerRingHugsTheParentInside) {
    struct Case {
        float radius;
        float painted;
    };
    // The ring lies 1 px inside its parent, so its corner radius is 1 less than the parent's: 6
    // gives 5. It stops at zero, so 0.5 gives 0 and not -0.5.
    for (const Case c : {Case{6, 5}, Case{0.5f, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.radius);
        const auto primitives = draw([c](uikit::Window&, uikit::App&) -> uikit::AnyElement {
            return uikit::div().size_full().child(
                uikit::div()
                    .absolute()
                    .left(uikit::px(20))
                    .top(uikit::px(10))
                    .w(uikit::px(100))
                    .h(uikit::px(40))
                    .child(inner_ring_element("#1a1f2b", c.radius)));
        });
        const auto quads = of_kind<uikit::QuadPrimitive>(primitives);
        // The two plain containers have no fill or border and add no quad, which leaves the ring
        // as the single one. The assertion also guards the index on the next line.
        ASSERT_EQ(quads.size(), 1u);
        const uikit::PaintQuad& ring = quads[0].quad;
        // The parent starts at (20, 10) and measures 100 × 40. One pixel off every side gives the
        // origin (21, 11) and the size 98 × 38.
        EXPECT_EQ(ring.bounds, (uikit::Bounds{{21, 11}, {98, 38}}));
        EXPECT_EQ(ring.corner_radii, uikit::Corners<float>::all(c.painted));
        EXPECT_EQ(ring.border_widths, uikit::Edges<float>::all(1));
        // The ring must have no fill of its own, or it would cover what the parent shows.
        EXPECT_TRUE(ring.background.is_transparent());
        // The expected colour takes its channels from the hex value and has its alpha replaced by
        // 0.08, so the ring is a faint tint of the colour passed in.
        Rgba expected = theme_color_hsla("#1a1f2b");
        expected.a = 0.08f;
        EXPECT_TRUE(colors_rgba_near(ring.border_color, expected, 1e-5f));
    }
}

TEST(OverlayDecorations, PreviewPanelShadowsAreADropAndARing) {
    // The order is part of the result: index 0 is the soft drop shadow, index 1 the ring. No
    // window is needed, because the shadows are plain values.
    const auto shadows = preview_panel_shadows("#3e7cf0");
    EXPECT_TRUE(colors_rgba_near(shadows[0].color, Rgba{0, 0, 0, 0.18f}, 1e-6f));
    EXPECT_EQ(shadows[0].offset, (uikit::Point{0, 10}));
    EXPECT_EQ(shadows[0].blur_radius, 28);
    EXPECT_EQ(shadows[0].spread_radius, 0);
    // The ring takes the given colour at 12% alpha. With no offset, no blur and a spread of 1, the
    // shadow becomes a hard 1 px outline around the panel.
    Rgba ring = theme_color_hsla("#3e7cf0");
    ring.a = 0.12f;
    EXPECT_TRUE(colors_rgba_near(shadows[1].color, ring, 1e-5f));
    EXPECT_EQ(shadows[1].offset, (uikit::Point{0, 0}));
    EXPECT_EQ(shadows[1].blur_radius, 0);
    EXPECT_EQ(shadows[1].spread_radius, 1);
}

TEST_F(OverlayDecorationsTest, ImageFallbackSpeaksTheUiLanguage) {
    const std::pair<UiLanguageCode, std::string> cases[] = {
        {UiLanguageCode::English, "[Image failed to load]"},
        {UiLanguageCode::Chinese, "[图片加载失败]"},
    };
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(expected);
        // Must stay in scope through the draw, because the build function runs there and that is
        // when the fallback chooses its text.
        test::ScopedProcessLanguage scoped(language);
        const auto primitives = draw(
            [](uikit::Window&, uikit::App&) -> uikit::AnyElement {
                return uikit::div()
                    .size_full()
                    .text_color(uikit::rgb(0x123456))
                    .child(overlay_image_fallback());
            },
            {400, 60});
        const auto texts = of_kind<uikit::TextPrimitive>(primitives);
        // The texts of all text primitives are joined, so a message drawn in several pieces still
        // compares as one string, and any additional text makes the comparison fail.
        std::string drawn;
        for (const auto& t : texts)
            drawn += t.line.text();
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(OverlayDecorationsTest, FadeStepSetsTheOpacity) {
    const auto primitives = draw([](uikit::Window&, uikit::App&) -> uikit::AnyElement {
        return overlay_fade_step(uikit::div().size_full().bg(uikit::rgb(0x3e7cf0)), 0.25f);
    });
    const auto quads = of_kind<uikit::QuadPrimitive>(primitives);
    ASSERT_EQ(quads.size(), 1u);
    // The fade is read from the quad's own opacity rather than from the alpha of its background
    // colour.
    EXPECT_FLOAT_EQ(quads[0].opacity, 0.25f);
}

}  // namespace
}  // namespace qm
