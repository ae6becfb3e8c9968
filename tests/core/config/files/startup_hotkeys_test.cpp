/*
 * Checks how load_startup_hotkeys chooses between GlobalConfig.json and GlobalHotkeys.json and
 * fills in the gaps. If GlobalConfig.json holds a recognised hotkey key, even with null, it alone
 * supplies the hotkeys; otherwise GlobalHotkeys.json does, and with neither the defaults apply.
 * The two files follow different rules: null is accepted in the first and refused in the second,
 * while an array is accepted only in the second. Damaged input gives an error and leaves the files
 * as they were.
 */
#include "core/config/files/startup_hotkeys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/config/files/settings_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// Adds nothing to the base class; TEST_F takes the suite name from it.
class StartupHotkeysTest : public test::SettingsFolderTest {};

TEST_F(StartupHotkeysTest, NoFileGivesTheDefaultsAndWritesNothing) {
    const auto hotkeys = load_startup_hotkeys(configs_);
    ASSERT_TRUE(hotkeys.has_value()) << hotkeys.error();
    EXPECT_EQ(*hotkeys, GlobalHotkeys{});
    EXPECT_TRUE(entries().empty());
}

TEST_F(StartupHotkeysTest, HotkeysFileIsUsedWhenGlobalConfigHoldsNoHotkey) {
    // The empty string is a stored value meaning no hotkey, so it must not be replaced by a
    // default. HotkeyClipToggle is another name for HotkeyShowClipboard, so "Ctrl+V" lands in the
    // first field.
    write("GlobalHotkeys.json", R"({"HotkeyQuickPaste":"","hotkeycliptoggle":"Ctrl+V"})");
    // The pass without GlobalConfig.json has to come first, because the file stays in the folder
    // once written. Its key "Hotkeys" resembles a hotkey field but is not one, so the second pass
    // must give the same result.
    for (const bool with_global_config : {false, true}) {
        if (with_global_config) {
            write("GlobalConfig.json", R"({"UiThemeMode":"Dark","Hotkeys":"not a hotkey key"})");
        }
        const auto hotkeys = load_startup_hotkeys(configs_);
        ASSERT_TRUE(hotkeys.has_value()) << hotkeys.error();
        EXPECT_EQ(*hotkeys, (GlobalHotkeys{"Ctrl+V", "Ctrl+Shift+Oem3", "", "Win+Oem3"}));
    }
}

TEST_F(StartupHotkeysTest, AnyHotkeyKeyInGlobalConfigMakesItTheOnlySource) {
    write("GlobalHotkeys.json", R"({"HotkeyShowClipboard":"Alt+1","HotkeySuperMenu":"Alt+2"})");
    write("GlobalConfig.json", R"({"UiThemeMode":"Dark","hotkeyquickpaste":"Ctrl+Q"})");
    const auto hotkeys = load_startup_hotkeys(configs_);
    ASSERT_TRUE(hotkeys.has_value()) << hotkeys.error();
    // The two files are not merged: Alt+1 and Alt+2 are ignored, and the three hotkeys missing
    // from GlobalConfig.json take their defaults.
    EXPECT_EQ(*hotkeys, (GlobalHotkeys{"Ctrl+Oem3", "Ctrl+Shift+Oem3", "Ctrl+Q", "Win+Oem3"}));
}

TEST_F(StartupHotkeysTest, NullsInGlobalConfigStandForTheirDefaultOrOff) {
    write("GlobalHotkeys.json", R"({"HotkeyFavorToggle":"Alt+F"})");
    write("GlobalConfig.json", R"({"HotkeyFavorToggle":null})");
    const auto favor = load_startup_hotkeys(configs_);
    ASSERT_TRUE(favor.has_value()) << favor.error();
    // The null still counts as a hotkey key, so Alt+F from the other file is not used and the
    // default applies.
    EXPECT_EQ(*favor, GlobalHotkeys{});

    write("GlobalConfig.json",
          R"({"HotkeyClipToggle":null,"HotkeyQuickPaste":null,"HotkeySuperMenu":null})");
    const auto all = load_startup_hotkeys(configs_);
    ASSERT_TRUE(all.has_value()) << all.error();
    // Null means different things by field: the clipboard hotkey falls back to its default
    // Ctrl+Oem3, while quick paste and the super menu are switched off with an empty string.
    EXPECT_EQ(*all, (GlobalHotkeys{"Ctrl+Oem3", "Ctrl+Shift+Oem3", "", ""}));
}

TEST_F(StartupHotkeysTest, DamagedFilesStopTheStartWithTheirMessage) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const std::string hotkeys_field_message = field_message_prefix("GlobalHotkeys.json");
    // The same content can fail differently by file. A null HotkeySuperMenu is refused in
    // GlobalHotkeys.json, and an array there fails only because five values exceed the four
    // hotkeys, while in GlobalConfig.json any array is refused.
    const struct {
        const char* global_config;  // nullptr: no file
        const char* hotkeys;        // nullptr: no file
        std::string message;        // the whole message, or its beginning when it ends in "："
    } cases[] = {
        {"[]", nullptr, "GlobalConfig 必须是对象。"},
        {R"({"HotkeyShowClipboard":"A","HOTKEYCLIPTOGGLE":"B"})", nullptr,
         "配置字段 HotkeyShowClipboard 有重复新旧/大小写名称。"},
        {R"({"HotkeySuperMenu":3})", nullptr, "GlobalConfig 快捷键字段不兼容："},
        {nullptr, R"({"HotkeySuperMenu":3})", hotkeys_field_message},
        {nullptr, R"({"HotkeySuperMenu":null})", hotkeys_field_message},
        {nullptr, R"({"HotkeyClipToggle":"A","HotkeyShowClipboard":"B"})",
         "配置字段 HotkeyShowClipboard 有重复新旧/大小写名称。"},
        {nullptr, R"(["a","b","c","d","e"])", hotkeys_field_message},
        {"{", nullptr,
         "配置 " + (configs_ / "GlobalConfig.json").string() + " JSON 无效，未使用默认值："},
    };
    for (const auto& c : cases) {
        // Both files are cleared so that no row sees the previous one's input. Removing a file
        // that does not exist just returns false, so the first round needs no check.
        std::filesystem::remove(configs_ / "GlobalConfig.json");
        std::filesystem::remove(configs_ / "GlobalHotkeys.json");
        if (c.global_config != nullptr) {
            write("GlobalConfig.json", c.global_config);
        }
        if (c.hotkeys != nullptr) {
            write("GlobalHotkeys.json", c.hotkeys);
        }
        const auto loaded = load_startup_hotkeys(configs_);
        ASSERT_FALSE(loaded.has_value()) << c.message;
        if (c.message.ends_with("：")) {
            EXPECT_EQ(loaded.error().rfind(c.message, 0), 0u) << loaded.error();
            EXPECT_GT(loaded.error().size(), c.message.size());
        } else {
            EXPECT_EQ(loaded.error(), c.message);
        }
        // A refused file must keep its bytes, so that the user's content is still there to
        // correct.
        if (c.global_config != nullptr) {
            EXPECT_EQ(read("GlobalConfig.json"), c.global_config);
        }
        if (c.hotkeys != nullptr) {
            EXPECT_EQ(read("GlobalHotkeys.json"), c.hotkeys);
        }
    }
}

TEST_F(StartupHotkeysTest, HotkeysFileHoldingAnArrayIsReadByPosition) {
    // An array may be shorter than the four hotkeys: with none given all are defaults, and with
    // two given the third and fourth stay Alt+Oem3 and Win+Oem3.
    write("GlobalHotkeys.json", "[]");
    const auto empty = load_startup_hotkeys(configs_);
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(*empty, GlobalHotkeys{});

    write("GlobalHotkeys.json", R"(["Ctrl+1","Ctrl+2"])");
    const auto two = load_startup_hotkeys(configs_);
    ASSERT_TRUE(two.has_value()) << two.error();
    EXPECT_EQ(*two, (GlobalHotkeys{"Ctrl+1", "Ctrl+2", "Alt+Oem3", "Win+Oem3"}));
}

}  // namespace
}  // namespace qm
