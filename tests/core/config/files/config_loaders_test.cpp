#include "core/config/files/config_loaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/core/config/config_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class ConfigLoadersTest : public test::ConfigFolderTest {};

TEST_F(ConfigLoadersTest, MissingHotkeysFileGivesTheDefaultsAndIsNotCreated) {
    const fs::path path = root_ / "GlobalHotkeys.json";
    const auto hotkeys = load_global_hotkeys(path);
    ASSERT_TRUE(hotkeys.has_value()) << hotkeys.error();
    EXPECT_EQ(hotkeys->hotkey_show_clipboard, "Ctrl+Oem3");
    EXPECT_EQ(hotkeys->hotkey_favor_toggle, "Ctrl+Shift+Oem3");
    EXPECT_EQ(hotkeys->hotkey_quick_paste, "Alt+Oem3");
    EXPECT_EQ(hotkeys->hotkey_super_menu, "Win+Oem3");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConfigLoadersTest, HotkeysAreReadInAnyLetterCaseAndUnderTheOldName) {
    const auto lower =
        load_global_hotkeys(write("GlobalHotkeys.json", R"({"hotkeyquickpaste":"Alt+Q"})"));
    ASSERT_TRUE(lower.has_value()) << lower.error();
    EXPECT_EQ(lower->hotkey_quick_paste, "Alt+Q");
    EXPECT_EQ(lower->hotkey_show_clipboard, "Ctrl+Oem3");
    EXPECT_EQ(lower->hotkey_super_menu, "Win+Oem3");

    // The file name rule is case-blind too, and a byte-order mark is skipped.
    const auto old_name =
        load_global_hotkeys(write("globalhotkeys.JSON",
                                  "\xEF\xBB\xBF"
                                  R"({"HOTKEYCLIPTOGGLE":"Ctrl+V","HotkeySuperMenu":""})"));
    ASSERT_TRUE(old_name.has_value()) << old_name.error();
    EXPECT_EQ(old_name->hotkey_show_clipboard, "Ctrl+V");
    EXPECT_EQ(old_name->hotkey_super_menu, "");
}

TEST_F(ConfigLoadersTest, HotkeyFileThatCannotBeUsedIsRefusedAndLeftAlone) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    struct Case {
        const char* bytes;
        const char* message_start;
    };
    const Case cases[] = {
        {R"({"HotkeyClipToggle":"Ctrl+1","HotkeyShowClipboard":"Ctrl+2"})",
         "配置字段 HotkeyShowClipboard 有重复新旧/大小写名称。"},
        {R"({"HotkeySuperMenu":5})", "配置 {path} 字段不兼容，未使用默认值："},
        {R"({"HotkeyShowClipboard":null})", "配置 {path} 字段不兼容，未使用默认值："},
        {R"(["a","b","c","d","e"])", "配置 {path} 字段不兼容，未使用默认值："},
        {R"({"HotkeySuperMenu":)", "配置 {path} JSON 无效，未使用默认值："},
        {"", "配置 {path} JSON 无效，未使用默认值："},
    };
    for (const auto& c : cases) {
        const fs::path path = write("GlobalHotkeys.json", c.bytes);
        const auto loaded = load_global_hotkeys(path);
        ASSERT_FALSE(loaded.has_value()) << c.bytes;
        std::string expected = c.message_start;
        if (const auto at = expected.find("{path}"); at != std::string::npos) {
            expected.replace(at, 6, path.string());
        }
        EXPECT_EQ(loaded.error().substr(0, expected.size()), expected) << loaded.error();
        EXPECT_EQ(test::read_test_file(path), c.bytes);
    }
}

TEST_F(ConfigLoadersTest, HotkeyFileHoldingAnArrayIsReadByPosition) {
    const auto empty = load_global_hotkeys(write("GlobalHotkeys.json", "[]"));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(*empty, GlobalHotkeys{});
    const auto two = load_global_hotkeys(write("GlobalHotkeys.json", R"(["Ctrl+1","Ctrl+2"])"));
    ASSERT_TRUE(two.has_value()) << two.error();
    EXPECT_EQ(two->hotkey_favor_toggle, "Ctrl+2");
    EXPECT_EQ(two->hotkey_quick_paste, "Alt+Oem3");
}

TEST_F(ConfigLoadersTest, UnreadableHotkeyFileIsAReadError) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const fs::path path = root_ / "GlobalHotkeys.json";
    fs::create_directory(path);
    const auto loaded = load_global_hotkeys(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().rfind("读取配置 " + path.string() + " 失败：", 0), 0u)
        << loaded.error();
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(HotkeyCompatWarning, PrefixesTheReadersError) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    EXPECT_EQ(format_hotkey_compat_warning("invalid type"),
              "GlobalConfig 快捷键字段不兼容：invalid type");
}

TEST_F(ConfigLoadersTest, TextActionsMoveKnownFieldsToTheirCanonicalKeys) {
    const auto actions = load_text_action_data(
        write("TextActionData.json",
              R"({"actions":[{"note":1,"type":2,"title":"T","DATA":{"a":1}},)"
              R"({"Type":"zexpression","Id":"x"},{"TYPE":"5"},{"Title":"no type"}],"Version":3})"));
    ASSERT_TRUE(actions.has_value()) << actions.error();
    ASSERT_EQ(actions->size(), 4u);
    // Other keys stay, and every member keeps its place.
    EXPECT_EQ(dump_json_compact((*actions)[0]),
              R"({"note":1,"Type":"SingleReplace","Title":"T","Data":{"a":1}})");
    EXPECT_EQ(dump_json_compact((*actions)[1]), R"({"Type":"ZExpression","Id":"x"})");
    EXPECT_EQ(dump_json_compact((*actions)[2]), R"({"Type":"UlvoranAction"})");
    EXPECT_EQ(dump_json_compact((*actions)[3]), R"({"Title":"no type"})");
}

TEST_F(ConfigLoadersTest, TextActionFilesThatCannotBeUsedAreRefused) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    struct Case {
        const char* bytes;
        const char* message;
    };
    const Case cases[] = {
        {"{}", "TextActionData.Actions 必须是数组。"},
        {R"({"Actions":{}})", "TextActionData.Actions 必须是数组。"},
        {R"({"Actions":null})", "TextActionData.Actions 必须是数组。"},
        {R"([])", "配置必须是 JSON 对象。"},
        {R"({"actions":[],"Actions":[]})", "配置字段 Actions 有重复大小写名称。"},
        {R"({"Actions":[{"Type":1},"replace"]})", "TextActionData 包含非对象操作。"},
        {R"({"Actions":[{"Type":3}]})", "配置 Type 枚举值不兼容，未使用默认值。"},
        {R"({"Actions":[{"Type":"Replace"}]})", "配置 Type 枚举值不兼容，未使用默认值。"},
        {R"({"Actions":[{"Title":"a","title":"b"}]})", "配置字段 Title 有重复新旧/大小写名称。"},
    };
    for (const auto& c : cases) {
        const fs::path path = write("TextActionData.json", c.bytes);
        const auto loaded = load_text_action_data(path);
        ASSERT_FALSE(loaded.has_value()) << c.bytes;
        EXPECT_EQ(loaded.error(), c.message) << c.bytes;
        EXPECT_EQ(test::read_test_file(path), c.bytes);
    }
}

TEST_F(ConfigLoadersTest, TextActionsOfAnAbsentOrEmptyFile) {
    const auto absent = load_text_action_data(root_ / "TextActionData.json");
    ASSERT_TRUE(absent.has_value()) << absent.error();
    EXPECT_TRUE(absent->empty());
    EXPECT_FALSE(fs::exists(root_ / "TextActionData.json"));
    const auto empty = load_text_action_data(write("TextActionData.json", R"({"Actions":[]})"));
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_TRUE(empty->empty());
}

TEST(TextActionEntry, AcceptsEveryTypeCodeAndName) {
    struct Case {
        Json type;
        const char* name;
    };
    const Case cases[] = {
        {1, "Internal"},      {2, "SingleReplace"}, {4, "ZExpression"},
        {5, "UlvoranAction"}, {6, "Pair"},          {7, "Send"},
        {"+6", "Pair"},       {"send", "Send"},     {"INTERNAL", "Internal"},
    };
    for (const auto& c : cases) {
        Json action = Json::object();
        action["Type"] = c.type;
        const auto entry = normalize_text_action_entry(action);
        ASSERT_TRUE(entry.has_value()) << c.type.dump();
        EXPECT_EQ((*entry)["Type"], c.name);
    }
    for (const Json& bad : {Json(0), Json(2.0), Json(true), Json("-"), Json(Json::array())}) {
        Json action = Json::object();
        action["type"] = bad;
        EXPECT_FALSE(normalize_text_action_entry(action).has_value()) << bad.dump();
    }
}

TEST_F(ConfigLoadersTest, FavorMenuRulesTakeTheirDefaults) {
    const auto data = load_favor_menu_data(write(
        "user_favorMenu.json",
        R"({"defaultfavorite":4,"ConfigItems":[{"ProcNames":"code.exe","FavoriteId1":"f"}]})"));
    ASSERT_TRUE(data.has_value()) << data.error();
    EXPECT_EQ(data->default_favorite, 4);
    EXPECT_EQ(data->default_favorite1, "");
    ASSERT_EQ(data->config_items.size(), 1u);
    EXPECT_TRUE(data->config_items[0].is_enable);
    EXPECT_EQ(data->config_items[0].match_expression, "$=");
    EXPECT_EQ(data->config_items[0].favorite_id1, "f");

    const auto absent = load_favor_menu_data(root_ / "missing" / "user_favorMenu.json");
    ASSERT_TRUE(absent.has_value()) << absent.error();
    EXPECT_EQ(*absent, FavorMenuData{});

    const auto array = load_favor_menu_data(write("user_favorMenu.json", R"([1,"a",[]])"));
    ASSERT_TRUE(array.has_value()) << array.error();
    EXPECT_EQ(array->default_favorite1, "a");
}

TEST_F(ConfigLoadersTest, FavorMenuFileIsFoundInTheLetterCaseTheOlderEditionWrote) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const auto data = load_favor_menu_data(
        write("a/User_FavorMenu.json", R"({"DefaultFavorite":7})").parent_path() /
        "user_favorMenu.json");
    ASSERT_TRUE(data.has_value()) << data.error();
    EXPECT_EQ(data->default_favorite, 7);

    const fs::path bad = write("b/USER_FAVORMENU.JSON", R"({"DefaultFavorite":"7"})");
    const auto refused = load_favor_menu_data(root_ / "b" / "user_favorMenu.json");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("配置 " + bad.string() + " 字段不兼容，未使用默认值："))
        << refused.error();
}

TEST_F(ConfigLoadersTest, FavorMenuFileThatCannotBeUsedIsRefused) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    for (const char* bytes : {R"({"DefaultFavorite":2147483648})", R"({"DefaultFavorite1":null})",
                              R"({"ConfigItems":[{"IsEnable":1}]})", R"([1,"a"])", R"("text")"}) {
        const fs::path path = write("user_favorMenu.json", bytes);
        const auto loaded = load_favor_menu_data(path);
        ASSERT_FALSE(loaded.has_value()) << bytes;
        const std::string prefix = "配置 " + path.string() + " 字段不兼容，未使用默认值：";
        EXPECT_EQ(loaded.error().rfind(prefix, 0), 0u) << loaded.error();
        EXPECT_EQ(test::read_test_file(path), bytes);
    }
    const auto duplicate = load_favor_menu_data(
        write("user_favorMenu.json", R"({"DefaultFavorite":1,"defaultFavorite":2})"));
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error(), "配置字段 DefaultFavorite 有重复新旧/大小写名称。");
}

}  // namespace
}  // namespace qm
