// The leave protocol of settings forms on a real host, with each form's writes going to a
// stand-in core that keeps the fields, records every request and can fail a key or hold every
// call: the guards refuse before anything changes, uncommitted edits are committed exactly when
// they change their field or retry a failed write, a leave takes the form out of editing and a
// failed one gives it back, and the finish reports every reason a form stays.

#include "ui/settings/settings_leave.h"
#include "ui/app/window_hosts/core_settings_host.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/shell/service/background_image.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/native/native_host.h"
#include "ui/settings/color_field.h"
#include "ui/settings/hotkey_recorder.h"
#include "ui/settings/path_pickers.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"
#include "uikit/ui_reply.h"

namespace qm {
namespace {

using settings_test::FormWindowFixture;
using settings_test::FormWindowOptions;
using uikit::Context;
using uikit::Entity;

// Tests compare these texts for equality, both as the outcome of a leave and as form status, so a
// change of wording in the leave code has to be repeated here.
constexpr std::string_view kNoLongerCurrent = "Settings leave request is no longer current.";
constexpr std::string_view kWritesChanged =
    "Settings writes changed after the leave request. Keep the form open.";
constexpr std::string_view kChoiceOpen =
    "Choose an option or close the selection list before leaving settings.";

// The core of one form: its fields, the writes it received, the keys it refuses (with the
// failure text) and, while `hold` is set, every call waits.
struct LeaveCore {
    // Guards the members below once a form's write call shares them. A held call waits on another
    // thread while the test thread reads requests or flips the switches.
    std::mutex mutex;
    std::condition_variable changed;
    Json fields = Json::array();
    // Filled on arrival, before the hold and the failure check, so held and refused writes count
    // too.
    std::vector<Json> requests;
    // Maps a field key to the error text its write gets. Keys without an entry succeed.
    std::map<std::string, std::string> failing;
    bool hold = false;

    // Returns a copy made under the lock, so the caller can inspect it while calls keep adding
    // requests.
    std::vector<Json> taken() {
        std::lock_guard lock(mutex);
        return requests;
    }
    void set_failing(std::map<std::string, std::string> keys) {
        std::lock_guard lock(mutex);
        failing = std::move(keys);
    }
    // Notifies after the inner scope has released the mutex, so a woken call can take it at once.
    // Clearing the flag frees all held calls together.
    void set_hold(bool held) {
        {
            std::lock_guard lock(mutex);
            hold = held;
        }
        changed.notify_all();
    }
};

// The returned call shares ownership of the core, so it stays usable when a test replaces core_
// while an earlier form still holds the old one.
SettingsFormUpdateCall stand_in_core(std::shared_ptr<LeaveCore> core) {
    return [core](const SettingsHost&, const Json& request) -> Expected<Json, std::string> {
        std::unique_lock lock(core->mutex);
        core->requests.push_back(request);
        core->changed.notify_all();
        // The wait gives up the mutex, so taken() and set_hold() work while a call is held. With
        // hold clear the predicate is true at once and nothing blocks.
        core->changed.wait(lock, [&] { return !core->hold; });
        // Copies: the pair an items() iterator points at lives only as long as the iterator.
        const Json& values = request.at("values");
        // Applies the first entry of values alone, which fits the one key per request that the
        // tests expect. A request needs at least one entry here.
        const std::string key = values.begin().key();
        const Json value = values.begin().value();
        // Checked before any field is touched, so a refused write leaves the core's stored value
        // as it was.
        if (const auto failure = core->failing.find(key); failure != core->failing.end())
            return std::unexpected(failure->second);
        for (Json& field : core->fields)
            if (field.at("key") == key)
                field["value"] = value;
        // Answers with the whole field list, in the same shape that install_settings_form_reply is
        // given at load.
        return Json{{"fields", core->fields}};
    };
}

// One field of each kind the protocol treats apart.
Json leave_fields() {
    // The values are picked for the cases below: Width is 10 within 0 to 100, so 150 and -1 fall
    // outside and "10.0" is the same number. Tint carries its alpha, so "#112233" can be its short
    // form. Paths has two lines, which become two editor rows. On has no text input, which is why
    // its failures are treated apart.
    return Json::array({
        Json{{"key", "Width"},
             {"label", "Width"},
             {"inputType", "number"},
             {"value", 10},
             {"min", 0},
             {"max", 100}},
        Json{{"key", "Name"}, {"label", "Name"}, {"inputType", "text"}, {"value", "abc"}},
        Json{{"key", "Opacity"},
             {"label", "Opacity"},
             {"inputType", "number"},
             {"formEditor", "slider"},
             {"value", 50},
             {"min", 0},
             {"max", 100},
             {"step", 1}},
        Json{{"key", "On"}, {"label", "On"}, {"inputType", "boolean"}, {"value", false}},
        Json{{"key", "Mode"},
             {"label", "Mode"},
             {"inputType", "enum"},
             {"value", "a"},
             {"selectionItems",
              Json::array({Json{{"key", "a"}, {"name", "A"}}, Json{{"key", "b"}, {"name", "B"}}})}},
        Json{{"key", "Keys"},
             {"label", "Keys"},
             {"inputType", "text"},
             {"formEditor", "hotkey"},
             {"value", "Ctrl+A"}},
        Json{{"key", "Tint"},
             {"label", "Tint"},
             {"inputType", "text"},
             {"formEditor", "color"},
             {"value", "#FF112233"}},
        Json{{"key", "Paths"},
             {"label", "Paths"},
             {"inputType", "text"},
             {"formEditor", "fileMenuPaths"},
             {"value", "a\r\nb"}},
        Json{{"key", "Dir"}, {"label", "Dir"}, {"inputType", "folder"}, {"value", ""}},
        Json{{"key", "Picture"},
             {"label", "Picture"},
             {"inputType", "text"},
             {"formEditor", "imagefile"},
             {"value", ""}},
    });
}

// Drives forms in a real window and splits the leave into request, wait and finish, so that a test
// can change something between the steps. leave() runs all three for tests that only need the
// outcome.
class SettingsLeaveTest : public FormWindowFixture {
protected:
    // Opens the form, then gives form and core the same fields, so a later difference comes from
    // the test. The core is filled without its lock, which is fine as no write call shares it yet;
    // a test that opens several forms in a loop makes a new core first.
    void open_leave_form(FormWindowOptions options = {}) {
        ASSERT_NO_FATAL_FAILURE(open(options));
        core_->fields = leave_fields();
        with_form([&](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
            // "clip" becomes the configId of the requests, which the edit test checks. The write
            // call is replaced after this install, before the test makes its first edit.
            install_settings_form_reply(f, "clip", Json{{"fields", core_->fields}}, w, cx);
            f.write_queue->update_call = stand_in_core(core_);
        });
        draw();
    }
    // A second form of the same window with its own core.
    Entity<SettingsForm> other_form(const std::shared_ptr<LeaveCore>& core) {
        core->fields = leave_fields();
        // The entity can only be made inside the window update, so it is carried out through this
        // optional. The dereference at the end relies on the callback having run.
        std::optional<Entity<SettingsForm>> made;
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            made = new_settings_form(app, w.handle(), core_settings_host(host_.core), tokens_,
                                     false, std::nullopt);
            made->update(app, [&](SettingsForm& f, Context<SettingsForm>& cx) {
                // Loaded under another config id than the main form, with its own core, so the
                // writes of the two forms can be told apart.
                install_settings_form_reply(f, "panel", Json{{"fields", core->fields}}, w, cx);
                f.write_queue->update_call = stand_in_core(core);
            });
        });
        return *made;
    }

    template <class F>
    void with(const Entity<SettingsForm>& form, F&& fn) {
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            // The nested updates give fn the form, its window and its own context together. They
            // run before the call returns, so fn may capture the test's locals by reference.
            form.update(app, [&](SettingsForm& f, Context<SettingsForm>& cx) { fn(f, w, cx); });
        });
    }
    void type_into(const Entity<SettingsForm>& form, const std::string& key,
                   const std::string& text) {
        // Changes the text of the input widget and not the field: after typing, field_value still
        // gives the loaded value until a leave commits the edit. A key without a text input, such
        // as On, throws from at().
        app_->update(form.read(*app_).text_inputs.at(key),
                     [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                         widgets::set_input_text(input, text, icx);
                     });
    }
    void type_into(const std::string& key, const std::string& text) {
        type_into(*form_, key, text);
    }
    // Opens the choice popup of `key` as a click on its trigger drawn at a fixed place would.
    void open_choice(const Entity<SettingsForm>& form, const std::string& key) {
        // The bounds are set in an update of their own, finished before the popup is opened,
        // because the open call receives a handle to the form and not the form itself.
        with(form, [&](SettingsForm& f, uikit::Window&, Context<SettingsForm>&) {
            f.choice_states.at(key)->trigger_bounds = uikit::Bounds{{10, 10}, {120, 30}};
        });
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            open_settings_choice_popup(form.downgrade(), key, w, app);
        });
    }

    Expected<SettingsLeaveGrant, std::string> request(
        const std::vector<Entity<SettingsForm>>& forms) {
        // Starts as an error, so a window update that never ran its callback shows up as a failed
        // request and not as an empty grant.
        Expected<SettingsLeaveGrant, std::string> grant = std::unexpected(std::string("not run"));
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            grant = request_settings_leave(forms, w, app);
        });
        return grant;
    }
    // Waits for the writes of a grant and returns one entry per waiter: nullopt when its writes
    // went through, otherwise the text of the failure. If the task does not end in time the result
    // is empty, which also fails a comparison with the expected entries.
    std::vector<std::optional<std::string>> await_all(std::vector<SettingsWriteWait> waiters) {
        std::optional<std::vector<std::optional<std::string>>> texts;
        app_->spawn(
                [&, waiters = std::move(waiters)](uikit::AsyncApp&) mutable -> uikit::Task<void> {
                    auto wait = await_pending_settings_writes(std::move(waiters));
                    texts = co_await std::move(wait);
                })
            .detach();
        EXPECT_TRUE(wait_until([&] { return texts.has_value(); }));
        return texts.value_or(std::vector<std::optional<std::string>>{});
    }
    std::optional<std::string> finish(const std::vector<SettingsLeaveTicket>& tickets,
                                      const std::vector<std::optional<std::string>>& texts) {
        // nullopt means a successful leave, so the variable starts with a text. Otherwise a finish
        // that never ran would pass as success.
        std::optional<std::string> outcome = std::string("not run");
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            outcome = finish_settings_leave(tickets, texts, w, app);
        });
        return outcome;
    }
    // The three steps through the one task the embedding windows use.
    std::optional<std::string> settle_leave(SettingsLeaveGrant grant) {
        // Two levels of optional: the outer one says whether the task has ended, the inner one is
        // its outcome. A successful leave stores an inner nullopt, so has_value() is true and
        // value_or returns nullopt; a task that never ended yields "never settled".
        std::optional<std::optional<std::string>> outcome;
        // The grant is moved in, since settling consumes its waiters. The window goes along as a
        // handle because the task runs outside any window update.
        app_->spawn([&, grant = std::move(grant),
                     handle = window_->any()](uikit::AsyncApp& cx) mutable -> uikit::Task<void> {
                auto settled = settle_settings_leave(std::move(grant), handle, cx);
                outcome = co_await std::move(settled);
            })
            .detach();
        EXPECT_TRUE(wait_until([&] { return outcome.has_value(); }));
        return outcome.value_or(std::string("never settled"));
    }
    // Request and settle; the refusal or the settled outcome.
    std::optional<std::string> leave(const std::vector<Entity<SettingsForm>>& forms) {
        // A refused request and a failed write both come back as text. Tests tell them apart by
        // lock_count, which a refusal leaves alone.
        auto grant = request(forms);
        if (!grant)
            return grant.error();
        return settle_leave(std::move(*grant));
    }

    // Asks the widget itself, not the form's locked flag, to prove that the lock reached the
    // editor and was taken off again.
    bool read_only(const std::string& key) {
        return form().text_inputs.at(key).read(*app_).edit.read_only;
    }
    bool slider_enabled(const std::string& key) {
        return form().sliders.at(key).read(*app_).enabled;
    }

    // Shared with the write call installed in the form. Tests that loop over cases put a new core
    // here before each open, so requests of an earlier case are not counted.
    std::shared_ptr<LeaveCore> core_ = std::make_shared<LeaveCore>();
};

// A form listed twice must be locked once. If lock_count was n before, it is n + 1 afterwards and
// the one ticket carries n + 1, together with the form's generation.
TEST_F(SettingsLeaveTest, TheSameFormTwiceGetsOneTicketAndOneWaiter) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    const std::uint64_t before = form().lock_count;
    auto grant = request({*form_, *form_});
    ASSERT_TRUE(grant.has_value()) << grant.error();
    ASSERT_EQ(grant->tickets.size(), 1u);
    ASSERT_EQ(grant->waiters.size(), 1u);
    EXPECT_TRUE(form().locked);
    EXPECT_EQ(form().lock_count, before + 1);
    EXPECT_EQ(grant->tickets[0].leave_counter, before + 1);
    EXPECT_EQ(grant->tickets[0].generation, form().generation);
    EXPECT_EQ(settle_leave(std::move(*grant)), std::nullopt);
    EXPECT_FALSE(form().locked);
    // Nothing was typed and nothing had failed, so the leave had no write to send.
    EXPECT_TRUE(core_->taken().empty());
}

// With no forms there is nothing to lock or await. The finish is run both directly and through the
// settling task, and both must end in success.
TEST_F(SettingsLeaveTest, AnEmptyListIsAcceptedAndFinishesWithNothing) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    auto grant = request({});
    ASSERT_TRUE(grant.has_value());
    EXPECT_TRUE(grant->tickets.empty());
    EXPECT_TRUE(grant->waiters.empty());
    EXPECT_EQ(finish({}, {}), std::nullopt);
    EXPECT_EQ(settle_leave(std::move(*grant)), std::nullopt);
}

// All forms have to pass their guards before the first one is changed. The blocked form comes
// second in the list, so a request that locked or committed form by form would already have
// altered the first.
TEST_F(SettingsLeaveTest, ASecondFormWithAChoiceOpenRefusesAndTheFirstIsUntouched) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    const auto second_core = std::make_shared<LeaveCore>();
    const Entity<SettingsForm> second = other_form(second_core);
    open_choice(second, "Mode");
    ASSERT_TRUE(second.read(*app_).choice_popup.has_value());
    // Gives the first form an edit that a leave would commit. It is what makes the later checks
    // for "abc" and for an empty request list meaningful.
    type_into("Name", "typed");
    const std::uint64_t before = form().lock_count;

    EXPECT_EQ(leave({*form_, second}), std::optional<std::string>(kChoiceOpen));
    draw();
    EXPECT_FALSE(form().locked);
    EXPECT_EQ(form().lock_count, before);
    EXPECT_EQ(field_value("Name"), "abc");
    // The refusal is shown on the form that caused it; the other form in the list gets no notice.
    EXPECT_EQ(form().status.kind, FormStatusKind::Empty);
    EXPECT_FALSE(second.read(*app_).locked);
    EXPECT_EQ(second.read(*app_).status, FormStatus::input_notice(true, std::string(kChoiceOpen)));
    // Lets queued work run out first, so that a write sent by mistake would have reached the core
    // before the list is checked.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(core_->taken().empty());
}

// Each case brings the form into one blocking state and expects the same text twice: as the result
// of the leave and as an input notice in the form's status. The lock count, the Name field and the
// core must stay as they were.
TEST_F(SettingsLeaveTest, EachGuardRefusesWithItsTextAndChangesNothing) {
    struct Case {
        const char* name;
        UiLanguageCode language;
        // Runs after the form has been opened in the case's language, so it works on the new form
        // and not on the one of the previous case.
        std::function<void()> arrange;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a number that does not parse", UiLanguageCode::English,
         [this] { type_into("Width", "12a"); }, "Width: Enter a valid number."},
        {"a number that does not parse (Chinese)", UiLanguageCode::Chinese,
         [this] { type_into("Width", "12a"); }, "Width: 请输入有效数字。"},
        {"a number above the maximum", UiLanguageCode::English,
         [this] { type_into("Width", "150"); }, "Width must be between 0 and 100."},
        {"a number below the minimum (Chinese)", UiLanguageCode::Chinese,
         [this] { type_into("Width", "-1"); }, "Width必须在 0 到 100 之间。"},
        {"a composing input", UiLanguageCode::English,
         [this] {
             // Name gets a finished edit while the composition is in Dir. The guard must therefore
             // look beyond the edited field, and the "abc" check shows that the edit was not
             // committed on the way.
             type_into("Name", "typed");
             with_form([&](SettingsForm& f, uikit::Window& w, Context<SettingsForm>&) {
                 f.text_inputs.at("Dir").update(
                     *app_, [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                         // Puts "zh" into the input as marked text, the state of an input method
                         // whose composition has not been confirmed.
                         input.ime_replace_and_mark(std::nullopt, "zh", std::nullopt, w, icx);
                     });
             });
         },
         "Finish composing text before saving or leaving."},
        {"a pick in flight", UiLanguageCode::English,
         [this] {
             with_form([](SettingsForm& f, uikit::Window&, Context<SettingsForm>&) {
                 // Sets the counter directly, which is enough for the guard and spares this case a
                 // real dialog.
                 f.picks_in_flight = 1;
             });
         },
         "Finish the current selection before leaving settings."},
        {"a pick in flight (Chinese)", UiLanguageCode::Chinese,
         [this] {
             with_form([](SettingsForm& f, uikit::Window&, Context<SettingsForm>&) {
                 f.picks_in_flight = 1;
             });
         },
         "请先完成当前选择，再离开设置。"},
        {"an open choice list (Chinese)", UiLanguageCode::Chinese,
         [this] { open_choice(*form_, "Mode"); }, "请先选择选项或关闭下拉列表，再离开设置。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the open, which fills core_ and hands it to the form's write call.
        core_ = std::make_shared<LeaveCore>();
        ASSERT_NO_FATAL_FAILURE(open_leave_form({.language = c.language}));
        c.arrange();
        // Read after arrange, so anything the setup did to the count is not blamed on the leave.
        const std::uint64_t before = form().lock_count;
        EXPECT_EQ(leave({*form_}), std::optional<std::string>(c.refusal));
        EXPECT_FALSE(form().locked);
        EXPECT_EQ(form().lock_count, before);
        EXPECT_EQ(form().status, FormStatus::input_notice(true, c.refusal));
        EXPECT_EQ(field_value("Name"), "abc");
        // Waits until no background job is left, otherwise a write still on its way would be
        // missed by the next check.
        EXPECT_TRUE(wait_until([&] { return app_->background().jobs_in_flight() == 0; }));
        EXPECT_TRUE(core_->taken().empty());
    }
}

// While a leave is open, a second request gets its own refusal and must not raise lock_count. The
// first ticket carries the count from its own request, so it still fits the form and can be
// settled afterwards.
TEST_F(SettingsLeaveTest, ASecondRequestWhileLeavingIsRefused) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    auto first = request({*form_});
    ASSERT_TRUE(first.has_value());
    const std::uint64_t counted = form().lock_count;
    auto second = request({*form_});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "Settings are leaving. Wait for saving to finish.");
    EXPECT_EQ(form().lock_count, counted);
    // The first leave still owns the form.
    EXPECT_EQ(settle_leave(std::move(*first)), std::nullopt);
    EXPECT_FALSE(form().locked);
}

// Opens the form without open_leave_form because it needs the embedded category editor, so the
// writes of this form are not redirected. The editor's flags are set by hand to reach each
// blocking state without a real save.
TEST_F(SettingsLeaveTest, TheEmbeddedCategoryEditorHoldsTheLeave) {
    ASSERT_NO_FATAL_FAILURE(open({.config_id = "clip"}));
    ASSERT_TRUE(form().category_editor.has_value());
    const auto editor = *form().category_editor;
    app_->update(editor, [](FilterTabsEditor& e, Context<FilterTabsEditor>&) { e.saving = true; });
    EXPECT_EQ(leave({*form_}),
              std::optional<std::string>("Categories are still saving or composing. Finish them "
                                         "before leaving."));
    app_->update(editor, [](FilterTabsEditor& e, Context<FilterTabsEditor>&) {
        e.saving = false;
        // An error held by the editor is passed on word for word as the refusal, unlike the fixed
        // text used while it is saving.
        e.save_error = "Category save is still pending.";
    });
    EXPECT_EQ(leave({*form_}), std::optional<std::string>("Category save is still pending."));
    EXPECT_FALSE(editor.read(*app_).locked);
    // The error has to go first, because it would refuse the next request as well.
    app_->update(editor,
                 [](FilterTabsEditor& e, Context<FilterTabsEditor>&) { e.save_error.reset(); });
    // While the form leaves its editor is locked; afterwards it is free again.
    auto grant = request({*form_});
    ASSERT_TRUE(grant.has_value()) << grant.error();
    EXPECT_TRUE(editor.read(*app_).locked);
    EXPECT_EQ(settle_leave(std::move(*grant)), std::nullopt);
    EXPECT_FALSE(editor.read(*app_).locked);
}

// Edits are compared by value, not by spelling: "10.0" equals the stored 10 and "#112233" equals
// "#FF112233", so neither is sent. "#ff445566" is a new colour and goes out in upper case. A
// failed key reverses the rule for text: "abc" is sent again although it equals the field.
TEST_F(SettingsLeaveTest, AnEditIsWrittenOnlyWhenItChangesTheFieldOrRetriesAFailure) {
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> typed;  // none: the editor is left as loaded
        bool failed_before;
        std::optional<Json> written;  // none: nothing is sent
    };
    const std::vector<Case> cases = {
        {"text as stored", "Name", "abc", false, std::nullopt},
        {"text as stored after a failure", "Name", "abc", true, Json("abc")},
        {"changed text", "Name", "xyz", false, Json("xyz")},
        {"the same number written otherwise", "Width", "10.0", false, std::nullopt},
        {"the same colour in its short form", "Tint", "#112233", false, std::nullopt},
        {"a colour in another case", "Tint", "#ff445566", false, Json("#FF445566")},
        {"path rows as stored", "Paths", std::nullopt, false, std::nullopt},
        {"a switch after a failure", "On", std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core_ = std::make_shared<LeaveCore>();
        ASSERT_NO_FATAL_FAILURE(open_leave_form());
        if (c.typed)
            type_into(c.key, *c.typed);
        if (c.failed_before)
            with_form([&](SettingsForm& f, uikit::Window&, Context<SettingsForm>&) {
                // Marks the key as failed without any failed write in the queue. For Name this
                // forces a resend; for On there is no editor to resend from, and the leave still
                // succeeds because the queue itself reports no failure.
                f.failed_keys.insert(c.key);
            });
        EXPECT_EQ(leave({*form_}), std::nullopt);
        const std::vector<Json> sent = core_->taken();
        if (!c.written) {
            EXPECT_TRUE(sent.empty()) << (sent.empty() ? "" : sent[0].dump());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // Compares the whole request, so an additional key in values would fail the case too.
        EXPECT_EQ(sent[0], (Json{{"configId", "clip"}, {"values", {{c.key, *c.written}}}}));
        EXPECT_EQ(field_value(c.key), *c.written);
        if (form().text_inputs.contains(c.key)) {
            // The editor must show the value as written. After typing "#ff445566" the Tint input
            // has to read "#FF445566".
            EXPECT_EQ(form().text_inputs.at(c.key).read(*app_).text(),
                      settings_value_text(*c.written));
        }
    }
}

// Runs the steps one by one to fit a reload between request and finish. The ticket was issued for
// the state before the reload, so the finish must reject it even though the write wait has ended.
TEST_F(SettingsLeaveTest, AReloadBetweenRequestAndFinishMakesTheTicketStale) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    auto grant = request({*form_});
    ASSERT_TRUE(grant.has_value());
    const std::vector<std::optional<std::string>> texts = await_all(std::move(grant->waiters));
    with_form([&](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        install_settings_form_reply(f, "clip", Json{{"fields", core_->fields}}, w, cx);
    });
    // Taken after the reload, which may set a status of its own. The comparison then covers the
    // finish alone.
    const FormStatus status = form().status;
    EXPECT_EQ(finish(grant->tickets, texts), std::optional<std::string>(kNoLongerCurrent));
    // The stale finish leaves the form as it is, leaving flag included.
    EXPECT_TRUE(form().locked);
    EXPECT_EQ(form().status, status);
}

// An answered waiter speaks for the writes known at that moment. The finish has to look at the
// queue again, or a write added in between would be left behind by a form that is already gone.
TEST_F(SettingsLeaveTest, AWriteQueuedAfterTheWaiterWasAnsweredKeepsTheFormOpen) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    auto grant = request({*form_});
    ASSERT_TRUE(grant.has_value());
    // The queue was idle: the waiter is answered at once.
    const std::vector<std::optional<std::string>> texts = await_all(std::move(grant->waiters));
    EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{std::nullopt}));
    // Set before the write is queued, so that the write is certain to be pending when the finish
    // runs.
    core_->set_hold(true);
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        update_settings_field_value(f, "On", Json(true), w, cx);
    });
    // The waiter's text reported success, so this outcome can only come from the finish noticing
    // the newer write. The form is then given back for editing.
    EXPECT_EQ(finish(grant->tickets, texts), std::optional<std::string>(kWritesChanged));
    EXPECT_EQ(form().status, FormStatus::save_failed(std::string(kWritesChanged)));
    EXPECT_FALSE(form().locked);
    EXPECT_FALSE(read_only("Name"));
    // Frees the held call, without which settle() could not run to the end. Once the write has
    // succeeded, the next leave goes through.
    core_->set_hold(false);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(leave({*form_}), std::nullopt);
}

// A failure in one form must not hide that of the other. The texts are joined by a line break in
// the order of the forms, while each form's status shows its own failure.
TEST_F(SettingsLeaveTest, TwoFailingFormsReportBothInOrderAndRetryTheirFieldsNextTime) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    const auto second_core = std::make_shared<LeaveCore>();
    const Entity<SettingsForm> second = other_form(second_core);
    core_->set_failing({{"Name", "first failed"}});
    second_core->set_failing({{"Name", "second failed"}});
    type_into("Name", "one");
    type_into(second, "Name", "two");

    EXPECT_EQ(leave({*form_, second}), std::optional<std::string>("first failed\nsecond failed"));
    EXPECT_EQ(form().status, FormStatus::save_failed("first failed"));
    EXPECT_EQ(second.read(*app_).status, FormStatus::save_failed("second failed"));
    EXPECT_FALSE(form().locked);
    EXPECT_FALSE(second.read(*app_).locked);
    EXPECT_TRUE(form().failed_keys.contains("Name"));

    // The failed fields hold their typed values and are sent again by the next leave.
    core_->set_failing({});
    second_core->set_failing({});
    EXPECT_EQ(leave({*form_, second}), std::nullopt);
    ASSERT_EQ(core_->taken().size(), 2u);
    // Index 0 is the refused write and index 1 the retry. The field already holds "one" after the
    // failure, so it is the failed key that causes the second send, not a difference in value.
    EXPECT_EQ(core_->taken()[1]["values"]["Name"], "one");
    ASSERT_EQ(second_core->taken().size(), 2u);
    EXPECT_EQ(second_core->taken()[1]["values"]["Name"], "two");
    EXPECT_TRUE(form().failed_keys.empty());
}

TEST_F(SettingsLeaveTest, AFailedSwitchWriteHoldsEveryLeaveUntilItIsWritten) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    core_->set_failing({{"On", "disk full"}});
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        update_settings_field_value(f, "On", Json(true), w, cx);
    });
    // Lets the write fail completely before the leave, so the leave meets a known failure and not
    // a pending write.
    ASSERT_NO_FATAL_FAILURE(settle());
    // A switch has no editor holding its value: the leave reports the failure and sends nothing.
    EXPECT_EQ(leave({*form_}), std::optional<std::string>("disk full"));
    EXPECT_EQ(leave({*form_}), std::optional<std::string>("disk full"));
    // The one request is the original failed write. Two leaves have reported its failure without
    // adding a retry.
    EXPECT_EQ(core_->taken().size(), 1u);
    core_->set_failing({});
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        // Writing the same value again, now with success, is what clears the failure and lets the
        // form leave.
        update_settings_field_value(f, "On", Json(true), w, cx);
    });
    EXPECT_EQ(leave({*form_}), std::nullopt);
}

// Starts four interactions at once, each of which must be ended by the request itself and not by
// the finish. The checks after the settle show that the editors are free again and that ending
// them sent nothing.
TEST_F(SettingsLeaveTest, ALeaveEndsRecordingAndDragsAndClosesTheColourPopupWithoutWriting) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        start_hotkey_recording(f, "Keys", w, cx);
        // The swatch gets its place by hand before the popup is opened, as no click on a drawn
        // swatch is made here.
        f.color_states.at("Tint")->swatch_bounds = uikit::Bounds{{10, 40}, {32, 32}};
        open_settings_color_popup(f, "Tint", w, cx);
        f.line_drag = true;
        f.line_drop = LineDropIndicator{"Paths", f.path_list_rows.at("Paths")[0].input.id(), true};
    });
    // Confirms that the states were really entered, as the checks after the request would pass
    // trivially otherwise.
    ASSERT_TRUE(form().recording_key.has_value());
    ASSERT_TRUE(form().color_popup.has_value());
    ASSERT_TRUE(slider_enabled("Opacity"));

    auto grant = request({*form_});
    ASSERT_TRUE(grant.has_value()) << grant.error();
    EXPECT_FALSE(form().recording_key.has_value());
    EXPECT_FALSE(form().color_popup.has_value());
    EXPECT_FALSE(form().line_drag);
    EXPECT_FALSE(form().line_drop.has_value());
    EXPECT_FALSE(slider_enabled("Opacity"));
    for (const char* key : {"Width", "Name", "Tint", "Dir"})
        EXPECT_TRUE(read_only(key)) << key;
    // The row inputs live in path_list_rows and not in text_inputs, so locking has to reach them
    // separately.
    EXPECT_TRUE(form().path_list_rows.at("Paths")[0].input.read(*app_).edit.read_only);
    // A key press after the leave began records nothing.
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        // Recording was ended by the leave, so the key must be reported as not taken, and Keys
        // keeps "Ctrl+A".
        EXPECT_FALSE(record_settings_hotkey(
            f, uikit::KeyDownEvent{uikit::Keystroke{{}, "f5", std::nullopt}}, w, cx));
    });

    EXPECT_EQ(settle_leave(std::move(*grant)), std::nullopt);
    EXPECT_TRUE(core_->taken().empty());
    EXPECT_EQ(field_value("Keys"), "Ctrl+A");
    EXPECT_TRUE(slider_enabled("Opacity"));
    EXPECT_FALSE(read_only("Name"));
    EXPECT_FALSE(form().path_list_rows.at("Paths")[0].input.read(*app_).edit.read_only);
}

// A failed leave gives back the editors but does not restore what the request closed: the colour
// popup stays shut. The typed value stays in the field, so the user loses no input.
TEST_F(SettingsLeaveTest, AfterAFailedLeaveTheFormIsEditableAndThePopupStaysClosed) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    core_->set_failing({{"Name", "disk full"}});
    type_into("Name", "typed");
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        f.color_states.at("Tint")->swatch_bounds = uikit::Bounds{{10, 40}, {32, 32}};
        open_settings_color_popup(f, "Tint", w, cx);
    });
    EXPECT_EQ(leave({*form_}), std::optional<std::string>("disk full"));
    EXPECT_FALSE(form().locked);
    EXPECT_FALSE(form().color_popup.has_value());
    EXPECT_TRUE(slider_enabled("Opacity"));
    for (const char* key : {"Width", "Name", "Tint", "Dir"})
        EXPECT_FALSE(read_only(key)) << key;
    EXPECT_EQ(field_value("Name"), "typed");
    // Editing works again: a number step is written.
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        set_number_field_value(f, "Opacity", Json(60), w, cx);
    });
    ASSERT_NO_FATAL_FAILURE(settle());
    // Looks at the last request because the failed write of Name comes before it. The step sends
    // Opacity alone and does not carry the failed key along.
    EXPECT_EQ(core_->taken().back()["values"], (Json{{"Opacity", 60}}));
}

// Holds a file dialog open on its own thread while a leave begins and fails, then lets it answer.
// The answer belongs to the time before the leave and must be dropped, though the form is editable
// again.
TEST_F(SettingsLeaveTest, APickRunningWhenTheLeaveBeganStillDropsItsResult) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    platform::WindowId owner = 0;
    with_form([&](SettingsForm&, uikit::Window& w, Context<SettingsForm>&) {
        owner = host_window_handle(w);
    });
    // Opening a dialog depends on this variable, the window registered in the host state and the
    // pick state below, so all three are set up before the click.
    host_.desktop.set_environment_variable(kAllowDialogsVariable, "1");
    {
        // The inner scope releases the state lock before the click, whose work may need the same
        // state.
        auto state = host_.core.state->lock();
        state->management_window = owner;
        state->input_routing.management_window_visible = true;
    }
    host_.fakes.surfaces->on_management_window_pick_state = [](const HostState&) {
        return ManagementWindowPickState{true, true, 7, 3};
    };
    const std::filesystem::path picture =
        std::filesystem::canonical(host_.folder.path()) / "sky.png";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // dialog can name it.
    std::ofstream(picture) << "picture bytes";
    // Two signals fix the order across threads: opened tells the test that the dialog is up, and
    // left keeps the dialog from answering until the leave has come and gone.
    std::promise<void> left;
    std::shared_future<void> left_signal = left.get_future().share();
    std::promise<void> opened;
    std::future<void> dialog_open = opened.get_future();
    host_.desktop.queue_open_dialog_answer(
        {std::vector<platform::DialogItem>{picture.string()}, [&, left_signal] {
             // Runs while the dialog is open and blocks there until the test releases it. The test
             // must reach left.set_value(), or the job never ends.
             opened.set_value();
             left_signal.wait();
         }});
    ASSERT_NO_FATAL_FAILURE(click("pick-Picture"));
    ASSERT_TRUE(wait_until([&] {
        // Polls with a zero timeout instead of blocking, so wait_until can keep the app running
        // until the dialog has opened.
        return dialog_open.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    // The settings window's close goes ahead while a dialog is open, and here it fails.
    with_form([](SettingsForm& f, uikit::Window& w, Context<SettingsForm>& cx) {
        // The flag ends up false again, so a pick that looked only at the current state would
        // accept its result. It has to remember that a leave happened in between.
        set_settings_form_leaving(f, true, w, cx);
        set_settings_form_leaving(f, false, w, cx);
    });
    // The leave has not removed the running pick. It is cleared when the dialog returns, which the
    // later check for an empty list confirms.
    ASSERT_EQ(form().pending_picks.size(), 1u);
    left.set_value();
    // Waits for the pick counter and for the background jobs, so neither a late text change nor a
    // late write can slip past the checks.
    ASSERT_TRUE(wait_until(
        [&] { return form().picks_in_flight == 0 && app_->background().jobs_in_flight() == 0; }));
    EXPECT_EQ(form().text_inputs.at("Picture").read(*app_).text(), "");
    EXPECT_TRUE(form().pending_picks.empty());
    EXPECT_TRUE(core_->taken().empty());
    // The pick stopped before it staged the chosen picture.
    EXPECT_FALSE(std::filesystem::exists(host_.core.layout->root / kBackgroundImageFolder));
}

// Covers two ways of losing the writer: a reply that is never given, which becomes an error text
// and not an endless wait, and a form without a queue, whose leave must fail and leave the form
// unlocked.
TEST_F(SettingsLeaveTest, AnUnansweredWaiterAndAMissingQueueAreReported) {
    ASSERT_NO_FATAL_FAILURE(open_leave_form());
    std::vector<SettingsWriteWait> waiters;
    {
        auto reply = uikit::make_ui_reply<std::optional<std::string>>(*app_);
        // Only the receiver is kept. The rest of the reply is destroyed at the end of this scope
        // without having answered.
        waiters.push_back(std::move(reply.receiver));
    }
    EXPECT_EQ(await_all(std::move(waiters)),
              (std::vector<std::optional<std::string>>{"Settings write worker is unavailable."}));
    with_form(
        [](SettingsForm& f, uikit::Window&, Context<SettingsForm>&) { f.write_queue.reset(); });
    EXPECT_EQ(leave({*form_}), std::optional<std::string>("Settings write queue is unavailable."));
    EXPECT_FALSE(form().locked);
}

}  // namespace
}  // namespace qm
