#include "core/config/service/clip_config_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/config/forms/setting_ranges.h"
#include "core/host/host_core.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::read_json_file;
using test::read_test_file;
using test::SettingsTestHost;
using test::write_test_file;

// --- Pure helpers ---

TEST(ClipConfigHelpers, ThemeModeForGlobalConfig) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  DARK ", "Dark"}, {"light", "Light"}, {"Custom", "Custom"},
        {"auto", "Auto"},    {"", "Auto"},       {"blue", "Auto"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(normalize_theme_mode(text), expected) << text;
    }
}

TEST(ClipConfigHelpers, ListLayoutIsMinimalOrStandard) {
    EXPECT_EQ(normalize_list_layout(" MiniMal "), "minimal");
    EXPECT_EQ(normalize_list_layout("compact"), "standard");
    EXPECT_EQ(normalize_list_layout(""), "standard");
}

TEST(ClipConfigHelpers, EffectiveDisplayModeFollowsTheSlot) {
    ClipConfigDto record;
    record.clip_list_appearance_slot = "simple";
    EXPECT_EQ(effective_list_display_mode(record), "minimal");

    record.clip_list_appearance_slot = "custom";
    record.clip_list_custom_appearance->layout = " Minimal ";
    EXPECT_EQ(effective_list_display_mode(record), "minimal");
    record.clip_list_custom_appearance->layout = "grid";
    EXPECT_EQ(effective_list_display_mode(record), "standard");
    record.clip_list_custom_appearance.reset();
    EXPECT_EQ(effective_list_display_mode(record), "minimal");

    // The slot is compared byte for byte.
    record.clip_list_appearance_slot = "Simple";
    EXPECT_EQ(effective_list_display_mode(record), "standard");
    record.clip_list_appearance_slot.reset();
    EXPECT_EQ(effective_list_display_mode(record), "standard");
}

TEST(ClipConfigHelpers, WindowLocationsCollapseOntoTheFirst) {
    ClipConfigDto record;
    record.show_window_location = " c ";
    record.show_window_location2 = "TopLeft";
    record.show_window_location3 = "NA";
    record.use_per_trigger_show_window_location = true;
    collapse_window_locations(record);
    EXPECT_EQ(record.show_window_location, "CenterScreen");
    EXPECT_EQ(record.show_window_location2, "CenterScreen");
    EXPECT_EQ(record.show_window_location3, "CenterScreen");
    EXPECT_FALSE(record.use_per_trigger_show_window_location);

    record.show_window_location = "nowhere";
    collapse_window_locations(record);
    EXPECT_EQ(record.show_window_location, "MouseRightBottom");
    EXPECT_EQ(record.show_window_location3, "MouseRightBottom");
}

TEST(NormalizeLoadedClipConfig, MigratesAMinimalListToTheSimpleSlot) {
    ClipConfigDto record;
    record.clip_list_display_mode = "Minimal";
    record.clip_list_appearance_slot.reset();
    record.clip_list_appearance_migrated = false;
    EXPECT_TRUE(normalize_loaded_clip_config(record));
    EXPECT_EQ(record.clip_list_appearance_slot, "simple");
    EXPECT_TRUE(record.clip_list_appearance_migrated);

    // A second pass finds nothing to do.
    EXPECT_FALSE(normalize_loaded_clip_config(record));
}

TEST(NormalizeLoadedClipConfig, DefaultRecordIsMarkedMigratedAndRewritten) {
    ClipConfigDto record;
    EXPECT_TRUE(normalize_loaded_clip_config(record));
    EXPECT_EQ(record.clip_list_appearance_slot, "standard");
    EXPECT_TRUE(record.clip_list_appearance_migrated);
}

TEST(NormalizeLoadedClipConfig, NewSpellingOfTheFirstLocationAloneIsNoChange) {
    ClipConfigDto record;
    record.clip_list_appearance_migrated = true;
    record.show_window_location = "bottomright";
    record.show_window_location2 = "BottomRight";
    record.show_window_location3 = "BottomRight";
    EXPECT_FALSE(normalize_loaded_clip_config(record));
    EXPECT_EQ(record.show_window_location, "BottomRight");
}

TEST(NormalizeLoadedClipConfig, EdgeHideOffRepairsTheDismissBehaviour) {
    ClipConfigDto record;
    record.clip_list_appearance_migrated = true;
    record.show_window_location3 = "MouseRightBottom";
    record.enable_edge_hide = false;
    record.dismiss_behavior = "edgehide";
    EXPECT_TRUE(normalize_loaded_clip_config(record));
    EXPECT_EQ(record.dismiss_behavior, "Hide");

    record.dismiss_behavior = "gibberish";
    EXPECT_TRUE(normalize_loaded_clip_config(record));
    EXPECT_EQ(record.dismiss_behavior, "Hide");

    record.dismiss_behavior = "Fold";
    EXPECT_FALSE(normalize_loaded_clip_config(record));
    EXPECT_EQ(record.dismiss_behavior, "Fold");
}

TEST(ListAppearanceUpdate, HoverActionsAreCleanedAndDeduplicated) {
    ClipConfigDto record;
    apply_list_appearance_update(record, Json::parse(R"({"clipListAppearanceSlot": " Custom ",
            "clipListCustomAppearance": {"hoverActions": ["Edit", "  pin ", "edit", "copy", 7],
                                         "chrome": " FLUSH ", "showTime": true}})"));
    EXPECT_EQ(record.clip_list_appearance_slot, "custom");
    EXPECT_TRUE(record.clip_list_appearance_migrated);
    ASSERT_TRUE(record.clip_list_custom_appearance);
    EXPECT_EQ(record.clip_list_custom_appearance->hover_actions,
              (std::vector<std::string>{"edit", "pin"}));
    EXPECT_EQ(record.clip_list_custom_appearance->chrome, "flush");
    EXPECT_TRUE(record.clip_list_custom_appearance->show_time);
    EXPECT_EQ(record.clip_list_display_mode, "minimal");

    apply_list_appearance_update(record, Json::parse(R"({"clipListAppearanceSlot": "custom",
            "clipListCustomAppearance": {"hoverActions": [], "chrome": "", "layout": "standard"}})"));
    EXPECT_TRUE(record.clip_list_custom_appearance->hover_actions.empty());
    EXPECT_EQ(record.clip_list_custom_appearance->chrome, "rounded");
    EXPECT_EQ(record.clip_list_display_mode, "standard");
}

TEST(ListAppearanceUpdate, CustomAppearanceThatIsNoObjectStoresTheDefault) {
    ClipConfigDto record;
    record.clip_list_custom_appearance.reset();
    apply_list_appearance_update(
        record,
        Json::parse(R"({"ClipListAppearanceSlot": "weird", "ClipListCustomAppearance": 3})"));
    EXPECT_EQ(record.clip_list_appearance_slot, "standard");
    EXPECT_EQ(record.clip_list_custom_appearance, ClipListCustomAppearanceDto{});
    EXPECT_EQ(record.clip_list_display_mode, "standard");
}

TEST(ListAppearanceUpdate, BlankSlotReadsTheDisplayModeInstead) {
    ClipConfigDto record;
    apply_list_appearance_update(
        record,
        Json::parse(R"({"clipListAppearanceSlot": "   ", "clipListDisplayMode": "MINIMAL"})"));
    EXPECT_EQ(record.clip_list_display_mode, "minimal");
    EXPECT_EQ(record.clip_list_appearance_slot, "standard");
    EXPECT_FALSE(record.clip_list_appearance_migrated);

    apply_list_appearance_update(record, Json::array());  // not an object: nothing
    EXPECT_EQ(record.clip_list_display_mode, "minimal");
}

TEST(ClipConfigFileValue, LeavesOutTheCaptureSwitch) {
    ClipConfigDto record;
    record.clip_monitor_on = false;
    const auto value = clip_config_file_value(record);
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->contains("clipMonitorOn"));
    EXPECT_EQ(value->size(), 52u);
    EXPECT_EQ(value->begin().key(), "usingNumberKeyToPaste");
}

TEST(ClipConfigFileValue, RefusesTextThatJsonCannotHold) {
    ClipConfigDto record;
    record.black_list = "bad \xff byte";
    const auto value = clip_config_file_value(record);
    ASSERT_FALSE(value);
    EXPECT_NE(value.error().find("blackList"), std::string::npos);
}

// --- Snapshot ---

TEST(ClipConfigSnapshot, OverlaysTheGlobalAppearanceAndHidesMigrationMembers) {
    SettingsTestHost host;
    {
        auto state = host.core.state->lock();
        state->global_config.app.ui_theme_mode = "Dark";
        state->global_config.app.ui_language = " English ";
        state->global_config.app.window_background_color = "#FF112233";
        state->global_config.app.run_as_administrator = true;
        state->clip_config.clip_list_appearance_slot = "custom";
        state->clip_config.clip_list_custom_appearance.reset();
        state->clip_config.clip_list_display_mode = "standard";
    }
    const Json snapshot = get_clip_config(host.core);
    EXPECT_EQ(snapshot["uiThemeMode"], "dark");
    EXPECT_EQ(snapshot["uiLanguage"], "en");
    EXPECT_EQ(snapshot["windowBackground"], "#FF112233");
    EXPECT_EQ(snapshot["runAsAdministrator"], true);
    EXPECT_EQ(snapshot["clipListDisplayMode"], "minimal");
    EXPECT_EQ(snapshot["clipListCustomAppearance"]["chrome"], "hairline");
    EXPECT_EQ(snapshot["nonPinnedItemCount"], 0);
    EXPECT_EQ(snapshot["pinnedItemCount"], 0);
    for (const char* hidden : {"clipListAppearanceMigrated", "showWindowLocation2",
                               "showWindowLocation3", "usePerTriggerShowWindowLocation"}) {
        EXPECT_FALSE(snapshot.contains(hidden)) << hidden;
    }
    // The live record itself is untouched.
    EXPECT_EQ(host.core.state->lock()->clip_config.ui_theme_mode, "auto");
}

TEST(ClipConfigSnapshot, CountsPinnedAndUnpinnedItemsOfTheStore) {
    SettingsTestHost host;
    auto store = open_store_connection(host.folder / "root" / "userdata.db");
    ASSERT_TRUE(store) << display_core_error(store.error());
    std::vector<ClipRecord> clips = {new_text_clip(std::string("a"), std::string("p")),
                                     new_text_clip(std::string("b"), std::string("p")),
                                     new_text_clip(std::string("c"), std::string("p"))};
    clips[1].is_top = true;
    ASSERT_TRUE(insert_clip_item_rows(*store, clips));
    host.core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*store));

    const Json snapshot = get_clip_config(host.core);
    EXPECT_EQ(snapshot["nonPinnedItemCount"], 2);
    EXPECT_EQ(snapshot["pinnedItemCount"], 1);
}

// --- Updates ---

ClipConfigDto live(SettingsTestHost& host) {
    return host.core.state->lock()->clip_config;
}

Expected<Json, std::string> api_update(SettingsTestHost& host, const char* params) {
    return with_error_text(update_clip_config_request(host.core, Json::parse(params)));
}

Expected<void, std::string> form_update(SettingsTestHost& host, const char* values) {
    std::lock_guard lock(*host.core.settings_write_lock);
    std::vector<ConfigFileWrite> batch;
    return apply_clip_config_update(host.core, Json::parse(values), true, batch);
}

TEST(ClipConfigUpdate, RequestNeedsABody) {
    SettingsTestHost host;
    for (const Json& params : {Json(), Json(Json::value_t::discarded)}) {
        const auto reply = update_clip_config_request(host.core, params);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), OperationError::invalid_params("Request body is required."));
    }
    EXPECT_FALSE(std::filesystem::exists(host.config_file("ClipConfig.json")));
    EXPECT_TRUE(host.take_events().empty());
}

TEST(ClipConfigUpdate, RequestRepliesOkAndWritesTheRecord) {
    SettingsTestHost host;
    const auto reply = api_update(host, R"({"showCopyMessage": true})");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Json({{"ok", true}}));
    EXPECT_TRUE(live(host).show_copy_message);
    const Json file = read_json_file(host.config_file("ClipConfig.json"));
    EXPECT_EQ(file["showCopyMessage"], true);
    EXPECT_FALSE(file.contains("clipMonitorOn"));
    EXPECT_FALSE(std::filesystem::exists(host.config_file("GlobalConfig.json")));
}

TEST(ClipConfigUpdate, ApiNumbersOutsideTheirRangeAreRefusedAndChangeNothing) {
    // Neither held to the range nor cut to their low 32 bits (4294967296 would be 0).
    for (const char* params :
         {R"({"clipListImagePreviewMaxHeightPx": 0})", R"({"clipListImagePreviewMaxHeightPx": 39})",
          R"({"ClipListImagePreviewMaxHeightPx": 1000})",
          R"({"clipListImagePreviewMaxHeightPx": 4294967296})",
          R"({"clipListImagePreviewMaxHeightPx": -4294967000, "showCopyMessage": true})"}) {
        SCOPED_TRACE(params);
        SettingsTestHost host;
        test::ScopedUiLanguage english(UiLanguageCode::English);
        const auto reply = api_update(host, params);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "Maximum image preview height must be between 40 and 640.");
        EXPECT_EQ(live(host), ClipConfigDto{});
        EXPECT_FALSE(std::filesystem::exists(host.config_file("ClipConfig.json")));
        EXPECT_TRUE(host.take_event_names().empty());
    }
}

TEST(ClipConfigUpdate, PayloadThatIsNoObjectIsRefusedAndChangesNothing) {
    SettingsTestHost host;
    test::ScopedUiLanguage english(UiLanguageCode::English);
    const auto reply = update_clip_config_request(host.core, Json::parse("[1, 2]"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), OperationError::invalid_params(
                                 "The settings values must be an object; nothing was saved."));
    EXPECT_EQ(live(host), ClipConfigDto{});
    EXPECT_FALSE(std::filesystem::exists(host.config_file("ClipConfig.json")));
    EXPECT_TRUE(host.take_event_names().empty());
}

TEST(ClipConfigUpdate, ApiPathNormalisesItsMembers) {
    struct Case {
        const char* params;
        std::function<bool(const ClipConfigDto&)> holds;
        bool refused = false;
    };
    const Case cases[] = {
        {R"({"clipListImagePreviewMaxHeightPx": 40})",
         [](const ClipConfigDto& c) { return c.clip_list_image_preview_max_height_px == 40; }},
        {R"({"clipListImagePreviewMaxHeightPx": 640})",
         [](const ClipConfigDto& c) { return c.clip_list_image_preview_max_height_px == 640; }},
        {R"({"clipListImagePreviewMaxHeightPx": 300.0})",  // not an integer: refused
         [](const ClipConfigDto& c) { return c.clip_list_image_preview_max_height_px == 640; },
         true},
        {R"({"clipListExecuteMode": 5})",  // no such mode: refused
         [](const ClipConfigDto& c) { return c.clip_list_execute_mode == 1; }, true},
        {R"({"clipListExecuteMode": 3})",
         [](const ClipConfigDto& c) { return c.clip_list_execute_mode == 3; }},
        {R"({"ClipListExecuteMode": "CopyThenDoubleClickPaste"})",
         [](const ClipConfigDto& c) { return c.clip_list_execute_mode == 2; }},
        {R"({"clipListExecuteMode": 2.0})",  // not an integer: refused
         [](const ClipConfigDto& c) { return c.clip_list_execute_mode == 2; }, true},
        {R"({"clipListExecuteMode": " doubleclickonly"})",  // not trimmed: no mode, refused
         [](const ClipConfigDto& c) { return c.clip_list_execute_mode == 2; }, true},
        {R"({"clipListLayoutDensity": "RELAXED"})",
         [](const ClipConfigDto& c) { return c.clip_list_layout_density == "relaxed"; }},
        {R"({"clipListLayoutDensity": " relaxed"})",  // not trimmed: refused
         [](const ClipConfigDto& c) { return c.clip_list_layout_density == "relaxed"; }, true},
        {R"({"maxItemSize": 5, "blackList": "x", "standardPaste": true})",  // form-only members
         [](const ClipConfigDto& c) {
             return c.max_item_size == 100 && c.black_list.empty() && !c.standard_paste;
         },
         true},
        {R"({"allowDuplicateCopy": "yes", "AllowDuplicateCopy": true})",  // "yes": refused whole
         [](const ClipConfigDto& c) { return !c.allow_duplicate_copy; }, true},
        {R"({"AllowDuplicateCopy": true})",
         [](const ClipConfigDto& c) { return c.allow_duplicate_copy; }},
        {R"({"autoSortAfterPaste": true})",
         [](const ClipConfigDto& c) { return c.auto_sort_after_paste == true; }},
    };
    SettingsTestHost host;
    for (const Case& c : cases) {
        ASSERT_EQ(static_cast<bool>(api_update(host, c.params)), !c.refused) << c.params;
        EXPECT_TRUE(c.holds(live(host))) << c.params;
    }
}

TEST(ClipConfigUpdate, ApiPathTiesDismissBehaviourAndEdgeHide) {
    SettingsTestHost host;
    ASSERT_TRUE(api_update(host, R"({"dismissBehavior": "fold"})"));
    EXPECT_EQ(live(host).dismiss_behavior, "Fold");
    EXPECT_FALSE(live(host).enable_edge_hide);

    // A recognised behaviour wins over the switch, which is then not read.
    ASSERT_TRUE(api_update(host, R"({"dismissBehavior": " edgehide ", "enableEdgeHide": false})"));
    EXPECT_EQ(live(host).dismiss_behavior, "EdgeHide");
    EXPECT_TRUE(live(host).enable_edge_hide);

    ASSERT_TRUE(api_update(host, R"({"enableEdgeHide": false})"));
    EXPECT_EQ(live(host).dismiss_behavior, "Hide");
    EXPECT_FALSE(live(host).enable_edge_hide);

    ASSERT_TRUE(api_update(host, R"({"dismissBehavior": "fold"})"));
    // No such behaviour: the whole update is refused, the switch of it included.
    ASSERT_FALSE(api_update(host, R"({"dismissBehavior": "sideways", "enableEdgeHide": true})"));
    EXPECT_EQ(live(host).dismiss_behavior, "Fold");
    EXPECT_FALSE(live(host).enable_edge_hide);
    ASSERT_TRUE(api_update(host, R"({"enableEdgeHide": false})"));
    EXPECT_EQ(live(host).dismiss_behavior, "Fold");  // Fold is kept when edge hide goes off

    ASSERT_TRUE(api_update(host, R"({"EnableEdgeHide": true})"));
    EXPECT_EQ(live(host).dismiss_behavior, "EdgeHide");
}

TEST(ClipConfigUpdate, ApiThemeGoesToBothFilesInItsTwoForms) {
    SettingsTestHost host;
    write_test_file(host.config_file("GlobalConfig.json"),
                    R"({"UiThemeMode": "Auto", "LaunchAtStartup": false, "Extra": 1})");
    ASSERT_TRUE(api_update(host, R"({"UiThemeMode": "  DARK  "})"));
    EXPECT_EQ(live(host).ui_theme_mode, "dark");
    EXPECT_EQ(read_json_file(host.config_file("ClipConfig.json"))["uiThemeMode"], "dark");
    const Json global = read_json_file(host.config_file("GlobalConfig.json"));
    EXPECT_EQ(global["UiThemeMode"], "Dark");
    EXPECT_EQ(global["Extra"], 1);
    EXPECT_EQ(host.core.state->lock()->global_config.app.ui_theme_mode, "Dark");
}

TEST(ClipConfigUpdate, LanguageGoesToBothFilesAsItsCanonicalText) {
    SettingsTestHost host;
    ASSERT_TRUE(api_update(host, R"({"uiLanguage": " English "})"));
    EXPECT_EQ(live(host).ui_language, "en");
    EXPECT_EQ(read_json_file(host.config_file("ClipConfig.json"))["uiLanguage"], "en");
    EXPECT_EQ(read_json_file(host.config_file("GlobalConfig.json"))["UiLanguage"], "en");
    EXPECT_EQ(host.core.state->lock()->global_config.app.ui_language, "en");
}

TEST(ClipConfigUpdate, CaptureSwitchChangesTheRunningHostOnly) {
    SettingsTestHost host;
    write_test_file(host.config_file("ClipConfig.json"), R"({"clipMonitorOn": true, "mine": 1})");
    ASSERT_TRUE(api_update(host, R"({"clipMonitorOn": false})"));
    EXPECT_FALSE(live(host).clip_monitor_on);
    EXPECT_FALSE(host.core.state->lock()->capture_settings.clip_monitor_on->load());
    const Json file = read_json_file(host.config_file("ClipConfig.json"));
    EXPECT_NE(file.value("clipMonitorOn", Json()), false);
    EXPECT_EQ(file["mine"], 1);

    // A later update without the switch leaves capture paused.
    ASSERT_TRUE(api_update(host, R"({"showCopyMessage": true})"));
    EXPECT_FALSE(live(host).clip_monitor_on);
    EXPECT_FALSE(host.core.state->lock()->capture_settings.clip_monitor_on->load());
}

TEST(ClipConfigUpdate, FormPathStoresItsMembers) {
    SettingsTestHost host;
    ASSERT_TRUE(form_update(host, R"({
        "maxItemSize": 1, "showWindowLocation": "nowhere", "windowBackgroundImage": "/a.png",
        "textProcessExpresstion": "old", "textProcessExpression": "new",
        "clipListExecuteMode": 5, "clipListImagePreviewMaxHeightPx": 640,
        "uiThemeMode": " DARK ", "dismissBehavior": "bogus", "blackList": "a;b",
        "defaultPasteDelay": 2000, "clipListLayoutDensity": "RELAXED"})"));
    ClipConfigDto c = live(host);
    EXPECT_EQ(c.max_item_size, 1);
    EXPECT_EQ(c.show_window_location, "MouseRightBottom");
    EXPECT_EQ(c.show_window_location2, "MouseRightBottom");
    EXPECT_EQ(c.show_window_location3, "MouseRightBottom");
    EXPECT_FALSE(c.use_per_trigger_show_window_location);
    EXPECT_EQ(c.window_background_image, "/a.png");
    EXPECT_EQ(c.text_process_expression, "old");
    EXPECT_EQ(c.clip_list_execute_mode, 3);
    EXPECT_EQ(c.clip_list_image_preview_max_height_px, 640);
    EXPECT_EQ(c.ui_theme_mode, " DARK ");
    EXPECT_EQ(c.dismiss_behavior, "EdgeHide");
    EXPECT_EQ(c.black_list, "a;b");
    EXPECT_EQ(c.default_paste_delay, 2000);
    EXPECT_EQ(c.clip_list_layout_density, "RELAXED");
    // The form's theme is not a global setting.
    EXPECT_FALSE(std::filesystem::exists(host.config_file("GlobalConfig.json")));

    auto second_update =
        (form_update(host, R"({"windowBackgroundImage": "", "clipListExecuteMode": -4,
                                     "TextProcessExpression": "pascal"})"));
    ASSERT_TRUE(second_update);
    c = live(host);
    EXPECT_FALSE(c.window_background_image);
    EXPECT_EQ(c.clip_list_execute_mode, 1);
    EXPECT_EQ(c.text_process_expression, "pascal");
}

// One member of an update: its camelCase name (the PascalCase one upper-cases the first
// letter), a value of its JSON type, a value of another type, the record key it lands in and
// what that key holds afterwards on each path (null: the member is not read on that path).
struct MemberRow {
    const char* name;
    Json value;
    Json wrong_type;
    const char* record_key;
    Json api;
    Json form;
};

std::string pascal(const char* camel) {
    std::string name(camel);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

TEST(ClipConfigUpdate, AcceptedMembersOfBothPaths) {
    const MemberRow rows[] = {
        {"clipMonitorOn", false, "false", "clipMonitorOn", false, false},
        {"maxItemSize", 7, 7.0, "maxItemSize", nullptr, 7},
        {"allowDuplicateCopy", true, 1, "allowDuplicateCopy", true, true},
        {"dismissBehavior", "fold", true, "dismissBehavior", "Fold", "Fold"},
        {"enableEdgeHide", false, 0, "enableEdgeHide", false, false},
        {"enableNoFocusMode", false, "no", "enableNoFocusMode", false, false},
        {"uiThemeMode", " Dark ", 2, "uiThemeMode", "dark", " Dark "},
        {"uiLanguage", "English", 2, "uiLanguage", "en", "en"},
        {"usingNumberKeyToPaste", false, nullptr, "usingNumberKeyToPaste", false, false},
        {"showCopyMessage", true, "true", "showCopyMessage", true, true},
        {"blackList", "a.exe", Json::array(), "blackList", nullptr, "a.exe"},
        {"clearFilterWhileHide", true, 1, "clearFilterWhileHide", nullptr, true},
        {"collectUlvoranSteps", false, 0, "collectUlvoranSteps", nullptr, false},
        {"ignoreWhiteSpace", true, 1, "ignoreWhiteSpace", nullptr, true},
        {"defaultPasteDelay", 250, "250", "defaultPasteDelay", nullptr, 250},
        {"plainTextPasteByDefault", true, 1, "plainTextPasteByDefault", nullptr, true},
        {"standardPaste", true, 1, "standardPaste", nullptr, true},
        {"useWinVShortcut", true, 1, "useWinVShortcut", nullptr, true},
        {"pasteWithNewLine", true, 1, "pasteWithNewLine", nullptr, true},
        {"splitLinesMaxCount", 20, 20.5, "splitLinesMaxCount", nullptr, 20},
        {"showWindowLocation", "topleft", 1, "showWindowLocation", nullptr, "TopLeft"},
        {"fontFamilyString", "Mono", false, "fontFamilyString", nullptr, "Mono"},
        {"windowBackgroundImage", "/x.png", 1, "windowBackgroundImage", nullptr, "/x.png"},
        {"copyToastPlacement", "TopRight", 1, "copyToastPlacement", nullptr, "TopRight"},
        {"clipChangedActionId", "act", 1, "clipChangedActionId", nullptr, "act"},
        {"textProcessExpresstion", "e1", 1, "textProcessExpression", nullptr, "e1"},
        {"useShiftInsertToPasteProc", "proc", 1, "useShiftInsertToPasteProc", nullptr, "proc"},
        {"enableVvTabTextInstruction", true, 1, "enableVvTabTextInstruction", nullptr, true},
        {"doNotRemindOnClear", true, 1, "doNotRemindOnClear", nullptr, true},
        {"clipListSeparatePinnedUi", true, 1, "clipListSeparatePinnedUi", true, true},
        {"autoSortAfterPaste", true, 1, "autoSortAfterPaste", true, true},
        {"clipListImageHoverPreviewEnabled", true, 1, "clipListImageHoverPreviewEnabled", true,
         true},
        {"clipListImagePreviewMaxHeightPx", 300, 300.0, "clipListImagePreviewMaxHeightPx", 300,
         300},
        {"clipListLayoutDensity", "relaxed", true, "clipListLayoutDensity", "relaxed", "relaxed"},
        {"clipListExecuteMode", 2, 2.0, "clipListExecuteMode", 2, 2},
    };
    // The older misspelt member wins over the current one, so that one is read on its own.
    const MemberRow current_expression[] = {
        {"textProcessExpression", "e2", 1, "textProcessExpression", nullptr, "e2"},
    };
    const Json defaults = serialize_clip_config_dto(ClipConfigDto{});
    SettingsTestHost host;
    // Every member of a table is sent in one update per spelling and type.
    auto check = [&](std::span<const MemberRow> table, bool form) {
        const std::string path = form ? " (form)" : " (api)";
        using AddMember = void (*)(Json&, const MemberRow&);
        // Numeric settings of the wrong type refuse the whole update (checked on their own
        // below), so `typed_only` leaves them out.
        auto stored = [&](AddMember add, bool typed_only = false) {
            Json payload = Json::object();
            for (const MemberRow& row : table) {
                // A member only the form changes refuses an API update (checked below).
                const bool refused = !form && row.api.is_null();
                if ((!typed_only || find_numeric_setting_range(row.name) == nullptr) && !refused) {
                    add(payload, row);
                }
            }
            host.core.state->lock()->clip_config = ClipConfigDto{};
            std::lock_guard lock(*host.core.settings_write_lock);
            std::vector<ConfigFileWrite> batch;
            EXPECT_TRUE(apply_clip_config_update(host.core, payload, form, batch)) << path;
            return serialize_clip_config_dto(live(host));
        };
        const Json camel = stored([](Json& p, const MemberRow& r) { p[r.name] = r.value; });
        const Json pascal_case =
            stored([](Json& p, const MemberRow& r) { p[pascal(r.name)] = r.value; });
        const Json wrong =
            stored([](Json& p, const MemberRow& r) { p[r.name] = r.wrong_type; }, true);
        // A present camelCase member hides the PascalCase one, even when of the wrong type.
        const Json hidden = stored(
            [](Json& p, const MemberRow& r) {
                p[r.name] = r.wrong_type;
                p[pascal(r.name)] = r.value;
            },
            true);
        for (const MemberRow& row : table) {
            if (find_numeric_setting_range(row.name) == nullptr) {
                continue;
            }
            for (const Json& payload :
                 {Json{{row.name, row.wrong_type}},
                  Json{{row.name, row.wrong_type}, {pascal(row.name), row.value}}}) {
                host.core.state->lock()->clip_config = ClipConfigDto{};
                std::lock_guard lock(*host.core.settings_write_lock);
                std::vector<ConfigFileWrite> batch;
                EXPECT_FALSE(apply_clip_config_update(host.core, payload, form, batch))
                    << payload.dump() << path;
                EXPECT_EQ(live(host), ClipConfigDto{}) << payload.dump() << path;
                EXPECT_TRUE(batch.empty()) << payload.dump() << path;
            }
        }
        // Through the API, a member only the form changes refuses the update and names itself;
        // sent with the value it holds (a snapshot sent back), it passes.
        for (const MemberRow& row : table) {
            if (form || !row.api.is_null()) {
                continue;
            }
            for (const std::string& name : {std::string(row.name), pascal(row.name)}) {
                host.core.state->lock()->clip_config = ClipConfigDto{};
                std::lock_guard lock(*host.core.settings_write_lock);
                std::vector<ConfigFileWrite> batch;
                const auto changed =
                    apply_clip_config_update(host.core, Json{{name, row.value}}, false, batch);
                ASSERT_FALSE(changed) << name;
                EXPECT_NE(changed.error().find(name), std::string::npos) << changed.error();
                EXPECT_TRUE(batch.empty()) << name;
                EXPECT_EQ(live(host), ClipConfigDto{}) << name;
                const Json current = get_clip_config(host.core);
                const auto held = current.find(row.record_key);
                const Json same = held == current.end() ? Json() : *held;
                const auto kept =
                    apply_clip_config_update(host.core, Json{{name, same}}, false, batch);
                EXPECT_TRUE(kept) << name << " " << same.dump() << ": "
                                  << (kept ? "" : kept.error());
            }
        }
        for (const MemberRow& row : table) {
            const std::string where = row.name + path;
            const Json& unchanged = defaults[row.record_key];
            const Json& expected = form ? row.form : row.api;
            const Json& taken = expected.is_null() ? unchanged : expected;
            EXPECT_EQ(camel[row.record_key], taken) << where;
            EXPECT_EQ(pascal_case[row.record_key], taken) << where << " PascalCase";
            EXPECT_EQ(wrong[row.record_key], unchanged) << where << " wrong type";
            EXPECT_EQ(hidden[row.record_key], unchanged) << where << " camelCase first";
        }
    };
    for (const bool form : {false, true}) {
        check(rows, form);
        check(current_expression, form);
    }
}

TEST(ClipConfigUpdate, ValueTheNextStartWouldRefuseIsNotWritten) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    SettingsTestHost host;
    // The form stores these texts as sent; outside their vocabularies they would make
    // ClipConfig.json unreadable at the next start.
    for (const char* values : {R"({"clipListLayoutDensity": "Airy", "showCopyMessage": true})",
                               R"({"copyToastPlacement": "Moon", "showCopyMessage": true})"}) {
        const auto updated = form_update(host, values);
        ASSERT_FALSE(updated) << values;
        EXPECT_NE(updated.error().find("枚举值不兼容"), std::string::npos) << updated.error();
    }
    EXPECT_FALSE(std::filesystem::exists(host.config_file("ClipConfig.json")));
    EXPECT_EQ(live(host), ClipConfigDto{});
    EXPECT_TRUE(host.take_events().empty());
}

TEST(ClipConfigUpdate, WorkersSeeTheNewSharedValues) {
    SettingsTestHost host;
    ASSERT_TRUE(form_update(host, R"({"blackList": "secret.exe", "textProcessExpression": "x+1",
        "collectUlvoranSteps": false, "ignoreWhiteSpace": true, "allowDuplicateCopy": true})"));
    auto state = host.core.state->lock();
    const CaptureSettingsHandles& shared = state->capture_settings;
    EXPECT_EQ(*shared.black_list->lock(), "secret.exe");
    EXPECT_EQ(*shared.text_process_expression->lock(), "x+1");
    EXPECT_FALSE(shared.collect_ulvoran_steps->load());
    EXPECT_TRUE(shared.ignore_white_space->load());
    EXPECT_TRUE(shared.allow_duplicate_copy->load());
}

TEST(ClipConfigUpdate, ChangeEventCarriesTheWholeRecord) {
    SettingsTestHost host;
    ASSERT_TRUE(api_update(host, R"({"showCopyMessage": true})"));
    const std::vector<HostEvent> events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "clipConfigChanged");
    EXPECT_EQ(events[0].payload, serialize_clip_config_dto(live(host)));
    EXPECT_TRUE(events[0].payload.contains("clipMonitorOn"));
    EXPECT_TRUE(events[0].payload.contains("clipListAppearanceMigrated"));
}

// Records which side effects ran.
struct SideEffects {
    std::vector<bool> win_v_calls;
    std::vector<std::pair<Json, std::uint64_t>> reports;
    int keyboard_session_resets = 0;
    int vv_tab_resets = 0;

    void install(test::FakeServices& fakes, bool takeover_ok) {
        fakes.lifecycle->on_apply_win_v_takeover = [this, takeover_ok](bool enable) {
            win_v_calls.push_back(enable);
            return Json{{"ok", takeover_ok}, {"message", "done"}};
        };
        fakes.lifecycle->on_report_win_v_takeover = [this](const Json& report,
                                                           std::uint64_t owner) {
            reports.emplace_back(report, owner);
        };
        fakes.input_router->on_reset_keyboard_session = [this](InputRoutingState&) {
            ++keyboard_session_resets;
        };
        fakes.input_router->on_reset_vv_tab_sequence = [this](InputRoutingState&) {
            ++vv_tab_resets;
        };
    }
};

TEST(ClipConfigUpdate, WinVTakeoverFollowsTheSettingAndIsReported) {
    SettingsTestHost host;
    SideEffects effects;
    effects.install(host.fakes, true);
    host.core.state->lock()->management_window = 77;

    ASSERT_TRUE(form_update(host, R"({"useWinVShortcut": true})"));
    EXPECT_EQ(effects.win_v_calls, std::vector<bool>{true});
    ASSERT_EQ(effects.reports.size(), 1u);
    EXPECT_EQ(effects.reports[0].first["message"], "done");
    EXPECT_EQ(effects.reports[0].second, 77u);
    // A working takeover re-registers the hotkeys, which now include Win+V.
    EXPECT_FALSE(host.core.state->lock()->hotkey_bindings.empty());

    ASSERT_TRUE(form_update(host, R"({"useWinVShortcut": true})"));  // unchanged
    EXPECT_EQ(effects.win_v_calls.size(), 1u);
}

TEST(ClipConfigUpdate, FailedTakeoverIsReportedWithoutHotkeyChanges) {
    SettingsTestHost host;
    SideEffects effects;
    effects.install(host.fakes, false);
    ASSERT_TRUE(form_update(host, R"({"useWinVShortcut": true})"));
    EXPECT_EQ(effects.reports.size(), 1u);
    EXPECT_TRUE(host.core.state->lock()->hotkey_bindings.empty());
    EXPECT_TRUE(live(host).use_win_v_shortcut);  // the saved setting stays
}

TEST(ClipConfigUpdate, NoFocusModeFollowsWhileTheHistoryWindowIsShown) {
    SettingsTestHost host;
    SideEffects effects;
    effects.install(host.fakes, true);
    {
        auto state = host.core.state->lock();
        InputRoutingState& routing = state->input_routing;
        routing.history_window_visible = true;
        routing.clipboard_no_focus_session = true;
        routing.fake_focus = true;
        state->keyboard_sessions.no_focus_session = NoFocusKeyboardSession{true, 5};
    }
    ASSERT_TRUE(api_update(host, R"({"enableNoFocusMode": false})"));
    {
        auto state = host.core.state->lock();
        const InputRoutingState& routing = state->input_routing;
        EXPECT_FALSE(routing.clipboard_no_focus_session);
        EXPECT_FALSE(routing.fake_focus);
        EXPECT_FALSE(state->keyboard_sessions.no_focus_session.active);
        EXPECT_TRUE(routing.history_window_visible);
    }
    // The key router's own reset ran (it also advances the session's revisions).
    EXPECT_EQ(effects.keyboard_session_resets, 1);
    // Turning it on again opens the window's no-focus capture.
    host.core.state->lock()->input_routing.no_focus_state_changed = false;
    ASSERT_TRUE(api_update(host, R"({"enableNoFocusMode": true})"));
    {
        auto state = host.core.state->lock();
        const InputRoutingState& routing = state->input_routing;
        EXPECT_TRUE(routing.clipboard_no_focus_session);
        EXPECT_TRUE(routing.fake_focus);
        EXPECT_TRUE(routing.no_focus_state_changed);
    }
}

TEST(ClipConfigUpdate, NoFocusModeLeavesAHiddenHistoryWindowAlone) {
    SettingsTestHost host;
    SideEffects effects;
    effects.install(host.fakes, true);
    host.core.state->lock()->keyboard_sessions.no_focus_session = NoFocusKeyboardSession{true, 5};
    ASSERT_TRUE(api_update(host, R"({"enableNoFocusMode": false})"));
    EXPECT_TRUE(host.core.state->lock()->keyboard_sessions.no_focus_session.active);
    EXPECT_EQ(effects.keyboard_session_resets, 0);
    ASSERT_TRUE(api_update(host, R"({"enableNoFocusMode": true})"));
    EXPECT_FALSE(host.core.state->lock()->input_routing.clipboard_no_focus_session);
    EXPECT_FALSE(host.core.state->lock()->input_routing.fake_focus);
}

TEST(ClipConfigUpdate, NoFocusModeOffWithoutTheKeyRouterDropsTheHostsSession) {
    SettingsTestHost host;
    {
        auto state = host.core.state->lock();
        state->input_routing.history_window_visible = true;
        state->input_routing.clipboard_no_focus_session = true;
        state->keyboard_sessions.no_focus_session = NoFocusKeyboardSession{true, 5};
    }
    ASSERT_TRUE(api_update(host, R"({"enableNoFocusMode": false})"));
    auto state = host.core.state->lock();
    EXPECT_FALSE(state->keyboard_sessions.no_focus_session.active);
    EXPECT_EQ(state->keyboard_sessions.no_focus_session.target_window, 0u);
    EXPECT_FALSE(state->input_routing.clipboard_no_focus_session);
}

TEST(ClipConfigUpdate, VvTabSequenceIsResetWhenTheInstructionIsSwitched) {
    SettingsTestHost host;
    SideEffects effects;
    effects.install(host.fakes, true);
    ASSERT_TRUE(form_update(host, R"({"enableVvTabTextInstruction": false})"));
    EXPECT_EQ(effects.vv_tab_resets, 0);
    ASSERT_TRUE(form_update(host, R"({"enableVvTabTextInstruction": true})"));
    EXPECT_EQ(effects.vv_tab_resets, 1);
}

TEST(ClipConfigUpdate, ChangedHistoryLimitAsksForATrim) {
    SettingsTestHost host;
    // The trim request and the large-trim permission, taken back so that the next step starts
    // without them.
    const auto take_request = [&host] {
        auto state = host.core.state->lock();
        const std::pair request{std::exchange(state->retention_cleanup_due, false),
                                std::exchange(state->bulk_removal_acknowledged, false)};
        return request;
    };
    ASSERT_TRUE(form_update(host, R"({"maxItemSize": 50})"));  // lowered: large trim allowed
    EXPECT_EQ(take_request(), std::pair(true, true));
    ASSERT_TRUE(form_update(host, R"({"maxItemSize": 200})"));  // raised, nothing to trim
    EXPECT_EQ(take_request(), std::pair(true, false));
    ASSERT_TRUE(form_update(host, R"({"maxItemSize": 200})"));  // unchanged: no request
    EXPECT_EQ(take_request(), std::pair(false, false));
    ASSERT_FALSE(api_update(host, R"({"maxItemSize": 10})"));  // not an API member: refused
    EXPECT_EQ(take_request(), std::pair(false, false));
}

TEST(ClipConfigUpdate, FailedBatchChangesNothingLive) {
    SettingsTestHost host;
    SideEffects effects;
    effects.install(host.fakes, true);
    const std::string clip_before = R"({"showCopyMessage": false, "mine": 1})";
    write_test_file(host.config_file("ClipConfig.json"), clip_before);
    // GlobalConfig.json holds something that is not an object: the batch writer refuses it.
    write_test_file(host.config_file("GlobalConfig.json"), "[1]");
    {
        auto state = host.core.state->lock();
        state->input_routing.history_window_visible = true;
        state->input_routing.clipboard_no_focus_session = true;
    }
    const ClipConfigDto before = live(host);

    const auto reply = api_update(host, R"({"uiLanguage": "en", "showCopyMessage": true,
        "clipMonitorOn": false, "enableNoFocusMode": false})");
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("GlobalConfig.json"), std::string::npos) << reply.error();
    EXPECT_EQ(read_test_file(host.config_file("ClipConfig.json")), clip_before);
    EXPECT_EQ(read_test_file(host.config_file("GlobalConfig.json")), "[1]");
    EXPECT_EQ(live(host), before);
    EXPECT_EQ(host.core.state->lock()->global_config.app.ui_language, "system");
    EXPECT_TRUE(host.core.state->lock()->capture_settings.clip_monitor_on->load());
    EXPECT_TRUE(host.take_events().empty());
    EXPECT_TRUE(effects.win_v_calls.empty());
    EXPECT_TRUE(host.core.state->lock()->input_routing.clipboard_no_focus_session);
}

TEST(ClipConfigUpdate, FailedWriteOfACallersEntryKeepsEveryFile) {
    SettingsTestHost host;
    write_test_file(host.config_file("ClipConfig.json"), R"({"showCopyMessage": false})");
    // A caller's entry for a file that cannot be replaced: its folder is a file.
    write_test_file(host.folder / "blocker", "x");
    std::vector<ConfigFileWrite> batch = {{host.folder / "blocker" / "Other.json", Json::object()}};
    std::lock_guard lock(*host.core.settings_write_lock);
    ASSERT_FALSE(apply_clip_config_update(host.core, Json::parse(R"({"showCopyMessage": true})"),
                                          false, batch));
    EXPECT_EQ(read_test_file(host.config_file("ClipConfig.json")), R"({"showCopyMessage": false})");
    EXPECT_FALSE(live(host).show_copy_message);
}

// --- Concurrency ---

TEST(ClipConfigUpdateThreads, UpdateHoldsTheWriteLockThroughItsSideEffects) {
    SettingsTestHost host;
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    host.fakes.lifecycle->on_apply_win_v_takeover = [&](bool) {
        inside.set_value();
        released.wait();
        return Json{{"ok", false}};
    };
    // The first update changes Win+V and stops inside the takeover.
    std::thread first([&] { EXPECT_TRUE(form_update(host, R"({"useWinVShortcut": true})")); });
    inside.get_future().wait();

    std::thread second([&] { EXPECT_TRUE(api_update(host, R"({"showCopyMessage": true})")); });
    // While the first update is still in its side effects, no other update can begin.
    const bool lock_was_free = host.core.settings_write_lock->try_lock();
    if (lock_was_free) {
        host.core.settings_write_lock->unlock();
    }
    EXPECT_FALSE(lock_was_free);
    EXPECT_FALSE(live(host).show_copy_message);
    release.set_value();
    first.join();
    second.join();

    EXPECT_TRUE(live(host).show_copy_message);
    EXPECT_TRUE(live(host).use_win_v_shortcut);
}

TEST(ClipConfigUpdateThreads, ConcurrentUpdatesSerialiseAndReadersSeeWholeChanges) {
    SettingsTestHost host;
    host.core.state->lock()->clip_config.using_number_key_to_paste = false;
    std::atomic<int> in_flight = 0;
    std::atomic<int> overlaps = 0;
    host.fakes.lifecycle->on_apply_win_v_takeover = [&](bool) {
        if (++in_flight > 1) {
            ++overlaps;
        }
        --in_flight;
        return Json{{"ok", false}};
    };
    constexpr int kRounds = 40;
    auto writer = [&](bool value) {
        const Json payload = {{"allowDuplicateCopy", value},
                              {"showCopyMessage", value},
                              {"usingNumberKeyToPaste", value},
                              {"useWinVShortcut", value}};
        for (int i = 0; i < kRounds; ++i) {
            std::lock_guard lock(*host.core.settings_write_lock);
            std::vector<ConfigFileWrite> batch;
            EXPECT_TRUE(apply_clip_config_update(host.core, payload, true, batch));
        }
    };
    const int torn_snapshots = test::count_torn_reads(writer, [&] {
        const Json snapshot = get_clip_config(host.core);
        const Json& a = snapshot["allowDuplicateCopy"];
        return snapshot["showCopyMessage"] != a || snapshot["usingNumberKeyToPaste"] != a ||
               snapshot["useWinVShortcut"] != a;
    });

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(torn_snapshots, 0);
    EXPECT_EQ(host.take_events().size(), 2u * kRounds);
    // The file holds the last update, which is the live record.
    const ClipConfigDto last = live(host);
    const Json file = read_json_file(host.config_file("ClipConfig.json"));
    EXPECT_EQ(file["allowDuplicateCopy"], last.allow_duplicate_copy);
    EXPECT_EQ(file["useWinVShortcut"], last.use_win_v_shortcut);
}

}  // namespace
}  // namespace qm
