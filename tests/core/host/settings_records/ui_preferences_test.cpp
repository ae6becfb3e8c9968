#include "core/host/settings_records/ui_preferences.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(UiLanguage, ParsesTheSettingTexts) {
    struct Case {
        const char* text;
        UiLanguageCode expected;
    };
    const Case cases[] = {
        {"chinese", UiLanguageCode::Chinese}, {"zh-CN", UiLanguageCode::Chinese},
        {"  ZH\t", UiLanguageCode::Chinese},  {"\u3000zh\u00A0", UiLanguageCode::Chinese},
        {"English", UiLanguageCode::English}, {"EN-us", UiLanguageCode::English},
        {"en", UiLanguageCode::English},      {"system", UiLanguageCode::System},
        {"", UiLanguageCode::System},         {"zh-TW", UiLanguageCode::System},
        {"eng", UiLanguageCode::System},      {"z h", UiLanguageCode::System},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_ui_language(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(UiLanguage, CanonicalSettingTexts) {
    EXPECT_EQ(ui_language_setting_text(UiLanguageCode::System), "system");
    EXPECT_EQ(ui_language_setting_text(UiLanguageCode::Chinese), "zh-CN");
    EXPECT_EQ(ui_language_setting_text(UiLanguageCode::English), "en");
    for (const char* text : {"system", "zh-CN", "en"}) {
        EXPECT_EQ(ui_language_setting_text(parse_ui_language(text)), text);
    }
}

TEST(UiPreferences, WritesTheThreeKeysInOrder) {
    UiPreferences preferences;
    preferences.recent_colors = {"#FF112233", "#80FFFFFF"};
    EXPECT_EQ(dump_json_compact(ui_preferences_to_json(preferences)),
              R"({"closeBehavior":"MinimizeToTray","showTrayIcon":true,)"
              R"("recentColors":["#FF112233","#80FFFFFF"]})");
    EXPECT_EQ(dump_json_compact(ui_preferences_to_json(UiPreferences{})),
              R"({"closeBehavior":"MinimizeToTray","showTrayIcon":true,"recentColors":[]})");
}

}  // namespace
}  // namespace qm
