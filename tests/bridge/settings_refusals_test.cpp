// The settings writes through the router as a client sends them: a value its member does not
// take is refused with BAD_REQUEST, names the member, and leaves the files and the served form
// exactly as they were; values in each documented form are kept.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "bridge/router.h"
#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/core/host/service/scoped_ui_language.h"

namespace qm {
namespace {

using test::SettingsTestHost;

Json rpc(const SettingsTestHost& host, std::string_view method, const Json& params) {
    // The request is written out as text and parsed again by the router, so the values take the
    // same path as those of a client.
    const Json body{{"id", "s"}, {"method", method}, {"params", params}};
    return run_host_request(host.core, dump_json_compact(body));
}

Json form_update(const SettingsTestHost& host, std::string_view id, const Json& values) {
    // The values travel as one object beside the id of the form, so one update can carry several
    // members.
    return rpc(host, "settings.form.update", Json{{"configId", id}, {"values", values}});
}

Json form_get(const SettingsTestHost& host, std::string_view id) {
    return rpc(host, "settings.form.get", Json{{"configId", id}});
}

// The value a served form shows for a field.
Json field_value(const Json& reply, std::string_view key) {
    // Reads "result" with at(), so a failed reply throws here. Pass the reply of a
    // settings.form.get that succeeded.
    for (const Json& field : reply.at("result").at("fields")) {
        if (field.at("key") == key) {
            return field.at("value");
        }
    }
    // Marks the test as failed but lets it go on; the null returned then differs from the value
    // expected.
    ADD_FAILURE() << "no field " << key;
    return Json();
}

// The error member of a reply, or an empty object for a reply without one (an ok reply fails
// the expectations instead of throwing, so that every row of a table is tried).
Json reply_error(const Json& reply) {
    return reply.value("error", Json::object());
}

// Every file of the configuration folder with its bytes.
std::map<std::string, std::string> config_files(const SettingsTestHost& host) {
    std::map<std::string, std::string> files;
    // Looks at the folder itself, not at folders below it. Since names and bytes are both in the
    // map, comparing two maps shows a file that was added, removed or changed.
    for (const auto& entry : std::filesystem::directory_iterator(host.configs())) {
        files[entry.path().filename().string()] = test::read_test_file(entry.path());
    }
    return files;
}

// A host whose clipboard settings already hold a non-default dismiss behaviour and theme, so that
// a refused value that was silently replaced (by EdgeHide, by Custom) shows.
class SettingsRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        // Sent as "hide" but served as "Hide", the spelling the refusal test looks for at its end.
        ASSERT_EQ(form_update(host_, "clip", {{"DismissBehavior", "hide"}}).at("ok"), true);
        // The category tabs stored, so that the served form names them by the same ids.
        const Json tabs = field_value(form_get(host_, "clip"), "FilterItems");
        ASSERT_EQ(form_update(host_, "clip", {{"FilterItems", tabs}}).at("ok"), true);
        ASSERT_EQ(form_update(host_, "global", {{"UiThemeMode", "dark"}}).at("ok"), true);
        fifo_ = host_.folder / "fifo.png";
        // A pipe without a writer: an ordinary blocking open for reading would wait forever, so
        // the refusal has to come without such an open. A hanging test points here.
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        huge_ = host_.folder / "huge.png";
        {
            // Sparse: one byte past the pictures' limit costs no disk.
            test::write_test_file(huge_, "");
            // 50 MiB is 50 * 1,048,576 = 52,428,800 bytes; this is one more.
            std::filesystem::resize_file(huge_, 52'428'801);
        }
        empty_ = host_.folder / "empty.png";
        test::write_test_file(empty_, "");
        text_ = host_.folder / "notes.txt";
        test::write_test_file(text_, "hello");
        // A folder and a text file stand for two different mistakes: a picture's name on something
        // that is no file, and a proper file that is no picture.
        folder_ = host_.folder / "folder.png";
        std::filesystem::create_directory(folder_);
        picture_ = host_.folder / "picture.png";
        // Starts with the PNG signature and goes on with plain text, which is enough for the path
        // to be accepted below.
        test::write_test_file(picture_, "\x89PNG\r\n\x1a\n not checked further");
    }

    // Declared before the host: members are constructed in this order and destroyed in reverse, so
    // English is in effect for the host's whole life. The refusal phrases expected below are
    // English.
    test::ScopedUiLanguage english_{UiLanguageCode::English};
    SettingsTestHost host_;
    std::filesystem::path fifo_, huge_, empty_, text_, folder_, picture_;
};

TEST_F(SettingsRefusals, EveryRefusedValueIsABadRequestThatChangesNothing) {
    struct Row {
        std::string_view config_id;
        Json values;
        std::string_view member;  // the key the refusal names
    };
    // The last column is a piece of text the message must contain. For most rows it is the key,
    // for others the label ("Category tabs"), the rejected text or the reason ("larger than 50
    // MiB"). Kinds are not converted: "yes", "true", 1 and 0 are all refused for a switch.
    // "#GG0000" has digits that are not hexadecimal, and "#FFF" is refused for its short form.
    const Row rows[] = {
        {"clip", {{"AllowDuplicateCopy", "yes"}}, "AllowDuplicateCopy"},
        {"clip", {{"ShowCopyMessage", 1}}, "ShowCopyMessage"},
        {"clip", {{"IgnoreWhiteSpace", nullptr}}, "IgnoreWhiteSpace"},
        {"clip", {{"DismissBehavior", "bogus"}}, "DismissBehavior"},
        {"clip", {{"ClipListExecuteMode", "bogus"}}, "ClipListExecuteMode"},
        {"clip", {{"ClipListExecuteMode", 7}}, "ClipListExecuteMode"},
        {"clip", {{"CopyToastPlacement", "left"}}, "CopyToastPlacement"},
        {"clip", {{"ClipChangedActionId", 999}}, "ClipChangedActionId"},
        {"clip", {{"BlackList", Json::array({"a"})}}, "BlackList"},
        // All or nothing: the good member of the same update is not kept either.
        {"clip", {{"AllowDuplicateCopy", true}, {"DismissBehavior", "bogus"}}, "DismissBehavior"},
        {"clip", {{"NoSuchSetting", true}}, "NoSuchSetting"},
        {"clip", {{"FilterItems", "not a list"}}, "Category tabs"},
        {"trigger", {{"UseWinVShortcut", "yes"}}, "UseWinVShortcut"},
        {"trigger", {{"ShowWindowLocation", "moon"}}, "ShowWindowLocation"},
        {"trigger", {{"HotkeyClipToggle", 5}}, "HotkeyClipToggle"},
        {"trigger", {{"HotkeyClipToggle", "Ctrl+Nope+Nope"}}, "Ctrl+Nope+Nope"},
        {"quickPaste", {{"RememberSelection", "on"}}, "RememberSelection"},
        {"quickPaste", {{"MouseWheelTrigger", "x3"}}, "MouseWheelTrigger"},
        {"global", {{"FontForegroundColor", "red-ish"}}, "FontForegroundColor"},
        {"global", {{"WindowBackgroundColor", "#GG0000"}}, "WindowBackgroundColor"},
        {"global", {{"WindowBackgroundColor", "#FFF"}}, "WindowBackgroundColor"},
        {"global", {{"WindowBackground", 5}}, "WindowBackground"},
        {"global", {{"UiThemeMode", "blue"}}, "UiThemeMode"},
        {"global", {{"UiLanguage", "klingon"}}, "UiLanguage"},
        {"global", {{"WindowBackgroundFrostedGlass", "true"}}, "WindowBackgroundFrostedGlass"},
        {"global", {{"WindowBackgroundImagePath", fifo_.string()}}, "not a regular file"},
        {"global", {{"WindowBackgroundImagePath", "/dev/zero"}}, "WindowBackgroundImagePath"},
        {"global", {{"WindowBackgroundImagePath", huge_.string()}}, "larger than 50 MiB"},
        {"global", {{"WindowBackgroundImagePath", empty_.string()}}, "empty"},
        {"global", {{"WindowBackgroundImagePath", text_.string()}}, "not a picture file"},
        {"global", {{"WindowBackgroundImagePath", folder_.string()}}, "WindowBackgroundImagePath"},
        {"global",
         {{"WindowBackgroundImagePath", (host_.folder / "missing.png").string()}},
         "cannot be opened"},
        {"homeGlobal", {{"LaunchAtStartup", 1}}, "LaunchAtStartup"},
        {"panel", {{"PanelStyle", "PanelStyle9"}}, "PanelStyle"},
        {"panel", {{"FolderDefaultClickAction", "explode"}}, "FolderDefaultClickAction"},
        {"user", {{"SaveReOpenHistory", 0}}, "SaveReOpenHistory"},
        {"menu_global", {{"ShowSettingItem", "true"}}, "ShowSettingItem"},
        {"menu_global", {{"ShowMenuLocation", "somewhere"}}, "ShowMenuLocation"},
        {"menu_file", {{"ShowHiddenFiles", "no"}}, "ShowHiddenFiles"},
        {"menu_file", {{"FileSortType", "size"}}, "FileSortType"},
        {"clip", Json::array({1, 2}), "must be an object"},
        {"dataLocation", {{"dataFolder", ""}, {"moveData", true}}, "moveData"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.config_id) + " " + row.values.dump());
        // Files and form are noted anew for each row, before the update, so a change is blamed on
        // the row that made it.
        const auto files = config_files(host_);
        const Json form = form_get(host_, row.config_id);
        const Json reply = form_update(host_, row.config_id, row.values);
        EXPECT_EQ(reply.at("ok"), false);
        EXPECT_EQ(reply_error(reply).value("code", ""), "BAD_REQUEST");
        const std::string message = reply_error(reply).value("message", "");
        EXPECT_NE(message.find(row.member), std::string::npos) << message;
        // Compared inside EXPECT_TRUE, so a failure does not print the bytes of every file; the
        // trace above names the row.
        EXPECT_TRUE(config_files(host_) == files);
        EXPECT_TRUE(form_get(host_, row.config_id) == form);
    }
    // After all rows the values from SetUp are still there, in the clipboard form as well as the
    // global one.
    EXPECT_EQ(field_value(form_get(host_, "clip"), "DismissBehavior"), "Hide");
    EXPECT_EQ(field_value(form_get(host_, "global"), "UiThemeMode"), "dark");
}

TEST_F(SettingsRefusals, TheClipboardApiRefusesTheSameValues) {
    // Here the params are the settings themselves, with camelCase keys and no configId or values
    // around them. Each row has a single member, which lets the check below take the first key as
    // the one the message must name.
    const Json rows[] = {
        {{"allowDuplicateCopy", "yes"}},        {{"dismissBehavior", "bogus"}},
        {{"clipListExecuteMode", "bogus"}},     {{"clipListLayoutDensity", 3}},
        {{"clipListCustomAppearance", "wide"}},
    };
    for (const Json& values : rows) {
        SCOPED_TRACE(values.dump());
        const auto files = config_files(host_);
        // The null params stand for a call without arguments. The reply is compared whole with the
        // one after the refusal.
        const Json before = rpc(host_, "clip.config.get", Json());
        const Json reply = rpc(host_, "clip.config.update", values);
        EXPECT_EQ(reply.at("ok"), false);
        EXPECT_EQ(reply_error(reply).value("code", ""), "BAD_REQUEST");
        EXPECT_NE(reply_error(reply).value("message", "").find(values.begin().key()),
                  std::string::npos);
        EXPECT_TRUE(config_files(host_) == files);
        EXPECT_TRUE(rpc(host_, "clip.config.get", Json()) == before);
    }
}

TEST_F(SettingsRefusals, TheRefusalFollowsTheUiLanguage) {
    // Nested inside the fixture's English: it ends with the test body, so English is back before
    // the fixture puts back the language from before the test.
    test::ScopedUiLanguage chinese(UiLanguageCode::Chinese);
    const Json reply = form_update(host_, "global", {{"WindowBackgroundColor", "#GG0000"}});
    EXPECT_EQ(reply_error(reply).value("code", ""), "BAD_REQUEST");
    // The whole sentence is fixed: the translated label, the key in brackets, the rejected value,
    // the accepted forms and the note that nothing was saved.
    EXPECT_EQ(reply_error(reply).value("message", ""),
              "背景色（WindowBackgroundColor）：“#GG0000”不是 #RRGGBB 或 #AARRGGBB "
              "格式的颜色，设置未保存。");
}

TEST_F(SettingsRefusals, ValuesInEachDocumentedFormAreKept) {
    struct Row {
        std::string_view config_id;
        Json values;
        std::string_view field;  // the field of settings.form.get that shows it
        Json shown;
    };
    // The form may show another spelling than the one sent: "fold" comes back as "Fold",
    // "centerscreen" as "CenterScreen", and the number 2 as "copythendoubleclickpaste". Colours
    // keep their letter case. AllowDuplicateCopy is sent as true and then false, so an update that
    // was accepted but not stored shows in one of the two rows. An empty picture path is accepted,
    // unlike the path of an empty file.
    const Row rows[] = {
        {"clip", {{"AllowDuplicateCopy", true}}, "AllowDuplicateCopy", true},
        {"clip", {{"AllowDuplicateCopy", false}}, "AllowDuplicateCopy", false},
        {"clip", {{"DismissBehavior", "fold"}}, "DismissBehavior", "Fold"},
        {"clip", {{"DismissBehavior", "EdgeHide"}}, "DismissBehavior", "EdgeHide"},
        {"clip",
         {{"ClipListExecuteMode", "doubleclickonly"}},
         "ClipListExecuteMode",
         "doubleclickonly"},
        {"clip", {{"ClipListExecuteMode", 2}}, "ClipListExecuteMode", "copythendoubleclickpaste"},
        {"clip", {{"ClipChangedActionId", "a1b2"}}, "ClipChangedActionId", "a1b2"},
        {"clip", {{"ClipChangedActionId", ""}}, "ClipChangedActionId", ""},
        {"global", {{"WindowBackgroundColor", "#FF102030"}}, "WindowBackgroundColor", "#FF102030"},
        {"global", {{"FontForegroundColor", "#a0b0c0"}}, "FontForegroundColor", "#a0b0c0"},
        {"global",
         {{"WindowBackgroundImagePath", picture_.string()}},
         "WindowBackgroundImagePath",
         picture_.string()},
        {"global", {{"WindowBackgroundImagePath", ""}}, "WindowBackgroundImagePath", ""},
        {"global", {{"UiLanguage", "en"}}, "UiLanguage", "en"},
        {"trigger", {{"ShowWindowLocation", "centerscreen"}}, "ShowWindowLocation", "CenterScreen"},
        {"quickPaste", {{"MouseWheelTrigger", "x2"}}, "MouseWheelTrigger", "x2"},
        {"menu_global", {{"ShowSettingItem", false}}, "ShowSettingItem", false},
        {"menu_file", {{"FileSortType", "name"}}, "FileSortType", "name"},
    };
    // The rows share one host and are not undone, so each starts from what the earlier ones
    // stored.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.config_id) + " " + row.values.dump());
        const Json reply = form_update(host_, row.config_id, row.values);
        // Ends the test at the first refused row and prints the reply with its reason.
        ASSERT_EQ(reply.at("ok"), true) << reply.dump();
        EXPECT_EQ(field_value(form_get(host_, row.config_id), row.field), row.shown);
    }
    // Own colours mean an own theme.
    EXPECT_EQ(field_value(form_get(host_, "global"), "UiThemeMode"), "custom");
}

}  // namespace
}  // namespace qm
