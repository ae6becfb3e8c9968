#include "core/config/records/global_config.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

namespace qm {
namespace {

TEST(PanelSettings, WritesEighteenKeysInOrder) {
    EXPECT_EQ(
        dump_json_compact(panel_settings_to_json(PanelSettings{})),
        R"({"ShowWindowLocation1":"MouseRightBottom","ShowWindowLocation2":"MouseRightBottom",)"
        R"("FolderDefaultClickAction":"Open","FileDefaultClickAction":"Open",)"
        R"("PanelStyle":"PanelStyle2","DefaultPanelFavorId":"","WindowBackground":"#FFFFFFFF",)"
        R"("FontColor":"#FF000000","DefaultIconColor":"#FF000000",)"
        R"("ButtonBackground":"#FFFFFFFF","DefaultClickAction":"OpenMenu",)"
        R"("BigIconWidth":60.0,"BigIconHeight":60.0,"BigIconFontSize":14.0,)"
        R"("SmallIconFontSize":15.0,"SmallWidth":100.0,"SmallMinHeight":20.0,)"
        R"("OnlyIconSize":30.0})");
}

TEST(PanelSettings, WritesASizeThatIsNotFiniteAsNull) {
    PanelSettings settings;
    settings.big_icon_width = std::numeric_limits<double>::infinity();
    settings.only_icon_size = std::numeric_limits<double>::quiet_NaN();
    const Json written = panel_settings_to_json(settings);
    EXPECT_TRUE(written["BigIconWidth"].is_null());
    EXPECT_TRUE(written["OnlyIconSize"].is_null());
    EXPECT_EQ(written["SmallWidth"], 100.0);
}

TEST(PanelSettings, ReadsBackWhatItWrote) {
    PanelSettings settings;
    settings.show_window_location1 = "CenterScreen";
    settings.show_window_location2 = "TopLeft";
    settings.folder_default_click_action = "Paste";
    settings.file_default_click_action = "Copy";
    settings.panel_style = "PanelStyle4";
    settings.default_panel_favor_id = "f1";
    settings.window_background = "#FF000001";
    settings.font_color = "#FF000002";
    settings.default_icon_color = "#FF000003";
    settings.button_background = "#FF000004";
    settings.default_click_action = "EnterFavorite";
    settings.big_icon_width = 61.5;
    settings.big_icon_height = 62;
    settings.big_icon_font_size = 13;
    settings.small_icon_font_size = 16;
    settings.small_width = 101;
    settings.small_min_height = 21;
    settings.only_icon_size = 31;
    EXPECT_EQ(read_panel_settings(panel_settings_to_json(settings)).value(), settings);
}

TEST(PanelSettings, MissingKeysTakeTheirFallbacksExceptTheRequiredOnes) {
    const auto read = read_panel_settings(Json::parse(
        R"({"ShowWindowLocation1":"TopLeft","FolderDefaultClickAction":"Copy",)"
        R"("FileDefaultClickAction":"Open","PanelStyle":"PanelStyle1","BigIconWidth":1e3,)"
        R"("SmallWidth":60,"Other":null})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->show_window_location1, "TopLeft");
    EXPECT_EQ(read->show_window_location2, "MouseRightBottom");
    EXPECT_EQ(read->font_color, "#FF000000");
    EXPECT_EQ(read->button_background, "#FFFFFFFF");
    EXPECT_EQ(read->default_click_action, "OpenMenu");
    EXPECT_EQ(read->big_icon_width, 1000.0);
    EXPECT_EQ(read->small_width, 60.0);
    EXPECT_EQ(read->only_icon_size, 30.0);

    // The first window location is required like the click actions and the style; the second
    // is not.
    for (const char* missing : {"ShowWindowLocation1", "FolderDefaultClickAction",
                                "FileDefaultClickAction", "PanelStyle"}) {
        Json object =
            Json::parse(R"({"ShowWindowLocation1":"NA","FolderDefaultClickAction":"Copy",)"
                        R"("FileDefaultClickAction":"Open","PanelStyle":"PanelStyle1"})");
        object.erase(missing);
        const auto refused = read_panel_settings(object);
        ASSERT_FALSE(refused.has_value()) << missing;
        EXPECT_EQ(refused.error(), std::string("missing field `") + missing + "`");
    }
}

TEST(PanelSettings, RefusesValuesOfTheWrongKind) {
    const std::string required = R"("ShowWindowLocation1":"NA","FolderDefaultClickAction":"Open",)"
                                 R"("FileDefaultClickAction":"Open","PanelStyle":"PanelStyle2")";
    for (const std::string field :
         {R"("BigIconWidth":"60")", R"("FontColor":null)", R"("PanelStyle":2)"}) {
        const auto read = read_panel_settings(Json::parse("{" + required + "," + field + "}"));
        EXPECT_FALSE(read.has_value()) << field;
    }
    const auto root = read_panel_settings(Json::parse(R"("PanelStyle2")"));
    ASSERT_FALSE(root.has_value());
    EXPECT_NE(root.error().find("struct PanelSettings"), std::string::npos);
}

TEST(PanelSettings, ReadsTheArrayFormWithItsRequiredFields) {
    const Json written = panel_settings_to_json(PanelSettings{});
    Json array = Json::array();
    for (const auto& [key, value] : written.items()) {
        array.push_back(value);
    }
    EXPECT_EQ(read_panel_settings(array).value(), PanelSettings{});

    const auto short_form =
        read_panel_settings(Json::parse(R"(["NA","NA","Copy","Paste","PanelStyle3"])"));
    ASSERT_TRUE(short_form.has_value()) << short_form.error();
    EXPECT_EQ(short_form->panel_style, "PanelStyle3");
    EXPECT_EQ(short_form->big_icon_width, 60.0);

    const auto without_style = read_panel_settings(Json::parse(R"(["NA","NA","Copy","Paste"])"));
    ASSERT_FALSE(without_style.has_value());
    EXPECT_EQ(without_style.error(), "missing field `PanelStyle`");
    const auto empty = read_panel_settings(Json::array());
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), "missing field `ShowWindowLocation1`");

    array.push_back(1);
    const auto too_long = read_panel_settings(array);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_NE(too_long.error().find("struct PanelSettings with 18 elements"), std::string::npos);
}

TEST(GlobalAppConfig, WritesNineKeysInOrder) {
    EXPECT_EQ(dump_json_compact(global_app_config_to_json(GlobalAppConfig{})),
              R"({"UiThemeMode":"Auto","UiLanguage":"system","WindowBackgroundColor":"#FFFFFFFF",)"
              R"("FontForegroundColor":"#FF000000","WindowBackgroundImagePath":"",)"
              R"("WindowBackgroundBlend":70,"WindowBackgroundFrostedGlass":true,)"
              R"("LaunchAtStartup":true,"RunAsAdministrator":false})");
}

TEST(MenuGlobalSettings, WritesElevenKeysInOrder) {
    MenuGlobalSettings settings;
    settings.menu_font_size = 13.5;
    settings.menu_max_width = std::numeric_limits<double>::infinity();
    // The sizes and the batch size come before the menu's location.
    EXPECT_EQ(dump_json_compact(menu_global_settings_to_json(settings)),
              R"({"MenuFontSize":13.5,"MenuMaxWidth":null,"MaxSingleLoadCount":15,)"
              R"("ShowMenuLocation":"NA","ShowSettingItem":true,"ShowAdderMenuItem":true,)"
              R"("ShowWindowMenuItem":true,"ExpandWindowMenu":true,"ShowBookMarksMenu":false,)"
              R"("Grouping":false,"QuickLoadSubmenu":false})");
}

TEST(UserSettings, WritesThreeKeysInOrder) {
    EXPECT_EQ(dump_json_compact(user_settings_to_json(UserSettings{})),
              R"({"SaveReOpenHistory":true,"ReOpenHistoryLimit":200,"ReOpenMenuLimit":10})");
}

TEST(GlobalAppConfig, ReadsBackWhatItWroteAndRequiresAllButTheLanguage) {
    GlobalAppConfig config;
    config.ui_theme_mode = "Dark";
    config.ui_language = "en";
    config.window_background_color = "#FF101010";
    config.font_foreground_color = "#FFEEEEEE";
    config.window_background_image_path = "/tmp/bg.png";
    config.window_background_blend = -5;
    config.window_background_frosted_glass = false;
    config.launch_at_startup = false;
    config.run_as_administrator = true;
    const Json written = global_app_config_to_json(config);
    EXPECT_EQ(read_global_app_config(written).value(), config);

    Json without_language = written;
    without_language.erase("UiLanguage");
    EXPECT_EQ(read_global_app_config(without_language)->ui_language, "system");

    Json without_theme = written;
    without_theme.erase("UiThemeMode");
    const auto missing = read_global_app_config(without_theme);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `UiThemeMode`");
}

TEST(GlobalAppConfig, RefusesValuesOfTheWrongKind) {
    const Json defaults = global_app_config_to_json(GlobalAppConfig{});
    for (const auto& [key, value] :
         {std::pair{"WindowBackgroundBlend", Json(70.5)},
          std::pair{"WindowBackgroundBlend", Json(70.0)}, std::pair{"UiLanguage", Json(nullptr)},
          std::pair{"LaunchAtStartup", Json("true")}}) {
        Json object = defaults;
        object[key] = value;
        const auto read = read_global_app_config(object);
        ASSERT_FALSE(read.has_value()) << key;
        EXPECT_NE(read.error().find(std::string("`") + key + "`"), std::string::npos);
    }
    const auto array = read_global_app_config(Json::array());
    ASSERT_FALSE(array.has_value());
    EXPECT_EQ(array.error(), "missing field `UiThemeMode`");
    const auto text = read_global_app_config(Json("x"));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "invalid type: a string, expected struct GlobalAppConfig");
}

TEST(MenuGlobalSettings, ReadsBackWhatItWroteAndRequiresEveryKey) {
    MenuGlobalSettings settings;
    settings.show_menu_location = "MouseAround";
    settings.menu_font_size = 13;
    settings.max_single_load_count = 7;
    settings.grouping = true;
    const Json written = menu_global_settings_to_json(settings);
    EXPECT_EQ(read_menu_global_settings(written).value(), settings);

    for (auto it = written.begin(); it != written.end(); ++it) {
        Json object = written;
        object.erase(it.key());
        const auto read = read_menu_global_settings(object);
        ASSERT_FALSE(read.has_value()) << it.key();
        EXPECT_EQ(read.error(), "missing field `" + it.key() + "`");
    }
    Json fraction = written;
    fraction["MaxSingleLoadCount"] = 15.0;
    EXPECT_FALSE(read_menu_global_settings(fraction).has_value());
    Json integer_size = written;
    integer_size["MenuFontSize"] = 13;
    EXPECT_EQ(read_menu_global_settings(integer_size)->menu_font_size, 13.0);

    // By position the values follow the same order.
    const auto positional = read_menu_global_settings(
        Json::parse(R"([13,250,7,"MouseAround",false,true,true,true,false,true,false])"));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->menu_font_size, 13.0);
    EXPECT_EQ(positional->menu_max_width, 250.0);
    EXPECT_EQ(positional->max_single_load_count, 7);
    EXPECT_EQ(positional->show_menu_location, "MouseAround");
    EXPECT_FALSE(positional->show_setting_item);
    EXPECT_TRUE(positional->grouping);
}

TEST(UserSettings, OnlyTheSwitchIsRequired) {
    const auto read = read_user_settings(Json::parse(R"({"SaveReOpenHistory":false})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (UserSettings{false, 200, 10}));
    EXPECT_EQ(read_user_settings(Json::parse(R"([true,5,3])")).value(), (UserSettings{true, 5, 3}));

    const auto missing = read_user_settings(Json::parse(R"({"ReOpenHistoryLimit":5})"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `SaveReOpenHistory`");
    for (const char* text :
         {R"({"SaveReOpenHistory":true,"ReOpenHistoryLimit":3000000000})",
          R"({"SaveReOpenHistory":true,"ReOpenHistoryLimit":12.5})", R"([true,1,2,3])"}) {
        EXPECT_FALSE(read_user_settings(Json::parse(text)).has_value()) << text;
    }
}

TEST(FileMenuSettings, WritesTheOpenedFoldersLastAndOnlyWhenThereAreAny) {
    constexpr const char* kSettings =
        R"({"ExpandOpenedFolder":true,"Files":"","FileSortType":"NA","ShowType":"dir_file",)"
        R"("ShowExtension":true,"FileSearchParttern":"*","ShowHiddenFiles":false,)"
        R"("SplitDirAndFile":true)";
    EXPECT_EQ(dump_json_compact(file_menu_settings_to_json(FileMenuSettings{})),
              std::string(kSettings) + "}");

    FileMenuSettings settings;
    settings.opened_folders = {"/home/a", "/srv/b"};
    EXPECT_EQ(dump_json_compact(file_menu_settings_to_json(settings)),
              std::string(kSettings) + R"(,"CorvoOpenedFolders":["/home/a","/srv/b"]})");
}

TEST(FileMenuSettings, ReadsBackWhatItWroteAndDefaultsMissingKeys) {
    FileMenuSettings settings;
    settings.expand_opened_folder = false;
    settings.files = "/a\r\n/b";
    settings.file_sort_type = "editTime";
    settings.show_type = "dir";
    settings.show_extension = false;
    settings.file_search_parttern = "*.txt";
    settings.show_hidden_files = true;
    settings.split_dir_and_file = false;
    settings.opened_folders = {"/x"};
    EXPECT_EQ(read_file_menu_settings(file_menu_settings_to_json(settings)).value(), settings);

    const auto partial = read_file_menu_settings(
        Json::parse(R"({"ShowType":"file","CorvoCustomPathsVersion":1,"Unknown":[null]})"));
    ASSERT_TRUE(partial.has_value()) << partial.error();
    FileMenuSettings expected;
    expected.show_type = "file";
    EXPECT_EQ(*partial, expected);
}

TEST(FileMenuSettings, RefusesValuesOfTheWrongKind) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"CorvoOpenedFolders":"/a"})", "CorvoOpenedFolders"},
        {R"({"CorvoOpenedFolders":["/a",1]})", "CorvoOpenedFolders"},
        {R"({"CorvoOpenedFolders":null})", "CorvoOpenedFolders"},
        {R"({"ShowHiddenFiles":"true"})", "ShowHiddenFiles"},
        {R"({"Files":null})", "Files"},
    };
    for (const auto& [text, field] : cases) {
        const auto read = read_file_menu_settings(Json::parse(text));
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_NE(read.error().find(std::string("`") + field + "`"), std::string::npos)
            << read.error();
    }
    const auto root = read_file_menu_settings(Json::parse(R"("dir")"));
    ASSERT_FALSE(root.has_value());
    EXPECT_NE(root.error().find("struct FileMenuSettings"), std::string::npos);
}

TEST(FileMenuSettings, TemplateHoldsTheDefaultsAndAnEmptyList) {
    Json expected = file_menu_settings_to_json(FileMenuSettings{});
    expected["CorvoOpenedFolders"] = Json::array();
    EXPECT_EQ(dump_json_compact(file_menu_settings_template()), dump_json_compact(expected));
    EXPECT_EQ(read_file_menu_settings(file_menu_settings_template()).value(), FileMenuSettings{});
}

}  // namespace
}  // namespace qm
