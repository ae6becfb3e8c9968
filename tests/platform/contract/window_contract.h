#pragma once
// The behaviour every WindowSystem backend shares, written once and run against each backend
// through a harness factory (INSTANTIATE_TEST_SUITE_P(Backend, WindowContract, ...)). The
// harness plays the user and the other programs; the tests ask the backend.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/api/window_system.h"

namespace qm::platform::contract {

// A top-level window another program shows.
struct ProgramWindow {
    WindowId window = 0;
    ProcessId process = 0;
};

// One backend under test. Every action returns once the desktop shows its effect.
class WindowHarness {
public:
    virtual ~WindowHarness() = default;
    virtual WindowSystem& windows() = 0;
    // Another program shows a top-level window that holds at least one child window.
    virtual ProgramWindow open_program_window() = 0;
    // Another program shows a top-level window and opens a menu from it.
    virtual ProgramWindow open_program_window_with_menu() = 0;
    // That program closes the menu again.
    virtual void close_menu(const ProgramWindow& program) = 0;
    // The user brings the window to the front without us (a task bar, a pager).
    virtual void user_activates(WindowId window) = 0;
    virtual void user_minimizes(WindowId window) = 0;
    // The program hides its window without closing it.
    virtual void program_hides(WindowId window) = 0;
    // The program closes its window for good.
    virtual void program_closes(WindowId window) = 0;
    // Waits until the condition holds, testing it again after every change the desktop reports;
    // false when it never does (the bound only ends a broken test, it is no speed requirement).
    virtual bool wait_until(const std::function<bool()>& condition) = 0;
};

using WindowHarnessFactory = std::function<std::unique_ptr<WindowHarness>()>;

class WindowContract : public ::testing::TestWithParam<WindowHarnessFactory> {
protected:
    void SetUp() override { harness_ = GetParam()(); }
    void TearDown() override { harness_.reset(); }
    WindowSystem& windows() { return harness_->windows(); }
    WindowHarness& harness() { return *harness_; }

private:
    std::unique_ptr<WindowHarness> harness_;
};

}  // namespace qm::platform::contract
