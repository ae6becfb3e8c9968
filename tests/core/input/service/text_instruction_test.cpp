#include "core/input/service/text_instruction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using platform::HookVerdict;
using platform::KeyEvent;
using platform::SimWindow;

constexpr WindowHandle kInstructionEditor = 500;
constexpr WindowHandle kInstructionBrowser = 600;
constexpr platform::ProcessId kInstructionEditorProcess = 2000;
constexpr std::uint32_t kVkTab = 0x09;
constexpr std::uint32_t kVkV = 0x56;
constexpr std::uint32_t kVkX = 0x58;
constexpr std::uint32_t kVkShift = 0x10;

// A verb the command layer was asked to run.
struct RunVerb {
    std::string verb;
    std::optional<RunContext> context;
    bool operator==(const RunVerb&) const = default;
};

// The host over the simulated desktop with an editor in front, the keyboard procedure at the
// front of the hook chain, the setting on, a clock the test owns and a recording command layer.
class TextInstructionTest : public ::testing::Test {
public:
    TextInstructionTest() {
        desktop().add_window(SimWindow{.handle = kInstructionEditor,
                                       .rect = {0, 0, 800, 600},
                                       .process_id = kInstructionEditorProcess,
                                       .thread_id = 7});
        desktop().add_window(SimWindow{.handle = kInstructionBrowser,
                                       .rect = {0, 0, 800, 600},
                                       .process_id = kInstructionEditorProcess + 1,
                                       .thread_id = 8});
        desktop().set_foreground(kInstructionEditor);

        auto services = std::make_shared<HostServices>(*host().services);
        commands_->on_run_verb = [this](const HostCore&, std::string_view verb,
                                        const std::optional<RunContext>& context) {
            runs_.push_back({std::string(verb), context});
            return answer_ ? answer_() : Expected<Json, std::string>(Json{{"ok", true}});
        };
        services->commands = commands_;
        host().services = services;
        host().state->lock()->clip_config.enable_vv_tab_text_instruction = true;
        host().state->lock()->input_routing.quick_paste_wake = [this] { ++wakes; };

        *fixture_.hooks->host_slot().lock() = host();
        auto installed = desktop().platform()->input_hooks->install_keyboard_hook(
            [hooks = fixture_.hooks](const KeyEvent& event) {
                return low_level_keyboard_hook(*hooks, event);
            });
        EXPECT_TRUE(installed);
        hook_ = std::move(*installed);
    }

    platform::SimDesktop& desktop() { return fixture_.desktop; }
    HostCore& host() { return fixture_.host; }

    HookVerdict tap(std::uint32_t key) {
        const HookVerdict verdict = desktop().send_key_event({.virtual_key = key, .down = true});
        desktop().send_key_event({.virtual_key = key, .down = false});
        return verdict;
    }

    std::optional<TextInstruction> slot() { return host().state->lock()->text_instruction; }

    // An instruction for the editor recorded now on the test's clock, as the keyboard procedure
    // leaves it.
    void record_instruction() {
        auto state = host().state->lock();
        state->text_instruction = TextInstruction{
            .recorded_at = clock_->now(),
            .target = InputTarget{kInstructionEditor, kInstructionEditorProcess},
            .foreground_window = kInstructionEditor,
            .input_token = state->input_routing.input_token,
            .erase_count = kTextInstructionEraseCount,
        };
    }

    // Backspace presses the program sent.
    int backspaces() {
        int count = 0;
        for (const platform::SimInputBatch& batch : desktop().sent_input()) {
            for (const platform::KeyboardInputEvent& event : batch.events) {
                const bool up = (event.flags & platform::kKeyEventKeyUp) != 0;
                count += event.virtual_key == vk::kBack && !up ? 1 : 0;
            }
        }
        return count;
    }

    // The messages of the toasts shown so far, each checked to be an error toast.
    std::vector<std::string> error_toasts() {
        std::vector<std::string> messages;
        for (const HostEvent& event : drain_host_events(*host().state->lock())) {
            if (event.name == "toast") {
                EXPECT_EQ(event.payload.at("kind"), "error");
                EXPECT_EQ(event.payload.at("durationMs"), 5200);
                messages.push_back(event.payload.at("message").get<std::string>());
            }
        }
        return messages;
    }

    // Installs an input runner that runs `before` and `after` around each job.
    void install_runner(std::function<void()> before, std::function<void()> after = {}) {
        auto runner = std::make_shared<test::FakeInputRunner>();
        runner->on_run = [before, after](InputWork work) {
            if (before) {
                before();
            }
            auto result = work();
            if (after) {
                after();
            }
            return result;
        };
        test::replace_service(host(), &HostServices::input_runner, runner);
    }

    void run() { run_text_instruction(host(), clock_); }

    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
    test::InputTestHost fixture_{nullptr, clock_};
    // The command layer, recording each verb with its run context.
    std::shared_ptr<test::FakeCommandRunner> commands_ =
        std::make_shared<test::FakeCommandRunner>();
    std::vector<RunVerb> runs_;
    std::function<Expected<Json, std::string>()> answer_;
    platform::HookHandle hook_;
    int wakes = 0;
};

const RunVerb kClipShowForEditor{"clip show", RunContext{.action_id = std::nullopt,
                                                         .target_window = kInstructionEditor,
                                                         .automatic_run = false,
                                                         .trigger_type = 2}};

// --- The sequence -----------------------------------------------------------------------------

TEST(VvTabSequence, CompletesOnlyWithinTwoSecondsAndWithoutModifiers) {
    struct Key {
        std::uint32_t key;
        std::uint64_t at_ms;
        bool modifier = false;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool completes;  // by the last key
    };
    const std::vector<Case> cases = {
        {"v v Tab", {{kVkV, 0}, {kVkV, 100}, {kVkTab, 200}}, true},
        {"Tab exactly 2 s after the second v", {{kVkV, 0}, {kVkV, 100}, {kVkTab, 2100}}, true},
        {"Tab later than 2 s", {{kVkV, 0}, {kVkV, 100}, {kVkTab, 2101}}, false},
        {"a third v", {{kVkV, 0}, {kVkV, 100}, {kVkV, 300}}, true},
        {"a slow third v starts over", {{kVkV, 0}, {kVkV, 100}, {kVkV, 2101}}, false},
        {"the clock gone backwards still counts as within",
         {{kVkV, 5000}, {kVkV, 4000}, {kVkTab, 3000}},
         true},
        {"a Tab that does not complete resets",
         {{kVkV, 0}, {kVkV, 100}, {kVkTab, 2200}, {kVkV, 2300}, {kVkTab, 2400}},
         false},
        {"one v and Tab", {{kVkV, 0}, {kVkTab, 100}}, false},
        {"another key between", {{kVkV, 0}, {kVkX, 50}, {kVkV, 100}, {kVkTab, 200}}, false},
        {"a slow second v starts over", {{kVkV, 0}, {kVkV, 2001}, {kVkTab, 2100}}, false},
        {"and counts as the first", {{kVkV, 0}, {kVkV, 2001}, {kVkV, 2100}, {kVkTab, 2200}}, true},
        {"Shift on the Tab", {{kVkV, 0}, {kVkV, 100}, {kVkTab, 200, true}}, false},
        {"Shift on a v", {{kVkV, 0}, {kVkV, 100, true}, {kVkTab, 200}}, false},
        {"starts over after completing",
         {{kVkV, 0}, {kVkV, 100}, {kVkTab, 200}, {kVkTab, 300}},
         false},
    };
    for (const Case& c : cases) {
        VvTabMatcher matcher;
        bool completed = false;
        for (const Key& key : c.keys) {
            completed = track_vv_tab_sequence(matcher, key.key, key.modifier, key.at_ms);
        }
        EXPECT_EQ(completed, c.completes) << c.name;
    }
}

// --- Recording by the keyboard procedure --------------------------------------------------------

TEST_F(TextInstructionTest, VvTabInTheEditorRecordsTheInstructionAndSwallowsOnlyTheTab) {
    EXPECT_EQ(tap(kVkV), HookVerdict::Pass);
    EXPECT_EQ(tap(kVkV), HookVerdict::Pass);
    EXPECT_EQ(tap(kVkTab), HookVerdict::Swallow);

    const std::optional<TextInstruction> recorded = slot();
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->target, (InputTarget{kInstructionEditor, kInstructionEditorProcess}));
    EXPECT_EQ(recorded->foreground_window, kInstructionEditor);
    EXPECT_EQ(recorded->erase_count, 2);
    EXPECT_EQ(recorded->input_token, host().state->lock()->input_routing.input_token);
    EXPECT_EQ(wakes, 1);
}

TEST_F(TextInstructionTest, TheKeyboardProcedureTimesTheSequenceAndTiesItToOneWindow) {
    struct SentStep {
        std::uint32_t key;
        std::chrono::milliseconds after;  // since the previous key
        WindowHandle in = kInstructionEditor;
    };
    struct Case {
        const char* name;
        std::vector<SentStep> steps;
        bool swallowed;  // the last key
    };
    const std::vector<Case> cases = {
        {"v v Tab within 2 s each", {{kVkV, 0ms}, {kVkV, 1900ms}, {kVkTab, 2000ms}}, true},
        {"v v v", {{kVkV, 0ms}, {kVkV, 100ms}, {kVkV, 100ms}}, true},
        {"two vs 2.5 s apart, then Tab", {{kVkV, 0ms}, {kVkV, 2500ms}, {kVkTab, 100ms}}, false},
        {"v v in the editor, Tab in the browser",
         {{kVkV, 0ms}, {kVkV, 100ms}, {kVkTab, 100ms, kInstructionBrowser}},
         false},
        {"v in the browser, v v in the editor",
         {{kVkV, 0ms, kInstructionBrowser}, {kVkV, 100ms}, {kVkV, 100ms}},
         false},
    };
    for (const Case& c : cases) {
        host().state->lock()->input_routing.vv_tab_matcher = VvTabMatcher{};
        HookVerdict last = HookVerdict::Pass;
        for (const SentStep& step : c.steps) {
            clock_->sleep_for(step.after);
            desktop().set_foreground(step.in);
            last = tap(step.key);
        }
        EXPECT_EQ(last, c.swallowed ? HookVerdict::Swallow : HookVerdict::Pass) << c.name;
        clock_->sleep_for(5000ms);
    }
}

TEST_F(TextInstructionTest, TheTabIsSwallowableOnlyAfterTwoVs) {
    const auto tab_in_scope = [&] {
        const auto state = host().state->lock();
        const MenuSwallowFacts menus = menu_swallow_facts(*host().services->super_menu);
        const platform::SwallowScope scope = routed_swallow_scope(
            *state, *host().panel->lock(), menus, *host().services->sequential_paste);
        return std::ranges::find(scope.key_chords, platform::HotkeyChord{0, kVkTab}) !=
               scope.key_chords.end();
    };
    EXPECT_FALSE(tab_in_scope());
    tap(kVkV);
    EXPECT_FALSE(tab_in_scope());
    tap(kVkV);
    EXPECT_TRUE(tab_in_scope());
    host().state->lock()->clip_config.enable_vv_tab_text_instruction = false;
    EXPECT_FALSE(tab_in_scope());
}

TEST_F(TextInstructionTest, NothingIsRecordedWhenTheSequenceIsBroken) {
    struct Case {
        const char* name;
        std::function<void(TextInstructionTest&)> between;  // after the second v
    };
    const std::vector<Case> cases = {
        {"setting off",
         [](TextInstructionTest& t) {
             t.host().state->lock()->clip_config.enable_vv_tab_text_instruction = false;
         }},
        {"another application in front",
         [](TextInstructionTest& t) { t.desktop().set_foreground(kInstructionBrowser); }},
        {"a button press",
         [](TextInstructionTest& t) {
             mouse_hook_proc(
                 *t.fixture_.hooks,
                 platform::MouseEvent{platform::MouseMessage::LeftDown, 5, 5, 0, false});
         }},
        {"Shift held", [](TextInstructionTest& t) { t.desktop().set_key_down(kVkShift, true); }},
    };
    for (const Case& c : cases) {
        TextInstructionTest& t = *this;
        desktop().set_foreground(kInstructionEditor);
        desktop().set_key_down(kVkShift, false);
        host().state->lock()->clip_config.enable_vv_tab_text_instruction = true;
        tap(kVkX);  // starts from an empty matcher
        tap(kVkV);
        tap(kVkV);
        c.between(t);
        EXPECT_EQ(tap(kVkTab), HookVerdict::Pass) << c.name;
        EXPECT_FALSE(slot().has_value()) << c.name;
    }
}

TEST_F(TextInstructionTest, AKeyOrAClickAfterTheTabEmptiesTheSlot) {
    const std::vector<std::function<void()>> after_tab = {
        [&] { tap(kVkX); },
        [&] {
            mouse_hook_proc(*fixture_.hooks, platform::MouseEvent{platform::MouseMessage::RightDown,
                                                                  5, 5, 0, false});
        },
    };
    for (const auto& input : after_tab) {
        tap(kVkV);
        tap(kVkV);
        ASSERT_EQ(tap(kVkTab), HookVerdict::Swallow);
        ASSERT_TRUE(slot().has_value());
        input();
        EXPECT_FALSE(slot().has_value());

        run();
        EXPECT_EQ(backspaces(), 0);
        EXPECT_TRUE(runs_.empty());
        EXPECT_TRUE(error_toasts().empty());
    }
}

// --- Running the instruction --------------------------------------------------------------------

TEST_F(TextInstructionTest, AnInstructionUpTo500MsOldErasesTheVsAndShowsTheHistoryWindow) {
    struct Case {
        std::chrono::milliseconds age;
        bool runs;
    };
    for (const Case c : {Case{0ms, true}, Case{500ms, true}, Case{501ms, false}}) {
        runs_.clear();
        const int erased_before = backspaces();
        record_instruction();
        clock_->sleep_for(c.age);
        run();

        EXPECT_FALSE(slot().has_value()) << c.age.count();
        EXPECT_EQ(backspaces() - erased_before, c.runs ? 2 : 0) << c.age.count();
        EXPECT_EQ(runs_, c.runs ? std::vector{kClipShowForEditor} : std::vector<RunVerb>{})
            << c.age.count();
        EXPECT_TRUE(error_toasts().empty()) << c.age.count();
        EXPECT_FALSE(host().input_operation_busy->load());
    }
}

TEST_F(TextInstructionTest, TheSettingSwitchedOffBeforeThePassDropsTheInstruction) {
    record_instruction();
    host().state->lock()->clip_config.enable_vv_tab_text_instruction = false;
    run();
    EXPECT_FALSE(slot().has_value());
    EXPECT_EQ(backspaces(), 0);
    EXPECT_TRUE(runs_.empty());
    EXPECT_TRUE(error_toasts().empty());
}

TEST_F(TextInstructionTest, InputRunningForAnEarlierInstructionRefusesTheNewOne) {
    host().input_operation_busy->store(true);
    record_instruction();
    run();
    EXPECT_EQ(error_toasts(), std::vector<std::string>{std::string(kInputOperationBusyText)});
    EXPECT_FALSE(slot().has_value()) << "the instruction is not retried";
    EXPECT_EQ(backspaces(), 0);
    EXPECT_TRUE(runs_.empty());
    EXPECT_TRUE(host().input_operation_busy->load()) << "the earlier one still owns the flag";

    // While the runner runs a job the flag is held.
    host().input_operation_busy->store(false);
    bool held_during_job = false;
    install_runner([&] { held_during_job = host().input_operation_busy->load(); });
    record_instruction();
    run();
    EXPECT_TRUE(held_during_job);
    EXPECT_FALSE(host().input_operation_busy->load());
}

TEST_F(TextInstructionTest, InputAfterThePassTookTheInstructionCancelsTheErase) {
    struct Case {
        const char* name;
        std::function<void(TextInstructionTest&)> before_job;
    };
    const std::vector<Case> cases = {
        {"a key typed", [](TextInstructionTest& t) { t.tap(kVkX); }},
        {"the job ran late", [](TextInstructionTest& t) { t.clock_->sleep_for(501ms); }},
        {"a hook event missed",
         [](TextInstructionTest& t) { t.fixture_.hooks->hook_input_missed().store(true); }},
    };
    for (const Case& c : cases) {
        TextInstructionTest& t = *this;
        runs_.clear();
        fixture_.hooks->hook_input_missed().store(false);
        host().input_busy->store(false);
        install_runner([&] { c.before_job(t); });
        record_instruction();
        run();
        EXPECT_EQ(backspaces(), 0) << c.name;
        EXPECT_EQ(error_toasts(), std::vector<std::string>{std::string(kEraseCancelledText)})
            << c.name;
        EXPECT_TRUE(runs_.empty()) << c.name;
        EXPECT_FALSE(host().input_operation_busy->load()) << c.name;
    }
}

TEST_F(TextInstructionTest, AMissedHookEventBeforeThePassIsAppliedAndDropsTheInstruction) {
    // The missed event may have been a key typed after the Tab: the input reset drops the
    // recorded instruction, so the Vs are not erased blindly and the history window stays shut.
    int routing_resets = 0;
    fixture_.fakes.input_router->on_clear_key_routing_buffers = [&](InputRoutingState&) {
        ++routing_resets;
    };
    record_instruction();
    fixture_.hooks->hook_input_missed().store(true);
    run();
    EXPECT_EQ(routing_resets, 1);
    EXPECT_FALSE(host().input_busy->load());
    EXPECT_FALSE(fixture_.hooks->hook_input_missed().load());
    EXPECT_EQ(backspaces(), 0);
    EXPECT_FALSE(slot());
    EXPECT_TRUE(runs_.empty());
    EXPECT_TRUE(error_toasts().empty());
}

TEST_F(TextInstructionTest, TheTargetLosingTheFocusEndsTheInstruction) {
    struct Case {
        const char* name;
        bool before_backspaces;
        int erased;
    };
    for (const Case c :
         {Case{"before the Backspaces", true, 0}, Case{"after the Backspaces", false, 2}}) {
        runs_.clear();
        const int erased_before = backspaces();
        desktop().set_foreground(kInstructionEditor);
        const auto away = [&] { desktop().set_foreground(kInstructionBrowser); };
        install_runner(c.before_backspaces ? std::function<void()>(away) : nullptr,
                       c.before_backspaces ? nullptr : std::function<void()>(away));
        record_instruction();
        run();
        EXPECT_EQ(backspaces() - erased_before, c.erased) << c.name;
        EXPECT_EQ(error_toasts(), std::vector<std::string>{std::string(kTargetNotFocusedText)})
            << c.name;
        EXPECT_TRUE(runs_.empty()) << c.name << ": no \"clip show\"";
        EXPECT_FALSE(host().input_operation_busy->load()) << c.name;
    }
}

TEST_F(TextInstructionTest, AFailedClipShowIsShownAndAReplyIsDropped) {
    answer_ = [] { return std::unexpected(std::string("the window is not there")); };
    record_instruction();
    run();
    EXPECT_EQ(runs_, std::vector{kClipShowForEditor});
    EXPECT_EQ(error_toasts(), std::vector<std::string>{"the window is not there"});
    EXPECT_FALSE(host().input_operation_busy->load());
}

TEST_F(TextInstructionTest, ThePassRunsWhatTheKeyboardProcedureRecorded) {
    tap(kVkV);
    tap(kVkV);
    ASSERT_EQ(tap(kVkTab), HookVerdict::Swallow);
    // The test's clock moved on to the Tab's instant (the procedure reads the steady clock).
    clock_->sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(
        slot()->recorded_at.time_since_epoch()));
    run();
    EXPECT_EQ(backspaces(), 2);
    EXPECT_EQ(runs_, std::vector{kClipShowForEditor});
}

}  // namespace
}  // namespace qm
