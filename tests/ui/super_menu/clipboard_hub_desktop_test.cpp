// The clipboard hub of the real program on a private X server (run under scripts/with-xvfb):
// two texts copied with xclip, the super menu opened in its clipboard category over an xterm
// that runs `cat > FILE`; Down selects the second item and Enter pastes it into the xterm and
// closes the menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm::test {
namespace {

std::uint64_t super_menu_overlay() {
    return std::strtoull(
        output_of("xdotool search --name 'Quillmarsh · Super menu' 2>/dev/null | head -1")
            .c_str(),
        nullptr, 10);
}

bool is_mapped(std::uint64_t window) {
    return window != 0 && output_of("xwininfo -id " + std::to_string(window) + " 2>/dev/null")
                                  .find("Map State: IsViewable") != std::string::npos;
}

TEST(DesktopClipboardHub, DownThenEnterPastesTheSecondItemIntoTheApplication) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "runs on the private X server of the desktop run";
    }
    TempFolder folder;
    XtermWitness front(
        XtermOptions{.title = "qm-clipboard-hub-front", .cat_into = folder.path() / "typed.txt"});
    ASSERT_TRUE(front.ready()) << front.error();
    ProgramHost program(folder.path() / "data", {"--background", "--test-instance"});
    ASSERT_TRUE(program.ready());
    const std::string session = program.ok("clip.webSession.create").value("sessionId", "");

    // Two copies by another program, the second one newest.
    std::vector<std::unique_ptr<BackgroundProgram>> copies;
    for (const std::string text : {"first copied text", "second copied text"}) {
        const auto file = folder.path() / "copy.txt";
        ASSERT_TRUE(command_succeeds("printf '%s' '" + text + "' > '" + file.string() + "'"));
        copies.push_back(std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"xclip", "-selection", "clipboard", "-i"}, file.string()));
        ASSERT_TRUE(poll_until([&] {
            const Json found =
                program.ok("clip.items.search", {{"webSessionId", session}, {"take", 1}});
            const Json& items = found.at("items");
            return !items.empty() && items[0].value("displayText", "") == text;
        })) << text;
    }

    ASSERT_TRUE(command_succeeds("xdotool windowactivate --sync " + front.window_text()));
    ASSERT_TRUE(command_succeeds("curl -s -o /dev/null -X POST " + program.url("/api/host/verb") +
                                 " -d '{\"line\":\"menu clipboard\"}'"));
    std::uint64_t menu = 0;
    ASSERT_TRUE(poll_until([&] {
        menu = super_menu_overlay();
        return is_mapped(menu);
    })) << "the super menu never showed";

    EXPECT_TRUE(command_succeeds("xdotool key Down"));
    EXPECT_TRUE(command_succeeds("xdotool key Return"));
    EXPECT_TRUE(poll_until([&] { return !is_mapped(menu); })) << "the paste left the menu open";
    // The paste typed the item into the xterm's line; a Return of ours hands the line to cat.
    EXPECT_TRUE(command_succeeds("xdotool key Return"));
    EXPECT_TRUE(wait_for_file_content(front.cat_file(), "first copied text\n")) << front.typed();
}

}  // namespace
}  // namespace qm::test
