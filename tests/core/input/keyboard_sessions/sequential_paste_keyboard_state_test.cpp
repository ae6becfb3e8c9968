/*
 * Drives the keyboard state behind a sequential-paste preview by hand: start a session, feed it
 * key events, then read the queue, selection and counters. step_sequential_paste_preview_selection
 * decides what one named key selects, while handle_sequential_paste_preview_key decides whether a
 * raw key is swallowed and whether it queues an event. A key swallowed on its press stays recorded
 * until its release, even if the session ends in between. The last test covers the larger state
 * that holds this one next to a no-focus session and a route snapshot.
 */
#include "core/input/keyboard_sessions/sequential_paste_keyboard_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input/keyboard_sessions/keyboard_session_state.h"

namespace qm {
namespace {

// Raw events carry these Win32 virtual-key codes, while the queue and the step function use names:
// 0x0D is "Enter", 0x28 is "ArrowDown".
constexpr std::uint32_t kVkTab = 0x09;
constexpr std::uint32_t kVkReturn = 0x0D;
constexpr std::uint32_t kVkEscape = 0x1B;
constexpr std::uint32_t kVkSpace = 0x20;
constexpr std::uint32_t kVkUp = 0x26;
constexpr std::uint32_t kVkDown = 0x28;
constexpr std::uint32_t kVkA = 0x41;

// Targets other than items leave the id at 0, as it plays no part in comparing them. Escape is a
// result of a step and not a stop on the ring.
constexpr SequentialPasteFocusTarget kNone{SequentialPasteFocusCode::None, 0};
constexpr SequentialPasteFocusTarget kSecondary{SequentialPasteFocusCode::Secondary, 0};
constexpr SequentialPasteFocusTarget kPrimary{SequentialPasteFocusCode::Primary, 0};
constexpr SequentialPasteFocusTarget kEscapeResult{SequentialPasteFocusCode::Escape, 0};

constexpr SequentialPasteFocusTarget item(std::uint64_t id) {
    return {SequentialPasteFocusCode::Item, id};
}

// All false by default, so a test names just the modifiers it holds, as in {.ctrl = true}.
struct Mods {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool win = false;
};

// Whether a press is an auto-repeat is not part of the event; the handler takes that as a separate
// argument.
LowLevelKeyEvent key_event(std::uint32_t key, bool down, Mods mods = {}) {
    return LowLevelKeyEvent{.time_ms = 0,
                            .virtual_key = key,
                            .down = down,
                            .alt = mods.alt,
                            .ctrl = mods.ctrl,
                            .shift = mods.shift,
                            .win = mods.win};
}

// A preview keyboard with a session over items 10, 20, 30 and the window's two controls.
class SequentialPasteKeyboard : public ::testing::Test {
protected:
    SequentialPasteKeyboard() {
        // Two orders are in play. Tab follows the ring as given, items first and then the two
        // controls. The arrows follow the ids in ascending order, although they arrive here as 30,
        // 10, 20. The tokens 7 and 8 are stamped on queued events.
        start_sequential_paste_keyboard_session(state, {item(10), item(20), item(30), kSecondary, kPrimary},
                                    {30, 10, 20}, 7, 8, false, false);
    }

    // True means the key is swallowed, false that it passes on to other programs. A swallowed key
    // need not have queued an event, so the tests check the queue separately.
    bool down(std::uint32_t key, Mods mods = {}, bool eligible = true) {
        return handle_sequential_paste_preview_key(state, key_event(key, true, mods), false, eligible);
    }
    // Same key-down event as down(), with the repeat flag set.
    bool repeat(std::uint32_t key, Mods mods = {}, bool eligible = true) {
        return handle_sequential_paste_preview_key(state, key_event(key, true, mods), true, eligible);
    }
    bool up(std::uint32_t key, Mods mods = {}, bool eligible = true) {
        return handle_sequential_paste_preview_key(state, key_event(key, false, mods), false, eligible);
    }

    // Renders the queue as short texts such as "Tab down", so a test can compare order and kind in
    // one go. The repeat flag is looked at on presses only.
    std::vector<std::string> queued_keys() const {
        std::vector<std::string> keys;
        for (const SequentialPastePreviewKeyEvent& event : state.queue) {
            keys.emplace_back(event.key);
            keys.back() += event.down ? (event.repeat ? " repeat" : " down") : " up";
        }
        return keys;
    }

    // This initializer runs before the constructor body, so the session starts on a ready state.
    SequentialPasteKeyboardState state = new_sequential_paste_keyboard_state();
};

TEST(SequentialPasteKeyboardState, StartsEmptyWithItsQueueStorageReserved) {
    const SequentialPasteKeyboardState state = new_sequential_paste_keyboard_state();
    EXPECT_EQ(state.selection, kNone);
    EXPECT_FALSE(state.session);
    EXPECT_TRUE(state.queue.empty());
    // With this capacity the queue can fill up to its limit without reallocating.
    EXPECT_GE(state.queue.capacity(), kSequentialPasteKeyQueueLimit);
    EXPECT_EQ(state.revision, 0u);
    EXPECT_EQ(state.sequence, 0u);
    EXPECT_EQ(state.anchor, 0u);
}

TEST(SequentialPasteFocusTarget, ItemsCompareByIdOtherTargetsByCodeOnly) {
    EXPECT_EQ(item(3), item(3));
    EXPECT_NE(item(3), item(4));
    // The id 5 is ignored because the target is not an item.
    EXPECT_EQ((SequentialPasteFocusTarget{SequentialPasteFocusCode::Primary, 5}), kPrimary);
    EXPECT_NE(kPrimary, kSecondary);
}

TEST_F(SequentialPasteKeyboard, TabWalksTheRingAndShiftTabFromNothingSelectsTheLastStop) {
    struct Case {
        const char* name;
        SequentialPasteFocusTarget from;
        bool shift;
        SequentialPasteFocusTarget to;
    };
    const std::vector<Case> cases = {
        {"Tab from nothing: the first stop", kNone, false, item(10)},
        {"Shift+Tab from nothing: the last stop", kNone, true, kPrimary},
        {"Tab moves on", item(20), false, item(30)},
        {"Tab wraps", kPrimary, false, item(10)},
        {"Shift+Tab wraps back", item(10), true, kPrimary},
        {"an item off the ring counts as nothing", item(99), false, item(10)},
    };
    for (const Case& c : cases) {
        // The starting selection is written directly, so the cases do not depend on one another.
        // Item 99 is not on the ring and is treated like no selection, so Tab begins at the first
        // stop.
        state.selection = c.from;
        const std::uint64_t count = state.selection_count;
        EXPECT_EQ(step_sequential_paste_preview_selection(state, "Tab", c.shift), c.to) << c.name;
        EXPECT_EQ(state.selection, c.to) << c.name;
        // selection_count moves by one for each actual change of selection; a step that stays put
        // leaves it alone, as the arrow test shows.
        EXPECT_EQ(state.selection_count, count + 1) << c.name;
    }
    start_sequential_paste_keyboard_session(state, {}, {}, 7, 8, false, false);
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Tab", false), std::nullopt) << "an empty ring";
}

TEST_F(SequentialPasteKeyboard, ArrowsWalkTheIdsAndStopAtTheEnds) {
    struct Case {
        const char* name;
        std::uint64_t anchor;
        const char* key;
        std::uint64_t to;
    };
    // The anchor, not the selection, is where an arrow starts. Anchor 15 is no item: Down takes
    // the next larger id, 20, and Up the next smaller, 10. Past either end the result is the
    // nearest id and there is no wrapping, so 0 with Up gives 10 and 99 with Up gives 30.
    const std::vector<Case> cases = {
        {"Down on the last keeps the last", 30, "ArrowDown", 30},
        {"Up on the first keeps the first", 10, "ArrowUp", 10},
        {"Down from between picks the next", 15, "ArrowDown", 20},
        {"Up from between picks the previous", 15, "ArrowUp", 10},
        {"Down from before all picks the first", 0, "ArrowDown", 10},
        {"Up from before all picks the first", 0, "ArrowUp", 10},
        {"Up from beyond all picks the last", 99, "ArrowUp", 30},
    };
    for (const Case& c : cases) {
        state.anchor = c.anchor;
        // Cleared for each case, so the result can come from the anchor alone.
        state.selection = kNone;
        EXPECT_EQ(step_sequential_paste_preview_selection(state, c.key, false), item(c.to)) << c.name;
        EXPECT_EQ(state.anchor, c.to) << c.name;
    }
    // Staying on the selected item is no selection change.
    state.selection = item(30);
    // Selection and anchor both stand on the last item, so Down has nowhere to go: the item is
    // still returned, but the count must not move.
    state.anchor = 30;
    const std::uint64_t count = state.selection_count;
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "ArrowDown", false), item(30));
    EXPECT_EQ(state.selection_count, count);

    // A ring with a control but no ids gives the arrows nothing to walk.
    start_sequential_paste_keyboard_session(state, {kPrimary}, {}, 7, 8, false, false);
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "ArrowDown", false), std::nullopt);
}

TEST_F(SequentialPasteKeyboard, EnterSpaceAndEscapeResults) {
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Enter", false), kPrimary)
        << "Enter on nothing activates the primary control";
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Space", false), std::nullopt)
        << "nothing is no tab stop for Space";
    state.selection = item(20);
    // The press of Space leaves the anchor where it was; it is the matching release that moves it,
    // as tested further down. Enter moves it at once.
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Space", false), item(20));
    EXPECT_EQ(state.anchor, 0u) << "Space leaves the anchor";
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Enter", false), item(20));
    EXPECT_EQ(state.anchor, 20u) << "Enter on an item anchors it";
    // Enter falls back to the primary control when nothing is selected, but not when the selection
    // has dropped off the ring.
    state.selection = item(99);
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Enter", false), std::nullopt)
        << "an item off the ring";
    // Escape gives its result even with a stale selection.
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Escape", false), kEscapeResult);
    EXPECT_EQ(state.selection, item(99)) << "Escape changes nothing";
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Home", false), std::nullopt);
    state.session.reset();
    EXPECT_EQ(step_sequential_paste_preview_selection(state, "Tab", false), std::nullopt) << "no session";
}

TEST_F(SequentialPasteKeyboard, ACapturedKeyQueuesItsEventWithTheSessionStamps) {
    // Set to a value of its own, so the check below shows that the event is stamped with the
    // revision of that moment.
    state.revision = 4;
    EXPECT_TRUE(down(kVkTab));
    ASSERT_EQ(state.queue.size(), 1u);
    const SequentialPastePreviewKeyEvent& event = state.queue.front();
    EXPECT_EQ(event.selection, item(10));
    EXPECT_EQ(event.key, "Tab");
    EXPECT_EQ(event.revision, 4u);
    EXPECT_EQ(event.first_token, 7u);
    EXPECT_EQ(event.second_token, 8u);
    // Both counters are 1 because one key was captured and it moved the selection once, from
    // nothing to item 10.
    EXPECT_EQ(event.sequence, 1u);
    EXPECT_EQ(event.selection_count, 1u);
    EXPECT_TRUE(event.down);
    EXPECT_FALSE(event.repeat);
    // The release queues an event of its own and reports the selection without moving it.
    EXPECT_TRUE(up(kVkTab));
    EXPECT_EQ(queued_keys(), (std::vector<std::string>{"Tab down", "Tab up"}));
    EXPECT_EQ(state.queue.back().selection, item(10));
}

TEST_F(SequentialPasteKeyboard, ModifiedKeysOtherKeysAndSuspendedSessionsPass) {
    struct Case {
        const char* name;
        std::uint32_t key;
        Mods mods;
    };
    // Ctrl, Alt and Win let a key through, and so does Shift on anything but Tab, where it means
    // walking backwards.
    const std::vector<Case> cases = {
        {"Ctrl+Tab", kVkTab, {.ctrl = true}},        {"Alt+Enter", kVkReturn, {.alt = true}},
        {"Win+Space", kVkSpace, {.win = true}},      {"Shift+ArrowDown", kVkDown, {.shift = true}},
        {"Shift+Enter", kVkReturn, {.shift = true}}, {"a letter", kVkA, {}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(down(c.key, c.mods)) << c.name;
        // A release is swallowed only if its press was. Taking this one would leave the other
        // program with a key that seems held down.
        EXPECT_FALSE(up(c.key, c.mods)) << c.name << ": its release is not ours either";
    }
    EXPECT_TRUE(state.queue.empty());
    EXPECT_TRUE(down(kVkTab, {.shift = true})) << "Shift+Tab is taken";
    EXPECT_TRUE(up(kVkTab, {.shift = true}));

    state.queue.clear();
    // A suspended session lets keys pass, whereas a frozen one, in the next test, swallows them.
    state.session->suspended = true;
    EXPECT_FALSE(down(kVkDown));
    EXPECT_FALSE(up(kVkDown));
    EXPECT_TRUE(state.queue.empty());
}

TEST_F(SequentialPasteKeyboard, AFrozenSessionSwallowsKeysWithoutChangingAnything) {
    state.session->frozen = true;
    EXPECT_TRUE(down(kVkDown));
    EXPECT_TRUE(repeat(kVkDown));
    EXPECT_TRUE(up(kVkDown));
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.selection, kNone);
    // Press, repeat and release add up to 1: the sequence counts captured presses and not events.
    EXPECT_EQ(state.sequence, 1u) << "the capture is still counted";
}

TEST_F(SequentialPasteKeyboard, HoldingEnterGivesOneEventAndArrowsRepeat) {
    EXPECT_TRUE(down(kVkReturn));
    EXPECT_TRUE(repeat(kVkReturn));
    EXPECT_TRUE(repeat(kVkReturn));
    EXPECT_TRUE(up(kVkReturn));
    // Both repeats were swallowed, yet neither was queued, so holding Enter cannot activate a
    // control twice.
    EXPECT_EQ(queued_keys(), (std::vector<std::string>{"Enter down", "Enter up"}));

    state.queue.clear();
    EXPECT_TRUE(down(kVkEscape));
    EXPECT_TRUE(repeat(kVkEscape));
    EXPECT_TRUE(down(kVkSpace));
    EXPECT_TRUE(repeat(kVkSpace));
    EXPECT_EQ(queued_keys(), (std::vector<std::string>{"Escape down"}))
        << "Escape and Space do not repeat; Space on nothing gives no event";

    state.queue.clear();
    // The anchor starts at 0, so the press selects item 10 and the first repeat item 20. The
    // repeat with Ctrl is still swallowed, because the press was taken, but it does not move on to
    // 30.
    EXPECT_TRUE(down(kVkDown));
    EXPECT_TRUE(repeat(kVkDown));
    EXPECT_TRUE(repeat(kVkDown, {.ctrl = true})) << "swallowed, but Ctrl stops the repeat";
    EXPECT_EQ(queued_keys(), (std::vector<std::string>{"ArrowDown down", "ArrowDown repeat"}));
    EXPECT_EQ(state.selection, item(20));
}

TEST_F(SequentialPasteKeyboard, SpaceReleasedAfterTheSelectionMovedGivesNoEvent) {
    state.selection = item(20);
    EXPECT_TRUE(down(kVkSpace));
    // Down starts from anchor 0 and moves the selection from 20 to 10, so at its release Space no
    // longer stands on the item it was pressed on and is swallowed quietly.
    EXPECT_TRUE(down(kVkDown));
    EXPECT_TRUE(up(kVkSpace));
    EXPECT_EQ(queued_keys(), (std::vector<std::string>{"Space down", "ArrowDown down"}));

    // Unmoved, the release is queued and anchors the item.
    state.queue.clear();
    state.selection = item(20);
    // Reset so that the final check can show the anchor being moved by the release.
    state.anchor = 0;
    EXPECT_TRUE(down(kVkSpace));
    EXPECT_TRUE(up(kVkSpace));
    EXPECT_EQ(queued_keys(), (std::vector<std::string>{"Space down", "Space up"}));
    EXPECT_EQ(state.anchor, 20u);

    // With a modifier down at the release: swallowed, no event.
    state.queue.clear();
    EXPECT_TRUE(down(kVkSpace));
    EXPECT_TRUE(up(kVkSpace, {.shift = true}));
    EXPECT_EQ(queued_keys(), (std::vector<std::string>{"Space down"}));
}

TEST_F(SequentialPasteKeyboard, AKeyHeldAcrossTheSessionEndIsStillSwallowedOnRelease) {
    EXPECT_TRUE(down(kVkDown));
    // Ending the session drops the queued events but keeps the record of the held key. Without
    // that record the release would reach a program that had not seen the press.
    end_sequential_paste_keyboard_session(state);
    EXPECT_TRUE(state.queue.empty()) << "the end empties the queue";
    EXPECT_TRUE(repeat(kVkDown)) << "its auto-repeat stays ours";
    EXPECT_TRUE(up(kVkDown));
    EXPECT_TRUE(state.queue.empty()) << "without an event";
    EXPECT_FALSE(up(kVkDown)) << "the record went with the release";

    // A new session does not take over the old key's release either.
    start_sequential_paste_keyboard_session(state, {item(10)}, {10}, 7, 8, false, false);
    // The press belongs to the first session, the release arrives in the second. It is swallowed,
    // but the new session must not get an event for a key it did not see go down.
    EXPECT_TRUE(down(kVkTab));
    end_sequential_paste_keyboard_session(state);
    start_sequential_paste_keyboard_session(state, {item(10)}, {10}, 7, 8, false, false);
    EXPECT_TRUE(up(kVkTab));
    EXPECT_TRUE(state.queue.empty());
}

TEST_F(SequentialPasteKeyboard, IneligibleEndsTheSession) {
    const std::uint64_t revision = state.revision;
    EXPECT_TRUE(down(kVkTab));
    // The eligible flag is checked on releases too, so this one ends the session and is still
    // swallowed.
    EXPECT_TRUE(up(kVkTab, {}, false)) << "the held key stays ours";
    EXPECT_FALSE(state.session);
    // Ending a session raises both revision counters, and the event queued by the press is gone.
    EXPECT_EQ(state.revision, revision + 1);
    EXPECT_EQ(state.second_revision, 1u);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_FALSE(down(kVkTab)) << "no session, the key passes";
}

TEST_F(SequentialPasteKeyboard, TheSixtyFifthEventEndsTheSession) {
    for (std::size_t i = 0; i < kSequentialPasteKeyQueueLimit; ++i) {
        ASSERT_TRUE(down(kVkTab));
        ASSERT_TRUE(repeat(kVkTab));
        // The loop has to stop at exactly the limit, because one more event would end the session.
        // The bound on i keeps it finite if events stop being queued.
        if (state.queue.size() == kSequentialPasteKeyQueueLimit) {
            break;
        }
    }
    ASSERT_EQ(state.queue.size(), kSequentialPasteKeyQueueLimit);
    // A full queue is still allowed; it is the event after it that ends the session.
    ASSERT_TRUE(state.session);
    // The overflow drops the queued events along with the new one, rather than keeping a list with
    // a gap in it.
    EXPECT_TRUE(repeat(kVkTab)) << "the key that overflows is still swallowed";
    EXPECT_FALSE(state.session);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_TRUE(up(kVkTab));
    EXPECT_TRUE(state.queue.empty());
    EXPECT_FALSE(down(kVkTab)) << "later keys pass until a session starts again";
}

TEST(KeyboardSessionState, ResetEndsBothSessionsButKeepsTheRouteSnapshot) {
    KeyboardSessionState sessions = new_keyboard_session_state();
    EXPECT_FALSE(sessions.route_snapshot);
    EXPECT_FALSE(sessions.no_focus_session.active);
    ASSERT_TRUE(sessions.session_token);
    // Two fresh states have different session tokens, so a token identifies the state it came
    // from.
    EXPECT_NE(new_keyboard_session_state().session_token, sessions.session_token);

    sessions.route_snapshot = KeyboardRouteValues{1, 1, 2, 3};
    sessions.no_focus_session = {.active = true, .target_window = 1, .foreground_epoch = 4};
    start_sequential_paste_keyboard_session(sessions.sequential_paste, {kPrimary}, {}, 1, 2, false, false);
    // Puts an event in the queue, so that finding it empty after the reset means something.
    sessions.sequential_paste.queue.push_back(SequentialPastePreviewKeyEvent{});
    reset_keyboard_session(sessions);
    EXPECT_FALSE(sessions.no_focus_session.active);
    EXPECT_EQ(sessions.no_focus_session.target_window, 0u);
    EXPECT_FALSE(sessions.sequential_paste.session);
    EXPECT_TRUE(sessions.sequential_paste.queue.empty());
    // Starting the session left the revisions at 0; the reset raised both to 1.
    EXPECT_EQ(sessions.sequential_paste.revision, 1u);
    EXPECT_EQ(sessions.sequential_paste.second_revision, 1u);
    // The route snapshot is not part of either session, so the reset leaves it as it was.
    EXPECT_EQ(sessions.route_snapshot, (KeyboardRouteValues{1, 1, 2, 3}));

    reset_keyboard_session(sessions);
    EXPECT_EQ(sessions.sequential_paste.revision, 2u) << "without a session only the revisions move";
}

}  // namespace
}  // namespace qm
