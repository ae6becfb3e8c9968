// The window commands over the in-memory desktop: what each asks of the window named, what it
// refuses, the session checks between the steps, and that a headless process touches nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu/windows/window_commands.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using platform::SimWindow;
using platform::WindowId;

class WindowCommandsTest : public ::testing::Test {
protected:
    WindowCommandsTest() {
        sim_.processes().add_process({41, "notepad.exe"}, "/opt/notepad.exe");
        sim_.processes().add_process({42, "NotePad"}, "/opt/NotePad");
        sim_.processes().add_process({43, "other"}, "/usr/bin/other");
        sim_.processes().add_process({44, "notepad"}, "/usr/bin/notepad");
        add(1, 41, "Notepad", "one");
        add(2, 42, "notepad", "two");
        add(3, 43, "Notepad", "three");
        sim_.add_window(SimWindow{.handle = 4,
                                  .rect = {0, 0, 20, 20},
                                  .process_id = 43,
                                  .class_name = "Notepad",
                                  .title = "tool",
                                  .tool_window = true});
        sim_.set_foreground(3);
    }
    void add(WindowId handle, platform::ProcessId process, std::string klass, std::string title) {
        sim_.add_window(SimWindow{.handle = handle,
                                  .rect = {0, 0, 1001, 600},
                                  .process_id = process,
                                  .class_name = std::move(klass),
                                  .title = std::move(title)});
    }
    WindowDesktop desktop(bool headless = false) const {
        return WindowDesktop::of(*sim_.platform(), headless);
    }

    platform::SimDesktop sim_;
};

TEST_F(WindowCommandsTest, ActivationRestoresAndReportsARefusal) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    sim_.set_window_minimized(3, true);
    ASSERT_TRUE(activate_window(desktop(), 3));
    EXPECT_FALSE(sim_.window(3)->minimized);
    EXPECT_EQ(sim_.platform()->windows->foreground_window(), 3u);

    ASSERT_TRUE(activate_window(desktop(), 1));
    EXPECT_EQ(sim_.platform()->windows->foreground_window(), 1u);

    sim_.set_window_minimized(2, true);
    sim_.refuse_activation(true);
    const auto refused = activate_window(desktop(), 2);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "窗口未能获得焦点。");
    EXPECT_FALSE(sim_.window(2)->minimized);
}

TEST_F(WindowCommandsTest, ActivateOrLaunchStartsTheProgramOnlyWhenInFront) {
    std::vector<std::string> opened;
    const WindowLaunchOpener open = [&](std::string_view target) -> Expected<void, std::string> {
        opened.emplace_back(target);
        return {};
    };
    for (const std::string launch : {"", "  "}) {
        ASSERT_TRUE(activate_or_launch_window(desktop(), 3, launch, open));
    }
    ASSERT_TRUE(activate_or_launch_window(desktop(), 3, "/usr/bin/other --new", open));
    EXPECT_EQ(opened, (std::vector<std::string>{"/usr/bin/other", "/usr/bin/other",
                                                "/usr/bin/other --new"}));
    sim_.set_window_minimized(3, true);
    ASSERT_TRUE(activate_or_launch_window(desktop(), 3, "", open));
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_FALSE(sim_.window(3)->minimized);
    ASSERT_TRUE(activate_or_launch_window(desktop(), 1, "", open));
    EXPECT_EQ(sim_.platform()->windows->foreground_window(), 1u);
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(WindowCommandsTest, TogglesActOnTheNamedWindowOnly) {
    ASSERT_TRUE(set_window_topmost(desktop(), 1, true));
    ASSERT_TRUE(set_window_maximized(desktop(), 2, true));
    ASSERT_TRUE(set_window_click_through(desktop(), 3, true));
    EXPECT_TRUE(sim_.window(1)->topmost);
    EXPECT_FALSE(sim_.window(2)->topmost);
    EXPECT_TRUE(sim_.window(2)->maximized);
    EXPECT_TRUE(sim_.window(3)->click_through);
    ASSERT_TRUE(set_window_minimized(desktop(), 2, true));
    EXPECT_TRUE(sim_.window(2)->minimized);
    ASSERT_TRUE(set_window_minimized(desktop(), 2, false));
    EXPECT_FALSE(sim_.window(2)->minimized);
    ASSERT_TRUE(set_window_click_through(desktop(), 3, false));
    EXPECT_FALSE(sim_.window(3)->click_through);
    // A gone window and a zero handle succeed without a request.
    EXPECT_TRUE(set_window_topmost(desktop(), 99, true));
    EXPECT_TRUE(close_window(desktop(), 0));
    EXPECT_TRUE(sim_.close_requests().empty());
}

TEST_F(WindowCommandsTest, CentersOnTheWorkArea) {
    sim_.display().set_monitors(
        {platform::SimMonitor{.bounds = {0, 0, 1920, 1080}, .work_area = {0, 0, 1920, 1040}}});
    ASSERT_TRUE(center_window_on_work_area(desktop(), 1));
    EXPECT_EQ(sim_.window(1)->rect, (platform::PixelRect{459, 220, 1460, 820}));
    EXPECT_EQ(sim_.platform()->desktop_windows->stacking_order().front(), 1u);
}

TEST_F(WindowCommandsTest, KillRefusesGoneOwnAndOtherUsersProcesses) {
    ASSERT_TRUE(kill_window_process(desktop(), 1));
    EXPECT_EQ(sim_.ended_processes(), (std::vector<platform::ProcessId>{41}));
    EXPECT_FALSE(sim_.window(1));

    const auto gone = kill_window_process(desktop(), 1);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "process not found");

    add(8, platform::SimDesktop::kOwnProcessId, "Own", "ours");
    sim_.processes().add_process({platform::SimDesktop::kOwnProcessId, "quillmarsh"}, "/q");
    EXPECT_FALSE(kill_window_process(desktop(), 8));
    sim_.set_process_of_other_user(42);
    EXPECT_FALSE(kill_window_process(desktop(), 2));
    EXPECT_EQ(sim_.ended_processes().size(), 1u);
}

TEST_F(WindowCommandsTest, ClassAndNameSweeps) {
    ASSERT_TRUE(close_windows_of_class(desktop(), "Notepad", {}));
    // Listed windows of the class byte for byte; not the tool window, not "notepad".
    EXPECT_EQ(sim_.close_requests(), (std::vector<WindowId>{3, 1}));

    // A name is the executable's whole file name, dots and all: "notepad.exe" is another
    // program than "notepad".
    ASSERT_TRUE(kill_processes_by_name(desktop(), "notepad.exe", {}));
    EXPECT_EQ(sim_.ended_processes(), (std::vector<platform::ProcessId>{41}));
    ASSERT_TRUE(kill_processes_by_name(desktop(), "NOTEPAD", {}));
    EXPECT_EQ(sim_.ended_processes(), (std::vector<platform::ProcessId>{41, 42, 44}));
}

TEST_F(WindowCommandsTest, AFailedSessionCheckStopsTheSweep) {
    int checks = 0;
    const WindowSessionCheck session = [&]() -> Expected<void, std::string> {
        if (++checks > 3) {
            return std::unexpected(std::string("Menu session has ended."));
        }
        return {};
    };
    const auto result = close_windows_of_class(desktop(), "Notepad", session);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Menu session has ended.");
    EXPECT_EQ(sim_.close_requests(), (std::vector<WindowId>{3}));

    checks = 100;
    EXPECT_FALSE(kill_processes_by_name(desktop(), "notepad", session));
    EXPECT_TRUE(sim_.ended_processes().empty());
}

TEST_F(WindowCommandsTest, HeadlessTouchesNothing) {
    const WindowDesktop headless = desktop(true);
    sim_.set_window_minimized(1, true);
    EXPECT_TRUE(activate_window(headless, 1));
    EXPECT_TRUE(set_window_topmost(headless, 2, true));
    EXPECT_TRUE(center_window_on_work_area(headless, 2));
    EXPECT_TRUE(close_window(headless, 2));
    EXPECT_TRUE(kill_window_process(headless, 2));
    EXPECT_TRUE(close_windows_of_class(headless, "Notepad", {}));
    EXPECT_TRUE(kill_processes_by_name(headless, "notepad", {}));
    EXPECT_TRUE(sim_.window(1)->minimized);
    EXPECT_FALSE(sim_.window(2)->topmost);
    EXPECT_TRUE(sim_.close_requests().empty());
    EXPECT_TRUE(sim_.ended_processes().empty());
}

}  // namespace
}  // namespace qm
