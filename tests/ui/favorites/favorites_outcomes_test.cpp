// The favorites page's decisions at both ends of a command: which outcome a finished command
// has for the view (by kind, generation and result), how the rename and collect replies become
// their dialogs, and the starters' checks of paste, copy, link clicks and delete.

#include "ui/favorites/favorites_outcomes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"

namespace qm::favorites_outcomes_test {
namespace {

using Kind = FavoritesCommandKind;
using Result = Expected<Json, std::string>;

// The two plain results a command can end with: a reply, or an error text that the page may show
// as its notice.
const Result kOk = Json{{"ok", true}};
const Result kFailed = std::unexpected(std::string("Item not found."));

// The captured generation is the one noted when the command began, the current one is read when it
// finishes. Equal numbers mean the view is still the one the command was started from; tests use
// pairs such as 3 and 4 for a view that has moved on.
FavoritesCommandFinish finish(Kind kind, std::uint64_t captured, std::uint64_t current,
                              bool active = true) {
    return FavoritesCommandFinish{.kind = kind,
                                  .captured_generation = captured,
                                  .current_generation = current,
                                  .page_active = active};
}

// Only the id and the folder flag are set, as the decisions tested here look a row up by its id
// and then ask whether it is a folder.
FavorItemDto row(std::string id, bool folder) {
    FavorItemDto dto;
    dto.id = std::move(id);
    dto.is_folder = folder;
    return dto;
}

// The UI language is state of the whole process, and some notices are worded in it. It is set to
// English before each test and put back afterwards, so the test that switches to Chinese cannot
// change the texts of the next one.
class FavoritesOutcomes : public ::testing::Test {
protected:
    void SetUp() override { set_process_resolved_ui_language(UiLanguageCode::English); }
    void TearDown() override { set_process_resolved_ui_language(UiLanguageCode::English); }
};

TEST_F(FavoritesOutcomes, PlainCommandsShowTheirErrorOnlyWhileTheRowsAreTheSame) {
    struct Case {
        Kind kind;
        bool reloads;
    };
    // Commands that add or remove favorites reload the rows on success; paste, copy and the two
    // open commands leave the rows as they are and only redraw.
    for (const Case& c :
         {Case{Kind::Paste, false}, Case{Kind::CopyOnly, false}, Case{Kind::OpenLink, false},
          Case{Kind::OpenPath, false}, Case{Kind::AddLink, true}, Case{Kind::AddPaths, true},
          Case{Kind::AddFromClipboard, true}, Case{Kind::Delete, true},
          Case{Kind::RemoveMissingReference, true}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The whole outcome is compared, so members that are not named here have to keep their
        // defaults: no notice and no dialog change.
        EXPECT_EQ(
            favorites_command_outcome(finish(c.kind, 3, 3), kOk),
            (FavoritesCommandOutcome{.clear_busy = true, .reload = c.reloads, .redraw = true}));
        // An error does not reload, even for the kinds that reload on success, since the notice
        // belongs to the rows now shown.
        EXPECT_EQ(favorites_command_outcome(finish(c.kind, 3, 3), kFailed),
                  (FavoritesCommandOutcome{
                      .clear_busy = true, .notice = "Item not found.", .redraw = true}));
        // A reload started after the command: its error is not shown, the busy flag still goes.
        EXPECT_EQ(favorites_command_outcome(finish(c.kind, 3, 4), kFailed),
                  (FavoritesCommandOutcome{.clear_busy = true, .redraw = true}));
        // A hidden page: nothing but the busy flag, not even a redraw or a reload.
        EXPECT_EQ(favorites_command_outcome(finish(c.kind, 3, 3, false), kOk),
                  (FavoritesCommandOutcome{.clear_busy = true}));
        // The generations match here, so it is the hidden page alone that drops the error.
        EXPECT_EQ(favorites_command_outcome(finish(c.kind, 3, 3, false), kFailed),
                  (FavoritesCommandOutcome{.clear_busy = true}));
    }
    // A cancelled picker answers {"ok": true}: the page reloads as after any add.
    EXPECT_TRUE(favorites_command_outcome(finish(Kind::AddPaths, 1, 1), kOk).reload);
}

// The dialog stays open on a refusal so that the typed text is not lost. Its inputs are enabled
// again in both cases, because the user has to be able to correct the text and save once more.
TEST_F(FavoritesOutcomes, ADialogSaveClosesAndReloadsOnlyOnSuccess) {
    struct Case {
        const char* name;
        Result result;
        FavoritesCommandOutcome expected;
    };
    // Only a boolean false in "ok" counts as a refusal. A missing "ok" and the number 0 are both
    // successes, so a test for a falsy value would break the second and third case. A refusal
    // without an error text gets a general notice, while an error brings its own.
    const std::vector<Case> cases = {
        {"a reply",
         Json{{"ok", true}, {"count", 2}},
         {.clear_busy = true,
          .enable_dialog_inputs = true,
          .close_dialog = true,
          .reload = true,
          .redraw = true}},
        {"a reply without ok",
         Json{{"id", "n"}},
         {.clear_busy = true,
          .enable_dialog_inputs = true,
          .close_dialog = true,
          .reload = true,
          .redraw = true}},
        {"an ok that is no boolean",
         Json{{"ok", 0}},
         {.clear_busy = true,
          .enable_dialog_inputs = true,
          .close_dialog = true,
          .reload = true,
          .redraw = true}},
        {"ok false",
         Json{{"ok", false}, {"count", 0}},
         {.clear_busy = true,
          .enable_dialog_inputs = true,
          .notice = "Could not add text",
          .redraw = true}},
        {"an error",
         std::unexpected(std::string("parentId is required.")),
         {.clear_busy = true,
          .enable_dialog_inputs = true,
          .notice = "parentId is required.",
          .redraw = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(favorites_command_outcome(finish(Kind::DialogSubmit, 7, 7), c.result),
                  c.expected);
        // The dialog was replaced meanwhile: the result is dropped, even an error.
        EXPECT_EQ(favorites_command_outcome(finish(Kind::DialogSubmit, 7, 8), c.result),
                  (FavoritesCommandOutcome{.clear_busy = true}));
    }
    // The general notice is worded when the outcome is made, so it follows the language set at
    // that moment. TearDown restores English.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(
        favorites_command_outcome(finish(Kind::DialogSubmit, 1, 1), Json{{"ok", false}}).notice,
        "未能添加文本");
}

// A move shares the dialog rules of a save with two differences: it never asks for the inputs to
// be enabled, and it does not look at "ok" in the reply.
TEST_F(FavoritesOutcomes, AMoveClosesTheDialogAndReloadsAndItsErrorKeepsIt) {
    EXPECT_EQ(favorites_command_outcome(finish(Kind::Move, 2, 2), kOk),
              (FavoritesCommandOutcome{
                  .clear_busy = true, .close_dialog = true, .reload = true, .redraw = true}));
    // An error text arrives ready to show and is passed on unchanged, here Chinese while the UI
    // language is English.
    const Result cycle = std::unexpected(std::string("不能将收藏夹移动到自身或子文件夹中。"));
    EXPECT_EQ(
        favorites_command_outcome(finish(Kind::Move, 2, 2), cycle),
        (FavoritesCommandOutcome{
            .clear_busy = true, .notice = "不能将收藏夹移动到自身或子文件夹中。", .redraw = true}));
    // Generation 2 has become 3, so the error belongs to a dialog that is gone and would confuse
    // the one now open.
    EXPECT_EQ(favorites_command_outcome(finish(Kind::Move, 2, 3), cycle),
              (FavoritesCommandOutcome{.clear_busy = true}));
    // "ok" false is a dialog save's word only.
    EXPECT_TRUE(
        favorites_command_outcome(finish(Kind::Move, 2, 2), Json{{"ok", false}}).close_dialog);
}

// A preparation reads what a dialog needs before it opens. It does not own the busy flag, so
// clearing it here could release the flag while another command is still running.
TEST_F(FavoritesOutcomes, PreparationsOpenTheirDialogAndNeverTouchTheBusyFlag) {
    const Json favorite = {{"id", "f1"}, {"title", "Old name"}, {"revision", "sha256:ab"}};
    const FavoritesCommandOutcome rename =
        favorites_command_outcome(finish(Kind::RenamePreparation, 5, 5), favorite);
    EXPECT_FALSE(rename.clear_busy);
    // An assertion, because the opening is dereferenced next.
    ASSERT_TRUE(rename.open_dialog);
    // The revision travels into the dialog state along with the id, while the title goes to the
    // name input as its starting text.
    EXPECT_EQ(*rename.open_dialog,
              (FavoritesDialogOpening{
                  .dialog = {FavoritesDialog::Rename{.id = "f1", .revision = "sha256:ab"}},
                  .name_text = "Old name"}));

    // The draft id is not part of the reply. It is handed over with the finished command, and the
    // outcome has to carry it into the dialog's state.
    FavoritesCommandFinish collect = finish(Kind::CollectPreparation, 5, 5);
    collect.draft_id = "d1";
    const FavoritesCommandOutcome opened = favorites_command_outcome(
        collect, Json{{"detail", {{"title", "T"}, {"parentId", "p"}, {"bodyText", "body"}}},
                      {"folderChoices", {{{"id", "p"}, {"title", "P"}}}}});
    ASSERT_TRUE(opened.open_dialog);
    EXPECT_EQ(std::get<FavoritesDialog::Collect>(opened.open_dialog->dialog.state).draft_id, "d1");

    // A failed read opens no dialog and shows its error as a notice, again without touching the
    // busy flag.
    const Result expired = std::unexpected(std::string("Draft not found or expired."));
    EXPECT_EQ(favorites_command_outcome(collect, expired),
              (FavoritesCommandOutcome{.notice = "Draft not found or expired.", .redraw = true}));
    // Another dialog opened, or the page hidden, since the read began: dropped.
    EXPECT_EQ(favorites_command_outcome(finish(Kind::RenamePreparation, 5, 6), favorite),
              FavoritesCommandOutcome{});
    // A hidden page drops the error too: the outcome equals a default one and asks for nothing.
    EXPECT_EQ(favorites_command_outcome(finish(Kind::CollectPreparation, 5, 5, false), expired),
              FavoritesCommandOutcome{});
}

// Members are read leniently: a missing one, or one of the wrong type, becomes an empty text. The
// id 3 is not turned into "3", and a reply that is no object at all is treated like an empty one.
TEST_F(FavoritesOutcomes, ARenameReplyWithMissingMembersOpensWithEmptyTexts) {
    EXPECT_EQ(read_rename_dialog(Json{{"id", 3}, {"title", nullptr}}),
              (FavoritesDialogOpening{.dialog = {FavoritesDialog::Rename{}}}));
    EXPECT_EQ(read_rename_dialog(Json::array()),
              (FavoritesDialogOpening{.dialog = {FavoritesDialog::Rename{}}}));
}

// Covers how a collect reply is reduced to what the dialog can show: the usable folders, the one
// selected at first, the title and the body.
TEST_F(FavoritesOutcomes, ACollectReplyChoosesItsFolderAndBodyByTheRules) {
    struct Case {
        const char* name;
        Json reply;
        std::vector<FavoriteFolderChoice> choices;
        std::string chosen;
        std::string title;
        std::string body;
    };
    // Six entries of which three are usable. An entry needs a string id to be kept, so the plain
    // text, the one without an id and the one with id 7 are skipped. Folder "b" has no title and
    // is kept with an empty one, and the order of the rest is preserved.
    const Json choices = Json::array({{{"id", "a"}, {"title", "A"}},
                                      "not an object",
                                      {{"title", "no id"}},
                                      {{"id", 7}},
                                      {{"id", "b"}},
                                      {{"id", "c"}, {"title", "C"}, {"depth", 1}}});
    const std::vector<FavoriteFolderChoice> read_choices = {{"a", "A"}, {"b", ""}, {"c", "C"}};
    // The draft's parentId is selected only if it is among the choices read: "c" is, "zz" is not
    // and gives way to "a". With no choices the selection is empty even though parentId says "a".
    // The body is bodyText if that is a string, otherwise the summary, so bodyText 5 with summary
    // "S" gives "S".
    const std::vector<Case> cases = {
        {"the draft's folder",
         Json{{"folderChoices", choices},
              {"detail", {{"parentId", "c"}, {"title", "T"}, {"bodyText", "B"}}}},
         read_choices, "c", "T", "B"},
        {"an unknown folder falls back to the first",
         Json{{"folderChoices", choices},
              {"detail", {{"parentId", "zz"}, {"bodyText", 5}, {"summary", "S"}}}},
         read_choices, "a", "", "S"},
        {"neither body nor summary",
         Json{{"folderChoices", choices}, {"detail", {{"title", 1}, {"summary", nullptr}}}},
         read_choices, "a", "", ""},
        {"no choices",
         Json{{"folderChoices", {{"x", 1}}}, {"detail", {{"parentId", "a"}}}},
         {},
         "",
         "",
         ""},
        {"choices that are no array", Json{{"folderChoices", "a"}}, {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FavoritesDialogOpening opening = read_collect_dialog(c.reply, "draft");
        // std::get throws if the state holds another kind of dialog, so this line also checks that
        // a collect dialog was made.
        const auto& collect = std::get<FavoritesDialog::Collect>(opening.dialog.state);
        EXPECT_EQ(collect.draft_id, "draft");
        EXPECT_EQ(collect.choices, c.choices);
        EXPECT_EQ(collect.selected_folder_id, c.chosen);
        EXPECT_EQ(opening.name_text, c.title);
        EXPECT_EQ(opening.body_text, c.body);
    }
}

// A paste request on a folder has nothing to paste and becomes navigation: a list layout opens the
// folder's panel, a tree layout toggles its expansion. The checks for a busy or inactive page and
// for a vanished row come first and give the default decision, which does nothing.
TEST_F(FavoritesOutcomes, APasteOfAFolderRowOpensItInsteadByTheLayout) {
    // The id "dup" appears twice, first as a folder and then as an item, so that the order of the
    // search shows in the result.
    const std::vector<FavorItemDto> rows = {row("i", false), row("f", true), row("dup", true),
                                            row("dup", false)};
    const std::vector<std::string> path = {"top", "f"};
    struct Case {
        const char* name;
        FavoritePasteInput input;
        FavoritePasteDecision expected;
    };
    using D = FavoritePasteDecision::Kind;
    // The starting point is a tree layout that accepts a paste once an id is set. Each case
    // changes only what its name says, so a failure points at one rule.
    const FavoritePasteInput base{
        .page_active = true, .busy = false, .rows = rows, .in_tree_items = true};
    // Applies the change to a copy of base, so one case cannot leak into the next.
    const auto with = [&](auto change) {
        FavoritePasteInput input = base;
        change(input);
        return input;
    };
    const std::vector<Case> cases = {
        {"an item", with([](auto& i) { i.id = "i"; }), {D::Paste}},
        {"busy: the second click is ignored",
         with([](auto& i) {
             i.id = "i";
             i.busy = true;
         }),
         {}},
        {"an inactive page",
         with([](auto& i) {
             i.id = "i";
             i.page_active = false;
         }),
         {}},
        {"a row gone with a reload", with([](auto& i) { i.id = "gone"; }), {}},
        {"a row missing from the tree",
         with([](auto& i) {
             i.id = "i";
             i.in_tree_items = false;
         }),
         {}},
        {"a folder in a list layout opens its panel",
         with([](auto& i) {
             i.id = "f";
             i.list_layout = true;
         }),
         {D::OpenPanel, "f", {}}},
        {"a folder in a tree toggles the selected row",
         with([&](auto& i) {
             // The path to toggle is taken from the input as it stands: {"top", "f"} comes back
             // unchanged and the decision's folder id stays empty. The next case leaves the path
             // unset, and the folder is then ignored.
             i.id = "f";
             i.expandable_selected_path = path;
         }),
         {D::ToggleExpanded, "", path}},
        {"a folder in a tree without children to toggle", with([](auto& i) { i.id = "f"; }), {}},
        {"the first row with the id decides",
         with([](auto& i) {
             i.id = "dup";
             i.list_layout = true;
         }),
         {D::OpenPanel, "dup", {}}},
    };
    // The whole decision is compared, so a kind that is right with a leftover folder id or path
    // still fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decide_favorite_paste(c.input), c.expected);
    }
}

// The arguments are page active, busy, the id and the rows. Unlike the paste above, a folder has
// no other action to fall back on here, so the answer is a plain yes or no.
TEST_F(FavoritesOutcomes, ACopyNeedsAnItemRowOnAnActivePageWithNoCommandRunning) {
    // The folder "dup" stands before the item "dup". A copy still starts for it, so the search has
    // to go on past a folder with the same id, where the paste stops at the first match.
    const std::vector<FavorItemDto> rows = {row("f", true), row("dup", true), row("dup", false),
                                            row("i", false)};
    EXPECT_TRUE(favorite_copy_may_start(true, false, "i", rows));
    EXPECT_TRUE(favorite_copy_may_start(true, false, "dup", rows));  // its item row
    EXPECT_FALSE(favorite_copy_may_start(true, false, "f", rows));
    EXPECT_FALSE(favorite_copy_may_start(true, false, "gone", rows));
    EXPECT_FALSE(favorite_copy_may_start(true, true, "i", rows));
    EXPECT_FALSE(favorite_copy_may_start(false, false, "i", rows));
}

TEST_F(FavoritesOutcomes, ALinkClickOpensOnlyInAQuietCurrentPage) {
    // The one state in which a click may open the link. The generations stored with the row equal
    // the page's current ones, 4 with 4 and 9 with 9, meaning that neither the rows nor the
    // interaction changed since the row was drawn.
    const FavoriteLinkClickState quiet{.page_active = true,
                                       .interactive = true,
                                       .row_rows_generation = 4,
                                       .rows_generation = 4,
                                       .row_interaction_generation = 9,
                                       .interaction_generation = 9,
                                       .link_in_content = true};
    EXPECT_TRUE(favorite_link_click_may_start(quiet));
    using Change = void (*)(FavoriteLinkClickState&);
    // One change per condition, each enough by itself to refuse the click. The generation cases
    // move the page's counter on, 4 to 5 and 9 to 10, while the row keeps its old number.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"inactive", [](FavoriteLinkClickState& s) { s.page_active = false; }},
        {"not interactive", [](FavoriteLinkClickState& s) { s.interactive = false; }},
        {"loading", [](FavoriteLinkClickState& s) { s.load_in_flight = true; }},
        {"busy", [](FavoriteLinkClickState& s) { s.busy = true; }},
        {"dialog", [](FavoriteLinkClickState& s) { s.dialog_open = true; }},
        {"menu", [](FavoriteLinkClickState& s) { s.menu_open = true; }},
        {"drag out", [](FavoriteLinkClickState& s) { s.drag_out = true; }},
        {"drag started", [](FavoriteLinkClickState& s) { s.drag_started = true; }},
        {"drag live", [](FavoriteLinkClickState& s) { s.drag_live = true; }},
        {"suppressed", [](FavoriteLinkClickState& s) { s.click_suppressed = true; }},
        {"rows replaced", [](FavoriteLinkClickState& s) { s.rows_generation = 5; }},
        {"new interaction", [](FavoriteLinkClickState& s) { s.interaction_generation = 10; }},
        {"no such link", [](FavoriteLinkClickState& s) { s.link_in_content = false; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A fresh copy of the quiet state for each change; otherwise the first refusal would hide
        // a missing check in the later ones.
        FavoriteLinkClickState state = quiet;
        change(state);
        EXPECT_FALSE(favorite_link_click_may_start(state));
    }
}

// Only a folder with something inside asks. An item or an empty folder is deleted at once, and a
// busy page or a missing row makes the request be ignored.
TEST_F(FavoritesOutcomes, DeletingAFolderWithFavoritesInsideAsksFirst) {
    // Maps a folder's id to the ids inside it. The item "a" has no entry of its own, which has to
    // count as having nothing inside.
    const FavoriteChildrenById children = {{"two", {"a", "b"}}, {"one", {"c"}}, {"empty", {}}};
    const FavorItemDto two = row("two", true);
    const FavorItemDto one = row("one", true);
    const FavorItemDto empty = row("empty", true);
    const FavorItemDto item = row("a", false);
    using D = FavoriteDeleteDecision::Kind;

    // The decision takes the row and the map by pointer, so both have to outlive the call. Members
    // left out of the input keep their defaults, among them a busy flag that is false.
    const FavoriteDeleteDecision asked =
        decide_favorite_delete({.item = &two, .display_title = "Two", .children = &children});
    EXPECT_EQ(asked.kind, D::Confirm);
    // The dialog is given the folder's id, its title as displayed and the count of favorites
    // inside, 2 for "a" and "b".
    EXPECT_EQ(asked.dialog, (FavoritesDialog{FavoritesDialog::Delete{"two", "Two", 2}}));
    // One favorite inside is already worth asking (the dialog says 2 items go).
    EXPECT_EQ(decide_favorite_delete({.item = &one, .children = &children}).kind, D::Confirm);
    EXPECT_EQ(decide_favorite_delete({.item = &empty, .children = &children}).kind, D::Delete);
    EXPECT_EQ(decide_favorite_delete({.item = &item, .children = &children}).kind, D::Delete);
    // The same item that was deleted at once above, now with a command running: the busy flag wins
    // and no second command starts.
    EXPECT_EQ(decide_favorite_delete({.busy = true, .item = &item, .children = &children}).kind,
              D::Ignore);
    // No item is given, as when the row has gone since the request, so there is nothing to delete
    // or to ask about.
    EXPECT_EQ(decide_favorite_delete({.children = &children}).kind, D::Ignore);
}

}  // namespace
}  // namespace qm::favorites_outcomes_test
