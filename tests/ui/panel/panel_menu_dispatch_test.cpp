// The panel menus' command dispatcher, in an offscreen window over the simulated desktop with
// recording operations: every id reaches its operation with the right ids, folder and key (paste
// and copy without folders, the open and reveal entries with the first target's first file
// path, the dialogs after the choosing update with the presentation key); the menu ends on
// every choice (target taken, popup hidden, route given back); a stale, repeated or overtaken
// choice runs nothing; an operation this process lacks says so on the notice. Also the tree
// readers and the reveal folder of a path.
#include "ui/panel/panel_menu_dispatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/input/service/route_ownership.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/panel/panel_menu_fixture.h"
#include "ui/panel/panel_menus.h"

namespace qm::panel_menu_test {
namespace {

using uikit::Context;
using uikit::Window;
using Calls = std::vector<std::string>;

// ----- The tree readers

const Json kTree{{"items",
                  {{"f", {{"isFolder", true}}},
                   {"a", {{"filePaths", Json::array({"/data/docs/a.txt", "/data/b.txt"})}}},
                   {"b", {{"isFolder", "yes"}}},
                   {"r", {{"filePaths", Json::array({"/"})}}},
                   {"n", {{"filePaths", Json::array({7, "/late.txt"})}}},
                   {"e", {{"filePaths", Json::array()}}},
                   {"s", {{"filePaths", "/not/a/list"}}}}}};

TEST(PanelMenuTree, FilePathsAndFoldersAreReadWithoutFailing) {
    struct Case {
        std::string id;
        std::optional<std::string> first;
        bool has_paths;
        bool folder;
    };
    // Only the first entry of filePaths is looked at: "n" starts with the number 7, so it has
    // paths but no first path, and "/late.txt" is not tried. An empty array ("e") and a plain
    // string ("s") count as no paths, and the text "yes" does not make "b" a folder.
    const std::vector<Case> cases{
        {"a", "/data/docs/a.txt", true, false}, {"r", "/", true, false},
        {"n", std::nullopt, true, false},       {"e", std::nullopt, false, false},
        {"s", std::nullopt, false, false},      {"f", std::nullopt, false, true},
        {"b", std::nullopt, false, false},      {"missing", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_favorite_file_path(kTree, c.id), c.first) << c.id;
        EXPECT_EQ(favorite_has_file_paths(kTree, c.id), c.has_paths) << c.id;
        EXPECT_EQ(favorite_is_folder(kTree, c.id), c.folder) << c.id;
    }
    // A tree that is null, or whose "items" is no object, answers like an unknown id instead of
    // throwing.
    EXPECT_EQ(first_favorite_file_path(Json(nullptr), "a"), std::nullopt);
    EXPECT_FALSE(favorite_is_folder(Json{{"items", "x"}}, "a"));
}

TEST(PanelMenuTree, TheRevealFolderIsTheParentOrThePathItself) {
    EXPECT_EQ(panel_reveal_folder_path("/data/docs/a.txt"), "/data/docs");
    // A trailing slash does not count as an empty last name: the result is the parent of "docs",
    // not "docs" itself.
    EXPECT_EQ(panel_reveal_folder_path("/data/docs/"), "/data");
    EXPECT_EQ(panel_reveal_folder_path("/a.txt"), "/");
    // A root has no parent: the path itself.
    EXPECT_EQ(panel_reveal_folder_path("/"), "/");
    // A bare name has no folder part, so it comes back unchanged, like the root.
    EXPECT_EQ(panel_reveal_folder_path("a.txt"), "a.txt");
    // Bytes that are not UTF-8 become U+FFFD.
    EXPECT_EQ(panel_reveal_folder_path("/data/\xff/a.txt"), "/data/\xEF\xBF\xBD");
}

// ----- The dispatch

class PanelMenuDispatch : public PanelMenuFixture {
public:
    // The base SetUp builds the panel these lines write to. "folder-1" is the folder the link,
    // clipboard and picker cases expect in their recorded calls, and kTree decides which targets
    // are folders and which have paths.
    void SetUp() override {
        PanelMenuFixture::SetUp();
        actions_ = recording_actions();
        with_panel([](PanelWindow& p, Window&, Context<PanelWindow>&) {
            p.page.page = Json{{"currentFavorId", "folder-1"}};
            p.page.tree = kTree;
        });
    }

    // Opens a menu on `ids` the way both menus do.
    void open_menu(std::vector<std::string> ids) {
        // The entries are the same whatever the ids are. The tests pass a command id to the
        // dispatcher and never click an entry, so an id need not be among those shown.
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            open_panel_menu(p, std::move(ids), panel_item_menu_entries(1, false, false),
                            ScreenPoint{300, 200}, actions_, w, cx);
        });
        // Checked after the update because the popup opens only when the update's effects apply. A
        // failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(popup_shown());
    }
    // Takes the token explicitly so that a test can replay a choice from a menu that is already
    // closed.
    void choose(std::string_view id, std::uint64_t with_token) {
        with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
            dispatch_panel_menu_command(p, with_token, id, actions_, w, cx);
        });
    }
    // Uses the token of the menu open right now, or 0 when there is none.
    void choose(std::string_view id) { choose(id, token()); }
    // The menu is over: no target, no popup, the route given back.
    void expect_menu_ended() {
        EXPECT_FALSE(panel().menu.target.has_value());
        EXPECT_FALSE(popup_shown());
        // Holds only if nobody else took the route; a test in which another surface owns it has to
        // check the parts one by one.
        EXPECT_EQ(route_owner().first, std::nullopt);
    }

    PanelMenuActions actions_;
};

struct DispatchCase {
    std::string name;
    std::string id;
    std::vector<std::string> targets;
    // The complete list of recorded calls in order, so an extra call fails the case just as a
    // lacking one does.
    Calls expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DispatchCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelMenuCommand : public PanelMenuDispatch,
                         public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(PanelMenuCommand, ReachesItsOperationAndEndsTheMenu) {
    const DispatchCase& c = GetParam();
    open_menu(c.targets);
    choose(c.id);
    // Deferred dialogs open once the choosing update is over.
    run_tasks();
    EXPECT_EQ(calls, c.expected);
    expect_menu_ended();
    EXPECT_FALSE(panel().notice.has_value());
}

// The targets keep their order and are judged one by one. For paste, {f, a, missing} becomes
// "a,missing": f is a folder, while an id the tree does not know is no folder and passes through.
// For open-file, {e, a} records nothing, since only the first target counts and e has no path. The
// names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Ids, PanelMenuCommand,
    ::testing::Values(
        DispatchCase{"PasteLeavesFoldersOut", "paste", {"f", "a", "missing"}, {"paste:a,missing"}},
        DispatchCase{"PasteOfFoldersOnlyDoesNothing", "paste", {"f"}, {}},
        DispatchCase{"CopyLeavesFoldersOut", "copy-only", {"a", "f", "b"}, {"copy:a,b"}},
        DispatchCase{"CopyOfFoldersOnlyDoesNothing", "copy-only", {"f"}, {}},
        DispatchCase{"OpenFileOpensTheFirstTargetsFirstPath",
                     "open-file",
                     {"a", "r"},
                     {"open:/data/docs/a.txt"}},
        DispatchCase{"OpenFileWithoutAPathDoesNothing", "open-file", {"e", "a"}, {}},
        DispatchCase{"OpenFileWithoutATextPathDoesNothing", "open-file", {"n"}, {}},
        DispatchCase{"RevealFileRevealsThePath", "reveal-file", {"a"}, {"reveal:/data/docs/a.txt"}},
        DispatchCase{"RevealFolderRevealsTheParent", "reveal-folder", {"a"}, {"reveal:/data/docs"}},
        DispatchCase{"RevealFolderOfARootRevealsTheRoot", "reveal-folder", {"r"}, {"reveal:/"}},
        DispatchCase{"MoveOpensItsDialog", "move", {"a", "b"}, {"dialog:move:a,b"}},
        DispatchCase{"RenameOpensItsDialog", "rename", {"a"}, {"dialog:rename:a"}},
        DispatchCase{
            "DeleteOpensItsDialogWithFolders", "delete", {"f", "a"}, {"dialog:delete:f,a"}},
        DispatchCase{"AddTextOpensItsDialog", "add-text", {}, {"dialog:add-text:"}},
        DispatchCase{
            "AddBatchTextOpensItsDialog", "add-batch-text", {}, {"dialog:add-batch-text:"}},
        DispatchCase{"NewFolderOpensItsDialog", "new-folder", {"f"}, {"dialog:new-folder:f"}},
        DispatchCase{
            "NewRootFolderOpensItsDialog", "new-root-folder", {"f"}, {"dialog:new-root-folder:f"}},
        DispatchCase{"RefreshReloads", "refresh", {}, {"reload"}},
        DispatchCase{"UndoDragUndoes", "undo-drag", {}, {"undo"}},
        DispatchCase{"AddLinkAddsToTheCurrentFolder", "add-link", {}, {"link:folder-1"}},
        DispatchCase{
            "AddClipboardLetsTheContentDecide", "add-clipboard", {}, {"clipboard:folder-1:(any)"}},
        DispatchCase{"ClipboardText", "clipboard-text", {}, {"clipboard:folder-1:text"}},
        DispatchCase{"ClipboardFiles", "clipboard-files", {}, {"clipboard:folder-1:files"}},
        DispatchCase{"ClipboardAction", "clipboard-action", {}, {"clipboard:folder-1:action"}},
        // The host hears of the overlay before the mark is set, and the picker runs after both.
        DispatchCase{"AddFilesMarksTheOverlayFirst",
                     "add-files",
                     {},
                     {"overlay", "paths:folder-1:add-files:marked"}},
        DispatchCase{"AddDirectoriesMarksTheOverlayFirst",
                     "add-directories",
                     {},
                     {"overlay", "paths:folder-1:add-directories:marked"}},
        DispatchCase{"AnUnknownIdDoesNothing", "layout-list", {"a"}, {}}),
    [](const ::testing::TestParamInfo<DispatchCase>& param) { return param.param.name; });

TEST_F(PanelMenuDispatch, TheActionHintChangesNoDataAndShowsItsNotice) {
    for (const auto& [language, notice] :
         {std::pair(UiLanguageCode::English, "Drag an action from the Ulvoran panel"),
          std::pair(UiLanguageCode::Chinese, "请从 Ulvoran 面板上拖拽添加动作")}) {
        // Lives for one round, and the menu is opened and chosen from within it. The second
        // round's notice has to replace the first's, as nothing clears it in between.
        test::ScopedProcessLanguage scoped(language);
        open_menu({});
        choose("add-action-hint");
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(panel().notice, notice);
        expect_menu_ended();
    }
}

TEST_F(PanelMenuDispatch, TheDialogOpensAfterTheChoosingUpdateWithThePresentationKey) {
    open_menu({"a"});
    // Calls the dispatcher directly instead of choose(), because the check that nothing has run
    // yet must happen inside the same update.
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        dispatch_panel_menu_command(p, p.menu.target->token, "rename", actions_, w, cx);
        // Not yet: the choice is still being handled.
        EXPECT_TRUE(calls.empty());
    });
    // No run_tasks() is needed: the deferred dialog has its turn when with_panel returns.
    EXPECT_EQ(calls, (Calls{"dialog:rename:a"}));

    // A key that moved before the dialog's turn reaches the dialog, which drops it.
    calls.clear();
    open_menu({"a"});
    with_panel([&](PanelWindow& p, Window& w, Context<PanelWindow>& cx) {
        dispatch_panel_menu_command(p, p.menu.target->token, "move", actions_, w, cx);
        // Moves the panel on after the dispatcher took its key. The recorder compares that key
        // with the panel's current one and adds ":stale-key", which shows that the key dates from
        // the choice and not from the dialog's turn.
        ++p.presentation.load_generation;
    });
    EXPECT_EQ(calls, (Calls{"dialog:move:a:stale-key"}));
}

TEST_F(PanelMenuDispatch, AStaleOrRepeatedChoiceIsIgnored) {
    open_menu({"a"});
    const std::uint64_t open = token();
    // Neither token belongs to the open menu: one is a step ahead of it, and 0 is what token()
    // gives when no menu is open.
    choose("copy-only", open + 1);
    choose("copy-only", 0);
    EXPECT_TRUE(calls.empty());
    // The menu is untouched.
    EXPECT_EQ(token(), open);
    EXPECT_TRUE(popup_shown());
    EXPECT_EQ(route_owner(), std::pair(std::optional<std::string>("panel"), open));

    choose("copy-only", open);
    // The first choice ended the menu, so the same token no longer matches a target and the copy
    // is recorded once.
    choose("copy-only", open);
    EXPECT_EQ(calls, (Calls{"copy:a"}));

    // After a dismissal the old menu's choice does nothing either.
    open_menu({"b"});
    // Has to be read before the dismissal; afterwards token() would give 0 and the old menu's
    // choice would not be tested.
    const std::uint64_t dismissed = token();
    with_panel(
        [](PanelWindow& p, Window&, Context<PanelWindow>& cx) { dismiss_panel_menu(p, cx.app()); });
    choose("copy-only", dismissed);
    EXPECT_EQ(calls, (Calls{"copy:a"}));
}

TEST_F(PanelMenuDispatch, AChoiceAfterTheRouteWentElsewhereEndsTheMenuButRunsNothing) {
    open_menu({"a"});
    const std::uint64_t menu = token();
    // The lock is a temporary and is released at the end of this statement, before the next call
    // works on the same host.
    host_.host.state->lock()->input_routing.management_window_visible = true;
    // 9999 is simply a token other than the menu's, so the owner left at the end can be told apart
    // from it.
    ASSERT_TRUE(set_input_route_owner(host_.host, 9999, kMainSurface));
    choose("paste", menu);
    EXPECT_TRUE(calls.empty());
    // expect_menu_ended() does not fit here, since it wants a route without an owner.
    EXPECT_FALSE(panel().menu.target.has_value());
    EXPECT_FALSE(popup_shown());
    // The other owner keeps the route.
    EXPECT_EQ(route_owner(), std::pair(std::optional<std::string>("main"), std::uint64_t{9999}));
}

TEST_F(PanelMenuDispatch, AChoiceAfterThePanelWasHiddenAndShownAgainRunsNothing) {
    open_menu({"a"});
    // The menu stays open and its token still matches. Just the showing differs: the host is at 8
    // while the view still presents 7, and that alone must stop the paste.
    show_again();
    choose("paste");
    EXPECT_TRUE(calls.empty());
    expect_menu_ended();
}

TEST_F(PanelMenuDispatch, ThePickerEntriesMarkNothingWhileACommandRuns) {
    for (const std::string id : {"add-files", "add-directories"}) {
        open_menu({});
        // Set after the menu opened, so that the choice, not the opening, meets the running
        // command. The menu still ends, but neither the overlay report nor the picker runs.
        with_panel(
            [](PanelWindow& p, Window&, Context<PanelWindow>&) { p.command.in_flight = true; });
        choose(id);
        EXPECT_TRUE(calls.empty()) << id;
        EXPECT_FALSE(panel().command.overlay_mark) << id;
        expect_menu_ended();
        // Both rounds use the same panel, so the flag is lowered before the next menu opens.
        with_panel(
            [](PanelWindow& p, Window&, Context<PanelWindow>&) { p.command.in_flight = false; });
    }
}

TEST_F(PanelMenuDispatch, AnOperationThisProcessLacksSaysSoAndMarksNothing) {
    // Replaces the recording operations with a set in which none is filled in.
    actions_ = PanelMenuActions{};
    struct Case {
        std::string id;
        std::vector<std::string> targets;
        std::string notice;
    };
    // One case for each path: an operation run at once, a dialog deferred past the update, and a
    // picker that would otherwise set the overlay mark.
    const std::vector<Case> cases{
        {"paste", {"a"}, "Pasting favorites is not available in this process."},
        {"rename", {"a"}, "Opening a panel dialog is not available in this process."},
        {"add-files", {}, "Adding files and folders is not available in this process."},
    };
    for (const Case& c : cases) {
        open_menu(c.targets);
        choose(c.id);
        // The dialog case may report only at its deferred turn, so tasks run before the notice is
        // read. The notices differ, so one left from an earlier round cannot pass for the next.
        run_tasks();
        EXPECT_EQ(panel().notice, c.notice) << c.id;
        expect_menu_ended();
        EXPECT_FALSE(panel().command.overlay_mark) << c.id;
    }
}

}  // namespace
}  // namespace qm::panel_menu_test
