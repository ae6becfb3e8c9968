// The global hotkeys of an in-process host on a real X server (scripts/with-xvfb): the hotkey
// thread registers the configured chords as root grabs, xdotool presses them, and a second X
// connection of the test plays another program that grabbed a chord first.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/input/service/hotkey_application.h"
#include "core/input/service/hotkey_thread.h"
#include "platform/x11/x11_platform.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/support/x11_key_grabber.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// A bound for a hung desktop; the tests wait for the verb, never for time.
constexpr auto kDesktopHangLimit = 20s;

// The verbs the hotkeys ran, as the command runner saw them on the hotkey thread.
class VerbLog {
public:
    void add(std::string verb) {
        {
            std::lock_guard lock(mutex_);
            verbs_.push_back(std::move(verb));
        }
        changed_.notify_all();
    }

    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kDesktopHangLimit, [&] { return verbs_.size() >= count; });
        return verbs_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> verbs_;
};

class HotkeyDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        auto desktop = platform::x11::open_x11_desktop(*fixture_.desktop.platform());
        ASSERT_TRUE(desktop.has_value()) << desktop.error();
        fixture_.host.platform = desktop->platform;
        fixture_.fakes.commands->on_run_verb = [this](const HostCore&, std::string_view verb,
                                                      const std::optional<RunContext>&) {
            verbs_.add(std::string(verb));
            return Expected<Json, std::string>(Json::object());
        };
        *fixture_.host.hotkey_thread->lock() = start_global_hotkey_thread(
            fixture_.host,
            [host = fixture_.host](std::int32_t command) { handle_global_hotkey(host, command); });
        ASSERT_NE(*fixture_.host.hotkey_thread->lock(), nullptr);
    }

    // The thread's callback holds a host copy, and through it the handle: drop the handle so the
    // thread stops and releases its grabs.
    void TearDown() override { *fixture_.host.hotkey_thread->lock() = nullptr; }

    void configure(GlobalHotkeys hotkeys) {
        auto state = fixture_.host.state->lock();
        state->global_hotkeys = std::move(hotkeys);
        state->clip_config.use_win_v_shortcut = false;
    }

    std::vector<HotkeyBinding> bindings() const {
        return fixture_.host.state->lock()->hotkey_bindings;
    }

    test::InputTestHost fixture_;
    VerbLog verbs_;
};

TEST_F(HotkeyDesktop, PressingTheHistoryHotkeyTogglesTheHistoryWindow) {
    configure(GlobalHotkeys{.hotkey_show_clipboard = "ctrl + shift + backquote",
                            .hotkey_favor_toggle = "",
                            .hotkey_quick_paste = "Alt+Oem3",
                            .hotkey_super_menu = ""});
    apply_global_hotkeys(fixture_.host);
    ASSERT_EQ(bindings().at(0).state, HotkeyBindingState::Active) << bindings().at(0).notice;
    EXPECT_EQ(bindings().at(0).notice, "显示/隐藏剪贴板窗口 快捷键已注册为 Ctrl+Shift+`。");

    ASSERT_EQ(std::system("xdotool key ctrl+shift+grave"), 0);
    EXPECT_EQ(verbs_.wait_for(1), (std::vector<std::string>{"clip toggle"}));
}

TEST_F(HotkeyDesktop, ChordAnotherProgramGrabbedFirstBecomesAWarning) {
    test::X11KeyGrabber other;
    ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL, 0x78));  // Ctrl+F9
    configure(GlobalHotkeys{.hotkey_show_clipboard = "Ctrl+F10",
                            .hotkey_favor_toggle = "Ctrl+F9",
                            .hotkey_quick_paste = "Alt+Oem3",
                            .hotkey_super_menu = ""});

    apply_global_hotkeys(fixture_.host);

    const std::vector<HotkeyBinding> applied = bindings();
    EXPECT_EQ(applied.at(0).state, HotkeyBindingState::Active) << applied.at(0).notice;
    EXPECT_EQ(applied.at(1).state, HotkeyBindingState::Warning);
    EXPECT_EQ(applied.at(1).notice, "收藏面板 快捷键 Ctrl+F9 已被其他程序占用，注册失败。");
    // The host's other hotkey still works.
    ASSERT_EQ(std::system("xdotool key ctrl+F10"), 0);
    EXPECT_EQ(verbs_.wait_for(1), (std::vector<std::string>{"clip toggle"}));
}

}  // namespace
}  // namespace qm
