// The native task dispatcher, its guards and the window procedure's per-window state, on the
// offscreen platform: ordering, one wake for many posts, guards that retire work, the error
// queue, teardown with the window, and the guard kinds against a host.
#include "ui/native/native_tasks.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "core/menu/super_menu_state_record.h"
#include "core/surface/surface_queue.h"
#include "tests/ui/native/native_demo_window.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_procedure.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using test::NativeTestHost;
using test::ScopedResolvedUiLanguage;

// Whether the window has pending tasks; none when the question was refused.
std::optional<bool> pending(uikit::Window& window) {
    // The answer has two levels. The outer value says whether the question was accepted, the inner
    // bool is the answer itself. Keeping a refusal as nullopt lets a test tell it apart from a
    // plain "no tasks", which a bare bool would merge.
    auto answer = native_window_has_pending_tasks(window);
    return answer ? std::optional<bool>(*answer) : std::nullopt;
}

// Gives each test its own app and one open demo window. The tests queue work through post(), let
// it run through run_wakes(), and then look at the window again through on_window().
class NativeTasksTest : public ::testing::Test {
protected:
    // The window is opened here and not in a constructor, so english_ and app_ are already built
    // when the demo view is created.
    void SetUp() override { window_ = test::open_native_demo(app_, "native tasks"); }

    // Runs fn with the live window inside an app update and hands back its result. An ASSERT
    // inside fn returns from that lambda alone, so the test body carries on after it; code that
    // follows must not rely on the assertion having stopped the test.
    template <class F>
    auto on_window(F&& fn) {
        auto result = window_.any().update(
            app_, [&](uikit::Window& window, uikit::App&) { return fn(window); });
        EXPECT_TRUE(result.has_value()) << "the demo window is gone";
        // When fn returns void there is no value to pass on, so the return is compiled out and
        // auto deduces void. This lets the same helper serve lambdas that just check things and
        // lambdas that answer something.
        if constexpr (!std::is_void_v<decltype(fn(std::declval<uikit::Window&>()))>)
            return *result;
    }

    // Posting goes through the same update path as any other window access, so the guard in the
    // app's current slot at this moment is the one the task gets. The error text is read just on
    // failure, because gtest evaluates the streamed part only then.
    void post(NativeTaskFn task) {
        on_window([&](uikit::Window& window) {
            auto posted = post_native_window_task(window, std::move(task));
            EXPECT_TRUE(posted.has_value()) << posted.error();
        });
    }

    // Runs the UI thread until nothing is pending.
    void run_wakes() { ASSERT_TRUE(app_.foreground().run_until_idle()); }

    // Declared first so that it is built before the app and destroyed after it. Several tests
    // compare error texts word for word and need English to be the resolved language for the whole
    // life of the app and window.
    ScopedResolvedUiLanguage english_{UiLanguageCode::English};
    uikit::App app_;
    uikit::WindowHandle<test::NativeDemoView> window_;
};

TEST_F(NativeTasksTest, OneWakeRunsEveryTaskPostedBeforeItInOrder) {
    std::vector<int> ran;
    // Work may already be queued after the window was opened, so the test compares with this count
    // instead of expecting an absolute number.
    const std::size_t before = app_.foreground().pending_work();
    for (int i = 1; i <= 3; ++i) {
        post([&ran, i](uikit::Window&) -> NativeResult {
            ran.push_back(i);
            return {};
        });
    }
    // The first post schedules the wake and the next two join its batch, so three posts raise the
    // count by 1 and not by 3.
    EXPECT_EQ(app_.foreground().pending_work(), before + 1) << "three posts, one wake";
    EXPECT_TRUE(ran.empty()) << "tasks run from the wake, never inside the post";
    run_wakes();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(NativeTasksTest, TaskPostedByATaskRunsInALaterBatchAfterANewWake) {
    std::vector<std::string> ran;
    std::size_t wakes_after_inner_post = 0;
    // The outer task posts while its own batch is running. The inner task must not join that
    // batch: the first wake runs "outer" and "second of the first batch", and a second wake runs
    // "inner", although "inner" was queued before the first wake ended.
    post([&](uikit::Window& window) -> NativeResult {
        ran.push_back("outer");
        const std::size_t before = app_.foreground().pending_work();
        auto posted = post_native_window_task(window, [&ran](uikit::Window&) -> NativeResult {
            ran.push_back("inner");
            return {};
        });
        EXPECT_TRUE(posted.has_value());
        // Measured inside the running task, where the wake that started this batch no longer
        // covers new posts. A difference of 1 shows that the inner post scheduled a wake of its
        // own; with 0 the inner task could be left waiting.
        wakes_after_inner_post = app_.foreground().pending_work() - before;
        return {};
    });
    post([&ran](uikit::Window&) -> NativeResult {
        ran.push_back("second of the first batch");
        return {};
    });
    run_wakes();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "second of the first batch", "inner"}));
    EXPECT_EQ(wakes_after_inner_post, 1u);
}

TEST_F(NativeTasksTest, TaskWhoseGuardFailedIsDroppedAndLaterTasksStillRun) {
    // Shared ownership keeps the flag alive inside the guard, which may outlive this block along
    // with the queued task. Flipping the flag after the post shows that the guard is asked when
    // the task is about to run, not when it is posted.
    auto wanted = std::make_shared<bool>(true);
    std::vector<std::string> ran;
    auto record = [&ran](std::string name) {
        return [&ran, name](uikit::Window&) -> NativeResult {
            ran.push_back(name);
            return {};
        };
    };
    {
        // The push installs the new guard and returns the one it replaced. The scope keeps that
        // previous guard and puts it back when the block ends, so just the posts inside the block
        // are tied to the new guard.
        NativeTaskGuardScope scope(
            app_, push_native_task_guard(
                      app_, NativeTaskGuard::make([wanted] { return *wanted; }, nullptr)));
        post(record("guarded"));
    }
    EXPECT_EQ(current_native_task_guard(app_), nullptr) << "the scope restored the empty slot";
    post(record("unguarded"));
    {
        // A second guard that stays true separates the two cases: having a guard does not drop a
        // task, a failing guard does. It does not depend on the flag cleared below.
        NativeTaskGuardScope scope(
            app_,
            push_native_task_guard(app_, NativeTaskGuard::make([] { return true; }, nullptr)));
        post(record("guard that holds"));
    }
    *wanted = false;
    run_wakes();
    EXPECT_EQ(ran, (std::vector<std::string>{"unguarded", "guard that holds"}));
}

// Order matters because the outer guard can stand for something the inner check relies on. While
// the outer guard fails, the counter stays at 0; once it holds, one call to holds() runs the inner
// check exactly once. A null outer guard means there is nothing to ask first.
TEST(NativeTaskGuard, ChainedGuardAsksItsOuterGuardFirstAndSkipsItsOwnCheckWhenItFails) {
    int own_checks = 0;
    bool outer_holds = false;
    const NativeTaskGuardRef outer = NativeTaskGuard::make([&] { return outer_holds; }, nullptr);
    const NativeTaskGuardRef chained = NativeTaskGuard::make(
        [&] {
            ++own_checks;
            return true;
        },
        outer);
    EXPECT_FALSE(chained->holds());
    EXPECT_EQ(own_checks, 0);
    outer_holds = true;
    EXPECT_TRUE(chained->holds());
    EXPECT_EQ(own_checks, 1);
    const NativeTaskGuardRef unchained = NativeTaskGuard::make([] { return true; }, nullptr);
    EXPECT_TRUE(unchained->holds());
}

TEST_F(NativeTasksTest, FailedTaskTextGoesToStandardErrorAndIsTakenOnce) {
    // The failure text takes two ways out: it is printed when the task fails and it is also kept
    // for the window until someone takes it. The post comes before the capture starts, so the
    // captured text belongs to the wake.
    post([](uikit::Window&) -> NativeResult { return std::unexpected(std::string("boom")); });
    bool later_ran = false;
    post([&later_ran](uikit::Window&) -> NativeResult {
        later_ran = true;
        return {};
    });
    ::testing::internal::CaptureStderr();
    run_wakes();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::HasSubstr("StowLark native window: boom\n"));
    EXPECT_TRUE(later_ran) << "a failing task does not stop the others";
    on_window([](uikit::Window& window) {
        // The outer has_value() says the question was accepted for this window; the inner optional
        // says whether an error was waiting. Taking removes it, so the second call still succeeds
        // but holds nullopt.
        auto first = take_native_task_error(window);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(*first, std::optional<std::string>("boom"));
        auto second = take_native_task_error(window);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(*second, std::nullopt);
    });
}

TEST_F(NativeTasksTest, PendingIsTrueInsideARunningTaskAndFalseWithoutARecord) {
    // A window that has never had a task posted must answer false instead of refusing the
    // question. A second window is used so that this stays true whatever the fixture's own window
    // does later.
    auto other = test::open_native_demo(app_, "never posted to");
    (void)other.any().update(app_, [](uikit::Window& window, uikit::App&) {
        EXPECT_EQ(pending(window), std::optional<bool>(false));
    });
    std::optional<bool> pending_inside;
    post([&pending_inside](uikit::Window& window) -> NativeResult {
        // The only queued task is the one now running, so true here means that a running batch
        // counts as pending. A refusal would turn into false and fail the check below, so it
        // cannot pass unnoticed.
        pending_inside = native_window_has_pending_tasks(window).value_or(false);
        return {};
    });
    on_window([](uikit::Window& window) { EXPECT_EQ(pending(window), std::optional<bool>(true)); });
    run_wakes();
    EXPECT_EQ(pending_inside, std::optional<bool>(true)) << "the batch is running";
    on_window(
        [](uikit::Window& window) { EXPECT_EQ(pending(window), std::optional<bool>(false)); });
}

// A slot type private to this test. Slots are found by their type, and a type in an unnamed
// namespace cannot be the same as one used elsewhere, so finding it proves that this test put it
// there.
struct CaptionState {
    int regions = 3;
};

TEST_F(NativeTasksTest, ClosingTheWindowDropsItsQueuedTasksSlotsAndErrorsUnrun) {
    // Used as a lifetime probe. The task captures a copy, so the count is 2 while the task is
    // queued and falls back to 1 when the task object is destroyed, which shows the release
    // without running the task.
    auto captured = std::make_shared<int>(0);
    bool ran = false;
    bool torn_down = false;
    post([captured, &ran](uikit::Window&) -> NativeResult {
        ran = true;
        return {};
    });
    // Gives the window one of each kind of state before it is closed: the queued task from above,
    // a typed slot and a teardown listener. The lookup afterwards proves that the slot existed, so
    // its absence later means something.
    on_window([&](uikit::Window& window) {
        native_window_slot<CaptionState>(window).regions = 5;
        add_window_teardown_listener(window, [&torn_down] { torn_down = true; });
        EXPECT_NE(find_native_window_slot<CaptionState>(window), nullptr);
    });
    EXPECT_EQ(captured.use_count(), 2);
    // Removing the window from the registry must tear everything down at once. The listener flag
    // and the use count are both checked before any wake runs, so the cleanup cannot be credited
    // to the dispatcher.
    app_.window_registry().remove(window_.window_id());
    EXPECT_TRUE(torn_down);
    EXPECT_EQ(captured.use_count(), 1) << "the queued task was destroyed with the window";
    // The wake scheduled by the post may still be queued after its window is gone. Running it must
    // find nothing to do and must not touch the destroyed task.
    run_wakes();
    EXPECT_FALSE(ran);

    // A new window starts without any of the old one's state.
    window_ = test::open_native_demo(app_, "after teardown");
    // Looking a slot up does not create it, so nullptr here shows that the new window started
    // empty. The same holds for the window procedure, which has to be installed for each window.
    on_window([](uikit::Window& window) {
        EXPECT_EQ(find_native_window_slot<CaptionState>(window), nullptr);
        EXPECT_FALSE(has_window_procedure(window));
    });
}

TEST_F(NativeTasksTest, TaskThatClosesItsWindowEndsTheBatch) {
    std::vector<std::string> ran;
    // The task closes its window and then also reports an error, so the dispatcher has to handle a
    // failure whose window has already gone. The second task was in the same batch and must be
    // skipped, because there is no window left to give it.
    post([&ran](uikit::Window& window) -> NativeResult {
        ran.push_back("closer");
        window.remove_window();
        return std::unexpected(std::string("closed"));
    });
    post([&ran](uikit::Window&) -> NativeResult {
        ran.push_back("after close");
        return {};
    });
    ::testing::internal::CaptureStderr();
    run_wakes();
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, (std::vector<std::string>{"closer"}));
    EXPECT_FALSE(window_.is_open(app_));
}

TEST_F(NativeTasksTest, AnotherThreadIsRefusedAndNothingIsQueued) {
    // The refusal text follows the language resolved at the time of the call. The inner scope
    // overrides the fixture's English for one round and gives it back at the end of that round.
    for (const auto& [language, text] :
         {std::pair{UiLanguageCode::English, "Native window is not owned by this UI thread."},
          std::pair{UiLanguageCode::Chinese, "原生窗口不属于当前界面线程。"}}) {
        ScopedResolvedUiLanguage scoped(language);
        on_window([&](uikit::Window& window) {
            std::optional<std::string> posted_error;
            std::optional<std::string> owned_error;
            // The UI thread stays inside the update until the join, so the window reference used
            // by the other thread stays valid. The join also makes the two error strings written
            // there visible here, so they may be read without a lock.
            std::thread other([&] {
                auto posted = post_native_window_task(
                    window, [](uikit::Window&) -> NativeResult { return {}; });
                if (!posted)
                    posted_error = posted.error();
                auto owned = owned_window_hwnd(window);
                if (!owned)
                    owned_error = owned.error();
            });
            other.join();
            EXPECT_EQ(posted_error, std::optional<std::string>(text));
            EXPECT_EQ(owned_error, std::optional<std::string>(text));
            // Asked from the owning thread, so the answer is a real one. False shows that the
            // refused post left no task behind.
            EXPECT_EQ(pending(window), std::optional<bool>(false));
        });
    }
}

TEST_F(NativeTasksTest, WithoutX11TheFrameworkGivesNoX11Window) {
    // On the offscreen platform the two lookups part ways. The owned handle is simply the address
    // of the native window object, while asking for an X11 window must fail with a text and not
    // return a zero id.
    on_window([](uikit::Window& window) {
        auto owned = owned_window_hwnd(window);
        ASSERT_TRUE(owned.has_value());
        EXPECT_EQ(*owned, &window.native());
        auto xid = owned_x11_window(window);
        ASSERT_FALSE(xid.has_value());
        EXPECT_EQ(xid.error(), "The UI framework returned no X11 window.");
    });
}

// ----- The window procedure's policy and the style operations (Qt side, offscreen)

TEST_F(NativeTasksTest, NoActivateChangesTheToolWindowPolicyOnlyWhenThereIsOne) {
    on_window([](uikit::Window& window) {
        // Dispatcher only: the style changes, the policy stays.
        ASSERT_TRUE(install_window_procedure(window, ToolWindowPolicy::DispatcherOnly));
        // The style flag is set while the window is still dispatcher-only. The flag is remembered,
        // and it decides the policy chosen when the tool window style is applied next.
        ASSERT_TRUE(set_window_noactivate(window, true));
        EXPECT_TRUE(window.native().state().no_activate);
        EXPECT_EQ(native_tool_window_policy(window), ToolWindowPolicy::DispatcherOnly);

        // A tool window takes its policy from its no-activate state, then from each change.
        ASSERT_TRUE(apply_tool_window_style(window));
        EXPECT_TRUE(window.native().state().tool_window);
        // The policy is NoActivate because the flag was already true before the style was applied.
        // From here on the two move together: clearing the flag turns the policy into Activatable.
        EXPECT_EQ(native_tool_window_policy(window), ToolWindowPolicy::NoActivate);
        ASSERT_TRUE(set_window_noactivate(window, false));
        EXPECT_FALSE(window.native().state().no_activate);
        EXPECT_EQ(native_tool_window_policy(window), ToolWindowPolicy::Activatable);
        // The flag it already has: nothing changes.
        ASSERT_TRUE(set_window_noactivate(window, false));
        EXPECT_EQ(native_tool_window_policy(window), ToolWindowPolicy::Activatable);
    });
}

TEST_F(NativeTasksTest, PostedNoActivatePolicyAndOverlayFrameApplyWhenTheWakeRuns) {
    // Two timings are compared in one update. The no-activate change is just queued, so the flag
    // is still false right after the post, while stripping the frame takes effect during the call.
    on_window([](uikit::Window& window) {
        ASSERT_TRUE(post_noactivate_policy(window, true));
        EXPECT_FALSE(window.native().state().no_activate);
        ASSERT_TRUE(strip_overlay_frame(window));
        EXPECT_TRUE(window.native().state().frameless);
    });
    run_wakes();
    on_window([](uikit::Window& window) { EXPECT_TRUE(window.native().state().no_activate); });
}

TEST_F(NativeTasksTest, PostedClipboardFramePolicySizesTheWindowWhenTheWakeRuns) {
    on_window([](uikit::Window& window) {
        // Both posts are accepted, since the size is checked when the task runs. The first sets
        // 300 by 200; the second has a width of -1, fails, and must leave the size from the first
        // one in place.
        ASSERT_TRUE(post_clipboard_frame_policy(window, std::nullopt, false, 300, 200));
        ASSERT_TRUE(post_clipboard_frame_policy(window, std::nullopt, false, -1, 200));
    });
    ::testing::internal::CaptureStderr();
    run_wakes();
    const std::string err = ::testing::internal::GetCapturedStderr();
    on_window([&](uikit::Window& window) {
        EXPECT_EQ(window.viewport_size().width, 300);
        EXPECT_EQ(window.viewport_size().height, 200);
        // The kept error is compared with what was printed, so the test does not fix the wording
        // of the message, just that both ways out carry the same text.
        auto error = take_native_task_error(window);
        ASSERT_TRUE(error.has_value());
        ASSERT_TRUE(error->has_value()) << "the invalid size was reported";
        EXPECT_THAT(err, ::testing::HasSubstr("StowLark native window: " + **error));
    });
}

TEST_F(NativeTasksTest, CaptionDragOfAWindowThatIsNotTheHistoryWindowIsRefused) {
    NativeTestHost fixture;
    // The host is told that its history window is another handle than this window's. The drag is
    // refused at the call itself, so nothing may be queued and no error is left for the wake.
    fixture.host.state->lock()->history_window = 0x4200001;
    on_window([&](uikit::Window& window) {
        auto posted = post_clipboard_caption_drag(window, fixture.host);
        ASSERT_FALSE(posted.has_value());
        EXPECT_EQ(posted.error(), "Caption drag belongs to a retired native window.");
        EXPECT_EQ(pending(window), std::optional<bool>(false));
    });
}

// ----- Guard kinds against the host

class NativeGuardKindsTest : public NativeTasksTest {
protected:
    // Whether a task posted under the guard that `push` makes runs after `change` edits the host.
    bool runs(const std::function<NativeTaskGuardRef()>& push,
              const std::function<void(HostState&)>& change) {
        // The order is the point of this helper. The task is posted while the guard is current,
        // the guard slot is then restored, and the host changes last. The guard therefore judges a
        // host state that did not exist when the task was posted.
        bool ran = false;
        // What push returns is put back into the slot afterwards. A push that installs two guards
        // must return the guard that was current before the first one, or the first would stay
        // behind and guard later posts.
        const NativeTaskGuardRef previous = push();
        post([&ran](uikit::Window&) -> NativeResult {
            ran = true;
            return {};
        });
        restore_native_app_context(app_, previous);
        // The lock is a temporary that ends with this statement, so the host state is free again
        // before the wake runs guards that read it.
        change(*fixture_.host.state->lock());
        EXPECT_TRUE(app_.foreground().run_until_idle());
        return ran;
    }

    HostCore& host() { return fixture_.host; }
    NativeTestHost fixture_;
};

TEST_F(NativeGuardKindsTest, NoActivatePolicyHoldsWhileTheNoFocusSessionMatchesTheCapturedValue) {
    // The window is visible in both host states, so the no-focus flag is the one fact that differs
    // between them.
    auto no_focus_shown = [](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.input_routing.clipboard_no_focus_session = true;
    };
    auto focused_shown = [](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.input_routing.clipboard_no_focus_session = false;
    };
    // Covers the four pairings of the captured flag with the host flag. The task runs when they
    // are equal, true with true or false with false, and is dropped when they differ in either
    // direction.
    EXPECT_TRUE(runs([&] { return push_native_app_context(app_, host(), true); }, no_focus_shown));
    EXPECT_FALSE(runs([&] { return push_native_app_context(app_, host(), true); }, focused_shown));
    EXPECT_TRUE(runs([&] { return push_native_app_context(app_, host(), false); }, focused_shown));
    EXPECT_FALSE(
        runs([&] { return push_native_app_context(app_, host(), false); }, no_focus_shown));
}

TEST_F(NativeGuardKindsTest, ChainedKindsAlsoNeedTheGuardThatWasCurrentWhenTheyWerePushed) {
    // The clipboard guard's own facts hold for the whole first half, so when the task is dropped
    // the outer guard must be the reason.
    host().state->lock()->input_routing.history_window_visible = true;
    auto outer_wanted = std::make_shared<bool>(true);
    auto drop_outer = [outer_wanted](HostState&) { *outer_wanted = false; };
    auto push_chain = [&] {
        // Keeps the guard that was current before this push and ignores the result of the second
        // push, which would be the outer guard itself. Returning the first one lets runs() undo
        // both pushes in one step.
        const NativeTaskGuardRef first = push_native_task_guard(
            app_, NativeTaskGuard::make([outer_wanted] { return *outer_wanted; }, nullptr));
        (void)push_clipboard_input_context(app_, host());
        return first;
    };
    EXPECT_FALSE(runs(push_chain, drop_outer)) << "clipboard input chains to the outer guard";
    *outer_wanted = true;
    auto push_unchained = [&] {
        const NativeTaskGuardRef first = push_native_task_guard(
            app_, NativeTaskGuard::make([outer_wanted] { return *outer_wanted; }, nullptr));
        (void)push_super_menu_session_context(
            app_, host(), SuperMenuSessionRef{"s1", 4},
            [](const HostCore&, std::string_view id, std::uint32_t generation) {
                // Accepts exactly the session that was pushed, so this guard holds by itself. The
                // task then runs although the outer guard has turned false, which shows that the
                // outer guard is not consulted.
                return id == "s1" && generation == 4;
            });
        return first;
    };
    EXPECT_TRUE(runs(push_unchained, drop_outer)) << "the super-menu session guard does not chain";
}

TEST_F(NativeGuardKindsTest, EachKindChecksItsHostFacts) {
    // One row per situation: push installs the guard, change edits the host after the post, and
    // runs says whether the task should survive. Rows for the same guard differ in one fact, so a
    // failure points at that fact.
    struct Case {
        const char* name;
        std::function<NativeTaskGuardRef()> push;
        std::function<void(HostState&)> change;
        bool runs;
    };
    auto shown_clipboard = [](HostState& s) { s.input_routing.history_window_visible = true; };
    const std::vector<Case> cases = {
        {"clipboard input, keyboard on no surface",
         [&] { return push_clipboard_input_context(app_, host()); }, shown_clipboard, true},
        {"clipboard input, keyboard on the clipboard",
         [&] { return push_clipboard_input_context(app_, host()); },
         [](HostState& s) {
             s.input_routing.history_window_visible = true;
             s.input_routing.keyboard_focus_surface = "clipboard";
         },
         true},
        {"clipboard input, keyboard on main",
         [&] { return push_clipboard_input_context(app_, host()); },
         [](HostState& s) {
             s.input_routing.history_window_visible = true;
             s.input_routing.keyboard_focus_surface = "main";
         },
         false},
        {"clipboard input, no-focus session",
         [&] { return push_clipboard_input_context(app_, host()); },
         [](HostState& s) {
             s.input_routing.history_window_visible = true;
             s.input_routing.clipboard_no_focus_session = true;
         },
         false},
        {"management window shown",
         [&] { return push_management_window_context(app_, host(), 0x600001); },
         [](HostState& s) {
             // Both facts are needed, the recorded handle and the visible flag. The next two rows
             // break one each: 0x600002 in place of 0x600001, then the right handle without the
             // flag.
             s.management_window = 0x600001;
             s.input_routing.management_window_visible = true;
         },
         true},
        {"management window replaced",
         [&] { return push_management_window_context(app_, host(), 0x600001); },
         [](HostState& s) {
             s.management_window = 0x600002;
             s.input_routing.management_window_visible = true;
         },
         false},
        {"management window hidden",
         [&] { return push_management_window_context(app_, host(), 0x600001); },
         [](HostState& s) { s.management_window = 0x600001; }, false},
        {"context menu of the route owner",
         [&] { return push_context_menu_popup_context(app_, host(), 0x700001); },
         [](HostState& s) {
             // The route owner is a surface together with a window. In the next row the window
             // still matches but no surface is named, and the task is dropped.
             s.input_routing.route_owner_surface = "clipboard";
             s.input_routing.route_owner_window = 0x700001;
         },
         true},
        {"context menu without a route owner",
         [&] { return push_context_menu_popup_context(app_, host(), 0x700001); },
         [](HostState& s) { s.input_routing.route_owner_window = 0x700001; }, false},
        {"super menu without a session",
         [&] {
             // The predicate would say yes to anything, so the task can be dropped here just
             // because no session was captured.
             return push_super_menu_session_context(
                 app_, host(), std::nullopt,
                 [](const HostCore&, std::string_view, std::uint32_t) { return true; });
         },
         [](HostState&) {}, false},
        {"super menu session ended",
         [&] {
             return push_super_menu_session_context(
                 app_, host(), SuperMenuSessionRef{"s1", 2},
                 [](const HostCore& h, std::string_view, std::uint32_t) {
                     return h.services->super_menu->lock()->super_menu_open;
                 });
         },
         [&](HostState&) { host().services->super_menu->lock()->super_menu_open = false; }, false},
        {"panel presentation current",
         [&] {
             return push_panel_presentation_context(
                 app_,
                 [] {
                     // The push captured generation 7 with the no-focus flag set, and this
                     // snapshot agrees on both. The next row changes the generation to 8 and
                     // nothing else, which is enough to drop the task.
                     return Json{
                         {"visible", true}, {"presentationGeneration", 7}, {"noFocus", true}};
                 },
                 7, true);
         },
         [](HostState&) {}, true},
        {"panel presentation of an older generation",
         [&] {
             return push_panel_presentation_context(
                 app_,
                 [] {
                     return Json{
                         {"visible", true}, {"presentationGeneration", 8}, {"noFocus", true}};
                 },
                 7, true);
         },
         [](HostState&) {}, false},
    };
    // Host state and super menu state are reset before each row, so facts set by one row cannot
    // keep the next row's guard alive.
    for (const Case& c : cases) {
        *host().state->lock() = HostState{};
        *host().services->super_menu->lock() = SuperMenuState{};
        EXPECT_EQ(runs(c.push, c.change), c.runs) << c.name;
    }
}

TEST(SurfaceConditionHolds, EachKindItsPrecondition) {
    NativeTestHost fixture;
    using K = SurfaceRequestKind;
    struct Case {
        std::uint8_t kind;
        std::function<void(HostState&)> set;
        bool holds;
        // Stays empty for rows that need no quick paste session, so the loop has to test it before
        // the call; calling an empty std::function throws.
        std::function<void(QuickPasteSession&)> set_quick_paste = nullptr;
    };
    auto none = [](HostState&) {};
    auto shown = [](HostState& s) { s.input_routing.history_window_visible = true; };
    auto shown_collapsed = [](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.input_routing.clipboard_collapsed = true;
    };
    auto shown_tucked = [](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.input_routing.clipboard_edge_hidden = true;
    };
    // The condition describes the state a request leads to, not the one it starts from.
    // HideClipboard holds while the clipboard is not shown and fails once it is; CollapseClipboard
    // needs it shown and collapsed. The last three rows hold on an untouched host, including the
    // raw byte 200, which does not go through kind_byte.
    const std::vector<Case> cases = {
        {kind_byte(K::HideClipboard), none, true},
        {kind_byte(K::HideClipboard), shown, false},
        {kind_byte(K::ShowClipboard), shown, true},
        {kind_byte(K::CollapseClipboard), shown_collapsed, true},
        {kind_byte(K::CollapseClipboard), shown, false},
        {kind_byte(K::ExpandClipboard), shown, true},
        {kind_byte(K::ExpandClipboard), shown_tucked, false},
        {kind_byte(K::UntuckClipboard), shown_collapsed, false},
        {kind_byte(K::TuckClipboardToEdge), shown_tucked, true},
        {kind_byte(K::TuckClipboardToEdge), shown, false},
        {kind_byte(K::ShowQuickPaste), none, true, [](QuickPasteSession& q) { q.visible = true; }},
        {kind_byte(K::HideQuickPaste), none, false, [](QuickPasteSession& q) { q.visible = true; }},
        {kind_byte(K::ShowCopyToast), none, false},
        {kind_byte(K::HideCopyToast), none, true},
        {kind_byte(K::ShowSuperMenu),
         [&fixture](HostState&) {
             fixture.host.services->super_menu->lock()->super_menu_open = true;
         },
         true},
        {kind_byte(K::HideSuperMenu),
         [&fixture](HostState&) {
             fixture.host.services->super_menu->lock()->super_menu_open = true;
         },
         false},
        {kind_byte(K::ShowMain), [](HostState& s) { s.input_routing.management_window_visible = true; },
         true},
        {kind_byte(K::HideMain), none, true},
        {kind_byte(K::ShowPanel), none, false},
        {kind_byte(K::HidePanel), none, true},
        {kind_byte(K::BeginWindowDrag), none, true},
        {kind_byte(K::RoutedKey), none, true},
        {200, none, true},
    };
    for (const Case& c : cases) {
        *fixture.host.state->lock() = HostState{};
        *fixture.host.services->super_menu->lock() = SuperMenuState{};
        *fixture.host.quick_paste->lock() = QuickPasteSession{};
        // The state stays locked while set runs, so set must work on the reference it is given and
        // not lock the host state again.
        c.set(*fixture.host.state->lock());
        if (c.set_quick_paste) {
            c.set_quick_paste(*fixture.host.quick_paste->lock());
        }
        // The kind is an 8-bit value, which a stream would print as a character; the cast makes a
        // failure show its number.
        EXPECT_EQ(surface_condition_holds(fixture.host, c.kind), c.holds) << int(c.kind);
    }
}

// Starts from one snapshot that matches and then breaks one condition at a time: generation 4
// against 3, the other no-focus flag, and visible set to false. Missing keys and a value that is
// not an object must also give false.
TEST(PanelPresentationCurrent, NeedsVisibleTheGenerationAndTheNoFocusFlag) {
    const Json current{{"visible", true}, {"presentationGeneration", 3}, {"noFocus", false}};
    EXPECT_TRUE(panel_presentation_current(current, 3, false));
    EXPECT_FALSE(panel_presentation_current(current, 4, false));
    EXPECT_FALSE(panel_presentation_current(current, 3, true));
    EXPECT_FALSE(panel_presentation_current(
        Json{{"visible", false}, {"presentationGeneration", 3}, {"noFocus", false}}, 3, false));
    EXPECT_FALSE(panel_presentation_current(Json{{"presentationGeneration", 3}}, 3, false));
    EXPECT_FALSE(panel_presentation_current(Json::array(), 3, false));
}

// ----- Focus hand-off (the posting side; the focus itself is a desktop test)

class FocusHandoffTest : public NativeTasksTest {
protected:
    NativeTestHost fixture_;
};

TEST_F(FocusHandoffTest, ClipboardHandoffRecordsTheDefaultRouteAndQueuesBothTasks) {
    // The visible history window is what entitles the clipboard to the keyboard here. The next
    // test leaves it at its default and is refused.
    fixture_.host.state->lock()->input_routing.history_window_visible = true;
    on_window([&](uikit::Window& window) {
        auto handed = request_clipboard_host_focus(window, fixture_.host);
        ASSERT_TRUE(handed.has_value()) << handed.error();
        EXPECT_EQ(pending(window), std::optional<bool>(true));
    });
    EXPECT_EQ(fixture_.host.state->lock()->clipboard_route, "/clipboard");
    // The hand-off needs a guard in the slot while it posts its tasks. It must take it out again
    // before returning, or later unrelated posts would be tied to the clipboard session.
    EXPECT_EQ(current_native_task_guard(app_), nullptr) << "the guard slot was restored";
}

TEST_F(FocusHandoffTest, ClipboardHandoffIsRefusedWhenTheHostGaveItNoInput) {
    on_window([&](uikit::Window& window) {
        // The refusal comes from the call itself, before anything is posted, so the caller learns
        // of it at once and no half of the hand-off stays queued.
        auto handed = request_clipboard_host_focus(window, fixture_.host);
        ASSERT_FALSE(handed.has_value());
        EXPECT_EQ(handed.error(),
                  "Clipboard input ownership has ended; focus handoff was cancelled.");
        EXPECT_EQ(pending(window), std::optional<bool>(false));
    });
}

// The host command hands the keyboard focus to the panel; the ownership test reads that, not
// the route owner (a surface reading its own keys), so a shown panel gets its hand-off and a
// hidden one (the host gives it nothing) does not.
TEST_F(FocusHandoffTest, PanelHandoffFollowsTheKeyboardFocusTheHostGave) {
    // The same window serves both rounds. The visible round comes first, so the hidden one also
    // shows that focus given earlier does not carry over once the host state has been reset.
    for (const bool visible : {true, false}) {
        *fixture_.host.state->lock() = HostState{};
        *fixture_.host.panel->lock() = PanelState{};
        fixture_.host.panel->lock()->window_visible = visible;
        on_window([&](uikit::Window& window) {
            auto handed = request_panel_host_focus(window, fixture_.host);
            EXPECT_EQ(handed.has_value(), visible) << "visible " << visible;
            if (!visible) {
                EXPECT_EQ(handed.error(), "Panel input session has ended");
            }
        });
        EXPECT_EQ(fixture_.host.state->lock()->input_routing.keyboard_focus_surface,
                  visible ? std::optional<std::string>("panel") : std::nullopt);
        ::testing::internal::CaptureStderr();  // offscreen, the foreground task cannot succeed
        // Drains the tasks of the accepted hand-off, so that they cannot run in the following
        // round against a host that has been reset.
        run_wakes();
        (void)::testing::internal::GetCapturedStderr();
    }
}

// Between the hand-off and its tasks the session can end: the window hides, it goes into its
// no-focus mode, or another surface takes the keyboard. The tasks are then dropped silently
// and the window stays no-activate.
TEST_F(FocusHandoffTest, HandoffTasksAreDroppedWhenTheSessionEndsBeforeTheyRun) {
    // Describes how a session ends after the hand-off was accepted. end edits the input routing,
    // and end_panel is there for endings that live in the panel state; it stays empty for the
    // other rows.
    struct Case {
        const char* name;
        bool panel;
        std::function<void(InputRoutingState&)> end;
        std::function<void(PanelState&)> end_panel = nullptr;
    };
    const std::vector<Case> cases = {
        {"clipboard hidden", false,
         [](InputRoutingState& r) { r.history_window_visible = false; }},
        {"clipboard in a no-focus session", false,
         [](InputRoutingState& r) { r.clipboard_no_focus_session = true; }},
        {"main took the keyboard from the clipboard", false,
         [](InputRoutingState& r) { r.keyboard_focus_surface = "main"; }},
        {"panel hidden", true, [](InputRoutingState&) {},
         [](PanelState& p) { p.window_visible = false; }},
        {"panel shown without focus", true, [](InputRoutingState&) {},
         [](PanelState& p) { p.shown_without_focus = true; }},
        {"the clipboard took the keyboard from the panel", true,
         [](InputRoutingState& r) { r.keyboard_focus_surface = "clipboard"; }},
    };
    for (const Case& c : cases) {
        {
            // The block keeps the state locked while the panel state is set up and releases it
            // before the hand-off, which reads and changes the host itself.
            auto state = fixture_.host.state->lock();
            *state = HostState{};
            state->input_routing.history_window_visible = !c.panel;
            *fixture_.host.panel->lock() = PanelState{};
            fixture_.host.panel->lock()->window_visible = c.panel;
        }
        on_window([&](uikit::Window& window) {
            // Sets the flag that the hand-off tasks would clear. If it is still set after the
            // wake, the tasks did not run.
            ASSERT_TRUE(set_window_noactivate(window, true));
            auto handed = c.panel ? request_panel_host_focus(window, fixture_.host)
                                  : request_clipboard_host_focus(window, fixture_.host);
            // The hand-off must be accepted first. Otherwise nothing would be queued and the
            // checks after the wake would pass without testing the guard.
            ASSERT_TRUE(handed.has_value()) << c.name << ": " << handed.error();
        });
        c.end(fixture_.host.state->lock()->input_routing);
        if (c.end_panel) {
            c.end_panel(*fixture_.host.panel->lock());
        }
        ::testing::internal::CaptureStderr();
        run_wakes();
        // Empty output separates a dropped task from a failed one: a task that ran and failed
        // would have printed its text, as the foreground task does offscreen.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
        on_window([&](uikit::Window& window) {
            EXPECT_TRUE(window.native().state().no_activate) << c.name << ": stays no-activate";
        });
    }
}

}  // namespace
}  // namespace qm
