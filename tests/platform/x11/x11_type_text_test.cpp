// The program's typing (type_text_into_target) over the live X11 desktop, witnessed by a focused
// xterm running `cat > FILE`: what it types must arrive in the file byte for byte, characters no
// key of the US map yields and one outside the Basic Multilingual Plane included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/input/simulated/simulated_input.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

// An xterm in a UTF-8 locale running `cat > FILE`, activated.
class CatTerminal {
public:
    explicit CatTerminal(const std::string& klass)
        : xterm_({.klass = klass, .utf8 = true, .cat_into = folder_ / "typed"}) {}

    platform::WindowId window() const { return xterm_.window(); }

    // Ends cat with Ctrl+D on an empty line and returns the file once cat has quit.
    std::string finish(const InputDesktop& desktop) {
        const auto sent = send_key_chord(desktop, 'D', true, false);
        EXPECT_TRUE(sent) << sent.error();
        return xterm_.typed_after_end();
    }

private:
    test::TempFolder folder_;
    test::CheckedXterm xterm_;
};

TEST(X11TypeText, TypedTextArrivesExactlyInTheFocusedTerminal) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();
    InputDesktop desktop;
    desktop.target.windows = x11->windows;
    desktop.target.own_process = static_cast<platform::ProcessId>(getpid());
    desktop.sender = x11->platform->input_sender;
    desktop.keys = x11->input_hooks;

    // The target named by the window the terminal's client maps, and the one typing takes from
    // the foreground itself: both must be the terminal the window manager focused.
    struct Case {
        const char* name;
        bool target_given;
    };
    for (const Case& c : {Case{"TargetGiven", true}, Case{"ForegroundTaken", false}}) {
        SCOPED_TRACE(c.name);
        CatTerminal terminal(std::string("QmTypeText") + c.name);
        std::optional<InputTarget> target;
        if (c.target_given) {
            auto captured = capture_input_target(desktop.target, terminal.window());
            ASSERT_TRUE(captured) << captured.error();
            target = *captured;
        }

        // CR LF is one line break: a second Return would leave an empty line in the file.
        const auto typed = type_text_into_target(desktop, "中文 ✓ é 😀\r\n", 0, target);
        ASSERT_TRUE(typed) << typed.error();

        EXPECT_EQ(terminal.finish(desktop), "中文 ✓ é 😀\n");
    }
}

}  // namespace
}  // namespace qm
