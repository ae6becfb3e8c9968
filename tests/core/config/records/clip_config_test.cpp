#include "core/config/records/clip_config.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// A record in which every field differs from the default, the optionals included.
ClipConfigDto every_field_changed() {
    ClipConfigDto c;
    c.clip_monitor_on = false;
    c.using_number_key_to_paste = false;
    c.max_item_size = 250;
    c.non_pinned_item_count = 7;
    c.pinned_item_count = 3;
    c.allow_duplicate_copy = true;
    c.show_copy_message = true;
    c.ui_theme_mode = "dark";
    c.ui_language = "en";
    c.clip_list_execute_mode = 3;
    c.clip_list_separate_pinned_ui = true;
    c.auto_sort_after_paste.reset();
    c.clip_list_image_hover_preview_enabled = true;
    c.clip_list_image_preview_max_height_px = 320;
    c.clip_list_layout_density = "relaxed";
    c.clip_list_display_mode = "minimal";
    c.clip_list_appearance_slot.reset();
    c.clip_list_appearance_migrated = true;
    c.clip_list_custom_appearance =
        ClipListCustomAppearanceDto{"flush", "standard", true, true, {"edit", "favorite"}};
    c.enable_edge_hide = false;
    c.dismiss_behavior = "Fold";
    c.enable_no_focus_mode = false;
    c.run_as_administrator = true;
    c.run_as_administrator_effective = true;
    c.process_elevated = true;
    c.is_debug_configuration = true;
    c.cold_start_elevation_suppressed = true;
    c.window_background = "#FF112233";
    c.font_foreground = "";
    c.window_background_image = "/home/u/pic.png";
    c.window_background_blend = -5;
    c.window_background_frosted_glass = false;
    c.black_list = "a.exe;b";
    c.clear_filter_while_hide = true;
    c.collect_ulvoran_steps = false;
    c.ignore_white_space = true;
    c.default_paste_delay = 150;
    c.plain_text_paste_by_default = true;
    c.standard_paste = true;
    c.use_win_v_shortcut = true;
    c.paste_with_new_line = true;
    c.split_lines_max_count = 20;
    c.show_window_location = "CenterScreen";
    c.show_window_location2 = "TopLeft";
    c.show_window_location3 = "InScreen";
    c.use_per_trigger_show_window_location = true;
    c.font_family_string = "Noto Sans";
    c.copy_toast_placement = "TopRight";
    c.clip_changed_action_id = "act-1";
    c.text_process_expression = "trim";
    c.use_shift_insert_to_paste_proc = "putty";
    c.enable_vv_tab_text_instruction = true;
    c.do_not_remind_on_clear = true;
    return c;
}

TEST(ClipConfigDto, WritesTheDefaultRecordWithAll53KeysInOrder) {
    const std::string expected =
        R"({"clipMonitorOn":true,"usingNumberKeyToPaste":true,"maxItemSize":100,)"
        R"("nonPinnedItemCount":0,"pinnedItemCount":0,"allowDuplicateCopy":false,)"
        R"("showCopyMessage":false,"uiThemeMode":"auto","uiLanguage":"system",)"
        R"("clipListExecuteMode":1,"clipListSeparatePinnedUi":false,"autoSortAfterPaste":false,)"
        R"("clipListImageHoverPreviewEnabled":false,"clipListImagePreviewMaxHeightPx":160,)"
        R"("clipListLayoutDensity":"compact","clipListDisplayMode":"standard",)"
        R"("clipListAppearanceSlot":"standard","clipListAppearanceMigrated":false,)"
        R"("clipListCustomAppearance":{"chrome":"hairline","layout":"minimal",)"
        R"("showProcess":false,"showTime":false,"hoverActions":["primary","pin","delete"]},)"
        R"("enableEdgeHide":true,"dismissBehavior":"EdgeHide","enableNoFocusMode":true,)"
        R"("runAsAdministrator":false,"runAsAdministratorEffective":false,)"
        R"("processElevated":false,"isDebugConfiguration":false,)"
        R"("coldStartElevationSuppressed":false,"windowBackground":null,"fontForeground":null,)"
        R"("windowBackgroundImage":null,"windowBackgroundBlend":70,)"
        R"("windowBackgroundFrostedGlass":true,"blackList":"","clearFilterWhileHide":false,)"
        R"("collectUlvoranSteps":true,"ignoreWhiteSpace":false,"defaultPasteDelay":0,)"
        R"("plainTextPasteByDefault":false,"standardPaste":false,"useWinVShortcut":false,)"
        R"("pasteWithNewLine":false,"splitLinesMaxCount":500,)"
        R"("showWindowLocation":"MouseRightBottom","showWindowLocation2":"MouseRightBottom",)"
        R"("showWindowLocation3":"NA","usePerTriggerShowWindowLocation":false,)"
        R"("fontFamilyString":"","copyToastPlacement":"BottomRight","clipChangedActionId":"",)"
        R"("textProcessExpression":"","useShiftInsertToPasteProc":"",)"
        R"("enableVvTabTextInstruction":false,"doNotRemindOnClear":false})";
    const Json written = serialize_clip_config_dto(ClipConfigDto{});
    EXPECT_EQ(written.size(), 53u);
    EXPECT_EQ(dump_json_compact(written), expected);
}

TEST(ClipConfigDto, ReadsBackWhatItWrote) {
    const ClipConfigDto changed = every_field_changed();
    const auto read = deserialize_clip_config_dto(serialize_clip_config_dto(changed));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, changed);
    EXPECT_EQ(deserialize_clip_config_dto(serialize_clip_config_dto(ClipConfigDto{})).value(),
              ClipConfigDto{});
}

TEST(ClipConfigDto, MissingKeysTakeTheirReaderFallbacks) {
    const auto read = deserialize_clip_config_dto(Json::parse(R"({"uiLanguage":"en"})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->ui_language, "en");
    EXPECT_EQ(read->show_window_location, "");
    EXPECT_EQ(read->show_window_location2, "MouseRightBottom");
    EXPECT_EQ(read->show_window_location3, "NA");
    EXPECT_EQ(read->copy_toast_placement, "BottomRight");
    EXPECT_FALSE(read->clip_list_custom_appearance.has_value());
    EXPECT_TRUE(serialize_clip_config_dto(*read)["clipListCustomAppearance"].is_null());
    // Every other field is the default record's.
    ClipConfigDto expected;
    expected.ui_language = "en";
    expected.show_window_location.clear();
    expected.clip_list_custom_appearance.reset();
    EXPECT_EQ(*read, expected);
}

TEST(ClipConfigDto, AcceptsTheSecondSpellingsAndRefusesBothTogether) {
    const auto read = deserialize_clip_config_dto(Json::parse(
        R"({"UiLanguage":"en","TextProcessExpresstion":"x","BlackList":"a","unknownKey":[1]})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->ui_language, "en");
    EXPECT_EQ(read->text_process_expression, "x");
    EXPECT_EQ(read->black_list, "a");

    const auto both =
        deserialize_clip_config_dto(Json::parse(R"({"uiLanguage":"en","UiLanguage":"zh"})"));
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error(), "duplicate field `uiLanguage`");
    // Letter-case variants other than the listed spellings are not the reader's business.
    EXPECT_EQ(deserialize_clip_config_dto(Json::parse(R"({"UILANGUAGE":"en"})"))->ui_language,
              "system");
}

TEST(ClipConfigDto, RefusesValuesOfTheWrongKind) {
    struct Case {
        const char* json;
        const char* field;
    };
    const Case cases[] = {
        {R"({"maxItemSize":100.5})", "maxItemSize"},
        {R"({"maxItemSize":100.0})", "maxItemSize"},
        {R"({"maxItemSize":"100"})", "maxItemSize"},
        {R"({"maxItemSize":2147483648})", "maxItemSize"},
        {R"({"maxItemSize":-2147483649})", "maxItemSize"},
        {R"({"clipMonitorOn":null})", "clipMonitorOn"},
        {R"({"showWindowLocation":true})", "showWindowLocation"},
        {R"({"autoSortAfterPaste":"yes"})", "autoSortAfterPaste"},
        {R"({"clipListCustomAppearance":"custom"})", "clipListCustomAppearance"},
        {R"({"clipListCustomAppearance":{"chrome":1,"layout":"minimal","showProcess":false,)"
         R"("showTime":false,"hoverActions":[]}})",
         "chrome"},
    };
    for (const auto& c : cases) {
        const auto read = deserialize_clip_config_dto(Json::parse(c.json));
        ASSERT_FALSE(read.has_value()) << c.json;
        EXPECT_NE(read.error().find(std::string("`") + c.field + "`"), std::string::npos)
            << c.json << " -> " << read.error();
    }
}

TEST(ClipConfigDto, IntegerLimitsAndOptionalValuesAreKept) {
    const auto read = deserialize_clip_config_dto(Json::parse(
        R"({"maxItemSize":-2147483648,"defaultPasteDelay":2147483647,)"
        R"("autoSortAfterPaste":null,"windowBackground":"","clipListAppearanceSlot":null})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->max_item_size, -2147483648);
    EXPECT_EQ(read->default_paste_delay, 2147483647);
    EXPECT_FALSE(read->auto_sort_after_paste.has_value());
    EXPECT_EQ(read->window_background, std::optional<std::string>(""));
    EXPECT_FALSE(read->clip_list_appearance_slot.has_value());
    const Json written = serialize_clip_config_dto(*read);
    EXPECT_TRUE(written["autoSortAfterPaste"].is_null());
    EXPECT_EQ(written["windowBackground"], "");
}

TEST(ClipConfigDto, ReadsThePositionalArrayForm) {
    const ClipConfigDto changed = every_field_changed();
    const Json written = serialize_clip_config_dto(changed);
    Json array = Json::array();
    for (const auto& [key, value] : written.items()) {
        array.push_back(value);
    }
    ASSERT_EQ(array.size(), 53u);
    EXPECT_EQ(deserialize_clip_config_dto(array).value(), changed);

    // A short array leaves the rest at the reader's fallbacks.
    const auto short_form = deserialize_clip_config_dto(Json::parse("[false, true, 5]"));
    ASSERT_TRUE(short_form.has_value()) << short_form.error();
    EXPECT_FALSE(short_form->clip_monitor_on);
    EXPECT_EQ(short_form->max_item_size, 5);
    EXPECT_EQ(short_form->show_window_location, "");

    array.push_back(true);
    const auto too_long = deserialize_clip_config_dto(array);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_NE(too_long.error().find("fewer elements in array"), std::string::npos);
}

TEST(ClipConfigDto, RefusesARootThatIsNoRecord) {
    for (const char* json : {"5", "null", "\"text\"", "true"}) {
        const auto read = deserialize_clip_config_dto(Json::parse(json));
        ASSERT_FALSE(read.has_value()) << json;
        EXPECT_NE(read.error().find("struct ClipConfigDto"), std::string::npos) << read.error();
    }
}

TEST(ClipListCustomAppearance, RequiresEveryKey) {
    const auto missing = deserialize_clip_list_custom_appearance(Json::parse(
        R"({"chrome":"flush","layout":"minimal","showProcess":true,"showTime":false})"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `hoverActions`");

    const auto first_missing = deserialize_clip_list_custom_appearance(
        Json::parse(R"({"hoverActions":[],"showTime":true})"));
    ASSERT_FALSE(first_missing.has_value());
    EXPECT_EQ(first_missing.error(), "missing field `chrome`");

    const auto empty_actions = deserialize_clip_list_custom_appearance(
        Json::parse(R"({"chrome":"flush","layout":"minimal","showProcess":true,"showTime":false,)"
                    R"("hoverActions":[],"extra":1})"));
    ASSERT_TRUE(empty_actions.has_value()) << empty_actions.error();
    EXPECT_TRUE(empty_actions->hover_actions.empty());
    EXPECT_TRUE(empty_actions->show_process);
}

TEST(ClipListCustomAppearance, ReadsExactlyFiveElementsByPosition) {
    const auto read = deserialize_clip_list_custom_appearance(
        Json::parse(R"(["rounded","standard",false,true,["pin","edit"]])"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read,
              (ClipListCustomAppearanceDto{"rounded", "standard", false, true, {"pin", "edit"}}));
    for (const char* json :
         {R"(["rounded","standard",false,true])", R"(["rounded","standard",false,true,[],1])"}) {
        const auto wrong = deserialize_clip_list_custom_appearance(Json::parse(json));
        ASSERT_FALSE(wrong.has_value()) << json;
        EXPECT_NE(wrong.error().find("invalid length"), std::string::npos) << wrong.error();
    }
    const auto bad_action =
        deserialize_clip_list_custom_appearance(Json::parse(R"(["a","b",false,true,["pin",3]])"));
    ASSERT_FALSE(bad_action.has_value());
    EXPECT_NE(bad_action.error().find("`hoverActions`"), std::string::npos);
}

}  // namespace
}  // namespace qm
