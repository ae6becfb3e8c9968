// The settings window's page leave and close on a real host, with the forms' core call wrapped so
// that a test can hold a write back or fail it: a close waits for every write and answers its
// waiters once, a failure keeps the window with its reason, a page switch replaces a pending
// close, the window's own guards (the search box, the data page) refuse before anything is
// committed, and "ExitApplication" exits instead. Also the focus ring of Tab and Shift+Tab and
// the probe snapshot.

#include "ui/settings/settings_window_leave.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/commands/service/surface/host_commands.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/native/native_host.h"
#include "ui/settings/color_field.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/path_pickers.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

using settings_test::FakeDataPage;
using settings_test::SettingsWindowFixture;
using settings_test::SettingsWindowOptions;

// The core call of a form's writes: counts the calls, holds them back while `held`, fails them
// with `failure` while it is set, else stores them in the real core.
struct LeaveCoreGate {
    // Guards the three values below. Tests set and read them on their own thread while a write's
    // core call may be waiting on another.
    std::mutex mutex;
    // Notified when a call has been counted and when the hold ends. The waiter in the shown code
    // is the held call itself; tests poll count() instead.
    std::condition_variable changed;
    // Counts attempts, not stored values: the increment comes before the wait and before the
    // failure check, so a held or failed call is in the number too.
    int calls = 0;
    bool held = false;
    // Read after the hold has ended, so a failure set while a write is held applies to that write
    // as well.
    std::optional<std::string> failure;

    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    // Clears the flag under the lock and notifies outside it, so the woken call does not run
    // straight into a mutex that is still taken. Calling it with nothing held changes nothing,
    // which lets the fixture's destructor call it after tests that already released.
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    // None lets the calls that follow reach the real core again.
    void fail_with(std::optional<std::string> text) {
        std::lock_guard lock(mutex);
        failure = std::move(text);
    }
};

// What a leave waiter heard: none while it waits; inside, none for "left", else the reason.
struct LeaveAnswer {
    std::optional<std::optional<std::string>> heard;
};

// std::in_place is needed here: initialising from std::nullopt alone would leave the outer
// optional empty, which means "still waiting", and a comparison with an unanswered leave would
// then pass.
const std::optional<std::optional<std::string>> kLeaveCompleted{std::in_place, std::nullopt};
// The text is wrapped in the inner optional first, and the return then fills the outer one. The
// result reads as "answered, with this reason".
std::optional<std::optional<std::string>> leave_refused(std::string text) {
    return std::optional<std::string>(std::move(text));
}

// Tests open a page, set the gate, start a leave with request_close(), select() or
// press_close_button(), and then look at the window, the forms' locks, the host state and the
// waiters' answers. The gate decides when a write ends, so the time in which a leave is pending
// lasts as long as the test wants.
class SettingsWindowLeaveTest : public SettingsWindowFixture {
protected:
    // Runs before the members and the base fixture are destroyed, so both kinds of blocked call, a
    // held write and an open dialog, are let go while what they use still exists.
    ~SettingsWindowLeaveTest() override {
        // A write still held would keep a background thread waiting past the app's end.
        gate_->release();
        // A promise can be set once; a second set_value() throws, and out of a destructor that
        // ends the process. A test that sets dialog_ itself must therefore put a fresh promise in
        // its place.
        dialog_.set_value();
    }

    // Opens the window at `page`; the writes of the forms it holds go through the gate.
    void open_at(std::string page, std::shared_ptr<FakeDataPage> data_page = nullptr) {
        SettingsWindowOptions options;
        options.page = std::move(page);
        options.data_page = std::move(data_page);
        // A fatal assertion returns from the function it stands in and no further, so callers wrap
        // open_at() in ASSERT_NO_FATAL_FAILURE again to stop the test too.
        ASSERT_NO_FATAL_FAILURE(open(options));
        // Covers the forms that exist once the window is open. A form added to the window later
        // keeps its own core call unless gate_form() is called for it.
        for (const auto& [id, entity] : window().forms)
            gate_form(id);
        // The host knows the window as its main surface, shown.
        with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>&) {
            // Both values are set under one lock, so no reader of the host state sees the handle
            // without its shown flag.
            auto state = host_.core.state->lock();
            state->management_window = host_window_handle(w);
            state->input_routing.management_window_visible = true;
        });
    }
    void set_close_behavior(std::string_view behavior) {
        // The lock is a temporary that lasts until the end of this statement, so the preference is
        // written under it and the state is free again afterwards.
        host_.core.state->lock()->ui_preferences.close_behavior = std::string(behavior);
    }
    // The host no longer knows a main-surface window; `visible`: whether it still counts the main
    // surface as shown.
    void expect_main_surface_forgotten(bool visible) {
        // The host state stays locked until this function returns, so both checks see the same
        // moment.
        const auto state = host_.core.state->lock();
        EXPECT_EQ(state->management_window, 0U);
        EXPECT_EQ(state->input_routing.management_window_visible, visible);
    }
    void gate_form(const std::string& config_id) {
        // Replaces the step that hands a queued write to the core; the queue around it stays the
        // real one. The gate is captured as a shared pointer, so a call still running elsewhere
        // keeps it alive.
        form(config_id).write_queue->update_call =
            [gate = gate_](const SettingsHost& host,
                           const Json& request) -> Expected<Json, std::string> {
            {
                // The lock ends with this block, before the real core is called, so count() and
                // release() never have to wait for a store to finish.
                std::unique_lock lock(gate->mutex);
                // Counted before the wait: write_held() takes a count above zero as the sign that
                // the call has arrived and is being held.
                ++gate->calls;
                gate->changed.notify_all();
                // Waiting gives the mutex up, so the test can count and release meanwhile. The
                // predicate covers spurious wake-ups and lets the call straight through when
                // nothing is held.
                gate->changed.wait(lock, [&] { return !gate->held; });
                // A set failure returns before the core is reached, so the value is not stored.
                if (gate->failure)
                    return std::unexpected(*gate->failure);
            }
            return core_settings_form_update(host, request);
        };
    }

    // Changes the field through the form's own update function, as opposed to setting a stored
    // value behind its back. The core call may start after this returns, so tests wait for it with
    // write_held(), settle() or a close.
    void write(const std::string& config_id, const std::string& key, Json value) {
        with_form(config_id,
                  [&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
                      update_settings_field_value(f, key, std::move(value), w, cx);
                  });
    }
    // A write of the "clip" form that the core holds until the gate is released.
    void write_held() {
        // The hold has to be in place before the write. In the other order the call could pass the
        // gate before the flag is set, and nothing would be pending when the test asks for its
        // leave.
        gate_->hold();
        write("clip", "AllowDuplicateCopy", true);
        // Waits until the call is inside the gate, so the tests meet a running write and not one
        // that is merely queued.
        ASSERT_TRUE(wait_until([&] { return gate_->count() > 0; })) << "the write never started";
    }
    // Changes the editor's text without sending a write itself. The composing test depends on
    // this: its "321" is a typed value that a leave would still have to commit. A key without a
    // text input makes at() throw.
    void type_into(const std::string& config_id, const std::string& key, const std::string& text) {
        app().update(form(config_id).text_inputs.at(key),
                     [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                         widgets::set_input_text(input, text, icx);
                     });
    }
    void compose_search(std::string_view text) {
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            cx.app().update(s.search_input, [&](widgets::SearchInput& input,
                                                uikit::Context<widgets::SearchInput>& icx) {
                // Goes through the input method's entry point, which leaves the text marked as
                // being composed. Setting the text with set_input_text() would not start a
                // composition.
                input.ime_replace_and_mark(std::nullopt, text, std::nullopt, w, icx);
            });
        });
    }

    // ----- Leaves

    // Asks for the close the way another window does; the answer fills in when it comes.
    std::shared_ptr<LeaveAnswer> request_close(bool hide_main_surface = false) {
        // The answer is shared between the test and the task that fills it, so either may finish
        // first. The hide flag is off by default, as for a caller that wants just this window
        // gone.
        auto answer = std::make_shared<LeaveAnswer>();
        // The close is requested in the lambda's capture, so it happens during this call and not
        // when the task first runs. That fixes the order in tests that go on to select() or to ask
        // for a second close.
        app()
            .spawn(
                [answer, wait = request_settings_window_close(handle(), hide_main_surface, app())](
                    uikit::AsyncApp&) mutable -> uikit::Task<void> {
                    answer->heard = co_await wait;
                })
            .detach();
        return answer;
    }
    // Fails fatally when no answer comes, because callers go on to dereference `heard`. They have
    // to wrap the call for the failure to stop them.
    void wait_for(const std::shared_ptr<LeaveAnswer>& answer) {
        ASSERT_TRUE(wait_until([&] { return answer->heard.has_value(); }))
            << "the leave was never answered";
    }
    // Asks for the switch and no more: while a write is pending the active category stays what it
    // was, so tests wait or settle before they expect the new page.
    void select(std::string_view page) {
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            select_settings_page(s, page, w, cx);
        });
    }
    // Takes the window's own close path, where the host's close behaviour decides what happens. It
    // has no waiter, so tests read the result from the window and the host state.
    void press_close_button() {
        with_window([](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            handle_settings_close_request(s, w, cx);
        });
    }
    // A waiting leave makes the search box read-only along with locking the forms; tests check
    // both to see that a leave has started or has been undone.
    bool search_read_only() { return app().read(window().search_input).edit.read_only; }
    std::optional<std::string> message() { return window().message; }

    std::shared_ptr<LeaveCoreGate> gate_ = std::make_shared<LeaveCoreGate>();
    // Released at the end of every test, so that a dialog still open lets its thread go.
    std::promise<void> dialog_;
};

// ----- Close

TEST_F(SettingsWindowLeaveTest, AClosePendingOnARunningWriteStaysUntilTheWriteIsStored) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    ASSERT_NO_FATAL_FAILURE(write_held());
    const auto answer = request_close();
    draw();

    EXPECT_TRUE(window_open());
    // The held write is the one thing in the way here. The window is leaving, its inputs are
    // locked, and the waiter has heard neither success nor refusal.
    EXPECT_TRUE(window().leaving());
    EXPECT_TRUE(search_read_only());
    EXPECT_TRUE(form("clip").locked);
    EXPECT_FALSE(answer->heard.has_value());

    gate_->release();
    ASSERT_TRUE(wait_until([&] { return !window_open(); })) << "the window never closed";
    ASSERT_NO_FATAL_FAILURE(wait_for(answer));
    EXPECT_EQ(answer->heard, kLeaveCompleted);
    // Read after the window is gone: the close waited for the store and did not merely drop the
    // write.
    EXPECT_EQ(stored_value("clip", "AllowDuplicateCopy"), Json(true));
    // It was not asked to hide the main surface.
    expect_main_surface_forgotten(/*visible=*/true);
}

TEST_F(SettingsWindowLeaveTest, TheCloseButtonClosesAtOnceAndHidesTheMainSurface) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    set_close_behavior(kCloseBehaviorMinimizeToTray);
    press_close_button();

    // No write is pending, so the close completes within the press and there is nothing to wait
    // for.
    EXPECT_FALSE(window_open());
    expect_main_surface_forgotten(/*visible=*/false);
}

TEST_F(SettingsWindowLeaveTest, TheCloseButtonNamesThisWindowSoTheManagementWindowStays) {
    ASSERT_NO_FATAL_FAILURE(open_at("dataLocation"));
    WindowHandle own = 0;
    with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>&) {
        // The handle is kept because the window no longer exists when the queued request is
        // compared with it.
        own = host_window_handle(w);
    });
    // The management window opened after this one and is the main surface's window now.
    const WindowHandle management = own + 100;
    // Has to come after open_at(), which registered this window as the main surface. Any handle
    // other than `own` would do; adding 100 makes it different.
    host_.core.state->lock()->management_window = management;
    set_close_behavior(kCloseBehaviorMinimizeToTray);
    press_close_button();

    EXPECT_FALSE(window_open());
    const auto state = host_.core.state->lock();
    EXPECT_EQ(state->management_window, management);
    // Hiding is asked for through the surface queue. The newest request must carry the handle of
    // the window that closed, which is how it can be told from a request that means the management
    // window.
    const auto& queue = state->surface_bookkeeping.surface_queue;
    ASSERT_FALSE(queue.empty());
    EXPECT_EQ(queue.back().request.kind, kind_byte(SurfaceRequestKind::HideMain));
    EXPECT_EQ(main_hide_closed_window(queue.back().request), own);
}

TEST_F(SettingsWindowLeaveTest, ExitApplicationSendsTheExitCommandInsteadOfLeaving) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    set_close_behavior(kCloseBehaviorExitApplication);
    // Gives a leave something to commit or wait for. That nothing is leaving or locked afterwards
    // shows that the exit command took the place of the leave and did not follow it.
    write("clip", "AllowDuplicateCopy", true);
    press_close_button();

    EXPECT_EQ(host_.core.state->lock()->last_host_command, "exit");
    EXPECT_TRUE(window_open());
    EXPECT_FALSE(window().leaving());
    EXPECT_FALSE(form("clip").locked);
    EXPECT_FALSE(search_read_only());
}

TEST_F(SettingsWindowLeaveTest, EveryCloseAskedWhileOneWaitsIsAnsweredOnceItIsDone) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    ASSERT_NO_FATAL_FAILURE(write_held());
    const auto first = request_close();
    // The two requests differ in the hide flag: off for the first, on for this one. Both must be
    // answered by the one close.
    const auto second = request_close(true);
    draw();
    EXPECT_FALSE(first->heard.has_value());
    EXPECT_FALSE(second->heard.has_value());

    gate_->release();
    ASSERT_NO_FATAL_FAILURE(wait_for(first));
    ASSERT_NO_FATAL_FAILURE(wait_for(second));
    EXPECT_EQ(first->heard, kLeaveCompleted);
    EXPECT_EQ(second->heard, kLeaveCompleted);
    EXPECT_FALSE(window_open());
    // The later request carried the hide flag, and the pending close took it over.
    EXPECT_FALSE(host_.core.state->lock()->input_routing.management_window_visible);

    // A request once the window is gone is told so.
    const auto late = request_close();
    ASSERT_NO_FATAL_FAILURE(wait_for(late));
    // Both levels are checked before value() is read: answered at all, and answered with a reason.
    ASSERT_TRUE(late->heard.has_value() && late->heard->has_value());
    // The prefix alone is compared, so the detail after the colon may change without breaking the
    // test.
    EXPECT_TRUE(late->heard->value().starts_with("Settings window is unavailable: "))
        << late->heard->value();
}

TEST_F(SettingsWindowLeaveTest, AFailedWriteKeepsTheWindowAndBlocksEveryLeaveUntilItIsWritten) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    gate_->fail_with("disk full");
    write("clip", "AllowDuplicateCopy", true);
    const auto answer = request_close();
    ASSERT_NO_FATAL_FAILURE(wait_for(answer));

    ASSERT_TRUE(answer->heard->has_value());
    // Kept as the exact text the user was given; the window's message and the later refusals are
    // compared with it.
    const std::string failure = answer->heard->value();
    // Looks for the core's text inside the reason, since the window may put its own words around
    // it.
    EXPECT_NE(failure.find("disk full"), std::string::npos) << failure;
    EXPECT_TRUE(window_open());
    EXPECT_EQ(message(), failure);
    EXPECT_FALSE(window().leaving());
    EXPECT_FALSE(form("clip").locked);
    EXPECT_FALSE(search_read_only());
    // One call, from the write itself. The close reported its failure and did not try again.
    EXPECT_EQ(gate_->count(), 1);

    // A switch has no editor holding the value: the leave does not send it again, and neither
    // another close nor a page switch gets past the recorded failure.
    gate_->fail_with(std::nullopt);
    const auto again = request_close();
    ASSERT_NO_FATAL_FAILURE(wait_for(again));
    EXPECT_EQ(again->heard, leave_refused(failure));
    select("trigger");
    // Lets outstanding work finish first, so a switch that wrongly got through would show in the
    // category below.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(window().active_category, "clip");
    EXPECT_EQ(message(), failure);
    EXPECT_EQ(gate_->count(), 1);

    // Written again (the user turns the switch once more), the window closes.
    write("clip", "AllowDuplicateCopy", true);
    // The repeated write is finished before the close is asked for, so what is tested is that a
    // successful write clears the recorded failure.
    ASSERT_NO_FATAL_FAILURE(settle());
    const auto last = request_close();
    ASSERT_NO_FATAL_FAILURE(wait_for(last));
    EXPECT_EQ(last->heard, kLeaveCompleted);
    EXPECT_FALSE(window_open());
}

TEST_F(SettingsWindowLeaveTest, APageSwitchReplacesAPendingClose) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    ASSERT_NO_FATAL_FAILURE(write_held());
    const auto answer = request_close();
    // The write is still held, so the switch cannot finish either. It takes over the wait, and the
    // close's waiter is refused at once instead of hearing about a window that stays.
    select("trigger");

    ASSERT_NO_FATAL_FAILURE(wait_for(answer));
    EXPECT_EQ(answer->heard, leave_refused("Close cancelled: the settings page changed."));
    EXPECT_EQ(window().active_category, "clip");
    // Still leaving, but now for the switch. The page stays on "clip" until the write is stored.
    EXPECT_TRUE(window().leaving());

    gate_->release();
    ASSERT_TRUE(wait_until([&] { return window().active_category == "trigger"; }))
        << "the page never switched";
    EXPECT_TRUE(window_open());
    // Checked apart from leaving(): were the replaced close still recorded, the window could close
    // once the write is done.
    EXPECT_FALSE(window().closing);
    EXPECT_FALSE(window().leaving());
    EXPECT_FALSE(search_read_only());
    EXPECT_FALSE(form("clip").locked);
}

TEST_F(SettingsWindowLeaveTest, AFolderDialogOpenAtTheCloseIsWaitedForAndItsPathDropped) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    // Replaces the form's fields with a single folder field, so the picker has a known key to work
    // on.
    const Json fields = Json::array(
        {Json{{"key", "PickFolder"}, {"label", "Folder"}, {"inputType", "folder"}, {"value", ""}}});
    with_form("clip", [&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        install_form_fields(f, Json{{"fields", fields}}, true, w, cx);
    });
    host_.desktop.set_environment_variable(kAllowDialogsVariable, "1");
    host_.fakes.surfaces->on_management_window_pick_state = [](const HostState&) {
        return ManagementWindowPickState{true, true, 7, 3};
    };
    // Two promises keep the steps in order: `opened` tells the test that the dialog is up, and
    // dialog_ keeps the dialog up until the test answers it.
    std::promise<void> opened;
    std::future<void> dialog_open = opened.get_future();
    // The future is taken now, in the capture, and a promise gives it out once. share() makes it
    // copyable, so the callback that holds it can be copied too.
    host_.desktop.queue_folder_browser_answer(
        {host_.folder.path().string(), [&, answer = dialog_.get_future().share()] {
             opened.set_value();
             answer.wait();
         }});
    with_form("clip", [](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        pick_settings_path(f, "PickFolder", false, w, cx);
    });
    ASSERT_TRUE(wait_until([&] {
        // A wait of zero seconds asks whether the promise is set without blocking, which leaves
        // wait_until() to do the waiting.
        return dialog_open.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << "the dialog never opened";

    const auto answer = request_close();
    draw();
    EXPECT_TRUE(window_open());
    EXPECT_TRUE(window().leaving());

    // The dialog now returns its path while the leave is waiting. The close then completes, and
    // the count of zero below shows that the path was never sent as a write.
    dialog_.set_value();
    ASSERT_NO_FATAL_FAILURE(wait_for(answer));
    EXPECT_EQ(answer->heard, kLeaveCompleted);
    EXPECT_FALSE(window_open());
    EXPECT_EQ(gate_->count(), 0);
    // The old promise is used up. The destructor sets dialog_ once more, so it needs a fresh one.
    dialog_ = std::promise<void>();
}

// ----- Refusals before anything is committed

struct SearchComposingCase {
    // Becomes the end of the generated test's name, so GoogleTest wants it unique and free of
    // spaces and punctuation.
    const char* name;
    UiLanguageCode language;
    std::string refusal;
};

class SettingsWindowLeaveSearchTest : public SettingsWindowLeaveTest,
                                      public ::testing::WithParamInterface<SearchComposingCase> {};

// Does the steps of open_at() itself, because the window's language has to be chosen when it
// opens.
TEST_P(SettingsWindowLeaveSearchTest, ACloseWhileTheSearchBoxComposesCommitsNothing) {
    SettingsWindowOptions options;
    options.page = "clip";
    options.language = GetParam().language;
    ASSERT_NO_FATAL_FAILURE(open(options));
    gate_form("clip");
    with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>&) {
        auto state = host_.core.state->lock();
        state->management_window = host_window_handle(w);
        // Starts as not shown, unlike in open_at(), so that the last check of this test can see
        // the refused close turn it to true.
        state->input_routing.management_window_visible = false;
    });
    // Taken before the typing. The typed "321" must still be uncommitted after the refusal, so the
    // field has to compare equal to this at the end.
    const Json stored = field_value("clip", "DefaultPasteDelay");
    type_into("clip", "DefaultPasteDelay", "321");
    compose_search("zh");

    const auto answer = request_close();
    ASSERT_NO_FATAL_FAILURE(wait_for(answer));
    EXPECT_EQ(answer->heard, leave_refused(GetParam().refusal));
    EXPECT_EQ(message(), GetParam().refusal);
    EXPECT_TRUE(window_open());
    EXPECT_FALSE(window().leaving());
    EXPECT_FALSE(form("clip").locked);
    // Gives a write that was wrongly started the time to reach the gate before the count is taken
    // as zero.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(gate_->count(), 0);
    EXPECT_EQ(field_value("clip", "DefaultPasteDelay"), stored);
    // The host counts the window that stayed as its shown main surface.
    EXPECT_TRUE(host_.core.state->lock()->input_routing.management_window_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SettingsWindowLeaveSearchTest,
    ::testing::Values(
        SearchComposingCase{"English", UiLanguageCode::English,
                            "Finish composing in the search box before leaving settings."},
        SearchComposingCase{"Chinese", UiLanguageCode::Chinese,
                            "请先完成搜索框的输入法组合，再离开设置。"}),
    [](const ::testing::TestParamInfo<SearchComposingCase>& param) { return param.param.name; });

// What the data page shows, and how a close answers and the page hears of it.
struct DataPageCase {
    const char* name;
    bool composing = false;
    bool folder_open = false;
    std::optional<std::string> message;
    std::string refusal;
    // The values the page was told, in order. Empty means no leave reached it; {true, false} means
    // a leave began and was then taken back.
    std::vector<bool> leave_calls;
};

class SettingsWindowDataPageLeaveTest : public SettingsWindowLeaveTest,
                                        public ::testing::WithParamInterface<DataPageCase> {};

TEST_P(SettingsWindowDataPageLeaveTest, TheDataPageKeepsTheWindowOpen) {
    const DataPageCase& c = GetParam();
    auto page = std::make_shared<FakeDataPage>();
    ASSERT_NO_FATAL_FAILURE(open_at("dataLocation", page));
    // The window and the test share this page object, so what is set here is what the window's
    // guards read at the next close.
    page->composing = c.composing;
    page->folder_open = c.folder_open;
    page->message = c.message;

    const auto answer = request_close();
    ASSERT_NO_FATAL_FAILURE(wait_for(answer));
    EXPECT_EQ(answer->heard, leave_refused(c.refusal));
    EXPECT_EQ(message(), c.refusal);
    EXPECT_TRUE(window_open());
    EXPECT_FALSE(window().leaving());
    // Compared before the second close, which starts a leave of its own.
    EXPECT_EQ(page->leave_calls, c.leave_calls);

    // With the obstacles gone the same window closes. These refusals are judged anew at each
    // close, unlike a failed write, which stays recorded until the value is written again.
    page->composing = false;
    page->folder_open = false;
    page->message.reset();
    const auto last = request_close();
    ASSERT_NO_FATAL_FAILURE(wait_for(last));
    EXPECT_EQ(last->heard, kLeaveCompleted);
    EXPECT_FALSE(window_open());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWindowDataPageLeaveTest,
    ::testing::Values(
        // Refused before the leave starts: the page never hears of it.
        DataPageCase{.name = "PathComposing",
                     .composing = true,
                     .refusal = "Finish composing the data path first."},
        DataPageCase{.name = "FolderChoiceOpen",
                     .folder_open = true,
                     .refusal = "Finish choosing the data folder before leaving."},
        // Its own message fails the leave at its end: its inputs were disabled and are back.
        DataPageCase{.name = "OwnMessage",
                     .message = "Restart to use the new data folder.",
                     .refusal = "Restart to use the new data folder.",
                     .leave_calls = {true, false}}),
    [](const ::testing::TestParamInfo<DataPageCase>& param) { return param.param.name; });

// ----- The focus ring

class SettingsFocusCycleTest : public SettingsWindowLeaveTest {
protected:
    // Calls the window's focus step directly, without a key event, so the tests cover the choice
    // of the next control and not the key binding.
    void tab(bool backwards = false) {
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            cycle_settings_focus(s, backwards, w, cx);
        });
    }
    // The ring as the window should build it now: the search input, then `forms`' controls.
    std::vector<uikit::FocusHandle> ring(const std::vector<std::string>& forms) {
        // The controls come from the forms' own collector, so the expected ring follows the fields
        // a form has. The order of `forms` matters: it is the order in the ring.
        std::vector<uikit::FocusHandle> handles{app().read(window().search_input).focus_handle};
        for (const std::string& id : forms) {
            const auto own = collect_editor_focus_handles(form(id), app());
            handles.insert(handles.end(), own.begin(), own.end());
        }
        return handles;
    }
    bool focused(const uikit::FocusHandle& handle) {
        return with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>&) {
            return w.is_focused(handle);
        });
    }
    void focus(const uikit::FocusHandle& handle) {
        with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>&) {
            w.focus(handle);
        });
    }
};

TEST_F(SettingsFocusCycleTest, ShiftTabFromTheSearchBoxGoesToTheLastControlAndTabWrapsBack) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto handles = ring({"clip"});
    // With three or more handles the first, the second and the last are different controls, so the
    // three checks below cannot pass on the same one.
    ASSERT_GT(handles.size(), 2U);
    focus_search();

    // With n handles the focus goes from 0 back to n - 1, then forward over the end to 0, then to
    // 1.
    tab(true);
    EXPECT_TRUE(focused(handles.back()));
    tab();
    EXPECT_TRUE(focused(handles.front()));
    tab();
    EXPECT_TRUE(focused(handles[1]));
}

TEST_F(SettingsFocusCycleTest, FromOutsideTheRingTabTakesTheSearchBoxAndShiftTabTheLastControl) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto handles = ring({"clip"});
    // A real handle that belongs to no control of the ring, unlike the case where nothing is
    // focused at all.
    const uikit::FocusHandle elsewhere(app());
    struct Case {
        std::optional<uikit::FocusHandle> start;  // none: nothing focused
        bool backwards;
        uikit::FocusHandle expected;
    };
    for (const Case& c :
         {Case{std::nullopt, false, handles.front()}, Case{std::nullopt, true, handles.back()},
          Case{elsewhere, false, handles.front()}, Case{elsewhere, true, handles.back()}}) {
        // The start is set for each case, because the case before it left the focus inside the
        // ring.
        with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>&) {
            if (c.start)
                w.focus(*c.start);
            else
                w.blur();
        });
        tab(c.backwards);
        EXPECT_TRUE(focused(c.expected))
            << (c.start ? "elsewhere" : "nothing") << (c.backwards ? ", Shift+Tab" : ", Tab");
    }
}

TEST_F(SettingsFocusCycleTest, TheGlobalPageRingsTheGlobalFormThenTheSystemForm) {
    ASSERT_NO_FATAL_FAILURE(open_at("global"));
    // The global page needs a second form here; the fields below are installed into it.
    ASSERT_TRUE(form_entity("homeGlobal").has_value());
    // The System form's own fields take no focus (switches and chips); a text field makes its
    // place in the ring visible.
    const Json fields = Json::array(
        {Json{{"key", "SystemNote"}, {"label", "Note"}, {"inputType", "text"}, {"value", ""}}});
    with_form("homeGlobal",
              [&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
                  install_form_fields(f, Json{{"fields", fields}}, true, w, cx);
              });
    draw();
    const auto handles = ring({"global", "homeGlobal"});
    // Exactly one handle more than with the global form alone: the note field is the System form's
    // single stop, and so the last of the ring.
    ASSERT_EQ(handles.size(), ring({"global"}).size() + 1);
    focus_search();
    // The remainder makes the last step wrap. With 5 handles the steps land on 1, 2, 3, 4 and then
    // 5 % 5 = 0, the search box.
    for (std::size_t i = 1; i <= handles.size(); ++i) {
        tab();
        EXPECT_TRUE(focused(handles[i % handles.size()])) << "step " << i;
    }
    // One step back from the search box must reach the last stop, which places the System form
    // after the global one.
    tab(true);
    EXPECT_TRUE(focused(form("homeGlobal").text_inputs.at("SystemNote").read(app()).focus_handle));
}

TEST_F(SettingsFocusCycleTest, OnTheDataPageTheRingEndsWithItsPathInput) {
    auto page = std::make_shared<FakeDataPage>();
    ASSERT_NO_FATAL_FAILURE(open_at("dataLocation", page));
    focus_search();
    // Going backwards from the search box shows the end of the ring without knowing what lies
    // between.
    tab(true);
    EXPECT_TRUE(focused(page->path_input_focus(app())));
    tab();
    EXPECT_TRUE(focused(app().read(window().search_input).focus_handle));
}

TEST_F(SettingsFocusCycleTest, NothingMovesWhileAColourPopupIsOpenOrAnInputComposes) {
    ASSERT_NO_FATAL_FAILURE(open_at("global"));
    const auto search = app().read(window().search_input).focus_handle;
    const auto colour_input = form("global").text_inputs.at("WindowBackgroundColor");
    const auto compose_in = [&](const uikit::Entity<widgets::SearchInput>& input) {
        with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            cx.app().update(
                input, [&](widgets::SearchInput& edit, uikit::Context<widgets::SearchInput>& icx) {
                    edit.ime_replace_and_mark(std::nullopt, "zh", std::nullopt, w, icx);
                });
        });
    };
    // Setting the text drops the composition, so one obstacle is gone before the next is tried.
    const auto end_composing = [&](const uikit::Entity<widgets::SearchInput>& input) {
        app().update(input,
                     [](widgets::SearchInput& edit, uikit::Context<widgets::SearchInput>& icx) {
                         widgets::set_input_text(edit, "", icx);
                     });
    };

    with_form("global", [](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        open_settings_color_popup(f, "WindowBackgroundColor", w, cx);
    });
    ASSERT_TRUE(form("global").color_popup.has_value()) << "the colour popup did not open";
    focus_search();
    tab();
    EXPECT_TRUE(focused(search)) << "colour popup open";
    with_form("global", [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        // Closed directly, so that the popup cannot be what blocks the two cases that follow.
        f.color_popup.reset();
    });

    focus_search();
    compose_in(window().search_input);
    tab();
    EXPECT_TRUE(focused(search)) << "search box composing";
    end_composing(window().search_input);

    focus_search();
    // The composing input is not the focused one: the search box has the focus. The guard
    // therefore has to look at the form's inputs and not just at the control that has the focus.
    compose_in(colour_input);
    tab();
    EXPECT_TRUE(focused(search)) << "form input composing";
    end_composing(colour_input);

    // With nothing in the way the same press moves on.
    tab();
    EXPECT_FALSE(focused(search));
}

TEST_F(SettingsFocusCycleTest, NothingMovesWhileALeaveWaits) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto handles = ring({"clip"});
    focus_search();
    // The focus is set before the leave starts, and the held write then keeps the page switch
    // waiting while Tab is pressed.
    ASSERT_NO_FATAL_FAILURE(write_held());
    select("trigger");
    ASSERT_TRUE(window().leaving());
    tab();
    // The first handle of the ring is the search box, where the focus was put before the leave.
    EXPECT_TRUE(focused(handles.front()));
}

// ----- The probe snapshot

class SettingsProbeTest : public SettingsWindowLeaveTest {
protected:
    // Built anew from the window's present state at each call, so a test takes another one after
    // each change.
    Json snapshot() { return settings_probe_snapshot(window(), app()); }
};

TEST_F(SettingsProbeTest, WithoutASearchTheMembersComeInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const Json probe = snapshot();
    std::vector<std::string> keys;
    // Collects the keys in the order the object gives them. The comparison is with a sequence, so
    // it depends on Json keeping insertion order; sorted by name, "cachedForms" would come second.
    for (auto member = probe.begin(); member != probe.end(); ++member)
        keys.push_back(member.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "activeCategory", "query", "inputQuery", "scope", "schemaLoading",
                  "schemaComplete", "schemaErrors", "cachedForms", "dataPageRetained",
                  "dataPageBusy", "dataPageComposing", "matchCount", "matches", "pendingWrites",
                  "searchComposing", "leaving", "closed", "canUndo", "message"}));
    EXPECT_EQ(probe["activeCategory"], "clip");
    EXPECT_EQ(probe["query"], "");
    EXPECT_EQ(probe["inputQuery"], search_text());
    EXPECT_TRUE(probe["scope"].is_null());
    EXPECT_EQ(probe["cachedForms"], window().forms.size());
    EXPECT_EQ(probe["dataPageRetained"], false);
    EXPECT_EQ(probe["matchCount"], 0);
    EXPECT_EQ(probe["matches"], Json::array());
    EXPECT_EQ(probe["leaving"], false);
    EXPECT_EQ(probe["closed"], false);
    EXPECT_TRUE(probe["message"].is_null());
}

TEST_F(SettingsProbeTest, MatchesAreCountedWithTheirKeysInByteOrder) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    with_window([](SettingsWindow& s, uikit::Window&, uikit::Context<SettingsWindow>&) {
        // Puts the matches in place directly, without running a search. The keys are given out of
        // order on purpose, so the sorting is visible.
        s.matches = {SearchMatch{"clip", "Clipboard", {"b", "B", "a"}},
                     SearchMatch{"trigger", "Hotkeys", {"Hotkey"}}};
        s.message = "Saved elsewhere.";
    });
    const Json probe = snapshot();
    // Counts fields, not forms: three keys for "clip" and one for "trigger" make 4.
    EXPECT_EQ(probe["matchCount"], 4);
    // Comparing the dumped text also fixes the order of members and keys. Upper-case letters have
    // lower byte values than lower-case ones, so "b", "B", "a" comes out as "B", "a", "b".
    EXPECT_EQ(probe["matches"].dump(),
              R"([{"configId":"clip","label":"Clipboard","fieldKeys":["B","a","b"]},)"
              R"({"configId":"trigger","label":"Hotkeys","fieldKeys":["Hotkey"]}])");
    EXPECT_EQ(probe["message"], "Saved elsewhere.");
}

TEST_F(SettingsProbeTest, APageSwitchWaitingForWritesIsLeavingWithNothingToUndo) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    ASSERT_NO_FATAL_FAILURE(write_held());
    // The held write keeps the switch pending, so the snapshot below is taken in the middle of a
    // leave, with the old category still active.
    select("trigger");
    const Json probe = snapshot();
    EXPECT_EQ(probe["leaving"], true);
    EXPECT_EQ(probe["pendingWrites"], true);
    EXPECT_EQ(probe["canUndo"], false);
    EXPECT_EQ(probe["activeCategory"], "clip");
}

TEST_F(SettingsProbeTest, TheDataPageReportsItsCompositionAndItsOperations) {
    auto page = std::make_shared<FakeDataPage>();
    ASSERT_NO_FATAL_FAILURE(open_at("dataLocation", page));
    Json probe = snapshot();
    EXPECT_EQ(probe["dataPageRetained"], true);
    EXPECT_EQ(probe["dataPageBusy"], false);
    EXPECT_EQ(probe["canUndo"], false);

    page->composing = true;
    probe = snapshot();
    // Composing alone makes the page busy, though no operation runs.
    EXPECT_EQ(probe["dataPageBusy"], true);
    EXPECT_EQ(probe["dataPageComposing"], true);

    // Cleared first, so that the busy state below can come from the running operation alone.
    page->composing = false;
    page->operation_running = true;
    probe = snapshot();
    EXPECT_EQ(probe["dataPageBusy"], true);
    EXPECT_EQ(probe["dataPageComposing"], false);
    // No form has written anything here: an operation of the data page counts as a pending write
    // by itself.
    EXPECT_EQ(probe["pendingWrites"], true);
}

}  // namespace
}  // namespace qm
