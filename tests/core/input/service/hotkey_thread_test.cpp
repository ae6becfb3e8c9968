#include "core/input/service/hotkey_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/host/host_core.h"
#include "core/input/service/hotkey_application.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::HotkeyChord;
using platform::SimHotkey;

// A generous bound for a hung thread; the tests wait for events, never for time.
constexpr auto kHangLimit = 20s;

constexpr HotkeyChord kCtrlBackquote{platform::kModControl, 0xC0};
constexpr HotkeyChord kCtrlShiftBackquote{platform::kModControl | platform::kModShift, 0xC0};
constexpr HotkeyChord kWinF2{platform::kModWin, 0x71};

// Values recorded on another thread, and a wait for them.
template <typename T>
class Recorded {
public:
    void add(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
        }
        changed_.notify_all();
    }

    // Waits until `count` values arrived; the values seen by then.
    std::vector<T> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kHangLimit, [&] { return values_.size() >= count; });
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

class HotkeyThreadTest : public ::testing::Test {
protected:
    std::shared_ptr<HotkeyThreadHandle> start() {
        return start_global_hotkey_thread(fixture_.host,
                                          [this](std::int32_t command) { presses_.add(command); });
    }

    std::vector<std::uint32_t> registered_ids() const {
        std::vector<std::uint32_t> ids;
        for (const SimHotkey& hotkey : fixture_.desktop.registered_hotkeys()) {
            ids.push_back(hotkey.id);
        }
        std::ranges::sort(ids);
        return ids;
    }

    static std::vector<HotkeyRegistrationResult> apply(
        HotkeyThreadHandle& thread, const std::vector<HotkeyRegistration>& registrations) {
        return thread.send_hotkey_request(registrations, kHangLimit);
    }

    test::InputTestHost fixture_;
    Recorded<std::int32_t> presses_;
};

TEST_F(HotkeyThreadTest, ApplyRegistersEveryChordAndAnswersInRequestOrder) {
    fixture_.desktop.set_hotkey_taken(kCtrlShiftBackquote, true);
    const auto thread = start();
    ASSERT_NE(thread, nullptr);

    const std::vector<HotkeyRegistration> wanted = {
        {4, kWinF2.modifiers | platform::kModNoRepeat, kWinF2.key},
        {2, kCtrlShiftBackquote.modifiers, kCtrlShiftBackquote.key},
        {1, kCtrlBackquote.modifiers, kCtrlBackquote.key},
    };
    EXPECT_EQ(apply(*thread, wanted),
              (std::vector<HotkeyRegistrationResult>{
                  {4, 0}, {2, platform::kHotkeyAlreadyRegistered}, {1, 0}}));
    EXPECT_EQ(registered_ids(), (std::vector<std::uint32_t>{1, 4}));
}

TEST_F(HotkeyThreadTest, EachApplyReplacesTheWholeSet) {
    const auto thread = start();
    ASSERT_NE(thread, nullptr);
    const std::vector<HotkeyRegistration> both = {
        {1, kCtrlBackquote.modifiers, kCtrlBackquote.key},
        {2, kCtrlShiftBackquote.modifiers, kCtrlShiftBackquote.key}};

    // The same set twice: the chords are released and taken again, so neither answer collides
    // with the thread's own earlier registration.
    const std::vector<HotkeyRegistrationResult> all_taken = {{1, 0}, {2, 0}};
    EXPECT_EQ(apply(*thread, both), all_taken);
    EXPECT_EQ(apply(*thread, both), all_taken);
    EXPECT_EQ(registered_ids(), (std::vector<std::uint32_t>{1, 2}));

    EXPECT_EQ(apply(*thread, {{2, kCtrlShiftBackquote.modifiers, kCtrlShiftBackquote.key}}),
              (std::vector<HotkeyRegistrationResult>{{2, 0}}));
    EXPECT_EQ(registered_ids(), (std::vector<std::uint32_t>{2}));

    EXPECT_TRUE(apply(*thread, {}).empty());
    EXPECT_TRUE(registered_ids().empty());
}

TEST_F(HotkeyThreadTest, PressRunsTheCallbackWithTheRegisteredId) {
    const auto thread = start();
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(apply(*thread, {{4, kWinF2.modifiers | platform::kModNoRepeat, kWinF2.key},
                              {1, kCtrlBackquote.modifiers, kCtrlBackquote.key}}),
              (std::vector<HotkeyRegistrationResult>{{4, 0}, {1, 0}}));

    ASSERT_TRUE(fixture_.desktop.press_hotkey(kWinF2));
    ASSERT_TRUE(fixture_.desktop.press_hotkey(kCtrlBackquote));
    EXPECT_EQ(presses_.wait_for(2), (std::vector<std::int32_t>{4, 1}));
    // Requests still go through after presses were handled.
    EXPECT_EQ(apply(*thread, {}), std::vector<HotkeyRegistrationResult>{});
}

TEST_F(HotkeyThreadTest, DroppingTheHandleStopsTheThreadAndReleasesItsHotkeys) {
    auto thread = start();
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(apply(*thread, {{1, kCtrlBackquote.modifiers, kCtrlBackquote.key}}),
              (std::vector<HotkeyRegistrationResult>{{1, 0}}));

    thread.reset();
    EXPECT_TRUE(fixture_.desktop.wait_until(
        [this] { return fixture_.desktop.registered_hotkeys().empty(); }, kHangLimit));
    EXPECT_FALSE(fixture_.desktop.press_hotkey(kCtrlBackquote));
}

TEST_F(HotkeyThreadTest, HeadlessStartsNothing) {
    fixture_.host.process_mode->set_headless();
    EXPECT_EQ(start(), nullptr);
}

// The whole cycle: the settings' bindings are registered through the thread, a chord another
// program holds ends as that binding's warning, and a press of a registered one runs its verb.
TEST_F(HotkeyThreadTest, AppliedSettingsRegisterThroughTheThreadAndPressesRunTheirVerbs) {
    fixture_.desktop.set_hotkey_taken(kCtrlShiftBackquote, true);
    Recorded<std::string> verbs;
    fixture_.fakes.commands->on_run_verb = [&verbs](const HostCore&, std::string_view verb,
                                                    const std::optional<RunContext>&) {
        verbs.add(std::string(verb));
        return Expected<Json, std::string>(Json::object());
    };
    {
        auto state = fixture_.host.state->lock();
        state->global_hotkeys.hotkey_show_clipboard = "Ctrl+Oem3";
        state->global_hotkeys.hotkey_favor_toggle = "Ctrl+Shift+Oem3";
    }
    *fixture_.host.hotkey_thread->lock() = start_global_hotkey_thread(
        fixture_.host,
        [host = fixture_.host](std::int32_t command) { handle_global_hotkey(host, command); });

    apply_global_hotkeys(fixture_.host);

    const std::vector<HotkeyBinding> bindings = fixture_.host.state->lock()->hotkey_bindings;
    ASSERT_EQ(bindings.size(), 5U);
    EXPECT_EQ(bindings[0].state, HotkeyBindingState::Active);
    EXPECT_EQ(bindings[1].state, HotkeyBindingState::Warning);
    EXPECT_EQ(bindings[1].notice, "收藏面板 快捷键 Ctrl+Shift+` 已被其他程序占用，注册失败。");

    ASSERT_TRUE(fixture_.desktop.press_hotkey(kCtrlBackquote));
    EXPECT_EQ(verbs.wait_for(1), (std::vector<std::string>{"clip toggle"}));
    *fixture_.host.hotkey_thread->lock() = nullptr;
}

}  // namespace
}  // namespace qm
