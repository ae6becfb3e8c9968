// Showing paths from the live program on the private X server, through its loopback API: a file
// is revealed by the desktop's file manager (a stand-in of ours on the session bus, which records
// the ShowItems call), and with another program's GTK file dialog in front a folder goes to that
// dialog instead (the dialog reports the folder it then shows) and no file manager is asked. In
// the text editor's own Open dialog (mousepad's) a file's and a folder's paths arrive whole, and
// the user's clipboard is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/shell/open_paths/local_paths.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/support/test_root.h"

namespace qm::test {
namespace {

class LiveShell : public LiveWindow {
protected:
    // With another program's GTK open dialog in front (every key press handled `key_delay_ms`
    // late), revealing a folder sends the dialog there and asks no file manager.
    void reveal_folder_in_dialog(int key_delay_ms) {
        const std::filesystem::path root = std::filesystem::canonical(folder_.path());
        const std::filesystem::path start_folder = root / "start";
        const std::filesystem::path target = root / "目标 folder";
        std::filesystem::create_directories(start_folder);
        std::filesystem::create_directories(target);
        const std::filesystem::path witness = root / "dialog_folder.txt";
        const std::size_t calls_before = file_manager_calls().size();
        ChildProcess dialog(
            {"/usr/bin/python3", source_file(QM_GTK_FILE_DIALOG), "--witness", witness.string(),
             "--start", start_folder.string(), "--key-delay", std::to_string(key_delay_ms)},
            {"NO_AT_BRIDGE=1", "GDK_BACKEND=x11", "GSETTINGS_BACKEND=memory"});
        const std::string mapped = dialog.read_line();
        ASSERT_TRUE(mapped.starts_with("mapped ")) << mapped;
        ASSERT_TRUE(wait_for_file_content(witness, start_folder.string(), kDialogPatience));
        const std::string dialog_window = mapped.substr(7);
        ASSERT_TRUE(poll_until([&] { return std::to_string(active_window()) == dialog_window; },
                               kDialogPatience))
            << "the dialog never came to the front";

        host_->ok("clip.shell.revealPath", Json{{"path", target.string()}});
        EXPECT_TRUE(wait_for_file_content(witness, target.string(), kDialogPatience))
            << file_content(witness);
        std::filesystem::create_directories(artefact_folder());
        (void)command_succeeds("import -window root '" +
                               (artefact_folder() / "shell-dialog-steered.png").string() + "'");
        EXPECT_EQ(file_manager_calls().size(), calls_before) << file_content(file_manager_record());
    }
};

TEST_F(LiveShell, RevealGoesToTheFileManagerOrToTheFileDialogInFront) {
    const auto file_manager = start_file_manager();
    ASSERT_TRUE(file_manager) << "the stand-in file manager never got ready";
    Json report;
    ASSERT_TRUE(start_in_background(report));

    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path file = root / "My Files" / "-a b 报告.txt";
    std::filesystem::create_directories(file.parent_path());
    write_test_file(file, "x");
    host_->ok("clip.shell.revealPath", Json{{"path", file.string()}});
    ASSERT_TRUE(poll_until([&] { return file_manager_calls().size() == 1; }, kDialogPatience))
        << file_content(file_manager_record());
    const Json call = file_manager_calls().front();
    EXPECT_EQ(call["method"], "ShowItems");
    ASSERT_EQ(call["uris"].size(), 1u);
    EXPECT_EQ(file_url_to_path(call["uris"][0].get<std::string>()),
              std::optional<std::string>(file.string()));

    // Another program's file dialog in front takes a folder.
    reveal_folder_in_dialog(0);
}

// The user's case: the text editor's Open dialog in front (mousepad's, GTK's file chooser), a
// file revealed, then a folder, each reply a success. The folder holds one file only and has a
// neighbour whose name begins with its own (a field that completes a typed path would splice a
// name into it); it came while the field held the file's path and had the focus. The dialog is
// seen to show the folder by the one file there, which the user then opens by its bare name;
// then in a new Open dialog the file revealed opens on the user's Enter. The user's copy is on
// the clipboard after each path and none of the paths became a history item.
TEST_F(LiveShell, RevealedPathsReachAnEditorsOpenDialogWhole) {
    Json report;
    ASSERT_TRUE(start_in_background(report));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path target = root / "报告 2026 a";
    const std::filesystem::path file = root / "笔记" / "周报 1.txt";
    std::filesystem::create_directories(target);
    std::filesystem::create_directories(root / "报告 2026 ab");
    std::filesystem::create_directories(file.parent_path());
    write_test_file(target / "only here.txt", "in the folder");
    write_test_file(file, "the file");
    write_test_file(file.parent_path() / "周报 10.txt", "its neighbour");
    start_editor("notes");
    copy_text("the user's copy");
    ASSERT_TRUE(wait_for_first_item("the user's copy"));

    // The editor's Open dialog, in front of the editor.
    const auto open_dialog = [&] {
        press("ctrl+o");
        return poll_until(
            [&] {
                const std::uint64_t front = active_window();
                return front != 0 && front != editor_window_;
            },
            kDialogPatience);
    };
    // The editor shows the file (its window is titled with the file's path).
    const auto editor_shows = [&](const std::filesystem::path& shown) {
        return !output_of("xdotool search --onlyvisible --name '" + shown.string() +
                          " - Mousepad$' 2>/dev/null")
                    .empty();
    };
    // Enter while the dialog is in front until the editor shows the file: GTK drops an Enter
    // that comes before the dialog has read the folder, and nothing shows when it has.
    const auto enter_until_shown = [&](const std::filesystem::path& shown) {
        return poll_until(
            [&] {
                if (editor_shows(shown)) {
                    return true;
                }
                if (active_window() != editor_window_) {
                    press("Return");
                }
                return editor_shows(shown);
            },
            kDialogPatience);
    };
    const auto copy_is_back = [&] {
        EXPECT_EQ(output_of("xclip -selection clipboard -o 2>/dev/null"), "the user's copy");
    };

    ASSERT_TRUE(open_dialog()) << "the Open dialog never came to the front";
    host_->ok("clip.shell.revealPath", Json{{"path", file.string()}});
    copy_is_back();
    host_->ok("clip.shell.revealPath", Json{{"path", target.string()}});
    copy_is_back();
    press("ctrl+l");
    type("only here.txt");
    EXPECT_TRUE(enter_until_shown(target / "only here.txt"))
        << "the dialog did not show the folder";

    ASSERT_TRUE(open_dialog()) << "the second Open dialog never came to the front";
    host_->ok("clip.shell.revealPath", Json{{"path", file.string()}});
    copy_is_back();
    EXPECT_TRUE(enter_until_shown(file)) << "the file did not open";
    std::filesystem::create_directories(artefact_folder());
    (void)command_succeeds("import -window root '" +
                           (artefact_folder() / "shell-editor-dialog.png").string() + "'");

    // A copy after the paths comes next to the user's: no path was kept in between.
    copy_text("after the paths");
    ASSERT_TRUE(wait_for_first_item("after the paths"));
    const std::vector<Json> rows = items();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].value("displayText", ""), "the user's copy");
}

}  // namespace
}  // namespace qm::test
