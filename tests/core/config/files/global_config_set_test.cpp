/*
 * Runs load_global_config_set on a real Configs folder and checks both the settings it returns and
 * the bytes it leaves on disk. The fixture's load_with puts one file into an emptied folder and
 * loads it; expect_refused builds on that to check the error text, so one test can try many inputs
 * in turn. Tests that expect a rewrite or need several files at once call write and the loader
 * directly, because load_with requires the file to stay unchanged. Tests that compare Chinese
 * messages set the process language before the first load.
 */
#include "core/config/files/global_config_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_defaults.h"
#include "tests/core/config/files/settings_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so files do not carry over between tests.
// Within one test all calls share configs_, which is why load_with has to empty it first.
class GlobalConfigSetTest : public test::SettingsFolderTest {
protected:
    // Loads the set with `file` holding `bytes` (and no other file); the file must be unchanged.
    Expected<GlobalConfigSet, std::string> load_with(const std::string& file,
                                                     const std::string& bytes) {
        // entries() returns a finished set of names, so removing files here does not disturb a
        // directory walk in progress. Without the removal, a file from an earlier call would take
        // part in this load and break the count of one below.
        for (const auto& name : entries()) {
            fs::remove(configs_ / name);
        }
        write(file, bytes);
        auto set = load_global_config_set(configs_);
        // These two checks make every load_with call a test of no writing as well: the first
        // catches a rewritten file, the second an added defaults file or a leftover temporary one.
        // Input that triggers a write-back, such as two differing panel locations, therefore
        // cannot go through this helper.
        EXPECT_EQ(read(file), bytes) << file;
        EXPECT_EQ(entries().size(), 1u);
        return set;
    }

    // The load with `file` holding `bytes` fails with the message or, when the message ends with
    // "：", with a message that begins with it.
    void expect_refused(const std::string& file, const std::string& bytes,
                        const std::string& message) {
        const auto set = load_with(file, bytes);
        // A failed ASSERT leaves only this helper, not the calling test, so the caller's later
        // inputs still run. It also keeps error() from being read on a set that loaded.
        ASSERT_FALSE(set.has_value()) << file << " " << bytes;
        if (message.ends_with("：")) {
            // rfind with start position 0 can match only at the very beginning, so the result is 0
            // for a prefix and npos otherwise. The size check then demands that some reason
            // follows the colon. The colon is the full-width one; a message ending in an ASCII
            // colon would be compared whole.
            EXPECT_EQ(set.error().rfind(message, 0), 0u) << set.error();
            EXPECT_GT(set.error().size(), message.size());
        } else {
            EXPECT_EQ(set.error(), message);
        }
    }
};

TEST_F(GlobalConfigSetTest, EmptyConfigsFolderGivesEveryDefaultAndWritesNothing) {
    const auto set = load_global_config_set(configs_);
    ASSERT_TRUE(set.has_value()) << set.error();
    EXPECT_EQ(*set, GlobalConfigSet{});
    EXPECT_EQ(set->app, default_global_app_config());
    EXPECT_EQ(set->panel, default_panel_settings());
    // The comparison with GlobalConfigSet{} names no values, so the literals from here on pin the
    // actual defaults. Changing a default means changing these numbers too.
    EXPECT_EQ(set->user, (UserSettings{true, 200, 10}));
    // The eleven menu settings in their order: 12, 300, 15, "NA", four switches on, three off.
    EXPECT_EQ(set->menu,
              (MenuGlobalSettings{12, 300, 15, "NA", true, true, true, true, false, false, false}));
    EXPECT_EQ(set->favor.font_size, 14.0);
    EXPECT_TRUE(set->favor.show_tooltip_for_node);
    EXPECT_TRUE(entries().empty());
}

TEST_F(GlobalConfigSetTest, GlobalConfigIsRepairedBeforeItIsRead) {
    // The file starts with a UTF-8 byte order mark, written as an ordinary literal because a raw
    // string does not process \x escapes. The keys also differ in letter case from the usual
    // names, and the blend is null.
    const auto set = load_with("GlobalConfig.json",
                               "\xEF\xBB\xBF"
                               R"({"uithememode":"dark","FontForeground":"#FFFFFFFF",)"
                               R"("WindowBackgroundBlend":null,"HotkeyQuickPaste":"Alt+Q"})");
    ASSERT_TRUE(set.has_value()) << set.error();
    // Only the two fields set here may differ from the defaults. The null blend thus has to come
    // out as its default, and the hotkey key must neither stop the load nor alter these settings.
    GlobalAppConfig expected;
    expected.ui_theme_mode = "Dark";
    expected.font_foreground_color = "#FFFFFFFF";
    EXPECT_EQ(set->app, expected);

    // The theme may be stored as a number, bare or in quotes: 2 and "2" both become the name
    // "Dark".
    for (const char* bytes : {R"({"UiThemeMode":2})", R"({"UiThemeMode":"2"})"}) {
        const auto dark = load_with("GlobalConfig.json", bytes);
        ASSERT_TRUE(dark.has_value()) << dark.error();
        EXPECT_EQ(dark->app.ui_theme_mode, "Dark");
    }
    // The blend is not clamped: 250 and -5 come back as stored, unlike the reopen limits in
    // UserConfig.json.
    for (const int blend : {250, -5}) {
        const auto kept = load_with("GlobalConfig.json",
                                    "{\"WindowBackgroundBlend\":" + std::to_string(blend) + "}");
        ASSERT_TRUE(kept.has_value()) << kept.error();
        EXPECT_EQ(kept->app.window_background_blend, blend);
    }
}

TEST_F(GlobalConfigSetTest, DamagedGlobalConfigStopsTheLoad) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // The prefix ends with the full-width colon, so expect_refused compares just the beginning and
    // leaves the reader's own reason open.
    const std::string field = field_message_prefix("GlobalConfig.json");
    expect_refused("GlobalConfig.json", R"({"UiThemeMode":7})",
                   "配置 UiThemeMode 枚举值不兼容，未使用默认值。");
    expect_refused("GlobalConfig.json", R"({"UiThemeMode":"Purple"})",
                   "配置 UiThemeMode 枚举值不兼容，未使用默认值。");
    // WindowBackground and WindowBackgroundColor name the same field. Having both is refused even
    // though their values are equal here, so the loader never has to choose one.
    expect_refused("GlobalConfig.json",
                   R"({"WindowBackground":"#FF000000","WindowBackgroundColor":"#FF000000"})",
                   "配置字段 WindowBackgroundColor 有重复新旧/大小写名称。");
    expect_refused("GlobalConfig.json", R"({"UiLanguage":null})", field);
    expect_refused("GlobalConfig.json", R"({"LaunchAtStartup":"true"})", field);
    // The blend must be written as an integer. Even 70.0, a whole number, is refused, whereas
    // BigIconWidth in PanelConfig.json accepts 60.0.
    expect_refused("GlobalConfig.json", R"({"WindowBackgroundBlend":70.5})", field);
    expect_refused("GlobalConfig.json", R"({"WindowBackgroundBlend":70.0})", field);
    // An array or a bare string is valid JSON, so it gets the field message. The empty file
    // further down is not JSON at all and gets the other message, which names the full path.
    expect_refused("GlobalConfig.json", "[]", field);
    expect_refused("GlobalConfig.json", R"("text")", field);
    expect_refused(
        "GlobalConfig.json", "",
        "配置 " + (configs_ / "GlobalConfig.json").string() + " JSON 无效，未使用默认值：");
}

TEST_F(GlobalConfigSetTest, PanelEnumsAndSizesAreRepaired) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // Each expected value is built by a lambda called on the spot: it starts from the default
    // PanelSettings and changes only the fields the input should affect. The comparison therefore
    // also covers every field the input leaves out.
    const struct {
        const char* bytes;
        PanelSettings expected;
    } cases[] = {
        {R"({"PanelStyle":"panelstyle3"})",
         [] {
             PanelSettings s;
             s.panel_style = "PanelStyle3";
             return s;
         }()},
        {R"({"PanelStyle":2,"FolderDefaultClickAction":2,"DefaultClickAction":"enterfavorite"})",
         [] {
             PanelSettings s;
             // Numbers count the names from zero, so 2 selects the third one, PanelStyle3. The
             // folder action 2 selects "Paste" from its own list.
             s.panel_style = "PanelStyle3";
             s.folder_default_click_action = "Paste";
             s.default_click_action = "EnterFavorite";
             return s;
         }()},
        {R"({"PanelStyle":"2","BigIconWidth":60.0,"BigIconHeight":1e3})",
         [] {
             PanelSettings s;
             s.panel_style = "PanelStyle3";
             // 1e3 is read as 1000. BigIconWidth 60.0 needs no line here because it equals the
             // default width, so the case shows that a fraction-style whole number is accepted.
             s.big_icon_height = 1000;
             return s;
         }()},
        {R"({"FontColor":"#FF112233"})",
         [] {
             PanelSettings s;
             s.font_color = "#FF112233";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        const auto set = load_with("PanelConfig.json", c.bytes);  // also: not rewritten
        ASSERT_TRUE(set.has_value()) << c.bytes << ": " << set.error();
        EXPECT_EQ(set->panel, c.expected) << c.bytes;
    }

    expect_refused("PanelConfig.json", R"({"DefaultClickAction":"Open"})",
                   "配置 DefaultClickAction 枚举值不兼容，未使用默认值。");
    expect_refused("PanelConfig.json", R"({"PanelStyle":"PanelStyle5"})",
                   "配置 PanelStyle 枚举值不兼容，未使用默认值。");
    // 4 lies past the last style, just as the name PanelStyle5 does, and both are refused rather
    // than replaced by the default.
    expect_refused("PanelConfig.json", R"({"PanelStyle":4})",
                   "配置 PanelStyle 枚举值不兼容，未使用默认值。");
    // Quoted digits are accepted for named choices such as PanelStyle "2", but not for a plain
    // size. A null colour is refused as well, although a null blend in GlobalConfig.json takes its
    // default.
    expect_refused("PanelConfig.json", R"({"BigIconWidth":"60"})",
                   field_message_prefix("PanelConfig.json"));
    expect_refused("PanelConfig.json", R"({"FontColor":null})",
                   field_message_prefix("PanelConfig.json"));
    expect_refused("PanelConfig.json", R"({"ShowWindowLocation1":"Nowhere"})",
                   "配置 ShowWindowLocation1 窗口位置不兼容。");
}

TEST_F(GlobalConfigSetTest, DifferingPanelLocationsArePairedAndWrittenBack) {
    write("PanelConfig.json",
          R"({"ShowWindowLocation1":"CenterScreen","ShowWindowLocation2":"MouseAround",)"
          R"("Custom":[1,2]})");
    const auto set = load_global_config_set(configs_);
    ASSERT_TRUE(set.has_value()) << set.error();
    // The first location wins: the second changes from MouseAround to CenterScreen, not the other
    // way round.
    EXPECT_EQ(set->panel.show_window_location1, "CenterScreen");
    EXPECT_EQ(set->panel.show_window_location2, "CenterScreen");
    // The rewritten file is parsed, so its layout and key order do not matter. The unknown key
    // Custom has to survive, and PanelStyle, absent from the input, is now stored with its
    // default.
    const Json stored = Json::parse(read("PanelConfig.json"));
    EXPECT_EQ(stored["ShowWindowLocation1"], "CenterScreen");
    EXPECT_EQ(stored["ShowWindowLocation2"], "CenterScreen");
    EXPECT_EQ(stored["Custom"], Json::parse("[1,2]"));
    EXPECT_EQ(stored["PanelStyle"], "PanelStyle2");

    // An absent second location takes the default first, then is paired.
    write("PanelConfig.json", R"({"ShowWindowLocation1":5})");
    const auto paired = load_global_config_set(configs_);
    ASSERT_TRUE(paired.has_value()) << paired.error();
    EXPECT_EQ(paired->panel.show_window_location2, "CenterScreen");
    const Json rewritten = Json::parse(read("PanelConfig.json"));
    EXPECT_EQ(rewritten["ShowWindowLocation2"], "CenterScreen");
    EXPECT_EQ(entries().size(), 1u);  // no temporary file left behind
}

TEST_F(GlobalConfigSetTest, ReopenLimitsAreClampedButNotWrittenBack) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // The history limit is brought into 1..2000 first; the menu limit then goes into 1..100 and
    // may not exceed the loaded history. So -3 and 40 give 1 and 1, 150 and 120 give 150 and 100,
    // and 50 and 80 give 50 and 50. Clamping the menu against the stored history would break such
    // cases.
    const struct {
        int history;
        int menu;
        int loaded_history;
        int loaded_menu;
    } cases[] = {{-3, 40, 1, 1},          {150, 120, 150, 100},   {30, 0, 30, 1},
                 {2500, 2500, 2000, 100}, {5000, 500, 2000, 100}, {0, 0, 1, 1},
                 {50, 80, 50, 50}};
    for (const auto& c : cases) {
        // The check inside load_with that the bytes are unchanged is what proves that clamped
        // limits stay in memory.
        const auto set = load_with(
            "UserConfig.json",
            "{\"SaveReOpenHistory\":true,\"ReOpenHistoryLimit\":" + std::to_string(c.history) +
                ",\"ReOpenMenuLimit\":" + std::to_string(c.menu) + "}");
        ASSERT_TRUE(set.has_value()) << set.error();
        EXPECT_EQ(set->user.re_open_history_limit, c.loaded_history) << c.history;
        EXPECT_EQ(set->user.re_open_menu_limit, c.loaded_menu) << c.menu;
    }
    // The two missing limits take their defaults, 200 and 10, and the key matches despite its
    // lower case.
    const auto only_switch = load_with("UserConfig.json", R"({"savereopenhistory":false})");
    ASSERT_TRUE(only_switch.has_value()) << only_switch.error();
    EXPECT_EQ(only_switch->user, (UserSettings{false, 200, 10}));

    const std::string field = field_message_prefix("UserConfig.json");
    // 3000000000 does not fit a signed 32-bit integer, whose maximum is 2147483647. It is refused,
    // not clamped to 2000, and 12.5 is not rounded.
    expect_refused("UserConfig.json", R"({"ReOpenHistoryLimit":3000000000})", field);
    expect_refused("UserConfig.json", R"({"ReOpenHistoryLimit":12.5})", field);
    expect_refused("UserConfig.json", R"({"SaveReOpenHistory":null})", field);
}

TEST_F(GlobalConfigSetTest, MenuAndFileMenuSettings) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // "m1" is accepted as another spelling of MouseAround. The integer 13 is fine for the font
    // size, while the load count below refuses 15.0.
    const auto menu = load_with("GlobalMenuConfig.json",
                                R"({"MenuFontSize":13,"ShowMenuLocation":"m1","grouping":true})");
    ASSERT_TRUE(menu.has_value()) << menu.error();
    EXPECT_EQ(menu->menu.menu_font_size, 13.0);
    EXPECT_EQ(menu->menu.show_menu_location, "MouseAround");
    EXPECT_TRUE(menu->menu.grouping);
    expect_refused("GlobalMenuConfig.json", R"({"MaxSingleLoadCount":15.0})",
                   field_message_prefix("GlobalMenuConfig.json"));
    expect_refused("GlobalMenuConfig.json", R"({"ShowBookMarksMenu":null})",
                   field_message_prefix("GlobalMenuConfig.json"));

    // Both inputs must give the same result, once with a name in other letter case and quoted
    // digits, once with bare numbers. Null for Files becomes an empty string, but null for the
    // switch ShowHiddenFiles is refused below.
    for (const char* bytes : {R"({"FileSortType":"CREATETIME","ShowType":"2","Files":null})",
                              R"({"FileSortType":2,"ShowType":2,"Files":null})"}) {
        const auto file_menu = load_with("FileMenuConfig.json", bytes);
        ASSERT_TRUE(file_menu.has_value()) << file_menu.error();
        EXPECT_EQ(file_menu->file_menu.file_sort_type, "createTime");
        EXPECT_EQ(file_menu->file_menu.show_type, "file");
        EXPECT_EQ(file_menu->file_menu.files, "");
    }
    expect_refused("FileMenuConfig.json", R"({"FileSortType":"size"})",
                   "配置 FileSortType 枚举值不兼容，未使用默认值。");
    expect_refused("FileMenuConfig.json", R"({"ShowHiddenFiles":null})",
                   field_message_prefix("FileMenuConfig.json"));
}

TEST_F(GlobalConfigSetTest, FavoritesConfiguration) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // Unknown is ignored on loading and, since load_with compares the bytes, stays in the file.
    // Fields left out of the nested UserIcon object keep their defaults.
    const auto set = load_with("FavorConfig.json",
                               R"({"rootchildren":["a","b"],"FontSize":16,"UserIcon":{"File":"f"},)"
                               R"("DefaultInsertPos":"END","Unknown":true})");
    ASSERT_TRUE(set.has_value()) << set.error();
    FavorSettings expected;
    expected.root_children = {"a", "b"};
    expected.font_size = 16.0;
    expected.user_icon.file = "f";
    expected.default_insert_pos = InsertPosition::End;
    EXPECT_EQ(set->favor, expected);

    // Each entry is JSON text pasted in after the colon, so 1 is a number and "1" in its own
    // quotes is a string. Even "+1" is read as the number 1.
    for (const char* position : {"1", R"("1")", R"("+1")", R"("End")", R"("end")"}) {
        const auto end =
            load_with("FavorConfig.json", std::string("{\"DefaultInsertPos\":") + position + "}");
        ASSERT_TRUE(end.has_value()) << end.error();
        EXPECT_EQ(end->favor.default_insert_pos, InsertPosition::End) << position;
    }
    for (const char* position : {"0", R"("0")", R"("Start")"}) {
        const auto start =
            load_with("FavorConfig.json", std::string("{\"DefaultInsertPos\":") + position + "}");
        ASSERT_TRUE(start.has_value()) << start.error();
        EXPECT_EQ(start->favor.default_insert_pos, InsertPosition::Start) << position;
    }
    // Only 0 and 1 have a meaning here, so 2 is refused. 1.0 and true are refused too, although
    // each could be taken for 1.
    for (const char* position : {"2", "1.0", "true", R"("Top")"}) {
        expect_refused("FavorConfig.json", std::string("{\"DefaultInsertPos\":") + position + "}",
                       "配置 DefaultInsertPos 枚举值不兼容，未使用默认值。");
    }
    // A null passes the compatibility pass (no replacement in this file) and the reader refuses it.
    const std::string field = field_message_prefix("FavorConfig.json");
    expect_refused("FavorConfig.json", R"({"DefaultInsertPos":null})", field);
    // Names that differ only in letter case count as duplicates, even when both hold the same
    // empty list.
    expect_refused("FavorConfig.json", R"({"RootChildren":[],"rootChildren":[]})",
                   "配置字段 RootChildren 有重复新旧/大小写名称。");
    expect_refused("FavorConfig.json", R"({"FontSize":"16"})", field);
    // The reader also checks inside nested values: one null in UserIcon or one number among the
    // child names refuses the whole file.
    expect_refused("FavorConfig.json", R"({"UserIcon":{"File":null}})", field);
    expect_refused("FavorConfig.json", R"({"RootChildren":["a",1]})", field);
    expect_refused(
        "FavorConfig.json", "",
        "配置 " + (configs_ / "FavorConfig.json").string() + " JSON 无效，未使用默认值：");

    expect_refused("user_favorMenu.json", R"({"DefaultFavorite":"x"})",
                   field_message_prefix("user_favorMenu.json"));
}

TEST_F(GlobalConfigSetTest, FirstFailureStopsBeforeLaterFilesAreReadOrWritten) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    write("GlobalConfig.json", R"({"UiThemeMode":true})");
    // The two locations differ, so a completed load would rewrite this file. Finding the same
    // bytes afterwards shows that the load stopped before any writing.
    const std::string panel =
        R"({"ShowWindowLocation1":"CenterScreen","ShowWindowLocation2":"MouseAround"})";
    write("PanelConfig.json", panel);
    write("UserConfig.json", "not JSON");
    const auto set = load_global_config_set(configs_);
    ASSERT_FALSE(set.has_value());
    // Both GlobalConfig.json and UserConfig.json are damaged, so this message also shows which of
    // them is read first.
    EXPECT_EQ(set.error(), "配置 UiThemeMode 枚举值不兼容，未使用默认值。");
    EXPECT_EQ(read("PanelConfig.json"), panel);

    // With GlobalConfig.json fixed, the panel is read and the next damaged file stops the load
    // before the pairing is written.
    write("GlobalConfig.json", "{}");
    // The panel file is sound but still awaits its pairing. Its unchanged bytes show that the
    // write waits until UserConfig.json has been read, so a failed start does not leave a
    // half-updated folder.
    const auto second = load_global_config_set(configs_);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(
        second.error().rfind(
            "配置 " + (configs_ / "UserConfig.json").string() + " JSON 无效，未使用默认值：", 0),
        0u)
        << second.error();
    EXPECT_EQ(read("PanelConfig.json"), panel);
}

}  // namespace
}  // namespace qm
