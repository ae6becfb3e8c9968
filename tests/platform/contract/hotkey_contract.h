#pragma once
// The behaviour every HotkeyRegistrar backend shares, written once and run against each backend
// through a harness factory (INSTANTIATE_TEST_SUITE_P(Backend, HotkeyContract, ...)).

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/api/hotkey_registrar.h"
#include "platform/api/thread_messages.h"

namespace qm::platform::contract {

// One backend under test, with the user's keyboard and another program that takes chords.
class HotkeyHarness {
public:
    virtual ~HotkeyHarness() = default;
    virtual HotkeyRegistrar& hotkeys() = 0;
    // The thread queues the backend posts presses to.
    virtual ThreadMessages& thread_messages() = 0;
    // The user presses the chord and lets it go.
    virtual void press(HotkeyChord chord) = 0;
    // Another program holds the chord from now on.
    virtual void other_program_takes(HotkeyChord chord) = 0;
    // The next message of the queue, once one arrives; none when nothing came within a bound
    // that only keeps a broken backend from hanging the run.
    virtual std::optional<ThreadMessage> next_message(MessageQueue& queue) = 0;
};

using HotkeyHarnessFactory = std::function<std::unique_ptr<HotkeyHarness>()>;

class HotkeyContract : public ::testing::TestWithParam<HotkeyHarnessFactory> {
protected:
    void SetUp() override { harness_ = GetParam()(); }
    void TearDown() override { harness_.reset(); }
    HotkeyHarness& harness() { return *harness_; }

private:
    std::unique_ptr<HotkeyHarness> harness_;
};

}  // namespace qm::platform::contract
