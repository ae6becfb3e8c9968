#include "core/config/records/ui_preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(UiPreferences, ReadsObjectsAndArraysWithDefaultsForMissingMembers) {
    const struct {
        const char* json;
        UiPreferences expected;
    } cases[] = {
        {R"({"showTrayIcon":false})", {"MinimizeToTray", false, {}}},
        {R"({"closeBehavior":"ExitApplication","recentColors":["#FF000000"],"other":[1]})",
         {"ExitApplication", true, {"#FF000000"}}},
        {R"({"closeBehavior":"anything"})", {"anything", true, {}}},
        {R"(["ExitApplication",false])", {"ExitApplication", false, {}}},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        const auto read = deserialize_ui_preferences(Json::parse(c.json));
        ASSERT_TRUE(read.has_value()) << c.json << ": " << read.error();
        EXPECT_EQ(*read, c.expected) << c.json;
    }
}

TEST(UiPreferences, RefusesMembersOfTheWrongType) {
    for (const char* json :
         {R"({"showTrayIcon":"false"})", R"({"closeBehavior":null})",
          R"({"recentColors":["#FF000000",1]})", R"(["a",true,[],1])", R"("text")"}) {
        EXPECT_FALSE(deserialize_ui_preferences(Json::parse(json)).has_value()) << json;
    }
}

TEST(RecentColors, AcceptsHashWithSixOrEightHexDigitsAndStoresUpperCaseArgb) {
    const struct {
        const char* color;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"#ff0000", "#FFFF0000"},
        {" #80ff00aa\t", "#80FF00AA"},
        {"#ABCDEF", "#FFABCDEF"},
        {"red", nullptr},
        {"#FF00", nullptr},
        {"#GG0000", nullptr},
        {"ff000000", nullptr},
        {"#ff0000ff0", nullptr},
        {"", nullptr},
        {"#ff 000", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> colors = {"#FF123456"};
        const bool accepted = remember_recent_color(colors, c.color);
        EXPECT_EQ(accepted, c.stored != nullptr) << c.color;
        if (c.stored != nullptr) {
            EXPECT_EQ(colors, (std::vector<std::string>{c.stored, "#FF123456"})) << c.color;
        } else {
            EXPECT_EQ(colors, (std::vector<std::string>{"#FF123456"})) << c.color;
        }
    }
}

TEST(RecentColors, KeepsEightMostRecentWithoutDuplicates) {
    std::vector<std::string> colors;
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(remember_recent_color(colors, "#00000" + std::to_string(i)));
    }
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_EQ(colors.front(), "#FF000008");

    // A present colour moves to the front without growing the list.
    ASSERT_TRUE(remember_recent_color(colors, "#ff000003"));
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_EQ(colors[0], "#FF000003");
    EXPECT_EQ(colors[1], "#FF000008");

    // A ninth colour drops the oldest.
    ASSERT_TRUE(remember_recent_color(colors, "#000009"));
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_EQ(colors.front(), "#FF000009");
    EXPECT_EQ(colors.back(), "#FF000002");
}

TEST(RecentColors, RebuildingKeepsTheStoredOrderWithoutInvalidOrRepeatedEntries) {
    EXPECT_EQ(rebuild_recent_colors({"#ff0000", "#80FF0000", "red", "#FF0000"}),
              (std::vector<std::string>{"#FFFF0000", "#80FF0000"}));
    std::vector<std::string> many;
    for (int i = 0; i < 10; ++i) {
        many.push_back("#00000" + std::to_string(i));
    }
    const auto rebuilt = rebuild_recent_colors(many);
    ASSERT_EQ(rebuilt.size(), 8u);
    EXPECT_EQ(rebuilt.front(), "#FF000000");
    EXPECT_EQ(rebuilt.back(), "#FF000007");
}

}  // namespace
}  // namespace qm
