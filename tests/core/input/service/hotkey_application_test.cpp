#include "core/input/service/hotkey_application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/util/expected.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/support/fake_hotkey_thread.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::HotkeyChord;

// The hotkey thread as the host sees it, registering on the simulated desktop under a message
// queue of the test thread.
class SimHotkeyThread : public HotkeyThreadHandle {
public:
    explicit SimHotkeyThread(std::shared_ptr<platform::Platform> platform)
        : platform_(std::move(platform)),
          queue_(platform_->thread_messages->create_message_queue()) {}

    std::vector<HotkeyRegistrationResult> send_hotkey_request(
        std::span<const HotkeyRegistration> registrations,
        std::chrono::milliseconds timeout) override {
        timeouts.push_back(timeout);
        if (during_request) {
            during_request();
        }
        for (const std::uint32_t id : registered_) {
            platform_->hotkeys->unregister_hotkey(owner(), id);
        }
        registered_.clear();
        std::vector<HotkeyRegistrationResult> results;
        for (const HotkeyRegistration& registration : registrations) {
            const std::uint32_t error = platform_->hotkeys->register_hotkey(
                owner(), registration.command,
                HotkeyChord{registration.modifiers, registration.virtual_key});
            if (error == 0) {
                registered_.push_back(registration.command);
            }
            results.push_back({registration.command, error});
        }
        return results;
    }

    platform::ThreadId owner() const { return queue_->thread_id(); }

    std::vector<std::chrono::milliseconds> timeouts;
    std::function<void()> during_request;

private:
    std::shared_ptr<platform::Platform> platform_;
    std::unique_ptr<platform::MessageQueue> queue_;
    std::vector<std::uint32_t> registered_;
};

class HotkeyApplicationTest : public ::testing::Test {
protected:
    HotkeyApplicationTest() {
        fixture_.fakes.input_router->on_end_quick_paste_session =
            [this](HostState&, bool clear, bool only_if_generation, std::uint64_t) {
                EXPECT_TRUE(clear);
                EXPECT_FALSE(only_if_generation);
                ++ended_sessions;
            };
    }

    std::shared_ptr<SimHotkeyThread> install_sim_thread() {
        auto thread = std::make_shared<SimHotkeyThread>(fixture_.host.platform);
        *fixture_.host.hotkey_thread->lock() = thread;
        return thread;
    }

    template <typename Change>
    void with_state(Change change) {
        auto state = fixture_.host.state->lock();
        change(*state);
    }

    std::vector<HotkeyBinding> bindings() { return fixture_.host.state->lock()->hotkey_bindings; }
    InputRoutingState routing() { return fixture_.host.state->lock()->input_routing; }

    test::InputTestHost fixture_;
    int ended_sessions = 0;
};

TEST_F(HotkeyApplicationTest, RegistersTheBindingsWithoutHoldingTheHostState) {
    const auto thread = install_sim_thread();
    bool state_free_during_request = false;
    thread->during_request = [&] {
        state_free_during_request = fixture_.host.state->try_lock().has_value();
    };
    fixture_.desktop.set_hotkey_taken(
        HotkeyChord{platform::kModControl | platform::kModShift, 0xC0}, true);

    apply_global_hotkeys(fixture_.host);

    EXPECT_TRUE(state_free_during_request);
    EXPECT_EQ(thread->timeouts, (std::vector<std::chrono::milliseconds>{2000ms}));
    const std::vector<platform::SimHotkey> expected = {
        {thread->owner(), 1, {platform::kModControl, 0xC0}},
        {thread->owner(), 4, {platform::kModWin | platform::kModNoRepeat, 0xC0}},
    };
    EXPECT_EQ(fixture_.desktop.registered_hotkeys(), expected);

    const auto stored = bindings();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[0].notice, "显示/隐藏剪贴板窗口 快捷键已注册为 Ctrl+`。");
    EXPECT_EQ(stored[1].state, HotkeyBindingState::Warning);
    EXPECT_EQ(stored[1].notice, "收藏面板 快捷键 Ctrl+Shift+` 已被其他程序占用，注册失败。");
    EXPECT_EQ(stored[4].state, HotkeyBindingState::Active);
    EXPECT_TRUE(fixture_.host.state->lock()->quick_paste_hotkey_enabled);
}

TEST_F(HotkeyApplicationTest, WithoutAThreadNothingIsRegisteredButTheTriggerApplies) {
    with_state([](HostState& state) {
        state.global_hotkeys.hotkey_quick_paste = "ctrl+shift+f5";
        state.quick_paste_config.mouse_wheel_trigger = "x1";
    });
    apply_global_hotkeys(fixture_.host);

    EXPECT_TRUE(fixture_.desktop.registered_hotkeys().empty());
    const auto stored = bindings();
    EXPECT_EQ(stored[0].notice, "显示/隐藏剪贴板窗口 快捷键 Ctrl+` 注册失败：监听器未初始化。");
    EXPECT_EQ(stored[2].state, HotkeyBindingState::Active);
    const InputRoutingState after = routing();
    EXPECT_EQ(after.trigger_key, 0x74u);
    EXPECT_TRUE(after.needs_ctrl);
    EXPECT_FALSE(after.needs_alt);
    EXPECT_TRUE(after.needs_shift);
    EXPECT_FALSE(after.needs_win);
    EXPECT_EQ(after.trigger_side_button, kSideButtonFirst);
}

TEST_F(HotkeyApplicationTest, ThreadThatDoesNotAnswerLeavesRegistrationsUnconfirmed) {
    auto silent = std::make_shared<test::FakeHotkeyThread>();
    silent->answers = false;
    *fixture_.host.hotkey_thread->lock() = silent;
    apply_global_hotkeys(fixture_.host);
    const auto stored = bindings();
    EXPECT_EQ(stored[0].state, HotkeyBindingState::Warning);
    EXPECT_EQ(stored[0].notice, "显示/隐藏剪贴板窗口 快捷键 Ctrl+` 注册未确认：未收到注册结果。");
    EXPECT_EQ(stored[2].state, HotkeyBindingState::Active) << "quick paste needs no registration";
}

TEST_F(HotkeyApplicationTest, SideButtonSettingIsParsedTolerantly) {
    const std::pair<const char*, std::uint8_t> cases[] = {
        {"x2", kSideButtonSecond}, {"X2", kSideButtonSecond}, {"x1", kSideButtonFirst},
        {"none", kSideButtonNone}, {"", kSideButtonNone},     {"x3", kSideButtonNone},
    };
    for (const auto& [text, expected] : cases) {
        with_state(
            [text](HostState& state) { state.quick_paste_config.mouse_wheel_trigger = text; });
        apply_global_hotkeys(fixture_.host);
        EXPECT_EQ(routing().trigger_side_button, expected) << text;
    }
}

TEST_F(HotkeyApplicationTest, OnlyATriggerChangeEndsARunningQuickPasteSession) {
    apply_global_hotkeys(fixture_.host);
    const int after_first_apply = ended_sessions;
    with_state([](HostState& state) {
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
        state.input_routing.keys_held = {0x26};
        state.global_hotkeys.hotkey_show_clipboard = "Ctrl+Shift+A";
        state.global_hotkeys.hotkey_quick_paste = "alt+`";  // the same chord, written otherwise
    });
    apply_global_hotkeys(fixture_.host);
    EXPECT_EQ(ended_sessions, after_first_apply);
    EXPECT_EQ(routing().quick_paste_phase, kQuickPastePhaseOpen);
    EXPECT_EQ(bindings()[0].hotkey, "Ctrl+Shift+A");

    with_state([](HostState& state) { state.global_hotkeys.hotkey_quick_paste = "Ctrl+Oem3"; });
    apply_global_hotkeys(fixture_.host);
    EXPECT_EQ(ended_sessions, after_first_apply + 1);
    const InputRoutingState after = routing();
    EXPECT_EQ(after.quick_paste_phase, kQuickPastePhaseIdle);
    EXPECT_TRUE(after.keys_held.empty());
    EXPECT_TRUE(after.needs_ctrl);
    EXPECT_FALSE(after.needs_alt);
}

TEST_F(HotkeyApplicationTest, SwitchingTheQuickPasteHotkeyOffEndsARunningSession) {
    apply_global_hotkeys(fixture_.host);
    ASSERT_TRUE(fixture_.host.state->lock()->quick_paste_hotkey_enabled);
    const int after_first_apply = ended_sessions;

    // The clipboard toggle takes the quick-paste chord: the chord stays Alt+backquote, but the
    // quick-paste binding is a duplicate now and the trigger is off.
    with_state([](HostState& state) {
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
        state.global_hotkeys.hotkey_show_clipboard = "Alt+Oem3";
    });
    apply_global_hotkeys(fixture_.host);
    EXPECT_FALSE(fixture_.host.state->lock()->quick_paste_hotkey_enabled);
    EXPECT_EQ(bindings()[2].state, HotkeyBindingState::Warning);
    EXPECT_EQ(ended_sessions, after_first_apply + 1);
    const InputRoutingState after = routing();
    EXPECT_FALSE(after.quick_paste_routing_enabled);
    EXPECT_EQ(after.quick_paste_phase, kQuickPastePhaseIdle);
    EXPECT_EQ(after.trigger_key, kBackquoteVirtualKey);
    EXPECT_TRUE(after.needs_alt);
}

TEST_F(HotkeyApplicationTest, UnknownQuickPasteKeyFallsBackToAltBackquote) {
    with_state([](HostState& state) {
        state.global_hotkeys.hotkey_quick_paste = "Ctrl+Bogus";
        state.input_routing.trigger_key = 0x41;
        state.input_routing.needs_alt = false;
        state.input_routing.needs_ctrl = true;
    });
    apply_global_hotkeys(fixture_.host);
    const InputRoutingState after = routing();
    EXPECT_EQ(after.trigger_key, kBackquoteVirtualKey);
    EXPECT_TRUE(after.needs_alt);
    EXPECT_FALSE(after.needs_ctrl);
    EXPECT_FALSE(fixture_.host.state->lock()->quick_paste_hotkey_enabled);
    EXPECT_EQ(bindings()[2].state, HotkeyBindingState::Off);
}

TEST_F(HotkeyApplicationTest, ChangingTheSideButtonDuringAHoldCancelsIt) {
    const auto queue = fixture_.host.platform->thread_messages->create_message_queue();
    fixture_.hooks->hooks_thread_id().store(queue->thread_id());
    // The hook thread also hears of swallow-scope changes; only the re-install requests count.
    const auto reinstall_requests = [&] {
        std::size_t count = 0;
        for (const platform::ThreadMessage& message :
             fixture_.desktop.pending_messages(queue->thread_id())) {
            count += message == platform::ThreadMessage{kReinstallMouseHookMessage, 0, 0} ? 1 : 0;
        }
        return count;
    };
    with_state([](HostState& state) { state.quick_paste_config.mouse_wheel_trigger = "x1"; });
    apply_global_hotkeys(fixture_.host);
    EXPECT_EQ(reinstall_requests(), 1u);

    with_state([](HostState& state) {
        state.input_routing.held_side_button = kSideButtonFirst;
        state.input_routing.wheel_used = true;
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
    });
    apply_global_hotkeys(fixture_.host);
    EXPECT_FALSE(routing().hold_cancelled) << "the side button did not change";
    EXPECT_TRUE(routing().wheel_used);
    EXPECT_EQ(routing().quick_paste_phase, kQuickPastePhaseOpen);

    with_state([](HostState& state) { state.quick_paste_config.mouse_wheel_trigger = "X2"; });
    const int ended_before = ended_sessions;
    apply_global_hotkeys(fixture_.host);
    const InputRoutingState after = routing();
    EXPECT_EQ(after.trigger_side_button, kSideButtonSecond);
    EXPECT_TRUE(after.hold_cancelled);
    EXPECT_FALSE(after.wheel_used);
    EXPECT_EQ(after.quick_paste_phase, kQuickPastePhaseIdle);
    EXPECT_EQ(ended_sessions, ended_before + 1);
    EXPECT_EQ(reinstall_requests(), 2u);

    with_state([](HostState& state) { state.quick_paste_config.mouse_wheel_trigger = "none"; });
    apply_global_hotkeys(fixture_.host);
    EXPECT_EQ(reinstall_requests(), 2u)
        << "no side button: the mouse hook need not move to the front";
}

TEST_F(HotkeyApplicationTest, FiredHotkeysRunTheirCommands) {
    std::vector<std::string> verbs;
    int super_menus = 0;
    fixture_.fakes.commands->on_run_verb =
        [&](const HostCore&, std::string_view verb,
            const std::optional<RunContext>&) -> Expected<Json, std::string> {
        verbs.emplace_back(verb);
        if (verb == "panel show_or_hide") {
            return std::unexpected("panel is gone");
        }
        return Json();
    };
    fixture_.fakes.commands->on_open_super_menu =
        [&](const HostCore&) -> Expected<void, std::string> {
        ++super_menus;
        return std::unexpected("no overlay");
    };
    for (const std::int32_t command : {1, 3, 2, 4, 0, 5, -1}) {
        handle_global_hotkey(fixture_.host, command);
    }
    EXPECT_EQ(verbs,
              (std::vector<std::string>{"clip toggle", "clip toggle", "panel show_or_hide"}));
    EXPECT_EQ(super_menus, 1);
    const std::string log = fixture_.log();
    EXPECT_NE(log.find("Global hotkey 2 failed for line panel show_or_hide: panel is gone"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Super menu hotkey failed: no overlay"), std::string::npos) << log;
    EXPECT_EQ(log.find("Global hotkey 1 "), std::string::npos) << log;
}

TEST_F(HotkeyApplicationTest, FiredHotkeyWithoutItsServiceIsLogged) {
    handle_global_hotkey(fixture_.host, 3);
    handle_global_hotkey(fixture_.host, 4);
    const std::string log = fixture_.log();
    EXPECT_NE(log.find("Global hotkey 3 failed for line clip toggle: "), std::string::npos) << log;
    EXPECT_NE(log.find("Super menu hotkey failed: "), std::string::npos) << log;
}

}  // namespace
}  // namespace qm
