// The field writes of a settings form on a real host, with the core call wrapped so that a test
// can see every request, fail chosen ones, hold one back or add a message to a reply: writes go
// out once each and in order, a failure keeps the user's value and is retried by the same edit,
// a reload turns late replies into registry updates only, waiters hear the failures, a reply
// never brings back a value the user changed since, and a written UI language is taken by the
// process.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_handle.h"
#include "core/host/service/recent_colors.h"
#include "core/util/text.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

using settings_test::FormWindowFixture;
using settings_test::FormWindowOptions;

// The requests the core received, shared with the background executor.
struct WriteQueueCalls {
    // Guards `requests` and `released`, which the test thread and the executor's thread both
    // touch. The tests set `failing`, `held` and `extra_message` before the first write they
    // concern, so a call finds them in place.
    std::mutex mutex;
    // Signalled on two events: a request has been recorded, and the held call may go on. Waiters
    // therefore need a predicate that tells which one they mean.
    std::condition_variable changed;
    // A request is recorded before it is decided whether the call fails, so failed and held calls
    // count too. Call n is at index n - 1.
    std::vector<Json> requests;
    // Calls (counted from 1) that fail with "disk full".
    std::set<int> failing;
    // The call that waits for `release` before it runs.
    int held = 0;
    // Nothing sets this back to false, so one object can hold back one call. A release that comes
    // before the held call arrives lets that call pass without waiting.
    bool released = false;
    // Added to every successful reply's messages.
    std::optional<Json> extra_message;

    std::size_t count() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
    // The first key of each request's values, in the order of arrival. It needs a non-empty
    // "values" object in every request, and a request with several fields would show just one of
    // them.
    std::vector<std::string> keys() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const Json& request : requests)
            out.push_back(request["values"].begin().key());
        return out;
    }
    // The flag changes under the mutex, so a waiter cannot test it, miss the notification and then
    // sleep for good. The notification follows the unlock, so the woken thread does not run
    // straight into a lock still held here.
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// A wait answered with no failure (as against one whose sender went without an answer).
const std::optional<std::optional<std::string>> kAnsweredWithoutFailure{std::in_place,
                                                                        std::nullopt};

// Tests open a form whose write queue calls the core through a recording wrapper, edit fields
// through the form's own functions, let the loop settle, and then compare four places: the
// requests sent, the form's value, the input's text and the core's stored value. `open_form` has
// to come first, since `calls_` is null until then.
class WriteQueueTest : public FormWindowFixture {
protected:
    void open_form(std::string config_id) {
        test::set_default_data_root(host_.core, host_.folder / "default");
        FormWindowOptions options;
        options.config_id = std::move(config_id);
        ASSERT_NO_FATAL_FAILURE(open(options));
        // A fresh record for each opened form: call numbers start at 1 again and nothing is held
        // or failing, even when one test opens two forms.
        calls_ = std::make_shared<WriteQueueCalls>();
        // The wrapper goes in after the form is open, so `requests` holds what was sent from here
        // on. It keeps its own shared pointer to the record, which stays alive for a running call
        // even if `calls_` is replaced.
        form_->read(*app_).write_queue->update_call =
            [calls = calls_](const SettingsHost& host,
                             const Json& request) -> Expected<Json, std::string> {
            int number = 0;
            {
                // A unique_lock, because the wait below has to give the mutex up. Recording and
                // numbering happen under one lock, so a number always matches its request's index.
                std::unique_lock lock(calls->mutex);
                calls->requests.push_back(request);
                number = static_cast<int>(calls->requests.size());
                calls->changed.notify_all();
                // Calls count from 1, so the default `held` of 0 matches none. The wait frees the
                // mutex, and `count` and `keys` go on working while the call is held.
                if (number == calls->held)
                    calls->changed.wait(lock, [&] { return calls->released; });
                // Checked after the hold, so a call that is both held and failing reports its
                // failure once it is released. It returns before the core is reached, and the
                // stored value stays as it was.
                if (calls->failing.contains(number))
                    return std::unexpected(std::string("disk full"));
            }
            // The real update runs with the mutex free, so the test can poll the record meanwhile.
            Expected<Json, std::string> reply = core_settings_form_update(host, request);
            // The core has already carried out the update here. An added message of level "error"
            // thus makes a reply that succeeded as a call but still reports a problem.
            if (reply && calls->extra_message)
                (*reply)["messages"].push_back(*calls->extra_message);
            return reply;
        };
    }

    // Returns without waiting for the core's answer. A test that looks at the result calls
    // `settle` first, and one that looks at a call in flight waits for `count`.
    void write(const std::string& key, Json value) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            update_settings_field_value(f, key, std::move(value), w, cx);
        });
    }
    // Takes the number path, which can decide to send nothing: for a number the form already holds
    // whose last write did not fail, for an input that is composing, and for a locked form.
    void set_number(const std::string& key, Json value) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            set_number_field_value(f, key, value, w, cx);
        });
    }
    // The form keeps its own reference, so a lock taken through this temporary pointer stays valid
    // for as long as the form keeps the queue.
    std::shared_ptr<SettingsWriteQueue> queue() { return form().write_queue; }
    // Commits what the field's editor holds now, so text has to be typed before the call.
    // Validation notices are on the form when this returns; a write still needs `settle`.
    void commit(const std::string& key) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            commit_field_editor(f, key, w, cx);
        });
    }
    // Waits for a one-shot failure summary.
    std::optional<std::optional<std::string>> answer_of(SettingsWriteWait wait) {
        // Three outcomes: an empty outer optional means that the sender went away unanswered, an
        // empty inner one that nothing failed, and a text is the failure.
        std::optional<std::optional<std::string>> answer;
        // A flag of its own, because an empty `answer` is also a valid result and cannot tell that
        // the wait has ended.
        bool done = false;
        // The task writes to this function's locals by reference, so the loop below has to run
        // until it is done. The wait is one-shot and is moved into the task.
        app_->spawn([&, wait = std::move(wait)](uikit::AsyncApp&) mutable -> uikit::Task<void> {
                answer = co_await wait;
                done = true;
            })
            .detach();
        EXPECT_TRUE(wait_until([&] { return done; }));
        return answer;
    }

    // Tests read `requests` directly, without the mutex, after `settle`; while a call may be in
    // flight they use `count`.
    std::shared_ptr<WriteQueueCalls> calls_;
};

// Three writes become calls 1, 2 and 3. The second fails, the third still goes out, and the retry
// is call 4.
TEST_F(WriteQueueTest, TheSecondOfThreeFailsAndIsRetriedByTheSameEdit) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // Failures are chosen by call number, not by field, so the retry of the same field as call 4
    // succeeds.
    calls_->failing = {2};
    // Idle, the queue answers at once: nothing failed.
    EXPECT_EQ(answer_of(wait_for_settings_writes(*app_, queue())), kAnsweredWithoutFailure);
    write("AllowDuplicateCopy", true);
    set_number("DefaultPasteDelay", 300);
    write("IgnoreWhiteSpace", true);
    // Both waits are taken while the writes are outstanding. One covers this queue, the other
    // every queue of the app, and both keep their answer until it is read after `settle`.
    SettingsWriteWait one = wait_for_settings_writes(*app_, queue());
    SettingsWriteWait all = wait_for_all_settings_writes(*app_);
    settle();

    EXPECT_EQ(calls_->keys(), (std::vector<std::string>{"AllowDuplicateCopy", "DefaultPasteDelay",
                                                        "IgnoreWhiteSpace"}));
    // A request carries the form's id and the one changed field, not the whole form.
    EXPECT_EQ(calls_->requests[1],
              (Json{{"configId", "clip"}, {"values", {{"DefaultPasteDelay", 300}}}}));
    // The failed field keeps what the user chose; the others are stored.
    EXPECT_EQ(form().failed_keys, std::set<std::string>{"DefaultPasteDelay"});
    EXPECT_EQ(form().status, FormStatus::save_failed("disk full"));
    EXPECT_EQ(field_value("DefaultPasteDelay"), Json(300));
    EXPECT_EQ(input_text("DefaultPasteDelay"), "300");
    EXPECT_EQ(stored_value("AllowDuplicateCopy"), Json(true));
    EXPECT_EQ(stored_value("IgnoreWhiteSpace"), Json(true));
    // The form and the core differ on purpose here: the form shows 300 while the core still has
    // its old number.
    EXPECT_NE(stored_value("DefaultPasteDelay"), Json(300));
    EXPECT_EQ(answer_of(std::move(one)), std::optional<std::optional<std::string>>("disk full"));
    EXPECT_EQ(answer_of(std::move(all)), std::optional<std::optional<std::string>>("disk full"));

    // The same number again is sent again, and its success clears the failure.
    set_number("DefaultPasteDelay", 300);
    settle();
    EXPECT_EQ(calls_->count(), 4u);
    EXPECT_TRUE(form().failed_keys.empty());
    EXPECT_EQ(form().status, FormStatus::empty());
    EXPECT_EQ(stored_value("DefaultPasteDelay"), Json(300));
    // The successful retry also clears the queue's failure, so a later waiter no longer hears
    // "disk full".
    EXPECT_EQ(answer_of(wait_for_settings_writes(*app_, queue())), kAnsweredWithoutFailure);
    // An unchanged number is not sent at all.
    set_number("DefaultPasteDelay", 300);
    settle();
    EXPECT_EQ(calls_->count(), 4u);
}

// Call 1 is held and call 2 fails. Waiters that join during call 1 must hear the failure of call
// 2, which shows that they are answered at the end of the queue and not after the write they
// joined on.
TEST_F(WriteQueueTest, WaitersHearTheQueueOnlyOnceItRanEmpty) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    calls_->held = 1;
    calls_->failing = {2};
    write("AllowDuplicateCopy", true);
    // The queue has to be busy before anyone waits, since an idle queue answers at once.
    ASSERT_TRUE(wait_until([&] { return calls_->count() == 1; }));
    std::vector<std::optional<std::optional<std::string>>> answers;
    std::vector<std::size_t> calls_when_answered;
    const auto park = [&] {
        // The wait is created in the capture, so it is taken at the time of `park` and not when
        // the task first runs. That puts both waiters ahead of the next write.
        app_->spawn([&, wait = wait_for_settings_writes(*app_, queue())](
                        uikit::AsyncApp&) mutable -> uikit::Task<void> {
                answers.push_back(co_await wait);
                // The number of calls at the moment of the answer. A 1 here would mean that a
                // waiter was answered between the two writes.
                calls_when_answered.push_back(calls_->count());
            })
            .detach();
    };
    park();
    park();
    // A write queued after the waiters is still waited for.
    write("IgnoreWhiteSpace", true);
    calls_->release();
    ASSERT_TRUE(wait_until([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0], std::optional<std::optional<std::string>>("disk full"));
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(calls_when_answered, (std::vector<std::size_t>{2, 2}));
}

TEST_F(WriteQueueTest, TheQuitsWaitCountsAVanishedDrainAsAFailure) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    {
        // A drain that went away with its waiters: they are dropped unanswered.
        std::lock_guard lock(queue()->lock);
        // No worker exists; the flag alone makes the queue look busy, so a wait parks on it
        // instead of being answered at once.
        queue()->running = true;
    }
    SettingsWriteWait all = wait_for_all_settings_writes(*app_);
    // The waiter has to be registered before the list is cleared, otherwise there would be nothing
    // to drop.
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(queue()->lock);
        return !queue()->waiters.empty();
    }));
    {
        std::lock_guard lock(queue()->lock);
        // Destroying the waiters drops their senders unanswered, and the wait for all queues has
        // to turn that into a failure text instead of a success.
        queue()->waiters.clear();
        // The queue counts as idle again, as no worker will ever clear the flag.
        queue()->running = false;
    }
    EXPECT_EQ(answer_of(std::move(all)),
              std::optional<std::optional<std::string>>("Settings write worker is unavailable."));
}

TEST_F(WriteQueueTest, AFailedChoiceIsSentAgainByPickingTheSameOption) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    calls_->failing = {1};
    const Json* field = find_form_field(form(), "DismissBehavior");
    ASSERT_NE(field, nullptr);
    const std::string current = field->at("value").get<std::string>();
    std::string other;
    // Takes the last option that differs from the current one; which option it is does not matter.
    for (const Json& item : field->at("selectionItems")) {
        if (item.at("key") != current)
            other = item.at("key").get<std::string>();
    }
    ASSERT_FALSE(other.empty());
    // Follows a user's pick: first the question whether the pick writes at all, then the write.
    // After the failed call the form already holds the picked value, so `failed_keys` is what
    // makes the same pick count as a write again.
    const auto pick = [&](const std::string& key) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            if (choice_pick_writes(key, *find_form_field(f, "DismissBehavior"), f.failed_keys))
                update_field_value_unless_locked(f, "DismissBehavior", Json(key), w, cx);
        });
    };
    pick(other);
    settle();
    EXPECT_EQ(field_value("DismissBehavior"), Json(other));
    EXPECT_EQ(form().failed_keys.count("DismissBehavior"), 1u);
    pick(other);
    settle();
    EXPECT_EQ(calls_->count(), 2u);
    EXPECT_EQ(calls_->requests[1]["values"]["DismissBehavior"], Json(other));
    // The core stores the option in its own letter case; the form shows what it stored.
    EXPECT_EQ(ascii_lower(stored_value("DismissBehavior").get<std::string>()), other);
    EXPECT_EQ(field_value("DismissBehavior"), stored_value("DismissBehavior"));
    EXPECT_TRUE(form().failed_keys.empty());
}

// Call 1 is both held and failing, so its failure arrives after the form has been loaded anew.
TEST_F(WriteQueueTest, AReloadTurnsALateFailureIntoTheSummaryOnly) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    calls_->failing = {1};
    calls_->held = 1;
    write("AllowDuplicateCopy", true);
    ASSERT_TRUE(wait_until([&] { return calls_->count() == 1; }));
    // Starts as a failure, so the check below also catches a callback that never ran.
    Expected<void, std::string> reloaded = std::unexpected(std::string("not run"));
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        reloaded = load_settings_form(f, "clip", w, cx);
    });
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    calls_->release();
    settle();
    // The failure belongs to an edit made before the reload, so it marks neither a field nor the
    // status of the reloaded form. The queue still reports it to waiters and to
    // `outstanding_write_failure`.
    EXPECT_TRUE(form().failed_keys.empty());
    EXPECT_NE(form().status.kind, FormStatusKind::SaveFailed);
    EXPECT_EQ(answer_of(wait_for_settings_writes(*app_, queue())),
              std::optional<std::optional<std::string>>("disk full"));
    with_form([&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        EXPECT_EQ(outstanding_write_failure(f), std::optional<std::string>("disk full"));
    });
}

TEST_F(WriteQueueTest, TwoQuickChangesOfOneFieldKeepTheLaterValue) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // Holding call 2 leaves a moment in which the reply for 100 is in but 200 is not stored yet. A
    // reply applied blindly would put 100 back into the field there.
    calls_->held = 2;
    set_number("DefaultPasteDelay", 100);
    set_number("DefaultPasteDelay", 200);
    // The second call waits: the first reply has been applied by now.
    ASSERT_TRUE(wait_until([&] { return calls_->count() == 2; }));
    EXPECT_EQ(field_value("DefaultPasteDelay"), Json(200));
    EXPECT_EQ(input_text("DefaultPasteDelay"), "200");
    calls_->release();
    settle();
    std::vector<Json> sent;
    for (const Json& request : calls_->requests)
        sent.push_back(request["values"]["DefaultPasteDelay"]);
    // Quick changes are not merged: both values go out, in the order of the edits, so 200 is the
    // last one stored.
    EXPECT_EQ(sent, (std::vector<Json>{100, 200}));
    EXPECT_EQ(field_value("DefaultPasteDelay"), Json(200));
    EXPECT_EQ(stored_value("DefaultPasteDelay"), Json(200));
}

TEST_F(WriteQueueTest, RecentColoursAreRecordedInTheOrderOfTheirCommits) {
    ASSERT_NO_FATAL_FAILURE(open_form("panel"));
    const std::shared_ptr<RecentColorQueue> recent = recent_color_queue(*app_);
    // The first colour is held until the second has been committed.
    const auto gate = std::make_shared<WriteQueueCalls>();
    // `exchange(false)` returns true for the first recording alone, so later ones pass the gate.
    // It is shared because the function that captures it must be copyable and an atomic is not.
    const auto first = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard lock(recent->lock);
        // The capture copies the old function before the assignment replaces it, so `real` is the
        // original recorder and not this wrapper.
        recent->record = [gate, first, real = recent->record](const SettingsHost& host,
                                                              const std::string& color) {
            if (first->exchange(false)) {
                std::unique_lock held(gate->mutex);
                gate->requests.push_back(Json(color));
                gate->changed.notify_all();
                gate->changed.wait(held, [&] { return gate->released; });
            }
            real(host, color);
        };
    }
    record_recent_color_task(*app_, core_settings_host(host_.core), "#FF112233");
    {
        std::unique_lock lock(gate->mutex);
        // Blocks the test thread without running the loop, so the recording must happen on another
        // thread. Afterwards the first colour is known to be inside the recorder.
        gate->changed.wait(lock, [&] { return !gate->requests.empty(); });
    }
    record_recent_color_task(*app_, core_settings_host(host_.core), "#FF445566");
    gate->release();

    // A missing colour gives the list's size, hence the comparison with `std::ssize` below.
    const auto position = [&](const std::vector<std::string>& colors, std::string_view color) {
        return std::find(colors.begin(), colors.end(), color) - colors.begin();
    };
    std::vector<std::string> colors;
    ASSERT_TRUE(wait_until([&] {
        colors = get_recent_colors(host_.core);
        std::lock_guard lock(recent->lock);
        return !recent->running && position(colors, "#FF112233") < std::ssize(colors) &&
               position(colors, "#FF445566") < std::ssize(colors);
    }));
    // The newest colour comes first. If the second commit had overtaken the held one, #FF112233
    // would be at the front.
    EXPECT_EQ(colors.front(), "#FF445566");
    EXPECT_LT(position(colors, "#FF445566"), position(colors, "#FF112233"));
}

TEST_F(WriteQueueTest, AWarningOfTheReplyIsANoticeAndTheValueStays) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    calls_->extra_message = Json{{"level", "warning"}, {"text", "Ctrl+Alt+D is taken."}};
    write("AllowDuplicateCopy", true);
    settle();
    EXPECT_EQ(form().status, FormStatus::form_notice(true, "Ctrl+Alt+D is taken."));
    EXPECT_TRUE(form().failed_keys.empty());
    EXPECT_EQ(field_value("AllowDuplicateCopy"), Json(true));
    EXPECT_EQ(stored_value("AllowDuplicateCopy"), Json(true));
}

// The call itself succeeds, yet the message's level makes it a failure: the field is marked for a
// retry and keeps the user's value, unlike with a warning.
TEST_F(WriteQueueTest, AnErrorMessageOfTheReplyIsAFailure) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    calls_->extra_message = Json{{"level", "error"}, {"text", "not applied"}};
    write("AllowDuplicateCopy", true);
    settle();
    EXPECT_EQ(form().status, FormStatus::save_failed("not applied"));
    EXPECT_EQ(form().failed_keys.count("AllowDuplicateCopy"), 1u);
    EXPECT_EQ(field_value("AllowDuplicateCopy"), Json(true));
}

// Covers a colour, texts that are no number, numbers out of range, rounding, and a number that is
// stored already.
TEST_F(WriteQueueTest, CommittedInputsValidateBeforeAnythingIsSent) {
    ASSERT_NO_FATAL_FAILURE(open_form("global"));
    // A colour is stored in its canonical form and the input shows it.
    type_into("WindowBackgroundColor", "  #a1b2c3 ");
    commit("WindowBackgroundColor");
    settle();
    EXPECT_EQ(field_value("WindowBackgroundColor"), Json("#FFA1B2C3"));
    EXPECT_EQ(input_text("WindowBackgroundColor"), "#FFA1B2C3");
    EXPECT_EQ(stored_value("WindowBackgroundColor"), Json("#FFA1B2C3"));
    // Text that is no colour is kept as typed.
    type_into("WindowBackgroundColor", "red");
    commit("WindowBackgroundColor");
    settle();
    EXPECT_EQ(calls_->requests.back()["values"]["WindowBackgroundColor"], Json("red"));

    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // In turn: beyond the range of a double, not a number, a number with text after it, and
    // nothing at all. The input keeps the text so that the user can correct it.
    for (const std::string bad : {"1e400", "nan", "12 apples", ""}) {
        type_into("DefaultPasteDelay", bad);
        commit("DefaultPasteDelay");
        EXPECT_EQ(form().status,
                  FormStatus::input_notice(true, "Delay before paste: Enter a valid number."))
            << bad;
        EXPECT_EQ(input_text("DefaultPasteDelay"), bad);
    }
    // A number outside the field's bounds is refused with them and sends nothing.
    for (const std::string outside : {" 5000 ", "-1", "1000000000", "4294967301"}) {
        type_into("DefaultPasteDelay", outside);
        commit("DefaultPasteDelay");
        settle();
        EXPECT_EQ(calls_->count(), 0u) << outside;
        EXPECT_EQ(form().status,
                  FormStatus::input_notice(true, "Delay before paste must be between 0 and 2000."))
            << outside;
        EXPECT_EQ(field_value("DefaultPasteDelay"), Json(0)) << outside;
        EXPECT_EQ(input_text("DefaultPasteDelay"), outside);
    }
    // 1999.6 rounds to 2000, which is the upper bound itself and is allowed.
    type_into("DefaultPasteDelay", " 1999.6 ");
    commit("DefaultPasteDelay");
    settle();
    EXPECT_EQ(calls_->count(), 1u);
    EXPECT_EQ(field_value("DefaultPasteDelay"), Json(2000));  // rounded as the field stores it
    EXPECT_EQ(input_text("DefaultPasteDelay"), "2000");
    // A number that is stored already writes nothing, and the input still shows the stored one.
    type_into("DefaultPasteDelay", "2000.0");
    commit("DefaultPasteDelay");
    settle();
    EXPECT_EQ(calls_->count(), 1u);
    EXPECT_EQ(input_text("DefaultPasteDelay"), "2000");
}

TEST_F(WriteQueueTest, AComposingInputCommitsNothing) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    const auto input = form().text_inputs.at("DefaultPasteDelay");
    (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
        // Marks "12" as provisional input-method text, which leaves the input composing: the text
        // is shown but not final.
        app.update(input,
                   [&](widgets::SearchInput& edit, uikit::Context<widgets::SearchInput>& icx) {
                       edit.ime_replace_and_mark(std::nullopt, "12", std::nullopt, w, icx);
                   });
    });
    ASSERT_TRUE(input.read(*app_).composing());
    commit("DefaultPasteDelay");
    EXPECT_EQ(form().status,
              FormStatus::input_notice(true, "Finish composing text before saving or leaving."));
    // Setting the number directly is refused as well, so a composition in progress is not
    // overwritten.
    set_number("DefaultPasteDelay", 700);
    settle();
    EXPECT_EQ(calls_->count(), 0u);
    EXPECT_NE(field_value("DefaultPasteDelay"), Json(700));
}

TEST_F(WriteQueueTest, ALockedFormDropsRecorderAndChoiceValuesAndNumbers) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        // Locked in the same update as the edits, so neither edit can run before the lock.
        f.locked = true;
        update_field_value_unless_locked(f, "AllowDuplicateCopy", true, w, cx);
        set_number_field_value(f, "DefaultPasteDelay", Json(650), w, cx);
    });
    settle();
    EXPECT_EQ(calls_->count(), 0u);
    EXPECT_NE(field_value("AllowDuplicateCopy"), Json(true));
}

TEST_F(WriteQueueTest, AWrittenUiLanguageIsTakenByTheProcessAndRelabelsTheForm) {
    test::ScopedUiLanguage language(UiLanguageCode::English);
    ASSERT_NO_FATAL_FAILURE(open_form("global"));
    // The form's number for its language: 2 with English and 1 with Chinese, as the checks after
    // each write show.
    ASSERT_EQ(form().language, 2);
    ASSERT_EQ(find_form_field(form(), "UiLanguage")->at("label"), Json("Interface language"));
    // A successful write has to reach three places: the process's setting, its resolved language
    // and the form's labels.
    write("UiLanguage", "zh-CN");
    settle();
    EXPECT_EQ(process_ui_language(), UiLanguageCode::Chinese);
    EXPECT_EQ(process_resolved_ui_language(), UiLanguageCode::Chinese);
    EXPECT_EQ(form().language, 1);
    EXPECT_EQ(find_form_field(form(), "UiLanguage")->at("label"), Json("界面语言"));
    EXPECT_EQ(field_value("UiLanguage"), Json("zh-CN"));
    write("UiLanguage", "en");
    settle();
    EXPECT_EQ(process_resolved_ui_language(), UiLanguageCode::English);
    EXPECT_EQ(form().language, 2);
}

TEST_F(WriteQueueTest, AFailedUiLanguageWriteLeavesTheProcessLanguage) {
    test::ScopedUiLanguage language(UiLanguageCode::English);
    ASSERT_NO_FATAL_FAILURE(open_form("global"));
    calls_->failing = {1};
    write("UiLanguage", "zh-CN");
    settle();
    // The process follows a stored language, not a chosen one, so form and process differ here:
    // the field keeps "zh-CN" for a retry while the labels stay English.
    EXPECT_EQ(process_resolved_ui_language(), UiLanguageCode::English);
    EXPECT_EQ(form().language, 2);
    EXPECT_EQ(field_value("UiLanguage"), Json("zh-CN"));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Each test starts with the three rows /a, /b and /c of a stored path list and compares the number
// of calls with the one reached in the setup.
class PathListMoveTest : public WriteQueueTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_form("menu_file"));
        write("Files", "/a\n/b\n/c");
        settle();
        // The rows follow a rebuild of the stored value.
        Expected<void, std::string> loaded = std::unexpected(std::string("not run"));
        // A written value does not by itself rebuild the rows, so the form is loaded again to get
        // one row per line.
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            loaded = load_settings_form(f, "menu_file", w, cx);
        });
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        ASSERT_EQ(form().path_list_rows.at("Files").size(), 3u);
        // The setup's own write is in the record too, so tests count from here and not from zero.
        sent_before_ = calls_->count();
    }
    uikit::EntityId row(std::size_t index) {
        return form().path_list_rows.at("Files").at(index).input.id();
    }
    // `before` tells on which side of the target the row lands. Both ids are read first, because
    // an index names another row once the order has changed.
    void move(std::size_t moved, std::size_t target, bool before) {
        const uikit::EntityId moved_id = row(moved);
        const uikit::EntityId target_id = row(target);
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            move_path_list_row(f, "Files", moved_id, target_id, before, w, cx);
        });
        settle();
    }

    // The lines of a path-list value (the core stores them joined with CR LF).
    static std::vector<std::string> lines(const Json& value) {
        return split_form_text_lines(value.get<std::string>());
    }

    std::size_t sent_before_ = 0;
};

using PathLines = std::vector<std::string>;

// Moving /a behind /c gives /b, /c, /a; moving it from index 2 to before index 0 gives /a, /b, /c
// again. Each move is one write of the whole list.
TEST_F(PathListMoveTest, AMoveWritesTheReorderedLinesOnce) {
    move(0, 2, false);
    EXPECT_EQ(calls_->count(), sent_before_ + 1);
    EXPECT_EQ(calls_->requests.back()["values"]["Files"], Json("/b\n/c\n/a"));
    EXPECT_EQ(lines(field_value("Files")), (PathLines{"/b", "/c", "/a"}));
    EXPECT_EQ(lines(stored_value("Files")), (PathLines{"/b", "/c", "/a"}));
    move(2, 0, true);
    EXPECT_EQ(lines(field_value("Files")), (PathLines{"/a", "/b", "/c"}));
    EXPECT_EQ(calls_->count(), sent_before_ + 2);
}

TEST_F(PathListMoveTest, CommittingUnchangedRowsWritesNothing) {
    // The core stores the lines joined with CR LF; the rows join them with LF.
    ASSERT_EQ(field_value("Files"), Json("/a\r\n/b\r\n/c"));
    // The rows give "/a\n/b\n/c" while the form holds CR LF, so a plain text comparison would see
    // a change and write. The lines are what has to be compared.
    commit("Files");
    settle();
    EXPECT_EQ(calls_->count(), sent_before_);
}

// With /b at index 1, "before /c", "after /a" and "before itself" all leave the order as it is.
TEST_F(PathListMoveTest, AMoveOntoItsOwnSlotWritesNothing) {
    move(1, 2, true);   // before its successor
    move(1, 0, false);  // after its predecessor
    move(1, 1, true);
    EXPECT_EQ(calls_->count(), sent_before_);
    EXPECT_EQ(lines(field_value("Files")), (PathLines{"/a", "/b", "/c"}));
    const uikit::EntityId first = row(0);
    const uikit::EntityId last = row(2);
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        f.locked = true;
        // Moving /a behind /c would change the order, so here it is the lock that stops the write.
        move_path_list_row(f, "Files", first, last, false, w, cx);
    });
    settle();
    EXPECT_EQ(calls_->count(), sent_before_);
}

}  // namespace
}  // namespace qm
