// The panel's hover fade (the tween's ease, its reversal from the value reached, reduced
// motion, the colour mix), the icon button drawn offscreen (size, active and hover colours, the
// fade driven by a stepped clock), its tooltip view, the text button and the pointer position
// of a window without its native side.

#include "ui/panel/panel_icon_button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/ui/panel/panel_tiles_fixture.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "ui/theme/theme_colors.h"

namespace qm::panel_test {
namespace {

using std::chrono::milliseconds;

TEST(PanelHoverTween, EasesOver120MsAndReversesFromTheValueReached) {
    KeyedTweens<std::string> tweens;
    const uikit::Instant t0 = std::chrono::steady_clock::now();
    // First sight: at the target at once.
    EXPECT_EQ(step_tile_tween(tweens, "b", t0, 0, false), 0.0f);
    EXPECT_FALSE(panel_tweens_running(tweens, t0));

    EXPECT_EQ(step_tile_tween(tweens, "b", t0, 1, false), 0.0f);
    EXPECT_TRUE(panel_tweens_running(tweens, t0 + milliseconds(119)));
    const float half = step_tile_tween(tweens, "b", t0 + milliseconds(60), 1, false);
    EXPECT_FLOAT_EQ(half, solve_cubic_bezier(kEaseCurve, 0.5f));
    EXPECT_GT(half, 0.5f);  // the ease runs ahead in its middle
    EXPECT_EQ(step_tile_tween(tweens, "b", t0 + milliseconds(120), 1, false), 1.0f);
    EXPECT_FALSE(panel_tweens_running(tweens, t0 + milliseconds(120)));

    // Leaving half-way back fades from the value reached, not from the hover colour.
    const uikit::Instant t1 = t0 + milliseconds(500);
    (void)step_tile_tween(tweens, "b", t1, 0, false);
    const float reached = step_tile_tween(tweens, "b", t1 + milliseconds(30), 0, false);
    const float after = step_tile_tween(tweens, "b", t1 + milliseconds(30), 1, false);
    EXPECT_FLOAT_EQ(after, reached);
    EXPECT_GT(step_tile_tween(tweens, "b", t1 + milliseconds(60), 1, false), reached);
    EXPECT_EQ(step_tile_tween(tweens, "b", t1 + milliseconds(150), 1, false), 1.0f);
}

TEST(PanelHoverTween, ReducedMotionSwitchesAtOnce) {
    KeyedTweens<std::string> tweens;
    const uikit::Instant t0 = std::chrono::steady_clock::now();
    (void)step_tile_tween(tweens, "b", t0, 0, true);
    EXPECT_EQ(step_tile_tween(tweens, "b", t0 + milliseconds(1), 1, true), 1.0f);
    EXPECT_FALSE(panel_tweens_running(tweens, t0 + milliseconds(1)));
    EXPECT_EQ(step_tile_tween(tweens, "b", t0 + milliseconds(2), 0, true), 0.0f);
}

TEST(PanelHoverTween, TheMixFadesOnlyTheAlphaFromTransparentAndClampsItsValue) {
    const uikit::Hsla clear{0.9f, 0, 0, 0};
    const uikit::Hsla hover{0.6f, 0.5f, 0.4f, 1};
    EXPECT_EQ(mix_tile_background(clear, hover, 0.25f), (uikit::Hsla{0.6f, 0.5f, 0.4f, 0.25f}));
    EXPECT_EQ(mix_tile_background(clear, hover, 2), hover);
    EXPECT_EQ(mix_tile_background(clear, hover, -1).a, 0.0f);
    // The hue goes the shorter way round: 0.9 to 0.1 passes 0.
    const uikit::Hsla a{0.9f, 1, 0.5f, 1};
    const uikit::Hsla b{0.1f, 1, 0.5f, 1};
    EXPECT_NEAR(mix_tile_background(a, b, 0.5f).h, 0, 1e-6);
}

class PanelIconButton : public PanelViewTest {
protected:
    void show_button(bool active) {
        active_ = active;
        show([this](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            return uikit::AnyElement(
                uikit::div()
                    .p(uikit::px(20))
                    .child(panel_icon_button(p, "panel-pin", "pin", active_, "Pin", w, cx)));
        });
    }
    std::optional<uikit::Rgba> background() { return element("panel-pin")->background; }
    void hover_button(bool inside) {
        const uikit::Bounds b = element("panel-pin")->bounds;
        move_to(inside ? b.center() : uikit::Point{b.right() + 100, b.bottom() + 100});
        draw_window();
    }

    bool active_ = false;
};

TEST_F(PanelIconButton, FadesToTheHoverColourOver120Ms) {
    widgets_test::ReducedMotionEnv motion(false);
    widgets_test::SteppedClock clock(app_);
    show_button(false);
    const uikit::InspectedElement box = *element("panel-pin");
    EXPECT_FLOAT_EQ(box.bounds.size.width, tokens_.layout.icon_button_size);
    EXPECT_FLOAT_EQ(box.bounds.size.height, tokens_.layout.icon_button_size);
    EXPECT_TRUE(colours_near(background().value_or(uikit::kTransparent), uikit::kTransparent));

    hover_button(true);
    EXPECT_TRUE(panel().tiles.hovered_tiles.contains("panel-pin"));
    clock.advance(milliseconds(60));
    draw_window();
    const uikit::Rgba hover = rgba(tokens_.themes.light.hover);
    const float eased = solve_cubic_bezier(kEaseCurve, 0.5f);
    EXPECT_TRUE(colours_near(*background(), hover.opacity(eased)));
    clock.advance(milliseconds(60));
    draw_window();
    EXPECT_TRUE(colours_near(*background(), hover));

    hover_button(false);
    EXPECT_FALSE(panel().tiles.hovered_tiles.contains("panel-pin"));
    clock.advance(milliseconds(120));
    draw_window();
    EXPECT_TRUE(colours_near(background().value_or(uikit::kTransparent), uikit::kTransparent));
}

TEST_F(PanelIconButton, ReducedMotionSwitchesTheHoverAtOnce) {
    widgets_test::ReducedMotionEnv motion(true);
    show_button(false);
    hover_button(true);
    draw_window();
    EXPECT_TRUE(colours_near(*background(), rgba(tokens_.themes.light.hover)));
}

TEST_F(PanelIconButton, AnActiveButtonKeepsNeutralActiveHoveredOrNot) {
    widgets_test::ReducedMotionEnv motion(true);
    for (const bool dark : {false, true}) {
        with_panel([&](PanelWindow& p) { p.dark = dark; });
        show_button(true);
        const uikit::Rgba active =
            rgba(dark ? tokens_.themes.dark.neutral_active : tokens_.themes.light.neutral_active);
        EXPECT_TRUE(colours_near(*background(), active));
        hover_button(true);
        EXPECT_TRUE(colours_near(*background(), active));
        hover_button(false);
    }
}

TEST_F(PanelIconButton, TheTooltipIsABorderedBoxOnTheSurface) {
    for (const bool dark : {false, true}) {
        const ThemeTokens& theme = dark ? tokens_.themes.dark : tokens_.themes.light;
        auto tooltip = app_.make<PanelTooltip>([&](uikit::Context<PanelTooltip>&) {
            return PanelTooltip{std::string(600, 'x'), tokens_, dark};
        });
        open_view(
            [tooltip](uikit::Window&, uikit::App&) {
                return uikit::AnyElement(uikit::div().child(uikit::AnyView(tooltip)));
            },
            {800, 300});
        draw_window();
        const auto box = element("panel-tooltip");
        ASSERT_TRUE(box.has_value());
        EXPECT_FLOAT_EQ(box->bounds.size.width, 400);
        EXPECT_TRUE(colours_near(*box->background, rgba(theme.surface)));
    }
}

TEST_F(PanelIconButton, TextButtonsPadTheirLabel) {
    show([](PanelWindow&, uikit::Window&, uikit::Context<PanelWindow>&) {
        return uikit::AnyElement(
            uikit::div().flex().child(panel_text_button("panel-select-all", "All", "#3e7cf0")));
    });
    const auto button = element("panel-select-all");
    ASSERT_TRUE(button.has_value());
    const float label = with_window([](uikit::Window& w) {
        uikit::TextRun run;
        run.len = 3;
        run.font = w.text_style().font;
        return w.text_system().shape_line("All", w.text_style().font_size, {&run, 1}).width();
    });
    EXPECT_NEAR(button->bounds.size.width, label + 16, 1);
    EXPECT_FALSE(button->background.has_value());
    move_to(button->bounds.center());
    draw_window();
    EXPECT_TRUE(colours_near(*element("panel-select-all")->background, rgba("#3e7cf0")));
}

TEST_F(PanelIconButton, WithoutANativeWindowThePointerIsTheLastMousePosition) {
    show_button(false);
    move_to({37, 41});
    const uikit::Point p = with_window([](uikit::Window& w) { return panel_pointer_position(w); });
    EXPECT_FLOAT_EQ(p.x, 37);
    EXPECT_FLOAT_EQ(p.y, 41);
}

}  // namespace
}  // namespace qm::panel_test
