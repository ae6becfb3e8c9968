// Settings whose part the process does not carry out (start at sign-in, administrator mode) in
// the settings window as the program opens it: their rows say that they are not available and
// why, in the window's language, and offer no switch; the stored values stay as they were.
// Pictures of the System section are written under the test root.

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/settings/settings_window_test_support.h"

namespace qm::settings_test {
namespace {

class UnavailableSettings : public SettingsWindowFixture,
                            public ::testing::WithParamInterface<UiLanguageCode> {};

TEST_P(UnavailableSettings, TheSystemRowsSayWhyInsteadOfOfferingASwitch) {
    const bool chinese = GetParam() == UiLanguageCode::Chinese;
    ASSERT_NO_FATAL_FAILURE(open({.page = "global", .dark = chinese, .language = GetParam()}));
    ASSERT_TRUE(wait_until([&] { return element("settings-system-section").has_value(); }));
    const Json stored_before = stored_file("GlobalConfig.json");
    for (const std::string key : {"LaunchAtStartup", "RunAsAdministrator"}) {
        EXPECT_FALSE(element("switch-" + key).has_value()) << key << " is offered as a switch";
        const auto reason = element("unavailable-" + key);
        ASSERT_TRUE(reason.has_value()) << key << " does not say it is unavailable";
        ASSERT_TRUE(reason->text.has_value());
        EXPECT_TRUE(reason->text->starts_with(chinese ? "不可用：" : "Not available: "))
            << *reason->text;
        EXPECT_GT(reason->bounds.size.height, 0) << key;
        // A click on the row changes nothing.
        ASSERT_NO_FATAL_FAILURE(click("unavailable-" + key));
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    EXPECT_EQ(stored_file("GlobalConfig.json"), stored_before);
    EXPECT_EQ(field_value("homeGlobal", "LaunchAtStartup"), Json(true));
    save_picture(std::string("unavailable-system-") + (chinese ? "dark-zh" : "light-en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, UnavailableSettings,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& language) {
                             return language.param == UiLanguageCode::Chinese ? "Chinese"
                                                                              : "English";
                         });

}  // namespace
}  // namespace qm::settings_test
