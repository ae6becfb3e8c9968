// Showing paths from the live program on the private X server, through its loopback API: a file
// is revealed by the desktop's file manager (a stand-in of ours on the session bus, which records
// the ShowItems call), and with another program's GTK file dialog in front a folder goes to that
// dialog instead (the dialog reports the folder it then shows) and no file manager is asked.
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
        ChildProcess dialog({"/usr/bin/python3", source_file(QM_GTK_FILE_DIALOG), "--witness",
                             witness.string(), "--start", start_folder.string(), "--key-delay",
                             std::to_string(key_delay_ms)},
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
        EXPECT_EQ(file_manager_calls().size(), calls_before)
            << file_content(file_manager_record());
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

}  // namespace
}  // namespace qm::test
