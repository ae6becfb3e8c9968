/*
 * Saves configuration files and checks what lands on disk, then checks the smaller helpers around
 * them: the hotkey JSON, the comparison of data folders, the restart reply and the window state
 * fields. The save tests work in a fresh folder per test and either compare exact bytes or parse
 * the file again. A save over an existing file has to merge into it, keeping its spelling, value
 * forms and unknown keys, and a failed save must leave the old content and no temporary file.
 */
#include "core/config/config_writers.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "core/util/expected.h"
#include "core/util/time.h"
#include "tests/core/config/config_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class ConfigWritersTest : public test::ConfigFolderTest {
protected:
    static Json read_json(const fs::path& path) { return Json::parse(test::read_test_file(path)); }
    // The names in the folder other than the given file: temporary files must not remain.
    std::vector<std::string> leftovers(const std::string& except) const {
        // Looks at the top level only, unlike temp_files() of the base class, and counts folders
        // as well as files.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) {
            if (entry.path().filename() != except) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
};

TEST_F(ConfigWritersTest, UiPreferencesAreWrittenAsThreeCamelCaseKeys) {
    UiPreferences preferences;
    preferences.close_behavior = "ExitApplication";
    preferences.show_tray_icon = false;
    preferences.recent_colors = {"#FF00FF00"};
    const fs::path path = root_ / "stow-lark-ui-preferences.json";
    ASSERT_TRUE(save_ui_preferences(path, preferences).has_value());
    // The exact bytes fix the key order, the indentation of two spaces and the missing line break
    // at the end.
    EXPECT_EQ(test::read_test_file(path),
              "{\n  \"closeBehavior\": \"ExitApplication\",\n  \"showTrayIcon\": false,\n"
              "  \"recentColors\": [\n    \"#FF00FF00\"\n  ]\n}");
    EXPECT_TRUE(leftovers("stow-lark-ui-preferences.json").empty());
}

TEST_F(ConfigWritersTest, PanelConfigOfANewFileHoldsTheRecordsKeys) {
    // The test does not create Configs itself before saving into it.
    const fs::path path = root_ / "Configs" / "PanelConfig.json";
    ASSERT_TRUE(save_panel_config(path, PanelSettings{}).has_value());
    EXPECT_EQ(read_json(path), panel_settings_to_json(PanelSettings{}));
    EXPECT_EQ(test::read_test_file(path).rfind(
                  "{\n  \"ShowWindowLocation1\": \"MouseRightBottom\",\n", 0),
              0u);
}

TEST_F(ConfigWritersTest, PanelConfigKeepsTheDialectOfAnOlderFile) {
    struct Case {
        const char* stored_style;
        const char* written_style;
    };
    // The stored value decides the form of the new one. PanelStyle3 becomes the number 2 over a
    // number, the text "2" over a quoted number and the name over a name. In the last case the
    // stored name already means the same style, so its lower-case spelling stays.
    const Case cases[] = {
        {"1", "2"},
        {R"("1")", R"("2")"},
        {R"("PanelStyle1")", R"("PanelStyle3")"},
        {R"("panelstyle3")", R"("panelstyle3")"},
    };
    PanelSettings settings;
    settings.panel_style = "PanelStyle3";
    settings.show_window_location1 = "CenterScreen";
    settings.show_window_location2 = "CenterScreen";
    int folder = 0;
    for (const auto& c : cases) {
        // A file of its own for each case: the program's later write into the same file would
        // keep what the test wrote there since as an edit made outside the program.
        const fs::path path = write(fs::path(std::to_string(++folder)) / "PanelConfig.json",
                                    std::string(R"({"PanelStyle":)") + c.stored_style +
                                        R"(,"ShowWindowLocation1":11,"Unknown":[1]})");
        ASSERT_TRUE(save_panel_config(path, settings).has_value()) << c.stored_style;
        const Json saved = read_json(path);
        EXPECT_EQ(saved["PanelStyle"], Json::parse(c.written_style)) << c.stored_style;
        // The file held the number 11, so CenterScreen is written as its number 5 and not as a
        // name.
        EXPECT_EQ(saved["ShowWindowLocation1"], 5);
        EXPECT_EQ(saved["Unknown"], Json::parse("[1]"));
        // The stored keys stay first, the record's other keys follow.
        EXPECT_EQ(saved.begin().key(), "PanelStyle");
        // The count catches a stored key written a second time beside the old one, and a record
        // key left out.
        EXPECT_EQ(saved.size(), 19u);
    }
}

TEST_F(ConfigWritersTest, GlobalMenuConfigKeepsNumericLocationsAndUnknownKeys) {
    const fs::path path = write("GlobalMenuConfig.json",
                                "\xEF\xBB\xBF"
                                R"({"ShowMenuLocation":8,"menufontsize":14,"LegacyOnly":"x"})");
    MenuGlobalSettings settings;
    settings.show_menu_location = "CenterScreen";
    settings.menu_font_size = 13.5;
    ASSERT_TRUE(save_global_menu_config(path, settings).has_value());
    const std::string bytes = test::read_test_file(path);
    ASSERT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
    // The byte order mark takes three bytes and is cut off before parsing; the check above makes
    // sure it is there.
    const Json saved = Json::parse(bytes.substr(3));
    EXPECT_EQ(saved["ShowMenuLocation"], 5);
    // The new size goes under the key as the file spells it. Adding MenuFontSize next to it would
    // leave the same field in the file twice, with two values.
    EXPECT_EQ(saved["menufontsize"], 13.5);
    EXPECT_FALSE(saved.contains("MenuFontSize"));
    EXPECT_EQ(saved["LegacyOnly"], "x");
    // The file had no such key, so it comes from the record.
    EXPECT_EQ(saved["QuickLoadSubmenu"], false);
}

TEST_F(ConfigWritersTest, AFileThatCannotBeMergedIsNotTouched) {
    {
        // The block limits the Chinese language to the first half; the message expected after it
        // is in English.
        test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
        const std::string invalid = R"({"PanelStyle":)";
        const fs::path broken = write("PanelConfig.json", invalid);
        const auto refused = save_panel_config(broken, PanelSettings{});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(
            refused.error().rfind("配置 " + broken.string() + " JSON 无效，未使用默认值：", 0), 0u)
            << refused.error();
        EXPECT_EQ(test::read_test_file(broken), invalid);
    }
    // This parses, unlike the first file, but an array has no keys to merge the record into, so it
    // is refused as well.
    const fs::path array = write("GlobalMenuConfig.json", "[1,2]");
    const auto not_object = save_global_menu_config(array, MenuGlobalSettings{});
    ASSERT_FALSE(not_object.has_value());
    EXPECT_EQ(not_object.error(), "The configuration " + array.string() +
                                      " must be a JSON object; its content was left as it was.");
    EXPECT_EQ(test::read_test_file(array), "[1,2]");
    EXPECT_EQ(leftovers("PanelConfig.json").size(), 1u);  // only GlobalMenuConfig.json
}

TEST_F(ConfigWritersTest, AFolderInPlaceOfTheFileFailsTheSave) {
    const fs::path path = root_ / "stow-lark-ui-preferences.json";
    // A folder at the target path makes the save fail. It must survive, and the temporary file
    // must not stay beside it.
    fs::create_directory(path);
    const auto result = save_ui_preferences(path, UiPreferences{});
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find(path.string()), std::string::npos) << result.error();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(leftovers("stow-lark-ui-preferences.json").empty());
}

TEST(GlobalHotkeysToJson, WritesTheFourKeysInOrder) {
    GlobalHotkeys hotkeys;
    // A hotkey set to empty text is still written as "" and its key is not dropped; the other
    // three show their defaults.
    hotkeys.hotkey_super_menu = "";
    EXPECT_EQ(dump_json_compact(global_hotkeys_to_json(hotkeys)),
              R"({"HotkeyShowClipboard":"Ctrl+Oem3","HotkeyFavorToggle":"Ctrl+Shift+Oem3",)"
              R"("HotkeyQuickPaste":"Alt+Oem3","HotkeySuperMenu":""})");
}

TEST(MatchesOptionalDataPath, NeedsACandidateNamingTheSameFolder) {
    // Without a candidate there is no match, not even with an empty path.
    EXPECT_FALSE(matches_optional_data_path(std::nullopt, ""));
    EXPECT_FALSE(matches_optional_data_path(std::nullopt, "/data/a"));
    // A separator at the end makes no difference.
    EXPECT_TRUE(matches_optional_data_path(fs::path("/data/a/"), "/data/a"));
    EXPECT_FALSE(matches_optional_data_path(fs::path("/data/b"), "/data/a"));
    // Linux folders differ by letter case; Windows-style ones do not.
    EXPECT_FALSE(matches_optional_data_path(fs::path("/Data/A"), "/data/a"));
    // For a path with a drive letter, slash direction, letter case and the last separator are all
    // levelled before comparing.
    EXPECT_TRUE(matches_optional_data_path(fs::path("C:\\Data\\StowLark\\"), "c:/data/stowlark"));
}

TEST(RestartForDataLocation, TurnsTheRestartReplyIntoAResult) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    struct Case {
        const char* reply;
        Expected<bool, std::string> expected;
    };
    // Success needs ok to be the boolean true; the text "true", a missing ok or a reply that is no
    // object all fail. After success, only a boolean false in restart gives false, while an absent
    // or non-boolean value counts as true. On failure a textual error is passed on, and anything
    // else gives the general message.
    const Case cases[] = {
        {R"({"ok":true})", true},
        {R"({"ok":true,"restart":true})", true},
        {R"({"ok":true,"restart":false,"message":"headless"})", false},
        {R"({"ok":true,"restart":"no"})", true},
        {R"({"ok":false})", std::unexpected("无法启动新实例。")},
        {R"({"ok":false,"error":"spawn failed"})", std::unexpected("spawn failed")},
        {R"({"ok":false,"error":5})", std::unexpected("无法启动新实例。")},
        {R"({"ok":"true"})", std::unexpected("无法启动新实例。")},
        {R"({"restart":true})", std::unexpected("无法启动新实例。")},
        {R"([true])", std::unexpected("无法启动新实例。")},
    };
    for (const auto& c : cases) {
        std::vector<bool> demote_flags;
        const auto result = restart_for_data_location([&](bool demote) {
            demote_flags.push_back(demote);
            return Json::parse(c.reply);
        });
        EXPECT_EQ(result, c.expected) << c.reply;
        EXPECT_EQ(demote_flags, std::vector<bool>{false}) << c.reply;
    }
}

TEST(RestartForDataLocation, WithoutARestartHandlerNothingRestarts) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // A default-constructed handler gives an error, with the same text as a refusal that carries
    // no message.
    const auto result = restart_for_data_location(RestartHostProcess{});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "无法启动新实例。");
}

TEST(WindowStateFields, LastUpdateTimeIsLocalTimeWithItsOffset) {
    struct Case {
        const char* utc;
        std::int32_t offset;
        const char* expected;
    };
    // The offset is in seconds and is added to the UTC time: 01:15:30.125 plus 8 hours gives
    // 09:15:30.125+08:00. A negative one can cross the date: 02:00 on 1 January less 5:30 is 20:30
    // on 31 December of the year before. Offset 0 is written as Z, and the fraction keeps its
    // digits, from none to nine.
    const Case cases[] = {
        {"2025-03-04T01:15:30.125Z", 8 * 3600, "2025-03-04T09:15:30.125+08:00"},
        {"2025-03-04T01:15:30Z", 8 * 3600, "2025-03-04T09:15:30+08:00"},
        {"2025-01-01T02:00:00.000001Z", -(5 * 3600 + 1800), "2024-12-31T20:30:00.000001-05:30"},
        {"2025-06-30T23:59:59.123456789Z", 0, "2025-06-30T23:59:59.123456789Z"},
    };
    for (const auto& c : cases) {
        // LastUpdateTime sits between two other keys, and sorted order would put it first, so the
        // position check below also needs the object to keep its insertion order.
        Json object = Json::object();
        object["Name"] = "main";
        object["LastUpdateTime"] = "old";
        object["MonitorLeft"] = true;
        write_window_state_update_time(object,
                                       OffsetDateTime{parse_rfc3339(c.utc).value(), c.offset});
        EXPECT_EQ(object["LastUpdateTime"], c.expected) << c.utc;
        // The earlier value is replaced in its place.
        EXPECT_EQ(std::next(object.begin()).key(), "LastUpdateTime");
        // Parsed back, the text must name the same instant; a suffix written without shifting the
        // clock time would fail here.
        EXPECT_EQ(parse_rfc3339(object["LastUpdateTime"].get<std::string>()).value(),
                  parse_rfc3339(c.utc).value());
    }
}

TEST(WindowStateFields, PhysicalPositionIsAPairOrNull) {
    Json object = Json::object();
    // A missing position is written as null and the key stays. The later writes reuse the object,
    // so each must replace the value before it.
    write_window_state_physical_position(object, std::nullopt);
    EXPECT_EQ(dump_json_compact(object), R"({"PhysicalPosition":null})");
    write_window_state_physical_position(object, PhysicalPoint{3000, -200});
    EXPECT_EQ(dump_json_compact(object), R"({"PhysicalPosition":[3000,-200]})");
    // Both ends of the int range must come out as exact whole numbers.
    write_window_state_physical_position(object, PhysicalPoint{INT_MIN, INT_MAX});
    EXPECT_EQ(dump_json_compact(object), R"({"PhysicalPosition":[-2147483648,2147483647]})");
}

}  // namespace
}  // namespace qm
