#include "core/config/files/clip_config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config_defaults.h"
#include "tests/core/config/files/settings_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class ClipConfigFileTest : public test::SettingsFolderTest {
protected:
    Expected<ClipConfigDto, std::string> load_text(const std::string& bytes) {
        write("ClipConfig.json", bytes);
        return load_clip_config_file(configs_);
    }
};

TEST_F(ClipConfigFileTest, AbsentOrEmptyFileGivesTheDefaultRecord) {
    const auto absent = load_clip_config_file(configs_);
    ASSERT_TRUE(absent.has_value()) << absent.error();
    EXPECT_EQ(*absent, default_clip_config());
    EXPECT_TRUE(entries().empty());

    const auto empty = load_text("{}");
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(*empty, default_clip_config());
    EXPECT_EQ(read("ClipConfig.json"), "{}");
}

TEST_F(ClipConfigFileTest, AHistoryLimitOutOfRangeTakesItsDefaultAndTheFileStays) {
    const struct {
        const char* limit;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"0", "ClipConfig.json: MaxItemSize 0 is outside 1..1000000; 100 is used instead.",
         "ClipConfig.json：MaxItemSize 的值 0 不在 1..1000000 之内，本次改用 100。"},
        {"-5", "ClipConfig.json: MaxItemSize -5 is outside 1..1000000; 100 is used instead.",
         "ClipConfig.json：MaxItemSize 的值 -5 不在 1..1000000 之内，本次改用 100。"},
        {"1000001",
         "ClipConfig.json: MaxItemSize 1000001 is outside 1..1000000; 100 is used instead.",
         "ClipConfig.json：MaxItemSize 的值 1000001 不在 1..1000000 之内，本次改用 100。"},
    };
    for (const auto& c : cases) {
        const std::string bytes = std::string(R"({"maxItemSize":)") + c.limit + "}";
        write("ClipConfig.json", bytes);
        std::vector<SettingRepair> repairs;
        const auto loaded = load_clip_config_file(configs_, &repairs);
        ASSERT_TRUE(loaded.has_value()) << c.limit << ": " << loaded.error();
        EXPECT_EQ(loaded->max_item_size, 100) << c.limit;
        ASSERT_EQ(repairs.size(), 1u) << c.limit;
        EXPECT_EQ(repairs[0].key, "MaxItemSize");
        EXPECT_EQ(repairs[0].in(FormLanguage::English), c.english);
        EXPECT_EQ(repairs[0].in(FormLanguage::Chinese), c.chinese);
        EXPECT_EQ(read("ClipConfig.json"), bytes);
    }
    for (const char* limit : {"1", "1000000"}) {
        std::vector<SettingRepair> repairs;
        write("ClipConfig.json", std::string(R"({"MaxItemSize":)") + limit + "}");
        const auto kept = load_clip_config_file(configs_, &repairs);
        ASSERT_TRUE(kept.has_value()) << kept.error();
        EXPECT_EQ(kept->max_item_size, std::stoi(limit));
        EXPECT_TRUE(repairs.empty()) << limit;
    }
}

TEST_F(ClipConfigFileTest, OtherNumbersOutsideTheirRangeTakeTheirDefaultsAndAreReported) {
    const std::string bytes =
        R"({"DefaultPasteDelay":1000000000,"ClipListImagePreviewMaxHeightPx":0,)"
        R"("SplitLinesMaxCount":5001,"MaxItemSize":7})";
    write("ClipConfig.json", bytes);
    std::vector<SettingRepair> repairs;
    const auto loaded = load_clip_config_file(configs_, &repairs);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ClipConfigDto expected = default_clip_config();
    expected.max_item_size = 7;
    EXPECT_EQ(*loaded, expected);
    std::vector<std::string> said;
    for (const SettingRepair& repair : repairs)
        said.push_back(repair.english);
    EXPECT_EQ(said,
              (std::vector<std::string>{
                  "ClipConfig.json: DefaultPasteDelay 1000000000 is outside 0..2000; 0 is used "
                  "instead.",
                  "ClipConfig.json: ClipListImagePreviewMaxHeightPx 0 is outside 40..640; 160 is "
                  "used instead.",
                  "ClipConfig.json: SplitLinesMaxCount 5001 is outside 10..5000; 500 is used "
                  "instead."}));
    EXPECT_EQ(read("ClipConfig.json"), bytes);
}

TEST_F(ClipConfigFileTest, FieldsOfTheWrongKindTakeTheirDefaultsAndAreReported) {
    const struct {
        const char* field;
        const char* english;
    } cases[] = {
        {R"("maxItemSize":100.5)",
         "ClipConfig.json: maxItemSize 100.5 cannot be read; 100 is used instead."},
        {R"("maxItemSize":100.0)",
         "ClipConfig.json: maxItemSize 100.0 cannot be read; 100 is used instead."},
        {R"("maxItemSize":"100")",
         "ClipConfig.json: maxItemSize \"100\" cannot be read; 100 is used instead."},
        {R"("maxItemSize":2147483648)",
         "ClipConfig.json: maxItemSize 2147483648 cannot be read; 100 is used instead."},
        {R"("clipMonitorOn":null)",
         "ClipConfig.json: clipMonitorOn null cannot be read; true is used instead."},
        {R"("enableEdgeHide":"yes")",
         "ClipConfig.json: enableEdgeHide \"yes\" cannot be read; true is used instead."},
    };
    for (const auto& c : cases) {
        const std::string bytes = std::string("{") + c.field + R"(,"showCopyMessage":true})";
        write("ClipConfig.json", bytes);
        std::vector<SettingRepair> repairs;
        const auto loaded = load_clip_config_file(configs_, &repairs);
        ASSERT_TRUE(loaded.has_value()) << c.field << ": " << loaded.error();
        ClipConfigDto expected = default_clip_config();
        expected.show_copy_message = true;  // the readable members stay the file's
        EXPECT_EQ(*loaded, expected) << c.field;
        ASSERT_EQ(repairs.size(), 1u) << c.field;
        EXPECT_EQ(repairs[0].english, c.english);
        EXPECT_NE(repairs[0].chinese.find("无法读取，本次改用"), std::string::npos)
            << repairs[0].chinese;
        EXPECT_EQ(read("ClipConfig.json"), bytes);
    }
    // A long value is named by its beginning.
    write("ClipConfig.json", R"({"blackList": ["a very long list of names that goes on"]})");
    std::vector<SettingRepair> repairs;
    ASSERT_TRUE(load_clip_config_file(configs_, &repairs).has_value());
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(
        repairs[0].english,
        "ClipConfig.json: blackList [\"a very long list of names that goes on… cannot be read; "
        "\"\" is used instead.");
}

// A file that holds no record is reported as the file's fault, never as a fault of the field
// its first element would fill, in the language of the process.
TEST_F(ClipConfigFileTest, AFileThatIsNoRecordStopsTheStartNamingTheFile) {
    const fs::path file = configs_ / "ClipConfig.json";
    const std::string chinese = "配置 " + file.string() + " 必须是对象，原内容未覆盖。";
    const std::string english = "The configuration " + file.string() +
                                " must be a JSON object; its content was left as it was.";
    for (const char* bytes : {"[1,2]", "[true]", "[]", "42", "null", R"("clipMonitorOn")"}) {
        for (const auto& [language, message] :
             {std::pair{UiLanguageCode::Chinese, chinese}, {UiLanguageCode::English, english}}) {
            test::ScopedProcessLanguage lang(language);
            const auto loaded = load_text(bytes);
            ASSERT_FALSE(loaded.has_value()) << bytes;
            EXPECT_EQ(loaded.error(), message) << bytes;
            EXPECT_EQ(read("ClipConfig.json"), bytes);
        }
    }
}

TEST_F(ClipConfigFileTest, CompatibilityPassRepairsSpellingsEnumsAndNulls) {
    const auto loaded = load_text(R"({
        "UILANGUAGE": "en",
        "TextProcessExpresstion": "trim",
        "dismissBehavior": "2",
        "clipListExecuteMode": "DoubleClickOnly",
        "showWindowLocation": 9,
        "blackList": null,
        "windowBackground": null,
        "fontForeground": "",
        "autoSortAfterPaste": null,
        "clipListCustomAppearance": null,
        "clipMonitorOn": false,
        "KeyOfAnOlderEdition": {"kept": true}
    })");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->ui_language, "en");
    EXPECT_EQ(loaded->text_process_expression, "trim");
    EXPECT_EQ(loaded->dismiss_behavior, "Fold");
    EXPECT_EQ(loaded->clip_list_execute_mode, 3);
    EXPECT_EQ(loaded->show_window_location, "BottomRight");
    EXPECT_EQ(loaded->black_list, "");
    EXPECT_FALSE(loaded->window_background.has_value());
    EXPECT_EQ(loaded->font_foreground, std::optional<std::string>(""));
    EXPECT_FALSE(loaded->auto_sort_after_paste.has_value());
    EXPECT_FALSE(loaded->clip_list_custom_appearance.has_value());
    EXPECT_FALSE(loaded->clip_monitor_on);  // the caller switches capture on
}

TEST_F(ClipConfigFileTest, OlderFlatListAppearanceIsFoldedIn) {
    const auto loaded = load_text(
        R"({"ClipListCustomShowTime":true,"ClipListCustomHoverActions":" pin, ,delete "})");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ClipListCustomAppearanceDto expected = default_clip_list_custom_appearance();
    expected.show_time = true;
    expected.hover_actions = {"pin", "delete"};
    EXPECT_EQ(loaded->clip_list_custom_appearance, expected);
}

TEST_F(ClipConfigFileTest, CompatibilityFailuresStopWithTheirMessages) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const struct {
        const char* bytes;
        const char* message;
    } cases[] = {
        {R"({"uiLanguage":"en","UiLanguage":"zh"})", "配置字段 uiLanguage 有重复新旧/大小写名称。"},
        {R"({"textProcessExpression":"a","TEXTPROCESSEXPRESSTION":"b"})",
         "配置字段 textProcessExpression 有重复新旧/大小写名称。"},
        {R"({"dismissBehavior":"Slide"})", "配置 dismissBehavior 枚举值不兼容，未使用默认值。"},
        {R"({"clipListExecuteMode":7})", "配置 clipListExecuteMode 枚举值不兼容，未使用默认值。"},
        {R"({"clipListExecuteMode":0})", "配置 clipListExecuteMode 枚举值不兼容，未使用默认值。"},
        {R"({"showWindowLocation":true})", "配置 showWindowLocation 窗口位置类型不兼容。"},
        {R"({"ClipListCustomLayout":"minimal","clipListCustomAppearance":null})",
         "列表外观同时包含新旧两套自定义字段，未使用默认值。"},
        {R"({"ClipListCustomHoverActions":["pin"]})", "ClipListCustomHoverActions 必须是字符串。"},
    };
    for (const auto& c : cases) {
        const auto loaded = load_text(c.bytes);
        ASSERT_FALSE(loaded.has_value()) << c.bytes;
        EXPECT_EQ(loaded.error(), c.message);
        EXPECT_EQ(read("ClipConfig.json"), c.bytes);
    }
}

TEST_F(ClipConfigFileTest, PositionalArrayOfAllFieldsLoadsLikeTheObject) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const Json written = serialize_clip_config_dto(default_clip_config());
    Json array = Json::array();
    for (auto it = written.begin(); it != written.end(); ++it) {
        array.push_back(it.value());
    }
    const auto loaded = load_text(array.dump());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, default_clip_config());

    // A field of the whole record that does not fit is that field's fault.
    Json wrong = array;
    wrong[0] = 1;
    const auto wrong_field = load_text(wrong.dump());
    ASSERT_FALSE(wrong_field.has_value());
    EXPECT_EQ(wrong_field.error().rfind(field_message_prefix("ClipConfig.json"), 0), 0u)
        << wrong_field.error();
    EXPECT_NE(wrong_field.error().find("clipMonitorOn"), std::string::npos) << wrong_field.error();

    // One element more is no record.
    array.push_back(true);
    const auto too_long = load_text(array.dump());
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "配置 " + (configs_ / "ClipConfig.json").string() +
                                    " 必须是对象，原内容未覆盖。");
}

}  // namespace
}  // namespace qm
