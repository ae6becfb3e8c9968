// Installing form replies and following the core: every form the core serves installs; an
// embedded form keeps its keys in the filter's order and holds no inputs; sliders start inside
// their range; a write reply and the 250 ms refresh loop bring in values changed behind the
// form's back, but never over an input that is focused, composing or changed by the user; and a
// language switch relabels without touching values.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config/service/settings_form_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_handle.h"
#include "core/util/text.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

using settings_test::FormWindowFixture;
using settings_test::FormWindowOptions;

// The list is kept by hand and nothing here compares it with the core, so a new form is covered by
// the install test only once its id is added.
const std::vector<std::string> kFormRefreshConfigIds = {
    "clip",  "quickPaste", "trigger",     "global",    "homeGlobal", "dataLocation",
    "panel", "user",       "menu_global", "menu_file", "textAction"};

// Also the base of ChoiceTriggerTest. The form and the helpers share `host_.core`, which is how a
// value stored behind the form can reach it later through a reply or the refresh loop.
class FormRefreshTest : public FormWindowFixture {
protected:
    // Without `key_filter` the whole form opens; with one the form is embedded. A fatal failure in
    // here returns from this helper alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // too.
    void open_form(std::string config_id,
                   std::optional<std::vector<std::string>> key_filter = std::nullopt) {
        test::set_default_data_root(host_.core, host_.folder / "default");
        FormWindowOptions options;
        options.config_id = std::move(config_id);
        options.key_filter = std::move(key_filter);
        ASSERT_NO_FATAL_FAILURE(open(options));
    }
    // Hands a reply made by the test straight to the installer, with no read from the core, so a
    // test can use fields, ranges and broken shapes of its own choosing.
    void install(const Json& reply, bool rebuild) {
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            install_form_fields(f, reply, rebuild, w, cx);
        });
    }
    // Stores `value` for `key` the way another window would: straight through the core.
    void store_behind(const std::string& key, Json value) {
        // The call goes past the form's write queue. It therefore still succeeds when a test has
        // replaced `update_call` with one that fails, and it does not add to ChoiceTriggerTest's
        // write count.
        auto reply = update_settings_form(
            host_.core, Json{{"configId", options_.config_id}, {"values", {{key, value}}}});
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
    }
    // Raises the flag and returns; the merging happens on a later tick of the loop. Callers must
    // wait for a field they know will change before they check the fields that must not.
    void refresh_all() {
        with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
            f.refresh_all = true;
        });
    }
    // `at` throws for a key without an input, so this suits input-kind fields of a form that is
    // not embedded.
    uikit::Entity<widgets::SearchInput> input(const std::string& key) {
        return form().text_inputs.at(key);
    }
    // This is the text in the editor, which can differ from `field_value`, the form's own value,
    // while an edit is uncommitted. Several tests check both for that reason.
    std::string input_text(const std::string& key) { return input(key).read(*app_).text(); }
    void set_text(const std::string& key, const std::string& text) {
        // Changes the editor's text without focusing it or committing the field. The input then
        // counts as changed by the user because of its text alone, which keeps this case apart
        // from the focused one.
        app_->update(input(key),
                     [&](widgets::SearchInput& edit, uikit::Context<widgets::SearchInput>& icx) {
                         widgets::set_input_text(edit, text, icx);
                     });
    }
    void focus_input(const std::string& key) {
        const uikit::FocusHandle handle = input(key).read(*app_).focus_handle;
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App&) { w.focus(handle); });
        draw();
    }
    void blur() {
        (void)window_->any().update(*app_, [](uikit::Window& w, uikit::App&) { w.blur(); });
        draw();
    }
    // Replaces text through the input method's path and leaves it marked, so the input reports
    // `composing()`. It does not focus the input, so a test that uses it exercises the composing
    // rule and not the focus rule.
    void compose(const std::string& key, const std::string& text) {
        const auto entity = input(key);
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            app.update(entity,
                       [&](widgets::SearchInput& edit, uikit::Context<widgets::SearchInput>& icx) {
                           edit.ime_replace_and_mark(std::nullopt, text, std::nullopt, w, icx);
                       });
        });
    }
};

TEST_F(FormRefreshTest, EveryFormTheCoreServesInstalls) {
    for (const std::string& id : kFormRefreshConfigIds) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(open_form(id));
        const SettingsForm& f = form();
        EXPECT_TRUE(f.loaded);
        EXPECT_EQ(f.config_id, id);
        // Opening must install the fields once. The generation is also part of what a choice
        // popup's answer is checked against, as the "reloaded" case further down shows.
        EXPECT_EQ(f.generation, 1u);
        // The text-action page is a page of its own: its form has no fields.
        EXPECT_EQ(f.fields.empty(), id == "textAction");
        // Every input-kind field has its input; every value is a baseline.
        for (const Json& field : f.fields) {
            const std::string key = field.at("key").get<std::string>();
            // Compares both ways: an input kind without an input fails, and so does an input made
            // for a field of another kind.
            EXPECT_EQ(f.text_inputs.contains(key),
                      is_input_editor_kind(settings_field_editor_kind(field)))
                << key;
            if (field.contains("value")) {
                EXPECT_EQ(f.loaded_values.at(key), field.at("value")) << key;
            }
            if (settings_field_editor_kind(field) == FieldEditorKind::CategoryTabs) {
                EXPECT_TRUE(f.category_editor.has_value());
            }
            // The kind alone is not enough, since a slider field also needs a usable range. With
            // min 50 and max 10, for example, no slider is made.
            if (settings_field_editor_kind(field) == FieldEditorKind::Slider &&
                field_slider_range(field)) {
                EXPECT_TRUE(f.sliders.contains(key)) << key;
            }
        }
    }
}

TEST_F(FormRefreshTest, AnEmbeddedFormFollowsItsFilterAndHoldsNoInputs) {
    // "Missing" stands for a filter key that the core does not serve. It must drop out without
    // leaving an empty field or shifting the order of the others.
    ASSERT_NO_FATAL_FAILURE(
        open_form("clip", std::vector<std::string>{"DefaultPasteDelay", "FilterItems", "Missing",
                                                   "AllowDuplicateCopy"}));
    std::vector<std::string> keys;
    for (const Json& field : form().fields)
        keys.push_back(field.at("key").get<std::string>());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"DefaultPasteDelay", "FilterItems", "AllowDuplicateCopy"}));
    EXPECT_TRUE(form().embedded);
    EXPECT_TRUE(form().text_inputs.empty());
    EXPECT_FALSE(form().category_editor.has_value());

    // The order comes from the filter, whatever the reply's order; equal keys keep theirs.
    install(Json{{"fields",
                  Json::array({Json{{"key", "AllowDuplicateCopy"}, {"value", 1}},
                               Json{{"key", "c"}}, Json{{"key", "DefaultPasteDelay"}, {"value", 2}},
                               Json{{"key", "AllowDuplicateCopy"}, {"value", 3}}})}},
            true);
    // The filter puts DefaultPasteDelay (2) first; FilterItems and Missing have no field in this
    // reply; the two AllowDuplicateCopy entries follow in reply order (1, then 3); "c" is not in
    // the filter. That gives 2, 1, 3.
    std::vector<Json> values;
    for (const Json& field : form().fields)
        values.push_back(field.at("value"));
    EXPECT_EQ(values, (std::vector<Json>{2, 1, 3}));
}

TEST_F(FormRefreshTest, MalformedRepliesEmptyTheFormOrAreSkipped) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // `fields` is a string and not an array, which counts as no fields. The inputs built when the
    // form opened must go as well, or they would belong to no field.
    install(Json{{"fields", "nope"}}, true);
    EXPECT_TRUE(form().fields.empty());
    EXPECT_TRUE(form().text_inputs.empty());
    // One entry has no key, one is not even an object, and one is sound. The first two must not
    // stop the third from getting its input.
    install(
        Json{{"fields", Json::array({Json{{"inputType", "number"}}, Json(3),
                                     Json{{"key", "n"}, {"inputType", "number"}, {"value", 4}}})}},
        true);
    // The broken entries stay in `fields`, so indexes still match the reply, but only the entry
    // with a key gets an input.
    EXPECT_EQ(form().fields.size(), 3u);
    EXPECT_EQ(form().text_inputs.size(), 1u);
    EXPECT_EQ(input_text("n"), "4");
}

TEST_F(FormRefreshTest, ASliderStartsInsideItsRange) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    const auto slider = [](std::string key, Json value, Json min, Json max) {
        return Json{{"key", std::move(key)}, {"inputType", "number"}, {"formEditor", "slider"},
                    {"min", std::move(min)}, {"max", std::move(max)}, {"value", std::move(value)}};
    };
    install(
        Json{{"fields", Json::array({slider("text", "x", 10, 40), slider("high", 90, 10, 40),
                                     slider("mid", 25, 10, 40), slider("inverted", 5, 50, 10)})}},
        true);
    // A value that is no number starts at the minimum, 10; 90 is brought down to the maximum, 40;
    // 25 lies inside the range and stays. For "inverted" no value could satisfy min 50 and max 10,
    // so it has no slider.
    EXPECT_EQ(form().sliders.at("text").read(*app_).value, 10);
    EXPECT_EQ(form().sliders.at("high").read(*app_).value, 40);
    EXPECT_EQ(form().sliders.at("mid").read(*app_).value, 25);
    EXPECT_FALSE(form().sliders.contains("inverted"));
}

TEST_F(FormRefreshTest, AWriteReplyRefreshesOnlyInputsNobodyTouches) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // Kept so that the check after the write can show that the delay was not 1500 from the start;
    // otherwise the refresh would prove nothing.
    const std::string delay = input_text("DefaultPasteDelay");
    // Behind the form's back: a new delay and a new preprocessing expression.
    ASSERT_NO_FATAL_FAILURE(store_behind("DefaultPasteDelay", 1500));
    ASSERT_NO_FATAL_FAILURE(store_behind("TextProcessExpresstion", "$=text"));
    // The user has typed into the expression without committing it.
    set_text("TextProcessExpresstion", "typed");
    // The write is for an unrelated field and `refresh_all` is not raised, so the new delay
    // arrives with the reply to this write. The expression was changed in the store too, but its
    // input holds uncommitted text and is passed over.
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        update_settings_field_value(f, "AllowDuplicateCopy", true, w, cx);
    });
    settle();
    EXPECT_NE(delay, "1500");
    EXPECT_EQ(input_text("DefaultPasteDelay"), "1500");
    EXPECT_EQ(field_value("DefaultPasteDelay"), Json(1500));
    EXPECT_EQ(input_text("TextProcessExpresstion"), "typed");
}

TEST_F(FormRefreshTest, TheLoopNeverOverwritesAFocusedComposingOrChangedInput) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    const std::string old_delay = input_text("DefaultPasteDelay");
    const std::string old_expression = input_text("TextProcessExpresstion");
    const std::string old_actions = input_text("ClipChangedActionId");
    // Each of the three inputs is held back for a different reason: focus, composition, and text
    // that differs from the loaded value. Keeping one reason per key shows which rule broke when a
    // check fails.
    focus_input("DefaultPasteDelay");
    compose("TextProcessExpresstion", "zh");
    set_text("ClipChangedActionId", "mine");
    ASSERT_NO_FATAL_FAILURE(store_behind("DefaultPasteDelay", 1500));
    ASSERT_NO_FATAL_FAILURE(store_behind("TextProcessExpresstion", "$=text"));
    ASSERT_NO_FATAL_FAILURE(store_behind("ClipChangedActionId", "theirs"));
    // MaxItemSize is the control. Nobody touches it, so its arrival proves that the loop has
    // merged a refresh, and only then do the "unchanged" checks below mean something.
    ASSERT_NO_FATAL_FAILURE(store_behind("MaxItemSize", 777));
    refresh_all();
    // The untouched field is merged by a tick; the others stay as the user has them.
    ASSERT_TRUE(wait_until([&] { return input_text("MaxItemSize") == "777"; }));
    EXPECT_EQ(input_text("DefaultPasteDelay"), old_delay);
    // The form's value is held back along with the text. Taking in 1500 here while the editor
    // still showed the old delay would leave the two out of step.
    EXPECT_NE(field_value("DefaultPasteDelay"), Json(1500));
    EXPECT_TRUE(input(std::string("TextProcessExpresstion")).read(*app_).composing());
    EXPECT_NE(field_value("TextProcessExpresstion"), Json("$=text"));
    EXPECT_EQ(input_text("ClipChangedActionId"), "mine");
    EXPECT_NE(field_value("ClipChangedActionId"), Json("theirs"));
    // Fields that were passed over stay listed as stale, which lets a later tick try them again.
    // MaxItemSize is absent because it was merged.
    EXPECT_EQ(form().stale_keys, (std::set<std::string>{"ClipChangedActionId", "DefaultPasteDelay",
                                                        "TextProcessExpresstion"}));
    // A field the user has not changed since the page opened follows the core in the baseline.
    EXPECT_EQ(form().loaded_values.at("MaxItemSize"), Json(777));
    // The two old texts must differ from what was stored behind the form, or the checks above
    // would also pass had there been nothing to bring in.
    EXPECT_NE(old_expression, "$=text");
    EXPECT_NE(old_actions, "theirs");

    // Leaving the field with its text unchanged lets the next tick bring the new value in.
    blur();
    // `refresh_all` is not raised a second time: DefaultPasteDelay is still in `stale_keys`, and
    // with the focus gone and the text as it was loaded, nothing holds it back.
    ASSERT_TRUE(wait_until([&] { return input_text("DefaultPasteDelay") == "1500"; }));
    EXPECT_EQ(field_value("DefaultPasteDelay"), Json(1500));
    EXPECT_EQ(input_text("ClipChangedActionId"), "mine");
}

TEST_F(FormRefreshTest, AKeyWhoseWriteFailedIsNotRefreshed) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // Only writes from the form's own queue fail. The value 250 set below thus stays in the form
    // while the store never receives it, and `store_behind` can still change the store.
    form().write_queue->update_call = [](const SettingsHost&,
                                         const Json&) -> Expected<Json, std::string> {
        return std::unexpected(std::string("disk full"));
    };
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        set_number_field_value(f, "DefaultPasteDelay", Json(250), w, cx);
    });
    // The failure must be recorded before the store changes and the refresh starts, since it is
    // the failed write that shields the key.
    settle();
    ASSERT_NO_FATAL_FAILURE(store_behind("DefaultPasteDelay", 1500));
    ASSERT_NO_FATAL_FAILURE(store_behind("MaxItemSize", 778));
    refresh_all();
    // The new MaxItemSize shows that a refresh went through, so the 250 below was passed over and
    // not merely still waiting for its turn.
    ASSERT_TRUE(wait_until([&] { return input_text("MaxItemSize") == "778"; }));
    EXPECT_EQ(field_value("DefaultPasteDelay"), Json(250));
    EXPECT_EQ(input_text("DefaultPasteDelay"), "250");
}

TEST_F(FormRefreshTest, ALanguageSwitchRelabelsButKeepsValuesBeingEdited) {
    test::ScopedUiLanguage language(UiLanguageCode::English);
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // A copy and not a reference: `find_form_field` points into the form's fields, whose labels
    // the switch replaces, so a reference could not serve as the old label.
    const Json label = find_form_field(form(), "DefaultPasteDelay")->at("label");
    set_text("DefaultPasteDelay", "1234");
    // No refresh is asked for. The loop itself has to notice that the process language changed,
    // and `language` reads 1 once the form has been relabelled in Chinese.
    set_process_ui_language(UiLanguageCode::Chinese);
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    ASSERT_TRUE(wait_until([&] { return form().language == 1; }));
    EXPECT_NE(find_form_field(form(), "DefaultPasteDelay")->at("label"), label);
    EXPECT_EQ(find_form_field(form(), "DefaultPasteDelay")->at("label"), Json("粘贴前延迟"));
    // "1234" was never committed, so a relabel that rebuilt the input from the field's value would
    // lose it.
    EXPECT_EQ(input_text("DefaultPasteDelay"), "1234");
}

TEST_F(FormRefreshTest, ARefreshFromTheCoreTakesNewValuesRelabelsAndSyncsTheSliders) {
    test::ScopedUiLanguage language(UiLanguageCode::English);
    ASSERT_NO_FATAL_FAILURE(open_form("global"));
    // The handle is taken once and read again after the refresh, so the refresh must update this
    // same slider; a new one put in its place would leave this handle at the old value.
    const auto slider = form().sliders.at("WindowBackgroundBlend");
    // Picks a value that surely differs from the current one: a slider at 30 gets 40, and one at
    // any other position gets 30.
    const int blend = slider.read(*app_).value == 30 ? 40 : 30;
    const std::string colour = input_text("WindowBackgroundColor");
    const Json label = find_form_field(form(), "WindowBackgroundBlend")->at("label");
    focus_input("WindowBackgroundColor");
    ASSERT_NO_FATAL_FAILURE(store_behind("WindowBackgroundBlend", blend));
    // Makes sure that the core took the value as given, so a mismatch later on points to the
    // refresh and not to the store.
    ASSERT_EQ(stored_value("WindowBackgroundBlend"), Json(blend));
    ASSERT_NO_FATAL_FAILURE(store_behind("WindowBackgroundColor", "#FF112233"));
    set_process_ui_language(UiLanguageCode::Chinese);
    set_process_resolved_ui_language(UiLanguageCode::Chinese);

    // A locked form reads nothing now and leaves every field to the loop once it is idle.
    with_form([](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        // While the form is locked, the call must only raise `refresh_all`. The flag is lowered
        // again before the unlock, or the loop could bring the values in by itself and the check
        // for an immediate refresh below would prove nothing.
        f.locked = true;
        refresh_settings_form_from_core(f, w, cx);
        EXPECT_TRUE(f.refresh_all);
        f.refresh_all = false;
        f.locked = false;
    });
    EXPECT_NE(field_value("WindowBackgroundBlend"), Json(blend));

    with_form([](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        refresh_settings_form_from_core(f, w, cx);
    });
    // At once, not on a later tick of the loop.
    EXPECT_EQ(field_value("WindowBackgroundBlend"), Json(blend));
    EXPECT_EQ(slider.read(*app_).value, blend);
    EXPECT_EQ(form().language, 1);
    EXPECT_NE(find_form_field(form(), "WindowBackgroundBlend")->at("label"), label);
    // The field being edited keeps its text and its value.
    EXPECT_EQ(input_text("WindowBackgroundColor"), colour);
    EXPECT_NE(field_value("WindowBackgroundColor"), Json("#FF112233"));
}

TEST_F(FormRefreshTest, ALoadNoticeSurvivesARelabelWithoutMessages) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    Json reply = stored_form();
    // Starts from the form as stored and adds a message, because the relabel later reads a reply
    // that has none. That lack must not be taken as a reason to clear the notice.
    reply["messages"] = Json::array({Json{{"level", "warning"}, {"text", "check this"}}});
    install(reply, true);
    ASSERT_EQ(form().status, FormStatus::form_notice(true, "check this"));
    with_form([](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        relabel_settings_form(f, w, cx);
    });
    EXPECT_EQ(form().status, FormStatus::form_notice(true, "check this"));
}

TEST(FormRefreshLines, SplitsAsTheRowsAre) {
    // A "\r\n" is one break, and a break at the very end starts no further row: "a\r\nb\n" gives
    // "a" and "b".
    EXPECT_TRUE(text_lines_equal({"a", "b"}, "a\r\nb\n"));
    EXPECT_TRUE(text_lines_equal({"a", "", "b"}, "a\n\nb"));
    EXPECT_TRUE(text_lines_equal({}, ""));
    // A lone "\n" is one empty row, whereas empty text has no rows at all.
    EXPECT_TRUE(text_lines_equal({""}, "\n"));
    // A "\r" is dropped only as part of "\r\n". With no "\n" after it, it stays in the row's text.
    EXPECT_TRUE(text_lines_equal({"a\r"}, "a\r"));
    EXPECT_FALSE(text_lines_equal({"a"}, "a\nb"));
    EXPECT_FALSE(text_lines_equal({"a", ""}, "a\n"));
}

TEST(FormRefreshPairs, KeysInOrderWithAFreshValue) {
    // The key 5 is not a string and cannot be paired, but its entry still takes up a position,
    // which is why "c" has index 3.
    const std::vector<Json> fields = {Json{{"key", "a"}}, Json{{"key", 5}}, Json{{"key", "b"}},
                                      Json{{"key", "c"}}};
    const Json fresh =
        Json::array({Json{{"key", "c"}, {"value", 3}}, Json{{"key", "b"}},
                     Json{{"key", "b"}, {"value", 2}}, Json{{"key", "a"}, {"value", 1}}});
    // Pairs follow the order of `fields`, so "a" comes before "c" although the fresh list starts
    // with "c". For "b" the first fresh entry decides; it has no value, and the later one with 2
    // is not used instead.
    const auto pairs = pair_stale_fields(fields, fresh, {"a", "b", "c"});
    ASSERT_EQ(pairs.size(), 2u);  // b's first namesake has no value
    EXPECT_EQ(pairs[0].key, "a");
    EXPECT_EQ(pairs[0].index, 0u);
    EXPECT_EQ(pairs[0].fresh.at("value"), Json(1));
    EXPECT_EQ(pairs[1].key, "c");
    EXPECT_EQ(pairs[1].index, 3u);
    // Fresh data that is not an array yields no pairs and no error.
    EXPECT_TRUE(pair_stale_fields(fields, Json::object(), {"a"}).empty());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Runs on the "clip" form with an `update_call` that counts and then really writes, so a test can
// check both how many writes a popup caused and what they left in the form.
class ChoiceTriggerTest : public FormRefreshTest {
protected:
    // Also called from inside a test to get a freshly opened form for each case, so it must stay
    // fit to run more than once on one fixture.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_form("clip"));
        form().write_queue->update_call = [this](const SettingsHost& host, const Json& request) {
            // Counted before the core is called, so `writes_` holds attempts and includes a write
            // that the core turns down.
            ++writes_;
            return core_settings_form_update(host, request);
        };
    }
    // Calls what the trigger runs, without a mouse event. Called again for the open key it closes
    // the popup, so tests use it for both. The draw at the end lets the popup and the focus settle
    // before they are checked.
    void click_trigger(const std::string& key) {
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            open_settings_choice_popup(form_->downgrade(), key, w, app);
        });
        draw();
    }
    bool focused(const uikit::FocusHandle& handle) {
        return window_->any()
            .update(*app_, [&](uikit::Window& w, uikit::App&) { return handle.is_focused(w); })
            .value_or(false);
    }
    std::optional<std::string> open_key() {
        return form().choice_popup ? std::optional(form().choice_popup->key) : std::nullopt;
    }
    // Chooses the popup's item whose value is `value`.
    void choose(const std::string& value) {
        // Needs an open popup. The handle is copied out because a successful pick empties the
        // form's slot while the popup is still being updated.
        const auto popup = form().choice_popup->popup;
        const auto& items = popup.read(*app_).items;
        const auto it = std::ranges::find(items, value, &widgets::ChoiceItem::value);
        ASSERT_NE(it, items.end()) << value;
        const auto index = static_cast<std::size_t>(it - items.begin());
        app_->update(popup,
                     [&](widgets::ChoicePopup& p, uikit::Context<widgets::ChoicePopup>& pcx) {
                         widgets::choose_popup_item(p, index, pcx);
                     });
        // The write a pick causes finishes later, so without this `writes_` and the field's value
        // could be read too early.
        settle();
    }
    void dismiss(widgets::ChoiceNavigation navigation) {
        const auto popup = form().choice_popup->popup;
        app_->update(popup,
                     [&](widgets::ChoicePopup& p, uikit::Context<widgets::ChoicePopup>& pcx) {
                         widgets::dismiss_choice_popup(p, navigation, pcx);
                     });
        settle();
    }
    // Compares without regard to case, as the stored value and the item's key may be spelled
    // differently. An exact comparison could return the current option, and picking that writes
    // nothing.
    std::string other_option(const std::string& key) {
        const Json* field = find_form_field(form(), key);
        for (const Json& item : field->at("selectionItems")) {
            if (ascii_lower(item.at("key").get<std::string>()) !=
                ascii_lower(field->at("value").get<std::string>()))
                return item.at("key").get<std::string>();
        }
        return {};
    }

    // Atomic because the write queue can run `update_call` away from the test's thread.
    std::atomic<int> writes_ = 0;
};

TEST_F(ChoiceTriggerTest, ASecondClickClosesAndAnotherTriggerReplaces) {
    click_trigger("DismissBehavior");
    ASSERT_EQ(open_key(), std::optional<std::string>("DismissBehavior"));
    EXPECT_TRUE(focused(form().choice_popup->popup.read(*app_).focus_handle));
    click_trigger("DismissBehavior");
    EXPECT_FALSE(open_key());
    EXPECT_TRUE(focused(form().trigger_focus.at("DismissBehavior")));
    click_trigger("DismissBehavior");
    // The first popup is not closed beforehand. The form has one slot, so opening the second must
    // replace the first, and neither step may write.
    click_trigger("CopyToastPlacement");
    EXPECT_EQ(open_key(), std::optional<std::string>("CopyToastPlacement"));
    EXPECT_EQ(writes_, 0);
}

TEST_F(ChoiceTriggerTest, APickWritesOnceAndFocusReturnsToTheTrigger) {
    const std::string other = other_option("DismissBehavior");
    ASSERT_FALSE(other.empty());
    click_trigger("DismissBehavior");
    choose(other);
    EXPECT_FALSE(open_key());
    EXPECT_EQ(writes_, 1);
    EXPECT_EQ(ascii_lower(field_value("DismissBehavior").get<std::string>()), ascii_lower(other));
    EXPECT_TRUE(focused(form().trigger_focus.at("DismissBehavior")));
    // A popup opened before a lock of the form picks nothing, and its answer does not even
    // clear the slot; the trigger closes it.
    const std::string back = other_option("DismissBehavior");
    click_trigger("DismissBehavior");
    // `locked` stays false; only the count moves, as after a lock that has already been released.
    // The popup must compare the count it was opened with, because looking at `locked` alone would
    // let this pick through.
    with_form(
        [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) { ++f.lock_count; });
    choose(back);
    EXPECT_EQ(writes_, 1);
    EXPECT_EQ(open_key(), std::optional<std::string>("DismissBehavior"));
    click_trigger("DismissBehavior");
    EXPECT_FALSE(open_key());
    // A dismissal writes nothing; Tab moves the focus on from the trigger.
    click_trigger("DismissBehavior");
    dismiss(widgets::ChoiceNavigation::NextControl);
    EXPECT_FALSE(open_key());
    EXPECT_FALSE(focused(form().trigger_focus.at("DismissBehavior")));
    EXPECT_EQ(writes_, 1);
}

TEST_F(ChoiceTriggerTest, AnAnswerForAnotherStateOfTheFormChangesNothingNotEvenTheSlot) {
    using Change = std::function<void(SettingsForm&)>;
    // Each row alters one thing that the answer is checked against, so a further condition needs a
    // row of its own. In every case the change comes after the popup opens and before the pick.
    const std::vector<std::pair<const char*, Change>> cases = {
        {"reloaded", [](SettingsForm& f) { ++f.generation; }},
        {"leaving", [](SettingsForm& f) { f.locked = true; }},
        {"left once", [](SettingsForm& f) { ++f.lock_count; }},
        {"another config id", [](SettingsForm& f) { f.config_id = "panel"; }},
        {"its key filtered out",
         [](SettingsForm& f) { f.key_filter = std::vector<std::string>{"CopyToastPlacement"}; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // The previous change, such as a lock or another config id, would spoil the next case, so
        // the form is opened afresh. `writes_` belongs to the fixture and has to be reset
        // separately.
        ASSERT_NO_FATAL_FAILURE(SetUp());
        writes_ = 0;
        const Json before = field_value("DismissBehavior");
        const std::string other = other_option("DismissBehavior");
        click_trigger("DismissBehavior");
        const auto popup = form().choice_popup->popup;
        with_form(
            [&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) { change(f); });
        choose(other);
        EXPECT_EQ(writes_, 0);
        EXPECT_EQ(field_value("DismissBehavior"), before);
        ASSERT_TRUE(form().choice_popup.has_value());
        // Compares the popup itself and not just its key, so a popup that was closed and opened
        // again would fail.
        EXPECT_TRUE(form().choice_popup->popup == popup);
    }
}

TEST_F(ChoiceTriggerTest, TheFocusFollowsHowThePopupClosed) {
    struct Case {
        const char* name;
        widgets::ChoiceNavigation navigation;
        bool on_trigger;
    };
    // "shift tab" has to stay last, because the check after the loop looks at where that dismissal
    // left the focus.
    const std::vector<Case> cases = {
        {"escape", widgets::ChoiceNavigation::Anchor, true},
        {"a press outside", widgets::ChoiceNavigation::Nothing, false},
        {"shift tab", widgets::ChoiceNavigation::PreviousControl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click_trigger("CopyToastPlacement");
        dismiss(c.navigation);
        EXPECT_FALSE(open_key());
        EXPECT_EQ(focused(form().trigger_focus.at("CopyToastPlacement")), c.on_trigger);
    }
    // Shift+Tab went to the control before the trigger.
    const std::vector<uikit::FocusHandle> order = collect_editor_focus_handles(form(), *app_);
    // The trigger must be found and must not come first, since the check below steps back one
    // element from it.
    const auto trigger = std::ranges::find(order, form().trigger_focus.at("CopyToastPlacement"));
    ASSERT_NE(trigger, order.end());
    ASSERT_NE(trigger, order.begin());
    EXPECT_TRUE(focused(*(trigger - 1)));
    EXPECT_EQ(writes_, 0);
}

TEST_F(ChoiceTriggerTest, TheCurrentOptionIsWrittenOnlyToRetryAFailure) {
    install(Json{{"fields",
                  Json::array({Json{{"key", "mode"},
                                    {"inputType", "enum"},
                                    {"value", "a"},
                                    {"selectionItems",
                                     Json::array({Json{{"key", "a"}}, Json{{"key", "b"}}})}}})}},
            true);
    // A trigger has no bounds until it is drawn, and without them no popup opens. Fields that were
    // just installed therefore need a draw before the click.
    draw();
    click_trigger("mode");
    choose("a");
    EXPECT_EQ(writes_, 0);
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        // Stands in for a failed write. "a" is still the current option, but it may not have
        // reached the store, so picking it again must be sent.
        f.failed_keys.insert("mode");
    });
    click_trigger("mode");
    choose("a");
    EXPECT_EQ(writes_, 1);
}

TEST_F(ChoiceTriggerTest, NoItemsNoBoundsOrALockOpensNothing) {
    // The item of "empty" has a name but no key, so there is nothing to choose from. "fresh" has a
    // proper item, which leaves missing bounds or a lock as the reasons why it does not open.
    install(Json{{"fields",
                  Json::array({Json{{"key", "empty"},
                                    {"inputType", "enum"},
                                    {"value", "a"},
                                    {"selectionItems", Json::array({Json{{"name", "no key"}}})}},
                               Json{{"key", "fresh"},
                                    {"inputType", "enum"},
                                    {"value", "a"},
                                    {"selectionItems", Json::array({Json{{"key", "a"}}})}}})}},
            true);
    // Not drawn yet: the trigger has no bounds.
    click_trigger("fresh");
    EXPECT_FALSE(open_key());
    draw();
    click_trigger("empty");
    EXPECT_FALSE(open_key());
    with_form(
        [](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) { f.locked = true; });
    click_trigger("fresh");
    EXPECT_FALSE(open_key());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(FormRefreshTest, AFailedLoadShowsItsErrorAndAnotherIdDropsTheOldFields) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    // The inputs must exist first, or finding none after the failed load would say nothing about
    // the old ones being dropped.
    ASSERT_FALSE(form().text_inputs.empty());
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        // Planted to show that failures belong to the form they happened in and do not carry over
        // to another id.
        f.failed_keys.insert("DefaultPasteDelay");
    });
    Expected<void, std::string> loaded;
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        loaded = load_settings_form(f, "nowhere", w, cx);
    });
    ASSERT_FALSE(loaded.has_value());
    // The form takes the new id even though the load fails, so it does not show the old id beside
    // empty fields.
    EXPECT_EQ(form().config_id, "nowhere");
    EXPECT_FALSE(form().loaded);
    EXPECT_TRUE(form().fields.empty());
    EXPECT_TRUE(form().text_inputs.empty());
    EXPECT_TRUE(form().failed_keys.empty());
    EXPECT_EQ(form().status, FormStatus::input_notice(true, loaded.error()));
    EXPECT_NE(loaded.error().find("nowhere"), std::string::npos);

    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        // The same form must recover from the failure: a good load clears the error notice, and
        // "textAction" gets its page although it has no fields.
        loaded = load_settings_form(f, "textAction", w, cx);
    });
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_TRUE(form().loaded);
    EXPECT_EQ(form().status, FormStatus::empty());
    EXPECT_TRUE(form().text_actions_page.has_value());
}

TEST_F(FormRefreshTest, AnEmbeddedTextActionFormHasNoPage) {
    // The filter alone makes the form embedded; its key "x" does not have to match a field.
    ASSERT_NO_FATAL_FAILURE(open_form("textAction", std::vector<std::string>{"x"}));
    EXPECT_FALSE(form().text_actions_page.has_value());
}

TEST_F(FormRefreshTest, ANewLookRecoloursTheInputsAndForgetsTheHover) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        f.motion.hovered_ids.insert("choice-trigger-DismissBehavior");
    });
    const uikit::Rgba light_text = input(std::string("DefaultPasteDelay")).read(*app_).text_color;
    with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        // Passes the same tokens with dark switched on, so the new text colour can only come from
        // their dark theme. The category editor is a view of its own and must be told too, as the
        // last check shows.
        set_settings_form_look(f, tokens_, true, std::nullopt, w, cx);
    });
    EXPECT_TRUE(form().dark);
    EXPECT_TRUE(form().motion.hovered_ids.empty());
    const uikit::Rgba dark_text = input(std::string("DefaultPasteDelay")).read(*app_).text_color;
    EXPECT_EQ(dark_text, uikit::Rgba(theme_color_hsla(tokens_.themes.dark.text)));
    EXPECT_NE(dark_text, light_text);
    EXPECT_TRUE(form().category_editor->read(*app_).dark);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(FormRefreshTest, TheCategoryEditorsSaveIsCopiedBackAndTheRefreshLeavesTheTabsAlone) {
    ASSERT_NO_FATAL_FAILURE(open_form("clip"));
    const Json before = field_value("FilterItems");
    // The tabs are held as JSON text inside a string value, which is why they are parsed,
    // shortened by one and dumped again before being stored.
    ASSERT_TRUE(before.is_string());
    // The tabs change behind the form (as the editor's own save does).
    Json tabs = Json::parse(before.get<std::string>());
    ASSERT_TRUE(tabs.is_array() && !tabs.empty());
    tabs.erase(tabs.size() - 1);
    ASSERT_NO_FATAL_FAILURE(store_behind("FilterItems", dump_json_compact(tabs)));
    // Read back from the core and not taken from the dumped text, so the later comparison is with
    // what the store really holds.
    const Json stored = stored_value("FilterItems");
    ASSERT_NE(stored, before);
    // A refresh of every field leaves the category tabs to the editor.
    ASSERT_NO_FATAL_FAILURE(store_behind("MaxItemSize", 779));
    refresh_all();
    ASSERT_TRUE(wait_until([&] { return input_text("MaxItemSize") == "779"; }));
    EXPECT_EQ(field_value("FilterItems"), before);
    // Unlike a focused input, the tabs are not put off until a later tick: the key is not stale,
    // so the loop will not bring them in on its own.
    EXPECT_FALSE(form().stale_keys.contains("FilterItems"));
    // The editor's save brings the stored tabs into the form.
    with_form([](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        // The saved event is what makes the form read the tabs from the store. The cancelled event
        // further down clears the "saved" status again.
        handle_category_editor_event(f, FilterTabsEditorEvent::Saved, w, cx);
    });
    EXPECT_EQ(field_value("FilterItems"), stored);
    EXPECT_EQ(form().status, FormStatus::category_tabs_saved());
    with_form([](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
        handle_category_editor_event(f, FilterTabsEditorEvent::Cancelled, w, cx);
    });
    EXPECT_EQ(form().status, FormStatus::empty());
}

}  // namespace
}  // namespace qm
