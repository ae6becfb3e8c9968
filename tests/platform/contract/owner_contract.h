#pragma once
// What every WindowSystem backend tells of window owners and of the pointer, written once and run
// against each backend through a harness factory (INSTANTIATE_TEST_SUITE_P(Backend,
// OwnerContract, ...)). The harness plays a program that opens a dialog from its main window,
// and the user who moves the pointer; the tests ask the backend.

#include <cstdint>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/api/window_system.h"

namespace qm::platform::contract {

// The windows of a program that opened a dialog: all shown, none minimized, `standalone` above
// the others.
struct DialogProgram {
    WindowId main = 0;        // a top-level window
    WindowId main_child = 0;  // a child window inside `main`
    WindowId dialog = 0;      // a top-level window opened from `main`
    WindowId standalone = 0;  // a top-level window opened from nothing
};

// One backend under test. Every action returns once the desktop shows its effect.
class OwnerHarness {
public:
    virtual ~OwnerHarness() = default;
    virtual WindowSystem& windows() = 0;
    // A program shows its main window (with a child), a dialog opened from it and a window opened
    // from nothing.
    virtual DialogProgram open_dialog_program() = 0;
    // The program closes the window for good.
    virtual void program_closes(WindowId window) = 0;
    // The user moves the pointer to the screen point.
    virtual void user_moves_pointer(std::int32_t x, std::int32_t y) = 0;
};

using OwnerHarnessFactory = std::function<std::unique_ptr<OwnerHarness>()>;

class OwnerContract : public ::testing::TestWithParam<OwnerHarnessFactory> {
protected:
    void SetUp() override { harness_ = GetParam()(); }
    void TearDown() override { harness_.reset(); }
    WindowSystem& windows() { return harness_->windows(); }
    OwnerHarness& harness() { return *harness_; }

private:
    std::unique_ptr<OwnerHarness> harness_;
};

}  // namespace qm::platform::contract
