#include "core/config/service/settings_form_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config/config_defaults.h"
#include "core/config/data_location_change.h"
#include "core/config/forms/settings_form_schema.h"
#include "core/config/records/quick_paste_config.h"
#include "core/host/service/ui_language_service.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/support/fake_message_boxes.h"

namespace qm {
namespace {

using test::read_json_file;
using test::read_test_file;
using test::ScopedUiLanguage;
using test::SettingsTestHost;
using test::write_test_file;

// The service doubles of a form update, recording what ran.
struct Recorder {
    std::vector<std::uint8_t> surface_requests;
    std::vector<bool> startup_registrations;
    std::vector<std::tuple<bool, bool, std::uint64_t>> admin_changes;
    std::vector<bool> restart_handoffs;
    int admin_answer = 2;

    void install(test::FakeServices& fakes) {
        fakes.surfaces->on_push_surface_request =
            [this](HostState&, std::uint8_t kind, Json, bool) { surface_requests.push_back(kind); };
        fakes.lifecycle->on_sync_startup_registration = [this](bool on) {
            startup_registrations.push_back(on);
        };
        fakes.lifecycle->on_apply_run_as_admin_change = [this](bool old_flag, bool new_flag,
                                                               std::uint64_t owner) {
            admin_changes.emplace_back(old_flag, new_flag, owner);
            return admin_answer;
        };
        fakes.lifecycle->on_start_restart_handoff =
            [this](bool ordinary) -> std::optional<std::string> {
            restart_handoffs.push_back(ordinary);
            return std::nullopt;
        };
    }
};

Json request(std::string_view id, Json values = Json()) {
    Json r = Json::object();
    r["configId"] = id;
    if (!values.is_null()) {
        r["values"] = std::move(values);
    }
    return r;
}

std::set<std::string> files_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// --- Ids ---

TEST(SettingsFormIds, RequestIdIsRequiredAndResolved) {
    const std::pair<Json, OperationError> failures[] = {
        {Json::array(), OperationError::failed("configId is required.")},
        {Json::object(), OperationError::failed("configId is required.")},
        {Json{{"configId", 3}}, OperationError::failed("configId is required.")},
        {Json{{"configId", " \t "}}, OperationError::failed("configId is required.")},
        {Json{{"configId", "nope"}}, OperationError::not_found("Unknown config id: nope")},
    };
    for (const auto& [req, error] : failures) {
        const auto id = resolve_form_config_id(req);
        ASSERT_FALSE(id) << req.dump();
        EXPECT_EQ(id.error(), error);
    }
    const std::pair<std::string_view, std::string_view> resolved[] = {
        {" Menu.Global ", "menu_global"}, {"HOTKEYS", "trigger"},           {"menu", "menu_global"},
        {"quickpaste", "quickPaste"},     {"datalocation", "dataLocation"},
    };
    for (const auto& [text, id] : resolved) {
        EXPECT_EQ(resolve_form_config_id(Json{{"configId", text}}), std::string(id)) << text;
    }
}

TEST(SettingsFormUpdate, UnknownIdWritesNothing) {
    SettingsTestHost host;
    const auto reply = update_settings_form(host.core, request("nope", Json{{"x", 1}}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), OperationError::not_found("Unknown config id: nope"));
    EXPECT_TRUE(files_in(host.configs()).empty());
    EXPECT_TRUE(host.take_events().empty());
}

// --- Form read ---

TEST(SettingsFormRead, BuildsTheFormOfTheLiveRecordsInTheUiLanguage) {
    SettingsTestHost host;
    host.core.state->lock()->global_config.menu.menu_font_size = 17;
    for (const UiLanguageCode code : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        ScopedUiLanguage language(code);
        const auto form = get_settings_form(host.core, Json{{"configId", "menu.favor"}});
        ASSERT_TRUE(form) << form.error().message;
        auto state = host.core.state->lock();
        const FormLanguage expected_language =
            code == UiLanguageCode::English ? FormLanguage::English : FormLanguage::Chinese;
        EXPECT_EQ(*form, build_settings_form("menu_global", state->clip_config,
                                             state->quick_paste_config, state->global_hotkeys, "",
                                             state->global_config, state->clip_filter_items,
                                             normalize_clip_filter_items, expected_language));
    }
}

TEST(SettingsFormRead, DataLocationFormShowsTheConfiguredFolder) {
    SettingsTestHost host;
    const auto default_root = host.folder / "default";
    host.core.state->lock()->data_location.default_root = default_root;
    write_test_file(default_root / "application-data-root.json",
                    R"({"dataRoot": "/data/elsewhere", "useDefault": false})");
    const auto form = get_settings_form(host.core, Json{{"configId", "dataLocation"}});
    ASSERT_TRUE(form) << form.error().message;
    auto state = host.core.state->lock();
    EXPECT_EQ(*form,
              build_settings_form("dataLocation", state->clip_config, state->quick_paste_config,
                                  state->global_hotkeys, "/data/elsewhere", state->global_config,
                                  state->clip_filter_items, normalize_clip_filter_items,
                                  FormLanguage::English));
}

TEST(SettingsFormRead, UnreadableDataRootFileIsTheReply) {
    SettingsTestHost host;
    const auto default_root = host.folder / "default";
    host.core.state->lock()->data_location.default_root = default_root;
    write_test_file(default_root / "application-data-root.json", "{not json");
    EXPECT_FALSE(get_settings_form(host.core, Json{{"configId", "dataLocation"}}));
    EXPECT_TRUE(get_settings_form(host.core, Json{{"configId", "clip"}}));
}

// --- Simple records ---

TEST(SettingsFormUpdate, PanelWithoutValuesRewritesItsFileAndAnnounces) {
    SettingsTestHost host;
    Recorder recorder;
    recorder.install(host.fakes);
    const auto reply = update_settings_form(host.core, request("panel"));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["configId"], "panel");
    EXPECT_EQ(files_in(host.configs()), std::set<std::string>{"PanelConfig.json"});
    EXPECT_EQ(read_json_file(host.config_file("PanelConfig.json"))["PanelStyle"], "PanelStyle2");
    EXPECT_EQ(recorder.surface_requests, std::vector<std::uint8_t>{21});
    const std::vector<HostEvent> events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "nativeSettingsChanged");
    EXPECT_EQ(events[0].payload, Json({{"configId", "panel"}}));
}

TEST(SettingsFormUpdate, PanelValuesBecomeLive) {
    SettingsTestHost host;
    Recorder recorder;
    recorder.install(host.fakes);
    ASSERT_TRUE(update_settings_form(host.core, request("panel", {{"PanelStyle", "PanelStyle4"}})));
    EXPECT_EQ(host.core.state->lock()->global_config.panel.panel_style, "PanelStyle4");
    EXPECT_EQ(read_json_file(host.config_file("PanelConfig.json"))["PanelStyle"], "PanelStyle4");
}

TEST(SettingsFormUpdate, ValuesTheNextStartWouldRefuseAreNotWritten) {
    SettingsTestHost host;
    Recorder recorder;
    recorder.install(host.fakes);
    const std::pair<const char*, Json> cases[] = {
        {"panel", {{"PanelStyle", "PanelStyle9"}}},
        {"menu_global", {{"ShowMenuLocation", "somewhere"}}},
        {"global", {{"UiThemeMode", "Blue"}}},
    };
    for (const auto& [id, values] : cases) {
        EXPECT_FALSE(update_settings_form(host.core, request(id, values))) << id;
    }
    EXPECT_TRUE(files_in(host.configs()).empty());
    EXPECT_EQ(host.core.state->lock()->global_config, GlobalConfigSet{});
    EXPECT_TRUE(host.take_events().empty());
    EXPECT_TRUE(recorder.surface_requests.empty());
}

TEST(SettingsFormUpdate, TextActionWritesNothingAndQueuesNothing) {
    SettingsTestHost host;
    const auto reply = update_settings_form(host.core, request("textAction", {{"a", 1}}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["configId"], "textAction");
    EXPECT_TRUE(files_in(host.configs()).empty());
    EXPECT_TRUE(host.take_events().empty());
}

TEST(SettingsFormUpdate, UserSettingsReachTheFolderHistoryTracker) {
    SettingsTestHost host;
    ASSERT_TRUE(update_settings_form(
        host.core, request("user", {{"SaveReOpenHistory", false}, {"ReOpenHistoryLimit", 5000}})));
    const Json file = read_json_file(host.config_file("UserConfig.json"));
    EXPECT_EQ(file["SaveReOpenHistory"], false);
    EXPECT_EQ(file["ReOpenHistoryLimit"], 2000);
    auto state = host.core.state->lock();
    EXPECT_FALSE(state->global_config.user.save_re_open_history);
    EXPECT_EQ(state->global_config.user.re_open_history_limit, 2000);
    EXPECT_FALSE(state->reopen_history.save_flag->load());
    EXPECT_EQ(state->reopen_history.history_limit->load(), 2000u);
}

TEST(SettingsFormUpdate, MenuGlobalValuesAreSaved) {
    SettingsTestHost host;
    write_test_file(host.config_file("GlobalMenuConfig.json"), R"({"Mine": true})");
    ASSERT_TRUE(
        update_settings_form(host.core, request("menu.window", {{"ShowBookMarksMenu", true}})));
    const Json file = read_json_file(host.config_file("GlobalMenuConfig.json"));
    EXPECT_EQ(file["ShowBookMarksMenu"], true);
    EXPECT_EQ(file["Mine"], true);
    EXPECT_TRUE(host.core.state->lock()->global_config.menu.show_book_marks_menu);
    const std::vector<HostEvent> expected = {
        HostEvent{"nativeSettingsChanged", Json{{"configId", "menu_global"}}}};
    EXPECT_EQ(host.take_events(), expected);
}

TEST(SettingsFormUpdate, FileMenuIsUpdatedByTheFileMenuService) {
    SettingsTestHost host;
    const auto reply =
        update_settings_form(host.core, request("menu_file", {{"Files", "/a\n  /b  \n\n/c"}}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["configId"], "menu_file");
    EXPECT_EQ(host.core.state->lock()->file_menu_paths.lines,
              (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(read_json_file(host.config_file("FileMenuConfig.json"))["Files"], "/a\r\n/b\r\n/c");
    // The file-menu service announces its own change; the form adds none.
    const std::vector<HostEvent> events = host.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, Json({{"configId", "menu_file"}}));
}

// --- Hotkeys ---

TEST(SettingsFormUpdate, QuickPasteWithoutGlobalConfigWritesItsTwoFiles) {
    SettingsTestHost host;
    const auto reply = update_settings_form(
        host.core, request("quickPaste", {{"ListLimit", 500},
                                          {"MouseWheelTrigger", "x2"},
                                          {"HotkeyQuickPaste", "shift+alt+A"}}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(files_in(host.configs()),
              (std::set<std::string>{"GlobalHotkeys.json", "QuickPasteConfig.json"}));
    EXPECT_EQ(read_json_file(host.config_file("QuickPasteConfig.json"))["ListLimit"], 50);
    EXPECT_EQ(read_json_file(host.config_file("GlobalHotkeys.json"))["HotkeyQuickPaste"],
              "Alt+Shift+A");
    auto state = host.core.state->lock();
    EXPECT_EQ(state->quick_paste_config.list_limit, 50);
    EXPECT_EQ(state->quick_paste_side_button, MouseSideButton::X2);
    EXPECT_EQ(state->global_hotkeys.hotkey_quick_paste, "Alt+Shift+A");
    EXPECT_FALSE(state->hotkey_bindings.empty());  // the hotkeys were applied again
}

TEST(SettingsFormUpdate, QuickPasteUpdatesTheHotkeysOfAnExistingGlobalConfig) {
    SettingsTestHost host;
    write_test_file(host.config_file("GlobalConfig.json"),
                    R"({"HotkeyShowClipboard": "Ctrl+Oem3", "UiLanguage": "zh-CN", "Other": 5})");
    ASSERT_TRUE(update_settings_form(
        host.core, request("quickPaste",
                           {{"HotkeySuperMenu", "ctrl+F9"}, {"HotkeyClipToggle", "alt+ctrl+C"}})));
    const Json global = read_json_file(host.config_file("GlobalConfig.json"));
    EXPECT_EQ(global["HotkeyShowClipboard"], "Ctrl+Alt+C");
    EXPECT_EQ(global["HotkeySuperMenu"], "Ctrl+F9");
    EXPECT_EQ(global["HotkeyQuickPaste"], "Alt+Oem3");
    EXPECT_EQ(global["HotkeyFavorToggle"], "Ctrl+Shift+Oem3");
    EXPECT_EQ(global["UiLanguage"], "zh-CN");
    EXPECT_EQ(global["Other"], 5);
    EXPECT_EQ(files_in(host.configs()),
              (std::set<std::string>{"GlobalConfig.json", "GlobalHotkeys.json",
                                     "QuickPasteConfig.json"}));
}

TEST(SettingsFormUpdate, TriggerReportsChangedHotkeysAndAnnouncesBothChanges) {
    SettingsTestHost host;
    const auto reply = update_settings_form(
        host.core, request("hotkeys", {{"HotkeyClipToggle", "ctrl+shift+F2"}}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["configId"], "trigger");
    bool reported = false;
    for (const Json& message : (*reply)["messages"]) {
        reported = reported || message["fieldKey"] == "HotkeyClipToggle";
    }
    EXPECT_TRUE(reported) << (*reply)["messages"].dump();
    EXPECT_EQ(host.core.state->lock()->global_hotkeys.hotkey_show_clipboard, "Ctrl+Shift+F2");
    EXPECT_EQ(host.take_event_names(),
              (std::vector<std::string>{"clipConfigChanged", "nativeSettingsChanged"}));
    EXPECT_TRUE(std::filesystem::exists(host.config_file("ClipConfig.json")));
}

TEST(SettingsFormUpdate, TriggerWithALanguagePutsBothEntriesIntoGlobalConfig) {
    SettingsTestHost host;
    write_test_file(host.config_file("GlobalConfig.json"), R"({"Other": 1})");
    ASSERT_TRUE(update_settings_form(
        host.core,
        request("trigger", {{"HotkeyFavorToggle", "ctrl+alt+F"}, {"uiLanguage", "English"}})));
    const Json global = read_json_file(host.config_file("GlobalConfig.json"));
    EXPECT_EQ(global["HotkeyFavorToggle"], "Ctrl+Alt+F");
    EXPECT_EQ(global["UiLanguage"], "en");
    EXPECT_EQ(global["Other"], 1);
    EXPECT_EQ(read_json_file(host.config_file("ClipConfig.json"))["uiLanguage"], "en");
}

TEST(SettingsFormUpdate, TriggerWithAFailingGlobalConfigKeepsEveryFileAndRecord) {
    SettingsTestHost host;
    write_test_file(host.config_file("GlobalConfig.json"), "[1]");
    write_test_file(host.config_file("QuickPasteConfig.json"), R"({"ListLimit": 30})");
    QuickPasteConfig quick_paste_before;
    GlobalHotkeys hotkeys_before;
    ClipConfigDto clip_before;
    {
        auto state = host.core.state->lock();
        quick_paste_before = state->quick_paste_config;
        hotkeys_before = state->global_hotkeys;
        clip_before = state->clip_config;
    }
    const auto reply = update_settings_form(
        host.core,
        request("trigger",
                {{"ListLimit", 10}, {"HotkeySuperMenu", "ctrl+F9"}, {"showCopyMessage", true}}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(read_test_file(host.config_file("QuickPasteConfig.json")), R"({"ListLimit": 30})");
    EXPECT_EQ(read_test_file(host.config_file("GlobalConfig.json")), "[1]");
    EXPECT_FALSE(std::filesystem::exists(host.config_file("GlobalHotkeys.json")));
    EXPECT_FALSE(std::filesystem::exists(host.config_file("ClipConfig.json")));
    auto state = host.core.state->lock();
    EXPECT_EQ(state->quick_paste_config, quick_paste_before);
    EXPECT_EQ(state->global_hotkeys, hotkeys_before);
    EXPECT_EQ(state->clip_config, clip_before);
    EXPECT_TRUE(state->hotkey_bindings.empty());
    EXPECT_TRUE(drain_host_events(*state).empty());
}

// --- Clip ---

TEST(SettingsFormUpdate, ClipWithoutACategoryListKeepsTheCategories) {
    SettingsTestHost host;
    const std::vector<ClipFilterItemDto> before = host.core.state->lock()->clip_filter_items;
    ASSERT_TRUE(update_settings_form(
        host.core, request("clip", {{"FilterItems", 7}, {"showCopyMessage", true}})));
    EXPECT_EQ(files_in(host.configs()), std::set<std::string>{"ClipConfig.json"});
    EXPECT_EQ(host.core.state->lock()->clip_filter_items, before);
    EXPECT_TRUE(host.core.state->lock()->clip_config.show_copy_message);
    EXPECT_EQ(host.take_event_names(),
              (std::vector<std::string>{"clipConfigChanged", "nativeSettingsChanged"}));
}

TEST(SettingsFormUpdate, ClipCategoryValueIsAListOrTheEditorsText) {
    // A value that is neither a list nor the category editor's text holding one is passed over;
    // a text is read as JSON, and a blank text, a text that is not JSON, or JSON that holds no
    // list stands for the default list.
    const std::vector<std::string> default_types = {"all",   "text", "richtext",
                                                    "image", "file", "url"};
    const std::pair<Json, bool> cases[] = {
        {Json(), false},
        {Json(true), false},
        {Json(12.5), false},
        {Json{{"type", "text"}}, false},
        {Json(""), true},
        {Json("  "), true},
        {Json("[not json"), true},
        {Json("{\"type\": \"text\"}"), true},
        {Json("\"[]\""), true},
        {Json::array(), true},
        {Json::array({1, "x"}), true},
    };
    for (const auto& [value, replaced] : cases) {
        SettingsTestHost host;
        const ClipFilterItemDto own{"own", "Mine", "text", 2, 0, ""};
        host.core.state->lock()->clip_filter_items = {own};
        ASSERT_TRUE(update_settings_form(host.core, request("clip", {{"FilterItems", value}})))
            << value.dump();
        const std::vector<ClipFilterItemDto> items = host.core.state->lock()->clip_filter_items;
        EXPECT_EQ(std::filesystem::exists(host.config_file("ClipFilterConfig.json")), replaced)
            << value.dump();
        if (!replaced) {
            EXPECT_EQ(items, std::vector<ClipFilterItemDto>{own}) << value.dump();
            continue;
        }
        std::vector<std::string> types;
        for (const ClipFilterItemDto& item : items) {
            types.push_back(item.type);
        }
        EXPECT_EQ(types, default_types) << value.dump();
        EXPECT_EQ(read_json_file(host.config_file("ClipFilterConfig.json"))["FilterItems"].size(),
                  default_types.size())
            << value.dump();
    }
}

TEST(SettingsFormUpdate, ClipStoresTheCategoryEditorsList) {
    SettingsTestHost host;
    write_test_file(host.config_file("ClipFilterConfig.json"), R"({"FilterItems": [], "Keep": 1})");
    const char* saved = R"([{"id": "a1", "displayName": "Pics", "type": "image"},
                           {"Id": "b2", "Type": "TEXT"}])";
    ASSERT_TRUE(update_settings_form(host.core, request("clip", {{"FilterItems", saved}})));
    const std::vector<ClipFilterItemDto> items = host.core.state->lock()->clip_filter_items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "a1");
    EXPECT_EQ(items[0].item_type, 4);
    EXPECT_EQ(items[1].type, "text");
    const Json file = read_json_file(host.config_file("ClipFilterConfig.json"));
    EXPECT_EQ(file["FilterItems"].size(), 2u);
    EXPECT_EQ(file["FilterItems"][0]["displayName"], "Pics");
    EXPECT_EQ(file["LinkCategoryAdded"], true);
    EXPECT_EQ(file["Keep"], 1);
}

TEST(SettingsFormUpdate, ClipCategoryMembersAreReadByTheirKeyRules) {
    SettingsTestHost host;
    const Json list = Json::parse(R"([
        {"itemType": "64"},
        {"ItemType": " 64", "Id": "b"},
        {"id": 5, "Id": "x", "type": "image"},
        {"itemType": 4294967298, "displayName": " Two "},
        {"type": "STAR"}])");
    ASSERT_TRUE(update_settings_form(host.core, request("clip", {{"FilterItems", list}})));
    const std::vector<ClipFilterItemDto> items = host.core.state->lock()->clip_filter_items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].type, "richtext");  // a text holding a decimal integer
    EXPECT_EQ(items[0].item_type, 64);
    EXPECT_EQ(items[1].type, "all");  // a blank in the text makes it 0
    EXPECT_EQ(items[1].id, "b");
    EXPECT_EQ(items[2].type, "image");
    EXPECT_NE(items[2].id, "x");  // a camelCase id that is no text does not fall back
    EXPECT_EQ(items[2].id.size(), 32u);
    EXPECT_EQ(items[3].item_type, 2);  // the low 32 bits
    EXPECT_EQ(items[3].display_name, "Two");
}

// --- Global ---

TEST(SettingsFormUpdate, GlobalSyncsStartupEvenWhenUnchangedAndAsksNothing) {
    SettingsTestHost host;
    Recorder recorder;
    recorder.install(host.fakes);
    const auto reply =
        update_settings_form(host.core, request("global", {{"UiThemeMode", "Dark"}}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(recorder.startup_registrations, std::vector<bool>{true});
    EXPECT_TRUE(recorder.admin_changes.empty());
    EXPECT_TRUE(recorder.restart_handoffs.empty());
    EXPECT_EQ(read_json_file(host.config_file("GlobalConfig.json"))["UiThemeMode"], "Dark");
    EXPECT_EQ(read_json_file(host.config_file("ClipConfig.json"))["uiThemeMode"], "dark");
    auto state = host.core.state->lock();
    EXPECT_EQ(state->clip_config.ui_theme_mode, "dark");
    EXPECT_EQ(state->global_config.app.ui_theme_mode, "Dark");
    std::vector<std::string> names;
    for (const HostEvent& event : drain_host_events(*state)) {
        names.push_back(event.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"clipConfigChanged", "nativeSettingsChanged"}));
}

TEST(SettingsFormUpdate, AdministratorModeChangeMayRestart) {
    struct Case {
        int answer;
        std::vector<bool> handoffs;
    };
    for (const Case& c : {Case{2, {}}, Case{1, {true}}, Case{0, {false}}}) {
        SettingsTestHost host;
        Recorder recorder;
        recorder.admin_answer = c.answer;
        recorder.install(host.fakes);
        host.core.state->lock()->main_window = 42;
        ASSERT_TRUE(
            update_settings_form(host.core, request("homeGlobal", {{"RunAsAdministrator", true}})));
        ASSERT_EQ(recorder.admin_changes.size(), 1u);
        EXPECT_EQ(recorder.admin_changes[0], std::make_tuple(false, true, std::uint64_t{42}));
        EXPECT_EQ(recorder.restart_handoffs, c.handoffs) << c.answer;
        EXPECT_TRUE(host.core.state->lock()->global_config.app.run_as_administrator);
    }
}

TEST(SettingsFormUpdate, GlobalWithAFailingClipConfigChangesNothing) {
    SettingsTestHost host;
    Recorder recorder;
    recorder.install(host.fakes);
    write_test_file(host.config_file("ClipConfig.json"), "[]");
    write_test_file(host.config_file("GlobalConfig.json"), R"({"UiThemeMode": "Auto"})");
    ASSERT_FALSE(update_settings_form(
        host.core, request("global", {{"UiThemeMode", "Dark"}, {"LaunchAtStartup", false}})));
    EXPECT_EQ(read_test_file(host.config_file("GlobalConfig.json")), R"({"UiThemeMode": "Auto"})");
    EXPECT_EQ(host.core.state->lock()->global_config.app, GlobalAppConfig{});
    EXPECT_TRUE(recorder.startup_registrations.empty());
    EXPECT_TRUE(host.take_events().empty());
}

// --- Data location ---

struct DataLocationHost {
    explicit DataLocationHost(DialogAnswer answer) : boxes(answer) {
        recorder.install(host.fakes);
        // The host holds the boxes without owning them: they live as long as this fixture.
        test::replace_service(host.core, &HostServices::message_boxes,
                              std::shared_ptr<MessageBoxes>(std::shared_ptr<void>(), &boxes));
        host.desktop.set_environment_variable("STOWLARK_VEYRO_ALLOW_DIALOGS", "1");
        auto state = host.core.state->lock();
        state->data_location.default_root = host.folder / "default";
        state->main_window = 9;
    }
    Json move_request() const {
        return request("dataLocation", {{"dataFolder", (host.folder / "elsewhere").string()}});
    }

    SettingsTestHost host;
    test::FakeMessageBoxes boxes;
    Recorder recorder;
};

TEST(SettingsFormUpdate, CancelledDataLocationChangeIsTheOnlyMessage) {
    DataLocationHost setup(DialogAnswer::No);
    const auto reply = update_settings_form(setup.host.core, setup.move_request());
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"], Json::parse(R"([{"level": "info",
        "text": "Data location change canceled.", "fieldKey": "dataFolder"}])"));
    EXPECT_EQ(setup.boxes.owners(), std::vector<std::uint64_t>{9});
    EXPECT_TRUE(setup.host.take_events().empty());
    EXPECT_FALSE(std::filesystem::exists(setup.host.folder / "default" / kDataRootFileName));
}

TEST(SettingsFormUpdate, DataLocationMessagesFollowTheUiLanguage) {
    DataLocationHost setup(DialogAnswer::No);
    setup.host.desktop.set_ui_language("zh-CN");
    auto reply = update_settings_form(setup.host.core, setup.move_request());
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"][0]["text"], "已取消数据位置更改。");

    ScopedUiLanguage english(UiLanguageCode::English);
    reply = update_settings_form(setup.host.core, request("dataLocation", Json::object()));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"][0]["text"], "Data location unchanged.");
}

TEST(SettingsFormUpdate, ConfirmedDataLocationChangeRestarts) {
    DataLocationHost setup(DialogAnswer::Yes);
    const auto reply = update_settings_form(setup.host.core, setup.move_request());
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"][0]["text"],
              "Data location saved; restarting. Existing data is kept in its current folder.");
    EXPECT_EQ(setup.recorder.restart_handoffs, std::vector<bool>{false});
    EXPECT_TRUE(std::filesystem::exists(setup.host.folder / "default" / kDataRootFileName));
    EXPECT_TRUE(setup.host.take_events().empty());
}

TEST(SettingsFormUpdate, InvalidDataLocationValueIsAnError) {
    DataLocationHost setup(DialogAnswer::Yes);
    const auto reply =
        update_settings_form(setup.host.core, request("dataLocation", {{"dataFolder", 5}}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), OperationError::failed("数据文件夹必须是路径文本。"));
}

// --- Threads ---

TEST(SettingsFormUpdateThreads, ReadersNeverSeeHalfOfATriggerUpdate) {
    SettingsTestHost host;
    constexpr int kRounds = 25;
    auto writer = [&](bool on) {
        const Json values = {{"ListLimit", on ? 10 : 20},
                             {"HotkeySuperMenu", on ? "ctrl+F10" : "ctrl+F11"},
                             {"showCopyMessage", on}};
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_TRUE(update_settings_form(host.core, request("trigger", values)));
        }
    };
    const int torn = test::count_torn_reads(writer, [&] {
        auto state = host.core.state->lock();
        const bool a = state->quick_paste_config.list_limit == 10;
        const bool b = state->global_hotkeys.hotkey_super_menu == "Ctrl+F10";
        const bool c = state->clip_config.show_copy_message;
        return a != b || b != c;
    });
    EXPECT_EQ(torn, 0);

    // The files agree with the live records after the last update.
    const Json quick_paste = read_json_file(host.config_file("QuickPasteConfig.json"));
    const Json hotkeys = read_json_file(host.config_file("GlobalHotkeys.json"));
    const Json clip = read_json_file(host.config_file("ClipConfig.json"));
    auto state = host.core.state->lock();
    EXPECT_EQ(quick_paste["ListLimit"], state->quick_paste_config.list_limit);
    EXPECT_EQ(hotkeys["HotkeySuperMenu"], state->global_hotkeys.hotkey_super_menu);
    EXPECT_EQ(clip["showCopyMessage"], state->clip_config.show_copy_message);
}

}  // namespace
}  // namespace qm
