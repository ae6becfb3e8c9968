// The field editors of a settings form on a real host: a switch writes once per click, a choice
// writes only a pick that differs, number steps write the stepped value, a locked form writes
// nothing, Tab and Shift+Tab cycle through the editors that take the focus, and a composing input
// holds the focus moves and disables the choices. Also the trigger's label and the focus index
// rules as tables.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/field_editors.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/widgets/choice_popup.h"
#include "ui/widgets/search_input.h"

namespace qm {
namespace {

using settings_test::FormWindowOptions;

// Pure rules that need no window: a table of values goes through choice_trigger_label, then the
// visual-choice test and the card column count are probed on both sides of their decisions.
TEST(FieldEditorRules, AChoiceTriggerShowsTheMatchingOptionsName) {
    // Two of the three options are malformed: one has a number as its name, the other a number as
    // its key. So "light" finds its option yet has no usable name, and the text "3" finds no text
    // key to equal.
    const Json items =
        Json::array({Json{{"key", "dark"}, {"name", "Dark theme"}},
                     Json{{"key", "light"}, {"name", 7}}, Json{{"key", 3}, {"name", "Three"}}});
    struct Case {
        std::string name;
        Json value;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"letter case is ignored", "Dark", "Dark theme"},
        {"a name that is not a text shows the value", "light", "light"},
        {"no matching option shows the value", "sepia", "sepia"},
        {"an option key that is not a text never matches", "3", "3"},
        {"an empty value shows a dash", "", "\u2014"},
        {"a value that is not a text shows a dash", 5, "\u2014"},
        {"a missing value shows a dash", nullptr, "\u2014"},
    };
    for (const Case& c : cases) {
        Json field{{"key", "Theme"}, {"selectionItems", items}};
        // A null case leaves the "value" member out altogether, so the last case covers an absent
        // member and not one that holds a JSON null.
        if (!c.value.is_null())
            field["value"] = c.value;
        EXPECT_EQ(choice_trigger_label(field), c.label) << c.name;
    }
    // Here the options are a text instead of an array; the lookup has to cope with that and fall
    // back to the value.
    EXPECT_EQ(choice_trigger_label(Json{{"value", "x"}, {"selectionItems", "nope"}}), "x");
    // Config id and field key count together: PanelStyle is visual under "panel" but not under
    // "global".
    EXPECT_TRUE(is_visual_choice_field("panel", "PanelStyle"));
    EXPECT_TRUE(is_visual_choice_field("global", "UiThemeMode"));
    EXPECT_FALSE(is_visual_choice_field("global", "PanelStyle"));
    // The limit belongs to the narrow side: a width of 560 still gives two columns, 561 already
    // gives four.
    EXPECT_EQ(theme_mode_chip_columns(560), 2);
    EXPECT_EQ(theme_mode_chip_columns(561), 4);
}

// Index arithmetic alone, with no window or focus handles; the walks through real editors further
// down rely on the same wrapping.
TEST(FieldEditorRules, TheFocusMovesOneEntryAndWraps) {
    struct Case {
        std::optional<std::size_t> focused;
        std::size_t count;
        bool backwards;
        std::optional<std::size_t> next;
    };
    // With three entries, forwards from 2 wraps to 0 and backwards from 0 wraps to 2; with nothing
    // focused, forwards starts at 0 and backwards at 2. An empty list gives no index, so a caller
    // must be ready for nullopt. A stale index beyond the end, 5 of 3, lands on 0 when moving
    // forwards.
    const std::vector<Case> cases = {
        {std::nullopt, 3, false, 0},
        {std::nullopt, 3, true, 2},
        {0, 3, false, 1},
        {2, 3, false, 0},
        {0, 3, true, 2},
        {1, 3, true, 0},
        {std::nullopt, 0, false, std::nullopt},
        {0, 1, false, 0},
        {5, 3, false, 0},
    };
    // A failure message prints 99 where no entry was focused.
    for (const Case& c : cases)
        EXPECT_EQ(next_editor_focus_index(c.focused, c.count, c.backwards), c.next)
            << c.focused.value_or(99) << " of " << c.count << (c.backwards ? " back" : "");
}

// Adds a request log to the form window fixture. The recorder passes each request on to the real
// update, so a test can count the writes and also compare what ended up stored.
class FieldEditorsTest : public settings_test::FormWindowFixture {
protected:
    // The recorder goes in after open(), because the queue it changes belongs to the form just
    // opened. The log is not cleared here: a test that calls this twice counts the requests of
    // both forms together.
    void open_counted(FormWindowOptions options) {
        open(options);
        const auto queue = form().write_queue;
        // The function is swapped under the queue's own lock, so code that takes that lock sees
        // either the old function or the new one, not an assignment halfway through.
        std::lock_guard guard(queue->lock);
        // Captures its own shared pointer to the log instead of the fixture, so the log stays
        // valid for as long as the queue holds this function.
        queue->update_call = [log = log_](const SettingsHost& host, const Json& request) {
            {
                // The inner block gives the log's lock back before the real update runs, so
                // writes() does not have to wait for the store. The request is noted before its
                // outcome is known, which means a failed update is counted too.
                std::lock_guard held(log->lock);
                log->requests.push_back(request);
            }
            return core_settings_form_update(host, request);
        };
    }
    // Returns a copy made under the lock, so the caller can index it freely; a later write shows
    // up only in a new call.
    std::vector<Json> writes() {
        std::lock_guard guard(log_->lock);
        return log_->requests;
    }
    // The key of the first shown field of `kind` (a failure when there is none).
    std::string first_key(FieldEditorKind kind, std::string_view except = {}) {
        for (const Json& field : form().fields) {
            // A field without a key reads as "". With the default empty `except` such a field is
            // passed over, since its key equals `except`.
            const std::string key = field_key(field).value_or("");
            if (settings_field_editor_kind(field) == kind && key != except)
                return key;
        }
        // ADD_FAILURE marks the test as failed but does not leave it, so the caller carries on
        // with an empty key.
        ADD_FAILURE() << "no field of kind " << static_cast<int>(kind);
        return {};
    }
    // Edits the form's own copy of the field and bypasses the write queue, so nothing is logged
    // and the stored value stays as it was. The key must name a field of the open form, because
    // the pointer found is dereferenced directly.
    void set_value(std::string_view key, Json value) {
        with_form([&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
            (*find_form_field(f, key))["value"] = std::move(value);
            cx.notify();
        });
        // Redraws, so that the next click meets an editor built from the new value.
        draw();
    }

    // Shared by the test and the recorder inside the queue; `lock` guards `requests` on both
    // sides.
    struct Log {
        std::mutex lock;
        std::vector<Json> requests;
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

TEST_F(FieldEditorsTest, ASwitchClickWritesTheFlippedValueOnce) {
    open_counted({.config_id = "clip"});
    const std::string key = first_key(FieldEditorKind::Switch);
    // Compared with the boolean true, so a value of another type counts as off, the same rule the
    // second half of the test relies on.
    const bool was = field_value(key) == Json(true);
    click("switch-" + key);
    EXPECT_EQ(field_value(key), Json(!was));  // at once, before the write returns
    // The log and the store are looked at after settle(), because the write is finished apart from
    // the click that started it.
    settle();
    ASSERT_EQ(writes().size(), 1u);
    // The request names the config and carries just the flipped key under "values", not the other
    // fields of the form.
    EXPECT_EQ(writes()[0], (Json{{"configId", "clip"}, {"values", {{key, !was}}}}));
    EXPECT_EQ(stored_value(key), Json(!was));

    // A value that is the text "true" is drawn off; the click writes the boolean true.
    set_value(key, "true");
    click("switch-" + key);
    settle();
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes()[1]["values"][key], Json(true));
}

TEST_F(FieldEditorsTest, AThemeModeCardClickWritesTheOptionOnce) {
    open_counted({.config_id = "global"});
    const Json& items = find_form_field(form(), "UiThemeMode")->at("selectionItems");
    ASSERT_GE(items.size(), 2u);
    // Both keys are copied into strings before the form is edited and redrawn, so the later checks
    // do not lean on the reference into its fields.
    const std::string before = items[0].at("key").get<std::string>();
    const std::string after = items[1].at("key").get<std::string>();
    // Starting from the first option makes the click on the second a real change, whatever value
    // was stored before.
    set_value("UiThemeMode", before);
    // The theme mode shows its options inline, with no choice trigger.
    EXPECT_FALSE(element("choice-trigger-UiThemeMode").has_value());
    click("choice-UiThemeMode-" + after);
    settle();
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0], (Json{{"configId", "global"}, {"values", {{"UiThemeMode", after}}}}));
    EXPECT_EQ(field_value("UiThemeMode"), Json(after));
}

TEST_F(FieldEditorsTest, AChoicePickWritesOnlyWhenTheSelectionDiffers) {
    open_counted({.config_id = "clip"});
    const std::string key = first_key(FieldEditorKind::Choice);
    const Json& items = find_form_field(form(), key)->at("selectionItems");
    ASSERT_GE(items.size(), 2u);
    // The shown value is exactly the first option's key.
    const std::string before = items[0].at("key").get<std::string>();
    set_value(key, before);
    // Opens the popup by its trigger, then picks a row through the popup's model instead of a
    // click on it. `same` says whether the row taken is the one already shown or the first one
    // that differs.
    const auto pick = [&](bool same) {
        click("choice-trigger-" + key);
        // A fatal assertion in a lambda returns from the lambda alone; the test goes on with its
        // next statement.
        ASSERT_TRUE(form().choice_popup.has_value());
        const auto popup = form().choice_popup->popup;
        popup.update(*app_, [&](widgets::ChoicePopup& p, uikit::Context<widgets::ChoicePopup>& cx) {
            for (std::size_t i = 0; i < p.items.size(); ++i)
                if ((p.items[i].value == before) == same) {
                    // Returning right after the choice keeps it to one pick per call and stops the
                    // loop from reading the popup's items after they were acted on.
                    widgets::choose_popup_item(p, i, cx);
                    return;
                }
        });
        draw();
        settle();
    };
    // A picture of the open popup over the form, after its entry motion (on a stepped clock).
    auto clock = std::make_shared<uikit::Instant>(app_->now());
    // From here on the app's time stands still unless the test moves it, so the popup's entry
    // motion can be carried past its end by one step of 200 ms.
    app_->set_clock([clock] { return *clock; });
    click("choice-trigger-" + key);
    *clock += std::chrono::milliseconds(200);
    draw();
    save_picture("clip-choice-open");
    // The popup and its rows carry the form's popup ids, whichever field opened it.
    EXPECT_TRUE(element("settings-choice-popup").has_value());
    EXPECT_TRUE(element("settings-choice-option-0").has_value());
    EXPECT_TRUE(element("settings-choice-option-1").has_value());
    EXPECT_FALSE(element("choice-popup-" + key).has_value());
    click("choice-trigger-" + key);  // the trigger closes its own popup
    EXPECT_FALSE(form().choice_popup.has_value());
    pick(true);
    // Choosing the value already shown closes the popup like any other pick but sends no request.
    EXPECT_TRUE(writes().empty());
    EXPECT_FALSE(form().choice_popup.has_value());
    pick(false);
    // A total of one after both picks also confirms that the first did not leave a late write
    // behind.
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_NE(field_value(key).get<std::string>(), before);
    EXPECT_EQ(stored_value(key), field_value(key));
}

TEST_F(FieldEditorsTest, StepButtonsWriteTheSteppedNumberAndIgnoreWhatIsNotANumber) {
    open_counted({.config_id = "clip"});
    const std::string key = first_key(FieldEditorKind::Number);
    const Json* field = find_form_field(form(), key);
    ASSERT_NE(field, nullptr);
    // The expected distance comes from the field itself, so the test holds for whichever number
    // field the form lists first.
    const double step = number_field_step(*field);
    const double before = field_value(key).get<double>();
    // Step away from a bound: down from the maximum, up otherwise.
    const bool at_max = field->contains("max") && field->at("max").is_number() &&
                        field->at("max").get<double>() <= before;
    click("step-" + key + "-" +
          std::string(at_max ? widgets::kStepperMinus : widgets::kStepperPlus));
    settle();
    ASSERT_EQ(writes().size(), 1u);
    // Stepping a floating-point number may round, so this comparison allows a tiny difference,
    // while the next one wants the request to carry exactly the value the form shows.
    EXPECT_DOUBLE_EQ(field_value(key).get<double>(), before + (at_max ? -step : step));
    EXPECT_EQ(writes()[0]["values"][key], field_value(key));

    // Letters in the input: a click changes nothing.
    with_form([&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        // Puts the letters straight into the input's text; at() would throw if the field had no
        // input, which a full form gives its number fields.
        f.text_inputs.at(key).update(
            *app_, [](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, "abc", icx);
            });
    });
    draw();
    click("step-" + key + "-+");
    settle();
    // The count still stands at the single write from the first half.
    EXPECT_EQ(writes().size(), 1u);
}

TEST_F(FieldEditorsTest, ALockedFormWritesNothingAndDimsItsChoices) {
    open_counted({.config_id = "clip"});
    const std::string toggle = first_key(FieldEditorKind::Switch);
    const std::string choice = first_key(FieldEditorKind::Choice);
    const std::string number = first_key(FieldEditorKind::Number);
    const Json before = field_value(toggle);
    // The lock is set by hand and no save is running, so a request in the log could come only from
    // the attempts below.
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        f.locked = true;
        cx.notify();
    });
    draw();
    EXPECT_TRUE(shows_text("Saving settings…"));
    click("switch-" + toggle);
    click("choice-trigger-" + choice);
    click("step-" + number + "-+");
    // Steps through the action itself, bypassing the blocked press.
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        step_number_field(f, number, 1, w, cx);
    });
    settle();
    // One empty log answers for four attempts: the switch, the choice trigger, the step button and
    // the direct step.
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(field_value(toggle), before);
    EXPECT_FALSE(form().choice_popup.has_value());
}

// Counts the focus stops independently from the form's own maps, then walks them from the last to
// the first, on to the second and back again.
TEST_F(FieldEditorsTest, TabAndShiftTabCycleThroughTheEditorsThatTakeTheFocus) {
    open_counted({.config_id = "clip"});
    std::vector<uikit::FocusHandle> entries;
    with_form([&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        // The handles are collected once, and the indices checked below are positions in this
        // list, so the form must keep the same editors until the test ends.
        entries = collect_editor_focus_handles(f, cx.app());
    });
    // Three entries keep the first, the second and the last apart; with fewer, a wrong move could
    // land on the expected index by chance.
    ASSERT_GE(entries.size(), 3u);
    // Choices give their trigger and numbers their input; switches give nothing.
    std::size_t expected = 0;
    for (const Json& field : form().fields) {
        const std::string key = field_key(field).value_or("");
        const FieldEditorKind kind = settings_field_editor_kind(field);
        if ((kind == FieldEditorKind::Choice || kind == FieldEditorKind::Color) &&
            form().trigger_focus.contains(key))
            ++expected;
        // These counts add up independently, so a field with both an input and a slider makes two
        // stops. One choice trigger, three inputs and a path list of two rows, for example, give 1
        // + 3 + 2 = 6.
        expected += form().text_inputs.contains(key) ? 1 : 0;
        expected += form().sliders.contains(key) ? 1 : 0;
        if (const auto rows = form().path_list_rows.find(key); rows != form().path_list_rows.end())
            expected += rows->second.size();
    }
    EXPECT_EQ(entries.size(), expected);
    // Focus is kept by the window, so each handle is compared inside a window update. The result
    // is empty when the focus lies on none of the form's entries.
    const auto focused_index = [&]() -> std::optional<std::size_t> {
        std::optional<std::size_t> at;
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App&) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (w.is_focused(entries[i]))
                    at = i;
        });
        return at;
    };
    EXPECT_EQ(focused_index(), std::nullopt);
    // With nothing focused Shift+Tab goes to the very last entry.
    with_form([](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        // The flag means backwards; this is the table case of no focused entry with Shift+Tab,
        // which gives count - 1.
        move_editor_focus(f, true, w, cx);
    });
    EXPECT_EQ(focused_index(), entries.size() - 1);
    // From the last one Tab wraps to the first, through the window's key path.
    press("tab");
    EXPECT_EQ(focused_index(), std::optional<std::size_t>(0));
    press("tab");
    EXPECT_EQ(focused_index(), std::optional<std::size_t>(1));
    press("tab", uikit::Modifiers{.shift = true});
    EXPECT_EQ(focused_index(), std::optional<std::size_t>(0));
    // Ctrl+Tab is not the form's.
    press("tab", uikit::Modifiers{.control = true});
    EXPECT_EQ(focused_index(), std::optional<std::size_t>(0));
}

TEST_F(FieldEditorsTest, AComposingInputHoldsTheFocusAndDisablesTheChoices) {
    open_counted({.config_id = "clip"});
    const std::string number = first_key(FieldEditorKind::Number);
    const std::string choice = first_key(FieldEditorKind::Choice);
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        // Both answers are no before the composition starts, so the change to yes further down can
        // be put down to the marked text.
        EXPECT_FALSE(settings_form_is_composing(f, cx.app()));
        EXPECT_FALSE(settings_form_is_busy(f, w, cx.app()));
        const auto input = f.text_inputs.at(number);
        // The input takes the focus first, which gives the Tab press below a definite place it
        // must not leave.
        w.focus(input.read(cx.app()).focus_handle);
        input.update(cx.app(),
                     [&](widgets::SearchInput& in, uikit::Context<widgets::SearchInput>& icx) {
                         // Marks "zh" as text still being composed, as an input method does while
                         // the user is choosing characters. Nothing commits it afterwards, so the
                         // composition stays open for the rest of the test.
                         in.ime_replace_and_mark(std::nullopt, "zh", std::nullopt, w, icx);
                     });
        // Asked within the same update, before a redraw: the answer comes from the input's present
        // state and not from what was last drawn.
        EXPECT_TRUE(settings_form_is_composing(f, cx.app()));
        EXPECT_TRUE(settings_form_is_busy(f, w, cx.app()));
    });
    // Redraws, so the key press and the clicks below act on elements built while the composition
    // is open.
    draw();
    press("tab");
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        EXPECT_TRUE(w.is_focused(f.text_inputs.at(number).read(cx.app()).focus_handle));
    });
    click("choice-trigger-" + choice);
    EXPECT_FALSE(form().choice_popup.has_value());
    // Steps wait for the composition too.
    click("step-" + number + "-+");
    settle();
    // Covers the step button, and also shows that the marked text itself was not sent as a value.
    EXPECT_TRUE(writes().empty());
}

TEST_F(FieldEditorsTest, AnEmbeddedFormShowsNumbersBetweenTheStepsAndStillStepsThem) {
    open_counted({.config_id = "clip"});
    const std::string number = first_key(FieldEditorKind::Number);
    const std::string toggle = first_key(FieldEditorKind::Switch);
    // The first, unfiltered form serves to find two keys and the number's starting value; the
    // filtered form opened next is the one under test.
    const Json before = field_value(number);
    open_counted({.config_id = "clip", .key_filter = std::vector<std::string>{toggle, number}});
    // The number is plain text here, so there is no input to type into, and the step buttons are
    // what is left to change it.
    EXPECT_TRUE(form().text_inputs.empty());
    ASSERT_TRUE(element("step-" + number + "-+").has_value());
    click("step-" + number + "-+");
    settle();
    ASSERT_EQ(writes().size(), 1u);
    // Checks that the value moved, not by how much. Plus needs room to do so, so the number must
    // not start at its maximum.
    EXPECT_NE(field_value(number), before);
}

// Two forms in one window, drawn one above the other.
struct TwoFormsRoot {
    // Optional, so that the root can be built empty and filled inside the window callback.
    // render() dereferences both, so both must be set before the first draw.
    std::optional<uikit::Entity<SettingsForm>> first;
    std::optional<uikit::Entity<SettingsForm>> second;

    uikit::AnyElement render(uikit::Window&, uikit::Context<TwoFormsRoot>&) {
        return uikit::div()
            .size_full()
            .flex()
            .flex_col()
            .child(uikit::AnyView(*first))
            .child(uikit::AnyView(*second));
    }
};

// Two embedded forms share one window and one settings host, so a focus move can run off the end
// of one form into the other. The tests call move_editor_focus on a chosen form instead of sending
// key presses.
class EditorFocusAcrossForms : public ::testing::Test {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value());
        // The language belongs to the whole process, so it is set here to keep the texts
        // independent of tests that ran earlier.
        set_process_resolved_ui_language(UiLanguageCode::English);
        uikit::WindowOptions options;
        options.centered_size = {640, 900};
        options.show = false;
        options.focus = false;
        // Embedded forms of a few keys each: a choice and a number in the first, two numbers in
        // the second.
        auto opened = app_.open_window<TwoFormsRoot>(options, [&](uikit::Window& w,
                                                                  uikit::App& app) {
            // The forms are made inside this callback because they need the handle of the window
            // that is being opened.
            TwoFormsRoot root;
            root.first = new_settings_form(app, w.handle(), core_settings_host(host_.core), *tokens,
                                           false, std::vector<std::string>{"DismissBehavior"});
            root.second = new_settings_form(app, w.handle(), core_settings_host(host_.core),
                                            *tokens, false, std::vector<std::string>{"ListLimit"});
            return app.make<TwoFormsRoot>([&](uikit::Context<TwoFormsRoot>&) { return root; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // The entity handles are copied out of the root, so the tests can reach a form without
        // going through the view that draws it.
        const TwoFormsRoot& root = window_->root_view(app_).value().read(app_);
        first_ = *root.first;
        second_ = *root.second;
        load(*first_, "clip");
        load(*second_, "quickPaste");
        draw();
    }
    void load(const uikit::Entity<SettingsForm>& form, const std::string& id) {
        (void)window_->any().update(app_, [&](uikit::Window& w, uikit::App& app) {
            form.update(app, [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) {
                // A failed assertion ends just this lambda, so SetUp would go on to its next step
                // with the test marked as failed.
                ASSERT_TRUE(load_settings_form(f, id, w, cx).has_value()) << id;
            });
        });
    }
    void draw() {
        (void)window_->any().update(app_, [](uikit::Window& w, uikit::App& app) { w.draw(app); });
    }
    // Tab (or Shift+Tab) handled by `form`, as its key handler does.
    void tab(const uikit::Entity<SettingsForm>& form, bool backwards) {
        (void)window_->any().update(app_, [&](uikit::Window& w, uikit::App& app) {
            // `form` plays the part of the form whose editor holds the focus, so a test focuses
            // one of that form's entries before it calls this.
            form.update(app, [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) {
                move_editor_focus(f, backwards, w, cx);
            });
        });
        draw();
    }
    // A snapshot of one form's stops in Tab order; it has to be taken again once the form is
    // reloaded with other fields.
    std::vector<uikit::FocusHandle> entries(const uikit::Entity<SettingsForm>& form) {
        return collect_editor_focus_handles(form.read(app_), app_);
    }
    void focus(const uikit::FocusHandle& handle) {
        (void)window_->any().update(app_, [&](uikit::Window& w, uikit::App&) { w.focus(handle); });
        draw();
    }
    // When the window cannot be updated there is no answer to give, and that counts as not
    // focused.
    bool focused(const uikit::FocusHandle& handle) {
        return window_->any()
            .update(app_, [&](uikit::Window& w, uikit::App&) { return w.is_focused(handle); })
            .value_or(false);
    }
    // Starts a composition without moving the focus, so one form can compose while the focus rests
    // in another. The form must hold an input for `key`, since at() throws otherwise.
    void compose_in(const uikit::Entity<SettingsForm>& form, const std::string& key) {
        const auto input = form.read(app_).text_inputs.at(key);
        (void)window_->any().update(app_, [&](uikit::Window& w, uikit::App& app) {
            input.update(app,
                         [&](widgets::SearchInput& in, uikit::Context<widgets::SearchInput>& icx) {
                             in.ime_replace_and_mark(std::nullopt, "zh", std::nullopt, w, icx);
                         });
        });
        draw();
    }

    // Declared before the app, so it is destroyed after it: the forms work on this host's core for
    // as long as they live.
    test::SettingsTestHost host_;
    uikit::App app_;
    std::optional<uikit::WindowHandle<TwoFormsRoot>> window_;
    std::optional<uikit::Entity<SettingsForm>> first_;
    std::optional<uikit::Entity<SettingsForm>> second_;
};

TEST_F(EditorFocusAcrossForms, TabRunsThroughEveryFormOfTheWindowAndWraps) {
    const auto a = entries(*first_);
    const auto b = entries(*second_);
    ASSERT_EQ(a.size(), 1u);  // the choice trigger (embedded forms hold no inputs)
    ASSERT_EQ(b.size(), 0u);
    // Full forms hold inputs: reload the second one unfiltered.
    second_->update(app_, [](SettingsForm& f, uikit::Context<SettingsForm>&) {
        // Both settings are changed before the load below, so that the fields and inputs are set
        // up for the full view.
        f.key_filter.reset();
        f.embedded = false;
    });
    load(*second_, "quickPaste");
    draw();
    const auto full = entries(*second_);
    // At least two entries, so that front() and back() are different stops.
    ASSERT_GE(full.size(), 2u);
    focus(full.back());
    tab(*second_, false);
    EXPECT_TRUE(focused(a.front())) << "Tab on the last entry of the last form goes to the first";
    tab(*first_, true);
    EXPECT_TRUE(focused(full.back())) << "Shift+Tab on the first entry goes to the very last";
    // From the last entry of the second form Tab goes to the first form's single trigger, and from
    // there one more Tab leaves that form for the second one's first entry.
    tab(*second_, false);
    tab(*first_, false);
    EXPECT_TRUE(focused(full.front()));
}

TEST_F(EditorFocusAcrossForms, AComposingFormMakesTheOthersBusyAndHoldsTheirMoves) {
    second_->update(app_, [](SettingsForm& f, uikit::Context<SettingsForm>&) {
        f.key_filter.reset();
        f.embedded = false;
    });
    load(*second_, "quickPaste");
    draw();
    const auto a = entries(*first_);
    focus(a.front());
    // The focus stays on the first form's trigger, so the two forms differ: one holds the focus,
    // the other the composition.
    compose_in(*second_, "ListLimit");
    (void)window_->any().update(app_, [&](uikit::Window& w, uikit::App& app) {
        // Composing is a matter of the form's own inputs, while the busy check also takes the
        // window and so finds the composition in the neighbouring form.
        EXPECT_FALSE(settings_form_is_composing(first_->read(app), app));
        EXPECT_TRUE(settings_form_is_busy(first_->read(app), w, app));
    });
    tab(*first_, false);
    EXPECT_TRUE(focused(a.front())) << "the move is abandoned while another form composes";
}

TEST_F(EditorFocusAcrossForms, ADelegatingFormPassesTabToItsHost) {
    std::vector<SettingsFormFocusPass> passed;
    struct Host {
        uikit::Subscription subscription;
    };
    // The entity owns the subscription, and `host` keeps the entity alive to the end of the test;
    // without it the events would no longer arrive.
    auto host = app_.make<Host>([&](uikit::Context<Host>& cx) {
        return Host{cx.template subscribe<SettingsFormFocusPass>(
            *first_,
            [&passed](Host&, const uikit::Entity<SettingsForm>&, const SettingsFormFocusPass& pass,
                      uikit::Context<Host>&) { passed.push_back(pass); })};
    });
    first_->update(app_,
                   [](SettingsForm& f, uikit::Context<SettingsForm>&) { f.delegate_focus = true; });
    const auto a = entries(*first_);
    focus(a.front());
    tab(*first_, true);
    // Exactly one event, with its flag set for backwards, so the host can tell in which direction
    // the focus wants to leave.
    EXPECT_EQ(passed, (std::vector<SettingsFormFocusPass>{{true}}));
    // The form hands the move over and leaves the focus where it is; taking it further is up to
    // the host.
    EXPECT_TRUE(focused(a.front()));
}
}  // namespace
}  // namespace qm
