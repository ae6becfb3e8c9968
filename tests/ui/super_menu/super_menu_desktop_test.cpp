// The super menu of the real program on a private X server (run under scripts/with-xvfb): its
// hotkey over an xterm that runs `cat > FILE` maps the overlay window without taking the focus
// from the xterm, Escape closes it without reaching the xterm, and what is typed afterwards
// reaches the xterm.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm::test {
namespace {

// The default hotkey of the super menu (Win+Oem3, the backquote key).
constexpr const char* kSuperMenuHotkey = "super+grave";

// The super menu's overlay window, mapped or not (0 before the program made it).
std::uint64_t super_menu_window() {
    return std::strtoull(
        output_of("xdotool search --name 'Quillmarsh · Super menu' 2>/dev/null | head -1")
            .c_str(),
        nullptr, 10);
}

bool mapped(std::uint64_t window) {
    return window != 0 && output_of("xwininfo -id " + std::to_string(window) + " 2>/dev/null")
                                  .find("Map State: IsViewable") != std::string::npos;
}

std::uint64_t active_window() {
    return std::strtoull(output_of("xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10);
}

TEST(DesktopSuperMenu, TheHotkeyShowsTheMenuOverTheApplicationWhichKeepsItsKeys) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "runs on the private X server of the desktop run";
    }
    TempFolder folder;
    XtermWitness front(
        XtermOptions{.title = "qm-super-menu-front", .cat_into = folder.path() / "typed.txt"});
    ASSERT_TRUE(front.ready()) << front.error();
    ProgramHost program(folder.path() / "data", {"--background", "--test-instance"});
    ASSERT_TRUE(program.ready());

    // The hotkey is registered once the program's hook thread runs: pressed until the menu
    // shows.
    std::uint64_t menu = 0;
    ASSERT_TRUE(poll_until([&] {
        if (active_window() != front.window()) {
            (void)command_succeeds("xdotool windowactivate --sync " + front.window_text());
        }
        (void)command_succeeds(std::string("xdotool key ") + kSuperMenuHotkey);
        return poll_until(
            [&] {
                menu = super_menu_window();
                return mapped(menu);
            },
            std::chrono::seconds(2));
    })) << "the super menu never showed";
    // Shown without activation: the xterm keeps the focus.
    EXPECT_EQ(active_window(), front.window());

    EXPECT_TRUE(command_succeeds("xdotool key Escape"));
    EXPECT_TRUE(poll_until([&] { return !mapped(menu); })) << "Escape left the menu open";
    EXPECT_EQ(active_window(), front.window());

    EXPECT_TRUE(command_succeeds("xdotool type after"));
    EXPECT_TRUE(command_succeeds("xdotool key Return"));
    // Neither the hotkey nor the menu's Escape reached the application; the later keys did.
    EXPECT_TRUE(wait_for_file_content(front.cat_file(), "after\n")) << front.typed();
}

}  // namespace
}  // namespace qm::test
