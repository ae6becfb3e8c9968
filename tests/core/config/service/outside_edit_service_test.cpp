// A configuration file edited outside the program while it runs (the settings window open, the
// file changed in an editor), then one setting changed through the settings services, as the
// settings window and the loopback API change it: the file keeps the outside edit of every other
// field, and the running host takes the edit in too.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/files/clip_config_file.h"
#include "core/config/files/global_config_set.h"
#include "core/config/files/quick_paste_config_file.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/service/settings_form_service.h"
#include "core/host/host_core.h"
#include "core/util/text.h"
#include "tests/core/config/service/settings_test_host.h"

namespace qm {
namespace {

using test::read_json_file;
using test::read_test_file;
using test::SettingsTestHost;
using test::write_test_file;

// Changes members of a file the way an editor does: the whole text saved again.
void edit_outside(const std::filesystem::path& path, const Json& changes) {
    // An ASSERT in a helper ends the helper alone, so callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE to stop the test too. The file must already hold a JSON object,
    // which means that some earlier step has to have created it.
    Json value = read_json_file(path);
    ASSERT_TRUE(value.is_object()) << read_test_file(path);
    // A merge patch replaces the named members and leaves the others; a null would delete its
    // member. With showCopyMessage true and maxItemSize 300 in the file, the patch {"maxItemSize":
    // 1234} changes the size and keeps the flag.
    value.merge_patch(changes);
    write_test_file(path, value.dump(4));
}

Json form_request(std::string_view id, Json values) {
    return Json{{"configId", id}, {"values", std::move(values)}};
}

// The value of a field in a settings form reply.
Json form_field(const Json& form, std::string_view key) {
    for (const Json& field : form.value("fields", Json::array())) {
        if (field.value("key", "") == key) {
            return field.value("value", Json());
        }
    }
    // A key the form lacks gives null, which equals neither true nor false, so a comparison with a
    // missing field fails instead of passing by chance.
    return Json();
}

// The two ways the running host comes to know ClipConfig.json: read at start, or written by an
// earlier change.
struct Known {
    const char* how;
    // Leaves the host with a ClipConfig.json on disk and a live record that agrees with it. It can
    // raise a fatal failure, hence the ASSERT_NO_FATAL_FAILURE around the calls.
    std::function<void(SettingsTestHost&)> arrange;
};

const std::vector<Known>& known_clip_files() {
    static const std::vector<Known> kWays = {
        {"loaded at start",
         [](SettingsTestHost& host) {
             // The file is written, loaded, and the result put into the live state by hand, in
             // place of a real start. showCopyMessage is true so that the later write of false is
             // a real change, and the other two values differ from those the editor will save.
             write_test_file(host.config_file("ClipConfig.json"),
                             R"({"showCopyMessage": true, "allowDuplicateCopy": false,
                                 "maxItemSize": 300})");
             auto loaded = load_clip_config_file(host.configs());
             ASSERT_TRUE(loaded) << loaded.error();
             host.core.state->lock()->clip_config = *loaded;
         }},
        {"written by an earlier change",
         [](SettingsTestHost& host) {
             // The host begins without configuration files, so this update is what creates
             // ClipConfig.json.
             ASSERT_TRUE(update_clip_config_request(host.core, Json{{"showCopyMessage", true}}));
         }},
    };
    return kWays;
}

TEST(OutsideEdit, AnApiFieldWriteKeepsTheEditOfAnotherFieldAndTheHostTakesItIn) {
    for (const Known& known : known_clip_files()) {
        SCOPED_TRACE(known.how);
        SettingsTestHost host;
        ASSERT_NO_FATAL_FAILURE(known.arrange(host));
        const std::filesystem::path file = host.config_file("ClipConfig.json");
        ASSERT_NO_FATAL_FAILURE(
            edit_outside(file, {{"allowDuplicateCopy", true}, {"maxItemSize", 1234}}));
        (void)host.take_events();

        // The request names one field, so the two edited ones can reach the file and the live
        // record only by way of the file as it is now. The event queue was emptied just before:
        // the arranging update may have left an event that would spoil the count below.
        const auto reply = update_clip_config_request(host.core, Json{{"showCopyMessage", false}});
        ASSERT_TRUE(reply) << reply.error().message;

        const Json stored = read_json_file(file);
        EXPECT_EQ(stored["showCopyMessage"], false);
        EXPECT_EQ(stored["allowDuplicateCopy"], true) << read_test_file(file);
        EXPECT_EQ(stored["maxItemSize"], 1234);
        {
            // The inner block gives the state lock back before get_clip_config and take_events are
            // called on the same host. clip_monitor_on is in neither the edit nor the request and
            // has to keep its value.
            auto state = host.core.state->lock();
            EXPECT_FALSE(state->clip_config.show_copy_message);
            EXPECT_TRUE(state->clip_config.allow_duplicate_copy);
            EXPECT_EQ(state->clip_config.max_item_size, 1234);
            EXPECT_TRUE(state->clip_config.clip_monitor_on);
        }
        EXPECT_EQ(get_clip_config(host.core)["allowDuplicateCopy"], true);
        const std::vector<HostEvent> events = host.take_events();
        // One write makes one announcement, and its payload carries the outside edit as well, so a
        // listener that relies on the event does not miss allowDuplicateCopy.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].payload["allowDuplicateCopy"], true);
    }
}

TEST(OutsideEdit, AWriteOfTheFieldTheEditorChangedWins) {
    for (const Known& known : known_clip_files()) {
        SCOPED_TRACE(known.how);
        SettingsTestHost host;
        ASSERT_NO_FATAL_FAILURE(known.arrange(host));
        const std::filesystem::path file = host.config_file("ClipConfig.json");
        // The editor saves false while the live record still says true, and the request then asks
        // for true. A service that compared the request with its live record would find nothing to
        // change and leave false in the file.
        ASSERT_NO_FATAL_FAILURE(edit_outside(file, {{"showCopyMessage", false}}));
        ASSERT_TRUE(update_clip_config_request(host.core, Json{{"showCopyMessage", true}}));
        EXPECT_EQ(read_json_file(file)["showCopyMessage"], true);
        EXPECT_TRUE(host.core.state->lock()->clip_config.show_copy_message);
    }
}

TEST(OutsideEdit, TheSettingsWindowsClipWriteKeepsTheEditAndItsReplyShowsIt) {
    for (const Known& known : known_clip_files()) {
        SCOPED_TRACE(known.how);
        SettingsTestHost host;
        ASSERT_NO_FATAL_FAILURE(known.arrange(host));
        const std::filesystem::path file = host.config_file("ClipConfig.json");
        ASSERT_NO_FATAL_FAILURE(edit_outside(file, {{"allowDuplicateCopy", true}}));
        // The window sends the one key the user changed.
        const auto form =
            update_settings_form(host.core, form_request("clip", {{"ShowCopyMessage", false}}));
        ASSERT_TRUE(form) << form.error().message;
        EXPECT_EQ(read_json_file(file)["allowDuplicateCopy"], true) << read_test_file(file);
        EXPECT_EQ(read_json_file(file)["showCopyMessage"], false);
        // The form spells its keys in PascalCase and the file in camelCase. The reply has to be
        // built after the edit was taken in; built from the earlier record it would show
        // AllowDuplicateCopy as false.
        EXPECT_EQ(form_field(*form, "AllowDuplicateCopy"), true) << form->dump();
        EXPECT_TRUE(host.core.state->lock()->clip_config.allow_duplicate_copy);
    }
}

TEST(OutsideEdit, EveryFileOfAFormWriteKeepsItsEdit) {
    // Each form id writes its files from the host's records; every file was written once by
    // the program, then edited outside, then the form changes another field.
    struct Case {
        const char* id;
        Json first;  // the values of the program's first write
        const char* file;
        Json edit;    // the outside edit
        Json second;  // the values of the program's second write
        std::function<bool(const HostState&)> live_has_edit;
    };
    // The global and trigger forms write ClipConfig.json next to their own file, so they appear
    // twice, once for each file edited. In the panel case the first write stores PanelStyle4
    // because PanelStyle2 is the default: without that write the live check would pass even if the
    // edit had been ignored.
    const std::vector<Case> cases = {
        {"global",
         {{"UiThemeMode", "Dark"}},
         "GlobalConfig.json",
         {{"WindowBackgroundFrostedGlass", false}},
         {{"UiThemeMode", "Light"}},
         [](const HostState& s) { return !s.global_config.app.window_background_frosted_glass; }},
        {"global",
         {{"UiThemeMode", "Dark"}},
         "ClipConfig.json",
         {{"showCopyMessage", true}},
         {{"UiThemeMode", "Light"}},
         [](const HostState& s) { return s.clip_config.show_copy_message; }},
        {"panel",
         {{"PanelStyle", "PanelStyle4"}},
         "PanelConfig.json",
         {{"PanelStyle", "PanelStyle2"}},
         {{"ShowWindowLocation1", "CenterScreen"}},
         [](const HostState& s) { return s.global_config.panel.panel_style == "PanelStyle2"; }},
        {"user",
         {{"SaveReOpenHistory", false}},
         "UserConfig.json",
         {{"ReOpenHistoryLimit", 77}},
         {{"SaveReOpenHistory", true}},
         [](const HostState& s) { return s.global_config.user.re_open_history_limit == 77; }},
        {"menu_global",
         {{"ShowBookMarksMenu", true}},
         "GlobalMenuConfig.json",
         {{"MenuFontSize", 17}},
         {{"ShowBookMarksMenu", false}},
         [](const HostState& s) { return s.global_config.menu.menu_font_size == 17; }},
        {"trigger",
         {{"HotkeyClipToggle", "ctrl+shift+F2"}},
         "QuickPasteConfig.json",
         {{"ListLimit", 30}},
         {{"HotkeyClipToggle", "ctrl+shift+F3"}},
         [](const HostState& s) { return s.quick_paste_config.list_limit == 30; }},
        {"trigger",
         {{"HotkeyClipToggle", "ctrl+shift+F2"}},
         "ClipConfig.json",
         {{"showCopyMessage", true}},
         {{"HotkeyClipToggle", "ctrl+shift+F3"}},
         [](const HostState& s) { return s.clip_config.show_copy_message; }},
        {"quickPaste",
         {{"ListLimit", 20}},
         "QuickPasteConfig.json",
         {{"ListLimit", 30}},
         {{"HotkeyQuickPaste", "shift+alt+A"}},
         [](const HostState& s) { return s.quick_paste_config.list_limit == 30; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.file);
        SettingsTestHost host;
        // The first write creates the file that edit_outside needs, and makes the host know its
        // contents from its own write. The host is new for each case, so no edit carries over.
        ASSERT_TRUE(update_settings_form(host.core, form_request(c.id, c.first)));
        const std::filesystem::path file = host.config_file(c.file);
        ASSERT_NO_FATAL_FAILURE(edit_outside(file, c.edit));
        const auto form = update_settings_form(host.core, form_request(c.id, c.second));
        ASSERT_TRUE(form) << form.error().message;
        // Merging the edit into what the file holds now changes nothing if the edit survived. If
        // the limit 77 had been overwritten, the merged copy would differ from the file and the
        // comparison would fail. Fields that the second write changed play no part in it.
        Json expected = read_json_file(file);
        expected.merge_patch(c.edit);
        EXPECT_EQ(read_json_file(file), expected) << read_test_file(file);
        // The lock taken inside this expression is held until the predicate has returned, so the
        // predicate reads a steady state.
        EXPECT_TRUE(c.live_has_edit(*host.core.state->lock()));
    }
}

TEST(OutsideEdit, AFileTheEditorLeftUnreadableRefusesTheWriteAndStaysAsItIs) {
    SettingsTestHost host;
    ASSERT_TRUE(update_clip_config_request(host.core, Json{{"showCopyMessage", true}}));
    (void)host.take_events();
    const std::filesystem::path file = host.config_file("ClipConfig.json");
    // The text stops in the middle of a value and cannot be parsed. Treating such a file as empty
    // would replace the user's text with the new members, so the API and the form both have to
    // refuse, and the error has to name the file to mend.
    const std::string broken = R"({"showCopyMessage": fals)";
    write_test_file(file, broken);

    const auto api = update_clip_config_request(host.core, Json{{"allowDuplicateCopy", true}});
    ASSERT_FALSE(api);
    EXPECT_NE(api.error().message.find(file.string()), std::string::npos) << api.error().message;
    const auto form =
        update_settings_form(host.core, form_request("clip", {{"AllowDuplicateCopy", true}}));
    ASSERT_FALSE(form);
    EXPECT_NE(form.error().message.find(file.string()), std::string::npos);

    // The comparison is on the raw text, since a broken file has no JSON value to compare. The
    // live record and the event queue are checked too: a refused write must not take effect in
    // memory or be announced.
    EXPECT_EQ(read_test_file(file), broken);
    EXPECT_FALSE(host.core.state->lock()->clip_config.allow_duplicate_copy);
    EXPECT_TRUE(host.take_events().empty());
}

}  // namespace
}  // namespace qm
