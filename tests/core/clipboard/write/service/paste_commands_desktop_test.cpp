// The selection write-back on a real X server (scripts/with-xvfb): the host runs over the X11
// platform, an xterm running `cat > FILE` is the application whose selection was copied (its
// Ctrl+V pastes the CLIPBOARD), xclip plays the copies and reads the clipboard back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/target/paste_target.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/core/input/service/x11_desktop_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

class PasteCommandsDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::open_x11_host(sim_, desktop_, host_));

        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "paste-commands";
        std::filesystem::create_directories(folder);
        typed_ =
            folder /
            (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt");
        std::filesystem::remove(typed_);
        xterm_ = std::make_unique<test::CheckedXterm>(test::XtermOptions{
            .klass = "QmWriteBack",
            .resources = {"QmWriteBack*VT100.translations: #override Ctrl <Key>v: "
                          "insert-selection(CLIPBOARD)"},
            .cat_into = typed_});
        ASSERT_EQ(desktop_.windows->foreground_window(), xterm_->window());
    }

    // Another program copies the text; answers the clipboard sequence number once the program
    // has seen the change.
    std::uint32_t copy_with_xclip(const std::string& text) {
        const std::uint32_t before = clipboard().sequence_number();
        test::run("printf %s '" + text + "' | xclip -selection clipboard");
        EXPECT_TRUE(test::poll_until([&] { return clipboard().sequence_number() != before; }));
        EXPECT_TRUE(test::poll_until(
            [&] { return test::command_output("xclip -selection clipboard -o") == text; }));
        return clipboard().sequence_number();
    }

    platform::Clipboard& clipboard() { return *desktop_.platform->clipboard; }

    PasteOptions options_for_terminal() {
        const auto target =
            capture_input_target(host_input_desktop(host_).target, xterm_->window());
        EXPECT_TRUE(target.has_value()) << target.error();
        PasteOptions options;
        options.target = target.value_or(InputTarget{});
        return options;
    }

    platform::SimDesktop sim_;
    platform::x11::X11Desktop desktop_;
    HostCore host_;
    std::filesystem::path typed_;
    std::unique_ptr<test::CheckedXterm> xterm_;
};

TEST_F(PasteCommandsDesktop, TheWriteBackReplacesTheSelectionOnlyWhileNobodyCopiedMeanwhile) {
    const PasteOptions options = options_for_terminal();

    // The user copied something else after the selection copy: the write-back is cancelled and
    // the other program's copy stays.
    const std::uint32_t selection = copy_with_xclip("selected");
    copy_with_xclip("foreign");
    const auto refused = write_back_selection_text(host_, options, "REFUSED", selection);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kSequenceGuardMessage);
    EXPECT_EQ(test::command_output("xclip -selection clipboard -o"), "foreign");

    // Right after the selection copy the text goes onto the clipboard and into the terminal (the
    // line break hands the line to cat).
    const std::uint32_t current = copy_with_xclip("selected");
    const auto pasted = write_back_selection_text(host_, options, "TRANSFORMED\n", current);
    ASSERT_TRUE(pasted.has_value()) << pasted.error();
    EXPECT_EQ(test::command_output("xclip -selection clipboard -o"), "TRANSFORMED\n");
    EXPECT_TRUE(test::wait_for_file_content(typed_, "TRANSFORMED\n")) << test::file_content(typed_);
}

}  // namespace
}  // namespace qm
