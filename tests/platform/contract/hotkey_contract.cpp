/*
 * Checks through the harness how a hotkey backend registers chords and delivers their presses. A
 * registration ties a thread and an id to a chord; it answers 0 on success, and a press then puts
 * a message with that id in the thread's queue. To show that a chord does not fire, tests press it
 * and then a sentinel chord, and expect the sentinel's id to arrive first. That relies on messages
 * arriving in the order of the presses.
 */
#include "tests/platform/contract/hotkey_contract.h"

#include <cstdint>

namespace qm::platform::contract {

namespace {

constexpr std::uint32_t kKeyJ = 0x4A;
constexpr std::uint32_t kKeyK = 0x4B;
constexpr std::uint32_t kKeyL = 0x4C;
constexpr std::uint32_t kKeyF9 = 0x78;

constexpr HotkeyChord kCtrlShiftK{kModControl | kModShift, kKeyK};
constexpr HotkeyChord kCtrlShiftJ{kModControl | kModShift, kKeyJ};
constexpr HotkeyChord kAltF9{kModAlt, kKeyF9};
// Pressed after a chord that must not fire: its message arriving first proves the other did not.
constexpr HotkeyChord kSentinel{kModControl | kModShift, kKeyL};
// Differs from the other ids used here, so a message carrying it can only come from the sentinel.
constexpr std::uint32_t kSentinelId = 99;

// The id of the next hotkey message of the queue; 0 when none came.
std::uint64_t next_hotkey_id(HotkeyHarness& harness, MessageQueue& queue) {
    // The tests register only nonzero ids, so 0 cannot be mistaken for a hotkey. A message of the
    // wrong kind is recorded as a failure, but its wparam is still returned.
    const auto message = harness.next_message(queue);
    if (!message) {
        return 0;
    }
    EXPECT_EQ(message->message, kHotkeyMessage);
    return message->wparam;
}

TEST_P(HotkeyContract, APressReachesTheOwnersQueueWithTheIdOfItsChord) {
    auto queue = harness().thread_messages().create_message_queue();
    ASSERT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), 7, kCtrlShiftK), 0U);
    ASSERT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), 8, kAltF9), 0U);

    // Pressed in the opposite order to the registrations, so ids handed out in registration order
    // would show up as 7 before 8.
    harness().press(kAltF9);
    harness().press(kCtrlShiftK);

    EXPECT_EQ(next_hotkey_id(harness(), *queue), 8U);
    EXPECT_EQ(next_hotkey_id(harness(), *queue), 7U);
}

TEST_P(HotkeyContract, AChordAnotherProgramHoldsIsRefusedAndNeverFires) {
    auto queue = harness().thread_messages().create_message_queue();
    harness().other_program_takes(kCtrlShiftJ);

    // The refusal comes back as an error code from the call itself, not later through the queue.
    EXPECT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), 1, kCtrlShiftJ),
              kHotkeyAlreadyRegistered);
    ASSERT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), kSentinelId, kSentinel), 0U);
    harness().press(kCtrlShiftJ);
    harness().press(kSentinel);

    EXPECT_EQ(next_hotkey_id(harness(), *queue), kSentinelId);
    // The refused id is free: it registers for another chord.
    EXPECT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), 1, kAltF9), 0U);
}

// A registration that clashes with one already in force, whoever holds it.
struct ClashCase {
    const char* name;
    bool other_owner;
    std::uint32_t id;
    HotkeyChord chord;
};

TEST_P(HotkeyContract, AChordOrAnIdIsRegisteredOnce) {
    // Each row clashes with id 1 on Ctrl+Shift+K. The first two show that neither a new id nor
    // leaving out the no-repeat bit makes the chord a different one. The third comes from another
    // thread, so the chord is taken for all threads. The last uses a free chord, so only the id
    // can be the reason.
    const ClashCase cases[] = {
        {"same chord, other id", false, 2, {kModControl | kModShift | kModNoRepeat, kKeyK}},
        {"same chord without the no-repeat bit", false, 2, {kModControl | kModShift, kKeyK}},
        {"same chord for another thread", true, 1, kCtrlShiftK},
        {"same id, other chord", false, 1, kAltF9},
    };
    auto queue = harness().thread_messages().create_message_queue();
    auto other = harness().thread_messages().create_message_queue();
    ASSERT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), 1,
                                                  {kModControl | kModShift | kModNoRepeat, kKeyK}),
              0U);
    for (const ClashCase& clash : cases) {
        const ThreadId owner = clash.other_owner ? other->thread_id() : queue->thread_id();
        EXPECT_EQ(harness().hotkeys().register_hotkey(owner, clash.id, clash.chord),
                  kHotkeyAlreadyRegistered)
            << clash.name;
    }
    // The first registration is untouched by the refused ones.
    harness().press(kCtrlShiftK);
    EXPECT_EQ(next_hotkey_id(harness(), *queue), 1U);
}

TEST_P(HotkeyContract, UnregisteringStopsThePressesAndFreesTheChord) {
    auto queue = harness().thread_messages().create_message_queue();
    auto other = harness().thread_messages().create_message_queue();
    ASSERT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), 3, kCtrlShiftK), 0U);
    ASSERT_EQ(harness().hotkeys().register_hotkey(queue->thread_id(), kSentinelId, kSentinel), 0U);

    // The id counts only together with its thread: the other thread cannot remove id 3. The owner
    // can do so once, and a repeat answers false.
    EXPECT_FALSE(harness().hotkeys().unregister_hotkey(other->thread_id(), 3));
    EXPECT_TRUE(harness().hotkeys().unregister_hotkey(queue->thread_id(), 3));
    EXPECT_FALSE(harness().hotkeys().unregister_hotkey(queue->thread_id(), 3));
    harness().press(kCtrlShiftK);
    harness().press(kSentinel);
    EXPECT_EQ(next_hotkey_id(harness(), *queue), kSentinelId);

    // Free again, for any thread.
    ASSERT_EQ(harness().hotkeys().register_hotkey(other->thread_id(), 4, kCtrlShiftK), 0U);
    harness().press(kCtrlShiftK);
    EXPECT_EQ(next_hotkey_id(harness(), *other), 4U);
}

}  // namespace

}  // namespace qm::platform::contract
