#include "core/input/simulated/simulated_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/input/target/input_test_desktop.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::KeyboardInputEvent;
using platform::kKeyEventExtendedKey;
using platform::kKeyEventKeyUp;
using platform::kKeyEventUnicode;
using test::InputDesktopFixture;

KeyboardInputEvent down(std::uint32_t key, std::uint32_t flags = 0) {
    return {.virtual_key = key, .scan_code = 0, .flags = flags, .extra_info = kInjectedInputMarker};
}
KeyboardInputEvent up(std::uint32_t key, std::uint32_t flags = 0) {
    return down(key, flags | kKeyEventKeyUp);
}
KeyboardInputEvent unit_down(char16_t unit) {
    return {.virtual_key = 0,
            .scan_code = unit,
            .flags = kKeyEventUnicode,
            .extra_info = kInjectedInputMarker};
}
KeyboardInputEvent unit_up(char16_t unit) {
    auto event = unit_down(unit);
    event.flags |= kKeyEventKeyUp;
    return event;
}

class SimulatedInput : public ::testing::Test, protected InputDesktopFixture {};

TEST_F(SimulatedInput, ChordsGoAsOneBatchWithTheMarker) {
    struct Case {
        const char* name;
        std::uint32_t key;
        bool ctrl;
        bool shift;
        std::vector<KeyboardInputEvent> batch;
    };
    const std::vector<Case> cases = {
        {"Ctrl+V",
         vk::kV,
         true,
         false,
         {down(vk::kControl), down(vk::kV), up(vk::kV), up(vk::kControl)}},
        {"Shift+Insert",
         vk::kInsert,
         false,
         true,
         {down(vk::kShift), down(vk::kInsert, kKeyEventExtendedKey),
          up(vk::kInsert, kKeyEventExtendedKey), up(vk::kShift)}},
        {"Ctrl+Shift+V",
         vk::kV,
         true,
         true,
         {down(vk::kControl), down(vk::kShift), down(vk::kV), up(vk::kV), up(vk::kShift),
          up(vk::kControl)}},
        {"Backspace", vk::kBack, false, false, {down(vk::kBack), up(vk::kBack)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = sim.sent_input().size();
        ASSERT_TRUE(send_key_chord(desktop, c.key, c.ctrl, c.shift).has_value());
        const auto batches = sim.sent_input();
        ASSERT_EQ(batches.size(), before + 1);
        EXPECT_EQ(batches.back().events, c.batch);
    }
}

TEST(SendInputEvents, APartialSendReleasesTheKeysItLeftHeld) {
    const std::vector<KeyboardInputEvent> ctrl_shift_v = {down(vk::kControl), down(vk::kShift),
                                                          down(vk::kV),       up(vk::kV),
                                                          up(vk::kShift),     up(vk::kControl)};
    struct Case {
        const char* name;
        std::vector<KeyboardInputEvent> batch;
        std::uint32_t accepted;
        std::optional<std::uint32_t> releases_accepted;
        std::vector<KeyboardInputEvent> releases;  // empty: no release batch
        std::string text;
    };
    const std::vector<Case> cases = {
        {"three of six, one of three releases",
         ctrl_shift_v,
         3,
         1,
         {up(vk::kV), up(vk::kShift), up(vk::kControl)},
         "SendInput incomplete (3/6 events); key release incomplete (1/3)"},
        {"three of six, all releases",
         ctrl_shift_v,
         3,
         std::nullopt,
         {up(vk::kV), up(vk::kShift), up(vk::kControl)},
         "SendInput incomplete (3/6 events)"},
        {"a complete tap leaves nothing held",
         {down(vk::kBack), up(vk::kBack), down(vk::kReturn), up(vk::kReturn)},
         2,
         std::nullopt,
         {},
         "SendInput incomplete (2/4 events)"},
        {"a released key is not released again",
         {down(vk::kControl), down(vk::kV), up(vk::kV), up(vk::kControl)},
         3,
         std::nullopt,
         {up(vk::kControl)},
         "SendInput incomplete (3/4 events)"},
        {"nothing sent", ctrl_shift_v, 0, std::nullopt, {}, "SendInput incomplete (0/6 events)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SimDesktop sim;
        sim.limit_next_input_batch(c.accepted);
        if (c.releases_accepted) {
            sim.limit_next_input_batch(*c.releases_accepted);
        }
        const auto sent = send_input_events(*sim.platform()->input_sender, c.batch);
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error(), c.text);
        const auto batches = sim.sent_input();
        ASSERT_EQ(batches.size(), c.releases.empty() ? 1u : 2u);
        if (!c.releases.empty()) {
            EXPECT_EQ(batches[1].events, c.releases);
        }
    }
}

TEST_F(SimulatedInput, TypesCharactersAsUnitsAndLineBreaksAsEnter) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::vector<KeyboardInputEvent>> batches;
    };
    const std::vector<Case> cases = {
        {"CR LF is one Enter",
         "a\r\nb",
         {{unit_down(u'a'), unit_up(u'a')},
          {down(vk::kReturn), up(vk::kReturn)},
          {unit_down(u'b'), unit_up(u'b')}}},
        {"a lone CR is one Enter",
         "a\rb",
         {{unit_down(u'a'), unit_up(u'a')},
          {down(vk::kReturn), up(vk::kReturn)},
          {unit_down(u'b'), unit_up(u'b')}}},
        {"LF LF is two Enters",
         "\n\n",
         {{down(vk::kReturn), up(vk::kReturn)}, {down(vk::kReturn), up(vk::kReturn)}}},
        {"a character beyond the BMP is two batches, high surrogate first",
         "\U0001F600",
         {{unit_down(0xD83D), unit_up(0xD83D)}, {unit_down(0xDE00), unit_up(0xDE00)}}},
        {"CJK, a symbol and an accented letter",
         "中✓é",
         {{unit_down(u'中'), unit_up(u'中')},
          {unit_down(u'✓'), unit_up(u'✓')},
          {unit_down(u'é'), unit_up(u'é')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = sim.sent_input().size();
        ASSERT_TRUE(type_text_into_target(desktop, c.text, 0, editor()).has_value());
        const auto batches = sim.sent_input();
        ASSERT_EQ(batches.size() - before, c.batches.size());
        for (std::size_t i = 0; i < c.batches.size(); ++i) {
            EXPECT_EQ(batches[before + i].events, c.batches[i]) << i;
        }
    }
    EXPECT_TRUE(clock->pauses.empty());
}

TEST_F(SimulatedInput, AFailedHighSurrogateSendsNoLowSurrogate) {
    sim.limit_next_input_batch(1);
    sim.limit_next_input_batch(1);  // the release of the half-typed unit
    const auto typed = send_unicode_char(desktop, U'\U0001F600');
    ASSERT_FALSE(typed.has_value());
    EXPECT_EQ(typed.error(), "SendInput incomplete (1/2 events)");
    for (const auto& event : sent_events()) {
        EXPECT_EQ(event.scan_code, 0xD83D);
    }
}

TEST_F(SimulatedInput, TypingStopsWhenTheTargetLosesTheFocus) {
    // The user switches to another window during the pause after the first character.
    clock->on_pause = [&](std::chrono::milliseconds) { sim.set_foreground(kOwnWindow); };
    const auto typed = type_text_into_target(desktop, "abc", 5, editor());
    ASSERT_FALSE(typed.has_value());
    EXPECT_EQ(typed.error(), kTargetNotFocusedText);
    EXPECT_EQ(sent_events(), (std::vector{unit_down(u'a'), unit_up(u'a')}));
    EXPECT_EQ(clock->pauses, (std::vector{5ms}));
}

TEST_F(SimulatedInput, TypingWithoutATargetGoesToTheForegroundOnlyWhenItIsAnotherProgram) {
    ASSERT_TRUE(type_text_into_target(desktop, "x", -1, std::nullopt).has_value());
    EXPECT_EQ(sent_events().size(), 2u);
    EXPECT_TRUE(clock->pauses.empty());

    sim.set_foreground(kOwnWindow);
    const auto typed = type_text_into_target(desktop, "y", 0, std::nullopt);
    ASSERT_FALSE(typed.has_value());
    EXPECT_EQ(typed.error(), kTargetIsOwnWindowText);
    EXPECT_EQ(sent_events().size(), 2u);
}

TEST_F(SimulatedInput, EmptyTextDoesNotLookAtTheTarget) {
    sim.remove_window(kEditor);
    EXPECT_TRUE(type_text_into_target(desktop, "", 10, editor()).has_value());
    EXPECT_TRUE(sim.sent_input().empty());
}

TEST_F(SimulatedInput, CtrlTapOnlyWhileAltOrWinIsHeldWithoutCtrl) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> held;
        bool tap;
    };
    const std::vector<Case> cases = {
        {"nothing held", {}, false},
        {"left Alt", {vk::kLeftMenu}, true},
        {"right Win", {vk::kRightWin}, true},
        {"Alt and Ctrl", {vk::kLeftMenu, vk::kLeftControl}, false},
        {"Win and right Ctrl", {vk::kLeftWin, vk::kRightControl}, false},
        {"Shift alone", {vk::kLeftShift}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint32_t key : c.held) {
            sim.set_key_down(key, true);
        }
        const auto before = sim.sent_input().size();
        ASSERT_TRUE(neutralize_alt_win_release(desktop).has_value());
        const auto batches = sim.sent_input();
        if (c.tap) {
            ASSERT_EQ(batches.size(), before + 1);
            EXPECT_EQ(batches.back().events, (std::vector{down(vk::kControl), up(vk::kControl)}));
        } else {
            EXPECT_EQ(batches.size(), before);
        }
        for (const std::uint32_t key : c.held) {
            sim.set_key_down(key, false);
        }
    }
}

TEST_F(SimulatedInput, BackspacesCheckTheFocusBeforeEachTap) {
    ASSERT_TRUE(send_backspaces_to_target(desktop, 0, editor()).has_value());
    EXPECT_TRUE(sim.sent_input().empty());
    ASSERT_TRUE(send_backspaces_to_target(desktop, 3, editor()).has_value());
    EXPECT_EQ(sim.sent_input().size(), 3u);

    sim.set_window_minimized(kEditor, true);
    const auto sent = send_backspaces_to_target(desktop, 2, editor());
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), kTargetNotFocusedText);
    EXPECT_EQ(sim.sent_input().size(), 3u);
}

TEST_F(SimulatedInput, MenuCancelOutcomes) {
    struct Case {
        const char* name;
        platform::SimMenu menu;
        bool unsupported;
        std::optional<std::string_view> error;
    };
    const std::vector<Case> cases = {
        {"no menu", platform::SimMenu::None, false, std::nullopt},
        {"a menu that closes when asked", platform::SimMenu::Open, false, std::nullopt},
        {"a menu that stays open", platform::SimMenu::KeptOpen, false, kStillInMenuText},
        {"a hung application", platform::SimMenu::Unresponsive, false, kMenuNoAnswerText},
        {"a desktop that cannot ask", platform::SimMenu::Open, true, kStillInMenuText},
        {"no menu, a desktop that cannot ask", platform::SimMenu::None, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.set_window_menu(kEditor, c.menu);
        windows->menu_cancel_unsupported = c.unsupported;
        const auto cancelled = cancel_target_menu_mode(desktop, editor());
        if (c.error) {
            ASSERT_FALSE(cancelled.has_value());
            EXPECT_EQ(cancelled.error(), *c.error);
        } else {
            EXPECT_TRUE(cancelled.has_value()) << cancelled.error();
            EXPECT_FALSE(windows->menu_state(kEditor).value().in_menu);
        }
    }
    EXPECT_TRUE(sim.sent_input().empty());
}

TEST_F(SimulatedInput, MenuCancelNeedsTheTargetInFront) {
    sim.set_window_menu(kEditor, platform::SimMenu::Open);
    sim.set_foreground(kOwnWindow);
    const auto cancelled = cancel_target_menu_mode(desktop, editor());
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), kTargetNotFocusedText);
    EXPECT_TRUE(windows->menu_state(kEditor).value().in_menu);
}

TEST_F(SimulatedInput, ModifierWaitPollsUntilTheUserLetsGo) {
    sim.set_key_down(vk::kLeftShift, true);
    clock->on_pause = [&](std::chrono::milliseconds elapsed) {
        if (elapsed >= 50ms) {
            sim.set_key_down(vk::kLeftShift, false);
        }
    };
    ASSERT_TRUE(wait_for_modifier_release(desktop, InputJob{.target = editor()}).has_value());
    EXPECT_EQ(clock->pauses, std::vector<std::chrono::milliseconds>(5, 10ms));
}

TEST_F(SimulatedInput, ModifierWaitWithNothingHeldDoesNotPause) {
    ASSERT_TRUE(wait_for_modifier_release(desktop, InputJob{.target = editor()}).has_value());
    EXPECT_TRUE(clock->pauses.empty());
}

TEST_F(SimulatedInput, ModifierWaitGivesUpAfterTwoSeconds) {
    sim.set_key_down(vk::kRightWin, true);
    const auto waited = wait_for_modifier_release(desktop, InputJob{.target = editor()});
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error(), kModifiersStillHeldText);
    EXPECT_EQ(clock->elapsed(), 2000ms);
}

TEST_F(SimulatedInput, ModifierWaitEndsWhenTheSessionEnds) {
    sim.set_key_down(vk::kControl, true);
    const SessionGuard guard = [&]() -> Expected<void, std::string> {
        if (clock->elapsed() >= 30ms) {
            return std::unexpected(std::string("session over"));
        }
        return {};
    };
    const auto waited =
        wait_for_modifier_release(desktop, InputJob{.guard = guard, .target = editor()});
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error(), "session over");
    EXPECT_EQ(clock->elapsed(), 30ms);
}

TEST_F(SimulatedInput, ModifierWaitBringsTheTargetForwardAndClosesItsMenu) {
    sim.set_foreground(kOwnWindow);
    sim.set_window_menu(kEditor, platform::SimMenu::Open);
    ASSERT_TRUE(
        wait_for_modifier_release(desktop, InputJob{.target = editor(), .cancel_menu_mode = true})
            .has_value());
    EXPECT_EQ(sim.platform()->windows->foreground_window(), kEditor);
    EXPECT_FALSE(windows->menu_state(kEditor).value().in_menu);
}

TEST_F(SimulatedInput, EnterFollowsThePasteAfterItsPause) {
    ASSERT_TRUE(press_enter_after_quick_paste(desktop, InputJob{.target = editor()}).has_value());
    ASSERT_TRUE(press_enter_after_toast_paste(desktop, InputJob{.target = editor()}).has_value());
    EXPECT_EQ(clock->pauses, (std::vector{30ms, 40ms}));
    EXPECT_EQ(sent_events(), (std::vector{down(vk::kReturn), up(vk::kReturn), down(vk::kReturn),
                                          up(vk::kReturn)}));
}

TEST_F(SimulatedInput, NoEnterWhenTheTargetLosesTheFocusDuringThePause) {
    clock->on_pause = [&](std::chrono::milliseconds) { sim.set_foreground(kOwnWindow); };
    const auto pressed = press_enter_after_quick_paste(desktop, InputJob{.target = editor()});
    ASSERT_FALSE(pressed.has_value());
    EXPECT_EQ(pressed.error(), kTargetNotFocusedText);
    EXPECT_TRUE(sim.sent_input().empty());
}

TEST_F(SimulatedInput, CopyChordOnlyIntoTheFocusedTarget) {
    ASSERT_TRUE(send_copy_chord_job(desktop, editor(), CopyChord::CtrlC).has_value());
    EXPECT_EQ(sent_events(),
              (std::vector{down(vk::kControl), down(vk::kC), up(vk::kC), up(vk::kControl)}));
    ASSERT_TRUE(send_copy_chord_job(desktop, editor(), CopyChord::CtrlShiftC).has_value());
    const auto events = sent_events();
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(std::vector(events.begin() + 4, events.end()),
              (std::vector{down(vk::kControl), down(vk::kShift), down(vk::kC), up(vk::kC),
                           up(vk::kShift), up(vk::kControl)}));
    ASSERT_TRUE(send_copy_chord_job(desktop, editor(), CopyChord::None).has_value());
    EXPECT_EQ(sent_events().size(), 10u);
    sim.remove_window(kEditor);
    for (const CopyChord chord : {CopyChord::CtrlC, CopyChord::None}) {
        const auto copied = send_copy_chord_job(desktop, editor(), chord);
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error(), kTargetChangedText);
    }
}

TEST_F(SimulatedInput, PastePreconditions) {
    const std::uint32_t sequence = sim.clipboard().sequence_number();
    std::uint64_t current_generation = 7;
    const SequentialPasteCheck sequential{.generation = 7,
                                          .current_generation = [&] { return current_generation; }};
    EXPECT_TRUE(verify_paste_preconditions(desktop, sequential, editor(), sequence).has_value());
    EXPECT_TRUE(verify_paste_preconditions(desktop, std::nullopt, editor(), std::nullopt));

    current_generation = 8;
    auto checked = verify_paste_preconditions(desktop, sequential, editor(), sequence);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), kSequentialPasteEndedText);

    sim.clipboard().copy_from(kOtherProcess, {{"CF_UNICODETEXT", std::string("x\0\0", 3)}});
    checked = verify_paste_preconditions(desktop, std::nullopt, editor(), sequence);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), kClipboardChangedText);
    // Without a recorded number the clipboard is not looked at.
    EXPECT_TRUE(verify_paste_preconditions(desktop, std::nullopt, editor(), std::nullopt));
}

TEST_F(SimulatedInput, HeadlessSendsNothingAndSucceeds) {
    desktop.target.headless = true;
    sim.remove_window(kEditor);
    sim.set_key_down(vk::kLeftShift, true);
    sim.set_window_menu(kOwnWindow, platform::SimMenu::Unresponsive);
    EXPECT_TRUE(send_key_chord(desktop, vk::kV, true, false));
    EXPECT_TRUE(send_unicode_char(desktop, U'x'));
    EXPECT_TRUE(type_text_into_target(desktop, "abc", 10, std::nullopt));
    EXPECT_TRUE(neutralize_alt_win_release(desktop));
    EXPECT_TRUE(send_backspaces_to_target(desktop, 4, editor()));
    EXPECT_TRUE(cancel_target_menu_mode(desktop, editor()));
    EXPECT_TRUE(wait_for_modifier_release(desktop, InputJob{.target = editor()}));
    EXPECT_TRUE(press_enter_after_toast_paste(desktop, InputJob{.target = editor()}));
    EXPECT_TRUE(sim.sent_input().empty());
    EXPECT_TRUE(clock->pauses.empty());
}

}  // namespace
}  // namespace qm
