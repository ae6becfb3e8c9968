#include "core/input/routing/quick_paste_trigger.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace qm {
namespace {

using platform::HookVerdict;
using Kind = QuickPasteCommand::Kind;

constexpr std::uint32_t kAlt = 0xA4;  // left Alt
constexpr std::uint32_t kCtrl = 0xA2;
constexpr std::uint32_t kBackquote = 0xC0;
constexpr std::uint32_t kEscape = 0x1B;
constexpr std::uint32_t kUp = 0x26;
constexpr std::uint32_t kDown = 0x28;
constexpr std::uint32_t kLeft = 0x25;
constexpr std::uint32_t kKey1 = 0x31;
constexpr std::uint32_t kKey2 = 0x32;
constexpr std::uint32_t kKeyC = 0x43;
constexpr std::uint32_t kKeyD = 0x44;
constexpr std::uint32_t kKeyE = 0x45;
constexpr std::uint32_t kKeyQ = 0x51;
constexpr std::uint32_t kKeyX = 0x58;

constexpr WindowHandle kTarget = 0x501;

QuickPasteKeyResult pass(QuickPasteCommand command = {}) {
    return {HookVerdict::Pass, command};
}
QuickPasteKeyResult swallow(QuickPasteCommand command = {}) {
    return {HookVerdict::Swallow, command};
}
QuickPasteCommand cmd(Kind kind) {
    return {.kind = kind};
}
QuickPasteCommand move(std::int32_t delta) {
    return {.kind = Kind::MoveSelection, .delta = delta};
}
QuickPasteCommand commit(bool paste_enter) {
    return {.kind = Kind::Commit, .paste_enter = paste_enter};
}
QuickPasteCommand row_action(std::uint64_t shortcut) {
    return {.kind = Kind::ArmRowAction, .shortcut = shortcut};
}

std::string describe(const QuickPasteKeyResult& result) {
    return dump_json_compact(quick_paste_key_result_json(result));
}

// The user's keyboard: the simulated desktop holds the key state that the routing asks for,
// and each press or release becomes the low-level event the keyboard hook would build.
class TriggerFixture {
public:
    TriggerFixture() {
        context.foreground = kTarget;
        context.key_down = [this](std::uint32_t key) {
            return desktop_.platform()->input_hooks->is_key_down(key);
        };
        context.cursor_position = [] { return std::optional<ScreenPoint>(ScreenPoint{640, 480}); };
        context.reprioritize_mouse_hook = [this] { ++reprioritized; };
        context.hide_overlay = [this] { ++overlay_hides; };
    }

    QuickPasteKeyResult key(std::uint32_t virtual_key, bool down, std::uint64_t time_ms) {
        desktop_.set_key_down(virtual_key, down);
        const auto held = [this](std::uint32_t generic) {
            return desktop_.platform()->input_hooks->is_key_down(generic);
        };
        const LowLevelKeyEvent event{time_ms,
                                     virtual_key,
                                     down,
                                     held(0x12),
                                     held(0x11),
                                     held(0x10),
                                     held(0x5B) || held(0x5C)};
        return route_quick_paste_key(routing, event, context);
    }

    platform::SimDesktop desktop_;
    InputRoutingState routing;
    QuickPasteTriggerContext context;
    int reprioritized = 0;
    int overlay_hides = 0;
};

// One step of a sequence: a key event with the time it happens, or the session reporting that
// its overlay is up (the session, not the trigger, moves the machine to Open).
struct KeyStep {
    std::uint32_t key = 0;
    bool down = true;
    std::uint64_t time_ms = 0;
    QuickPasteKeyResult expected;
};
struct SessionOpens {};
using Step = std::variant<KeyStep, SessionOpens>;

KeyStep press(std::uint32_t key, std::uint64_t time_ms, QuickPasteKeyResult expected) {
    return {key, true, time_ms, expected};
}
KeyStep release(std::uint32_t key, std::uint64_t time_ms, QuickPasteKeyResult expected) {
    return {key, false, time_ms, expected};
}

struct SequenceCase {
    std::string name;
    bool paste_enter_setting = true;
    std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class TriggerSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TriggerSequence, ProducesTheCommandsAndVerdicts) {
    TriggerFixture fixture;
    fixture.context.settings.paste_enter_shortcut = GetParam().paste_enter_setting;
    std::size_t index = 0;
    for (const Step& step : GetParam().steps) {
        if (std::holds_alternative<SessionOpens>(step)) {
            fixture.routing.quick_paste_phase = kQuickPastePhaseOpen;
            continue;
        }
        const KeyStep& key = std::get<KeyStep>(step);
        const QuickPasteKeyResult result = fixture.key(key.key, key.down, key.time_ms);
        EXPECT_EQ(describe(result), describe(key.expected)) << "step " << index;
        ++index;
    }
}

// The backquote presses of the cycles below come 100 ms apart; Alt is the chord's modifier.
INSTANTIATE_TEST_SUITE_P(
    QuickPasteTrigger, TriggerSequence,
    ::testing::Values(
        SequenceCase{
            "CycleThenReleaseAltCommits",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             SessionOpens{}, release(kBackquote, 150, swallow()),
             press(kBackquote, 200, swallow(move(+1))), release(kBackquote, 250, swallow()),
             press(kBackquote, 300, swallow(move(+1))), release(kBackquote, 350, swallow()),
             release(kAlt, 400, pass(commit(false))), press(kBackquote, 1000, pass())}},
        SequenceCase{"TriggerUpTo280MsAfterAltWentUpStillBegins",
                     true,
                     {press(kAlt, 0, pass()), release(kAlt, 100, pass()),
                      press(kBackquote, 380, swallow(cmd(Kind::BeginSession)))}},
        SequenceCase{
            "TriggerAt281MsAfterAltWentUpPasses",
            true,
            {press(kAlt, 0, pass()), release(kAlt, 100, pass()), press(kBackquote, 381, pass())}},
        SequenceCase{
            "LooselyReleasedChordStillCycles",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             release(kBackquote, 150, swallow()), release(kAlt, 200, pass()),
             press(kBackquote, 300, swallow(move(+1)))}},
        SequenceCase{"TriggerWithoutTheChordPasses",
                     true,
                     {press(kBackquote, 100, pass()), release(kBackquote, 150, pass())}},
        SequenceCase{
            "ModifierTheChordDoesNotNeedPasses",
            true,
            {press(kCtrl, 0, pass()), press(kAlt, 10, pass()), press(kBackquote, 100, pass())}},
        SequenceCase{
            "HeldTriggerRepeatsAreSwallowedWithoutCommands",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             press(kBackquote, 130, swallow()), press(kBackquote, 160, swallow()),
             release(kBackquote, 190, swallow())}},
        SequenceCase{
            "SecondDeliveryOfTheSamePressIsSwallowedWithoutCommand",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             release(kBackquote, 100, swallow()), press(kBackquote, 100, swallow())}},
        SequenceCase{"HeldArrowMovesOnce",
                     true,
                     {press(kAlt, 0, pass()),
                      press(kBackquote, 100, swallow(cmd(Kind::BeginSession))), SessionOpens{},
                      release(kBackquote, 150, swallow()), press(kDown, 200, swallow(move(+1))),
                      press(kDown, 230, swallow()), press(kDown, 260, swallow()),
                      release(kDown, 290, pass()), press(kUp, 300, swallow(move(-1)))}},
        SequenceCase{
            "SessionKeysArmTheirActions",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             SessionOpens{}, press(kKey1, 200, swallow(row_action(1))),
             press(kKey2, 210, swallow(row_action(2))),
             press(kKeyD, 220, swallow(cmd(Kind::DeleteActive))),
             press(kKeyQ, 230, swallow(cmd(Kind::ArmSequentialPaste))), press(kLeft, 240, swallow()),
             press(kKeyX, 250, pass())}},
        SequenceCase{
            "PasteAndEnterCommitsWithEnterWhenTheSettingIsOn",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             SessionOpens{}, press(kKeyE, 200, swallow(cmd(Kind::ArmPasteEnter))),
             press(kKeyE, 230, swallow()), release(kKeyE, 260, pass()),
             release(kAlt, 300, pass(commit(true)))}},
        SequenceCase{
            "PasteAndEnterIsIgnoredWhenTheSettingIsOff",
            false,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             SessionOpens{}, press(kKeyE, 200, swallow(cmd(Kind::ArmPasteEnter))),
             release(kAlt, 300, pass(commit(false)))}},
        SequenceCase{
            "EscapeInAnOpenSessionCancels",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             SessionOpens{}, press(kEscape, 200, swallow(cmd(Kind::Cancel))),
             release(kEscape, 250, pass()), release(kAlt, 300, pass())}},
        // C cancels as Escape does: window managers bind Alt+Escape, and their grab takes it.
        SequenceCase{
            "CInAnOpenSessionCancels",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             SessionOpens{}, press(kKeyC, 200, swallow(cmd(Kind::Cancel))),
             release(kKeyC, 250, pass()), release(kAlt, 300, pass())}},
        SequenceCase{
            "CWhileOpeningCancels",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             press(kKeyC, 200, swallow(cmd(Kind::Cancel)))}},
        SequenceCase{
            "EscapeWhileOpeningCancels",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             press(kEscape, 200, swallow(cmd(Kind::Cancel)))}},
        SequenceCase{
            "ReleasingAltWhileOpeningLeavesTheDecisionToTheSession",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             release(kAlt, 200, pass()), SessionOpens{}, press(kAlt, 300, pass()),
             release(kAlt, 400, pass(commit(false)))}},
        SequenceCase{
            "SessionKeysNeedTheChordHeld",
            true,
            {press(kAlt, 0, pass()), press(kBackquote, 100, swallow(cmd(Kind::BeginSession))),
             SessionOpens{}, release(kBackquote, 150, swallow()),
             release(kAlt, 200, pass(commit(false))), press(kDown, 300, pass())}}),
    [](const ::testing::TestParamInfo<SequenceCase>& param) { return param.param.name; });

TEST(QuickPasteTrigger, QueuedInputsCarryTheSessionBookkeeping) {
    TriggerFixture fixture;
    fixture.routing.retire_epoch = 7;
    fixture.routing.trigger_token = 41;
    int keyboard_session_resets = 0;
    fixture.context.reset_keyboard_session = [&] { ++keyboard_session_resets; };

    (void)fixture.key(kAlt, true, 0);
    (void)fixture.key(kBackquote, true, 100);
    (void)fixture.key(kBackquote, false, 150);
    (void)fixture.key(kBackquote, true, 200);

    ASSERT_EQ(fixture.routing.quick_paste_inputs.size(), 2U);
    const QuickPasteInput& begin = fixture.routing.quick_paste_inputs[0];
    EXPECT_EQ(begin.command, cmd(Kind::BeginSession));
    EXPECT_EQ(begin.window, kTarget);
    EXPECT_EQ(begin.anchor_kind, kQuickPasteAnchorKeyboard);
    EXPECT_EQ(begin.epoch, 7U);
    EXPECT_EQ(begin.token, 42U);
    EXPECT_EQ(begin.initial_offset, 0);
    EXPECT_TRUE(begin.alt_menu);
    EXPECT_EQ(begin.trigger_kind, kQuickPasteSourceKeyboard);
    const QuickPasteInput& cycle = fixture.routing.quick_paste_inputs[1];
    EXPECT_EQ(cycle.command, move(+1));
    EXPECT_EQ(cycle.token, 42U);
    EXPECT_EQ(cycle.initial_offset, 1);
    EXPECT_TRUE(cycle.alt_menu);

    // Opening a session takes the keyboard from the no-focus session and puts the mouse hook
    // first for the wheel.
    EXPECT_EQ(keyboard_session_resets, 1);
    EXPECT_EQ(fixture.reprioritized, 1);
}

TEST(QuickPasteTrigger, ChordWithCtrlNeverArmsTheMenuBarFlag) {
    TriggerFixture fixture;
    fixture.routing.needs_ctrl = true;
    fixture.routing.needs_alt = false;
    (void)fixture.key(kCtrl, true, 0);
    EXPECT_EQ(fixture.key(kBackquote, true, 100), swallow(cmd(Kind::BeginSession)));
    ASSERT_EQ(fixture.routing.quick_paste_inputs.size(), 1U);
    EXPECT_FALSE(fixture.routing.quick_paste_inputs[0].alt_menu);
}

TEST(QuickPasteTrigger, CancelRetiresEverythingQueued) {
    TriggerFixture fixture;
    (void)fixture.key(kAlt, true, 0);
    (void)fixture.key(kBackquote, true, 100);
    fixture.routing.quick_paste_phase = kQuickPastePhaseOpen;
    fixture.routing.released_sessions = {3, 4};
    const std::uint64_t epoch = fixture.routing.retire_epoch;

    EXPECT_EQ(fixture.key(kEscape, true, 200), swallow(cmd(Kind::Cancel)));
    EXPECT_EQ(fixture.routing.retire_epoch, epoch + 1);
    ASSERT_EQ(fixture.routing.quick_paste_inputs.size(), 1U);  // only the Cancel itself
    EXPECT_EQ(fixture.routing.quick_paste_inputs[0].command, cmd(Kind::Cancel));
    EXPECT_EQ(fixture.routing.quick_paste_inputs[0].epoch, epoch + 1);
    EXPECT_TRUE(fixture.routing.released_sessions.empty());
    EXPECT_EQ(fixture.routing.quick_paste_phase, kQuickPastePhaseIdle);
}

TEST(QuickPasteTrigger, SwitchedOffTriggerRoutesNothing) {
    TriggerFixture fixture;
    fixture.routing.quick_paste_routing_enabled = false;
    EXPECT_EQ(fixture.key(kAlt, true, 0), pass());
    EXPECT_EQ(fixture.key(kBackquote, true, 100), pass());
    EXPECT_TRUE(fixture.routing.quick_paste_inputs.empty());
}

TEST(QuickPasteTrigger, ResultJsonNamesVerdictAndCommandWithPayload) {
    EXPECT_EQ(describe(swallow(move(-1))),
              R"({"verdict":"Swallow","command":{"MoveSelection":{"delta":-1}}})");
    EXPECT_EQ(describe(pass(commit(true))),
              R"({"verdict":"Pass","command":{"Commit":{"paste_enter":true}}})");
    EXPECT_EQ(describe(pass()), R"({"verdict":"Pass","command":"None"})");
    EXPECT_EQ(dump_json_compact(quick_paste_command_json(
                  QuickPasteCommand{.kind = Kind::CancelSequentialPaste, .generation = 9})),
              R"({"CancelFifo":{"generation":9}})");
}

TEST(QuickPasteTrigger, ModifiersHeldAcceptEitherSideOrTheGenericKey) {
    platform::SimDesktop desktop;
    const platform::InputHooks& hooks = *desktop.platform()->input_hooks;
    InputRoutingState routing;
    routing.needs_ctrl = true;
    routing.needs_alt = true;
    routing.needs_win = true;
    desktop.set_key_down(0xA3, true);  // right Ctrl
    desktop.set_key_down(0xA5, true);  // right Alt
    EXPECT_FALSE(are_hotkey_modifiers_held(routing, hooks));
    desktop.set_key_down(0x5C, true);  // right Win
    EXPECT_TRUE(are_hotkey_modifiers_held(routing, hooks));
    routing.needs_shift = true;
    EXPECT_FALSE(are_hotkey_modifiers_held(routing, hooks));
}

// --- The wheel ---

class WheelTest : public ::testing::Test {
protected:
    // The side button is held over the target window.
    void hold_side_button(std::uint8_t button) {
        fixture_.routing.held_side_button = button;
        fixture_.routing.trigger_side_button = button;
        fixture_.routing.trigger_foreground_window = kTarget;
    }

    // A keyboard-opened session whose overlay is up at (100, 100), 200 x 150.
    void open_keyboard_session_with_overlay() {
        (void)fixture_.key(kAlt, true, 0);
        (void)fixture_.key(kBackquote, true, 100);
        fixture_.routing.quick_paste_phase = kQuickPastePhaseOpen;
        fixture_.routing.quick_paste_overlay = QuickPasteOverlayPlacement{.visible = true,
                                                                          .x = 100,
                                                                          .y = 100,
                                                                          .width = 200,
                                                                          .height = 150,
                                                                          .scale = 1.0,
                                                                          .requested = true,
                                                                          .ready = true};
        fixture_.routing.quick_paste_inputs.clear();
    }

    bool wheel(std::int32_t delta, std::int32_t x = 10, std::int32_t y = 20) {
        return route_mouse_wheel(fixture_.routing, delta, x, y, fixture_.context);
    }

    std::vector<QuickPasteCommand> queued_commands() const {
        std::vector<QuickPasteCommand> commands;
        for (const QuickPasteInput& input : fixture_.routing.quick_paste_inputs) {
            commands.push_back(input.command);
        }
        return commands;
    }

    TriggerFixture fixture_;
};

TEST_F(WheelTest, SideButtonWheelOpensAMouseSessionAndMoves) {
    hold_side_button(kSideButtonSecond);
    EXPECT_TRUE(wheel(120, 33, 44));
    EXPECT_TRUE(wheel(120));
    EXPECT_TRUE(wheel(-240));
    EXPECT_EQ(queued_commands(),
              (std::vector<QuickPasteCommand>{cmd(Kind::BeginSession), move(-1), move(+1)}));
    const QuickPasteInput& begin = fixture_.routing.quick_paste_inputs[0];
    EXPECT_EQ(begin.window, kTarget);
    EXPECT_EQ(begin.anchor_kind, kQuickPasteAnchorPointer);
    EXPECT_EQ(begin.x, 33);
    EXPECT_EQ(begin.y, 44);
    EXPECT_EQ(begin.trigger_kind, kSideButtonSecond);
    EXPECT_EQ(fixture_.routing.quick_paste_mode, kSideButtonSecond);
    EXPECT_TRUE(fixture_.routing.swallow_side_release);
    EXPECT_EQ(fixture_.routing.quick_paste_phase, kQuickPastePhaseOpening);
}

TEST_F(WheelTest, MouseSessionTakesSessionKeysWithoutModifiersAndEscapeCancels) {
    hold_side_button(kSideButtonFirst);
    ASSERT_TRUE(wheel(-120));
    fixture_.routing.quick_paste_phase = kQuickPastePhaseOpen;

    EXPECT_EQ(fixture_.key(kDown, true, 100), swallow(move(+1)));
    EXPECT_EQ(fixture_.key(kDown, false, 110), pass());
    (void)fixture_.key(kCtrl, true, 120);
    EXPECT_EQ(fixture_.key(kDown, true, 130), pass());
    (void)fixture_.key(kDown, false, 135);
    (void)fixture_.key(kCtrl, false, 140);
    EXPECT_EQ(fixture_.key(kEscape, true, 150), swallow(cmd(Kind::Cancel)));
    // Still holding the button: the hold opens nothing more.
    EXPECT_TRUE(fixture_.routing.hold_cancelled);
    EXPECT_FALSE(wheel(-120));
}

TEST_F(WheelTest, KeyboardChordWorksAgainAfterAMouseSessionEnded) {
    hold_side_button(kSideButtonFirst);
    ASSERT_TRUE(wheel(-120));
    fixture_.routing.quick_paste_phase = kQuickPastePhaseOpen;
    EXPECT_EQ(fixture_.key(kEscape, true, 100), swallow(cmd(Kind::Cancel)));
    (void)fixture_.key(kEscape, false, 110);
    fixture_.routing.held_side_button = kSideButtonNone;  // the button goes up

    (void)fixture_.key(kAlt, true, 200);
    EXPECT_EQ(fixture_.key(kBackquote, true, 300), swallow(cmd(Kind::BeginSession)));
    EXPECT_EQ(fixture_.routing.quick_paste_mode, kQuickPasteSourceKeyboard);
}

TEST_F(WheelTest, EscapeDuringAHoldWithoutWheelLetsTheWheelPass) {
    hold_side_button(kSideButtonFirst);
    EXPECT_EQ(fixture_.key(kEscape, true, 100), pass());
    EXPECT_FALSE(wheel(120));
    EXPECT_TRUE(fixture_.routing.quick_paste_inputs.empty());
}

TEST_F(WheelTest, ZeroDeltaPasses) {
    hold_side_button(kSideButtonFirst);
    EXPECT_FALSE(wheel(0));
    EXPECT_TRUE(fixture_.routing.quick_paste_inputs.empty());
}

struct OverlayPoint {
    std::string name;
    std::int32_t x;
    std::int32_t y;
    bool taken;
};

void PrintTo(const OverlayPoint& c, std::ostream* os) {
    *os << c.name;
}

class OverlayWheel : public WheelTest, public ::testing::WithParamInterface<OverlayPoint> {};

TEST_P(OverlayWheel, MovesTheSelectionWithin24PixelsOfTheOverlay) {
    open_keyboard_session_with_overlay();
    EXPECT_EQ(wheel(-120, GetParam().x, GetParam().y), GetParam().taken);
    EXPECT_EQ(queued_commands(), GetParam().taken ? std::vector<QuickPasteCommand>{move(+1)}
                                                  : std::vector<QuickPasteCommand>{});
}

// The overlay spans x 100..299 and y 100..249.
INSTANTIATE_TEST_SUITE_P(QuickPasteTrigger, OverlayWheel,
                         ::testing::Values(OverlayPoint{"Inside", 150, 150, true},
                                           OverlayPoint{"LeftMargin24", 76, 150, true},
                                           OverlayPoint{"Left25", 75, 150, false},
                                           OverlayPoint{"RightMargin24", 323, 150, true},
                                           OverlayPoint{"Right25", 324, 150, false},
                                           OverlayPoint{"TopMargin24", 150, 76, true},
                                           OverlayPoint{"Below25", 150, 274, false}),
                         [](const auto& param) { return param.param.name; });

TEST_F(WheelTest, OverlayThatIsNotReadyLetsTheWheelPass) {
    open_keyboard_session_with_overlay();
    fixture_.routing.quick_paste_overlay.ready = false;
    EXPECT_FALSE(wheel(-120, 150, 150));
    fixture_.routing.quick_paste_overlay.ready = true;
    fixture_.routing.quick_paste_overlay.scale = 0.0;
    EXPECT_FALSE(wheel(-120, 150, 150));
}

// --- Reset ---

TEST(QuickPasteRoutingReset, ChordStillHeldKeepsTheTriggerSwallowedUntilReleased) {
    TriggerFixture fixture;
    (void)fixture.key(kAlt, true, 0);
    (void)fixture.key(kBackquote, true, 100);
    fixture.routing.quick_paste_phase = kQuickPastePhaseOpen;

    reset_quick_paste_routing(fixture.routing, fixture.context);
    EXPECT_EQ(fixture.routing.quick_paste_phase, kQuickPastePhaseIdle);
    EXPECT_TRUE(fixture.routing.quick_paste_inputs.empty());
    EXPECT_EQ(fixture.overlay_hides, 1);

    // The trigger's release would otherwise type a backquote into the target.
    EXPECT_EQ(fixture.key(kBackquote, false, 200), swallow());
    EXPECT_EQ(fixture.key(kAlt, false, 300), pass());
    EXPECT_EQ(fixture.key(kBackquote, true, 1000), pass());
    EXPECT_EQ(fixture.key(kBackquote, false, 1050), pass());
}

TEST(QuickPasteRoutingReset, ReleasedChordLeavesNoGuard) {
    TriggerFixture fixture;
    (void)fixture.key(kAlt, true, 0);
    (void)fixture.key(kBackquote, true, 100);
    (void)fixture.key(kBackquote, false, 150);
    (void)fixture.key(kAlt, false, 200);
    reset_quick_paste_routing(fixture.routing, fixture.context);
    EXPECT_FALSE(fixture.routing.swallow_guard);
}

struct RememberCase {
    std::string name;
    bool remember_setting;
    std::int32_t memory_seconds;
    std::optional<std::int32_t> active_row;
    bool sequential_paste_active;
    std::optional<std::int32_t> remembered;  // the row kept afterwards
};

void PrintTo(const RememberCase& c, std::ostream* os) {
    *os << c.name;
}

class RememberedRow : public ::testing::TestWithParam<RememberCase> {};

TEST_P(RememberedRow, ResetKeepsTheActiveRowOnlyWhenAsked) {
    const RememberCase& c = GetParam();
    TriggerFixture fixture;
    fixture.routing.remembered_quick_paste_row = RememberedQuickPasteRow{9, 99, {}};
    fixture.routing.quick_paste_overlay.active_row = c.active_row;
    fixture.routing.quick_paste_overlay.item_count = 5;
    fixture.routing.quick_paste_overlay.companion = 12;
    fixture.context.settings.remember_selection = c.remember_setting;
    fixture.context.settings.selection_memory_seconds = c.memory_seconds;
    fixture.context.sequential_paste_active = c.sequential_paste_active;
    fixture.context.now = RoutingInstant{std::chrono::seconds(5)};

    reset_quick_paste_routing(fixture.routing, fixture.context);

    const auto& kept = fixture.routing.remembered_quick_paste_row;
    ASSERT_EQ(kept.has_value(), c.remembered.has_value());
    if (kept) {
        EXPECT_EQ(kept->row, *c.remembered);
    }
    if (kept && !c.sequential_paste_active) {
        EXPECT_EQ(kept->companion, 12U);
        EXPECT_EQ(kept->taken, fixture.context.now);
    }
}

INSTANTIATE_TEST_SUITE_P(
    QuickPasteTrigger, RememberedRow,
    ::testing::Values(RememberCase{"ActiveRowRemembered", true, 10, 3, false, 3},
                      RememberCase{"SettingOffClears", false, 10, 3, false, std::nullopt},
                      RememberCase{"NoMemoryTimeClears", true, 0, 3, false, std::nullopt},
                      RememberCase{"RowBeyondTheListClears", true, 10, 5, false, std::nullopt},
                      RememberCase{"NoActiveRowClears", true, 10, std::nullopt, false,
                                   std::nullopt},
                      RememberCase{"SequentialPasteKeepsTheOldRow", true, 10, 3, true, 9}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace qm
