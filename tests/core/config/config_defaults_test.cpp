/*
 * Pins the built-in default records for the clip, global and panel settings, so a changed default
 * shows up as a failing literal. The same records are then used as templates: an empty or older
 * JSON file goes through the compatibility pass, and the typed reader must turn the result back
 * into the expected record. The remaining cases cover two in-place repairs on settings structs,
 * clamping a pair of limits and aligning two window locations. Both are driven by small tables
 * whose inputs are streamed into the failure messages.
 */
#include "core/config/config_defaults.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/config/config_json.h"

namespace qm {
namespace {

TEST(ConfigDefaults, ClipConfigHoldsTheDefaultCustomAppearance) {
    const ClipConfigDto config = default_clip_config();
    ASSERT_TRUE(config.clip_list_custom_appearance.has_value());
    // Comparing serialized text rather than fields also pins the member names and their order, so
    // reordering the serializer's output fails here even when the values are right.
    EXPECT_EQ(
        dump_json_compact(clip_list_custom_appearance_to_json(*config.clip_list_custom_appearance)),
        R"({"chrome":"hairline","layout":"minimal","showProcess":false,"showTime":false,)"
        R"("hoverActions":["primary","pin","delete"]})");
    EXPECT_EQ(*config.clip_list_custom_appearance, default_clip_list_custom_appearance());
    EXPECT_EQ(config.ui_theme_mode, "auto");
    EXPECT_EQ(config.ui_language, "system");
    // The expected value is an engaged optional holding false. An unset optional would compare
    // unequal, so "off by default" and "not stated" stay distinct.
    EXPECT_EQ(config.auto_sort_after_paste, std::optional<bool>(false));
    EXPECT_EQ(config.clip_list_appearance_slot, std::optional<std::string>("standard"));
    // These three are absent rather than empty strings; the global record below holds concrete
    // colours and an empty image path instead.
    EXPECT_FALSE(config.window_background.has_value());
    EXPECT_FALSE(config.font_foreground.has_value());
    EXPECT_FALSE(config.window_background_image.has_value());
    EXPECT_EQ(config.show_window_location, "MouseRightBottom");
    EXPECT_EQ(config.show_window_location3, "NA");
    EXPECT_EQ(config.copy_toast_placement, "BottomRight");
}

TEST(ConfigDefaults, GlobalAndPanelRecordsHoldTheirTableValues) {
    EXPECT_EQ(dump_json_compact(global_app_config_to_json(default_global_app_config())),
              R"({"UiThemeMode":"Auto","UiLanguage":"system","WindowBackgroundColor":"#FFFFFFFF",)"
              R"("FontForegroundColor":"#FF000000","WindowBackgroundImagePath":"",)"
              R"("WindowBackgroundBlend":70,"WindowBackgroundFrostedGlass":true,)"
              R"("LaunchAtStartup":true,"RunAsAdministrator":false})");
    const PanelSettings panel = default_panel_settings();
    EXPECT_EQ(panel.show_window_location1, "MouseRightBottom");
    EXPECT_EQ(panel.show_window_location2, "MouseRightBottom");
    EXPECT_EQ(panel.folder_default_click_action, "Open");
    EXPECT_EQ(panel.file_default_click_action, "Open");
    EXPECT_EQ(panel.panel_style, "PanelStyle2");
    EXPECT_EQ(panel.default_panel_favor_id, "");
    EXPECT_EQ(panel.window_background, "#FFFFFFFF");
    EXPECT_EQ(panel.font_color, "#FF000000");
    EXPECT_EQ(panel.default_icon_color, "#FF000000");
    EXPECT_EQ(panel.button_background, "#FFFFFFFF");
    EXPECT_EQ(panel.default_click_action, "OpenMenu");
    // The order here must match expected[] position by position, since the loop pairs the two
    // arrays by index and a failure prints only that index. For example, index 5 is
    // small_min_height, which must be 20.
    const double sizes[] = {panel.big_icon_width,     panel.big_icon_height,
                            panel.big_icon_font_size, panel.small_icon_font_size,
                            panel.small_width,        panel.small_min_height,
                            panel.only_icon_size};
    const double expected[] = {60, 60, 14, 15, 100, 20, 30};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(sizes[i], expected[i]) << i;
    }
}

TEST(ConfigDefaults, SingleValueFallbacks) {
    EXPECT_EQ(default_location_bottom_right(), "BottomRight");
    EXPECT_EQ(default_location_mouse_right_bottom(), "MouseRightBottom");
    EXPECT_EQ(default_location_na(), "NA");
    EXPECT_EQ(default_color_white(), "#FFFFFFFF");
    EXPECT_EQ(default_color_black(), "#FF000000");
    EXPECT_EQ(default_click_action_open_menu(), "OpenMenu");
}

// The defaults serve as templates of the compatibility pass: an empty file must come out of
// the pass and the reader as exactly the default record.
TEST(ConfigDefaults, AnEmptyFileNormalisedAgainstTheTemplateReadsAsTheDefault) {
    // The file side is an empty object, so each value in the result has to come from the template.
    // Comparing whole records afterwards catches a field that the writer and the reader treat
    // differently.
    const auto clip = normalize_config_json("ClipConfig.json", "", Json::object(),
                                            serialize_clip_config_dto(default_clip_config()));
    ASSERT_TRUE(clip.has_value()) << clip.error();
    EXPECT_EQ(deserialize_clip_config_dto(*clip).value(), default_clip_config());

    const auto panel = normalize_config_json("PanelConfig.json", "", Json::object(),
                                             panel_settings_to_json(default_panel_settings()));
    ASSERT_TRUE(panel.has_value()) << panel.error();
    EXPECT_EQ(read_panel_settings(*panel).value(), default_panel_settings());
}

// Numeric enumeration values count from zero, so PanelStyle 2 becomes the third name, PanelStyle3,
// while location code 5 is CenterScreen. Keys and names match in any letter case, absent fields
// come from the template, and the unknown key Extra does not make the reader fail.
TEST(ConfigDefaults, AnOlderFileIsFilledFromTheTemplate) {
    // PascalCase keys, a numeric enumeration and a numeric location of the older edition.
    const Json file = Json::parse(
        R"({"PanelStyle":2,"ShowWindowLocation1":5,"folderdefaultclickaction":"paste","Extra":1})");
    const auto panel = normalize_config_json("PanelConfig.json", "", file,
                                             panel_settings_to_json(default_panel_settings()));
    ASSERT_TRUE(panel.has_value()) << panel.error();
    const auto read = read_panel_settings(*panel);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->panel_style, "PanelStyle3");
    EXPECT_EQ(read->show_window_location1, "CenterScreen");
    EXPECT_EQ(read->show_window_location2, "MouseRightBottom");
    EXPECT_EQ(read->folder_default_click_action, "Paste");
    EXPECT_EQ(read->font_color, "#FF000000");
}

// The history limit is held to 1..2000 first, then the menu limit to 1..100 and to no more than
// the resulting history limit. So {30, 50} gives 30 and 30, and {-3, 40} gives 1 and 1 because the
// menu follows the already raised history. The INT_MIN and INT_MAX rows check the extremes of the
// type.
TEST(ClampReopenLimits, BringsBothLimitsIntoRange) {
    struct Case {
        std::int32_t history, menu, want_history, want_menu;
    };
    const Case cases[] = {
        {0, 5, 1, 1},
        {5000, 300, 2000, 100},
        {30, 50, 30, 30},
        {-7, -2, 1, 1},
        {150, 80, 150, 80},
        {2500, 2500, 2000, 100},
        {30, 0, 30, 1},
        {150, 120, 150, 100},
        {-3, 40, 1, 1},
        {INT_MIN, INT_MAX, 1, 1},
        {INT_MAX, INT_MIN, 2000, 1},
        {2000, 100, 2000, 100},
    };
    for (const auto& c : cases) {
        UserSettings user;
        user.save_re_open_history = false;
        user.re_open_history_limit = c.history;
        user.re_open_menu_limit = c.menu;
        UserSettings& returned = clamp_reopen_limits(user);
        // The function edits its argument and returns a reference to that same object, so callers
        // may use either.
        EXPECT_EQ(&returned, &user);
        EXPECT_EQ(user.re_open_history_limit, c.want_history) << c.history << "," << c.menu;
        EXPECT_EQ(user.re_open_menu_limit, c.want_menu) << c.history << "," << c.menu;
        EXPECT_FALSE(user.save_re_open_history);
    }
}

// The first location wins and the result tells whether the second had to change. The comparison is
// exact: "na" against "NA" counts as a difference and "na" is copied without being brought to its
// canonical form. An empty first value is copied too.
TEST(SyncConfigStringPair, CopiesTheFirstLocationWhenTheyDiffer) {
    struct Case {
        const char* first;
        const char* second;
        bool changed;
    };
    const Case cases[] = {
        {"NA", "NA", false},
        {"CenterScreen", "NA", true},
        {"na", "NA", true},
        {"", "MouseAround", true},
    };
    for (const auto& c : cases) {
        PanelSettings panel;
        panel.show_window_location1 = c.first;
        panel.show_window_location2 = c.second;
        EXPECT_EQ(sync_config_string_pair(panel), c.changed) << c.first << "/" << c.second;
        EXPECT_EQ(panel.show_window_location1, c.first);
        EXPECT_EQ(panel.show_window_location2, c.first);
    }
}

}  // namespace
}  // namespace qm
