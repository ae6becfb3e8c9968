// The decisions of the editor's save, close, switch and exit flow, case by case.

#include "ui/editor/model/editor_transitions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// The first and third keys share the id "a" and differ only in the favorite flag, so a comparison
// by id alone would take them for the same item.
const EditorItemKey kHistoryA{false, "a"};
const EditorItemKey kHistoryB{false, "b"};
const EditorItemKey kFavoriteA{true, "a"};

// The inner block ends the English override before the Chinese one begins, so the two scoped
// languages never overlap.
TEST(EditorTransitions, FlowTextsInBothLanguages) {
    {
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(finish_composing_before_exit_text(), "Finish composing text before exiting.");
        EXPECT_EQ(exit_cancelled_item_changed_text(), "Exit cancelled: the edited item changed.");
    }
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(finish_composing_before_exit_text(), "请先完成输入法组合再退出。");
    EXPECT_EQ(exit_cancelled_item_changed_text(), "退出已取消：编辑条目已切换。");
}

// The kind matters only on the plain tab, where a kind without a target of its own, even an empty
// one, falls back to the body text. The two source tabs lead to their own field whatever the kind:
// the HTML source tab gives HtmlData even for "CmdClipItem". The rich tab gives no canvas target.
TEST(EditorTransitions, ContentCanvasRoutesByTabAndKind) {
    struct Case {
        ContentTab tab;
        std::string kind;
        ContentCanvasTarget target;
    };
    const Case cases[] = {
        {ContentTab::Plain, "CmdClipItem", ContentCanvasTarget::Command},
        {ContentTab::Plain, "StepClipItem", ContentCanvasTarget::StepData},
        {ContentTab::Plain, "LinkClipItem", ContentCanvasTarget::LinkUrl},
        {ContentTab::Plain, "FileClipItem", ContentCanvasTarget::BulkPaths},
        {ContentTab::Plain, "ActionClipItem", ContentCanvasTarget::ExecuteParam},
        {ContentTab::Plain, "TextClipItem", ContentCanvasTarget::BodyText},
        {ContentTab::Plain, "HtmlClipItem", ContentCanvasTarget::BodyText},
        {ContentTab::Plain, "", ContentCanvasTarget::BodyText},
        // kinds compare exactly
        {ContentTab::Plain, "cmdclipitem", ContentCanvasTarget::BodyText},
        {ContentTab::Plain, "FileClipItem ", ContentCanvasTarget::BodyText},
        {ContentTab::HtmlSource, "HtmlClipItem", ContentCanvasTarget::HtmlData},
        {ContentTab::HtmlSource, "CmdClipItem", ContentCanvasTarget::HtmlData},
        {ContentTab::XmlSource, "QQRichTextItem", ContentCanvasTarget::QqRichText},
        {ContentTab::XmlSource, "", ContentCanvasTarget::QqRichText},
        {ContentTab::Rich, "HtmlClipItem", ContentCanvasTarget::Nothing},
        {ContentTab::Rich, "TextClipItem", ContentCanvasTarget::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(content_canvas_destination(c.tab, c.kind), c.target)
            << static_cast<int>(c.tab) << " " << c.kind;
    // Bulk paths are a real destination for the canvas and still not a draft field, so a caller
    // cannot treat every target other than Nothing as part of the draft.
    EXPECT_FALSE(content_target_is_draft(ContentCanvasTarget::BulkPaths));
    EXPECT_FALSE(content_target_is_draft(ContentCanvasTarget::Nothing));
    EXPECT_TRUE(content_target_is_draft(ContentCanvasTarget::LinkUrl));
}

// Both inputs have to agree: "HtmlClipItem" has a destination when the flag is true and none when
// it is false, and a text item has none even with the flag set.
TEST(EditorTransitions, RichContentOnlyForRichKinds) {
    EXPECT_EQ(rich_content_destination(true, "QQRichTextItem"), DraftField::QqRichText);
    EXPECT_EQ(rich_content_destination(true, "HtmlClipItem"), DraftField::HtmlData);
    EXPECT_EQ(rich_content_destination(true, "TextClipItem"), std::nullopt);
    EXPECT_EQ(rich_content_destination(false, "HtmlClipItem"), std::nullopt);
}

// Each refused case changes one input of the accepted one, which shows that both the favorite flag
// and the link kind are required.
TEST(EditorTransitions, OnlyAFavoriteLinkTitleFollowsTheTitle) {
    EXPECT_TRUE(title_edit_follows_link_title(true, "LinkClipItem"));
    EXPECT_FALSE(title_edit_follows_link_title(false, "LinkClipItem"));
    EXPECT_FALSE(title_edit_follows_link_title(true, "TextClipItem"));
}

TEST(EditorTransitions, LoadChoosesTabAndFocus) {
    EXPECT_EQ(content_tab_for_loaded_kind("HtmlClipItem"), ContentTab::Rich);
    EXPECT_EQ(content_tab_for_loaded_kind("QQRichTextItem"), ContentTab::Rich);
    EXPECT_EQ(content_tab_for_loaded_kind("TextClipItem"), ContentTab::Plain);
    struct Case {
        ContentTab tab;
        bool favorite;
        std::string kind;
        EditorFocusTarget focus;
    };
    // The rich tab puts the focus in the rich editor. On the plain tab, four kinds start in the
    // content canvas, but only as favorites: "CmdClipItem" as a history item starts in the title,
    // like a text item of either sort.
    const Case cases[] = {
        {ContentTab::Rich, false, "HtmlClipItem", EditorFocusTarget::RichEditor},
        {ContentTab::Plain, true, "CmdClipItem", EditorFocusTarget::ContentCanvas},
        {ContentTab::Plain, true, "StepClipItem", EditorFocusTarget::ContentCanvas},
        {ContentTab::Plain, true, "LinkClipItem", EditorFocusTarget::ContentCanvas},
        {ContentTab::Plain, true, "ActionClipItem", EditorFocusTarget::ContentCanvas},
        {ContentTab::Plain, false, "CmdClipItem", EditorFocusTarget::Title},
        {ContentTab::Plain, true, "TextClipItem", EditorFocusTarget::Title},
        {ContentTab::Plain, false, "TextClipItem", EditorFocusTarget::Title},
    };
    for (const Case& c : cases)
        EXPECT_EQ(focus_after_load(c.tab, c.favorite, c.kind), c.focus) << c.kind;
}

// The first call is the one fresh outcome. Each call after it changes a single input, and one
// difference is enough to make the outcome stale: the flag, the first number going from 3 to 4, or
// the key.
TEST(EditorTransitions, StaleOutcomes) {
    EXPECT_FALSE(editor_outcome_is_stale(false, 3, 3, kHistoryA, kHistoryA));
    EXPECT_TRUE(editor_outcome_is_stale(true, 3, 3, kHistoryA, kHistoryA));
    EXPECT_TRUE(editor_outcome_is_stale(false, 4, 3, kHistoryA, kHistoryA));
    EXPECT_TRUE(editor_outcome_is_stale(false, 3, 3, kHistoryA, kHistoryB));
    // The two id spaces are separate: the same id as a favorite is another item.
    EXPECT_TRUE(editor_outcome_is_stale(false, 3, 3, kHistoryA, kFavoriteA));
}

TEST(EditorTransitions, SaveStartGuardsInOrder) {
    struct Case {
        bool rich_error, saving, composing, has_detail;
        SaveStartStep step;
    };
    // Each row clears the guard that decided the row before, so the table fixes the order of the
    // checks. The first row has every reason to refuse at once and reports the rich-editor error;
    // the row with no item loaded is reached only when the other three are clear.
    const Case cases[] = {
        {true, true, true, false, SaveStartStep::RichErrorRefused},
        {false, true, true, false, SaveStartStep::AlreadySaving},
        {false, false, true, false, SaveStartStep::Composing},
        {false, false, false, false, SaveStartStep::NothingLoaded},
        {false, false, false, true, SaveStartStep::Send},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_save_start(c.rich_error, c.saving, c.composing, c.has_detail), c.step);
}

// With no item there is no save whose end could trigger the action later, so it is decided here. A
// close commits whatever version it carries, and a switch that waits for its own save opens its
// target. A switch that waits for a running save does nothing at this point.
TEST(EditorTransitions, SaveWithoutItemActsOnTheActionAtOnce) {
    EXPECT_EQ(decide_no_item_action(PostSaveClose{4}).step, NoItemStep::CommitClose);
    const NoItemDecision open = decide_no_item_action(SwitchAfterOwnSave{kHistoryB});
    EXPECT_EQ(open.step, NoItemStep::OpenTarget);
    EXPECT_EQ(open.target, kHistoryB);
    EXPECT_EQ(decide_no_item_action(SwitchAfterRunningSave{kHistoryB}).step, NoItemStep::Nothing);
    EXPECT_EQ(decide_no_item_action(PostSaveNone{}).step, NoItemStep::Nothing);
}

// One row per path through the end of a successful save.
TEST(EditorTransitions, AfterSuccessfulSave) {
    // The facts are given by position: composing, exit waiting, draft unsaved, two version numbers
    // and the pending action. The second number is the draft's current version, as the exit row
    // shows, where 2 and 5 lead to a close at 5.
    struct Case {
        const char* name;
        SaveSuccessFacts facts;
        AfterSaveStep step;
        PostSaveAction action;
        std::optional<EditorItemKey> target;
    };
    // Composing is checked first, then a waiting exit, then the pending action. A pending close
    // holds only while its number equals the current version. A close at 3 with the draft at 3 and
    // still unsaved leads to one more save; with the draft at 4 it lapses, because typing went on
    // after the close was asked for.
    const Case cases[] = {
        {"composing refuses and drops the close",
         {true, true, true, 2, 2, PostSaveClose{2}},
         AfterSaveStep::RefuseComposing,
         PostSaveNone{},
         std::nullopt},
        {"close asked before the save, nothing typed: commits",
         {false, false, false, 2, 2, PostSaveClose{2}},
         AfterSaveStep::CommitClose,
         PostSaveNone{},
         std::nullopt},
        {"close asked during the save, nothing typed since: one more save",
         {false, false, true, 2, 3, PostSaveClose{3}},
         AfterSaveStep::SaveAgain,
         PostSaveClose{3},
         std::nullopt},
        {"typing after the close: it lapses",
         {false, false, true, 2, 4, PostSaveClose{3}},
         AfterSaveStep::Nothing,
         PostSaveNone{},
         std::nullopt},
        {"typing during a save after an early close: lapses",
         {false, false, true, 2, 3, PostSaveClose{2}},
         AfterSaveStep::Nothing,
         PostSaveNone{},
         std::nullopt},
        {"exit waiting, draft still unsaved: saves again with a close at the current version",
         {false, true, true, 2, 5, PostSaveNone{}},
         AfterSaveStep::SaveAgain,
         PostSaveClose{5},
         std::nullopt},
        {"exit waiting, draft stored: closes even after edits",
         {false, true, false, 2, 5, PostSaveNone{}},
         AfterSaveStep::CommitClose,
         PostSaveNone{},
         std::nullopt},
        {"exit waiting replaces a pending switch",
         {false, true, false, 2, 2, SwitchAfterOwnSave{kHistoryB}},
         AfterSaveStep::CommitClose,
         PostSaveNone{},
         std::nullopt},
        {"own-save switch with the draft stored: opens the target",
         {false, false, false, 2, 2, SwitchAfterOwnSave{kHistoryB}},
         AfterSaveStep::OpenTarget,
         PostSaveNone{},
         kHistoryB},
        {"own-save switch with edits since: saves again first",
         {false, false, true, 2, 3, SwitchAfterOwnSave{kHistoryB}},
         AfterSaveStep::SaveAgain,
         SwitchAfterOwnSave{kHistoryB},
         std::nullopt},
        {"switch after the running save opens even when unsaved",
         {false, false, true, 2, 3, SwitchAfterRunningSave{kFavoriteA}},
         AfterSaveStep::OpenTarget,
         PostSaveNone{},
         kFavoriteA},
        {"no action: nothing",
         {false, false, true, 2, 3, PostSaveNone{}},
         AfterSaveStep::Nothing,
         PostSaveNone{},
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The returned action is what stays pending afterwards. It is kept only for SaveAgain, so
        // that the end of the next save can decide on it; the other steps leave PostSaveNone. A
        // target is returned only with OpenTarget.
        const AfterSaveDecision decision = decide_after_successful_save(c.facts);
        EXPECT_EQ(decision.step, c.step) << c.name;
        EXPECT_EQ(decision.action, c.action) << c.name;
        EXPECT_EQ(decision.target, c.target) << c.name;
    }
}

TEST(EditorTransitions, ItemSwitch) {
    struct Case {
        bool same, composing, favorite, rich_error, saving;
        SwitchStep step;
    };
    // Asking for the open item wins over everything, and composing drops the request before the
    // kind of item is looked at. From there the two sorts part. A history item is saved before the
    // switch, whether or not a save is already running, unless a rich-editor error refuses it. A
    // favorite is not saved for the switch: it opens the target at once, or after a save that is
    // already running.
    const Case cases[] = {
        {true, true, false, true, true, SwitchStep::SameItem},
        {false, true, false, false, false, SwitchStep::Dropped},
        {false, true, true, false, false, SwitchStep::Dropped},
        {false, false, false, true, false, SwitchStep::RichRefused},
        {false, false, false, false, false, SwitchStep::SaveThenSwitch},
        {false, false, false, false, true, SwitchStep::SaveThenSwitch},
        // a favorite's rich-editor error does not hold the switch: its edits are dropped
        {false, false, true, true, false, SwitchStep::DiscardAndOpen},
        {false, false, true, false, true, SwitchStep::AfterRunningSave},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_item_switch(c.same, c.composing, c.favorite, c.rich_error, c.saving),
                  c.step);
}

TEST(EditorTransitions, WindowRelease) {
    struct Case {
        bool closing, lease, detail, favorite;
        ReleaseStep step;
    };
    // A window that is already closing, or has no lease, shuts down directly, even with an item
    // loaded. With a lease, the item decides: none loaded means release and then shut down, a
    // favorite queues the release, and a history item gets a final save first.
    const Case cases[] = {
        {true, true, true, false, ReleaseStep::Shutdown},
        {false, false, true, false, ReleaseStep::Shutdown},
        {false, true, false, false, ReleaseStep::ReleaseThenShutdown},
        {false, true, true, true, ReleaseStep::QueueReleaseThenShutdown},
        {false, true, true, false, ReleaseStep::FinalSaveThenShutdown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_window_release(c.closing, c.lease, c.detail, c.favorite), c.step);
}

TEST(EditorTransitions, ExitRequest) {
    // The first argument is checked before composing: with both true, the exit is answered with
    // success and not refused.
    EXPECT_EQ(decide_exit_request(true, true), ExitRequestStep::AnswerSuccess);
    EXPECT_EQ(decide_exit_request(false, true), ExitRequestStep::RefuseComposing);
    EXPECT_EQ(decide_exit_request(false, false), ExitRequestStep::WaitForClose);
}

TEST(EditorTransitions, QueueOpenRequest) {
    EXPECT_TRUE(open_requests_frozen(true, false, PostSaveNone{}));
    EXPECT_TRUE(open_requests_frozen(false, true, PostSaveNone{}));
    // A pending close freezes the queue by its type alone, so one at version 0 counts too. A
    // pending switch does not freeze it.
    EXPECT_TRUE(open_requests_frozen(false, false, PostSaveClose{0}));
    EXPECT_FALSE(open_requests_frozen(false, false, SwitchAfterOwnSave{kHistoryB}));

    // The ideographic space U+3000 counts as blank, like the ASCII space and the tab, so an id
    // made only of these is dropped.
    EXPECT_EQ(decide_queue_open(" \u3000\t", false, std::nullopt, {false, " \u3000\t"}),
              QueueOpenStep::Dropped);
    // The id is usable here; the true flag alone drops the request.
    EXPECT_EQ(decide_queue_open("b", true, std::nullopt, kHistoryB), QueueOpenStep::Dropped);
    // At most one request waits. Asking again for the waiting item keeps it as it is, while a
    // different item takes its place.
    EXPECT_EQ(decide_queue_open("b", false, kHistoryB, kHistoryB), QueueOpenStep::Kept);
    EXPECT_EQ(decide_queue_open("b", false, kHistoryA, kHistoryB), QueueOpenStep::Replaced);
    EXPECT_EQ(decide_queue_open("b", false, std::nullopt, kHistoryB), QueueOpenStep::Replaced);
    // The id is kept as given; only its trimmed form decides emptiness.
    EXPECT_EQ(decide_queue_open(" b ", false, std::nullopt, {false, " b "}),
              QueueOpenStep::Replaced);
}

TEST(EditorTransitions, AdvanceOpenRequest) {
    struct Case {
        bool frozen;
        std::optional<EditorItemKey> pending;
        bool composing, rich_error, save_failed;
        AdvanceOpenStep step;
    };
    // The checks run in this order: frozen, nothing pending, same item, held back. The third row
    // has all three reasons to hold back and still reports the same item. After it, one reason at
    // a time is enough to hold the request.
    const Case cases[] = {
        {true, kHistoryB, false, false, false, AdvanceOpenStep::Nothing},
        {false, std::nullopt, false, false, false, AdvanceOpenStep::Nothing},
        {false, kHistoryA, true, true, true, AdvanceOpenStep::SameItem},
        {false, kHistoryB, true, false, false, AdvanceOpenStep::HeldBack},
        {false, kHistoryB, false, true, false, AdvanceOpenStep::HeldBack},
        {false, kHistoryB, false, false, true, AdvanceOpenStep::HeldBack},
        {false, kHistoryB, false, false, false, AdvanceOpenStep::Switch},
        {false, kFavoriteA, false, false, false, AdvanceOpenStep::Switch},
    };
    // The open item is the history item "a" in every row, so the last row, the favorite "a", has
    // the same id and still counts as a switch.
    for (const Case& c : cases)
        EXPECT_EQ(decide_advance_open(c.frozen, c.pending, kHistoryA, c.composing, c.rich_error,
                                      c.save_failed),
                  c.step);
}

TEST(EditorTransitions, WindowKeys) {
    struct Case {
        // The flags after the key name are filled by position, and those left out keep their
        // default, so a new field anywhere but at the end would shift the meaning of these rows.
        EditorKeyPress press;
        bool drag, composing;
        EditorKeyAction action;
    };
    // A drag claims escape first, even while composing or with all six flags set. Without a drag,
    // escape closes only when pressed plainly: the rows set the first, third, fourth, fifth and
    // sixth flag one at a time, and each makes the key pass on. Saving needs the first flag and
    // tolerates the second to fourth, but not the sixth. Composing holds back both close and save;
    // a drag does not hold back a save.
    const Case cases[] = {
        {{"escape"}, true, true, EditorKeyAction::EndDrag},
        {{"escape", true, true, true, true, true, true}, true, false, EditorKeyAction::EndDrag},
        {{"escape"}, false, false, EditorKeyAction::Close},
        {{"escape"}, false, true, EditorKeyAction::PassOn},
        {{"escape", false, false, false, false, false, true},
         false,
         false,
         EditorKeyAction::PassOn},
        {{"escape", false, false, true}, false, false, EditorKeyAction::PassOn},
        {{"escape", false, false, false, true}, false, false, EditorKeyAction::PassOn},
        {{"escape", false, false, false, false, true}, false, false, EditorKeyAction::PassOn},
        {{"escape", true}, false, false, EditorKeyAction::PassOn},
        {{"s", true}, false, false, EditorKeyAction::Save},
        {{"s", true, true, true, true}, false, false, EditorKeyAction::Save},
        {{"s"}, false, false, EditorKeyAction::PassOn},
        {{"s", true, false, false, false, false, true}, false, false, EditorKeyAction::PassOn},
        {{"s", true}, false, true, EditorKeyAction::PassOn},
        {{"s", true}, true, false, EditorKeyAction::Save},
        {{"enter"}, false, false, EditorKeyAction::PassOn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor_window_key_action(c.press, c.drag, c.composing), c.action) << c.press.key;
}

}  // namespace
}  // namespace qm
