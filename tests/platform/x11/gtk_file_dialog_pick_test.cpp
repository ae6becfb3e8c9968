// The live file dialogs (platform/linux) with a real GTK file chooser: on a desktop without a
// portal the pick goes to zenity, the test types the chosen path into the dialog with xdotool as
// a user would (the location chord, the path, Enter), and the dialog's answer comes back as the
// chosen items, a path with a space and non-ASCII letters intact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/desktop_file_dialogs.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPickTitle = "Quillmarsh pick test";

// Letters the keymap lacks, put on spare keys for as long as the test types. xdotool types such a
// letter by mapping a key for it and taking the mapping back right after; GTK reads a changed map
// from the server when it next looks a key up, which on a loaded machine can be after the
// mapping was taken back, and the letter is lost.
class SpareKeys {
public:
    explicit SpareKeys(const std::vector<std::string>& keysyms) : wanted_(keysyms.size()) {
        const std::string spare = test::checked_output(
            "xmodmap -pke | awk 'NF == 3 {print $2}' | tail -" + std::to_string(keysyms.size()));
        std::istringstream lines(spare);
        std::string command = "xmodmap";
        for (const std::string& keysym : keysyms) {
            std::string keycode;
            if (!(lines >> keycode))
                return;
            keycodes_.push_back(keycode);
            command += " -e 'keycode " + keycode + " = " + keysym + "'";
        }
        test::run(command);
    }
    ~SpareKeys() {
        for (const std::string& keycode : keycodes_)
            test::run("xmodmap -e 'keycode " + keycode + " ='");
    }
    SpareKeys(const SpareKeys&) = delete;
    SpareKeys& operator=(const SpareKeys&) = delete;

    bool mapped() const { return keycodes_.size() == wanted_; }

private:
    std::size_t wanted_;
    std::vector<std::string> keycodes_;
};

TEST(GtkFileDialogPick, ThePathTypedIntoTheGtkChooserIsTheAnswer) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    test::TempFolder folder;
    const std::filesystem::path root = std::filesystem::canonical(folder.path());
    std::filesystem::create_directories(root / "a b");
    const std::filesystem::path chosen = root / "a b" / "中文 notes.txt";
    test::write_test_file(chosen, "x");

    // A desktop without a session bus: the portal is not asked and zenity shows the dialog.
    platform::SimDesktop desktop;
    desktop.set_environment_variable("DISPLAY", display);
    desktop.set_environment_variable("PATH", "/usr/bin:/bin");
    std::vector<std::string> warnings;
    platform::DesktopFileDialogs dialogs(
        desktop.platform()->system, [&](const std::string& line) { warnings.push_back(line); });
    platform::OpenDialogRequest request;
    request.title = std::string(kPickTitle);
    request.multiple_selection = true;
    request.start_folder = root.string();
    auto answer = std::async(std::launch::async, [&] { return dialogs.run(request); });

    // The chooser is up once its window is mapped; then the user types the path.
    const std::string window = test::checked_output("xdotool search --sync --onlyvisible --name '" +
                                                    std::string(kPickTitle) + "' | head -1");
    ASSERT_FALSE(window.empty());
    const std::string id = window.substr(0, window.find('\n'));
    test::run("xdotool windowactivate --sync " + id);
    const SpareKeys letters({"U4E2D", "U6587"});  // 中 and 文
    ASSERT_TRUE(letters.mapped());
    test::run("xdotool key --clearmodifiers ctrl+l");
    test::run("xdotool type --clearmodifiers --delay 30 '" + chosen.string() + "'");
    test::run("xdotool key --clearmodifiers Return");

    // A dialog that never closes would hang the run: it is closed and the test fails.
    if (answer.wait_for(60s) != std::future_status::ready) {
        test::run("xdotool windowclose " + id);
        FAIL() << "the file dialog did not take the typed path";
    }
    const auto items = answer.get();
    ASSERT_TRUE(items.has_value()) << items.error();
    ASSERT_TRUE(items->has_value()) << "the dialog answered as cancelled";
    EXPECT_EQ(**items, (std::vector<platform::DialogItem>{chosen.string()}));
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace qm
