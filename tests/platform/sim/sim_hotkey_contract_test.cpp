// The hotkey behaviour every backend shares, on the in-memory desktop.
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "tests/platform/contract/hotkey_contract.h"

namespace qm::platform {
namespace {

class SimHotkeyHarness final : public contract::HotkeyHarness {
public:
    HotkeyRegistrar& hotkeys() override { return *desktop_.platform()->hotkeys; }
    ThreadMessages& thread_messages() override { return *desktop_.platform()->thread_messages; }
    void press(HotkeyChord chord) override { (void)desktop_.press_hotkey(chord); }
    void other_program_takes(HotkeyChord chord) override { desktop_.set_hotkey_taken(chord, true); }
    std::optional<ThreadMessage> next_message(MessageQueue& queue) override {
        const ThreadId thread = queue.thread_id();
        if (!desktop_.wait_until([&] { return !desktop_.pending_messages(thread).empty(); })) {
            return std::nullopt;
        }
        return queue.peek_message();
    }

private:
    SimDesktop desktop_;
};

using contract::HotkeyContract;

INSTANTIATE_TEST_SUITE_P(Sim, HotkeyContract,
                         ::testing::Values([] { return std::make_unique<SimHotkeyHarness>(); }),
                         [](const auto&) { return std::string("InMemory"); });

}  // namespace
}  // namespace qm::platform
