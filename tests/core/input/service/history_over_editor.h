#pragma once
// The keyboard procedure's tests on the simulated desktop: an editor and a browser of other
// processes, the program's history window, panel and main window; the history window is shown
// without focus over the editor, holding the fake focus, and the keyboard procedure is put at
// the front of the desktop's hook chain.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/input/routing/input_routing_state.h"
#include "core/input/service/ll_hooks.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm::test {

class HistoryOverEditorTest : public ::testing::Test {
public:
    static constexpr WindowHandle kHistoryWindow = 101;
    static constexpr WindowHandle kPanelWindow = 102;
    static constexpr WindowHandle kManagementWindow = 103;
    static constexpr WindowHandle kEditor = 500;   // the application the user types in
    static constexpr WindowHandle kBrowser = 600;  // another application
    static constexpr platform::ProcessId kOtherProcess = 2000;

    explicit HistoryOverEditorTest(std::shared_ptr<const WindowMoveRegistry> window_moves = nullptr)
        : fixture_(std::move(window_moves)) {
        platform::SimDesktop& desktop = fixture_.desktop;
        const auto own = platform::SimDesktop::kOwnProcessId;
        desktop.add_window(
            {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kOtherProcess});
        desktop.add_window(
            {.handle = kBrowser, .rect = {0, 0, 800, 600}, .process_id = kOtherProcess + 1});
        desktop.add_window(
            {.handle = kHistoryWindow, .rect = {900, 0, 1300, 600}, .process_id = own});
        desktop.add_window(
            {.handle = kPanelWindow, .rect = {1400, 0, 1600, 600}, .process_id = own});
        desktop.add_window({.handle = kManagementWindow, .rect = {0, 700, 400, 900}, .process_id = own});
    }

    // The editor comes to the front and the history window is shown over it without focus,
    // its page and window runtime ready, the editor its keyboard target.
    void show_history_without_focus();

    // The keyboard procedure, serving this host, at the front of the hook chain.
    void install_keyboard_procedure() {
        *fixture_.hooks->host_slot().lock() = fixture_.host;
        auto installed = fixture_.desktop.platform()->input_hooks->install_keyboard_hook(
            [hooks = fixture_.hooks](const platform::KeyEvent& event) {
                return low_level_keyboard_hook(*hooks, event);
            });
        EXPECT_TRUE(installed);
        hook_ = std::move(*installed);
    }

    // The user presses or releases the key.
    platform::HookVerdict press(std::uint32_t key) {
        return fixture_.desktop.send_key_event({.virtual_key = key, .down = true});
    }
    platform::HookVerdict release(std::uint32_t key) {
        return fixture_.desktop.send_key_event({.virtual_key = key, .down = false});
    }

    void with_state(const std::function<void(HostState&)>& change);
    InputRoutingState routing();

    InputTestHost fixture_;
    platform::HookHandle hook_;
};

}  // namespace qm::test
