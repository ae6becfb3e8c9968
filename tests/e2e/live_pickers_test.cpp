// The pickers of the loopback API in the live program: a client asks for a pick, the program
// shows the desktop's file dialog (zenity's GTK chooser: no portal answers on the test's session
// bus), the user types the path and presses Enter (xdotool), and the client's reply holds the
// chosen path, a space and non-ASCII letters intact. A cancel answers as cancelled.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

class LivePickers : public test::LiveWindow {
protected:
    // The visible zenity dialog's X window (0 while none is mapped).
    static std::uint64_t shown_dialog() {
        return std::strtoull(
            test::output_of("xdotool search --onlyvisible --class zenity 2>/dev/null | tail -1")
                .c_str(),
            nullptr, 10);
    }

    // A client's POST of the body to the route, left running: its output is the reply's body,
    // then the status on a line of its own.
    std::unique_ptr<test::Child> ask(std::string_view route, const std::string& body) {
        return std::make_unique<test::Child>(std::vector<std::string>{
            "curl", "-sS", "--max-time", "180", "-X", "POST", "--data-binary", body, "-w",
            "\n%{http_code}\n", host_->url(route)});
    }

    // The dialog once it is mapped and named with `title`.
    std::uint64_t dialog_titled(std::string_view title) {
        std::uint64_t dialog = 0;
        EXPECT_TRUE(
            test::poll_until([&] { return (dialog = shown_dialog()) != 0; }, test::kDialogPatience))
            << "no file dialog: " << host_->process().err();
        std::string shown;
        EXPECT_TRUE(test::poll_until(
            [&] {
                shown = test::output_of("xdotool getwindowname " + std::to_string(dialog) +
                                        " 2>/dev/null");
                return shown.starts_with(title);
            },
            test::kDialogPatience))
            << shown;
        return dialog;
    }

    // Types the text into the focused dialog's location field until the field holds it exactly.
    // xdotool types a letter that has no key (the non-ASCII ones) through a key it remaps for the
    // moment, and on a busy machine the dialog may read that key after the mapping went back, so
    // that the letter is lost; the field's whole text, once selected, is the primary selection.
    static bool type_into_location_field(std::uint64_t dialog, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!test::command_succeeds("timeout 30 xdotool windowactivate --sync " +
                                        std::to_string(dialog)) ||
                !test::command_succeeds("xdotool key --clearmodifiers ctrl+l ctrl+a") ||
                !test::command_succeeds("xdotool type --clearmodifiers --delay 30 '" + text +
                                        "'") ||
                !test::command_succeeds("xdotool key --clearmodifiers ctrl+a")) {
                return false;
            }
            if (test::poll_until(
                    [&] {
                        return test::output_of("xclip -selection primary -o 2>/dev/null") == text;
                    },
                    std::chrono::seconds(10))) {
                return true;
            }
        }
        ADD_FAILURE() << "the location field holds '"
                      << test::output_of("xclip -selection primary -o 2>/dev/null") << "'";
        return false;
    }
};

TEST_F(LivePickers, TheFileTypedIntoTheDialogIsTheRoutesReply) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    std::filesystem::create_directories(root / "a b");
    const std::filesystem::path chosen = root / "a b" / "中文 notes.txt";
    test::write_test_file(chosen, "x");

    const auto client =
        ask("/api/clip/ui/pick-files", Json{{"initialPath", (root / "a b").string()}}.dump());
    const std::uint64_t dialog = dialog_titled("Select files");
    ASSERT_NE(dialog, 0U);
    screenshot("file-dialog");
    ASSERT_TRUE(type_into_location_field(dialog, chosen.string()));
    ASSERT_TRUE(test::press_in_dialog(
        dialog, "Return", [] { return shown_dialog() == 0; }, std::chrono::seconds(20)));

    const Json expected = Json{{"paths", {chosen.string()}}, {"cancelled", false}};
    EXPECT_EQ(client->finished_out(), expected.dump() + "\n200\n");
}

TEST_F(LivePickers, ACancelledFolderPickIsTheCancelledReply) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const auto client = ask("/api/clip/ui/pick-folder", "");
    const std::uint64_t dialog = dialog_titled("Select a folder");
    ASSERT_NE(dialog, 0U);
    ASSERT_TRUE(test::press_in_dialog(dialog, "Escape", [] { return shown_dialog() == 0; }));
    EXPECT_EQ(client->finished_out(), "{\"path\":null,\"cancelled\":true}\n200\n");
}

}  // namespace
}  // namespace qm
