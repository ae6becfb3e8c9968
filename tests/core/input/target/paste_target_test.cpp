#include "core/input/target/paste_target.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/input/target/input_test_desktop.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

class PasteTarget : public ::testing::Test, protected test::InputDesktopFixture {
protected:
    const TargetDesktop& target_desktop() const { return desktop.target; }
};

TEST_F(PasteTarget, CaptureTakesOnlyVisibleWindowsOfOtherPrograms) {
    constexpr platform::WindowId kHidden = 600;
    sim.add_window({.handle = kHidden, .visible = false, .process_id = kOtherProcess});
    struct Case {
        const char* name;
        platform::WindowId window;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {"no window", 0, kNoInputTargetText},
        {"a handle that is no window", 999, kNoInputTargetText},
        {"a hidden window", kHidden, kNoInputTargetText},
        {"the program's own window", kOwnWindow, kTargetIsOwnWindowText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto captured = capture_input_target(target_desktop(), c.window);
        ASSERT_FALSE(captured.has_value());
        EXPECT_EQ(captured.error(), c.error);
    }
    EXPECT_EQ(capture_input_target(target_desktop(), kEditor).value(), editor());
}

TEST_F(PasteTarget, AHandleReusedByAnotherProgramFailsEveryCheck) {
    sim.remove_window(kEditor);
    sim.add_window({.handle = kEditor, .rect = {0, 0, 10, 10}, .process_id = kOtherProcess + 1});
    sim.set_foreground(kEditor);
    for (const auto& check : {ensure_target_focused(target_desktop(), editor()),
                              ensure_target_alive(target_desktop(), editor()),
                              activate_input_target(target_desktop(), editor())}) {
        ASSERT_FALSE(check.has_value());
        EXPECT_EQ(check.error(), kTargetChangedText);
    }
}

TEST_F(PasteTarget, FocusNeedsTheTargetInFrontAndNotMinimized) {
    EXPECT_TRUE(ensure_target_focused(target_desktop(), editor()).has_value());

    sim.set_window_minimized(kEditor, true);
    EXPECT_TRUE(ensure_target_alive(target_desktop(), editor()).has_value());
    auto focused = ensure_target_focused(target_desktop(), editor());
    ASSERT_FALSE(focused.has_value());
    EXPECT_EQ(focused.error(), kTargetNotFocusedText);

    sim.set_window_minimized(kEditor, false);
    sim.set_foreground(kOwnWindow);
    focused = ensure_target_focused(target_desktop(), editor());
    ASSERT_FALSE(focused.has_value());
    EXPECT_EQ(focused.error(), kTargetNotFocusedText);

    sim.set_window_visible(kEditor, false);
    const auto alive = ensure_target_alive(target_desktop(), editor());
    ASSERT_FALSE(alive.has_value());
    EXPECT_EQ(alive.error(), kTargetChangedText);
}

TEST_F(PasteTarget, ActivationOfTheWindowInFrontAsksNothing) {
    EXPECT_TRUE(activate_input_target(target_desktop(), editor()).has_value());
    EXPECT_EQ(windows->activation_requests, 0);
    EXPECT_TRUE(clock->pauses.empty());
}

TEST_F(PasteTarget, ActivationRestoresAMinimizedTarget) {
    sim.set_window_minimized(kEditor, true);
    sim.set_foreground(kOwnWindow);
    ASSERT_TRUE(activate_input_target(target_desktop(), editor()).has_value());
    EXPECT_EQ(windows->activation_requests, 1);
    EXPECT_FALSE(windows->is_window_minimized(kEditor));
    EXPECT_EQ(windows->foreground_window(), kEditor);
}

TEST_F(PasteTarget, ActivationThatNeverCompletesGivesUpAfterTheWait) {
    sim.set_foreground(kOwnWindow);
    windows->ignore_activation = true;
    const auto activated = activate_input_target(target_desktop(), editor());
    ASSERT_FALSE(activated.has_value());
    EXPECT_EQ(activated.error(), kTargetActivationTimeoutText);
    EXPECT_EQ(clock->elapsed(), kTargetForegroundWait);
    EXPECT_EQ(clock->pauses.front(), 2ms);
}

TEST_F(PasteTarget, ActivationThatCompletesLateSucceeds) {
    sim.set_foreground(kOwnWindow);
    windows->ignore_activation = true;
    clock->on_pause = [&](std::chrono::milliseconds elapsed) {
        if (elapsed == 40ms) {
            sim.set_foreground(kEditor);
        }
    };
    ASSERT_TRUE(activate_input_target(target_desktop(), editor()).has_value());
    EXPECT_EQ(clock->elapsed(), 40ms);
}

TEST_F(PasteTarget, TheForegroundWaitEndsAtOnceWhenTheWindowCloses) {
    sim.set_foreground(kOwnWindow);
    windows->ignore_activation = true;
    clock->on_pause = [&](std::chrono::milliseconds) { sim.remove_window(kEditor); };
    const auto activated = activate_input_target(target_desktop(), editor());
    ASSERT_FALSE(activated.has_value());
    EXPECT_EQ(activated.error(), kTargetActivationTimeoutText);
    EXPECT_EQ(clock->elapsed(), 2ms);
}

TEST_F(PasteTarget, HeadlessTakesTheWindowUncheckedAndPassesEveryCheck) {
    desktop.target.headless = true;
    EXPECT_EQ(capture_input_target(target_desktop(), kOwnWindow).value(),
              (InputTarget{.window = kOwnWindow, .process_id = 0}));
    const InputTarget gone{.window = 999, .process_id = 0};
    EXPECT_TRUE(ensure_target_focused(target_desktop(), gone).has_value());
    EXPECT_TRUE(ensure_target_alive(target_desktop(), gone).has_value());
    EXPECT_TRUE(activate_input_target(target_desktop(), gone).has_value());
    EXPECT_EQ(windows->activation_requests, 0);
}

}  // namespace
}  // namespace qm
