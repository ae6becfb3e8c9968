#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include "tests/platform/contract/window_contract.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qm::platform {
namespace {

constexpr std::uint32_t kReinstallMessage = kAppMessageBase + 0x34;

MouseEvent left_down(std::int32_t x = 10, std::int32_t y = 10) {
    return {MouseMessage::LeftDown, x, y, 0, false};
}

// A mouse hook that appends its name to `calls` and answers `verdict`.
MouseHookCallback recording_hook(std::vector<std::string>& calls, std::string name,
                                 HookVerdict verdict = HookVerdict::Pass) {
    return [&calls, name = std::move(name), verdict](const MouseEvent&) {
        calls.push_back(name);
        return verdict;
    };
}

TEST(SimDesktopHooks, EventsRunTheChainNewestFirstAndStopAtASwallow) {
    SimDesktop desktop;
    InputHooks& hooks = *desktop.platform()->input_hooks;
    std::vector<std::string> calls;
    auto first = hooks.install_mouse_hook(recording_hook(calls, "first"));
    auto second = hooks.install_mouse_hook(recording_hook(calls, "second", HookVerdict::Swallow));
    auto third = hooks.install_mouse_hook(recording_hook(calls, "third"));
    ASSERT_TRUE(first && second && third);

    EXPECT_EQ(desktop.send_mouse_event(left_down()), HookVerdict::Swallow);
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "second"}));

    calls.clear();
    ASSERT_TRUE(second->remove());
    EXPECT_EQ(desktop.send_mouse_event(left_down()), HookVerdict::Pass);
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "first"}));
}

TEST(SimDesktopHooks, HooksSeeTheEventAsSent) {
    SimDesktop desktop;
    std::vector<MouseEvent> mouse_seen;
    std::vector<KeyEvent> keys_seen;
    auto mouse = desktop.platform()->input_hooks->install_mouse_hook([&](const MouseEvent& e) {
        mouse_seen.push_back(e);
        return HookVerdict::Pass;
    });
    auto keys = desktop.platform()->input_hooks->install_keyboard_hook([&](const KeyEvent& e) {
        keys_seen.push_back(e);
        return HookVerdict::Pass;
    });
    const MouseEvent wheel{MouseMessage::Wheel, -20, 300, -120, true};
    const KeyEvent key{192, true, true, true, 0x51AD};
    desktop.send_mouse_event(wheel);
    desktop.send_key_event(key);
    EXPECT_EQ(mouse_seen, std::vector<MouseEvent>{wheel});
    EXPECT_EQ(keys_seen, std::vector<KeyEvent>{key});
}

TEST(SimDesktopHooks, ReinstallingPutsAMouseHookBackInFront) {
    SimDesktop desktop;
    InputHooks& hooks = *desktop.platform()->input_hooks;
    std::vector<std::string> calls;
    auto ours = hooks.install_mouse_hook(recording_hook(calls, "ours"));
    auto other_program = hooks.install_mouse_hook(recording_hook(calls, "other"));
    ASSERT_TRUE(ours && other_program);

    auto renewed = hooks.install_mouse_hook(recording_hook(calls, "ours"));
    ASSERT_TRUE(renewed);
    ASSERT_TRUE(ours->remove());
    EXPECT_FALSE(ours->installed());

    desktop.send_mouse_event(left_down());
    EXPECT_EQ(calls, (std::vector<std::string>{"ours", "other"}));
    EXPECT_EQ(desktop.mouse_hook_count(), 2u);
}

TEST(SimDesktopHooks, InstallAndRemovalFailuresAreReported) {
    SimDesktop desktop;
    InputHooks& hooks = *desktop.platform()->input_hooks;
    std::vector<std::string> calls;

    desktop.fail_mouse_hook_installs(true);
    EXPECT_FALSE(hooks.install_mouse_hook(recording_hook(calls, "refused")).has_value());
    EXPECT_TRUE(hooks.install_keyboard_hook([](const KeyEvent&) { return HookVerdict::Pass; }));
    desktop.fail_mouse_hook_installs(false);

    auto hook = hooks.install_mouse_hook(recording_hook(calls, "kept"));
    ASSERT_TRUE(hook);
    desktop.fail_hook_removals(true);
    EXPECT_FALSE(hook->remove().has_value());
    // The refused removal leaves the hook in the chain.
    desktop.send_mouse_event(left_down());
    EXPECT_EQ(calls, std::vector<std::string>{"kept"});
    EXPECT_EQ(desktop.mouse_hook_count(), 1u);
}

TEST(SimDesktopHooks, DroppingTheHandleRemovesTheHook) {
    SimDesktop desktop;
    {
        auto hook = desktop.platform()->input_hooks->install_keyboard_hook(
            [](const KeyEvent&) { return HookVerdict::Swallow; });
        ASSERT_TRUE(hook);
        EXPECT_EQ(desktop.keyboard_hook_count(), 1u);
        HookHandle moved = std::move(*hook);
        EXPECT_FALSE(hook->installed());
        EXPECT_EQ(desktop.send_key_event({65, true}), HookVerdict::Swallow);
    }
    EXPECT_EQ(desktop.keyboard_hook_count(), 0u);
    EXPECT_EQ(desktop.send_key_event({65, true}), HookVerdict::Pass);
}

TEST(SimDesktopHooks, KeyStateFollowsPassedKeysAndAnswersForEitherSide) {
    SimDesktop desktop;
    InputHooks& hooks = *desktop.platform()->input_hooks;
    auto swallow_a = hooks.install_keyboard_hook([](const KeyEvent& e) {
        return e.virtual_key == 65 ? HookVerdict::Swallow : HookVerdict::Pass;
    });
    ASSERT_TRUE(swallow_a);

    desktop.send_key_event({0xA3, true});  // right Ctrl
    desktop.send_key_event({65, true});    // swallowed: the system never sees it go down
    EXPECT_TRUE(hooks.is_key_down(0xA3));
    EXPECT_TRUE(hooks.is_key_down(0x11));
    EXPECT_FALSE(hooks.is_key_down(0xA2));
    EXPECT_FALSE(hooks.is_key_down(65));

    desktop.send_key_event({0xA3, false});
    EXPECT_FALSE(hooks.is_key_down(0x11));
    desktop.set_key_down(0xA4, true);  // left Alt held since before
    EXPECT_TRUE(hooks.is_key_down(0x12));
    EXPECT_FALSE(hooks.is_key_down(0x10));
}

TEST(SimDesktopMessages, PostedMessagesArriveInOrderAndQuitEndsTheWait) {
    SimDesktop desktop;
    ThreadMessages& messages = *desktop.platform()->thread_messages;
    std::vector<ThreadMessage> received;
    std::atomic<ThreadId> id{0};
    std::thread reader([&] {
        auto queue = messages.create_message_queue();
        id = queue->thread_id();
        while (auto message = queue->wait_message()) {
            received.push_back(*message);
        }
    });
    ASSERT_TRUE(desktop.wait_until([&] { return id.load() != 0; }));
    EXPECT_TRUE(messages.post_thread_message(id, {kAppMessageBase + 1, 7, -3}));
    EXPECT_TRUE(messages.post_thread_message(id, {kAppMessageBase + 2, 0, 0}));
    EXPECT_TRUE(messages.post_thread_message(id, {kQuitMessage, 0, 0}));
    reader.join();

    EXPECT_EQ(received, (std::vector<ThreadMessage>{{kAppMessageBase + 1, 7, -3},
                                                    {kAppMessageBase + 2, 0, 0}}));
    // The queue closed with its thread.
    EXPECT_FALSE(messages.post_thread_message(id, {kAppMessageBase, 0, 0}));
    EXPECT_TRUE(desktop.message_queue_threads().empty());
}

TEST(SimDesktopMessages, PeekTakesWithoutWaitingAndShowsQuit) {
    SimDesktop desktop;
    auto queue = desktop.platform()->thread_messages->create_message_queue();
    EXPECT_EQ(queue->peek_message(), std::nullopt);
    EXPECT_TRUE(desktop.wait_until_idle(queue->thread_id()));

    desktop.platform()->thread_messages->post_thread_message(queue->thread_id(), {kQuitMessage});
    EXPECT_EQ(desktop.pending_messages(queue->thread_id()).size(), 1u);
    EXPECT_EQ(queue->peek_message(), (ThreadMessage{kQuitMessage, 0, 0}));
    EXPECT_EQ(queue->peek_message(), std::nullopt);
    EXPECT_FALSE(desktop.platform()->thread_messages->post_thread_message(9999, {}));
}

// The shape of a hook thread: it owns a queue and a mouse hook and, on the re-install message,
// installs a new mouse hook before removing the old one.
TEST(SimDesktopMessages, AHookThreadMovesItsMouseHookInFrontOnRequest) {
    SimDesktop desktop;
    const std::shared_ptr<Platform> platform = desktop.platform();
    std::vector<std::string> calls;  // written by hooks on the test thread only
    std::atomic<ThreadId> id{0};
    std::thread hook_thread([&] {
        auto queue = platform->thread_messages->create_message_queue();
        auto hook = platform->input_hooks->install_mouse_hook(recording_hook(calls, "ours"));
        id = queue->thread_id();
        while (auto message = queue->wait_message()) {
            if (message->message == kReinstallMessage && hook) {
                auto renewed =
                    platform->input_hooks->install_mouse_hook(recording_hook(calls, "ours"));
                if (renewed) {
                    (void)hook->remove();
                    hook = std::move(renewed);
                }
            }
        }
    });
    ASSERT_TRUE(desktop.wait_until([&] { return id.load() != 0; }));
    auto other = platform->input_hooks->install_mouse_hook(recording_hook(calls, "other"));
    ASSERT_TRUE(other);

    ASSERT_TRUE(platform->thread_messages->post_thread_message(id, {kReinstallMessage}));
    ASSERT_TRUE(desktop.wait_until_idle(id));
    desktop.send_mouse_event(left_down());
    EXPECT_EQ(calls, (std::vector<std::string>{"ours", "other"}));
    EXPECT_EQ(desktop.mouse_hook_count(), 2u);

    platform->thread_messages->post_thread_message(id, {kQuitMessage});
    hook_thread.join();
    EXPECT_EQ(desktop.mouse_hook_count(), 1u);
}

TEST(SimDesktopHotkeys, APressReachesTheOwnerQueueWithTheId) {
    SimDesktop desktop;
    HotkeyRegistrar& hotkeys = *desktop.platform()->hotkeys;
    auto queue = desktop.platform()->thread_messages->create_message_queue();
    const ThreadId owner = queue->thread_id();
    const HotkeyChord alt_backquote{kModAlt, 192};
    const HotkeyChord super_menu{kModControl | kModShift | kModNoRepeat, 'X'};

    EXPECT_EQ(hotkeys.register_hotkey(owner, 1, alt_backquote), 0u);
    EXPECT_EQ(hotkeys.register_hotkey(owner, 4, super_menu), 0u);
    EXPECT_EQ(desktop.registered_hotkeys(),
              (std::vector<SimHotkey>{{owner, 1, alt_backquote}, {owner, 4, super_menu}}));

    // The user's chord has no "no repeat" bit.
    EXPECT_TRUE(desktop.press_hotkey({kModControl | kModShift, 'X'}));
    EXPECT_TRUE(desktop.press_hotkey(alt_backquote));
    EXPECT_FALSE(desktop.press_hotkey({kModControl, 192}));
    EXPECT_EQ(queue->peek_message(), (ThreadMessage{kHotkeyMessage, 4, 0}));
    EXPECT_EQ(queue->peek_message(), (ThreadMessage{kHotkeyMessage, 1, 0}));
    EXPECT_EQ(queue->peek_message(), std::nullopt);

    EXPECT_TRUE(hotkeys.unregister_hotkey(owner, 1));
    EXPECT_FALSE(hotkeys.unregister_hotkey(owner, 1));
    EXPECT_FALSE(desktop.press_hotkey(alt_backquote));
}

TEST(SimDesktopHotkeys, RegistrationFailuresCarryTheSystemError) {
    SimDesktop desktop;
    HotkeyRegistrar& hotkeys = *desktop.platform()->hotkeys;
    auto queue = desktop.platform()->thread_messages->create_message_queue();
    const ThreadId owner = queue->thread_id();
    const HotkeyChord win_v{kModWin, 'V'};

    desktop.set_hotkey_taken(win_v, true);
    EXPECT_EQ(hotkeys.register_hotkey(owner, 3, win_v), kHotkeyAlreadyRegistered);
    EXPECT_EQ(hotkeys.register_hotkey(owner, 3, {kModWin | kModNoRepeat, 'V'}),
              kHotkeyAlreadyRegistered);
    desktop.set_hotkey_taken(win_v, false);
    EXPECT_EQ(hotkeys.register_hotkey(owner, 3, win_v), 0u);

    EXPECT_EQ(hotkeys.register_hotkey(owner, 5, win_v), kHotkeyAlreadyRegistered);  // same chord
    EXPECT_EQ(hotkeys.register_hotkey(owner, 3, {kModAlt, 'V'}), kHotkeyAlreadyRegistered);  // id
    EXPECT_EQ(hotkeys.register_hotkey(owner + 100, 6, {kModAlt, 'Q'}), kHotkeyInvalidOwner);
}

TEST(SimDesktopHotkeys, ClosingTheOwnerQueueDropsItsHotkeys) {
    SimDesktop desktop;
    {
        auto queue = desktop.platform()->thread_messages->create_message_queue();
        ASSERT_EQ(
            desktop.platform()->hotkeys->register_hotkey(queue->thread_id(), 1, {kModAlt, 192}),
            0u);
    }
    EXPECT_TRUE(desktop.registered_hotkeys().empty());
    EXPECT_FALSE(desktop.press_hotkey({kModAlt, 192}));
}

// A desktop with two overlapping top-level windows; the upper one has a child with a
// grandchild, and a hidden child.
class SimDesktopWindows : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.add_window(
            {.handle = 10, .rect = {0, 0, 800, 600}, .process_id = 77, .thread_id = 7});
        desktop.add_window(
            {.handle = 20, .rect = {100, 100, 500, 400}, .process_id = 1000, .thread_id = 5});
        desktop.add_window({.handle = 21,
                            .parent = 20,
                            .rect = {120, 120, 300, 300},
                            .process_id = 1000,
                            .thread_id = 5});
        desktop.add_window({.handle = 22,
                            .parent = 21,
                            .rect = {130, 130, 160, 160},
                            .process_id = 1000,
                            .thread_id = 6});
        desktop.add_window({.handle = 23,
                            .parent = 20,
                            .rect = {300, 300, 500, 400},
                            .visible = false,
                            .process_id = 1000,
                            .thread_id = 5});
    }

    const WindowSystem& windows() const { return *desktop.platform()->windows; }

    SimDesktop desktop;
};

TEST_F(SimDesktopWindows, WindowFromPointFindsTheDeepestShownWindow) {
    struct Case {
        std::int32_t x;
        std::int32_t y;
        WindowId expected;
    };
    const Case cases[] = {
        {140, 140, 22},  // grandchild
        {200, 200, 21},  // child, outside the grandchild
        {160, 160, 21},  // right/bottom edges lie outside
        {350, 350, 20},  // over the hidden child: its parent
        {50, 50, 10},    // only the lower window
        {450, 150, 20},  // both: the upper one
        {900, 900, 0},   // no window
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windows().window_from_point(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    desktop.raise_window(10);
    EXPECT_EQ(windows().window_from_point(140, 140), 10u);
    desktop.set_window_visible(10, false);
    EXPECT_EQ(windows().window_from_point(140, 140), 22u);
}

TEST_F(SimDesktopWindows, AnswersTheTreeQueries) {
    EXPECT_EQ(windows().root_ancestor(22), 20u);
    EXPECT_EQ(windows().root_ancestor(20), 20u);
    EXPECT_EQ(windows().root_ancestor(99), 0u);
    EXPECT_EQ(windows().parent_window(22), 21u);
    EXPECT_EQ(windows().parent_window(20), 0u);
    EXPECT_EQ(windows().window_rect(21), (PixelRect{120, 120, 300, 300}));
    EXPECT_EQ(windows().window_owner(22), (WindowOwner{1000, 6}));
    EXPECT_EQ(windows().window_owner(99), std::nullopt);

    EXPECT_TRUE(windows().is_window_visible(22));
    EXPECT_FALSE(windows().is_window_visible(23));
    desktop.set_window_visible(20, false);
    EXPECT_FALSE(windows().is_window_visible(22));  // its ancestor is hidden
    EXPECT_TRUE(windows().is_window(22));
}

TEST_F(SimDesktopWindows, RemovingAWindowRemovesItsDescendantsAndTheForeground) {
    desktop.set_foreground(22);
    EXPECT_EQ(windows().foreground_window(), 22u);
    desktop.remove_window(21);
    EXPECT_FALSE(windows().is_window(21));
    EXPECT_FALSE(windows().is_window(22));
    EXPECT_TRUE(windows().is_window(23));
    EXPECT_EQ(windows().foreground_window(), 0u);
    EXPECT_EQ(windows().window_from_point(140, 140), 20u);
}

TEST_F(SimDesktopWindows, AMenuIsSharedByTheWindowsOfItsThreadAndAnswersACancelAsSet) {
    struct Case {
        SimMenu menu;
        MenuCancel answer;
        bool open_after;
    };
    const Case cases[] = {
        {SimMenu::None, MenuCancel::Answered, false},
        {SimMenu::Open, MenuCancel::Answered, false},
        {SimMenu::KeptOpen, MenuCancel::Answered, true},
        {SimMenu::Unresponsive, MenuCancel::NoAnswer, true},
    };
    desktop.set_foreground(20);
    for (const Case& c : cases) {
        desktop.set_window_menu(21, c.menu);
        // 23 shares thread 5 with the menu's owner; 22 runs on thread 6.
        const auto seen = windows().menu_state(23);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(*seen,
                  (MenuState{c.menu != SimMenu::None, c.menu != SimMenu::None ? 21u : 0u, 20u}));
        EXPECT_EQ(windows().menu_state(22), (MenuState{}));

        EXPECT_EQ(desktop.platform()->windows->cancel_menu_mode(20, std::chrono::milliseconds(100)),
                  c.answer);
        EXPECT_EQ(windows().menu_state(20)->in_menu, c.open_after) << static_cast<int>(c.menu);
    }
    EXPECT_EQ(windows().menu_state(99).error(), "Invalid window handle.");
    EXPECT_EQ(desktop.platform()->windows->cancel_menu_mode(99, std::chrono::milliseconds(100)),
              MenuCancel::NoAnswer);
}

TEST_F(SimDesktopWindows, AMinimizedTopLevelWindowTakesItsChildrenOffThePoint) {
    desktop.set_window_minimized(20, true);
    EXPECT_TRUE(windows().is_window_minimized(22));
    EXPECT_TRUE(windows().is_window_visible(22));
    EXPECT_EQ(windows().window_from_point(140, 140), 10u);
    EXPECT_EQ(windows().window_from_point(450, 150), 10u);

    ASSERT_TRUE(desktop.platform()->windows->activate_window(22));
    EXPECT_FALSE(windows().is_window_minimized(20));
    EXPECT_EQ(windows().foreground_window(), 20u);
    EXPECT_EQ(windows().window_from_point(140, 140), 22u);
}

// The contract's other programs are windows the test adds: each program a process and a thread
// of its own, with a child window over its client area.
class SimWindowHarness final : public contract::WindowHarness {
public:
    WindowSystem& windows() override { return *desktop_.platform()->windows; }

    contract::ProgramWindow open_program_window() override {
        const auto n = static_cast<std::int32_t>(next_++);
        const WindowId top = 100 + 10 * static_cast<WindowId>(n);
        const ProcessId process = 4200 + static_cast<ProcessId>(n);
        const PixelRect rect{40 * n, 30 * n, 40 * n + 400, 30 * n + 300};
        desktop_.add_window(
            {.handle = top, .rect = rect, .process_id = process, .thread_id = process + 1});
        desktop_.add_window(
            {.handle = top + 1,
             .parent = top,
             .rect = {rect.left + 4, rect.top + 24, rect.right - 4, rect.bottom - 4},
             .process_id = process,
             .thread_id = process + 1});
        return {top, process};
    }
    contract::ProgramWindow open_program_window_with_menu() override {
        const contract::ProgramWindow program = open_program_window();
        desktop_.set_window_menu(program.window, SimMenu::Open);
        return program;
    }
    void close_menu(const contract::ProgramWindow& program) override {
        desktop_.set_window_menu(program.window, SimMenu::None);
    }
    void user_activates(WindowId window) override {
        desktop_.set_window_minimized(window, false);
        desktop_.raise_window(window);
        desktop_.set_foreground(window);
    }
    void user_minimizes(WindowId window) override {
        desktop_.set_window_minimized(window, true);
        if (windows().foreground_window() == window) {
            desktop_.set_foreground(0);
        }
    }
    void program_hides(WindowId window) override { desktop_.set_window_visible(window, false); }
    void program_closes(WindowId window) override { desktop_.remove_window(window); }
    bool wait_until(const std::function<bool()>& condition) override {
        return desktop_.wait_until(condition);
    }

private:
    SimDesktop desktop_;
    std::uint32_t next_ = 1;
};

using contract::WindowContract;
INSTANTIATE_TEST_SUITE_P(Sim, WindowContract, ::testing::Values(contract::WindowHarnessFactory([] {
                             return std::make_unique<SimWindowHarness>();
                         })),
                         [](const auto&) { return std::string("Memory"); });

TEST(SimDesktopSystem, FactsAreReadLiveAtEachCall) {
    SimDesktop desktop;
    const SystemInfo& system = *desktop.platform()->system;
    EXPECT_EQ(system.processor_count(), 4u);
    EXPECT_EQ(system.user_default_ui_language(), "en-US");
    EXPECT_EQ(system.current_process_id(), SimDesktop::kOwnProcessId);
    EXPECT_EQ(system.environment_variable("DIALOGS"), std::nullopt);

    desktop.set_processor_count(0);
    desktop.set_ui_language("zh-CN");
    desktop.set_environment_variable("DIALOGS", "");
    EXPECT_EQ(system.processor_count(), 1u);
    EXPECT_EQ(system.user_default_ui_language(), "zh-CN");
    EXPECT_EQ(system.environment_variable("DIALOGS"), std::string());
    desktop.unset_environment_variable("DIALOGS");
    EXPECT_EQ(system.environment_variable("DIALOGS"), std::nullopt);
}

TEST(SimDesktopDialogs, AnswersInQueueOrderAndCancelsWhenNothingIsQueued) {
    SimDesktop desktop;
    FileDialogs& dialogs = *desktop.platform()->file_dialogs;
    bool was_open = false;
    desktop.queue_open_dialog_answer({.items = std::vector<DialogItem>{"/a", std::nullopt, "/b"},
                                      .while_open = [&] { was_open = true; }});
    desktop.queue_open_dialog_answer({.items = std::nullopt});
    desktop.queue_folder_browser_answer({.folder = "/music"});

    OpenDialogRequest request;
    request.title = "选择文件";
    request.owner = 42;
    EXPECT_EQ(dialogs.show_open_dialog(request),
              (std::vector<DialogItem>{"/a", std::nullopt, "/b"}));
    EXPECT_TRUE(was_open);
    EXPECT_EQ(dialogs.show_open_dialog(request), std::nullopt);
    EXPECT_EQ(dialogs.show_open_dialog(request), std::nullopt);  // nothing queued
    EXPECT_EQ(dialogs.browse_for_folder({.title = "t"}), "/music");
    EXPECT_EQ(dialogs.browse_for_folder({.title = "t"}), std::nullopt);

    EXPECT_EQ(desktop.open_dialog_requests(), std::vector<OpenDialogRequest>(3, request));
    EXPECT_EQ(desktop.folder_browser_requests().size(), 2u);
}

TEST(SimDesktop, PlatformOutlivesTheDesktopObject) {
    std::shared_ptr<Platform> platform;
    std::optional<HookHandle> hook;
    {
        SimDesktop desktop;
        platform = desktop.platform();
        auto installed = platform->input_hooks->install_mouse_hook(
            [](const MouseEvent&) { return HookVerdict::Pass; });
        ASSERT_TRUE(installed);
        hook = std::move(*installed);
    }
    EXPECT_EQ(platform->windows->foreground_window(), 0u);
    EXPECT_TRUE(hook->remove().has_value());
}

}  // namespace
}  // namespace qm::platform
