/*
 * Checks that saving and deleting text actions keeps the page, the host's list and the stored file
 * in agreement, on success, on failure and when something else happens meanwhile. A test seeds the
 * actions, starts the page and calls submit or confirm_delete, which only begin the work; settle
 * then lets the work and any reload finish. Whatever stands between those calls therefore happens
 * while the operation is still running. The last tests make the Configs folder read-only or full
 * and then repeat the same operation once it can be written.
 */
#include <gtest/gtest.h>

#include <errno.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text_actions/regex_replace.h"
#include "core/text_actions/text_actions.h"
#include "core/util/atomic_file.h"
#include "tests/support/scoped_mount.h"
#include "tests/ui/text_actions/text_actions_test_support.h"
#include "ui/text_actions/text_actions_page.h"

namespace qm {
namespace {

using text_actions_test::PageFixture;

// Titles of the seeded actions in order. An action's id is its position written as text, so "0" is
// a, "1" is b and "2" is c.
const std::vector<std::string> kPersistAbc = {"a", "b", "c"};

class TextActionPersistence : public PageFixture {
protected:
    // Seeds the actions but leaves the page unstarted, so that a test can still choose the
    // language or mount over the folder before the page loads.
    void SetUp() override { seed_actions(); }

    // The notice's text, or "" without one.
    std::string notice_text() const { return page().notice ? page().notice->text : ""; }
};

TEST_F(TextActionPersistence, SavingANewActionStoresItAtTheEndClosesTheEditorAndReloads) {
    for (const bool chinese : {false, true}) {
        // The language belongs to the process and the actions outlive a round, so both are set
        // again before the page starts. Without the new seed the second round would begin with
        // "new" already stored.
        set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                 : UiLanguageCode::English);
        seed_actions();
        start_loaded_page();
        open_new();
        type_line("title", "new");
        type_multiline("data:Pattern", "x");
        submit();
        // The draft stays in place, marked as saving, until the result is handled in settle.
        EXPECT_TRUE(page().draft->saving);
        settle();
        EXPECT_FALSE(page().draft.has_value());
        // Closing the editor must also drop its inputs, or they would outlive the draft they edit.
        EXPECT_TRUE(page().line_inputs.empty());
        ASSERT_TRUE(page().notice.has_value());
        EXPECT_EQ(page().notice->level, TextActionNotice::Level::Info);
        EXPECT_EQ(page().notice->text, chinese ? "已保存" : "Saved.");
        EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c", "new"}));
        // Equal lists show that the page reloaded after the save and did not keep the titles it
        // had before.
        EXPECT_EQ(host_titles(), listed_titles());
        // The file holds what the host holds.
        auto stored = load_text_action_data(file());
        ASSERT_TRUE(stored.has_value());
        // The temporary lock lasts until the comparison is done, so the list cannot change under
        // it.
        EXPECT_EQ(*stored, host_.state->lock()->text_actions);
    }
}

TEST_F(TextActionPersistence, EditsDuringASaveKeepTheEditorOpenWithTheStoredPosition) {
    for (const bool chinese : {false, true}) {
        set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                 : UiLanguageCode::English);
        seed_actions();
        start_loaded_page();
        open_new();
        type_line("title", "first");
        type_multiline("data:Pattern", "x");
        submit();
        type_line("title", "second");  // while the save runs
        settle();
        // The save itself succeeds, but the title no longer matches what was submitted, so closing
        // the editor would lose "second".
        ASSERT_TRUE(page().draft.has_value());
        EXPECT_FALSE(page().draft->saving);
        // The seeded actions hold positions 0 to 2, so the new one is stored at 3. The open draft
        // takes over that id; without it the next submit would append a fifth action.
        EXPECT_EQ(page().draft->value.at("id"), "3");
        EXPECT_EQ(page().draft->error, chinese ? "已保存提交时的内容；新的修改尚未保存。"
                                               : "Submitted content saved; newer changes are "
                                                 "still unsaved.");
        EXPECT_EQ(line_text("title"), "second");
        // The list shows the title as submitted, while the input above already holds the newer
        // one.
        EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c", "first"}));
        // Saving again replaces the same position instead of adding one.
        submit();
        settle();
        EXPECT_FALSE(page().draft.has_value());
        EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c", "second"}));
    }
}

TEST_F(TextActionPersistence, ACompositionAtTheEndOfASaveKeepsTheEditorOpen) {
    start_loaded_page();
    open_listed(0);
    submit();
    // A composition begun in a field during the save is enough to count as a newer change, even
    // though no other edit is made.
    compose_in("group", true);
    settle();
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_EQ(page().draft->error, "Submitted content saved; newer changes are still unsaved.");
    // An existing action keeps its position when it is saved, so the draft still refers to the
    // first one.
    EXPECT_EQ(page().draft->value.at("id"), "0");
}

TEST_F(TextActionPersistence, AHostRefusalIsShownInTheEditorAndNothingIsReloaded) {
    start_loaded_page();
    open_listed(1);
    // The page submits the unknown type as it is, and the refusal comes back as the result of the
    // save.
    change_type("Bogus");
    submit();
    // Read after the submit, so that a load started by the result would show as a different number
    // below.
    const std::uint64_t loads = page().load_generation;
    settle();
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_FALSE(page().draft->saving);
    EXPECT_EQ(page().draft->error, "Unsupported text action type: Bogus");
    EXPECT_EQ(page().load_generation, loads);
    // The refused value stays in the draft, where the user can correct it.
    EXPECT_EQ(page().draft->value.at("type"), "Bogus");
    EXPECT_EQ(host_titles(), kPersistAbc);
    // The next field edit clears the message.
    type_line("title", "x");
    EXPECT_FALSE(page().draft->error.has_value());
}

TEST_F(TextActionPersistence, AResultForAReplacedDraftLeavesTheNewDraftAlone) {
    start_loaded_page();
    open_listed(0);
    type_line("title", "saved");
    submit();
    route("textaction?actionId=2");  // opens another action while the save runs
    type_line("title", "mine");
    settle();
    ASSERT_TRUE(page().draft.has_value());
    // The finished save belongs to the earlier draft, so it may neither close this one nor put a
    // message on it. Only the list takes the result, with "saved" at position 0.
    EXPECT_EQ(page().draft->value.at("id"), "2");
    EXPECT_EQ(page().draft->value.at("title"), "mine");
    EXPECT_FALSE(page().draft->error.has_value());
    EXPECT_FALSE(page().notice.has_value());
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"saved", "b", "c"}));  // reloaded

    // A failure for a replaced draft is dropped without a message.
    const std::uint64_t current = page().draft->generation;
    update([&](TextActionsPage& p, TextActionsPageContext& cx) {
        // One less than the open draft's generation marks the result as that of an earlier draft,
        // and the error must then reach neither the draft nor the notice.
        finish_text_action_save(p, current - 1, 0, std::unexpected(std::string("late")), cx);
    });
    EXPECT_FALSE(page().draft->error.has_value());
    EXPECT_FALSE(page().notice.has_value());
}

// A find-and-replace action with an empty plain find text is refused with the run's message and
// nothing is stored; a pattern is stored as written, checked only when the action runs.
TEST_F(TextActionPersistence, AnEmptyPlainFindTextIsRefusedWithTheRunsMessage) {
    struct Case {
        // Serves as the action's title as well as the text shown when a check fails.
        const char* label;
        Json data;
        // Whether the save is expected to go through; if not, the editor must stay open with the
        // message.
        bool stored;
    };
    const std::vector<Case> cases = {
        {"empty plain text", Json::object(), false},
        {"blank plain text unescaped", Json{{"Pattern", ""}, {"EscapePattern", true}}, false},
        {"plain text", Json{{"Pattern", "(unclosed["}}, true},
        {"unclosed class", Json{{"Pattern", "(unclosed["}, {"UseRegex", true}}, true},
        {"unclosed group", Json{{"Pattern", "(a"}, {"UseRegex", true}}, true},
        {"unsupported option", Json{{"Pattern", "a"}, {"UseRegex", true}, {"Options", 2048}},
         true},
        // An empty pattern matches at every position: the dialect runs it.
        {"empty pattern", Json{{"Pattern", ""}, {"UseRegex", true}}, true},
        {"group and reference",
         Json{{"Pattern", "(a)"}, {"ReplaceMent", "[$1]"}, {"UseRegex", true}}, true},
    };
    start_loaded_page();
    for (const Case& c : cases) {
        // Counted anew for each case because stored actions pile up on the same page. The two
        // refused cases leave the count at 3, and the six stored ones raise it to 9 by the end.
        const std::size_t before = host_titles().size();
        open_new();
        type_line("title", c.label);
        for (const auto& [key, value] : c.data.items())
            set_field("data:" + key, value);
        // Copied before the submit, because a successful save removes the draft.
        Json data = page().draft->value.at("data");
        submit();
        settle();
        if (c.stored) {
            EXPECT_FALSE(page().draft.has_value()) << c.label;
            EXPECT_EQ(host_titles().size(), before + 1) << c.label;
            continue;
        }
        // Running the same data directly yields the expected message, so the test holds the
        // editor's text to that of the run instead of to a copy of the wording.
        const auto run = run_single_replace_action(data, "");
        ASSERT_FALSE(run.has_value()) << c.label;
        ASSERT_TRUE(page().draft.has_value()) << c.label;
        EXPECT_FALSE(page().draft->saving) << c.label;
        EXPECT_EQ(page().draft->error, run.error()) << c.label;
        EXPECT_EQ(host_titles().size(), before) << c.label;
        EXPECT_EQ(load_text_action_data(file())->size(), before) << c.label;
        // The refused draft is still open and has to go before the next case opens a new one.
        close_editor();
    }
}

TEST_F(TextActionPersistence, ASaveEndingAfterThePageIsGoneStillStoresTheAction) {
    start_loaded_page();
    open_new();
    type_line("title", "orphan");
    type_multiline("data:Pattern", "x");
    submit();
    // Destroys the page between the start of the save and its result, so the result has no page to
    // return to. Only the host's list can be checked afterwards.
    page_.reset();
    settle();
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"a", "b", "c", "orphan"}));
}

TEST_F(TextActionPersistence, ADeleteEndingAfterThePageIsGoneStillRemovesTheAction) {
    start_loaded_page();
    target_for_delete(1);
    confirm_delete();
    // The delete of b is already under way and must finish without the page, in the host's list as
    // well as in the file.
    page_.reset();
    settle();
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"a", "c"}));
    auto stored = load_text_action_data(file());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 2u);
}

TEST_F(TextActionPersistence, ADeleteShiftsTheIdsAndShowsDeletedOnce) {
    for (const bool chinese : {false, true}) {
        set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                 : UiLanguageCode::English);
        seed_actions();
        start_loaded_page();
        target_for_delete(0);
        confirm_delete();
        confirm_delete();  // a second click while deleting does nothing
        EXPECT_TRUE(page().deleting);
        settle();
        EXPECT_FALSE(page().deleting);
        EXPECT_FALSE(page().delete_target.has_value());
        ASSERT_TRUE(page().notice.has_value());
        EXPECT_EQ(page().notice->level, TextActionNotice::Level::Info);
        EXPECT_EQ(page().notice->text, chinese ? "已删除" : "Deleted.");
        // Two titles left also prove that the second click had no effect: after a was removed,
        // another delete at position 0 would have taken b and left only c.
        EXPECT_EQ(listed_titles(), (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(host_titles(), listed_titles());
        // Without a target the confirmation does nothing.
        confirm_delete();
        EXPECT_FALSE(page().deleting);
    }
}

TEST_F(TextActionPersistence, TheOldListCannotBeUsedUntilTheListAfterADeleteArrives) {
    start_loaded_page();
    target_for_delete(0);
    // The flag is set by hand and the host's list is changed directly below, so that the moment
    // between the answer and the new list can be examined without a delete running in the
    // background.
    update([](TextActionsPage& p, TextActionsPageContext&) { p.deleting = true; });
    // The host removed "a"; its answer comes back while the page still lists a, b, c.
    {
        auto state = host_.state->lock();
        state->text_actions.erase(state->text_actions.begin());
    }
    update([](TextActionsPage& p, TextActionsPageContext& cx) {
        // Delivers a successful answer directly. It starts the reload, whose list arrives only
        // once settle runs.
        finish_text_action_delete(p, Json{{"ok", true}}, cx);
    });
    EXPECT_EQ(notice_text(), "Deleted.");
    EXPECT_FALSE(page().delete_target.has_value());
    EXPECT_EQ(listed_titles(), kPersistAbc);  // "1" still names b here, c on the host
    EXPECT_TRUE(page().deleting) << "the stale ids must not be clickable";
    // A route that arrives now waits for the new list.
    route("textaction?actionId=1");
    EXPECT_FALSE(page().draft.has_value());
    settle();
    EXPECT_FALSE(page().deleting);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"b", "c"}));
    // The route kept its id, not a title, and is resolved against b, c. Position 1 is therefore c,
    // where the old list would have opened b.
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_EQ(page().draft->value.at("title"), "c");
    EXPECT_EQ(notice_text(), "") << "opening the editor clears the notice";
}

TEST_F(TextActionPersistence, AFailedDeleteKeepsTheConfirmationWithTheHostsText) {
    start_loaded_page();
    target_for_delete(2);
    // The page still lists c under id "2", but the host now holds only positions 0 and 1, so the
    // delete finds nothing there.
    host_.state->lock()->text_actions.pop_back();  // another client removed it meanwhile
    confirm_delete();
    const std::uint64_t loads = page().load_generation;
    settle();
    EXPECT_FALSE(page().deleting);
    ASSERT_TRUE(page().delete_target.has_value());
    // The target survives the failure, so the confirmation still names the action it was opened
    // for.
    EXPECT_EQ(page().delete_target->at("title"), "c");
    ASSERT_TRUE(page().notice.has_value());
    EXPECT_EQ(page().notice->level, TextActionNotice::Level::Error);
    EXPECT_EQ(page().notice->text, "Text action not found.");
    // A failed delete starts no reload, so the page goes on showing the list it had.
    EXPECT_EQ(page().load_generation, loads);
    // A target without an id is sent as a null id and refused the same way.
    update([](TextActionsPage& p, TextActionsPageContext& cx) {
        set_text_action_delete_target(p, Json{{"title", "x"}}, cx);
    });
    confirm_delete();
    settle();
    EXPECT_EQ(notice_text(), "Text action not found.");
    // Neither attempt took anything else away; c is missing only because the test removed it.
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TextActionPersistence, ARouteDuringADeleteWaitsForTheReloadedList) {
    start_loaded_page();
    target_for_delete(0);
    confirm_delete();
    // Asks for position 1 while "a" is being deleted: opened only on the new list, where
    // position 1 is "c", so a save of the draft replaces the action it shows.
    route("textaction?actionId=1");
    EXPECT_FALSE(page().draft.has_value());
    settle();
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_EQ(page().draft->value.at("id"), "1");
    EXPECT_EQ(page().draft->value.at("title"), "c");
    type_line("title", "c2");
    submit();
    settle();
    // The draft's id "1" pointed at c on the new list, so the save replaced c and left b alone.
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"b", "c2"}));

    // After a failed delete the waiting route is taken at once.
    target_for_delete(1);
    // Leaves the host with b alone while the page still lists b and c2, so the delete of position
    // 1 fails.
    host_.state->lock()->text_actions.pop_back();
    confirm_delete();
    route("textaction?actionId=0");
    settle();
    // No new list comes after a failure, so the route has to be resolved on the list already
    // shown, where position 0 is b.
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_EQ(page().draft->value.at("title"), "b");
}

// Read-only and full Configs folders: the writer's text in the editor, the draft and the file
// as they were, no temporary file left; the same save goes through once the folder is writable.
class TextActionFailedWrites : public TextActionPersistence {
protected:
    // Changes both a line field and a data field of b, then submits. The draft is recorded after
    // the edits and before the submit, so it is exactly what a failed save has to leave behind.
    void open_and_submit_edit() {
        open_listed(1);
        type_line("title", "edited");
        set_field("data:Text", Json("changed"));
        draft_before_ = page().draft->value;
        submit();
        settle();
    }
    // Checks every place a failed save could have altered: the draft, its input, the file's bytes,
    // the folder and both lists. `names` is the full listing expected of the folder, so a leftover
    // file would show up as an extra name.
    void expect_failure_kept(int error_number, const std::string& bytes_before,
                             const std::vector<std::string>& names) {
        ASSERT_TRUE(page().draft.has_value());
        EXPECT_FALSE(page().draft->saving);
        ASSERT_TRUE(page().draft->error.has_value());
        // Searches for the system's error text inside the message, since the message may say more
        // than that.
        EXPECT_NE(page().draft->error->find(os_error_text(error_number)), std::string::npos)
            << *page().draft->error;
        EXPECT_EQ(page().draft->value, draft_before_);
        EXPECT_EQ(line_text("title"), "edited");
        EXPECT_EQ(test::read_test_file(file()), bytes_before);
        EXPECT_EQ(config_names(), names) << "no temporary file is left";
        // The host's list in memory must not hold an edit that never reached the file.
        EXPECT_EQ(host_titles(), kPersistAbc);
        EXPECT_EQ(listed_titles(), kPersistAbc);
    }
    // Submits again without typing anything, so the stored values can only come from the draft
    // that survived the failure.
    void expect_retry_saves() {
        submit();
        settle();
        EXPECT_FALSE(page().draft.has_value());
        EXPECT_EQ(notice_text(), "Saved.");
        EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "edited", "c"}));
        auto stored = load_text_action_data(file());
        ASSERT_TRUE(stored.has_value()) << stored.error();
        // Stored actions use the capitalized keys Title and Data, while the draft has title and
        // data.
        EXPECT_EQ(stored->at(1).at("Title"), "edited");
        EXPECT_EQ(stored->at(1).at("Data").at("Text"), "changed");
        // This holds after the full folder too, as its filler is gone once room has been made.
        EXPECT_EQ(config_names(), (std::vector<std::string>{"TextActionData.json"}));
    }

    // Set by open_and_submit_edit and compared in expect_failure_kept, so the former must run
    // first.
    Json draft_before_;
};

TEST_F(TextActionFailedWrites, ASaveIntoAReadOnlyConfigsFolderKeepsTheDraftAndTheFile) {
    QM_REQUIRE_MOUNTS();
    // Read before the failing save, so that the file can be compared byte for byte afterwards.
    const std::string before = test::read_test_file(file());
    test::ReadOnlyFolder read_only(configs_);
    ASSERT_EQ(read_only.error(), "");
    start_loaded_page();  // after the mount: the background threads see it
    open_and_submit_edit();
    expect_failure_kept(EROFS, before, {"TextActionData.json"});
    read_only.make_writable();
    expect_retry_saves();
}

TEST_F(TextActionFailedWrites, ASaveIntoAFullConfigsFolderKeepsTheDraftAndTheFile) {
    QM_REQUIRE_MOUNTS();
    test::FullFolder full(configs_);
    ASSERT_EQ(full.error(), "");
    seed_actions();  // the tmpfs hides what the folder held
    const std::string before = test::read_test_file(file());
    // Filling comes after seeding, because the seeded file needs space in the same folder.
    ASSERT_TRUE(full.fill());
    start_loaded_page();
    open_and_submit_edit();
    // The filler is the only other name in the folder.
    expect_failure_kept(ENOSPC, before, {".filler", "TextActionData.json"});
    full.make_room();
    expect_retry_saves();
}

TEST_F(TextActionFailedWrites, ADeleteInAReadOnlyConfigsFolderKeepsTheConfirmation) {
    QM_REQUIRE_MOUNTS();
    const std::string before = test::read_test_file(file());
    test::ReadOnlyFolder read_only(configs_);
    ASSERT_EQ(read_only.error(), "");
    start_loaded_page();
    target_for_delete(0);
    confirm_delete();
    settle();
    // The target has to outlast the failure, since the second confirm_delete below relies on it
    // without choosing the action again.
    ASSERT_TRUE(page().delete_target.has_value());
    ASSERT_TRUE(page().notice.has_value());
    EXPECT_EQ(page().notice->level, TextActionNotice::Level::Error);
    EXPECT_NE(page().notice->text.find(os_error_text(EROFS)), std::string::npos)
        << page().notice->text;
    EXPECT_EQ(test::read_test_file(file()), before);
    EXPECT_EQ(config_names(), (std::vector<std::string>{"TextActionData.json"}));
    // The page does not drop the action ahead of the write, so a is still listed after the
    // failure.
    EXPECT_EQ(listed_titles(), kPersistAbc);
    read_only.make_writable();
    confirm_delete();
    settle();
    EXPECT_FALSE(page().delete_target.has_value());
    EXPECT_EQ(notice_text(), "Deleted.");
    // The repeated delete removes a, the action targeted before the failure, and the list is then
    // loaded anew.
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace qm
