// The action bar as drawn offscreen under the list: its buttons in slot order with their key
// badges, labels and icons, the armed glow and the hover look easing over 120 ms on a stepped
// clock, the dimmed buttons while an action is in flight, the palette in use, the fade-in that
// plays once per appearance (and not at all under reduced motion), and a press on a button that
// stays on it.
#include "ui/quick_paste/action_bar.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_ui_language.h"
#include "tests/ui/quick_paste/overlay_render_test_support.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "ui/quick_paste/overlay_colors.h"

namespace qm {
namespace {

using namespace overlay_render_test;
using namespace std::chrono_literals;

// A text row offering simulate (slot 1) and opening its link (slot 2).
Json link_row() {
    return text_row("l", "https://example.com/notes");
}

Json armed(Json state, const std::string& id, const std::string& kind) {
    state["armedItemId"] = id;
    state["armedKind"] = kind;
    return state;
}

TEST(QuickPasteActionBarRules, IconsAndLabelsByKind) {
    struct Case {
        RowAction action;
        std::string_view icon;
        std::string_view english;
        std::string_view chinese;
    };
    const std::vector<Case> cases{
        {RowAction{.kind = "pin", .pin_provider = "snipaste"}, "quick-paste-pin.svg", "Pin image",
         "贴图"},
        {RowAction{.kind = "simulate"}, "quick-paste-keyboard.svg", "Simulate typing", "模拟输入"},
        {RowAction{.kind = "open", .open_target = "https://a.b", .open_target_kind = "uri"},
         "quick-paste-link.svg", "Open", "打开"},
        {RowAction{.kind = "open", .open_target = "/tmp", .open_target_kind = "path"},
         "quick-paste-folder.svg", "Open", "打开"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quick_paste_action_icon(c.action), c.icon) << c.action.kind;
        EXPECT_EQ(quick_paste_action_label(c.action, false), c.english) << c.action.kind;
        EXPECT_EQ(quick_paste_action_label(c.action, true), c.chinese) << c.action.kind;
    }
}

TEST(QuickPasteActionBarRules, ArmedNeedsTheRowIdAndTheKind) {
    const RowAction open{.kind = "open", .open_target = "https://a.b", .open_target_kind = "uri"};
    const Json row = link_row();
    const Json state = overlay_state(Json::array({row}));
    EXPECT_TRUE(quick_paste_action_armed(armed(state, "l", "open"), row, open));
    EXPECT_FALSE(quick_paste_action_armed(armed(state, "l", "simulate"), row, open));
    EXPECT_FALSE(quick_paste_action_armed(armed(state, "other", "open"), row, open));
    EXPECT_FALSE(quick_paste_action_armed(state, row, open));
    Json numeric = armed(state, "l", "open");
    numeric["armedItemId"] = 7;
    EXPECT_FALSE(quick_paste_action_armed(numeric, row, open));
    Json no_id = row;
    no_id.erase("id");
    EXPECT_FALSE(quick_paste_action_armed(armed(state, "l", "open"), no_id, open));
}

TEST(QuickPasteActionBarRules, ColoursAtRestArmedAndHovered) {
    const ThemeTokens theme = design_tokens().themes.light;
    const uikit::Hsla surface = theme_color_hsla(theme.surface);
    const uikit::Hsla secondary = theme_color_hsla(theme.secondary);
    const uikit::Hsla accent = theme_color_hsla(theme.accent);
    const ActionButtonColors rest = quick_paste_action_button_colors(theme, 0, 0);
    uikit::Hsla b0 = secondary;
    b0.a *= 0.82f;
    EXPECT_EQ(rest.background, b0);
    EXPECT_EQ(rest.ring.color.a, 0.0f);
    EXPECT_EQ(rest.glow.color.a, 0.0f);
    const ActionButtonColors on = quick_paste_action_button_colors(theme, 1, 0);
    EXPECT_EQ(on.background, blend_hsla_colors(surface, accent, 0.22f));
    EXPECT_FLOAT_EQ(on.ring.spread_radius, 2);
    EXPECT_FLOAT_EQ(on.ring.color.a, 0.38f);
    EXPECT_FLOAT_EQ(on.glow.blur_radius, 14);
    EXPECT_FLOAT_EQ(on.glow.offset.y, 4);
    EXPECT_FLOAT_EQ(on.glow.color.a, 0.18f);
    EXPECT_EQ(on.badge_background, blend_hsla_colors(surface, accent, 0.55f));
    EXPECT_EQ(quick_paste_action_button_colors(theme, 0, 1).background,
              blend_hsla_colors(secondary, accent, 0.30f));
    // Out-of-range progress is clamped.
    EXPECT_EQ(quick_paste_action_button_colors(theme, 3, -1), on);
}

class QuickPasteActionBar : public OverlayWindowFixture {
protected:
    void SetUp() override { open_overlay(); }

    uikit::Rgba background_of(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found.background.has_value()) << id;
        return found.background.value_or(uikit::Rgba{});
    }
    uikit::Rgba expected(float armed_progress, float hovered, bool dark = false) {
        const ThemeTokens& theme = dark ? tokens_.themes.dark : tokens_.themes.light;
        return quick_paste_action_button_colors(theme, armed_progress, hovered).background;
    }
    // The button's fill as painted: a point in its left padding, clear of badge and label.
    uikit::Rgba painted(const uikit::RgbaImage& shot, std::string_view id) {
        const auto button = element(id);
        return pixel(shot, {button.bounds.left() + 5, button.bounds.center().y});
    }
    uikit::Rgba over_surface(uikit::Rgba color, float opacity) {
        const uikit::Rgba surface = theme_color_hsla(tokens_.themes.light.surface);
        const float a = color.a * opacity;
        return {surface.r + (color.r - surface.r) * a, surface.g + (color.g - surface.g) * a,
                surface.b + (color.b - surface.b) * a, 1};
    }

    widgets_test::ReducedMotionEnv motion_{false};
    ScopedOverlayLanguage language_{UiLanguageCode::English};
};

TEST_F(QuickPasteActionBar, ButtonsInSlotOrderWithBadgesAndLabels) {
    show(overlay_state(Json::array({link_row(), text_row("t", "plain")}), 0));
    const auto first = element("qp-row-action.1");
    const auto second = element("qp-row-action.2");
    EXPECT_LT(first.bounds.right(), second.bounds.left());
    EXPECT_EQ(element("qp-row-action.1/qp-row-action-key").text, "1");
    EXPECT_EQ(element("qp-row-action.2/qp-row-action-key").text, "2");
    EXPECT_EQ(element("qp-row-action.1/qp-row-action-label").text, "Simulate typing");
    EXPECT_EQ(element("qp-row-action.2/qp-row-action-label").text, "Open");
    EXPECT_GE(first.bounds.size.height, 40.0f);
    // The bar sits in its slot under the list.
    EXPECT_GT(element("qp-action-bar-slot").bounds.top(),
              element("qp-row.1").bounds.bottom() - 0.5f);

    ScopedOverlayLanguage chinese(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(element("qp-row-action.1/qp-row-action-label").text, "模拟输入");
    EXPECT_EQ(element("qp-row-action.2/qp-row-action-label").text, "打开");
}

TEST_F(QuickPasteActionBar, SingleActionInSlotTwo) {
    Json state = overlay_state(Json::array({link_row()}));
    state["shortcut1Action"] = "none";
    show(state);
    EXPECT_FALSE(has_element("qp-row-action.1"));
    EXPECT_EQ(element("qp-row-action.2/qp-row-action-key").text, "2");
    EXPECT_EQ(element("qp-row-action.2/qp-row-action-label").text, "Open");
}

TEST_F(QuickPasteActionBar, LinkAndFolderIconsDiffer) {
    // The link opens from slot 2 of a text row, the folder from slot 1 of a file row; with the
    // other slot emptied both sit first in the bar, on the same button colours.
    Json link_state = overlay_state(Json::array({link_row()}));
    link_state["shortcut1Action"] = "open";
    link_state["shortcut2Action"] = "none";
    show(link_state);
    settle();
    const auto link_icon = element("qp-row-action.1/qp-row-action-icon");
    const uikit::RgbaImage link_shot = image();
    show(overlay_state(Json::array({file_row("f", {"/tmp/report.txt"}, 1)})));
    settle();
    const auto folder_icon = element("qp-row-action.1/qp-row-action-icon");
    const uikit::RgbaImage folder_shot = image();
    ASSERT_EQ(link_icon.bounds.size, folder_icon.bounds.size);

    const uikit::Rgba fill = over_surface(expected(0, 0), 1);
    int ink_link = 0;
    int ink_folder = 0;
    int different = 0;
    for (float y = 0; y < 18; y += 1) {
        for (float x = 0; x < 18; x += 1) {
            const uikit::Rgba a = pixel(
                link_shot, {link_icon.bounds.left() + x + 0.5f, link_icon.bounds.top() + y + 0.5f});
            const uikit::Rgba b = pixel(folder_shot, {folder_icon.bounds.left() + x + 0.5f,
                                                      folder_icon.bounds.top() + y + 0.5f});
            ink_link += near(a, fill, 24) ? 0 : 1;
            ink_folder += near(b, fill, 24) ? 0 : 1;
            different += near(a, b, 24) ? 0 : 1;
        }
    }
    EXPECT_GT(ink_link, 20);
    EXPECT_GT(ink_folder, 20);
    EXPECT_GT(different, 20);
}

TEST_F(QuickPasteActionBar, ArmedButtonGlowsAndEases) {
    const Json rows = Json::array({link_row()});
    // A key seen for the first time shows its target at once.
    show(armed(overlay_state(rows), "l", "open"));
    EXPECT_TRUE(near(background_of("qp-row-action.2"), expected(1, 0), 1));
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(0, 0), 1));

    // The core arms the other action: both move over 120 ms.
    show(armed(overlay_state(rows), "l", "simulate"));
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(0, 0), 1));
    clock_.advance(60ms);
    draw();
    const uikit::Rgba halfway = background_of("qp-row-action.1");
    EXPECT_FALSE(near(halfway, expected(0, 0), 3));
    EXPECT_FALSE(near(halfway, expected(1, 0), 3));
    clock_.advance(60ms);
    draw();
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(1, 0), 1));
    EXPECT_TRUE(near(background_of("qp-row-action.2"), expected(0, 0), 1));

    // Another item armed: nothing glows.
    show(armed(overlay_state(rows), "other", "simulate"));
    clock_.advance(200ms);
    draw();
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(0, 0), 1));
    EXPECT_TRUE(near(background_of("qp-row-action.2"), expected(0, 0), 1));
}

TEST_F(QuickPasteActionBar, BothSlotsOfOneOpenActionGlow) {
    Json state = armed(overlay_state(Json::array({link_row()})), "l", "open");
    state["shortcut1Action"] = "open";
    show(state);
    EXPECT_EQ(element("qp-row-action.1/qp-row-action-label").text, "Open");
    EXPECT_EQ(element("qp-row-action.2/qp-row-action-label").text, "Open");
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(1, 0), 1));
    EXPECT_TRUE(near(background_of("qp-row-action.2"), expected(1, 0), 1));
}

TEST_F(QuickPasteActionBar, HoverLightsTheButtonUp) {
    show(overlay_state(Json::array({link_row()})));
    const uikit::Point over = element("qp-row-action.1").bounds.center();
    window().dispatch_input(uikit::MouseMoveEvent{over, std::nullopt, {}}, app_);
    EXPECT_TRUE(overlay().hovered_actions.contains(1));
    draw();
    clock_.advance(120ms);
    draw();
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(0, 1), 1));
    EXPECT_TRUE(near(background_of("qp-row-action.2"), expected(0, 0), 1));

    window().dispatch_input(uikit::MouseMoveEvent{{2, 2}, std::nullopt, {}}, app_);
    EXPECT_FALSE(overlay().hovered_actions.contains(1));
    draw();
    clock_.advance(120ms);
    draw();
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(0, 0), 1));
}

TEST_F(QuickPasteActionBar, PressStaysOnTheButton) {
    show(overlay_state(Json::array({link_row(), text_row("t", "plain")})));
    const uikit::Point on_button = element("qp-row-action.1").bounds.center();
    EXPECT_TRUE(window().dispatch_input(
        uikit::MouseDownEvent{uikit::MouseButton::Left, on_button, {}, 1, false}, app_));
    window().dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, {2, 2}, {}, 1}, app_);
    const uikit::Point on_row = element("qp-row.1").bounds.center();
    EXPECT_FALSE(window().dispatch_input(
        uikit::MouseDownEvent{uikit::MouseButton::Left, on_row, {}, 1, false}, app_));
}

TEST_F(QuickPasteActionBar, FadesInOncePerAppearance) {
    const Json with_actions = armed(overlay_state(Json::array({link_row()})), "l", "simulate");
    show(with_actions);
    EXPECT_TRUE(has_element("qp-action-bar-in.1"));
    EXPECT_EQ(overlay().action_bar_reveal_count, 1u);
    // At the start of the fade the bar is not drawn at all.
    EXPECT_TRUE(near(painted(image(), "qp-row-action.1"),
                     theme_color_hsla(tokens_.themes.light.surface), 2));
    clock_.advance(200ms);
    draw();
    const uikit::Rgba shown = painted(image(), "qp-row-action.1");
    EXPECT_TRUE(near(shown, over_surface(expected(1, 0), 1), 3)) << describe(shown);

    // The same state again: the bar stays as it is.
    show(with_actions);
    EXPECT_TRUE(has_element("qp-action-bar-in.1"));
    EXPECT_EQ(overlay().action_bar_reveal_count, 1u);
    EXPECT_TRUE(near(painted(image(), "qp-row-action.1"), shown, 2));

    // A row without actions takes the bar away; the next one fades in again.
    show(overlay_state(Json::array({text_row("e", "")})));
    EXPECT_FALSE(has_element("qp-action-bar"));
    EXPECT_FALSE(overlay().action_bar_shown);
    show(with_actions);
    EXPECT_TRUE(has_element("qp-action-bar-in.2"));
    EXPECT_FALSE(has_element("qp-action-bar-in.1"));
    EXPECT_TRUE(near(painted(image(), "qp-row-action.1"),
                     theme_color_hsla(tokens_.themes.light.surface), 2));
}

TEST_F(QuickPasteActionBar, InFlightActionDimsEveryButton) {
    // A hovered button: its fill stands out from the panel and casts no shadow under itself.
    show(overlay_state(Json::array({link_row()})));
    window().dispatch_input(
        uikit::MouseMoveEvent{element("qp-row-action.1").bounds.center(), std::nullopt, {}}, app_);
    // The hover tween starts with the frame that first sees the pointer.
    draw();
    settle();
    const uikit::Rgba full = painted(image(), "qp-row-action.1");
    EXPECT_TRUE(near(full, over_surface(expected(0, 1), 1), 3)) << describe(full);
    with_overlay([](QuickPasteOverlay& overlay) {
        overlay.pending_row_action = PendingRowAction{"l", 3, 4};
    });
    draw();
    const uikit::Rgba dimmed = painted(image(), "qp-row-action.1");
    EXPECT_TRUE(near(dimmed, over_surface(expected(0, 1), 0.5f), 3)) << describe(dimmed);
    const uikit::Rgba other = painted(image(), "qp-row-action.2");
    EXPECT_TRUE(near(other, over_surface(expected(0, 0), 0.5f), 3)) << describe(other);
}

TEST_F(QuickPasteActionBar, ColoursFollowThePaletteInUse) {
    show(armed(overlay_state(Json::array({link_row()})), "l", "open"));
    set_theme(tokens_, true);
    draw();
    EXPECT_TRUE(near(background_of("qp-row-action.2"), expected(1, 0, true), 1));
    EXPECT_TRUE(near(background_of("qp-row-action.1"), expected(0, 0, true), 1));
}

class QuickPasteActionBarReducedMotion : public OverlayWindowFixture {
protected:
    void SetUp() override { open_overlay(); }
    widgets_test::ReducedMotionEnv motion_{true};
    ScopedOverlayLanguage language_{UiLanguageCode::English};
};

TEST_F(QuickPasteActionBarReducedMotion, NoFadeAndLooksSwitchAtOnce) {
    const Json rows = Json::array({link_row()});
    show(overlay_state(rows));
    EXPECT_TRUE(has_element("qp-action-bar"));
    EXPECT_FALSE(has_element("qp-action-bar-in.1"));
    show(armed(overlay_state(rows), "l", "open"));
    const ThemeTokens& light = tokens_.themes.light;
    EXPECT_TRUE(near(element("qp-row-action.2").background.value_or(uikit::Rgba{}),
                     quick_paste_action_button_colors(light, 1, 0).background, 1));
    // Drawn at once, not faded.
    const auto button = element("qp-row-action.2");
    const uikit::Rgba drawn = pixel(image(), {button.bounds.left() + 5, button.bounds.center().y});
    EXPECT_FALSE(near(drawn, theme_color_hsla(light.surface), 6)) << describe(drawn);
}

}  // namespace
}  // namespace qm
