/*
 * Submits the editor's draft and compares the outcome with the host's stored actions, so both the
 * page's checks and the record it sends are covered. A submit runs the title check, then the delay
 * check where it applies; a refusal sets the draft's error at once, while an accepted draft turns
 * to saving and reaches the host after settle(). The fixture seeds the titles a, b and c and loads
 * the page first. Tests that change the host's list behind the page reload it before opening an
 * entry, because the editor works on the page's own copy.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/text_actions/text_actions_test_support.h"
#include "ui/text_actions/text_actions_page.h"

namespace qm {
namespace {

using text_actions_test::PageFixture;

// Starts from a page whose list is already loaded. Seeding comes first, since the load reads what
// the host holds at that moment.
class TextActionSubmit : public PageFixture {
protected:
    void SetUp() override {
        seed_actions();
        start_loaded_page();
    }
};

// One submit of a new action: what the user typed, and either the message or what the host stored.
struct ValidationSubmitCase {
    const char* type;
    const char* title;
    bool simulate;
    // With nullopt nothing is typed, so the input keeps the text it was opened with; an empty
    // string is typed and counts as a wrong delay.
    std::optional<const char*> delay_text;  // typed into the delay input
    const char* english_error;              // empty: the save goes through
    const char* chinese_error;
    // Read only for rows whose save goes through, so refused rows leave out both stored values.
    std::int64_t stored_delay = 0;
    const char* stored_title = "";
};

// The delay is checked after the title, and only when simulate is on and the type is not Send.
// Each row runs in both languages, as the message is chosen by the UI language at the submit.
TEST_F(TextActionSubmit, ChecksTheTitleAndTheDelayOfSimulatedInput) {
    const char* title_en = "Enter a title.";
    const char* title_zh = "请填写标题";
    const char* delay_en = "Input delay must be an integer from 0 to 100.";
    const char* delay_zh = "输入延迟需要填写 0\u2013100 的整数";
    const std::vector<ValidationSubmitCase> cases = {
        {"SingleReplace", "", false, std::nullopt, title_en, title_zh},
        {"SingleReplace", "   ", false, std::nullopt, title_en, title_zh},
        // A draft failing both checks shows the title message only.
        {"SingleReplace", "\u3000", true, "abc", title_en, title_zh},
        {"SingleReplace", " A ", false, std::nullopt, "", "", 0, "A"},
        {"SingleReplace", "t", true, " 7 ", "", "", 7, "t"},
        {"SingleReplace", "t", true, "+7", "", "", 7, "t"},
        {"SingleReplace", "t", true, "100", "", "", 100, "t"},
        {"SingleReplace", "t", true, "7.0", delay_en, delay_zh},
        {"SingleReplace", "t", true, "-1", delay_en, delay_zh},
        {"SingleReplace", "t", true, "101", delay_en, delay_zh},
        {"SingleReplace", "t", true, "", delay_en, delay_zh},
        {"Pair", "t", true, "x", delay_en, delay_zh},
        {"Internal", "t", true, "x", delay_en, delay_zh},
        // Send needs no input: its delay is never checked and the last valid one is saved.
        {"Send", "t", true, "abc", "", "", 0, "t"},
        // Without simulated input the delay text is not read.
        {"SingleReplace", "t", false, "abc", "", "", 0, "t"},
    };
    // Running count of the host's actions. Six rows are saved per language, so it goes from 3 to 9
    // in English and to 15 in Chinese.
    std::size_t stored = host_titles().size();
    for (const bool chinese : {false, true}) {
        set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                 : UiLanguageCode::English);
        for (const ValidationSubmitCase& c : cases) {
            const std::string label =
                std::string(c.type) + " [" + c.title + "] " + (c.delay_text ? *c.delay_text : "-");
            // A fresh draft replaces whatever the row before left behind, including a refused
            // draft that is still open.
            open_new();
            change_type(c.type);
            // An empty find text is refused at the save, which would hide the outcome of the two
            // checks under test.
            if (c.type == std::string_view("SingleReplace"))
                type_multiline("data:Pattern", "x");
            type_line("title", c.title);
            set_field("simulate", Json(c.simulate));
            if (c.delay_text)
                type_line("simulateDelay", *c.delay_text);
            submit();
            const std::string expected = chinese ? c.chinese_error : c.english_error;
            if (!expected.empty()) {
                EXPECT_EQ(page().draft->error, expected) << label;
                EXPECT_FALSE(page().draft->saving) << label;
                // Lets a save that was wrongly started finish, so that the unchanged count below
                // really proves that none was sent.
                settle();
                EXPECT_EQ(host_titles().size(), stored) << label << ": nothing is sent";
                // The draft keeps what the user typed.
                EXPECT_EQ(page().draft->value.at("title"), c.title) << label;
                continue;
            }
            // Read before settle(): the saving state exists only between the submit and the host's
            // answer.
            EXPECT_TRUE(page().draft->saving) << label;
            EXPECT_FALSE(page().draft->error.has_value()) << label;
            settle();
            // Stops the test if nothing was added, because back() would then return an earlier
            // row's action and the comparisons would mislead.
            ASSERT_EQ(host_titles().size(), ++stored) << label;
            const Json action = host_.state->lock()->text_actions.back();
            EXPECT_EQ(action.at("Title"), c.stored_title) << label;
            EXPECT_EQ(action.at("SimulateDelay"), c.stored_delay) << label;
            EXPECT_EQ(action.at("Type"), c.type) << label;
        }
    }
}

// Covers the record builder without a page. The draft's own delay text "abc" is ignored in favour
// of the delay passed in.
TEST_F(TextActionSubmit, TheRecordCarriesTrimmedTextsTheDelayAndTheTypesObjType) {
    const Json value{{"id", "1"},
                     {"title", " T "},
                     {"description", "\td\n"},
                     {"group", " g "},
                     {"type", "Send"},
                     {"simulate", true},
                     {"simulateDelay", "abc"},
                     {"data", {{"ObjType", 9}, {"Text", " x "}, {"Extra", 1}}},
                     {"added", 2}};
    // Comparing the dumped text also fixes the key order. Title, description and group are
    // trimmed, but Text keeps its blanks since they are part of the content; ObjType 9 becomes
    // Send's 7 and the unknown key Extra survives.
    EXPECT_EQ(text_action_save_record(value, 12).dump(),
              R"({"id":"1","title":"T","description":"d","group":"g","type":"Send",)"
              R"("simulate":true,"simulateDelay":12,"data":{"ObjType":7,"Text":" x ",)"
              R"("Extra":1},"added":2})");
    // Any other type name gets SingleReplace's number.
    Json other = value;
    other["type"] = "Bogus";
    EXPECT_EQ(text_action_save_record(other, 0).at("data").at("ObjType"), 2);
}

// Opening 150 gives the draft the valid delay 0 while the input still shows 150. With simulate off
// the text is not checked and that 0 is saved; with simulate on the same text is refused.
TEST_F(TextActionSubmit, AStoredOutOfRangeDelayMustBeCorrectedOnlyWhenItIsChecked) {
    // An action stored elsewhere with a delay of 150.
    host_.state->lock()->text_actions.push_back(Json{{"Title", "d"},
                                                     {"Type", "SingleReplace"},
                                                     {"SimulateDelay", 150},
                                                     {"Data", {{"Pattern", "p"}}}});
    // The entry was added straight to the host's state, so the page does not list it until a
    // reload.
    update([](TextActionsPage& p, TextActionsPageContext& cx) { reload_text_actions(p, cx); });
    settle();
    // Index 3 is the added entry, after the three seeded ones.
    open_listed(3);
    submit();
    settle();
    EXPECT_FALSE(page().draft.has_value()) << "saved with simulate off";
    EXPECT_EQ(host_.state->lock()->text_actions.at(3).at("SimulateDelay"), 0);

    // The save above replaced 150 with 0, so the bad value is put back before simulate is switched
    // on.
    host_.state->lock()->text_actions.at(3)["SimulateDelay"] = 150;
    host_.state->lock()->text_actions.at(3)["Simulate"] = true;
    update([](TextActionsPage& p, TextActionsPageContext& cx) { reload_text_actions(p, cx); });
    settle();
    open_listed(3);
    EXPECT_EQ(line_text("simulateDelay"), "150");
    submit();
    // No settle() is needed here: a refusal is decided within the submit itself.
    EXPECT_EQ(page().draft->error, "Input delay must be an integer from 0 to 100.");
    type_line("simulateDelay", "15");
    submit();
    settle();
    EXPECT_EQ(host_.state->lock()->text_actions.at(3).at("SimulateDelay"), 15);
}

// The number is corrected in the record that is sent, not when the entry is opened. The seeded
// entry at index 1 is a Send action, hence the 7 at the end.
TEST_F(TextActionSubmit, AnActionWithAForeignObjTypeIsSavedWithItsTypesNumber) {
    host_.state->lock()->text_actions.at(1)["Data"]["ObjType"] = 9;
    update([](TextActionsPage& p, TextActionsPageContext& cx) { reload_text_actions(p, cx); });
    settle();
    open_listed(1);
    EXPECT_EQ(page().draft->value.at("data").at("ObjType"), 9);
    submit();
    EXPECT_EQ(page().draft->value.at("data").at("ObjType"), 9) << "the draft is not changed";
    settle();
    EXPECT_EQ(host_.state->lock()->text_actions.at(1).at("Data").at("ObjType"), 7);
}

// No settle() stands between the two submits, so the second one meets a draft that is still
// saving. A second save would add "once" twice.
TEST_F(TextActionSubmit, ASecondSubmitWhileSavingStartsNoSecondSave) {
    open_new();
    type_line("title", "once");
    type_multiline("data:Pattern", "x");
    submit();
    submit();
    settle();
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"a", "b", "c", "once"}));
    // Nor does a submit without a draft.
    submit();
    // The finished save has closed the editor, so the submit above had no draft to act on.
    settle();
    EXPECT_EQ(host_titles().size(), 4u);
}

// Drives the page through the input's events instead of the submit helper, which proves that the
// page listens to its multi-line inputs.
TEST_F(TextActionSubmit, AMultilineInputsSubmitSubmitsTheDraft) {
    open_listed(0);
    const auto description = page().multiline_inputs.at("description");
    // Both events are emitted in one update. The change has to reach the draft before the submit
    // is handled, or the old description would be saved.
    app_->update(description, [](widgets::MultilineInput&,
                                 uikit::Context<widgets::MultilineInput>& icx) {
        icx.emit(widgets::MultilineInputEvent{widgets::MultilineInputEvent::Kind::Changed, "new"});
        icx.emit(widgets::MultilineInputEvent{widgets::MultilineInputEvent::Kind::Submit, ""});
    });
    EXPECT_TRUE(page().draft->saving);
    settle();
    EXPECT_EQ(host_.state->lock()->text_actions.at(0).at("Description"), "new");
}

}  // namespace
}  // namespace qm
