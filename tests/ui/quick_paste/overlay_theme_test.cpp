// The overlay windows' theme: the state over the application's tokens, the throttled and
// change-detected refresh from the "global" settings form of a host on the simulated desktop
// (settings written through the form update or into the live records), the dark decision, the
// pending forced refresh, and the settings field lookup.
#include "ui/native/overlay_theme.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/config/service/settings_form_service.h"
#include "core/host/host_core.h"
#include "core/util/text.h"
#include "tests/core/config/service/settings_test_host.h"
#include "ui/native/custom_theme_derivation.h"

namespace qm {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

DesignTokens theme_test_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? *tokens : DesignTokens{};
}

class OverlayThemeTest : public ::testing::Test {
protected:
    OverlayThemeTest() : state_(load_overlay_theme_tokens(theme_test_tokens())) {}

    // Writes the "global" settings through the form update, as the settings window does.
    void write_settings(Json values) {
        const auto reply =
            update_settings_form(host_.core, Json{{"configId", "global"}, {"values", values}});
        ASSERT_TRUE(reply) << reply.error().message;
    }
    // Puts the three texts into the live record as they are (the form update would turn own
    // colours into the custom mode).
    void set_live_theme(std::string mode, std::string background, std::string foreground) {
        auto state = host_.core.state->lock();
        state->global_config.app.ui_theme_mode = std::move(mode);
        state->global_config.app.window_background_color = std::move(background);
        state->global_config.app.font_foreground_color = std::move(foreground);
    }

    std::optional<OverlayThemeUpdate> read(milliseconds at, bool system_dark = false,
                                           bool force = false) {
        return read_overlay_user_theme_at(state_, host_.core, system_dark, force, t0_ + at);
    }

    test::SettingsTestHost host_;
    OverlayThemeState state_;
    const Clock::time_point t0_ = Clock::now();
};

Json theme_form(Json fields) {
    return Json{{"configId", "global"}, {"fields", std::move(fields)}};
}

Json theme_field(std::string_view key, Json value) {
    return Json{{"key", key}, {"value", std::move(value)}};
}

TEST(OverlayThemeState, BaseTokensKeepTheAppTokensButTheBuiltInPalettes) {
    const DesignTokens builtin = theme_test_tokens();
    DesignTokens app = builtin;
    app.window.width = 777;
    app.themes.light.accent = "#FF0000";
    app.themes.dark = app.themes.light;
    const OverlayThemeState state = load_overlay_theme_tokens(app);
    EXPECT_EQ(state.base_tokens.window.width, 777);
    EXPECT_EQ(state.base_tokens.themes, builtin.themes);
    EXPECT_FALSE(state.applied_user_theme);
    EXPECT_FALSE(state.last_check);
    EXPECT_FALSE(state.refresh_pending);
}

TEST_F(OverlayThemeTest, FirstUnforcedCallReadsTheDefaults) {
    const auto update = read(milliseconds(0), true);
    ASSERT_TRUE(update);
    // "Auto" follows the system; the tokens are the base tokens unchanged.
    EXPECT_TRUE(update->is_dark);
    EXPECT_EQ(update->tokens, state_.base_tokens);
    EXPECT_EQ(state_.applied_user_theme,
              (OverlayUserTheme{"auto", "#FFFFFFFF", "#FF000000", true}));
    EXPECT_EQ(state_.last_check, t0_);
    EXPECT_FALSE(state_.refresh_pending);
}

TEST_F(OverlayThemeTest, UnforcedCallsAreThrottledTo100Ms) {
    ASSERT_TRUE(read(milliseconds(0)));
    write_settings(Json{{"UiThemeMode", "Dark"}});
    // 50 ms later the settings are not read: the dark mode is not seen yet.
    EXPECT_FALSE(read(milliseconds(50)));
    EXPECT_EQ(state_.last_check, t0_);
    EXPECT_EQ(state_.applied_user_theme->ui_theme_mode, "auto");
    // A clock that went back throttles as well and leaves the last check alone.
    EXPECT_FALSE(read(milliseconds(-10)));
    EXPECT_EQ(state_.last_check, t0_);
    // Exactly 100 ms passes.
    const auto update = read(milliseconds(100));
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->is_dark);
    EXPECT_EQ(state_.last_check, t0_ + milliseconds(100));
    EXPECT_EQ(state_.applied_user_theme->ui_theme_mode, "dark");
}

TEST_F(OverlayThemeTest, ForcedCallSkipsTheThrottleAndChangeDetection) {
    ASSERT_TRUE(read(milliseconds(0)));
    // Nothing changed, yet a forced call 50 ms later reads and answers.
    const auto forced = read(milliseconds(50), false, true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->tokens, state_.base_tokens);
    EXPECT_FALSE(state_.refresh_pending);
    EXPECT_EQ(state_.last_check, t0_ + milliseconds(50));
    // Unforced again, unchanged: nothing, though the throttle passed and the check moved on.
    EXPECT_FALSE(read(milliseconds(200)));
    EXPECT_EQ(state_.last_check, t0_ + milliseconds(200));
}

TEST_F(OverlayThemeTest, SystemAppearanceAloneCountsAsAChange) {
    ASSERT_TRUE(read(milliseconds(0), false));
    EXPECT_FALSE(read(milliseconds(100), false));
    const auto flipped = read(milliseconds(200), true);
    ASSERT_TRUE(flipped);
    EXPECT_TRUE(flipped->is_dark);
    EXPECT_TRUE(state_.applied_user_theme->system_dark);
    // With the mode "light" the flip still refreshes, and the palette stays light.
    write_settings(Json{{"UiThemeMode", "Light"}});
    const auto light = read(milliseconds(300), true);
    ASSERT_TRUE(light);
    EXPECT_FALSE(light->is_dark);
    const auto light_flipped = read(milliseconds(400), false);
    ASSERT_TRUE(light_flipped);
    EXPECT_FALSE(light_flipped->is_dark);
}

TEST_F(OverlayThemeTest, DarkDecisionByTheModeText) {
    struct Case {
        const char* mode;
        bool system_dark;
        bool is_dark;
    };
    const Case cases[] = {
        {"dark", false, true},  {"DARK", false, true},   {"Dark", false, true},
        {"light", true, false}, {"LiGhT", true, false},  {" dark", false, false},
        {" dark", true, true},  {"dark ", false, false}, {"auto", true, true},
        {"Auto", false, false}, {"custom", true, true},  {"Custom", false, false},
        {"sepia", true, true},  {"", false, false},
    };
    int at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.mode << "' system dark " << c.system_dark);
        set_live_theme(c.mode, "#FF1E1E1E", "#FFE6E6E6");
        const auto update = read(milliseconds(at), c.system_dark, true);
        at += 10;
        ASSERT_TRUE(update);
        EXPECT_EQ(update->is_dark, c.is_dark);
        // The form shows the stored mode in lower case, untrimmed.
        EXPECT_EQ(state_.applied_user_theme,
                  (OverlayUserTheme{ascii_lower(c.mode), "#FF1E1E1E", "#FFE6E6E6", c.system_dark}));
    }
    // A form that keeps the letter case: compared ignoring it, and kept as it came.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "form '" << c.mode << "'");
        state_.refresh_pending = true;
        const auto update = apply_overlay_settings_form(
            state_,
            theme_form(Json::array({theme_field("UiThemeMode", c.mode),
                                    theme_field("WindowBackgroundColor", "#FF1E1E1E"),
                                    theme_field("FontForegroundColor", "#FFE6E6E6")})),
            c.system_dark);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->is_dark, c.is_dark);
        EXPECT_EQ(state_.applied_user_theme->ui_theme_mode, c.mode);
    }
}

TEST_F(OverlayThemeTest, CustomModeDerivesBothPalettesFromTheUserColours) {
    write_settings(
        Json{{"WindowBackgroundColor", "#FF1E1E1E"}, {"FontForegroundColor", "#E6E6E6"}});
    // Own colours switch the stored mode to "Custom".
    const auto update = read(milliseconds(0), false);
    ASSERT_TRUE(update);
    EXPECT_EQ(state_.applied_user_theme,
              (OverlayUserTheme{"custom", "#FF1E1E1E", "#E6E6E6", false}));
    EXPECT_FALSE(update->is_dark);
    const DesignTokens expected =
        derive_custom_theme(state_.base_tokens, Json{{"uiThemeMode", "custom"},
                                                     {"windowBackground", "#FF1E1E1E"},
                                                     {"fontForeground", "#E6E6E6"}});
    EXPECT_EQ(update->tokens, expected);
    EXPECT_EQ(update->tokens.themes.light, update->tokens.themes.dark);
    EXPECT_EQ(update->tokens.themes.dark.surface, "#1E1E1EFF");
    EXPECT_NE(update->tokens.themes, state_.base_tokens.themes);
    // The base the next refresh derives from is left as it was.
    EXPECT_EQ(state_.base_tokens.themes, theme_test_tokens().themes);
}

TEST_F(OverlayThemeTest, ColoursChangedUnderTheLightModeGiveTheBaseTokens) {
    set_live_theme("Light", "#FFFFFFFF", "#FF000000");
    ASSERT_TRUE(read(milliseconds(0)));
    set_live_theme("Light", "#FF202020", "#FFEEEEEE");
    const auto update = read(milliseconds(100));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->tokens, state_.base_tokens);
    EXPECT_FALSE(update->is_dark);
}

TEST_F(OverlayThemeTest, ForcedRefreshThatFailsStaysPending) {
    ASSERT_TRUE(read(milliseconds(0)));
    // A forced refresh whose settings read fails: the throttle step has marked it pending and
    // moved the last check; the failing read returns nothing and leaves it pending.
    state_.refresh_pending = true;
    state_.last_check = t0_ + milliseconds(50);
    EXPECT_FALSE(apply_overlay_settings_form(
        state_, std::unexpected(OperationError::failed("configuration unavailable")), false));
    EXPECT_TRUE(state_.refresh_pending);
    // Still within 100 ms of that check: throttled.
    EXPECT_FALSE(read(milliseconds(120)));
    // 150 ms later, settings unchanged: the pending force skips change detection.
    const auto update = read(milliseconds(200));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->tokens, state_.base_tokens);
    EXPECT_FALSE(state_.refresh_pending);
    // And change detection is back afterwards.
    EXPECT_FALSE(read(milliseconds(300)));
}

TEST_F(OverlayThemeTest, UnusableFormsReturnNothingAndKeepTheAppliedTheme) {
    ASSERT_TRUE(read(milliseconds(0)));
    const OverlayUserTheme applied = *state_.applied_user_theme;
    const Json complete = Json::array({theme_field("UiThemeMode", "Dark"),
                                       theme_field("WindowBackgroundColor", "#FFFFFFFF"),
                                       theme_field("FontForegroundColor", "#FF000000")});
    const OperationResult<Json> unusable[] = {
        std::unexpected(OperationError::failed("configuration unavailable")),
        Json::array(),
        Json{{"configId", "global"}},
        theme_form(Json::object()),
        theme_form(Json::array({theme_field("UiThemeMode", "Dark"),
                                theme_field("WindowBackgroundColor", "#FFFFFFFF")})),
        theme_form(
            Json::array({theme_field("UiThemeMode", 2), complete[0], complete[1], complete[2]})),
        theme_form(
            Json::array({complete[0], theme_field("WindowBackgroundColor", Json()), complete[2]})),
    };
    for (const auto& form : unusable) {
        SCOPED_TRACE(form ? form->dump() : form.error().message);
        EXPECT_FALSE(apply_overlay_settings_form(state_, form, true));
        EXPECT_EQ(state_.applied_user_theme, applied);
    }
    // The complete form applies.
    const auto update = apply_overlay_settings_form(state_, theme_form(complete), false);
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->is_dark);
    EXPECT_EQ(state_.applied_user_theme->ui_theme_mode, "Dark");
}

TEST(OverlayThemeFields, FirstFieldOfTheKeyDecides) {
    const Json fields = Json::array({
        "UiThemeMode",
        Json::array({theme_field("UiThemeMode", "nested")}),
        Json{{"key", 5}, {"value", "numeric key"}},
        theme_field("uithememode", "other case"),
        theme_field("UiThemeMode", " Dark "),
        theme_field("UiThemeMode", "later"),
        theme_field("Count", 3),
        theme_field("Count", "3"),
        Json{{"key", "Missing"}},
        theme_field("Missing", "later"),
        theme_field("Empty", ""),
    });
    EXPECT_EQ(find_settings_field_value(fields, "UiThemeMode"), " Dark ");
    EXPECT_EQ(find_settings_field_value(fields, "uithememode"), "other case");
    EXPECT_EQ(find_settings_field_value(fields, "Count"), std::nullopt);
    EXPECT_EQ(find_settings_field_value(fields, "Missing"), std::nullopt);
    EXPECT_EQ(find_settings_field_value(fields, "Empty"), "");
    EXPECT_EQ(find_settings_field_value(fields, "Absent"), std::nullopt);
    EXPECT_EQ(find_settings_field_value(Json::object(), "UiThemeMode"), std::nullopt);
}

TEST_F(OverlayThemeTest, TheLiveFormCarriesTheThreeFields) {
    write_settings(Json{{"UiThemeMode", "Light"}});
    const auto form = get_settings_form(host_.core, Json{{"configId", "global"}});
    ASSERT_TRUE(form);
    const Json& fields = (*form)["fields"];
    EXPECT_EQ(find_settings_field_value(fields, "UiThemeMode"), "light");
    EXPECT_EQ(find_settings_field_value(fields, "WindowBackgroundColor"), "#FFFFFFFF");
    EXPECT_EQ(find_settings_field_value(fields, "FontForegroundColor"), "#FF000000");
}

}  // namespace
}  // namespace qm
