// The colour field of a settings form on a real host: the swatch opens the picker popup, the
// popup's answer moves the focus and writes a changed colour once (upper-case "#AARRGGBB") and
// remembers it among the recent colours; screen picks go through the host's platform picker (the
// scripted one of platform/sim), only where the process may show native pickers, and a pick that
// outlives its popup changes nothing.
#include "ui/settings/color_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/sim/sim_screen_color_pick.h"
#include "tests/ui/settings/color_field_test_support.h"
#include "tests/ui/settings/form_window_test_support.h"

namespace qm::color_field_test {
namespace {

using uikit::Context;
using uikit::Window;

class ColorFieldTest : public ColorFieldFixture {
protected:
    ColorFieldTest() { use_picker(picker_); }

    std::shared_ptr<platform::SimScreenColorPicker> picker_ =
        std::make_shared<platform::SimScreenColorPicker>();
};

TEST(ParseSettingsColor, SixOrEightDigitsAfterTheHash) {
    EXPECT_EQ(parse_argb_hex(" #1a2b3c "), (ArgbColor{0xFF, 0x1A, 0x2B, 0x3C}));
    EXPECT_EQ(parse_argb_hex("#801a2b3c"), (ArgbColor{0x80, 0x1A, 0x2B, 0x3C}));
    for (const char* bad : {"", "#12345", "1a2b3c", "#1a2b3g", "#1a2b3c4", "red"}) {
        EXPECT_EQ(parse_argb_hex(bad), std::nullopt) << bad;
    }
}

TEST_F(ColorFieldTest, APickedPresetIsWrittenOnceUpperCaseAndLeadsTheRecentColours) {
    open();
    click(swatch_id());
    ASSERT_TRUE(popup().has_value());
    EXPECT_TRUE(is_focused(app_->read(*popup()).square_focus));
    click("settings-color-preset-5");  // #FF0078D4
    press("enter");
    EXPECT_FALSE(popup().has_value());
    EXPECT_EQ(input().text(), "#FF0078D4");
    EXPECT_TRUE(is_focused(input().focus_handle));
    settle();
    ASSERT_EQ(writes_.size(), 1u);
    EXPECT_EQ(writes_[0]["values"][std::string(kKey)], "#FF0078D4");
    EXPECT_EQ(stored_value(), "#FF0078D4");
    ASSERT_TRUE(wait_until([&] { return !get_recent_colors(host_.core).empty(); }));
    EXPECT_EQ(get_recent_colors(host_.core).front(), "#FF0078D4");

    // The next popup offers it first among the recent colours.
    click(swatch_id());
    ASSERT_TRUE(popup().has_value());
    ASSERT_FALSE(app_->read(*popup()).recent.empty());
    EXPECT_EQ(app_->read(*popup()).recent.front(), (ArgbColor{0xFF, 0x00, 0x78, 0xD4}));
    EXPECT_TRUE(element("settings-color-recent-0").has_value());
    save("open-with-recent");
    // A second press on the swatch closes it like a press outside (no change: nothing written).
    click(swatch_id());
    EXPECT_FALSE(popup().has_value());
    settle();
    EXPECT_EQ(writes_.size(), 1u);
}

TEST_F(ColorFieldTest, EscapeWritesNothingAndGivesTheFocusBackToTheSwatch) {
    open();
    click(swatch_id());
    click("settings-color-preset-9");
    press("escape");
    EXPECT_FALSE(popup().has_value());
    EXPECT_TRUE(is_focused(form().trigger_focus.at(std::string(kKey))));
    settle();
    EXPECT_TRUE(writes_.empty());
}

TEST_F(ColorFieldTest, APressOutsideWritesTheColourAndLeavesTheFocusAlone) {
    open();
    click(swatch_id());
    click("settings-color-preset-6");  // #FF107C10
    click_at({410, 450});
    EXPECT_FALSE(popup().has_value());
    EXPECT_EQ(input().text(), "#FF107C10");
    EXPECT_FALSE(is_focused(input().focus_handle));
    settle();
    ASSERT_EQ(writes_.size(), 1u);
    EXPECT_EQ(stored_value(), "#FF107C10");
}

TEST_F(ColorFieldTest, AnEmptyFieldOpensOnWhiteAndEnterWithoutAMoveWritesNothing) {
    open();
    set_text("");
    click(swatch_id());
    ASSERT_TRUE(popup().has_value());
    EXPECT_EQ(app_->read(app_->read(*popup()).hex_input).text(), "#FFFFFFFF");
    press("enter");
    settle();
    EXPECT_TRUE(writes_.empty());
    EXPECT_EQ(input().text(), "");
}

TEST_F(ColorFieldTest, WhileTheInputComposesTheSwatchOpensNothing) {
    for (const auto& [language, notice] :
         {std::pair{UiLanguageCode::Chinese, kColorComposingChinese},
          std::pair{UiLanguageCode::English, kColorComposingEnglish}}) {
        open(language);
        with_form([&](SettingsForm& f, Window& w, Context<SettingsForm>&) {
            w.focus(f.text_inputs.at(std::string(kKey)).read(*app_).focus_handle);
        });
        draw();
        (void)window_->any().update(*app_, [&](Window& window, App& app) {
            auto handler = window.focused_input_handler();
            ASSERT_TRUE(handler);
            handler->replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, window, app);
        });
        draw();
        ASSERT_TRUE(input().composing());
        click(swatch_id());
        EXPECT_FALSE(popup().has_value());
        EXPECT_EQ(form().status.text, notice);
    }
}

TEST_F(ColorFieldTest, OpeningTheColourPopupClosesAnOpenChoicePopup) {
    open();
    with_form([&](SettingsForm& f, Window&, Context<SettingsForm>& cx) {
        f.choice_popup = ChoicePopupSlot{
            "UiThemeMode",
            widgets::new_settings_choice_popup("x", "", {}, uikit::kBlack, SettingsControlPalette{},
                                               uikit::Bounds{}, cx.app()),
            nullptr, f.generation, f.lock_count};
    });
    click(swatch_id());
    EXPECT_TRUE(popup().has_value());
    EXPECT_FALSE(form().choice_popup.has_value());
}

TEST_F(ColorFieldTest, AScreenPickFillsThePopupAndAPickOutlivingItsPopupIsDropped) {
    open();
    // An error, then a good pick: the error line goes when the second pick starts. The picker's
    // failure reads in the UI language.
    picker_->queue_answer(std::unexpected(std::string(platform::kScreenPickCaptureFailed)));
    click(swatch_id());
    click("settings-color-eyedropper");
    ASSERT_TRUE(wait_until([&] { return !app_->read(*popup()).picking; }));
    EXPECT_EQ(app_->read(*popup()).error_message, "Cannot capture the screen.");
    picker_->queue_answer(std::optional<platform::Rgb8>(platform::Rgb8{0x11, 0x22, 0x33}));
    click("settings-color-eyedropper");
    EXPECT_EQ(app_->read(*popup()).error_message, std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !app_->read(*popup()).picking; }));
    press("enter");
    settle();
    EXPECT_EQ(stored_value(), "#FF112233");
    ASSERT_EQ(writes_.size(), 1u);

    // Closing the popup while the picker is up: the picker sees the pick abandoned and ends; the
    // field keeps its value.
    picker_->hold_picks(true);
    picker_->queue_answer(std::optional<platform::Rgb8>(platform::Rgb8{0x99, 0x99, 0x99}));
    click(swatch_id());
    click("settings-color-eyedropper");
    ASSERT_TRUE(wait_until([&] { return picker_->owners().size() == 3; }));
    press("escape");
    ASSERT_TRUE(picker_->wait_for_answers(3));
    settle();
    EXPECT_EQ(picker_->last_still_current(), false);
    EXPECT_EQ(input().text(), "#FF112233");
    EXPECT_EQ(writes_.size(), 1u);
}

TEST_F(ColorFieldTest, WherePickersAreNotAllowedAPickEndsAtOnceWithoutAMessage) {
    allow_pickers(false);
    open();
    click(swatch_id());
    const HsvaColor before = app_->read(*popup()).working;
    click("settings-color-eyedropper");
    ASSERT_TRUE(wait_until([&] { return !app_->read(*popup()).picking; }));
    EXPECT_EQ(app_->read(*popup()).error_message, std::nullopt);
    EXPECT_EQ(app_->read(*popup()).working, before);
    EXPECT_TRUE(picker_->owners().empty());
}

TEST_F(ColorFieldTest, TheSwatchFollowsTheTypedTextInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            open(language, dark);
            set_text("#80E81123");
            const auto swatch = element(swatch_id());
            ASSERT_TRUE(swatch.has_value());
            EXPECT_NEAR(swatch->bounds.size.width, 32, 0.5f);
            click(swatch_id());
            save(std::string(dark ? "dark" : "light") +
                 (language == UiLanguageCode::English ? "-en" : "-zh"));
            press("escape");
        }
    }
    // Locked: the swatch is faded and opens nothing.
    with_form([](SettingsForm& f, Window&, Context<SettingsForm>& cx) {
        f.locked = true;
        cx.notify();
    });
    draw();
    click(swatch_id());
    EXPECT_FALSE(popup().has_value());
}

}  // namespace
}  // namespace qm::color_field_test

namespace qm::color_field_test {
namespace {

// The colour field as the form body draws it: one popup in the tree, the colour written.
class ColorFieldInFormTest : public settings_test::FormWindowFixture {};

TEST_F(ColorFieldInFormTest, TheFormBodyShowsOnePopupAndWritesThePickedColour) {
    open({.config_id = "global"});
    const std::string swatch = "pick-color-" + std::string(kKey);
    if (!element(swatch)) {
        GTEST_SKIP() << "the global form does not show " << kKey;
    }
    click(swatch);
    int popups = 0;
    for (const InspectedElement& e : elements()) {
        if (e.id.ends_with("/settings-color-popup") || e.id == "settings-color-popup") {
            ++popups;
        }
    }
    EXPECT_EQ(popups, 1);
    click("settings-color-preset-8");  // #FFD83B01
    press("enter");
    settle();
    EXPECT_EQ(stored_value(kKey), "#FFD83B01");
    save_picture("global-color-written");
}

}  // namespace
}  // namespace qm::color_field_test
