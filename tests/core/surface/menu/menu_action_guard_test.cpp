/*
 * Exercises copying the selection out of the application behind the menu, bringing that
 * application forward again, and wrapping a host so that its operations depend on the menu
 * session. The fixture's keyboard hook plays the application being copied from: when an injected C
 * key goes down, it runs a replaceable callback that changes the simulated clipboard. Waiting is
 * measured on a manual clock, whose pause callback lets a test change the menu or the foreground
 * window at an exact moment. Tests end the session by clearing the shared super_menu_open flag,
 * then check both the error text and that nothing further ran.
 */
#include "core/menu/service/menu_action_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/operation_hooks.h"
#include "core/host/process_mode.h"
#include "core/menu/super_menu_state_record.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/surface/menu/menu_test_host.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::kMenuEditor;
using test::kMenuEditorProcess;
using test::kMenuOtherApp;
using test::kMenuWindow;

class MenuActionGuards : public ::testing::Test {
public:
    MenuActionGuards() {
        host().paste_lock = std::make_shared<std::mutex>();
        host().input_clock = clock_;
        // Gives the clipboard a first entry, from a process other than the editor, so its sequence
        // number is no longer 0. At 0 the capture fails with kClipboardStateUnreadableText before
        // it sends a key.
        clipboard().copy_from(kMenuEditorProcess + 9, text("before"));
        hook_ = host()
                    .platform->input_hooks
                    ->install_keyboard_hook([this](const platform::KeyEvent& event) {
                        // Counts only the injected press of C. The key-up and other keys of the
                        // shortcut pass through uncounted, so one copy request adds exactly 1 to
                        // copies_.
                        if (event.injected && event.down && event.virtual_key == vk::kC) {
                            ++copies_;
                            if (on_copy) {
                                on_copy();
                            }
                        }
                        return platform::HookVerdict::Pass;
                    })
                    .value();
        on_copy = [this] { clipboard().copy_from(kMenuEditorProcess, text("selected")); };
    }

    HostCore& host() { return fixture_.host(); }
    platform::SimClipboard& clipboard() { return fixture_.desktop().clipboard(); }
    static std::vector<platform::ClipboardEntry> text(std::string_view value) {
        return {{std::string(platform::kUnicodeTextFormat), test::wide_nul(value)}};
    }

    // The result has two layers: an outer error means the capture was refused or stopped, while an
    // outer value holding an empty optional means that nothing was captured.
    Expected<std::optional<CapturedSelection>, std::string> capture() {
        return capture_selection_by_copy(host(), kMenuEditor, kMenuEditorProcess,
                                         fixture_.menu_session());
    }

    test::MenuTestHost fixture_;
    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
    // Declared after fixture_, so it is destroyed first and the hook handle goes away while the
    // host it was installed on still exists.
    platform::HookHandle hook_;
    std::function<void()> on_copy;
    int copies_ = 0;
};

TEST_F(MenuActionGuards, TheCaptureReadsTheNewClipboardContentWithItsSequenceNumber) {
    const std::uint32_t before = clipboard().sequence_number();

    const auto captured = capture();

    ASSERT_TRUE(captured.has_value()) << captured.error();
    ASSERT_TRUE(captured->has_value());
    EXPECT_EQ(copies_, 1);
    EXPECT_NE((*captured)->expected_sequence, before);
    EXPECT_EQ((*captured)->expected_sequence, clipboard().sequence_number());
    EXPECT_EQ(read_clipboard_unicode_text(clipboard(), false), "selected");  // not restored
}

TEST_F(MenuActionGuards, NothingCopiedWithinHalfASecondIsNothingNotAFailure) {
    // The key press is still seen, but the clipboard no longer reacts, as when nothing is
    // selected.
    on_copy = nullptr;

    const auto captured = capture();

    ASSERT_TRUE(captured.has_value()) << captured.error();
    EXPECT_FALSE(captured->has_value());
    // The wait must last the full 500 ms yet end less than 20 ms later, and no single pause may
    // exceed 10 ms, so a change is noticed soon after it happens.
    EXPECT_GE(clock_->elapsed(), 500ms);
    EXPECT_LT(clock_->elapsed(), 520ms);
    for (const auto pause : clock_->pauses) {
        EXPECT_LE(pause, 10ms);
    }
}

TEST_F(MenuActionGuards, ContentThatChangesAgainWhileReadIsDroppedAndTheWaitGoesOn) {
    // The session is checked once before the read and once after it: the clipboard changes
    // again right after the read, so that content is dropped and the wait takes the next.
    int checks_after_copy = -1;
    on_copy = [&] {
        clipboard().copy_from(kMenuEditorProcess, text("half"));
        checks_after_copy = 0;
    };
    fixture_.sessions->on_source_lookup = [&] {
        if (checks_after_copy >= 0 && ++checks_after_copy == 2) {
            clipboard().copy_from(kMenuEditorProcess, text("whole"));
        }
    };

    const auto captured = capture();

    ASSERT_TRUE(captured.has_value()) << captured.error();
    ASSERT_TRUE(captured->has_value());
    EXPECT_EQ((*captured)->expected_sequence, clipboard().sequence_number());
    EXPECT_EQ(clock_->elapsed(), 10ms);
    // The callback refers to a local of this test, while the fixture outlives the test body, so it
    // is removed here.
    fixture_.sessions->on_source_lookup = nullptr;
}

TEST_F(MenuActionGuards, TheCaptureStopsWithTheFirstFailedCheck) {
    struct Case {
        const char* name;
        std::function<void(MenuActionGuards&)> during_wait;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {"the menu closes",
         [](MenuActionGuards& t) {
             t.host().services->super_menu->lock()->super_menu_open = false;
         },
         kMenuSessionEndedText},
        {"the user switches to another application",
         [](MenuActionGuards& t) { t.fixture_.bring_to_front(kMenuOtherApp); },
         kPasteTargetChangedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an open menu and the editor in front, because the case before it may
        // have closed the one or moved the other.
        fixture_.show_menu("s1", test::kMenuGeneration);
        fixture_.bring_to_front(kMenuEditor);
        on_copy = nullptr;
        // The clock is not reset between cases, so times are taken relative to this start. If the
        // first case stops at 100 ms, the second starts there and its event fires at 200 ms.
        const auto start = clock_->elapsed();
        clock_->on_pause = [this, &c, start](std::chrono::milliseconds elapsed) {
            if (elapsed - start == 100ms) {
                c.during_wait(*this);
            }
        };

        const auto captured = capture();

        ASSERT_FALSE(captured.has_value());
        EXPECT_EQ(captured.error(), c.error);
        // No more time may pass after the event: the check that follows that same pause has to end
        // the capture.
        EXPECT_EQ(clock_->elapsed() - start, 100ms);
        clock_->on_pause = nullptr;
    }
}

TEST_F(MenuActionGuards, AnEndedSessionSendsNoKey) {
    host().services->super_menu->lock()->super_menu_open = false;
    const auto captured = capture();
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error(), kMenuSessionEndedText);
    EXPECT_EQ(copies_, 0);
}

TEST(MenuActionGuardsFresh, AnUnreadableClipboardStopsBeforeAnyKeyIsSent) {
    // Uses a bare host instead of the fixture, whose constructor would already have put text on
    // the clipboard.
    test::MenuTestHost t;
    t.host().paste_lock = std::make_shared<std::mutex>();
    ASSERT_EQ(t.desktop().clipboard().sequence_number(), 0U);

    const auto captured =
        capture_selection_by_copy(t.host(), kMenuEditor, kMenuEditorProcess, t.menu_session());

    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error(), kClipboardStateUnreadableText);
    EXPECT_TRUE(t.desktop().sent_input().empty());
}

TEST_F(MenuActionGuards, HeadlessTheCaptureReadsNothing) {
    host().process_mode->set_headless();

    const auto captured = capture();

    ASSERT_TRUE(captured.has_value()) << captured.error();
    EXPECT_FALSE(captured->has_value());
    // Headless mode returns before any waiting, and with an empty result instead of an error.
    // Stamping likewise leaves the expected sequence unset.
    EXPECT_EQ(clock_->elapsed(), 0ms);
    EXPECT_FALSE(stamp_clipboard_sequence(host(), {}).expected_sequence.has_value());
}

TEST_F(MenuActionGuards, ActivationBringsTheTargetForwardOnlyForALiveSessionWithItInFront) {
    // The menu's own window in front is an accepted starting point; another application in front,
    // as tried next, is refused and not overridden.
    fixture_.bring_to_front(kMenuWindow);
    const auto activated = activate_menu_target(host(), fixture_.menu_session());
    ASSERT_TRUE(activated.has_value()) << activated.error();
    EXPECT_EQ(*activated, (InputTarget{kMenuEditor, kMenuEditorProcess}));
    EXPECT_EQ(host().platform->windows->foreground_window(), kMenuEditor);

    fixture_.bring_to_front(kMenuOtherApp);
    const auto moved = activate_menu_target(host(), fixture_.menu_session());
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), kPasteTargetChangedText);

    // Works on a copy so the fixture's session keeps its target. The other application was the
    // last one brought forward, yet the missing target is what gets reported.
    MenuSession without_target = fixture_.menu_session();
    without_target.target.reset();
    const auto missing = activate_menu_target(host(), without_target);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), kNoInputTargetText);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(MenuActionGuards, TheGuardedHostChecksTheSessionBeforeEveryOperation) {
    // A hook already in the source handle still sees every operation, after the check.
    std::vector<std::string> seen;
    host().operation_hooks = OperationHooks(ActionHooks{
        .input = std::make_shared<const OperationHook>([&seen](const OneShotOperation& operation) {
            seen.push_back("input");
            // The hook wraps the operation, which runs only because the hook calls it and passes
            // its result on.
            return operation();
        })});
    const HostCore guarded = guard_host_for_menu_action(host(), fixture_.menu_session());
    int runs = 0;
    const OneShotOperation count = [&runs]() -> Expected<void, std::string> {
        ++runs;
        return {};
    };
    std::vector<std::string> opened;
    // Assigning replaces the whole set of hooks, so the input hook is carried over by its shared
    // pointer. The handle guarded earlier was made before the open hook was added, hence the
    // second guarded handle.
    host().operation_hooks = OperationHooks(
        ActionHooks{.input = host().operation_hooks.hooks().input,
                    .open = std::make_shared<const OpenHook>(
                        [&opened](std::string_view target) -> Expected<void, std::string> {
                            opened.emplace_back(target);
                            return {};
                        })});
    const HostCore guarded_with_opener =
        guard_host_for_menu_action(host(), fixture_.menu_session());

    EXPECT_TRUE(run_input_operation(guarded, count));
    EXPECT_TRUE(run_clipboard_write_operation(guarded, count));
    EXPECT_TRUE(host_opener(guarded_with_opener).hook);
    EXPECT_TRUE((*host_opener(guarded_with_opener).hook)("/tmp/a"));
    // The input and clipboard operations each ran count once. The source has only an input hook,
    // so seen gets one entry, and opening a path does not touch runs.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen, std::vector<std::string>{"input"});
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/a"});

    // Both guarded handles were made while the menu was open, so refusal here shows that the
    // session is looked up at each call and not remembered from when the guard was made.
    host().services->super_menu->lock()->super_menu_open = false;
    for (const auto& result :
         {run_input_operation(guarded, count), run_clipboard_write_operation(guarded, count),
          (*host_opener(guarded_with_opener).hook)("/tmp/b")}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kMenuSessionEndedText);
    }
    // Unchanged totals show that the check comes first: neither the operations nor the wrapped
    // source hooks were reached.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen.size(), 1U);
    EXPECT_EQ(opened.size(), 1U);
    // The source handle's hooks are left as they were.
    EXPECT_TRUE(run_input_operation(host(), count));
    // The unguarded handle still runs the operation with the menu closed, taking runs from 2 to 3.
    EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace qm
