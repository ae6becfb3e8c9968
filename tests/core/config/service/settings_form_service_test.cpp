/*
 * Drives the settings form service against a temporary host and checks what a request leaves
 * behind: the reply, the files in the configuration folder, the live records and the queued
 * events. A request names a form id and may carry values; an accepted update writes its files,
 * makes the records live, calls the host services it needs and queues its announcements, while a
 * refused one must leave files and records as they were. Recorder stands in for the services and
 * keeps their calls, so it has to be installed before the update whose calls a test wants to see.
 * The store helpers add clips for the tests of the history limit, and the last test runs updates
 * against concurrent readers.
 */
#include "core/config/service/settings_form_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config/config_defaults.h"
#include "core/config/data_location_change.h"
#include "core/config/forms/setting_ranges.h"
#include "core/config/forms/settings_form_schema.h"
#include "core/config/records/quick_paste_config.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/store/store_connection.h"
#include "core/util/time.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/support/fake_message_boxes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/setting_record_forms.h"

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
    // Old flag, new flag and the window passed as owner, in call order.
    std::vector<std::tuple<bool, bool, std::uint64_t>> admin_changes;
    // One entry per restart handoff, holding the flag it was started with. An empty list therefore
    // means that no restart was begun, which is different from a single false.
    std::vector<bool> restart_handoffs;
    // What the administrator double answers. With 2 the update starts no handoff, with 1 it starts
    // one with true, and with 0 one with false; AdministratorModeChangeMayRestart goes through the
    // three.
    int admin_answer = 2;

    // The doubles keep this object's address, so it must stay in place while updates run on the
    // host. They read admin_answer when called, not now, so it may be set before or after this
    // call. Installing also makes start at sign-in and administrator mode available: without it
    // the forms mark both unavailable and refuse to change them.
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

// Null values leave the member out altogether, which is the request of a form sent without values.
// An empty object is not null and is still sent as "values": {}.
Json request(std::string_view id, Json values = Json()) {
    Json r = Json::object();
    r["configId"] = id;
    if (!values.is_null()) {
        r["values"] = std::move(values);
    }
    return r;
}

// Lists the direct entries by name, sorted by the set, so that a comparison also catches a file
// nobody expected. The folder has to exist: directory_iterator throws otherwise.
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
        {Json::array(), OperationError::invalid_params("configId is required.")},
        {Json::object(), OperationError::invalid_params("configId is required.")},
        {Json{{"configId", 3}}, OperationError::invalid_params("configId is required.")},
        {Json{{"configId", " \t "}}, OperationError::invalid_params("configId is required.")},
        {Json{{"configId", "nope"}}, OperationError::not_found("Unknown config id: nope")},
    };
    // A request that is no object, an absent id, an id that is no text and a blank id share one
    // error. An id that is present but unknown gets a different one, which repeats the text that
    // was sent.
    for (const auto& [req, error] : failures) {
        const auto id = resolve_form_config_id(req);
        ASSERT_FALSE(id) << req.dump();
        EXPECT_EQ(id.error(), error);
    }
    const std::pair<std::string_view, std::string_view> resolved[] = {
        {" Menu.Global ", "menu_global"}, {"HOTKEYS", "trigger"},           {"menu", "menu_global"},
        {"quickpaste", "quickPaste"},     {"datalocation", "dataLocation"},
    };
    // The id is matched without its surrounding blanks and without regard to case, and aliases
    // lead to the form's own spelling: " Menu.Global " becomes menu_global and HOTKEYS becomes
    // trigger. Later steps and replies use the resolved spelling, so a new alias belongs in this
    // table.
    for (const auto& [text, id] : resolved) {
        EXPECT_EQ(resolve_form_config_id(Json{{"configId", text}}), std::string(id)) << text;
    }
}

TEST(SettingsFormUpdate, UnknownIdWritesNothing) {
    // The id is settled before any value is looked at, so the member x, which belongs to no form,
    // does not show up in the error.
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
    // The size is set in memory and no file is written, so the form can only have it from the live
    // record. The request uses the alias menu.favor, while the expected form is built for
    // menu_global.
    host.core.state->lock()->global_config.menu.menu_font_size = 17;
    for (const UiLanguageCode code : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        ScopedUiLanguage language(code);
        const auto form = get_settings_form(host.core, Json{{"configId", "menu.favor"}});
        ASSERT_TRUE(form) << form.error().message;
        // The lock is taken after the form was fetched, so the call runs without it, and then held
        // while the expected form is built from the same records.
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
    // The folder comes from this small file under the default root, not from a record in the
    // state. The test never creates /data/elsewhere: the form shows the configured text.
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
    // The broken file concerns the data location form alone. The clip form on the same host must
    // still open, so a failure to read the root must not be raised for forms that do not show it.
    EXPECT_FALSE(get_settings_form(host.core, Json{{"configId", "dataLocation"}}));
    EXPECT_TRUE(get_settings_form(host.core, Json{{"configId", "clip"}}));
}

// --- Simple records ---

TEST(SettingsFormUpdate, PanelWithoutValuesRewritesItsFileAndAnnounces) {
    SettingsTestHost host;
    Recorder recorder;
    recorder.install(host.fakes);
    // Even without values the current record is written out, which creates PanelConfig.json with
    // the default style. The save also counts as a change: there is one surface request and one
    // event, and the event carries the form id and nothing else.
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
    // The three ids write different records, and each value is one that the record does not know.
    // The host is shared by the cases, so the checks after the loop would show a trace left by any
    // of them.
    for (const auto& [id, values] : cases) {
        EXPECT_FALSE(update_settings_form(host.core, request(id, values))) << id;
    }
    EXPECT_TRUE(files_in(host.configs()).empty());
    EXPECT_EQ(host.core.state->lock()->global_config, GlobalConfigSet{});
    EXPECT_TRUE(host.take_events().empty());
    EXPECT_TRUE(recorder.surface_requests.empty());
}

// --- Numeric ranges ---

// Every record a form writes, to see that a refused update changed none of them.
struct WrittenRecords {
    // The comparison is generated from the members, so a record added here is covered by the
    // refusal tests without further work.
    ClipConfigDto clip;
    QuickPasteConfig quick_paste;
    GlobalConfigSet global;
    bool operator==(const WrittenRecords&) const = default;
};

WrittenRecords written_records(const SettingsTestHost& host) {
    // The three copies are made under one lock and therefore belong to the same moment.
    auto state = host.core.state->lock();
    return {state->clip_config, state->quick_paste_config, state->global_config};
}

std::string bound(double value) {
    // The cast drops the decimals that to_string would print for a double: 5.0 gives "5" and not
    // "5.000000", as the refusal text has it.
    return std::to_string(static_cast<std::int64_t>(value));
}

// Every bound of the table is integral: the forms send integers.
Json integer(double value) {
    // The JSON number must be of the integer kind. Passing the double on would make it 5.0, which
    // a whole-number setting refuses even though the value is right.
    return Json(static_cast<std::int64_t>(value));
}

TEST(SettingsFormUpdate, NumbersOutsideTheirRangeAreRefusedAndChangeNothing) {
    ScopedUiLanguage english(UiLanguageCode::English);
    // The table drives the test, so a new numeric setting is covered as soon as it has a row. Two
    // of the values test narrowing: 4294967301 is 4294967296 + 5, so its low 32 bits are 5, and
    // -4294967296 + 10 leaves 10. Cut to 32 bits before the range check, they could pass for valid
    // settings.
    for (const NumericSettingRange& range : numeric_setting_ranges()) {
        const std::string key(range.key);
        // Below and above the range, numbers whose low 32 bits would land inside it, and the
        // camelCase spelling the clip members are also read under.
        std::vector<Json> outside = {
            integer(range.min - 1), integer(range.max + 1), Json(std::uint64_t{4294967301}),
            Json(std::int64_t{3000000000}), Json(std::int64_t{-4294967296} + 10)};
        // A fraction is tried just where the setting accepts fractions. A whole-number setting
        // would refuse it with its own reason, not with the range message compared below.
        if (!range.whole) {
            outside.push_back(Json(range.max + 0.5));
        }
        for (const Json& value : outside) {
            SCOPED_TRACE(key + " = " + value.dump());
            // A new host for each value: if one refused number did slip into a record, it could
            // not be taken for the starting state of the next.
            SettingsTestHost host;
            const WrittenRecords before = written_records(host);
            const auto reply = update_settings_form(
                host.core, request(test::form_id_of(range.record), {{key, value}}));
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, std::string(range.label.en) + " must be between " +
                                                 bound(range.min) + " and " + bound(range.max) +
                                                 ".");
            EXPECT_TRUE(written_records(host) == before);
            EXPECT_TRUE(files_in(host.configs()).empty());
            EXPECT_TRUE(host.take_events().empty());
        }
        // Both bounds belong to the range. With a range from 1 to 100, 0 and 101 are refused above
        // while 1 and 100 are stored here.
        for (const double inside : {range.min, range.max}) {
            SCOPED_TRACE(key + " = " + bound(inside));
            SettingsTestHost host;
            const auto reply = update_settings_form(
                host.core, request(test::form_id_of(range.record), {{key, integer(inside)}}));
            EXPECT_TRUE(reply) << reply.error().message;
        }
    }
}

TEST(SettingsFormUpdate, NumbersOfTheWrongTypeAreRefusedWithTheirReason) {
    // A writer skips a value that is no number of its kind; taken without a word, the reply
    // would say it was stored.
    for (const bool english : {true, false}) {
        ScopedUiLanguage language(english ? UiLanguageCode::English : UiLanguageCode::Chinese);
        for (const NumericSettingRange& range : numeric_setting_ranges()) {
            const std::string key(range.key);
            const std::string label(english ? range.label.en : range.label.zh);
            const std::string no_number = label + (english ? " must be a number." : "必须是数字。");
            const std::string no_whole =
                label + (english ? " must be a whole number." : "必须是整数。");
            // Text is not converted, even when it spells a number within the range, and neither
            // null, true nor a list with one number counts as a number. The null sits inside the
            // values object, so it is sent as a member and is not the absent "values" of
            // request().
            std::vector<std::pair<Json, std::string>> refused = {
                {Json(std::to_string(static_cast<std::int64_t>(range.min))), no_number},
                {Json(), no_number},
                {Json(true), no_number},
                {Json::array({range.min}), no_number},
            };
            if (range.whole) {
                // What counts is the kind of the JSON number, not its value. With a lower bound of
                // 5, both 5.7 and 5.0 are refused, the second although nothing would be lost by
                // storing it as 5.
                refused.emplace_back(Json(range.min + 0.7), no_whole);
                refused.emplace_back(Json(range.min * 1.0), no_whole);
            }
            for (const auto& [value, reason] : refused) {
                SCOPED_TRACE(key + " = " + value.dump());
                SettingsTestHost host;
                // The records are compared as well as the folder, since a refused value could
                // change memory without reaching a file.
                const WrittenRecords before = written_records(host);
                const auto reply = update_settings_form(
                    host.core, request(test::form_id_of(range.record), {{key, value}}));
                ASSERT_FALSE(reply);
                EXPECT_EQ(reply.error().message, reason);
                EXPECT_TRUE(written_records(host) == before);
                EXPECT_TRUE(files_in(host.configs()).empty());
            }
        }
    }
    // A fraction inside the range of a setting its record keeps as a fraction is stored.
    SettingsTestHost host;
    ASSERT_TRUE(update_settings_form(host.core, request("menu_global", {{"MenuFontSize", 13.5}})));
    EXPECT_EQ(host.core.state->lock()->global_config.menu.menu_font_size, 13.5);
}

TEST(SettingsFormUpdate, RangesHoldForEveryFormThatWritesTheRecord) {
    ScopedUiLanguage chinese(UiLanguageCode::Chinese);
    // The trigger form writes the clip and quick-paste records too; camelCase names the same
    // setting; the refusal follows the UI language.
    const std::pair<std::string_view, Json> cases[] = {
        {"trigger", Json{{"maxItemSize", std::uint64_t{4294967301}}}},
        {"trigger", Json{{"ListLimit", 500}}},
        {"clip", Json{{"defaultPasteDelay", 1000000000}}},
        {"homeGlobal", Json{{"WindowBackgroundBlend", 101}}},
    };
    // The first value wraps to 5 in 32 bits, so it shows that the camelCase spelling meets the
    // same check on the full number. The label and bounds differ from case to case, so the test
    // looks for the part of the Chinese wording they share.
    for (const auto& [id, values] : cases) {
        SCOPED_TRACE(std::string(id) + " " + values.dump());
        SettingsTestHost host;
        const WrittenRecords before = written_records(host);
        const auto reply = update_settings_form(host.core, request(id, values));
        ASSERT_FALSE(reply);
        EXPECT_NE(reply.error().message.find("必须在 "), std::string::npos)
            << reply.error().message;
        EXPECT_TRUE(written_records(host) == before);
        EXPECT_TRUE(files_in(host.configs()).empty());
    }
    // A form that does not write the record reads no such member: it is refused as one, not by
    // the range, and changes nothing either.
    SettingsTestHost host;
    // For the clip form, 0 would be a matter of range. The panel form has no such member, so the
    // error is about the name, and it is an error and not a silently ignored value.
    const auto other = update_settings_form(host.core, request("panel", {{"MaxItemSize", 0}}));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(),
              OperationError::invalid_params("MaxItemSize 不是 panel 的设置项，设置未保存。"));
    EXPECT_TRUE(files_in(host.configs()).empty());
}

TEST(SettingsFormUpdate, AnUnreadableShortcutIsRefusedAndKeepsTheOldOne) {
    ScopedUiLanguage english(UiLanguageCode::English);
    // Both forms carry the four shortcuts and must refuse alike. The message repeats the text as
    // it was typed, so the user can see which shortcut was meant.
    for (const char* id : {"trigger", "quickPaste"}) {
        for (const char* key :
             {"HotkeyQuickPaste", "HotkeyClipToggle", "HotkeyFavorToggle", "HotkeySuperMenu"}) {
            SCOPED_TRACE(std::string(id) + " " + key);
            SettingsTestHost host;
            const GlobalHotkeys before = host.core.state->lock()->global_hotkeys;
            const auto reply =
                update_settings_form(host.core, request(id, {{key, "Ctrl+Nonsense+"}}));
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message,
                      "\"Ctrl+Nonsense+\" is not a valid shortcut; the shortcut was not changed.");
            EXPECT_EQ(host.core.state->lock()->global_hotkeys, before);
            EXPECT_TRUE(files_in(host.configs()).empty());
        }
    }
    // A blank text still turns the shortcut off.
    SettingsTestHost host;
    // Blank and unreadable are different cases: two spaces are accepted and stored as an empty
    // text, while a text with unknown key names is refused above.
    ASSERT_TRUE(update_settings_form(host.core, request("trigger", {{"HotkeySuperMenu", "  "}})));
    EXPECT_EQ(host.core.state->lock()->global_hotkeys.hotkey_super_menu, "");
}

// A store file holding `unpinned` clips and two pinned ones, created one second apart: made
// once, and copied for each host that needs it.
const std::filesystem::path& filled_store_file(int unpinned) {
    static test::TempFolder folder;
    static std::map<int, std::filesystem::path> files;
    // try_emplace adds the path only for a count not seen before, and `made` tells which case it
    // was. A second call with 30 returns the stored path at once. References into a std::map stay
    // valid when more entries are added, so callers may keep the result.
    auto [entry, made] = files.try_emplace(unpinned, folder.path() / std::to_string(unpinned));
    if (!made) {
        return entry->second;
    }
    std::filesystem::create_directories(entry->second);
    auto store = open_store_connection(entry->second / "userdata.db");
    // EXPECT is used because a function that returns a value cannot contain a fatal assertion.
    EXPECT_TRUE(store) << display_core_error(store.error());
    std::vector<ClipRecord> clips;
    for (int i = 0; i < unpinned + 2; ++i) {
        ClipRecord clip = new_text_clip("clip " + std::to_string(i), std::string("p"));
        // For 12 unpinned clips the loop makes 14. Numbers 0 and 1 are pinned and also the oldest,
        // so a cleanup that went by age and forgot the pins would take them first. The distinct
        // times make it certain which clips are the newest.
        clip.create_time = from_unix_millis(1700000000000 + i * 1000);
        clip.is_top = i < 2;
        clips.push_back(std::move(clip));
    }
    EXPECT_TRUE(insert_clip_item_rows(*store, clips));
    return entry->second;
}

void fill_store(SettingsTestHost& host, int unpinned) {
    const std::filesystem::path root = host.core.layout->root;
    // The copy must be complete before the connection is opened on it. Each host gets its own
    // file, so clips removed in one test are still there in the shared original.
    std::filesystem::copy(filled_store_file(unpinned), root,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    auto store = open_store_connection(root / "userdata.db");
    ASSERT_TRUE(store) << display_core_error(store.error());
    // Replaces the store the host has, so this has to run before the update that is meant to see
    // the clips.
    host.core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*store));
}

std::int64_t stored_count(SettingsTestHost& host, bool pinned) {
    auto counts = count_clip_items_by_pin(*host.core.store->lock());
    EXPECT_TRUE(counts);
    // A failed count gives -1, which no real count can equal, so the comparison in the caller
    // fails too.
    return counts ? (pinned ? counts->pinned : counts->unpinned) : -1;
}

TEST(SettingsFormUpdate, NoSettingWriteRemovesClipsWithoutSayingHowMany) {
    // Over every numeric setting, values inside, at and outside its range: a write either
    // removes no clip or is the history limit lowered below the unpinned count, and then its
    // reply says exactly how many went. Pinned clips never go.
    constexpr int kUnpinned = 30;
    for (const NumericSettingRange& range : numeric_setting_ranges()) {
        // Rounded down so that integer() has nothing to cut off: a range from 1 to 10 has its
        // middle at 5.5 and is tested with 5.
        const double mid = std::floor((range.min + range.max) / 2);
        for (const Json& value :
             {integer(range.min), integer(range.max), integer(mid), integer(range.min + 1),
              integer(range.min - 1), integer(range.max + 1), Json(std::uint64_t{4294967301}),
              Json(std::int64_t{3000000000}), Json(kUnpinned - 5), Json(kUnpinned)}) {
            const std::string key(range.key);
            SCOPED_TRACE(key + " = " + value.dump());
            SettingsTestHost host;
            ASSERT_NO_FATAL_FAILURE(fill_store(host, kUnpinned));
            const auto reply = update_settings_form(
                host.core, request(test::form_id_of(range.record), {{key, value}}));
            // The store is asked, not the reply, because the claim under test is that the reply
            // tells the truth about the store.
            const std::int64_t removed = kUnpinned - stored_count(host, false);
            EXPECT_EQ(stored_count(host, true), 2);
            // A refused write lowers nothing, and value is read as a number only after the reply
            // and the key have been checked. Of the values near the count, 25 is below 30 and
            // removes 5 clips, while 30 equals the count and must remove none.
            const bool lowers_the_history =
                reply && key == "MaxItemSize" && value.get<double>() < kUnpinned;
            if (!lowers_the_history) {
                EXPECT_EQ(removed, 0);
                continue;
            }
            EXPECT_EQ(removed, kUnpinned - value.get<std::int64_t>());
            // The fallback -1 separates a reply without the member from one that reports 0.
            EXPECT_EQ(reply->value("removedItemCount", std::int64_t{-1}), removed);
        }
    }
}

TEST(SettingsFormUpdate, ALoweredHistoryLimitSaysWhatItRemoved) {
    ScopedUiLanguage english(UiLanguageCode::English);
    SettingsTestHost host;
    // There are 12 unpinned clips and 2 pinned ones, and the limit counts the unpinned alone: 12 -
    // 5 = 7 go. Had the pinned clips been counted, the number would be 9.
    ASSERT_NO_FATAL_FAILURE(fill_store(host, 12));
    const auto reply = update_settings_form(host.core, request("clip", {{"MaxItemSize", 5}}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["removedItemCount"], 7);
    EXPECT_EQ((*reply)["messages"],
              Json::array({{{"level", "info"},
                            {"text", "Removed 7 unpinned history items beyond the new limit."},
                            {"fieldKey", "MaxItemSize"}}}));
    // The newest five unpinned clips stay.
    EXPECT_EQ(stored_count(host, false), 5);
    // A raised limit removes nothing and says so.
    const auto raised = update_settings_form(host.core, request("clip", {{"MaxItemSize", 50}}));
    ASSERT_TRUE(raised) << raised.error().message;
    // The member is there with 0 when nothing was removed, so a reader of the reply need not treat
    // its absence as a case of its own. The message list stays empty.
    EXPECT_EQ((*raised)["removedItemCount"], 0);
    EXPECT_EQ((*raised)["messages"], Json::array());
}

TEST(SettingsFormUpdate, TextActionWritesNothingAndQueuesNothing) {
    SettingsTestHost host;
    // Unlike the panel form, which refuses a member it does not know, this form accepts any values
    // here and stores none: the reply succeeds and carries the id.
    const auto reply = update_settings_form(host.core, request("textAction", {{"a", 1}}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["configId"], "textAction");
    EXPECT_TRUE(files_in(host.configs()).empty());
    EXPECT_TRUE(host.take_events().empty());
}

TEST(SettingsFormUpdate, UserSettingsReachTheFolderHistoryTracker) {
    SettingsTestHost host;
    ASSERT_TRUE(update_settings_form(
        host.core, request("user", {{"SaveReOpenHistory", false}, {"ReOpenHistoryLimit", 1500}})));
    const Json file = read_json_file(host.config_file("UserConfig.json"));
    EXPECT_EQ(file["SaveReOpenHistory"], false);
    EXPECT_EQ(file["ReOpenHistoryLimit"], 1500);
    auto state = host.core.state->lock();
    EXPECT_FALSE(state->global_config.user.save_re_open_history);
    EXPECT_EQ(state->global_config.user.re_open_history_limit, 1500);
    // The reopen history has its own flag and limit next to the record. An update that changed
    // global_config.user and the file but not these two would leave the history on the old
    // settings, so the test looks at both places.
    EXPECT_FALSE(state->reopen_history.save_flag->load());
    EXPECT_EQ(state->reopen_history.history_limit->load(), 1500u);
}

TEST(SettingsFormUpdate, MenuGlobalValuesAreSaved) {
    SettingsTestHost host;
    // Mine is a member the program does not know. It must survive the rewrite, which means that
    // the new values are merged into the file's contents and the file is not written from the
    // record alone.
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
    // The text is split at line breaks, each line is trimmed and blank lines are dropped, so "/a\n
    // /b  \n\n/c" gives /a, /b and /c. The live record keeps them as separate lines, and the file
    // holds them joined with \r\n.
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
        host.core, request("quickPaste", {{"ListLimit", 40},
                                          {"MouseWheelTrigger", "x2"},
                                          {"HotkeyQuickPaste", "shift+alt+A"}}));
    ASSERT_TRUE(reply) << reply.error().message;
    // GlobalConfig.json is absent from the list: this form updates that file when it exists, but
    // does not create it.
    EXPECT_EQ(files_in(host.configs()),
              (std::set<std::string>{"GlobalHotkeys.json", "QuickPasteConfig.json"}));
    EXPECT_EQ(read_json_file(host.config_file("QuickPasteConfig.json"))["ListLimit"], 40);
    // Shortcuts are stored in one fixed spelling and order, not as typed: shift+alt+A becomes
    // Alt+Shift+A in the file and in the live record alike.
    EXPECT_EQ(read_json_file(host.config_file("GlobalHotkeys.json"))["HotkeyQuickPaste"],
              "Alt+Shift+A");
    auto state = host.core.state->lock();
    EXPECT_EQ(state->quick_paste_config.list_limit, 40);
    // The side button is live state of its own, worked out from the text x2, and has to follow the
    // record when the form is saved.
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
    // The form's HotkeyClipToggle is kept in this file as HotkeyShowClipboard. The old Ctrl+Oem3
    // is replaced under that name, and alt+ctrl+C is stored as Ctrl+Alt+C.
    EXPECT_EQ(global["HotkeyShowClipboard"], "Ctrl+Alt+C");
    EXPECT_EQ(global["HotkeySuperMenu"], "Ctrl+F9");
    // The request left out these two shortcuts. They come from the live record, so the file ends
    // up with the complete set of four and not just the two that changed. Members that are no
    // shortcuts keep their values.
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
    // The reply may hold messages about other fields, so the test searches the list for one tied
    // to the shortcut and does not fix its length or order.
    bool reported = false;
    for (const Json& message : (*reply)["messages"]) {
        reported = reported || message["fieldKey"] == "HotkeyClipToggle";
    }
    EXPECT_TRUE(reported) << (*reply)["messages"].dump();
    // The form key HotkeyClipToggle fills the record member hotkey_show_clipboard. The order of
    // the two events is fixed as well: the clip announcement comes before the general one.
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
    // The shortcut and the language both go into this file in a single update. If the second were
    // based on the contents read before the first, one of them would be lost, so both are checked
    // together with the foreign member. The word English is stored as en here and in
    // ClipConfig.json.
    const Json global = read_json_file(host.config_file("GlobalConfig.json"));
    EXPECT_EQ(global["HotkeyFavorToggle"], "Ctrl+Alt+F");
    EXPECT_EQ(global["UiLanguage"], "en");
    EXPECT_EQ(global["Other"], 1);
    EXPECT_EQ(read_json_file(host.config_file("ClipConfig.json"))["uiLanguage"], "en");
}

TEST(SettingsFormUpdate, TriggerWithAFailingGlobalConfigKeepsEveryFileAndRecord) {
    SettingsTestHost host;
    // A list is valid JSON but no object to merge settings into, so the write of this file has to
    // fail. The request also changes shortcuts, quick paste and clip settings, so files and
    // records that could succeed by themselves are at stake.
    write_test_file(host.config_file("GlobalConfig.json"), "[1]");
    write_test_file(host.config_file("QuickPasteConfig.json"), R"({"ListLimit": 30})");
    QuickPasteConfig quick_paste_before;
    GlobalHotkeys hotkeys_before;
    ClipConfigDto clip_before;
    {
        // The copies are taken in a block of their own so that the lock is free again when the
        // update runs.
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
    // The raw text is compared, not the parsed value: even rewriting the file with equal contents
    // would change its spacing.
    EXPECT_EQ(read_test_file(host.config_file("QuickPasteConfig.json")), R"({"ListLimit": 30})");
    EXPECT_EQ(read_test_file(host.config_file("GlobalConfig.json")), "[1]");
    EXPECT_FALSE(std::filesystem::exists(host.config_file("GlobalHotkeys.json")));
    EXPECT_FALSE(std::filesystem::exists(host.config_file("ClipConfig.json")));
    auto state = host.core.state->lock();
    EXPECT_EQ(state->quick_paste_config, quick_paste_before);
    EXPECT_EQ(state->global_hotkeys, hotkeys_before);
    EXPECT_EQ(state->clip_config, clip_before);
    // The bindings are filled when shortcuts are applied, as the quick paste test shows, so an
    // empty list means that the new shortcuts did not come into force. The events are drained
    // through the state that is already locked here.
    EXPECT_TRUE(state->hotkey_bindings.empty());
    EXPECT_TRUE(drain_host_events(*state).empty());
}

// --- Clip ---

TEST(SettingsFormUpdate, ClipRefusesAValueThatIsNoCategoryList) {
    // Only a list of category objects, or the category editor's text holding one, replaces the
    // categories. Anything else is refused and changes nothing: it never stands for the
    // default list, and the other members of the update are not stored either.
    const Json refused[] = {
        Json(),
        Json(true),
        Json(7),
        Json(12.5),
        Json{{"type", "text"}},
        Json(""),
        Json("  "),
        Json("[not json"),
        Json("{\"type\": \"text\"}"),
        Json("\"[]\""),
        Json::array({1, "x"}),
        Json("[{\"type\": \"text\"}, 3]"),
    };
    // Text is unwrapped once: "[]" in quotes of its own is still a text after parsing and is
    // refused. The list is also taken as a whole, so the 3 after a good category spoils it, and
    // the good one is not kept by itself.
    for (const Json& value : refused) {
        SettingsTestHost host;
        // A category that is not in the default list, so that "kept" and "reset to the defaults"
        // look different afterwards.
        const ClipFilterItemDto own{"own", "Mine", "text", 2, 0, ""};
        host.core.state->lock()->clip_filter_items = {own};
        const auto reply = update_settings_form(
            host.core, request("clip", {{"FilterItems", value}, {"showCopyMessage", true}}));
        ASSERT_FALSE(reply) << value.dump();
        EXPECT_EQ(reply.error().message,
                  "Category tabs must be a list of categories; the categories were not changed.")
            << value.dump();
        EXPECT_EQ(host.core.state->lock()->clip_filter_items, std::vector<ClipFilterItemDto>{own})
            << value.dump();
        EXPECT_FALSE(host.core.state->lock()->clip_config.show_copy_message) << value.dump();
        EXPECT_TRUE(files_in(host.configs()).empty()) << value.dump();
        EXPECT_TRUE(host.take_events().empty()) << value.dump();
    }
}

TEST(SettingsFormUpdate, ClipRefusesACategoryListWithoutAUsableTab) {
    // A list that would be stored as the default list or as "all" tabs the user never asked for
    // is refused, and the user's tabs stay.
    const struct {
        Json value;
        std::string english;
        std::string chinese;
    } refused[] = {
        {Json::array(), "Category tabs need at least one tab; the categories were not changed.",
         "分类标签至少需要一个分类，分类未更改。"},
        {Json(" [] "), "Category tabs need at least one tab; the categories were not changed.",
         "分类标签至少需要一个分类，分类未更改。"},
        {Json::parse(R"([{"type": "star"}, {"starType": 1, "type": "text"}])"),
         "Category tabs need at least one tab; the categories were not changed.",
         "分类标签至少需要一个分类，分类未更改。"},
        {Json::parse("[{}]"),
         "Category tab 1 names no content type; the categories were not changed.",
         "第 1 个分类标签没有可用的内容类型，分类未更改。"},
        {Json::parse(R"([{"type": "bogus"}])"),
         "Category tab 1 names no content type; the categories were not changed.",
         "第 1 个分类标签没有可用的内容类型，分类未更改。"},
        {Json::parse(R"([{"type": "text"}, {"displayName": "Mine", "itemType": " 64"}])"),
         "Category tab 2 names no content type; the categories were not changed.",
         "第 2 个分类标签没有可用的内容类型，分类未更改。"},
        {Json(R"([{"type": "image"}, {"type": 4}])"),
         "Category tab 2 names no content type; the categories were not changed.",
         "第 2 个分类标签没有可用的内容类型，分类未更改。"},
    };
    // Star entries are not counted as tabs, so a list made up of them is as empty as []. An entry
    // that is a tab but has no usable type is reported by its place counted from 1: with a good
    // text tab first, the bad second one is named as 2. The item type " 64" has a leading blank
    // and is not read as 64.
    for (const auto& c : refused) {
        for (const bool english : {true, false}) {
            SCOPED_TRACE(c.value.dump() + (english ? " en" : " zh"));
            ScopedUiLanguage language(english ? UiLanguageCode::English : UiLanguageCode::Chinese);
            SettingsTestHost host;
            const ClipFilterItemDto own{"own", "Mine", "text", 2, 0, ""};
            host.core.state->lock()->clip_filter_items = {own};
            const auto reply = update_settings_form(
                host.core, request("clip", {{"FilterItems", c.value}, {"showCopyMessage", true}}));
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, english ? c.english : c.chinese);
            EXPECT_EQ(host.core.state->lock()->clip_filter_items,
                      std::vector<ClipFilterItemDto>{own});
            // showCopyMessage travelled in the same request and was valid, yet it must not be
            // stored: the update is accepted or refused as one.
            EXPECT_FALSE(host.core.state->lock()->clip_config.show_copy_message);
            EXPECT_TRUE(files_in(host.configs()).empty());
        }
    }
}

TEST(SettingsFormUpdate, ClipStoresTheCategoryEditorsList) {
    SettingsTestHost host;
    write_test_file(host.config_file("ClipFilterConfig.json"), R"({"FilterItems": [], "Keep": 1})");
    // The list arrives as text, the way the category editor sends it. The second entry uses
    // PascalCase keys and an upper-case type, which are understood and stored as the plain type
    // text.
    const char* saved = R"([{"id": "a1", "displayName": "Pics", "type": "image"},
                           {"Id": "b2", "Type": "TEXT"}])";
    ASSERT_TRUE(update_settings_form(host.core, request("clip", {{"FilterItems", saved}})));
    const std::vector<ClipFilterItemDto> items = host.core.state->lock()->clip_filter_items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "a1");
    // The number is derived from the type: the entry named image and gave no itemType.
    EXPECT_EQ(items[0].item_type, 4);
    EXPECT_EQ(items[1].type, "text");
    const Json file = read_json_file(host.config_file("ClipFilterConfig.json"));
    EXPECT_EQ(file["FilterItems"].size(), 2u);
    EXPECT_EQ(file["FilterItems"][0]["displayName"], "Pics");
    // The save adds this marker itself, as neither the old file nor the request had it. Keep is
    // foreign to the program and stays.
    EXPECT_EQ(file["LinkCategoryAdded"], true);
    EXPECT_EQ(file["Keep"], 1);
}

TEST(SettingsFormUpdate, ClipCategoryMembersAreReadByTheirKeyRules) {
    SettingsTestHost host;
    const Json list = Json::parse(R"([
        {"itemType": "64"},
        {"ItemType": " 64", "Id": "b", "type": "all"},
        {"id": 5, "Id": "x", "type": "image"},
        {"itemType": 4294967298, "displayName": " Two "},
        {"type": "STAR"}])");
    ASSERT_TRUE(update_settings_form(host.core, request("clip", {{"FilterItems", list}})));
    const std::vector<ClipFilterItemDto> items = host.core.state->lock()->clip_filter_items;
    // Five entries go in and four come out. The last one is a star entry, recognised whatever its
    // case, and it is dropped without making the list invalid because usable tabs remain.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].type, "richtext");  // a text holding a decimal integer
    EXPECT_EQ(items[0].item_type, 64);
    EXPECT_EQ(items[1].type, "all");  // a blank in the text makes it 0: the type decides
    EXPECT_EQ(items[1].id, "b");
    EXPECT_EQ(items[2].type, "image");
    EXPECT_NE(items[2].id, "x");  // a camelCase id that is no text does not fall back
    // The camelCase id is the number 5, so a new id of 32 characters is made; the Id next to it is
    // not consulted.
    EXPECT_EQ(items[2].id.size(), 32u);
    // 4294967298 is 4294967296 + 2, which leaves 2. Unlike the numeric settings, which refuse such
    // a number, an item type is reduced.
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
    // The request changes the theme alone, yet the stored start setting, true by default, is sent
    // to the system once. The administrator flag behaves differently: it is passed on when it
    // changes, so that list stays empty.
    EXPECT_EQ(recorder.startup_registrations, std::vector<bool>{true});
    EXPECT_TRUE(recorder.admin_changes.empty());
    EXPECT_TRUE(recorder.restart_handoffs.empty());
    EXPECT_EQ(read_json_file(host.config_file("GlobalConfig.json"))["UiThemeMode"], "Dark");
    // The theme is kept in two files with two spellings, Dark in the global file and dark in the
    // clip file, and the two live records follow the same rule.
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
    // The answer decides about the restart and not about the setting. Whether it is 2, 1 or 0,
    // run_as_administrator is stored; the handoff is absent, started with true, or started with
    // false.
    for (const Case& c : {Case{2, {}}, Case{1, {true}}, Case{0, {false}}}) {
        SettingsTestHost host;
        Recorder recorder;
        recorder.admin_answer = c.answer;
        recorder.install(host.fakes);
        // A recognisable window value, expected below as the owner that the service receives
        // together with the old and new flag.
        host.core.state->lock()->management_window = 42;
        ASSERT_TRUE(
            update_settings_form(host.core, request("homeGlobal", {{"RunAsAdministrator", true}})));
        ASSERT_EQ(recorder.admin_changes.size(), 1u);
        EXPECT_EQ(recorder.admin_changes[0], std::make_tuple(false, true, std::uint64_t{42}));
        EXPECT_EQ(recorder.restart_handoffs, c.handoffs) << c.answer;
        EXPECT_TRUE(host.core.state->lock()->global_config.app.run_as_administrator);
    }
}

// Start at sign-in and administrator mode without their part in the process: the form marks
// both unavailable with their values as stored, a change of either is refused and nothing is
// written; other settings of the form still save. With the part there, neither is marked.
TEST(SettingsFormUpdate, ASettingWithoutItsServiceIsUnavailableAndItsChangeRefused) {
    // No Recorder is installed at first, and that is what makes the two services absent. The same
    // host gets them further down, so the difference between the two halves is the services alone.
    SettingsTestHost host;
    write_test_file(host.config_file("GlobalConfig.json"), R"({"UiThemeMode": "Auto"})");
    const Json form = *get_settings_form(host.core, request("homeGlobal"));
    for (const Json& field : form.at("fields")) {
        EXPECT_TRUE(field.contains("unavailable")) << field.dump();
        EXPECT_EQ(field.at("inputType"), "boolean");
    }
    EXPECT_EQ(form.at("fields").at(0).at("value"), true);
    // Each value is the opposite of the stored one and so a real change. Sent with its stored
    // value, LaunchAtStartup is accepted further down.
    for (const auto& [key, value] :
         {std::pair{"LaunchAtStartup", false}, std::pair{"RunAsAdministrator", true}}) {
        const auto refused = update_settings_form(host.core, request("homeGlobal", {{key, value}}));
        ASSERT_FALSE(refused.has_value()) << key;
        EXPECT_NE(refused.error().message.find("the setting stays as it is."), std::string::npos)
            << refused.error().message;
        {
            // The language applies to this block alone; the next round of the loop expects the
            // English wording again.
            const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
            const auto worded =
                update_settings_form(host.core, request("homeGlobal", {{key, value}}));
            ASSERT_FALSE(worded.has_value()) << key;
            EXPECT_NE(worded.error().message.find("此版本不能"), std::string::npos)
                << worded.error().message;
        }
        EXPECT_EQ(read_test_file(host.config_file("GlobalConfig.json")),
                  R"({"UiThemeMode": "Auto"})");
    }
    EXPECT_EQ(host.core.state->lock()->global_config.app, GlobalAppConfig{});
    // The stored value sent again changes nothing and is no refusal.
    ASSERT_TRUE(update_settings_form(
        host.core, request("global", {{"UiThemeMode", "Dark"}, {"LaunchAtStartup", true}})));
    EXPECT_EQ(read_json_file(host.config_file("GlobalConfig.json"))["UiThemeMode"], "Dark");

    // From here on the services exist. The recorder did not see the save before it, so the single
    // false in its list belongs to the last update.
    Recorder recorder;
    recorder.install(host.fakes);
    const auto home = get_settings_form(host.core, request("homeGlobal"));
    ASSERT_TRUE(home) << home.error().message;
    for (const Json& field : home->at("fields"))
        EXPECT_FALSE(field.contains("unavailable")) << field.dump();
    ASSERT_TRUE(
        update_settings_form(host.core, request("homeGlobal", {{"LaunchAtStartup", false}})));
    EXPECT_EQ(recorder.startup_registrations, std::vector<bool>{false});
}

TEST(SettingsFormUpdate, GlobalWithAFailingClipConfigChangesNothing) {
    SettingsTestHost host;
    Recorder recorder;
    recorder.install(host.fakes);
    // Valid JSON, but not an object. The global form writes this file as well as its own, so a
    // failure here must also hold back or undo the write of GlobalConfig.json.
    write_test_file(host.config_file("ClipConfig.json"), "[]");
    write_test_file(host.config_file("GlobalConfig.json"), R"({"UiThemeMode": "Auto"})");
    ASSERT_FALSE(update_settings_form(
        host.core, request("global", {{"UiThemeMode", "Dark"}, {"LaunchAtStartup", false}})));
    EXPECT_EQ(read_test_file(host.config_file("GlobalConfig.json")), R"({"UiThemeMode": "Auto"})");
    EXPECT_EQ(host.core.state->lock()->global_config.app, GlobalAppConfig{});
    // The registration with the system lies outside the files and records and would not be undone
    // by restoring them, so it must not happen before the writes have succeeded.
    EXPECT_TRUE(recorder.startup_registrations.empty());
    EXPECT_TRUE(host.take_events().empty());
}

// --- Data location ---

struct DataLocationHost {
    // Every question shown during the test gets the answer given here. The recorder is installed
    // at once, because a confirmed move starts a restart that the tests look for.
    explicit DataLocationHost(DialogAnswer answer) : boxes(answer) {
        recorder.install(host.fakes);
        // The host holds the boxes without owning them: they live as long as this fixture.
        test::replace_service(host.core, &HostServices::message_boxes,
                              std::shared_ptr<MessageBoxes>(std::shared_ptr<void>(), &boxes));
        host.desktop.set_environment_variable("STOWLARK_VEYRO_ALLOW_DIALOGS", "1");
        auto state = host.core.state->lock();
        state->data_location.default_root = host.folder / "default";
        state->management_window = 9;
    }
    Json move_request() const {
        // The target lies in the test's own folder, so a confirmed move copies nothing to places
        // outside it.
        return request("dataLocation", {{"dataFolder", (host.folder / "elsewhere").string()}});
    }

    SettingsTestHost host;
    test::FakeMessageBoxes boxes;
    Recorder recorder;
};

TEST(SettingsFormUpdate, CancelledDataLocationChangeIsTheOnlyMessage) {
    DataLocationHost setup(DialogAnswer::No);
    const auto reply = update_settings_form(setup.host.core, setup.move_request());
    // Saying No is a normal outcome and not an error: the reply succeeds and reports the
    // cancellation as an info message on the field.
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"], Json::parse(R"([{"level": "info",
        "text": "Data location change canceled.", "fieldKey": "dataFolder"}])"));
    // The question was asked exactly once, with the management window set by the fixture as its
    // owner.
    EXPECT_EQ(setup.boxes.owners(), std::vector<std::uint64_t>{9});
    EXPECT_TRUE(setup.host.take_events().empty());
    // This file records the chosen folder, so its absence shows that nothing was decided. Writing
    // it before the question was answered would move the data at the next start.
    EXPECT_FALSE(std::filesystem::exists(setup.host.folder / "default" / kDataRootFileName));
}

TEST(SettingsFormUpdate, DataLocationMessagesFollowTheUiLanguage) {
    DataLocationHost setup(DialogAnswer::No);
    // With no language set by the test itself, the texts follow the desktop, here Chinese. The
    // scoped language further down takes precedence over it on the same host.
    setup.host.desktop.set_ui_language("zh-CN");
    auto reply = update_settings_form(setup.host.core, setup.move_request());
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"][0]["text"], "已取消数据位置更改。");

    ScopedUiLanguage english(UiLanguageCode::English);
    // An empty values object names no folder, and the reply says that the location is unchanged.
    reply = update_settings_form(setup.host.core, request("dataLocation", Json::object()));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"][0]["text"], "Data location unchanged.");
}

TEST(SettingsFormUpdate, ConfirmedDataLocationChangeRestarts) {
    DataLocationHost setup(DialogAnswer::Yes);
    const auto reply = update_settings_form(setup.host.core, setup.move_request());
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["messages"][0]["text"],
              "Data location saved; restarting. Existing data was copied to the new folder and "
              "stays in the current one.");
    // The handoff is started once and with false, the flag that the administrator change uses for
    // its answer 0. No settings event is queued next to it.
    EXPECT_EQ(setup.recorder.restart_handoffs, std::vector<bool>{false});
    EXPECT_TRUE(std::filesystem::exists(setup.host.folder / "default" / kDataRootFileName));
    EXPECT_TRUE(setup.host.take_events().empty());
}

TEST(SettingsFormUpdate, InvalidDataLocationValueIsAnError) {
    // The boxes would answer Yes, so a failure here comes from the value, a number where a path
    // text is needed, and not from a cancelled question.
    DataLocationHost setup(DialogAnswer::Yes);
    const auto reply =
        update_settings_form(setup.host.core, request("dataLocation", {{"dataFolder", 5}}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), OperationError::invalid_params("数据文件夹必须是路径文本。"));
}

// --- Threads ---

TEST(SettingsFormUpdateThreads, ReadersNeverSeeHalfOfATriggerUpdate) {
    SettingsTestHost host;
    constexpr int kRounds = 25;
    auto writer = [&](bool on) {
        // The three values belong to three records and always change together: 10 with Ctrl+F10
        // and true, or 20 with Ctrl+F11 and false. A mixture can only come from an update that was
        // seen half done.
        const Json values = {{"ListLimit", on ? 10 : 20},
                             {"HotkeySuperMenu", on ? "ctrl+F10" : "ctrl+F11"},
                             {"showCopyMessage", on}};
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_TRUE(update_settings_form(host.core, request("trigger", values)));
        }
    };
    const int torn = test::count_torn_reads(writer, [&] {
        // The three records are read under one lock. Seeing 10 next to Ctrl+F11 gives a true and b
        // false and counts as torn. The state before the first update must not count either: there
        // the three have to be false, so the values for `on` must differ from the defaults.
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
    // Which update comes last is not fixed, so the files are compared with the live records and
    // not with given values. A write order that differed between disk and memory would show here.
    EXPECT_EQ(quick_paste["ListLimit"], state->quick_paste_config.list_limit);
    EXPECT_EQ(hotkeys["HotkeySuperMenu"], state->global_hotkeys.hotkey_super_menu);
    EXPECT_EQ(clip["showCopyMessage"], state->clip_config.show_copy_message);
}

}  // namespace
}  // namespace qm
