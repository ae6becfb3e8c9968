// Page undo over real forms on a real host: a saved change is written back and a typed one only
// reset, failed writes are rewritten, numbers compare as doubles, the colours of "global" go
// before its theme mode, every refusal of the planning step changes no form, a busy form
// keeps the undo back, and the category tabs go back through their save worker, whose answer
// (or silence) the form records for the generation it was handed over for. Then the undo
// control of the settings window itself: off on the data page without a search and while the
// window, its search box or its data page holds something, refused while a write is on its
// way, over the forms of every page, from the baseline of the last page switch.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/config/service/settings_form_service.h"
#include "core/host/host_handle.h"
#include "core/util/operation_error.h"
#include "core/util/text.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/filters/category_save_worker.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_undo.h"
#include "ui/settings/settings_window_search.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {

// Kept in qm itself, outside the unnamed namespace below, because gtest finds PrintTo by
// argument-dependent lookup. A failed plan comparison then reads like {AllowDuplicateCopy, true,
// write} instead of a dump of raw bytes.
void PrintTo(const FormUndoChange& change, std::ostream* out) {
    *out << "{" << change.key << ", " << change.value.dump() << ", "
         << (change.needs_write ? "write" : "reset") << "}";
}

namespace {

using settings_test::FakeDataPage;
using settings_test::FormWindowFixture;
using settings_test::FormWindowOptions;
using settings_test::SettingsWindowFixture;
using settings_test::SettingsWindowOptions;

// Compared word for word with the blocker of a form and with the message of the window, so it
// holds the English wording and the tests that use it open in English.
constexpr std::string_view kUndoBusyText =
    "Finish input, selection or saving before undoing changes.";

// The keys the core was asked to write, in order; calls whose key is in `failing` fail.
struct UndoWriteLog {
    // Guards both containers below, which the replaced update call and the test body share.
    std::mutex mutex;
    // A key is appended before the failure check, so refused writes count too and repeats are
    // kept: a save followed by its undo gives the same key twice.
    std::vector<std::string> keys;
    std::set<std::string> failing;

    // Returns a copy made under the lock, so a caller can compare it while a later write is still
    // being appended.
    std::vector<std::string> written() {
        std::lock_guard lock(mutex);
        return keys;
    }
    // Takes effect for calls that start afterwards, so a test sets it before the write it wants
    // refused and clears it before the undo that should succeed.
    void fail(const std::string& key, bool failing_now) {
        std::lock_guard lock(mutex);
        if (failing_now)
            failing.insert(key);
        else
            failing.erase(key);
    }
};

// The default category tabs take fresh ids on every read until they are stored: stored, the
// tabs of the clipboard form read the same after every write.
void store_default_category_tabs(const HostCore& host) {
    // Reads the form and stores the value it just got, so those ids become the fixed ones. This
    // has to happen before a window loads the form; otherwise the baseline would hold ids that no
    // later read returns, and an untouched tab field would look changed.
    auto clip = get_settings_form(host, Json{{"configId", "clip"}});
    ASSERT_TRUE(clip.has_value());
    for (const Json& field : clip->at("fields")) {
        // A field without a key reads as the empty string here and is passed over instead of
        // throwing.
        if (field.value("key", "") != "FilterItems")
            continue;
        auto stored = update_settings_form(
            host, Json{{"configId", "clip"}, {"values", {{"FilterItems", field.at("value")}}}});
        // A fatal assertion leaves just this helper, not the test that called it, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(stored.has_value()) << stored.error().message;
    }
}

// Drives the undo functions directly on forms, without the settings window around them. A test
// makes a change, lets it settle, compares the plan, runs the undo and then checks three places:
// the field in the form, the value stored in the core and the log of writes.
class SettingsUndoTest : public FormWindowFixture {
protected:
    // May be called again within one test, as the case loops do. The data root and the tabs are
    // prepared before the form opens, so its baseline is loaded from settled data, and the fresh
    // log lets each case count its writes from zero.
    void open_form(std::string config_id, UiLanguageCode language = UiLanguageCode::English) {
        test::set_default_data_root(host_.core, host_.folder / "default");
        ASSERT_NO_FATAL_FAILURE(store_default_category_tabs(host_.core));
        FormWindowOptions options;
        options.config_id = std::move(config_id);
        options.language = language;
        ASSERT_NO_FATAL_FAILURE(open(options));
        log_ = std::make_shared<UndoWriteLog>();
        // Comes after the new log is made, because the installed call captures the log that log_
        // points to at that moment.
        log_writes(*form_);
    }
    // Records (and fails on request) every write of `form`.
    void log_writes(const uikit::Entity<SettingsForm>& form) {
        // Swaps the last step of the queue only: queueing, replies and failure handling stay the
        // real ones. The log is captured as a shared pointer, so a call left over from an earlier
        // form keeps its own log alive after log_ is replaced.
        form.read(*app_).write_queue->update_call =
            [log = log_](const SettingsHost& host,
                         const Json& request) -> Expected<Json, std::string> {
            // Takes the first key under "values", so the log is exact as long as each request
            // carries a single field; a request with several would be recorded under one of them.
            const std::string key = request["values"].begin().key();
            {
                // The lock covers the bookkeeping alone and is released before the core is called,
                // so a slow store does not hold up a test that reads the log.
                std::lock_guard lock(log->mutex);
                log->keys.push_back(key);
                if (log->failing.contains(key))
                    return std::unexpected(std::string("disk full"));
            }
            // Reached by writes that are not marked as failing; they go to the real core, so side
            // effects such as the theme switch of a colour happen as in the program.
            return core_settings_form_update(host, request);
        };
    }
    // A second form of the same window, loaded with `reply` for `config_id` (read from the core
    // when none).
    uikit::Entity<SettingsForm> add_form(const std::string& config_id,
                                         std::optional<Json> reply = std::nullopt) {
        // Optional because the form can be made only inside the window update, while the handle is
        // needed after it.
        std::optional<uikit::Entity<SettingsForm>> made;
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            made = new_settings_form(app, w.handle(), core_settings_host(host_.core), tokens_,
                                     false, std::nullopt);
            app.update(*made, [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) {
                // With a reply the form is filled without asking the core. That is how a test gets
                // a form for a field or a configuration the core does not know.
                if (reply)
                    install_settings_form_reply(f, config_id, *reply, w, cx);
                else
                    (void)load_settings_form(f, config_id, w, cx);
            });
        });
        // Both forms record into the same log, so the count of writes covers the whole undo and
        // not just the first form.
        log_writes(*made);
        return *made;
    }
    // Runs fn with the form, its window and its context, for forms other than the fixture's main
    // one, which has with_form.
    template <class F>
    void with(const uikit::Entity<SettingsForm>& form, F&& fn) {
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            app.update(form,
                       [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) { fn(f, w, cx); });
        });
    }
    // Edits the field through the form's own update path, which queues a write. The stored value
    // follows later, so a test calls settle() before it looks at the core.
    void write(const std::string& key, Json value) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            update_settings_field_value(f, key, std::move(value), w, cx);
        });
    }
    // Puts `value` into the form's field without writing it (what the form last heard).
    void show_value(const std::string& key, Json value) {
        // Leaves the queue, the log and the core untouched, so form and core can be made to
        // disagree on purpose. The key has to be a field of the open form.
        with_form([&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
            (*find_form_field(f, key))["value"] = std::move(value);
        });
    }
    // Stores straight into the core, past the form and its queue: the form does not hear of it and
    // the log stays as it was.
    void store_behind(const std::string& key, Json value) {
        auto reply = update_settings_form(
            host_.core, Json{{"configId", options_.config_id}, {"values", {{key, value}}}});
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
    }
    // Returns a copy, so a value taken at the start of a test stays the expected one even if the
    // form later loads a new baseline. A key that was not loaded throws.
    Json baseline(const std::string& key) { return form().loaded_values.at(key); }
    std::vector<FormUndoChange> plan() { return form_undo_plan(form(), *app_); }
    std::optional<std::string> blocker() { return form_undo_blocker(form(), *app_); }
    // Gives nullopt when the undo was accepted and the refusal text otherwise. Accepted does not
    // mean stored: the writes are still queued on return, so the stored values are checked after
    // settle(). An empty list stands for the main form alone.
    std::optional<std::string> undo(std::vector<uikit::Entity<SettingsForm>> forms = {}) {
        if (forms.empty())
            forms.push_back(*form_);
        std::optional<std::string> message;
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            message = undo_settings_forms(forms, w, app);
        });
        // Draws a frame, so checks of what the inputs show see the state after the undo.
        draw();
        return message;
    }
    // A choice of `key` other than its baseline.
    std::string other_choice(const std::string& key) {
        const Json* field = find_form_field(form(), key);
        for (const Json& item : field->at("selectionItems"))
            if (item.at("key") != baseline(key))
                return item.at("key").get<std::string>();
        ADD_FAILURE() << "no other choice for " << key;
        return {};
    }

    // Replaced by each open_form; the update calls hold their own references to it.
    std::shared_ptr<UndoWriteLog> log_;
};

// Puts both kinds of change in one plan. The switch has reached the core and needs a write back;
// the number exists only as text in its input, so putting the text back is enough.
TEST_F(SettingsUndoTest, ASavedFieldIsWrittenBackAndATypedOneOnlyReset) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // Both baselines are copied before the first edit and serve as the expected values to the end.
    const Json duplicate = baseline("AllowDuplicateCopy");
    const Json delay = baseline("DefaultPasteDelay");
    write("AllowDuplicateCopy", !duplicate.get<bool>());
    settle();
    ASSERT_EQ(stored_value("AllowDuplicateCopy"), Json(!duplicate.get<bool>()));
    type_into("DefaultPasteDelay", "777");
    // The plan names the value to go back to, not the current one. If the switch was loaded as
    // false and is now true, its entry is {AllowDuplicateCopy, false, write}.
    EXPECT_EQ(plan(), (std::vector<FormUndoChange>{{"AllowDuplicateCopy", duplicate, true},
                                                   {"DefaultPasteDelay", delay, false}}));

    // The form shows the baselines as soon as the undo returns, before anything is settled; the
    // stored values are checked further down.
    EXPECT_EQ(undo(), std::nullopt);
    EXPECT_EQ(field_value("AllowDuplicateCopy"), duplicate);
    EXPECT_EQ(input_text("DefaultPasteDelay"), settings_value_text(delay));
    settle();
    // The typed number was never stored, so only the saved switch is written.
    EXPECT_EQ(log_->written(),
              (std::vector<std::string>{"AllowDuplicateCopy", "AllowDuplicateCopy"}));
    EXPECT_EQ(stored_value("AllowDuplicateCopy"), duplicate);
    EXPECT_EQ(stored_value("DefaultPasteDelay"), delay);
    EXPECT_TRUE(plan().empty());
}

// Comparing values alone would find nothing to undo here, since the field equals its baseline. The
// failed key is what keeps it in the plan, and needs_write is true because the core never
// confirmed the value.
TEST_F(SettingsUndoTest, AFailedWriteIsRewrittenEvenWhenItsValueIsTheBaseline) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    const Json duplicate = baseline("AllowDuplicateCopy");
    log_->fail("AllowDuplicateCopy", true);
    write("AllowDuplicateCopy", duplicate);
    settle();
    ASSERT_EQ(form().status, FormStatus::save_failed("disk full"));
    EXPECT_EQ(plan(), (std::vector<FormUndoChange>{{"AllowDuplicateCopy", duplicate, true}}));

    // Lifted before the undo; otherwise the rewrite would be refused as well and the key would
    // stay in failed_keys.
    log_->fail("AllowDuplicateCopy", false);
    EXPECT_EQ(undo(), std::nullopt);
    // The remembered failure stays on show until the rewrite succeeds.
    EXPECT_EQ(form().status, FormStatus::save_failed("disk full"));
    settle();
    // One refused call and one rewrite.
    EXPECT_EQ(log_->written().size(), 2u);
    EXPECT_TRUE(form().failed_keys.empty());
    EXPECT_EQ(form().status, FormStatus::empty());
    EXPECT_TRUE(plan().empty());
}

// The baseline is the integer 5, the field the floating 5.0 and the input the text "5"; all three
// count as the same number, so the plan is empty. With 5.5 in the field the plan holds the
// baseline 5 as a write, although the input still reads "5".
TEST_F(SettingsUndoTest, NumbersEqualAsDoublesAreNoChange) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        f.loaded_values.insert_or_assign("DefaultPasteDelay", Json(5));
    });
    show_value("DefaultPasteDelay", Json(5.0));
    type_into("DefaultPasteDelay", "5");
    EXPECT_TRUE(plan().empty());
    show_value("DefaultPasteDelay", Json(5.5));
    EXPECT_EQ(plan(), (std::vector<FormUndoChange>{{"DefaultPasteDelay", Json(5), true}}));
}

// Saving a colour makes the core set the theme mode to custom. If the undo wrote the theme first,
// the colour after it would switch the mode to custom again, so the order in the log matters as
// much as the final values.
TEST_F(SettingsUndoTest, ColoursOfGlobalAreWrittenBeforeItsThemeMode) {
    // Whether the form heard that the core switched the theme to custom: either way the stored
    // theme mode ends at its baseline.
    for (const bool heard : {true, false}) {
        SCOPED_TRACE(heard ? "theme change heard" : "theme change not heard");
        ASSERT_NO_FATAL_FAILURE(open_form("global"));
        const Json theme = baseline("UiThemeMode");
        const Json background = baseline("WindowBackgroundColor");
        // A baseline that is already custom would hide the switch, and the test would pass without
        // showing anything.
        ASSERT_NE(ascii_lower(theme.get<std::string>()), "custom");
        write("WindowBackgroundColor", "#FF112233");
        settle();
        ASSERT_EQ(ascii_lower(stored_value("UiThemeMode").get<std::string>()), "custom");
        // Puts the old mode back into the field while the core holds custom. The field now equals
        // its baseline, so the undo has to restore the theme without a visible difference in the
        // form.
        if (!heard)
            show_value("UiThemeMode", theme);

        EXPECT_EQ(undo(), std::nullopt);
        settle();
        // The first entry is the edit itself; the other two are the undo, colour before theme.
        EXPECT_EQ(log_->written(),
                  (std::vector<std::string>{"WindowBackgroundColor", "WindowBackgroundColor",
                                            "UiThemeMode"}));
        EXPECT_EQ(stored_value("WindowBackgroundColor"), background);
        EXPECT_EQ(stored_value("UiThemeMode"), theme);
        if (heard) {
            EXPECT_EQ(field_value("UiThemeMode"), theme);
            EXPECT_TRUE(plan().empty());
        }
    }
}

// The main form has a valid saved change and comes first in the list, the second form cannot be
// confirmed. If forms were changed one after another while planning, the first would already be
// reset when the second is refused.
TEST_F(SettingsUndoTest, ARefusedPlanningStepChangesNoForm) {
    struct Case {
        std::string name;
        // A second form whose plan the core cannot confirm.
        std::string config_id;
        Json fields;
        // A function and not a fixed text, because the second case takes its expected message from
        // the core at the time of the check.
        std::function<std::string(const std::string& config_id)> message;
    };
    // Serves as the whole form in both cases: "global" has no such field, and "nowhere" is no
    // configuration the core can read.
    const Json gone_field = {{"key", "Gone"}, {"inputType", "boolean"}, {"value", true}};
    const std::vector<Case> cases = {
        {"a field gone from the core", "global", Json::array({gone_field}),
         [](const std::string&) {
             return std::string("The setting changed; undo was not applied: Gone");
         }},
        {"a configuration the core cannot read", "nowhere", Json::array({gone_field}),
         [&](const std::string& config_id) {
             auto read = get_settings_form(host_.core, Json{{"configId", config_id}});
             EXPECT_FALSE(read.has_value());
             return read ? std::string() : display_operation_error(read.error());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_form("clip"));
        const Json duplicate = baseline("AllowDuplicateCopy");
        write("AllowDuplicateCopy", !duplicate.get<bool>());
        settle();
        const auto second = add_form(c.config_id, Json{{"fields", c.fields}});
        // Turns the loaded true into false, which gives the second form a change of its own to
        // plan.
        with(second, [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
            (*find_form_field(f, "Gone"))["value"] = false;
        });
        // Counted after the edit has settled, so any write beyond this number would come from the
        // refused undo.
        const std::size_t writes = log_->written().size();

        EXPECT_EQ(undo({*form_, second}), c.message(c.config_id));
        EXPECT_EQ(field_value("AllowDuplicateCopy"), Json(!duplicate.get<bool>()));
        EXPECT_EQ(find_form_field(second.read(*app_), "Gone")->at("value"), Json(false));
        // Gives a wrongly queued write the time to arrive; without it the count could be compared
        // too early.
        settle();
        EXPECT_EQ(log_->written().size(), writes);
        EXPECT_EQ(stored_value("AllowDuplicateCopy"), Json(!duplicate.get<bool>()));
    }
}

// The main form has no change here and simply adds nothing to the plan; the whole undo falls on
// the second form, which belongs to another configuration.
TEST_F(SettingsUndoTest, ForeignFormsInTheListAreRestoredToo) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    const auto global = add_form("global");
    const std::string theme = global.read(*app_).loaded_values.at("UiThemeMode").get<std::string>();
    // Always differs from the baseline: a dark theme gives light, and anything else, such as light
    // or a custom mode, gives dark.
    const std::string other = ascii_lower(theme) == "dark" ? "light" : "dark";
    with(global, [&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        update_settings_field_value(f, "UiThemeMode", Json(other), w, cx);
    });
    // Waits on the second form itself, since it has its own write queue.
    ASSERT_TRUE(wait_until([&] { return !settings_form_saving(global.read(*app_)); }));
    ASSERT_EQ(ascii_lower(stored_value("UiThemeMode", "global").get<std::string>()), other);

    EXPECT_EQ(undo({*form_, global}), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !settings_form_saving(global.read(*app_)); }));
    EXPECT_EQ(stored_value("UiThemeMode", "global"), Json(theme));
    EXPECT_TRUE(form_undo_plan(global.read(*app_), *app_).empty());
}

// A saved change is made first and the blocker is shown to be empty, so the busy state set
// afterwards is what holds the undo back and not a lack of anything to undo. The undo must then
// return the same text as the blocker and leave field and core alone.
TEST_F(SettingsUndoTest, ABusyFormKeepsTheUndoBack) {
    struct Case {
        std::string name;
        std::function<void(SettingsForm&, uikit::Window&, uikit::Context<SettingsForm>&)> busy;
        // Cases that leave this out expect the common busy text; the one with the editor's own
        // message overrides it.
        std::string text = std::string(kUndoBusyText);
    };
    const std::vector<Case> cases = {
        {"a write queued",
         [](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
             // Counts as busy because nothing settles the queue between this edit and the checks.
             update_settings_field_value(f, "IgnoreWhiteSpace", Json(true), w, cx);
         }},
        {"a pick in flight", [](SettingsForm& f, uikit::Window&,
                                uikit::Context<SettingsForm>&) { ++f.picks_in_flight; }},
        {"leaving",
         [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) { f.locked = true; }},
        {"a hotkey recording",
         [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
             f.recording_key = "ShowClipWindowHotKey";
         }},
        {"an input composing",
         [](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
             // Leaves "ni" as marked text, the state of an input method before the user commits. A
             // reset at that moment would replace the input under the composition.
             f.text_inputs.at("DefaultPasteDelay")
                 .update(cx.app(), [&](widgets::SearchInput& edit,
                                       uikit::Context<widgets::SearchInput>& icx) {
                     edit.ime_replace_and_mark(std::nullopt, "ni", std::nullopt, w, icx);
                 });
         }},
        {"the category editor saving",
         [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
             f.category_editor->update(
                 cx.app(),
                 [](FilterTabsEditor& e, uikit::Context<FilterTabsEditor>&) { e.saving = true; });
         }},
        {"the category editor's own message",
         [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
             // The editor is not saving here; its leftover error alone blocks the undo, and its
             // text is passed on in place of the common one.
             f.category_editor->update(cx.app(),
                                       [](FilterTabsEditor& e, uikit::Context<FilterTabsEditor>&) {
                                           e.save_error = "Category save is still pending.";
                                       });
         },
         "Category save is still pending."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_form("clip"));
        const Json duplicate = baseline("AllowDuplicateCopy");
        write("AllowDuplicateCopy", !duplicate.get<bool>());
        settle();
        EXPECT_EQ(blocker(), std::nullopt);
        // Applied last, after the saved change has settled, so that the edit itself is not
        // affected by the busy state.
        with_form(c.busy);

        EXPECT_EQ(blocker(), c.text);
        EXPECT_EQ(undo(), c.text);
        EXPECT_EQ(field_value("AllowDuplicateCopy"), Json(!duplicate.get<bool>()));
        EXPECT_EQ(stored_value("AllowDuplicateCopy"), Json(!duplicate.get<bool>()));
    }
}

// ----- The category tabs

// A category save worker the test plays: accepted jobs wait in the state's queue until the test
// answers, drops or writes them.
class CategoryUndoTest : public SettingsUndoTest {
protected:
    // Replaces the form's save state by one without a running worker. The new state is installed
    // before any undo, so no job can reach another one.
    void open_clip(UiLanguageCode language = UiLanguageCode::English) {
        ASSERT_NO_FATAL_FAILURE(open_form("clip", language));
        // Reports success but drops the function it is given. The state takes the worker as
        // started and accepts jobs, while nobody removes them from the queue except take_job().
        saves_ = CategorySaveState::create(
            [](std::move_only_function<void()>) -> Expected<void, std::string> { return {}; });
        with_form([&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
            f.category_saves = saves_;
        });
        // The field is text that itself holds a JSON array, so the tabs are parsed to change them
        // and dumped again.
        tabs_ = baseline("FilterItems");
        ASSERT_TRUE(tabs_.is_string());
        Json items = Json::parse(tabs_.get<std::string>());
        ASSERT_TRUE(items.is_array() && items.size() >= 2) << tabs_;
        // Dropping the last tab gives a different but still valid list; with at least two tabs to
        // begin with, one remains. Three tabs become two.
        items.erase(items.size() - 1);
        changed_tabs_ = items.dump();
    }
    // The tabs saved by the category editor since the page was opened.
    void save_changed_tabs() {
        // Both steps are needed to look like a save by the editor: the core gets the shorter list,
        // and the form's field shows it against the older baseline.
        ASSERT_NO_FATAL_FAILURE(store_behind("FilterItems", changed_tabs_));
        show_value("FilterItems", changed_tabs_);
    }
    // Plays the worker picking up its next job, oldest first. The caller owns the job from here on
    // and decides whether to answer it, write it or let it be destroyed.
    std::optional<CategorySaveJob> take_job() {
        std::lock_guard lock(saves_->mutex);
        if (saves_->queue.empty())
            return std::nullopt;
        CategorySaveJob job = std::move(saves_->queue.front());
        saves_->queue.pop_front();
        return job;
    }
    void answer(CategorySaveJob job, CategorySaveResult result) {
        // The answer reaches the form later, through the app's loop, so the wait below is part of
        // answering: afterwards the form has recorded the result.
        finish_category_save_job(*saves_, std::move(job), std::move(result));
        ASSERT_TRUE(wait_until([&] { return !form().category_undo_in_flight; }));
    }
    // The job written as the worker would write it.
    void write_job(CategorySaveJob job) {
        // Uses the writer and the text the job brought along, so the tabs really land in the core.
        // The result is checked first and moved into the answer after that.
        CategorySaveResult result = job.writer(job.request.save_text);
        ASSERT_TRUE(result.has_value()) << result.error();
        answer(std::move(job), std::move(result));
    }
    bool editor_locked() { return form().category_editor->read(*app_).locked; }
    // Runs one refresh of the editor by hand, so a test can show that a tick does not unlock it
    // without waiting for the form's own.
    void tick_editor() {
        with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
            tick_category_tab_editor(f, cx);
        });
    }

    // Shared with the form and made anew by each open_clip, so queued jobs and an exit set by one
    // case do not carry over to the next.
    std::shared_ptr<CategorySaveState> saves_;
    Json tabs_;
    std::string changed_tabs_;
};

// Follows one job through its whole life. Between the hand-over and the answer the form already
// shows the old tabs, but the editor is locked and a further undo is refused; the answer clears
// the ticket, the pending mark and the lock.
TEST_F(CategoryUndoTest, TheTabsGoBackThroughTheirWorkerAndTheEditorReloads) {
    ASSERT_NO_FATAL_FAILURE(open_clip());
    ASSERT_NO_FATAL_FAILURE(save_changed_tabs());
    EXPECT_EQ(plan(), (std::vector<FormUndoChange>{{"FilterItems", tabs_, true}}));

    EXPECT_EQ(undo(), std::nullopt);
    EXPECT_TRUE(form().category_undo_in_flight);
    EXPECT_TRUE(form().category_replace_pending);
    // Zero means that no save is outstanding, which is why the same field is expected to be zero
    // again after the answer.
    EXPECT_NE(form().category_ticket, 0u);
    EXPECT_TRUE(editor_locked());
    EXPECT_EQ(field_value("FilterItems"), tabs_);
    EXPECT_EQ(blocker(), std::string(kUndoBusyText));
    // The tabs never pass through the write queue.
    EXPECT_TRUE(log_->written().empty());
    std::optional<CategorySaveJob> job = take_job();
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->request.save_text, tabs_.get<std::string>());
    // The job carries the session key of the form, which ties the save to the form that asked for
    // it.
    EXPECT_EQ(job->session_key, form().category_session_key);

    ASSERT_NO_FATAL_FAILURE(write_job(std::move(*job)));
    EXPECT_EQ(stored_value("FilterItems"), tabs_);
    EXPECT_EQ(form().category_ticket, 0u);
    EXPECT_EQ(form().category_undo_failure, std::nullopt);
    EXPECT_EQ(form().status, FormStatus::empty());
    EXPECT_FALSE(form().category_replace_pending);
    EXPECT_FALSE(editor_locked());
    EXPECT_TRUE(plan().empty());
}

// A failed replacement leaves it open what the editor should show, so the lock and the pending
// mark outlive the job. A second undo with the same plan is the way out, and its success clears
// every trace of the failure.
TEST_F(CategoryUndoTest, AFailedWriteKeepsTheEditorLockedUntilALaterUndoSucceeds) {
    ASSERT_NO_FATAL_FAILURE(open_clip());
    ASSERT_NO_FATAL_FAILURE(save_changed_tabs());
    EXPECT_EQ(undo(), std::nullopt);
    std::optional<CategorySaveJob> job = take_job();
    ASSERT_TRUE(job.has_value());
    ASSERT_NO_FATAL_FAILURE(answer(std::move(*job), std::unexpected(std::string("disk full"))));

    EXPECT_EQ(form().status, FormStatus::save_failed("disk full"));
    EXPECT_EQ(form().category_undo_failure, std::optional<std::string>("disk full"));
    EXPECT_TRUE(form().failed_keys.contains("FilterItems"));
    EXPECT_EQ(outstanding_write_failure(form()), std::optional<std::string>("disk full"));
    // Idle again, the editor stays locked and the mark stays set.
    EXPECT_FALSE(settings_form_saving(form()));
    // The tick matters: the form is idle, so an editor that followed the idle state alone would
    // unlock here.
    tick_editor();
    EXPECT_TRUE(editor_locked());
    EXPECT_TRUE(form().category_replace_pending);
    // The stored tabs look like the baseline now, but the failure keeps them in the plan.
    EXPECT_EQ(plan(), (std::vector<FormUndoChange>{{"FilterItems", tabs_, true}}));

    // The next undo replaces the kept failed save of the form's own session.
    EXPECT_EQ(undo(), std::nullopt);
    job = take_job();
    ASSERT_TRUE(job.has_value());
    ASSERT_NO_FATAL_FAILURE(write_job(std::move(*job)));
    EXPECT_EQ(stored_value("FilterItems"), tabs_);
    EXPECT_EQ(form().status, FormStatus::empty());
    EXPECT_FALSE(form().failed_keys.contains("FilterItems"));
    EXPECT_FALSE(editor_locked());
    EXPECT_FALSE(form().category_replace_pending);
    {
        // Checks that the later success also took the failed save out of the worker's state, where
        // it would otherwise remain as unfinished work.
        std::lock_guard lock(saves_->mutex);
        EXPECT_TRUE(saves_->failed.empty());
    }
}

// Two failures share one status line. The switch stays marked as failing throughout, so its
// rewrite in the undo fails again while the tabs succeed, and the status must keep showing the
// switch's error.
TEST_F(CategoryUndoTest, ASuccessKeepsAnotherFieldsFailureOnShow) {
    ASSERT_NO_FATAL_FAILURE(open_clip());
    log_->fail("IgnoreWhiteSpace", true);
    write("IgnoreWhiteSpace", !baseline("IgnoreWhiteSpace").get<bool>());
    settle();
    ASSERT_NO_FATAL_FAILURE(save_changed_tabs());
    EXPECT_EQ(undo(), std::nullopt);
    std::optional<CategorySaveJob> job = take_job();
    ASSERT_TRUE(job.has_value());
    ASSERT_NO_FATAL_FAILURE(write_job(std::move(*job)));
    settle();
    // The switch's rewrite failed again; the tabs' success does not hide it.
    EXPECT_EQ(form().status, FormStatus::save_failed("disk full"));
    EXPECT_EQ(form().category_undo_failure, std::nullopt);
    // The editor follows on the form's next refresh tick once the queue is idle.
    EXPECT_TRUE(wait_until([&] { return !editor_locked(); }));
    EXPECT_FALSE(form().category_replace_pending);
}

// Covers silence instead of an error. The result must be the same as for a failed write, with a
// text of its own, or the form would stay in flight and refuse every further undo.
TEST_F(CategoryUndoTest, AWorkerThatGoesWithoutAnAnswerIsAFailure) {
    ASSERT_NO_FATAL_FAILURE(open_clip());
    ASSERT_NO_FATAL_FAILURE(save_changed_tabs());
    EXPECT_EQ(undo(), std::nullopt);
    // The worker drops the job unanswered.
    ASSERT_TRUE(take_job().has_value());
    // The job taken above was a temporary and is already destroyed, and no finish call was made
    // for it. The flag can clear only because the form notices that the answer will not come.
    ASSERT_TRUE(wait_until([&] { return !form().category_undo_in_flight; }));

    const std::string text = "The category undo writer is unavailable.";
    EXPECT_EQ(form().status, FormStatus::save_failed(text));
    EXPECT_EQ(form().category_undo_failure, std::optional<std::string>(text));
    EXPECT_TRUE(editor_locked());
    EXPECT_EQ(plan(), (std::vector<FormUndoChange>{{"FilterItems", tabs_, true}}));
}

TEST_F(CategoryUndoTest, AnAnswerForAnEarlierLoadChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(open_clip());
    ASSERT_NO_FATAL_FAILURE(save_changed_tabs());
    EXPECT_EQ(undo(), std::nullopt);
    std::optional<CategorySaveJob> job = take_job();
    ASSERT_TRUE(job.has_value());
    // Loads the form again while its job is still out, so the answer that follows belongs to a
    // generation the form has left.
    with_form([](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        ASSERT_TRUE(load_settings_form(f, "clip", w, cx).has_value());
    });
    const SettingsForm& reloaded = form();
    // Copies, because the reference above follows the live form and would compare it with itself.
    // The test does not fix what the reload leaves in these fields, only that the late answer does
    // not alter them.
    const bool in_flight = reloaded.category_undo_in_flight;
    const FormStatus status = reloaded.status;
    const std::uint64_t ticket = reloaded.category_ticket;

    // A failure is the stronger probe: if it were taken for the new load, it would show in the
    // status, the failure text and the failed keys.
    finish_category_save_job(*saves_, std::move(*job), std::unexpected(std::string("disk full")));
    // The answer resumes the writer on the UI thread's queue, ahead of what is posted after it.
    bool delivered = false;
    // Serves as a marker. Once it has run, the answer queued before it has been handled too;
    // without it the checks could pass just because nothing had arrived yet.
    app_->post([&](uikit::App&) { delivered = true; });
    ASSERT_TRUE(wait_until([&] { return delivered; }));
    EXPECT_EQ(form().category_undo_in_flight, in_flight);
    EXPECT_EQ(form().status, status);
    EXPECT_EQ(form().category_ticket, ticket);
    EXPECT_EQ(form().category_undo_failure, std::nullopt);
    EXPECT_FALSE(form().failed_keys.contains("FilterItems"));
}

// The tabs are refused although the switch beside them could be undone. Neither may move: no job
// is queued, the editor is not locked and the switch is not written back.
TEST_F(CategoryUndoTest, RefusedReplacementsStopTheUndoBeforeAnyFormChanges) {
    struct Case {
        std::string name;
        UiLanguageCode language;
        // Run last in each case, because open_clip loads a new baseline and makes a new save state
        // that would wipe out the arrangement.
        std::function<void()> arrange;
        std::string text;
    };
    const std::vector<Case> cases = {
        // The text exists in English only.
        {"a baseline that is no text", UiLanguageCode::Chinese,
         [this] {
             with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
                 // The field keeps its text while the baseline becomes an array, so the plan still
                 // sees a change but has no text to hand to the worker.
                 f.loaded_values.insert_or_assign("FilterItems", Json::array());
             });
         },
         "Category replacement must be text."},
        {"a worker that takes no new saves", UiLanguageCode::English,
         [this] { set_category_save_exit_pending(*saves_, true); },
         "Exit is pending. The new category save was not accepted; its draft was kept."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_clip(c.language));
        ASSERT_NO_FATAL_FAILURE(save_changed_tabs());
        const Json duplicate = baseline("AllowDuplicateCopy");
        write("AllowDuplicateCopy", !duplicate.get<bool>());
        settle();
        const std::size_t writes = log_->written().size();
        c.arrange();

        EXPECT_EQ(undo(), c.text);
        EXPECT_EQ(field_value("FilterItems"), Json(changed_tabs_));
        EXPECT_EQ(field_value("AllowDuplicateCopy"), Json(!duplicate.get<bool>()));
        EXPECT_FALSE(form().category_undo_in_flight);
        EXPECT_FALSE(form().category_replace_pending);
        EXPECT_FALSE(editor_locked());
        EXPECT_FALSE(take_job().has_value());
        settle();
        EXPECT_EQ(log_->written().size(), writes);
    }
}

// ----- Through the settings window

// The core call of the window's form writes: held back while `held`, else stored.
struct UndoWriteGate {
    std::mutex mutex;
    std::condition_variable changed;
    // Raised as a call arrives, before it waits, so a test can tell that a held write has started.
    // It runs on for the lifetime of the gate.
    int calls = 0;
    bool held = false;

    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    // Wakes all waiting calls, since several forms can be held at once, and does so after the lock
    // is given up, so that they can take it right away.
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
};

// The undo control of the settings window as the program opens it: its availability and its
// click, over the forms the window holds.
class SettingsWindowUndoTest : public SettingsWindowFixture {
protected:
    // The body runs before the members and the base fixture are destroyed, so the gate still
    // exists and the app is still there when the held writes go on.
    ~SettingsWindowUndoTest() override {
        // A write still held would keep a background thread waiting past the app's end.
        gate_->release();
    }

    // Stores the tabs before the window opens, for the same stable baseline as above, and gates
    // the forms after it, since they exist only from then on.
    void open_at(std::string page, std::shared_ptr<FakeDataPage> data_page = nullptr,
                 UiLanguageCode language = UiLanguageCode::English) {
        test::set_default_data_root(host_.core, host_.folder / "default");
        ASSERT_NO_FATAL_FAILURE(store_default_category_tabs(host_.core));
        SettingsWindowOptions options;
        options.page = std::move(page);
        options.data_page = std::move(data_page);
        options.language = language;
        ASSERT_NO_FATAL_FAILURE(open(options));
        gate_forms();
    }
    // Every form the window holds now writes through the gate.
    void gate_forms() {
        // Can be repeated: a form already gated gets an equal call, and the count is kept in the
        // gate and not in the form.
        for (const auto& [id, entity] : window().forms) {
            app().read(entity).write_queue->update_call =
                [gate = gate_](const SettingsHost& host,
                               const Json& request) -> Expected<Json, std::string> {
                {
                    std::unique_lock lock(gate->mutex);
                    ++gate->calls;
                    gate->changed.notify_all();
                    // Passes straight through when nothing is held; otherwise the condition is
                    // checked again on each wake-up, so a stray one does not let the write go.
                    gate->changed.wait(lock, [&] { return !gate->held; });
                }
                // Outside the lock, so count(), hold() and release() stay usable while the core
                // stores the value.
                return core_settings_form_update(host, request);
            };
        }
    }
    void write(const std::string& config_id, const std::string& key, Json value) {
        with_form(config_id,
                  [&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
                      update_settings_field_value(f, key, std::move(value), w, cx);
                  });
    }
    // Selects `page` as a page row does and waits until the window shows it with its form.
    void select_page(const std::string& page) {
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            select_settings_page(s, page, w, cx);
        });
        // Both conditions are needed: the page name tells that the switch happened, leaving() that
        // the step away from the old page is finished.
        ASSERT_TRUE(wait_until([&] {
            return window().active_category == page && !window().leaving();
        })) << "the window never switched to "
            << page;
        // A page never shown before gets its document from the preload the switch started.
        ASSERT_NO_FATAL_FAILURE(wait_for_preload());
        // The switch may have added forms, and those would write past the gate.
        gate_forms();
    }
    bool can_undo() { return can_undo_settings_page(window(), app()); }
    // Calls the handler itself, whether or not the control is on. That lets a test show that the
    // handler refuses by its own check and does not rely on a control that is switched off.
    void click_undo() {
        with_window([](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            undo_settings_page(s, w, cx);
        });
        draw();
    }
    bool baseline_bool(const std::string& config_id, const std::string& key) {
        return form(config_id).loaded_values.at(key).get<bool>();
    }
    // The theme mode of "global" other than its baseline.
    std::string other_theme() {
        const std::string theme = form("global").loaded_values.at("UiThemeMode").get<std::string>();
        return ascii_lower(theme) == "dark" ? "light" : "dark";
    }
    // Looks at each form of the window and not just the page on show, since the undo covers them
    // all.
    bool every_plan_empty() {
        for (const auto& [id, entity] : window().forms) {
            if (!form_undo_plan(app().read(entity), app()).empty())
                return false;
        }
        return true;
    }

    // Made once for each test and kept over repeated open_at calls, so its count adds up over the
    // cases of a loop.
    std::shared_ptr<UndoWriteGate> gate_ = std::make_shared<UndoWriteGate>();
};

// On the data page without a search the page's own forms are not shown: the control is off and
// its click does nothing, though the Global form has a saved change; a search brings it back.
TEST_F(SettingsWindowUndoTest, OnTheDataPageWithoutAQueryNothingIsUndone) {
    ASSERT_NO_FATAL_FAILURE(open_at("dataLocation"));
    const Json theme = form("global").loaded_values.at("UiThemeMode");
    const std::string other = other_theme();
    write("global", "UiThemeMode", Json(other));
    settle();
    ASSERT_FALSE(form_undo_plan(form("global"), app()).empty());

    EXPECT_FALSE(can_undo());
    click_undo();
    settle();
    EXPECT_EQ(field_value("global", "UiThemeMode"), Json(other));
    // The one call is the edit above; the click added none.
    EXPECT_EQ(gate_->count(), 1);
    EXPECT_EQ(window().message, std::nullopt);

    with_window([](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        // The query makes the window load what it searches through, and the undo stays off until
        // that preload is done.
        set_settings_search_query(s, "theme", w, cx);
    });
    // Not while the preload runs.
    EXPECT_FALSE(can_undo());
    ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    EXPECT_TRUE(can_undo());
    click_undo();
    settle();
    EXPECT_EQ(window().message, std::nullopt);
    EXPECT_EQ(stored_value("global", "UiThemeMode"), theme);
}

// What keeps the control off and its click without effect while a form has a saved change.
TEST_F(SettingsWindowUndoTest, TheWindowsOwnStateKeepsTheUndoBack) {
    struct Case {
        std::string name;
        std::function<void(SettingsWindow&, FakeDataPage&)> set;
        bool blocks;
    };
    const std::vector<Case> cases = {
        {"closing", [](SettingsWindow& s, FakeDataPage&) { s.closing = true; }, true},
        {"a leave pending",
         [](SettingsWindow& s, FakeDataPage&) { s.leave = SettingsLeavePage{"global"}; }, true},
        {"the preload running", [](SettingsWindow& s, FakeDataPage&) { s.schema_loading = true; },
         true},
        {"the data page's path input composing",
         [](SettingsWindow&, FakeDataPage& page) { page.composing = true; }, true},
        {"a data operation running",
         [](SettingsWindow&, FakeDataPage& page) { page.operation_running = true; }, true},
        // An open folder choice holds nothing the undo would change.
        {"the data page's folder choice open",
         [](SettingsWindow&, FakeDataPage& page) { page.folder_open = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data_page = std::make_shared<FakeDataPage>();
        ASSERT_NO_FATAL_FAILURE(open_at("dataLocation", data_page));
        // Moves on to the clipboard page, so the data page's states are tested while another page
        // is on show.
        ASSERT_NO_FATAL_FAILURE(select_page("clip"));
        const bool duplicate = baseline_bool("clip", "AllowDuplicateCopy");
        write("clip", "AllowDuplicateCopy", Json(!duplicate));
        settle();
        ASSERT_TRUE(can_undo());

        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            // The fields are saved, changed, checked and put back within one update, so the window
            // never gets to act on a closing or a leave that is not real. The fake data page needs
            // no restoring, as each case has its own.
            const bool closing = s.closing;
            const std::optional<SettingsLeaveRequest> leave = s.leave;
            const bool loading = s.schema_loading;
            c.set(s, *data_page);
            EXPECT_EQ(can_undo_settings_page(s, cx.app()), !c.blocks);
            // Clicked in the blocking cases only; in the other one the click would carry out the
            // undo and the checks after it would no longer hold.
            if (c.blocks) {
                undo_settings_page(s, w, cx);
                EXPECT_EQ(s.message, std::nullopt);
                EXPECT_EQ(find_form_field(s.forms.at("clip").read(cx.app()), "AllowDuplicateCopy")
                              ->at("value"),
                          Json(!duplicate));
            }
            s.closing = closing;
            s.leave = leave;
            s.schema_loading = loading;
        });
        EXPECT_EQ(stored_value("clip", "AllowDuplicateCopy"), Json(!duplicate));
        EXPECT_FALSE(settings_form_saving(form("clip")));
    }
}

// Differs from the states above in that the click is not silent: the refusal is shown as the
// window's message, in the language of the window.
TEST_F(SettingsWindowUndoTest, ASearchBoxCompositionRefusesWithItsMessage) {
    struct Case {
        UiLanguageCode language;
        std::string text;
    };
    const std::vector<Case> cases = {
        {UiLanguageCode::English, "Finish composing in the search box before leaving settings."},
        {UiLanguageCode::Chinese, "请先完成搜索框的输入法组合，再离开设置。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(open_at("clip", nullptr, c.language));
        const bool duplicate = baseline_bool("clip", "AllowDuplicateCopy");
        write("clip", "AllowDuplicateCopy", Json(!duplicate));
        settle();
        ASSERT_TRUE(can_undo());
        with_window([](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            s.search_input.update(cx.app(), [&](widgets::SearchInput& input,
                                                uikit::Context<widgets::SearchInput>& icx) {
                input.ime_replace_and_mark(std::nullopt, "ni", std::nullopt, w, icx);
            });
        });

        EXPECT_FALSE(can_undo());
        click_undo();
        EXPECT_EQ(window().message, c.text);
        EXPECT_EQ(field_value("clip", "AllowDuplicateCopy"), Json(!duplicate));
        EXPECT_FALSE(settings_form_saving(form("clip")));
        EXPECT_EQ(stored_value("clip", "AllowDuplicateCopy"), Json(!duplicate));
    }
}

// A write on its way keeps the undo back with the busy text; once the queue is idle the control
// comes back by itself and the undo returns both fields.
TEST_F(SettingsWindowUndoTest, QueuedWritesRefuseTheUndoUntilTheQueueIsIdle) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const bool duplicate = baseline_bool("clip", "AllowDuplicateCopy");
    const bool white_space = baseline_bool("clip", "IgnoreWhiteSpace");
    write("clip", "AllowDuplicateCopy", Json(!duplicate));
    settle();
    ASSERT_TRUE(can_undo());

    gate_->hold();
    write("clip", "IgnoreWhiteSpace", Json(!white_space));
    // The settled edit was call one, so two means that the held write has left the queue and is
    // now waiting at the gate.
    ASSERT_TRUE(wait_until([&] { return gate_->count() == 2; })) << "the write never started";
    EXPECT_FALSE(can_undo());
    click_undo();
    EXPECT_EQ(window().message, std::string(kUndoBusyText));
    EXPECT_EQ(field_value("clip", "AllowDuplicateCopy"), Json(!duplicate));
    EXPECT_EQ(field_value("clip", "IgnoreWhiteSpace"), Json(!white_space));

    gate_->release();
    // Nothing but the finished write brings the control back; the test makes no other call to the
    // window in between.
    ASSERT_TRUE(wait_until([&] { return can_undo(); })) << "the undo never came back";
    EXPECT_FALSE(settings_form_saving(form("clip")));
    click_undo();
    EXPECT_EQ(window().message, std::nullopt);
    EXPECT_EQ(field_value("clip", "AllowDuplicateCopy"), Json(duplicate));
    EXPECT_EQ(field_value("clip", "IgnoreWhiteSpace"), Json(white_space));
    settle();
    EXPECT_EQ(stored_value("clip", "AllowDuplicateCopy"), Json(duplicate));
    EXPECT_EQ(stored_value("clip", "IgnoreWhiteSpace"), Json(white_space));
    EXPECT_FALSE(can_undo());
}

// The Global form stays in the window after the switch to the clipboard page: its change is
// undone with the page's own.
TEST_F(SettingsWindowUndoTest, AFormOfAnotherPageIsRestoredToo) {
    ASSERT_NO_FATAL_FAILURE(open_at("global"));
    ASSERT_NO_FATAL_FAILURE(select_page("clip"));
    // Makes sure the switch kept the form; without it the edit below would have no form to go to.
    ASSERT_TRUE(window().forms.contains("global"));
    const Json theme = form("global").loaded_values.at("UiThemeMode");
    const bool duplicate = baseline_bool("clip", "AllowDuplicateCopy");
    write("global", "UiThemeMode", Json(other_theme()));
    write("clip", "AllowDuplicateCopy", Json(!duplicate));
    settle();
    ASSERT_TRUE(can_undo());

    click_undo();
    EXPECT_EQ(window().message, std::nullopt);
    settle();
    EXPECT_EQ(stored_value("global", "UiThemeMode"), theme);
    EXPECT_EQ(stored_value("clip", "AllowDuplicateCopy"), Json(duplicate));
    EXPECT_EQ(field_value("global", "UiThemeMode"), theme);
    EXPECT_TRUE(every_plan_empty());
    EXPECT_FALSE(can_undo());
}

// A change saved before a page switch is part of the new baseline: undoing a later change goes
// back to it, not to the value of the window's opening.
TEST_F(SettingsWindowUndoTest, AfterAPageSwitchTheUndoGoesBackToTheNewBaseline) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const bool opened = baseline_bool("clip", "AllowDuplicateCopy");
    write("clip", "AllowDuplicateCopy", Json(!opened));
    settle();
    ASSERT_NO_FATAL_FAILURE(select_page("global"));
    // Off although the stored value differs from the one at opening, because the page switch took
    // the saved value as the new baseline.
    EXPECT_FALSE(can_undo());
    EXPECT_EQ(baseline_bool("clip", "AllowDuplicateCopy"), !opened);

    // Written to the clipboard form while the global page is on show; the value is the one from
    // the opening, yet it now counts as a change.
    write("clip", "AllowDuplicateCopy", Json(opened));
    settle();
    ASSERT_TRUE(can_undo());
    click_undo();
    settle();
    EXPECT_EQ(stored_value("clip", "AllowDuplicateCopy"), Json(!opened));
    EXPECT_EQ(field_value("clip", "AllowDuplicateCopy"), Json(!opened));
    EXPECT_FALSE(can_undo());
}

}  // namespace
}  // namespace qm
