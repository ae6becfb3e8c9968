/*
 * Checks the functions that write submitted form values back into settings records, and the copy
 * of the global appearance into the clipboard settings. Several tests run a table in which each
 * row parses a JSON text, writes it into a fresh record and compares the stored fields. They fix
 * the common rules: a member of the wrong type leaves the field as it was, and an accepted number
 * is clamped to its range. The folder-history limits are the exception, being brought into range
 * whatever was submitted.
 */
#include "core/config/forms/settings_form_write_back.h"

#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

// A colour that differs from the one held before the write turns the theme to "Custom", even when
// another theme is sent along. Sending the same colour again leaves the choice alone.
TEST(SettingsFormWriteBack, ThemeTurnsCustomOnlyWhenAColourChanges) {
    struct Case {
        const char* values;
        const char* theme;
    };
    // The stored colours are the defaults: #FFFFFFFF on #FF000000.
    const Case cases[] = {
        {R"({"UiThemeMode":"dark"})", "dark"},
        {R"({"UiThemeMode":"dark","WindowBackgroundColor":"#FF202020"})", "Custom"},
        {R"({"UiThemeMode":"dark","FontForegroundColor":"#FF000001"})", "Custom"},
        {R"({"UiThemeMode":"dark","WindowBackgroundColor":"#FFFFFFFF"})", "dark"},
        // A colour written differently counts as a change: texts are compared byte for byte.
        {R"({"WindowBackgroundColor":"#ffffffff"})", "Custom"},
        {R"({"WindowBackgroundColor":"#FFFFFFFF","FontForegroundColor":"#FF000000"})", "Auto"},
    };
    for (const Case& c : cases) {
        // A new record for each row, because a colour stored by one row would otherwise be the
        // baseline for the next.
        GlobalAppConfig global;
        write_global_config_fields(global, Json::parse(c.values));
        EXPECT_EQ(global.ui_theme_mode, c.theme) << c.values;
    }
}

TEST(SettingsFormWriteBack, OlderColourKeysComeFirstWhenTheyHoldText) {
    struct Case {
        const char* values;
        const char* background;
        const char* foreground;
        const char* image;
    };
    // The older key wins only when it holds text. A number, null or false there falls through to
    // the newer key, so in the first row 12 is passed over and "#FF000000" is stored. Values not
    // named in a row are the record's defaults.
    const Case cases[] = {
        {R"({"WindowBackground":12,"WindowBackgroundColor":"#FF000000"})", "#FF000000", "#FF000000",
         ""},
        {R"({"WindowBackground":"#FF111111","WindowBackgroundColor":"#FF222222"})", "#FF111111",
         "#FF000000", ""},
        {R"({"FontForeground":"#FF333333","FontForegroundColor":"#FF444444"})", "#FFFFFFFF",
         "#FF333333", ""},
        {R"({"FontForeground":null,"FontForegroundColor":"#FF444444"})", "#FFFFFFFF", "#FF444444",
         ""},
        {R"({"WindowBackgroundImage":"/img/a.png","WindowBackgroundImagePath":"/img/b.png"})",
         "#FFFFFFFF", "#FF000000", "/img/a.png"},
        {R"({"WindowBackgroundImage":false,"WindowBackgroundImagePath":"/img/b.png"})", "#FFFFFFFF",
         "#FF000000", "/img/b.png"},
    };
    for (const Case& c : cases) {
        GlobalAppConfig global;
        write_global_config_fields(global, Json::parse(c.values));
        EXPECT_EQ(global.window_background_color, c.background) << c.values;
        EXPECT_EQ(global.font_foreground_color, c.foreground) << c.values;
        EXPECT_EQ(global.window_background_image_path, c.image) << c.values;
    }
}

TEST(SettingsFormWriteBack, LanguageIsStoredAsItsCode) {
    struct Case {
        const char* values;
        const char* stored;
    };
    // Known names are trimmed, matched without regard to case and stored as a code, and unknown
    // text is stored as "system". UiLanguage comes before uiLanguage when both hold text, but a
    // number in it lets the other spelling through.
    const Case cases[] = {
        {R"({"uiLanguage":"ENGLISH"})", "en"},
        {R"({"UiLanguage":"zh"})", "zh-CN"},
        {R"({"UiLanguage":" zh-CN "})", "zh-CN"},
        {R"({"UiLanguage":"klingon"})", "system"},
        {R"({"UiLanguage":1,"uiLanguage":"en"})", "en"},
        {R"({"UiLanguage":"en","uiLanguage":"zh"})", "en"},
        {R"({"UiLanguage":2})", "keep"},
    };
    for (const Case& c : cases) {
        GlobalAppConfig global;
        // "keep" is no language code, so finding it afterwards proves that nothing was written, as
        // opposed to the "system" that unknown text gives.
        global.ui_language = "keep";
        write_global_config_fields(global, Json::parse(c.values));
        EXPECT_EQ(global.ui_language, c.stored) << c.values;
    }
}

TEST(SettingsFormWriteBack, BlendTakesIntegersClampedToPercent) {
    struct Case {
        const char* value;
        std::int32_t stored;
    };
    // Only integers that fit a signed 64-bit number are taken. 42.5 and 1e2 parse as floating
    // point, "50" is text and 18446744073709551615 is too large, so those rows keep 55. Clamping
    // has to come before narrowing to 32 bits: 9223372036854775807 cut to 32 bits would be -1 and
    // end at 0 instead of 100.
    const Case cases[] = {
        {"150", 100},
        {"-5", 0},
        {"0", 0},
        {"42.5", 55},
        {"\"50\"", 55},
        {"1e2", 55},
        {"99", 99},
        {"9223372036854775807", 100},
        {"-9223372036854775808", 0},
        {"18446744073709551615", 55},
    };
    for (const Case& c : cases) {
        GlobalAppConfig global;
        // 55 is neither sent nor a clamping result in any row, so it marks a value that was left
        // alone.
        global.window_background_blend = 55;
        write_global_config_fields(
            global, Json::parse(std::string(R"({"WindowBackgroundBlend":)") + c.value + "}"));
        EXPECT_EQ(global.window_background_blend, c.stored) << c.value;
    }
}

TEST(SettingsFormWriteBack, GlobalSwitchesTakeOnlyBooleans) {
    GlobalAppConfig global;
    // The text "true" is not a boolean and must not switch the administrator setting on.
    write_global_config_fields(global, Json::parse(R"({"WindowBackgroundFrostedGlass":false,
        "LaunchAtStartup":false,"RunAsAdministrator":"true"})"));
    EXPECT_FALSE(global.window_background_frosted_glass);
    EXPECT_FALSE(global.launch_at_startup);
    EXPECT_FALSE(global.run_as_administrator);
    // Writes to the same record again: a real boolean is now taken, while the number sent as the
    // theme leaves "Auto" in place.
    write_global_config_fields(global,
                               Json::parse(R"({"RunAsAdministrator":true,"UiThemeMode":7})"));
    EXPECT_TRUE(global.run_as_administrator);
    EXPECT_EQ(global.ui_theme_mode, "Auto");
}

TEST(SettingsFormWriteBack, PanelPositionIsSharedByBothTriggers) {
    PanelSettings panel;
    // Starts with a different position, so that the overwrite by ShowWindowLocation1 is visible.
    panel.show_window_location2 = "NA";
    write_panel_config_fields(panel, Json::parse(R"({"ShowWindowLocation1":"centerscreen",
        "ShowWindowLocation2":"mousearound","PanelStyle":"panelstyle4",
        "DefaultPanelFavorId":"f00d","WindowBackground":"#FF000000","BigIconWidth":90})"));
    EXPECT_EQ(panel.show_window_location1, "centerscreen");
    // The second position follows the first. The "mousearound" sent for it is ignored.
    EXPECT_EQ(panel.show_window_location2, "centerscreen");
    EXPECT_EQ(panel.panel_style, "panelstyle4");
    EXPECT_EQ(panel.default_panel_favor_id, "f00d");
    // Colours and sizes are not edited by this form.
    EXPECT_EQ(panel.window_background, "#FFFFFFFF");
    EXPECT_EQ(panel.big_icon_width, 60);
}

TEST(SettingsFormWriteBack, ClickActionsAreStoredNormalised) {
    // The word rules themselves are the item actions' own; here both fields take them.
    struct Case {
        const char* sent;
        const char* stored;
    };
    // The words are trimmed and stored with their usual capital, so "  PASTE " becomes "Paste". A
    // word that is not accepted here, or an empty text, becomes "Open".
    const Case cases[] = {
        {"  PASTE ", "Paste"},
        {"copy", "Copy"},
        {"Delete", "Open"},
        {"", "Open"},
    };
    for (const Case& c : cases) {
        PanelSettings panel;
        // Starting from "Copy" shows that the "Open" of the last two rows was written and not
        // simply left over.
        panel.folder_default_click_action = "Copy";
        panel.file_default_click_action = "Copy";
        const Json values = {{"FolderDefaultClickAction", c.sent},
                             {"FileDefaultClickAction", c.sent}};
        write_panel_config_fields(panel, values);
        EXPECT_EQ(panel.folder_default_click_action, c.stored) << c.sent;
        EXPECT_EQ(panel.file_default_click_action, c.stored) << c.sent;
    }
    PanelSettings panel;
    panel.folder_default_click_action = "Copy";
    // Null is not text, so it keeps the stored action, whereas an empty text resets it to "Open".
    write_panel_config_fields(panel, Json::parse(R"({"FolderDefaultClickAction":null})"));
    EXPECT_EQ(panel.folder_default_click_action, "Copy");
}

TEST(SettingsFormWriteBack, ReopenLimitsAreClampedAndKeptTogether) {
    struct Case {
        const char* values;
        std::int32_t history;
        std::int32_t menu;
    };
    // Stored: history 200, menu 10.
    const Case cases[] = {
        {R"({"ReOpenHistoryLimit":0})", 1, 1},
        {R"({"ReOpenHistoryLimit":10000})", 2000, 10},
        {R"({"ReOpenHistoryLimit":50,"ReOpenMenuLimit":80})", 50, 50},
        {R"({"ReOpenMenuLimit":500})", 200, 100},
        {R"({"ReOpenMenuLimit":-3})", 200, 1},
        {R"({"ReOpenHistoryLimit":30.5,"ReOpenMenuLimit":"20"})", 200, 10},
    };
    for (const Case& c : cases) {
        UserSettings user;
        user.re_open_history_limit = 200;
        user.re_open_menu_limit = 10;
        write_reopen_history_fields(user, Json::parse(c.values));
        EXPECT_EQ(user.re_open_history_limit, c.history) << c.values;
        EXPECT_EQ(user.re_open_menu_limit, c.menu) << c.values;
    }
    UserSettings user;
    write_reopen_history_fields(user, Json::parse(R"({"SaveReOpenHistory":false})"));
    EXPECT_FALSE(user.save_re_open_history);
}

TEST(SettingsFormWriteBack, ValuesThatAreNotAnObjectChangeNothing) {
    // An array, a text, null and a number: valid JSON that has no members to look up. Each writer
    // has to accept them without throwing.
    for (const char* text : {"[1,2]", "\"UiThemeMode\"", "null", "12"}) {
        SCOPED_TRACE(text);
        const Json values = Json::parse(text);

        GlobalAppConfig global;
        write_global_config_fields(global, values);
        // Comparing with a default record covers every field that takes part in equality, not just
        // those the form edits.
        EXPECT_EQ(global, GlobalAppConfig{});
        PanelSettings panel;
        write_panel_config_fields(panel, values);
        EXPECT_EQ(panel, PanelSettings{});
        MenuGlobalSettings menu;
        write_menu_global_fields(menu, values);
        EXPECT_EQ(menu, MenuGlobalSettings{});
        FileMenuSettings file_menu;
        write_file_menu_fields(file_menu, values);
        EXPECT_EQ(file_menu, FileMenuSettings{});

        // The folder-history limits are still brought into range.
        UserSettings user;
        // Both limits start above their maximum, so the clamping shows even though no value was
        // submitted.
        user.re_open_history_limit = 5000;
        user.re_open_menu_limit = 300;
        write_reopen_history_fields(user, values);
        EXPECT_EQ(user.re_open_history_limit, 2000);
        EXPECT_EQ(user.re_open_menu_limit, 100);
    }
}

TEST(SettingsFormWriteBack, MenuSizesAreClampedAndKeepFractions) {
    struct Case {
        const char* values;
        double font_size;
        double max_width;
        std::int32_t batch;
    };
    // Stored: 14, 400, 20.
    const Case cases[] = {
        {R"({"MenuFontSize":8})", 12, 400, 20},
        {R"({"MenuFontSize":13.5})", 13.5, 400, 20},
        {R"({"MenuFontSize":31})", 30, 400, 20},
        {R"({"MenuMaxWidth":1000.5})", 14, 500, 20},
        {R"({"MenuMaxWidth":-1})", 14, 300, 20},
        {R"({"MaxSingleLoadCount":3})", 14, 400, 5},
        {R"({"MaxSingleLoadCount":80})", 14, 400, 50},
        {R"({"MaxSingleLoadCount":7.5})", 14, 400, 20},
        {R"({"MenuFontSize":"16","MenuMaxWidth":true})", 14, 400, 20},
    };
    for (const Case& c : cases) {
        MenuGlobalSettings menu;
        menu.menu_font_size = 14;
        menu.menu_max_width = 400;
        menu.max_single_load_count = 20;
        write_menu_global_fields(menu, Json::parse(c.values));
        EXPECT_EQ(menu.menu_font_size, c.font_size) << c.values;
        EXPECT_EQ(menu.menu_max_width, c.max_width) << c.values;
        EXPECT_EQ(menu.max_single_load_count, c.batch) << c.values;
    }
}

TEST(SettingsFormWriteBack, MenuPositionAndSwitchesAreStoredAsSent) {
    MenuGlobalSettings menu;
    write_menu_global_fields(menu, Json::parse(R"({"ShowMenuLocation":"mousearound",
        "ShowSettingItem":false,"ShowAdderMenuItem":false,"ShowWindowMenuItem":false,
        "ExpandWindowMenu":false,"ShowBookMarksMenu":true,"Grouping":true,
        "QuickLoadSubmenu":true})"));
    // Starts from the defaults and repeats only what was sent, so the comparison also fails if the
    // write touches a size or another field.
    MenuGlobalSettings expected;
    expected.show_menu_location = "mousearound";
    expected.show_setting_item = false;
    expected.show_adder_menu_item = false;
    expected.show_window_menu_item = false;
    expected.expand_window_menu = false;
    expected.show_book_marks_menu = true;
    expected.grouping = true;
    expected.quick_load_submenu = true;
    EXPECT_EQ(menu, expected);
}

TEST(SettingsFormWriteBack, FileMenuFieldsAreStoredWithoutConversion) {
    // The opened folders are no form field: an update carries them along untouched.
    FileMenuSettings file_menu;
    // Filled beforehand, because the submitted text holds an empty CorvoOpenedFolders list that
    // must not clear it.
    file_menu.opened_folders = {"/home/open"};
    write_file_menu_fields(file_menu, Json::parse(R"({"ExpandOpenedFolder":false,
        "Files":"/home/a\r\n---\r\n/srv/b","FileSortType":"edittime","ShowType":"File",
        "ShowExtension":false,"FileSearchParttern":"*.txt;*.md","ShowHiddenFiles":true,
        "SplitDirAndFile":false,"CorvoOpenedFolders":[]})"));
    FileMenuSettings expected;
    expected.opened_folders = {"/home/open"};
    expected.expand_opened_folder = false;
    expected.files = "/home/a\r\n---\r\n/srv/b";
    expected.file_sort_type = "edittime";
    // The capital of "File" is kept: this write doesn't fold the choice, although the form shows
    // such choices in lower case.
    expected.show_type = "File";
    expected.show_extension = false;
    expected.file_search_parttern = "*.txt;*.md";
    expected.show_hidden_files = true;
    expected.split_dir_and_file = false;
    EXPECT_EQ(file_menu, expected);

    // A second write with wrong types, a list for the text and a text for the switch, must keep
    // the values of the first. The same expected record therefore still applies.
    write_file_menu_fields(file_menu, Json::parse(R"({"Files":["/x"],"ShowHiddenFiles":"no"})"));
    EXPECT_EQ(file_menu, expected);
}

TEST(SettingsFormWriteBack, AppearanceIsCopiedIntoTheClipboardSettings) {
    GlobalAppConfig global;
    // Theme and language are stored here in forms that the copy has to convert: "Dark" becomes
    // "dark" and "English" becomes "en". The colours, the image path and the blend are carried
    // over unchanged.
    global.ui_theme_mode = "Dark";
    global.ui_language = "English";
    global.window_background_color = "#FF101010";
    global.font_foreground_color = "#FFEEEEEE";
    global.window_background_image_path = "/home/u/bg.png";
    global.window_background_blend = 33;
    global.window_background_frosted_glass = false;
    global.run_as_administrator = true;
    // No line of the expected record takes this value up, so the copy must not let it show in the
    // clipboard settings.
    global.launch_at_startup = false;

    ClipConfigDto clip;
    // These two settings have nothing to do with the appearance. Distinct values reveal a copy
    // that resets the record instead of updating it.
    clip.max_item_size = 777;
    clip.show_window_location = "CenterScreen";
    // Taken before the call, so it holds the untouched settings. Only the appearance fields are
    // then changed by hand.
    ClipConfigDto expected = clip;
    copy_global_appearance_to_clip_config(clip, global);

    expected.ui_theme_mode = "dark";
    expected.ui_language = "en";
    expected.window_background = "#FF101010";
    expected.font_foreground = "#FFEEEEEE";
    expected.window_background_image = "/home/u/bg.png";
    expected.window_background_blend = 33;
    expected.window_background_frosted_glass = false;
    expected.run_as_administrator = true;
    EXPECT_EQ(clip, expected);
}

TEST(SettingsFormWriteBack, EmptyImageAndColoursAreCopiedAsAbsentAndEmpty) {
    GlobalAppConfig global;
    global.window_background_color = "";
    global.window_background_image_path = "";
    global.ui_language = "zh";
    ClipConfigDto clip;
    // An earlier image is in place, so the check below proves that an empty path clears it and
    // does not just leave the field unset.
    clip.window_background_image = "/old.png";
    copy_global_appearance_to_clip_config(clip, global);
    // An empty colour is copied as a text that is present but empty, whereas an empty image path
    // becomes an absent value.
    EXPECT_EQ(clip.window_background, std::optional<std::string>(""));
    EXPECT_EQ(clip.font_foreground, std::optional<std::string>("#FF000000"));
    EXPECT_FALSE(clip.window_background_image.has_value());
    EXPECT_EQ(clip.ui_language, "zh-CN");
    EXPECT_EQ(clip.ui_theme_mode, "auto");
    // The absent image is still written as a member holding null. If the member were left out,
    // at() would throw.
    EXPECT_TRUE(serialize_clip_config_dto(clip).at("windowBackgroundImage").is_null());
}

}  // namespace
}  // namespace qm
