// Simulated keyboard input on the in-memory desktop: the program's batches reach the keyboard
// hooks as injected events with their marker, and a batch the desktop stops partway leaves the
// sent keys held.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_desktop.h"

namespace qm::platform {
namespace {

constexpr std::uint64_t kMarker = 0x51A7C0DE;

KeyboardInputEvent key(std::uint32_t virtual_key, bool down, std::uint32_t flags = 0) {
    return {virtual_key, 0, flags | (down ? 0U : kKeyEventKeyUp), kMarker};
}

KeyboardInputEvent unicode(char16_t unit, bool down) {
    return {0, unit, kKeyEventUnicode | (down ? 0U : kKeyEventKeyUp), kMarker};
}

// Ctrl+Shift+V as one batch: Ctrl, Shift and V down, then up in reverse order.
std::vector<KeyboardInputEvent> ctrl_shift_v() {
    return {key(0x11, true),  key(0x10, true),  key(0x56, true),
            key(0x56, false), key(0x10, false), key(0x11, false)};
}

TEST(SimInputSender, HooksSeeEveryEventAsInjectedWithItsMarker) {
    SimDesktop desktop;
    std::vector<KeyEvent> seen;
    auto hook = desktop.platform()->input_hooks->install_keyboard_hook([&](const KeyEvent& e) {
        seen.push_back(e);
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(hook);
    const std::vector<KeyboardInputEvent> batch = {key(0x2D, true, kKeyEventExtendedKey),
                                                   key(0x2D, false, kKeyEventExtendedKey),
                                                   unicode(0xD83D, true), unicode(0xD83D, false)};

    const auto sent = desktop.platform()->input_sender->send_keyboard_input(batch);

    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, 4u);
    // A typed Unicode unit reaches a hook as the packet key.
    const std::vector<KeyEvent> expected = {
        {0x2D, true, false, true, kMarker},
        {0x2D, false, false, true, kMarker},
        {kVirtualKeyPacket, true, false, true, kMarker},
        {kVirtualKeyPacket, false, false, true, kMarker},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(desktop.sent_input(), (std::vector<SimInputBatch>{{batch, 4}}));
}

TEST(SimInputSender, KeysWhileAltIsHeldAreSystemKeys) {
    SimDesktop desktop;
    std::vector<bool> system;
    auto hook = desktop.platform()->input_hooks->install_keyboard_hook([&](const KeyEvent& e) {
        system.push_back(e.system);
        return HookVerdict::Pass;
    });
    ASSERT_TRUE(hook);
    const std::vector<KeyboardInputEvent> batch = {key(0x41, true),  key(0x41, false),
                                                   key(0x12, true),  key(0x41, true),
                                                   key(0x41, false), key(0x12, false)};
    ASSERT_TRUE(desktop.platform()->input_sender->send_keyboard_input(batch));
    EXPECT_EQ(system, (std::vector<bool>{false, false, true, true, true, true}));
}

TEST(SimInputSender, APartialSendLeavesTheSentKeysHeldAndLimitsOnlyItsBatch) {
    SimDesktop desktop;
    InputSender& sender = *desktop.platform()->input_sender;
    InputHooks& hooks = *desktop.platform()->input_hooks;
    desktop.limit_next_input_batch(3);
    desktop.limit_next_input_batch(1);

    const auto first = sender.send_keyboard_input(ctrl_shift_v());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 3u);
    for (const std::uint32_t held : {0x11U, 0x10U, 0x56U}) {
        EXPECT_TRUE(hooks.is_key_down(held)) << held;
    }

    // The releases, last pressed first; the second limit takes only the first of them.
    const std::vector<KeyboardInputEvent> release = {key(0x56, false), key(0x10, false),
                                                     key(0x11, false)};
    const auto second = sender.send_keyboard_input(release);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 1u);
    EXPECT_FALSE(hooks.is_key_down(0x56));
    EXPECT_TRUE(hooks.is_key_down(0x10));

    // No limit is left: the next batch goes whole.
    const auto third = sender.send_keyboard_input(release);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, 3u);
    EXPECT_FALSE(hooks.is_key_down(0x10));
    EXPECT_FALSE(hooks.is_key_down(0x11));
    EXPECT_EQ(desktop.sent_input(),
              (std::vector<SimInputBatch>{{ctrl_shift_v(), 3}, {release, 1}, {release, 3}}));
}

TEST(SimInputSender, ASwallowedEventCountsAsSentButLeavesTheKeyStateAlone) {
    SimDesktop desktop;
    auto hook = desktop.platform()->input_hooks->install_keyboard_hook([](const KeyEvent& e) {
        return e.virtual_key == 0x56 ? HookVerdict::Swallow : HookVerdict::Pass;
    });
    ASSERT_TRUE(hook);
    const std::vector<KeyboardInputEvent> batch = {key(0x11, true), key(0x56, true)};

    const auto sent = desktop.platform()->input_sender->send_keyboard_input(batch);

    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, 2u);
    EXPECT_TRUE(desktop.platform()->input_hooks->is_key_down(0x11));
    EXPECT_FALSE(desktop.platform()->input_hooks->is_key_down(0x56));
}

}  // namespace
}  // namespace qm::platform
