/*
 * Loads one settings record from files in different states (absent, oddly spelt, damaged,
 * unreadable) and checks the record or error that comes back. The tests go through the fixture's
 * load(), which names the same file each time, and several then look at the folder again because a
 * load must not write to disk. Tests that compare localised messages switch the process language
 * to Chinese before loading.
 */
#include "core/config/config_record_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/config/forms/settings_form_merges.h"
#include "core/config/records/quick_paste_config.h"
#include "tests/core/config/files/settings_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class SettingsLoadingTest : public test::SettingsFolderTest {
protected:
    // The defaults go in both as a record and as the JSON their writer gives, so the expected
    // values below can start from QuickPasteConfig{}.
    Expected<QuickPasteConfig, std::string> load() const {
        return load_config_record(configs_ / "QuickPasteConfig.json", QuickPasteConfig{},
                                  write_quick_paste_config(QuickPasteConfig{}),
                                  deserialize_quick_paste_config);
    }
};

TEST_F(SettingsLoadingTest, AbsentFileGivesTheDefaultsAndIsNotCreated) {
    const auto loaded = load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, QuickPasteConfig{});
    EXPECT_TRUE(entries().empty());
}

TEST_F(SettingsLoadingTest, FileIsNormalisedBeforeTheStrictReaderAndLeftAsItWas) {
    // Three oddities at once: a byte order mark, a key in another letter case and an unknown key.
    // None stops the load, and listlimit still sets list_limit to 30.
    const std::string bytes = "\xEF\xBB\xBF{\"listlimit\": 30, \"Other\": [1]}";
    write("QuickPasteConfig.json", bytes);
    const auto loaded = load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    QuickPasteConfig expected;
    expected.list_limit = 30;
    EXPECT_EQ(*loaded, expected);
    EXPECT_EQ(read("QuickPasteConfig.json"), bytes);
}

TEST_F(SettingsLoadingTest, FileOfTheOlderEditionsLetterCaseIsReadAndNamedInMessages) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // The name on disk differs from the requested one in letter case. The quoted "30" makes the
    // load fail, so that the message shows which of the two names it uses: the one on disk.
    write("quickpasteconfig.JSON", R"({"ListLimit":"30"})");
    const auto loaded = load();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().rfind(field_message_prefix("quickpasteconfig.JSON"), 0), 0u)
        << loaded.error();
}

TEST_F(SettingsLoadingTest, DamagedFilesStopWithTheirMessageAndStayUntouched) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const fs::path path = configs_ / "QuickPasteConfig.json";
    const struct {
        const char* bytes;
        std::string prefix;
    } cases[] = {
        {"", "配置 " + path.string() + " JSON 无效，未使用默认值："},
        {"{\"ListLimit\": 3", "配置 " + path.string() + " JSON 无效，未使用默认值："},
        {R"({"ListLimit": 30.5})", field_message_prefix("QuickPasteConfig.json")},
        {R"({"MouseWheelTrigger": "x3"})", "配置 MouseWheelTrigger 枚举值不兼容，未使用默认值。"},
        {R"({"ListLimit": 1, "LISTLIMIT": 2})", "配置字段 ListLimit 有重复新旧/大小写名称。"},
    };
    for (const auto& c : cases) {
        write("QuickPasteConfig.json", c.bytes);
        const auto loaded = load();
        ASSERT_FALSE(loaded.has_value()) << c.bytes;
        // Only the start is compared; what follows the prefix is shown on failure but not fixed by
        // the test.
        EXPECT_EQ(loaded.error().rfind(c.prefix, 0), 0u) << loaded.error();
        EXPECT_EQ(read("QuickPasteConfig.json"), c.bytes);
        // Each case overwrites the same file, so a second entry could only be something the load
        // left behind.
        EXPECT_EQ(entries().size(), 1u);
    }
}

TEST_F(SettingsLoadingTest, FileThatCannotBeReadIsAReadError) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const fs::path path = configs_ / "QuickPasteConfig.json";
    // A folder of that name exists but cannot be read as a file. It must not pass for an absent
    // file, which would give the defaults.
    fs::create_directory(path);
    const auto loaded = load();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().rfind("读取配置 " + path.string() + " 失败：", 0), 0u)
        << loaded.error();
}

TEST(ConfigFieldsIncompatibleMessage, NamesTheFileAndTheReason) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    EXPECT_EQ(config_fields_incompatible_message("/d/Configs/A.json", "missing field `X`"),
              "配置 /d/Configs/A.json 字段不兼容，未使用默认值：missing field `X`");
}

}  // namespace
}  // namespace qm
