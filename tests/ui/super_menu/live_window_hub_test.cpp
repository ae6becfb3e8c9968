// The window hub of the real program on a private X server (scripts/with-xvfb): an editor
// (mousepad) and an xterm in front; the super menu opens on the window category, the arrow keys
// sent while the xterm keeps the focus walk the hub (the program's keyboard hook routes them to
// the menu), and Enter activates the selected window. Screenshots stay under the test root's
// artefacts.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

using test::command_succeeds;
using test::output_of;
using test::poll_until;

constexpr std::string_view kFrontTitle = "qm-hub-front";

std::filesystem::path hub_artefacts() {
    return std::filesystem::path(test::test_root()) / "artefacts" / "super-menu";
}

std::string active_window_name() {
    std::string name = output_of("xdotool getactivewindow getwindowname 2>/dev/null");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return name;
}

bool super_menu_shown() {
    return !output_of(
                "xdotool search --onlyvisible --name 'Quillmarsh · (Super menu|超级菜单)' "
                "2>/dev/null")
                .empty();
}

TEST(DesktopWindowHub, ArrowKeysWalkToTheEditorAndEnterActivatesIt) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "runs on the private X server of the desktop run";
    }
    test::TempFolder folder;
    std::filesystem::create_directories(hub_artefacts());
    test::BackgroundProgram editor({"mousepad", "--disable-server"});
    ASSERT_TRUE(editor.started());
    ASSERT_TRUE(poll_until([] {
        return !output_of("xdotool search --onlyvisible --name Mousepad 2>/dev/null").empty();
    }));
    test::XtermWitness front(test::XtermOptions{.title = std::string(kFrontTitle)});
    ASSERT_TRUE(front.ready()) << front.error();

    test::ProgramHost program(folder.path() / "data", {"--background", "--test-instance"});
    ASSERT_TRUE(program.ready());

    // Which card the editor has depends on the desktop's window order: each attempt opens the
    // menu from the xterm, walks one card further and presses Enter, which activates the
    // selected window and closes the menu (Escape closes it when Enter chose the xterm itself).
    std::string reached;
    for (int steps = 1; steps <= 3 && reached.find("Mousepad") == std::string::npos; ++steps) {
        ASSERT_TRUE(command_succeeds("xdotool windowactivate --sync " + front.window_text()));
        ASSERT_TRUE(poll_until([] { return active_window_name() == kFrontTitle; }));
        const std::string reply = test::curl(
            {"-X", "POST", program.url("/api/host/verb"), "--data-binary", R"({"line":"menu"})"});
        ASSERT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
        ASSERT_TRUE(poll_until(super_menu_shown));
        // The menu never takes the focus: the keys go to the xterm's window and the hook
        // routes them.
        EXPECT_EQ(active_window_name(), kFrontTitle);
        for (int i = 0; i < steps; ++i) {
            ASSERT_TRUE(command_succeeds("xdotool key Right"));
        }
        (void)command_succeeds(
            "import -window root '" +
            (hub_artefacts() / ("hub-" + std::to_string(steps) + ".png")).string() + "'");
        ASSERT_TRUE(command_succeeds("xdotool key Return"));
        (void)poll_until([] { return active_window_name() != kFrontTitle; },
                         std::chrono::seconds(3));
        reached = active_window_name();
        if (super_menu_shown()) {
            ASSERT_TRUE(command_succeeds("xdotool key Escape"));
        }
        ASSERT_TRUE(poll_until([] { return !super_menu_shown(); })) << "the menu stays open";
    }
    EXPECT_NE(reached.find("Mousepad"), std::string::npos) << reached;
    (void)command_succeeds("import -window root '" +
                           (hub_artefacts() / "hub-activated.png").string() + "'");
}

}  // namespace
}  // namespace qm
