// The file verbs of a file's context menu and the folders the program tracks, from the live
// program on the private X server: a cut goes to the real clipboard as a cut that file managers
// read (xclip reads it back), the properties go to the desktop's file manager (our stand-in on
// the session bus records the call), verbs nobody on the bus carries out are not offered, and two
// open folders whose names differ only in letter case stay two folders. A path sent to another
// program's file dialog is read back from the dialog's location field, and a folder whose only
// entry the field would complete behind it is opened; a field that cannot be read is never
// reported as done.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "platform/linux/desktop_file_manager.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveFileVerbs : public LiveWindow {
protected:
    // The item of a page whose key holds the value; null when there is none.
    static Json item_with(const Json& items, const std::string& key, const Json& value) {
        for (const Json& item : items) {
            if (item.value(key, Json()) == value) {
                return item;
            }
        }
        return Json();
    }

    // The file menu opened over the folder, the file's context menu: its entries.
    Json file_context_menu(const std::filesystem::path& file) {
        const RouteReply opened =
            host_->request("POST", "/api/menu/sessions",
                           Json{{"action", "file"}, {"files", file.parent_path().string()}}.dump());
        EXPECT_EQ(opened.status, 200) << opened.body;
        const Json menu = opened.json();
        session_ = menu.value("sessionId", "");
        const Json folder = item_with(menu["root"]["items"], "payload",
                                      Json{{"path", file.parent_path().string()}});
        const RouteReply children = node(folder.value("id", ""), "children");
        EXPECT_EQ(children.status, 200) << children.body;
        const Json entry = item_with(children.json()["items"], "title", file.filename().string());
        const RouteReply context = node(entry.value("id", ""), "context-menu");
        EXPECT_EQ(context.status, 200) << context.body;
        return context.json()["items"];
    }

    RouteReply node(const std::string& id, const std::string& what) {
        return host_->request("POST",
                              "/api/menu/sessions/" + session_ + "/nodes/" + id + "/" + what, "{}");
    }

    // Invokes the context entry of the role; its reply.
    RouteReply invoke(const Json& items, const std::string& role) {
        const Json entry = item_with(items, "role", role);
        EXPECT_FALSE(entry.is_null()) << role << " is not offered: " << items.dump();
        return node(entry.value("id", ""), "invoke");
    }

    std::string session_;
};

TEST_F(LiveFileVerbs, CutPutsTheFileOnTheClipboardAsACut) {
    Json report;
    ASSERT_TRUE(start_in_background(report));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path file = root / "cut here" / "报告 #1.txt";
    std::filesystem::create_directories(file.parent_path());
    write_test_file(file, "x");

    const RouteReply cut = invoke(file_context_menu(file), "file-cut");
    EXPECT_EQ(cut.status, 200) << cut.body;
    EXPECT_EQ(cut.json().value("message", "?"), "") << cut.body;
    const std::string uri = platform::file_uri_for_path(file.string());
    std::optional<std::string> copied;
    ASSERT_TRUE(poll_until([&] {
        copied = command_output(
            "timeout 10 xclip -o -selection clipboard -t x-special/gnome-copied-files 2>/dev/null");
        return copied && copied->starts_with("cut\n");
    })) << copied.value_or("(nothing)");
    EXPECT_EQ(*copied, "cut\n" + uri);
    const auto uris =
        command_output("timeout 10 xclip -o -selection clipboard -t text/uri-list 2>/dev/null");
    EXPECT_EQ(uris.value_or(""), uri + "\r\n");
}

// Thunar, as a user's file manager, pastes the cut into another folder: the file moves.
TEST_F(LiveFileVerbs, ThunarMovesTheCutFileWhenItPastesIt) {
    Json report;
    ASSERT_TRUE(start_in_background(report));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path file = root / "from" / "moved 文件.txt";
    const std::filesystem::path into = root / "into";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_directories(into);
    write_test_file(file, "x");

    const RouteReply cut = invoke(file_context_menu(file), "file-cut");
    ASSERT_EQ(cut.status, 200) << cut.body;
    Child thunar({"thunar", into.string()},
                 {{"GSETTINGS_BACKEND", "memory"}, {"NO_AT_BRIDGE", "1"}});
    std::string window;
    ASSERT_TRUE(poll_until([&] {
        window = output_of("xdotool search --onlyvisible --pid " + std::to_string(thunar.pid()) +
                           " 2>/dev/null | head -1");
        return !window.empty();
    })) << thunar.err();
    window.erase(window.find_last_not_of('\n') + 1);
    ASSERT_TRUE(command_succeeds("xdotool windowactivate --sync " + window));
    ASSERT_TRUE(poll_until([&] { return std::to_string(active_window()) == window; }));
    // A click on the folder view's empty part gives it the keyboard focus.
    ASSERT_TRUE(command_succeeds("xdotool mousemove --window " + window +
                                 " 300 300 click 1 key --clearmodifiers ctrl+v"));
    EXPECT_TRUE(poll_until([&] {
        return std::filesystem::exists(into / file.filename()) && !std::filesystem::exists(file);
    })) << thunar.err();
    screenshot("thunar-pasted-cut");
    thunar.send_signal(SIGTERM);
}

TEST_F(LiveFileVerbs, PropertiesAskTheFileManager) {
    const auto file_manager = start_file_manager();
    ASSERT_TRUE(file_manager) << "the stand-in file manager never got ready";
    Json report;
    ASSERT_TRUE(start_in_background(report));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path file = root / "props" / "a b.txt";
    std::filesystem::create_directories(file.parent_path());
    write_test_file(file, "x");

    const RouteReply shown = invoke(file_context_menu(file), "file-properties");
    EXPECT_EQ(shown.status, 200) << shown.body;
    EXPECT_EQ(shown.json().value("message", "?"), "") << shown.body;
    ASSERT_TRUE(poll_until([&] { return file_manager_calls().size() == 1; }))
        << file_content(file_manager_record());
    const Json call = file_manager_calls().front();
    EXPECT_EQ(call["method"], "ShowItemProperties");
    EXPECT_EQ(call["uris"], Json::array({platform::file_uri_for_path(file.string())}));
}

// Verbs the desktop cannot carry out are not offered: without a file manager or a desktop
// portal on the bus there are no properties and no "open with"; the rest of the list stays.
TEST_F(LiveFileVerbs, VerbsWithoutAnyoneToCarryThemOutAreNotOffered) {
    Json report;
    ASSERT_TRUE(start_in_background(report));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path file = root / "open with" / "a.txt";
    std::filesystem::create_directories(file.parent_path());
    write_test_file(file, "x");

    const Json items = file_context_menu(file);
    EXPECT_TRUE(item_with(items, "role", "file-properties").is_null()) << items.dump();
    EXPECT_TRUE(item_with(items, "role", "file-open-as").is_null()) << items.dump();
    EXPECT_FALSE(item_with(items, "role", "file-cut").is_null()) << items.dump();
    EXPECT_FALSE(item_with(items, "role", "file-recycle").is_null()) << items.dump();
}

class LiveShellResults : public LiveWindow {
protected:
    // Another program's dialog (the GTK file dialog, or with `plain` a dialog titled as one
    // without a chooser in it), in front; its window id.
    std::string start_dialog(const std::filesystem::path& witness,
                             const std::filesystem::path& start, bool plain = false) {
        std::vector<std::string> args = {"/usr/bin/python3", source_file(QM_GTK_FILE_DIALOG),
                                         "--witness", witness.string()};
        if (plain) {
            args.emplace_back("--plain");
        } else {
            args.insert(args.end(), {"--start", start.string()});
        }
        dialog_ = std::make_unique<ChildProcess>(
            std::move(args), std::vector<std::string>{"NO_AT_BRIDGE=1", "GDK_BACKEND=x11",
                                                      "GSETTINGS_BACKEND=memory"});
        const std::string mapped = dialog_->read_line();
        EXPECT_TRUE(mapped.starts_with("mapped ")) << mapped;
        const std::string window = mapped.substr(std::min<std::size_t>(7, mapped.size()));
        EXPECT_TRUE(
            poll_until([&] { return std::to_string(active_window()) == window; }, kDialogPatience))
            << "the dialog never came to the front";
        return window;
    }

    std::unique_ptr<ChildProcess> dialog_;
};

TEST_F(LiveShellResults, OpenFoldersThatDifferOnlyInCaseAreTwoFolders) {
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path upper = root / "Work";
    const std::filesystem::path lower = root / "work";
    std::filesystem::create_directories(upper);
    std::filesystem::create_directories(lower);
    const std::filesystem::path published = folder_ / "published.json";
    write_test_file(published, Json{{"OpenWindowsWithLocations",
                                     {{"1", {platform::file_uri_for_path(upper.string())}},
                                      {"2", {platform::file_uri_for_path(lower.string())}}}}}
                                   .dump());
    Child file_manager({built_file(QM_FAKE_FILE_MANAGER), "--locations", published.string()});
    ASSERT_TRUE(file_manager.wait_for_out("ready\n")) << file_manager.err();
    Json report;
    ASSERT_TRUE(start_in_background(report));

    Json opened;
    EXPECT_TRUE(poll_until([&] {
        const RouteReply paths = host_->request("GET", "/api/file-menu/custom-paths", "");
        opened = paths.json().value("openedFolders", Json::array());
        return opened.size() >= 2;
    })) << opened.dump();
    EXPECT_EQ(opened, Json::array({upper.string(), lower.string()}));
}

TEST_F(LiveShellResults, APathSentToAFileDialogIsReadBackFromItsLocationField) {
    Json report;
    ASSERT_TRUE(start_in_background(report));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path start = root / "start";
    const std::filesystem::path file = root / "files" / "报告 1.txt";
    // A folder with one entry: the dialog's field completes a folder path ending in "/" with that
    // entry's name, and Enter would then answer the dialog with the file.
    const std::filesystem::path one_entry = root / "one entry";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(one_entry);
    std::filesystem::create_directories(file.parent_path());
    write_test_file(file, "x");
    write_test_file(one_entry / "only.txt", "x");
    const std::filesystem::path witness = root / "dialog.txt";
    start_dialog(witness, start);
    ASSERT_TRUE(wait_for_file_content(witness, start.string(), kDialogPatience));

    // A file: its path is in the field, as the field itself serves it.
    const Json filled = host_->rpc("clip.shell.revealPath", Json{{"path", file.string()}});
    EXPECT_EQ(filled.value("ok", false), true) << filled.dump();
    EXPECT_EQ(command_output("timeout 10 xclip -o -selection primary 2>/dev/null").value_or(""),
              file.string());

    // That folder goes in without its final "/", so nothing is completed behind it: the dialog
    // opens it and is not answered.
    const Json opened = host_->rpc("clip.shell.revealPath", Json{{"path", one_entry.string()}});
    EXPECT_EQ(opened.value("ok", false), true) << opened.dump();
    EXPECT_TRUE(wait_for_file_content(witness, one_entry.string(), kDialogPatience))
        << file_content(witness);
    screenshot("shell-dialog-one-entry");
}

TEST_F(LiveShellResults, ADialogWhoseFieldCannotBeReadIsNotReportedAsDone) {
    Json report;
    ASSERT_TRUE(start_in_background(report));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path file = root / "a.txt";
    write_test_file(file, "x");
    const std::filesystem::path witness = root / "dialog.txt";
    start_dialog(witness, root, true);

    const Json sent = host_->rpc("clip.shell.revealPath", Json{{"path", file.string()}});
    EXPECT_EQ(sent.value("ok", true), false) << sent.dump();
    EXPECT_NE(sent.dump().find("could not be read to confirm"), std::string::npos) << sent.dump();
}

}  // namespace
}  // namespace qm::test
