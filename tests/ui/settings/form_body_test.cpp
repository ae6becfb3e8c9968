// The settings form body: the width and stacking rules of a row as tables, the notice line, and
// whole forms on a real host: every shown field gets its row in both themes and languages
// (pictures under the test root), an embedded form stacks its editors and shows no help badges,
// groups are runs of equal names, a search filter that matches nothing hides every row, a locked
// form shows its busy line first, and the super-menu test button reports a failure.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/settings/form_window_test_support.h"
#include "ui/settings/settings_form_body.h"
#include "ui/settings/settings_form_model.h"
#include "ui/widgets/settings_slider.h"

namespace qm {
namespace {

using settings_test::FormWindowOptions;

// Only these four sizes matter to the expected numbers below; the other tokens keep their
// defaults. Content padding counts on both sides (2 * 24 = 48) and so does row padding (2 * 12 =
// 24), so changing a value here moves the results in both rule tests.
SettingsTokens body_test_metrics() {
    SettingsTokens m;
    m.sidebar_width = 200;
    m.content_padding_x = 24;
    m.row_padding_x = 12;
    m.control_width = 240;
    return m;
}

TEST(FormBodyRules, TheRowWidthNarrowsAtSevenHundredPixels) {
    const SettingsTokens m = body_test_metrics();
    // Wide: 701 - 200 - 48 - 24 - 2.
    EXPECT_FLOAT_EQ(settings_form_inner_width(m, 701), 427);
    // Narrow: 700 - min(200, 122) - 28 - 24 - 2.
    EXPECT_FLOAT_EQ(settings_form_inner_width(m, 700), 524);
    // The narrow deductions would leave 100 - 122 - 28 - 24 - 2 = -76, so the expected 0 pins that
    // the width never turns negative.
    EXPECT_FLOAT_EQ(settings_form_inner_width(m, 100), 0);
}

// Stacking depends on kind, row width, embedding, page and key, and language. The table takes each
// limit from both sides: a number is stacked at 380 but not at 381, a colour at 319 but not at
// 320. A switch stays beside its label even when embedded, while a number of the same width does
// not.
TEST(FormBodyRules, EditorsSitBesideOrBelowTheirLabel) {
    using K = FieldEditorKind;
    struct Case {
        std::string name;
        K kind;
        float inner;
        bool embedded;
        std::string config_id;
        std::string key;
        bool english;
        bool stacked;
    };
    const std::vector<Case> cases = {
        {"a wide number sits beside", K::Number, 381, false, "clip", "N", false, false},
        {"a number at 380 is stacked", K::Number, 380, false, "clip", "N", false, true},
        {"a hotkey at 380 is stacked", K::Hotkey, 380, false, "clip", "H", false, true},
        {"a colour at 320 sits beside", K::Color, 320, false, "global", "C", false, false},
        {"a colour at 319 is stacked", K::Color, 319, false, "global", "C", false, true},
        {"a Chinese choice sits beside", K::Choice, 400, false, "clip", "D", false, false},
        {"an English choice is stacked", K::Choice, 900, false, "clip", "D", true, true},
        {"the theme mode is always stacked", K::Choice, 900, false, "global", "UiThemeMode", false,
         true},
        {"a theme-mode key of another page is not", K::Choice, 900, false, "clip", "UiThemeMode",
         false, false},
        {"sliders are stacked", K::Slider, 900, false, "global", "S", false, true},
        {"texts are stacked", K::Text, 900, false, "clip", "T", false, true},
        {"path lists are stacked", K::PathList, 900, false, "menu_file", "P", false, true},
        {"a switch sits beside", K::Switch, 100, false, "clip", "S", true, false},
        {"embedded, a switch still sits beside", K::Switch, 900, true, "clip", "S", false, false},
        {"embedded, a number is stacked", K::Number, 900, true, "clip", "N", false, true},
        {"a read-only caption sits beside", K::ReadOnly, 100, false, "clip", "R", true, false},
    };
    // One assertion serves every row, so the case name is streamed into the message; without it a
    // failure would show only two booleans.
    for (const Case& c : cases)
        EXPECT_EQ(
            settings_field_stacked(c.kind, c.inner, c.embedded, c.config_id, c.key, c.english),
            c.stacked)
            << c.name;
    const SettingsTokens m = body_test_metrics();
    // No width comes back for a switch, or for a number when the second argument is true; the
    // caller has to handle the empty optional.
    EXPECT_EQ(settings_editor_width(K::Switch, false, 500, m), std::nullopt);
    EXPECT_EQ(settings_editor_width(K::Number, true, 500, m), std::nullopt);
    EXPECT_EQ(settings_editor_width(K::Color, false, 500, m), std::optional<float>(188));
    // The same kind gets 184 in a 400-pixel row and 240, which is control_width, in a 900-pixel
    // row. A choice therefore shrinks with a tight row and stops growing at the token.
    EXPECT_EQ(settings_editor_width(K::Choice, false, 400, m), std::optional<float>(184));
    EXPECT_EQ(settings_editor_width(K::Choice, false, 900, m), std::optional<float>(240));
}

// Helpers for tests that change an open form directly. They read the form through form(), so
// open() has to come first in each test.
class FormBodyTest : public settings_test::FormWindowFixture {
protected:
    // The status is written straight into the form, past the actions that normally set it.
    // notify() marks the form as changed and draw() renders it, so text checks made afterwards see
    // the new line. The argument is moved out inside the callback, which must therefore run only
    // once.
    void set_status(FormStatus status) {
        with_form([&](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
            f.status = std::move(status);
            cx.notify();
        });
        draw();
    }
    // Computed from the form's state and not from the drawn window, so a test that cares about the
    // picture needs shows_text as well.
    std::optional<FormStatusNotice> notice() { return form_status_notice(form()); }
    // An unset visible_keys means no filter, so every field counts; a set that is present but
    // empty gives an empty list. A field without a key is looked up as an empty string.
    std::vector<std::string> shown_keys() {
        std::vector<std::string> keys;
        for (const Json& field : form().fields)
            if (!form().visible_keys || form().visible_keys->contains(field.value("key", "")))
                keys.push_back(field.value("key", ""));
        return keys;
    }
    // Follows the ids given to the drawn rows, for example settings-row-clip-BlackList. The page
    // part comes from the form now open, so an id built before another open() belongs to the
    // earlier page.
    std::string row_id(std::string_view key) {
        return "settings-row-" + form().config_id + "-" + std::string(key);
    }
};

TEST_F(FormBodyTest, TheNoticeLineFollowsTheStatusInTheUiLanguage) {
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        const bool chinese = language == UiLanguageCode::Chinese;
        open({.config_id = "clip", .language = language});
        // A failed save and saved tabs carry wording of their own that changes with the language,
        // and the error detail is appended untranslated. The two plain notices further down show
        // the caller's text unchanged in both languages. The flag in the expected value is true
        // for a problem.
        set_status(FormStatus::save_failed("disk full"));
        EXPECT_EQ(notice(), (FormStatusNotice{
                                true, chinese ? "保存失败：disk full" : "Save failed: disk full"}));
        EXPECT_TRUE(shows_text(notice()->text));
        set_status(FormStatus::category_tabs_saved());
        EXPECT_EQ(notice(),
                  (FormStatusNotice{false, chinese ? "分类标签已保存。" : "Category tabs saved."}));
        set_status(FormStatus::input_notice(true, "bad"));
        EXPECT_EQ(notice(), (FormStatusNotice{true, "bad"}));
        set_status(FormStatus::form_notice(false, "note"));
        EXPECT_EQ(notice(), (FormStatusNotice{false, "note"}));
        // An empty status gives no notice at all, which differs from a notice with empty text.
        set_status(FormStatus::empty());
        EXPECT_EQ(notice(), std::nullopt);
    }
}

TEST_F(FormBodyTest, EveryShownFieldGetsARowInBothThemesAndLanguages) {
    // Five pages, two themes and two languages make twenty forms, each opened anew. The height of
    // 1000 is the same for all of them, so the pictures can be compared side by side.
    for (const std::string id : {"clip", "global", "quickPaste", "panel", "menu_file"}) {
        for (const bool dark : {false, true}) {
            for (const UiLanguageCode language :
                 {UiLanguageCode::English, UiLanguageCode::Chinese}) {
                const bool chinese = language == UiLanguageCode::Chinese;
                open({.config_id = id, .dark = dark, .language = language, .size = {760, 1000}});
                ASSERT_TRUE(element("settings-form").has_value()) << id;
                // A form without fields would make the row loop below pass without checking
                // anything.
                ASSERT_FALSE(form().fields.empty()) << id;
                for (const std::string& key : shown_keys())
                    EXPECT_TRUE(element(row_id(key)).has_value()) << id << " " << key;
                // Theme and language are both part of the name, as in clip-dark-zh; dropping
                // either would let one combination use the name of another.
                save_picture(id + (dark ? "-dark" : "-light") + (chinese ? "-zh" : "-en"));
            }
        }
    }
}

TEST_F(FormBodyTest, AWideChoiceSitsBesideItsLabelInChineseAndBelowItInEnglish) {
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        open({.config_id = "panel", .language = language, .size = {900, 900}});
        const auto label = element("field-label-panel-FolderDefaultClickAction");
        const auto trigger = element("choice-trigger-FolderDefaultClickAction");
        ASSERT_TRUE(label.has_value());
        ASSERT_TRUE(trigger.has_value());
        // Beside means two things: the trigger starts to the right of the label and its top lies
        // above the label's bottom, so the two overlap vertically. The first check alone would
        // also accept a trigger further down the row.
        if (language == UiLanguageCode::Chinese) {
            EXPECT_GT(trigger->bounds.left(), label->bounds.right());
            EXPECT_LT(trigger->bounds.top(), label->bounds.bottom());
        } else {
            // Half a pixel of slack keeps fractional layout positions from failing the check when
            // the trigger starts right at the label's lower edge.
            EXPECT_GE(trigger->bounds.top(), label->bounds.bottom() - 0.5f);
        }
    }
}

TEST_F(FormBodyTest, AnEmbeddedFormStacksItsEditorsAndShowsNoHelpBadges) {
    open({.config_id = "clip", .size = {760, 1600}});
    // A full form gives described fields a help badge (one field shows its lines instead).
    bool badge = false;
    // One badge on any described field is enough here. This proves that the badge id is spelled
    // correctly, without which the later checks for absent badges could pass for the wrong reason.
    for (const Json& field : form().fields)
        if (!field.value("description", "").empty() &&
            element("field-help-clip-" + field.value("key", "")))
            badge = true;
    EXPECT_TRUE(badge);
    EXPECT_FALSE(element("field-help-clip-PlainTextPasteByDefault").has_value());

    const std::vector<std::string> keys = {"ClearFilterWhileHide", "DismissBehavior", "MaxItemSize",
                                           "PlainTextPasteByDefault"};
    // The key filter opens the form with these four fields only. The list mixes a switch, a choice
    // and the field whose description is shown as lines, so one form covers the different row
    // layouts.
    open({.config_id = "clip", .key_filter = keys, .size = {420, 600}});
    for (const std::string& key : keys)
        EXPECT_TRUE(element(row_id(key)).has_value()) << key;
    // The clip page has this field too, so its missing row shows that the filter was applied.
    EXPECT_FALSE(element(row_id("BlackList")).has_value());
    for (const std::string& key : keys)
        EXPECT_FALSE(element("field-help-clip-" + key).has_value()) << key;
    // Stacked: the choice's trigger is under its label; the switch stays beside.
    const auto label = element("field-label-clip-DismissBehavior");
    const auto trigger = element("choice-trigger-DismissBehavior");
    ASSERT_TRUE(label && trigger);
    EXPECT_GE(trigger->bounds.top(), label->bounds.bottom() - 0.5f);
    const auto toggle_label = element("field-label-clip-ClearFilterWhileHide");
    const auto toggle = element("switch-ClearFilterWhileHide");
    ASSERT_TRUE(toggle_label && toggle);
    // Only vertical overlap is checked: the switch must start above the label's bottom edge, which
    // a stacked editor would not do.
    EXPECT_LT(toggle->bounds.top(), toggle_label->bounds.bottom());
    save_picture("clip-embedded");
}

TEST_F(FormBodyTest, GroupsAreRunsOfEqualNamesAndASearchCanHideEveryRow) {
    open({.config_id = "clip"});
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        // Cutting the list to four fields leaves exactly the groups named below. Alpha, Alpha,
        // Beta, Alpha form three runs, so Alpha must appear as a title twice and Beta once;
        // collecting fields by name would give Alpha one title.
        f.fields.resize(4);
        const char* groups[] = {"Alpha", "Alpha", "Beta", "Alpha"};
        for (std::size_t i = 0; i < 4; ++i)
            f.fields[i]["group"] = groups[i];
        cx.notify();
    });
    draw();
    // The group titles are the form's own texts (the rows hold theirs).
    const std::string titles = element("settings-form")->text.value_or("");
    // Counts each place where the word starts. The search resumes one character after a hit, and
    // neither group name can overlap itself, so no title is counted twice.
    const auto count = [&](std::string_view word) {
        int n = 0;
        for (std::size_t at = titles.find(word); at != std::string::npos;
             at = titles.find(word, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Alpha"), 2) << titles;
    EXPECT_EQ(count("Beta"), 1) << titles;

    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        // An empty set is a filter that matches nothing, whereas an unset one shows everything.
        // The fields stay in the form, which is why the message for a page without settings must
        // not appear.
        f.visible_keys = std::set<std::string>{};
        cx.notify();
    });
    draw();
    for (const char* key : {"FilterItems", "BlackList", "MaxItemSize"})
        EXPECT_FALSE(element(row_id(key)).has_value()) << key;
    EXPECT_FALSE(shows_text("There are no settings to adjust on this page."));
}

TEST_F(FormBodyTest, ALockedFormShowsItsBusyLineFirstAndTakesNoClicks) {
    open({.config_id = "clip"});
    // Taken before the lock, so the final comparison holds whatever the default of this switch is.
    const Json before = field_value("ClearFilterWhileHide");
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        f.locked = true;
        cx.notify();
    });
    draw();
    // The busy line comes before everything else the form draws.
    EXPECT_TRUE(element("settings-form")->text.value_or("").starts_with("Saving settings…"))
        << element("settings-form")->text.value_or("");
    click("switch-ClearFilterWhileHide");
    // Settling first gives a write started by the click the chance to reach the field; comparing
    // at once could miss it.
    settle();
    EXPECT_EQ(field_value("ClearFilterWhileHide"), before);
}

TEST_F(FormBodyTest, ThePlainTextPasteDescriptionShowsAsLinesUnderItsLabel) {
    open({.config_id = "clip", .size = {760, 1600}});
    const Json* field = find_form_field(form(), "PlainTextPasteByDefault");
    ASSERT_NE(field, nullptr);
    const std::string description = field->value("description", "");
    ASSERT_FALSE(description.empty());
    // Without a line feed, find gives npos and substr returns the whole description, so a
    // single-line text works too.
    const std::string first_line = description.substr(0, description.find('\n'));
    EXPECT_TRUE(shows_text(first_line));
}

TEST_F(FormBodyTest, TheSuperMenuTestButtonReportsAFailureAndClearsItOnSuccess) {
    // The fake command captures this string by reference, so the test changes the outcome between
    // clicks without replacing the handler: text is a failure with that reason, an empty string is
    // success.
    std::string answer = "no desktop";
    host_.fakes.commands->on_open_super_menu = [&](const HostCore&) -> Expected<void, std::string> {
        if (answer.empty())
            return {};
        return std::unexpected(answer);
    };
    open({.config_id = "menu_global"});
    ASSERT_TRUE(element("settings-test-super-menu").has_value());
    EXPECT_TRUE(shows_text("Change its global shortcut on the Triggers page."));
    click("settings-test-super-menu");
    EXPECT_EQ(notice(), (FormStatusNotice{true, "Could not open Super menu: no desktop"}));
    answer.clear();
    click("settings-test-super-menu");
    // The second click succeeds, and the failure left by the first must be gone instead of staying
    // beside a menu that opened.
    EXPECT_EQ(notice(), std::nullopt);
}

TEST_F(FormBodyTest, AFormWithoutFieldsSaysThereIsNothingToAdjust) {
    open({.config_id = "clip"});
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        // Both parts are needed: the fields have to be gone, and the status has to be empty
        // because a notice takes the place of this message.
        f.fields.clear();
        f.status = FormStatus::empty();
        cx.notify();
    });
    draw();
    EXPECT_TRUE(shows_text("There are no settings to adjust on this page."));
    // With a notice the page shows the notice alone.
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        f.status = FormStatus::form_notice(true, "could not read");
        cx.notify();
    });
    draw();
    EXPECT_TRUE(shows_text("could not read"));
    EXPECT_FALSE(shows_text("There are no settings to adjust on this page."));
}

TEST_F(FormBodyTest, TheThemeModeCardsTakeTwoColumnsUpTo560PixelsAndFourAbove) {
    for (const bool dark : {false, true}) {
        // The two widths lie on either side of the limit, so a comparison that is off by one pixel
        // fails in one of them.
        for (const float width : {560.0f, 561.0f}) {
            SCOPED_TRACE(testing::Message() << width << (dark ? " dark" : " light"));
            open({.config_id = "global", .dark = dark, .size = {width, 900}});
            const Json& items = find_form_field(form(), "UiThemeMode")->at("selectionItems");
            // The third card is what tells the layouts apart, since the first two share a row in
            // both. With fewer items the test could not see the difference.
            ASSERT_GE(items.size(), 3u);
            const auto card = [&](std::size_t i) {
                return element("choice-UiThemeMode-" + items[i].at("key").get<std::string>());
            };
            ASSERT_TRUE(card(0) && card(1) && card(2));
            // Cards, not chips: the window sketch stands above the label.
            EXPECT_GE(card(0)->bounds.size.height, 44.0f + 2 * 8);
            // Columns of equal width, 10 px apart.
            EXPECT_NEAR(card(1)->bounds.left() - card(0)->bounds.right(), 10.0f, 0.5f);
            EXPECT_NEAR(card(1)->bounds.size.width, card(0)->bounds.size.width, 0.5f);
            // With two columns the third card wraps to a second row, directly under the first and
            // 10 pixels below it. With four columns it stays in the first row and shares its top
            // edge.
            if (width <= 560) {
                EXPECT_NEAR(card(2)->bounds.top() - card(0)->bounds.bottom(), 10.0f, 0.5f);
                EXPECT_NEAR(card(2)->bounds.left(), card(0)->bounds.left(), 0.5f);
            } else {
                EXPECT_NEAR(card(2)->bounds.top(), card(0)->bounds.top(), 0.5f);
            }
            save_picture(std::string("global-theme-mode-cards-") +
                         (width <= 560 ? "two-columns-" : "four-columns-") +
                         (dark ? "dark" : "light"));
        }
    }
}

TEST_F(FormBodyTest, ASliderThatBecomesDisabledWhileDraggedStopsTheDrag) {
    open({.config_id = "global"});
    const auto slider = form().sliders.at("WindowBackgroundBlend");
    slider.update(*app_,
                  [](widgets::SettingsSlider& s, uikit::Context<widgets::SettingsSlider>& cx) {
                      widgets::begin_slider_drag(s, 100, cx);
                  });
    // The drag must really be running, or the final check that it has stopped would hold without
    // proving anything.
    ASSERT_TRUE(slider.read(*app_).dragging);
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        // Locking touches the form only; the slider learns of it when the form is drawn. Both
        // slider checks therefore come after draw(), and the drag has to end without any mouse
        // release.
        f.locked = true;
        cx.notify();
    });
    draw();
    EXPECT_FALSE(slider.read(*app_).enabled);
    EXPECT_FALSE(slider.read(*app_).dragging);
}
}  // namespace
}  // namespace qm
