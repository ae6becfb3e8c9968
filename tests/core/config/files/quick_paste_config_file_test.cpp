#include "core/config/files/quick_paste_config_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/config/files/settings_test_folder.h"

namespace qm {
namespace {

class QuickPasteConfigFileTest : public test::SettingsFolderTest {
protected:
    Expected<QuickPasteConfig, std::string> load_text(const std::string& bytes) {
        write("QuickPasteConfig.json", bytes);
        return load_quick_paste_config_file(configs_);
    }
};

TEST_F(QuickPasteConfigFileTest, AbsentFileGivesTheDefaultsAndCreatesNothing) {
    const auto loaded = load_quick_paste_config_file(configs_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, QuickPasteConfig{});
    EXPECT_TRUE(entries().empty());
}

TEST_F(QuickPasteConfigFileTest, MissingKeysTakeTheirDefaultsAndStoredValuesAreKept) {
    const auto loaded = load_text(R"({"listlimit":500})");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    QuickPasteConfig expected;
    expected.list_limit = 500;  // ranges apply only to form changes
    EXPECT_EQ(*loaded, expected);
}

TEST_F(QuickPasteConfigFileTest, VocabularyWordsAreTakenByNameOrNumber) {
    const auto loaded =
        load_text(R"({"MouseWheelTrigger":"X2","Shortcut1Action":"3","Shortcut2Action":1})");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->mouse_wheel_trigger, "x2");
    EXPECT_EQ(loaded->shortcut1_action, "None");
    EXPECT_EQ(loaded->shortcut2_action, "Simulate");

    const auto number = load_text(R"({"MouseWheelTrigger":1})");
    ASSERT_TRUE(number.has_value()) << number.error();
    EXPECT_EQ(number->mouse_wheel_trigger, "x1");

    const auto unknown = load_text(R"({"MouseWheelTrigger":"middle"})");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "配置 MouseWheelTrigger 枚举值不兼容，未使用默认值。");
}

TEST_F(QuickPasteConfigFileTest, ValuesOfTheWrongKindStopTheStart) {
    for (const char* bytes :
         {R"({"ListLimit":"30"})", R"({"ListLimit":30.5})", R"({"SessionIdleSeconds":null})",
          R"([25,"none"])", R"([25,"none",true,10,"Auto","Auto",true,true,true,45,12,60,1])"}) {
        const auto loaded = load_text(bytes);
        ASSERT_FALSE(loaded.has_value()) << bytes;
        EXPECT_EQ(loaded.error().rfind(field_message_prefix("QuickPasteConfig.json"), 0), 0u)
            << loaded.error();
        EXPECT_EQ(read("QuickPasteConfig.json"), bytes);
    }
}

TEST_F(QuickPasteConfigFileTest, ArrayOfTwelveValuesIsReadByPosition) {
    const auto loaded = load_text(R"([30,"x1",false,20,"Open","None",false,true,false,5,3,100])");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, (QuickPasteConfig{30, "x1", false, 20, "Open", "None", false, true, false, 5,
                                         3, 100}));
}

}  // namespace
}  // namespace qm
