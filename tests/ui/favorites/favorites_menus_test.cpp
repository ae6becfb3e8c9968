/*
 * Checks the favorites menus from both ends: the lines built for the Add menu and for a row's
 * menu, and the command that a chosen line's id turns into. menu_text flattens a menu to strings,
 * so a whole menu is compared at once, order and separators included. A command is made from an id
 * and a FavoritesMenuInput, a snapshot of the target, folder, undo id and generation counters that
 * menu_input_for usually fills. Ids that need a dialog yield only a deferred choice carrying those
 * counters, and the last test shows the choice being refused once one of them has moved on.
 */
#include "ui/favorites/favorites_menus.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using MenuKind = FavoritesMenuCommand::Kind;

// A line as "id label" with " !" for danger and " +" for quick, or "---" for a separator.
std::vector<std::string> menu_text(const std::vector<ContextMenuLine>& lines) {
    std::vector<std::string> out;
    for (const ContextMenuLine& line : lines) {
        switch (line.kind) {
            case ContextMenuLine::Kind::Separator:
                out.push_back("---");
                break;
            case ContextMenuLine::Kind::Header:
                // The prefix keeps a header from passing for an item line in a comparison.
                out.push_back("# " + line.header);
                break;
            case ContextMenuLine::Kind::Item:
                // Danger is written before quick, so an item with both reads "delete Remove ! +";
                // the expected lists below rely on that order.
                out.push_back(line.item.id + " " + line.item.label +
                              (line.item.danger ? " !" : "") + (line.item.quick ? " +" : ""));
                break;
        }
    }
    return out;
}

// The first argument of build_favorites_add_menu says whether a drag can be undone, the second
// whether the labels are Chinese. The ids stay the same in both languages, because
// favorites_menu_command matches on them and not on the label.
TEST(FavoritesAddMenu, EntriesInBothLanguagesWithUndoOnlyWhenAvailable) {
    const std::vector<std::string> english{
        "add-clipboard Add from clipboard",
        "add-text Add text",
        "---",
        "add-files Add files",
        "add-directories Add directories",
        "add-link Add current browser URL",
        "---",
        "new-folder New favorite folder",
        "---",
        "add-action Add action",
    };
    EXPECT_THAT(menu_text(build_favorites_add_menu(false, false)), ElementsAreArray(english));
    // Derived from the list without undo, so this also checks that undo comes last, behind a
    // separator of its own, and leaves the other entries as they were.
    std::vector<std::string> with_undo = english;
    with_undo.push_back("---");
    with_undo.push_back("undo-drag Undo drag");
    EXPECT_THAT(menu_text(build_favorites_add_menu(true, false)), ElementsAreArray(with_undo));

    EXPECT_THAT(menu_text(build_favorites_add_menu(true, true)),
                ElementsAre("add-clipboard 从剪贴板收藏", "add-text 添加文本", "---",
                            "add-files 添加文件", "add-directories 添加文件夹",
                            "add-link 添加当前打开网址", "---", "new-folder 新建收藏夹", "---",
                            "add-action 添加动作", "---", "undo-drag 撤销拖拽"));
}

// The undo id is read from the reply of the last drag, and the menu entry depends on it. A reply
// of an unexpected shape has to give no id instead of throwing.
TEST(FavoritesAddMenu, UndoNeedsAStringUndoIdInAnObject) {
    struct Case {
        const char* name;
        std::optional<Json> result;
        std::optional<std::string> undo_id;
    };
    // Only a string counts: "u1" is returned, while the number 7 is not turned into "7". The array
    // case holds the right words but has no members to look up.
    const std::vector<Case> cases{
        {"no drag yet", std::nullopt, std::nullopt},
        {"text", Json::parse(R"({"ok":true,"undoId":"u1"})"), "u1"},
        {"number", Json::parse(R"({"ok":true,"undoId":7})"), std::nullopt},
        {"null", Json::parse(R"({"ok":true,"undoId":null})"), std::nullopt},
        {"missing", Json::parse(R"({"ok":true})"), std::nullopt},
        {"not an object", Json::parse(R"(["undoId","u1"])"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(favorite_drag_undo_id(c.result), c.undo_id) << c.name;
}

// The three facts are, in order: is a folder, has file paths, undo available. A folder loses paste
// and copy and gains the panel entry; file paths add the two reveal entries and open.
TEST(FavoriteRowMenu, EntriesByKindOfFavorite) {
    struct Case {
        const char* name;
        FavoriteRowMenuFacts facts;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"text item",
         {false, false, false},
         {"paste Paste +", "copy-only Copy +", "edit Edit +", "delete Remove ! +", "rename Rename",
          "move Move to…"}},
        {"folder, undo available",
         {true, false, true},
         {"edit Edit +", "delete Remove ! +", "rename Rename", "move Move to…",
          "open-panel Open in panel", "undo-drag Undo drag"}},
        {"file item",
         {false, true, false},
         {"paste Paste +", "copy-only Copy +", "edit Edit +", "delete Remove ! +", "rename Rename",
          "move Move to…", "reveal-file Reveal file +", "reveal-folder Reveal folder +",
          "open-file Open file"}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(menu_text(build_favorite_row_menu(c.facts, false)), ElementsAreArray(c.lines))
            << c.name;

    // File paths and undo together, a pair the table above leaves out: undo follows the file
    // entries, and unlike in the Add menu no separator stands before it.
    EXPECT_THAT(
        menu_text(build_favorite_row_menu({false, true, true}, true)),
        ElementsAre("paste 粘贴 +", "copy-only 复制 +", "edit 编辑 +", "delete 移除 ! +",
                    "rename 重命名", "move 移动到…", "reveal-file 定位文件 +",
                    "reveal-folder 定位文件夹 +", "open-file 打开文件", "undo-drag 撤销拖拽"));
}

// Ties the positions in FavoriteRowMenuFacts to the favorite's own members. Undo is no property of
// the favorite, so the caller passes it in.
TEST(FavoriteRowMenu, FactsComeFromTheFavorite) {
    FavorItemDto folder;
    folder.is_folder = true;
    EXPECT_EQ(favorite_row_menu_facts(folder, true), (FavoriteRowMenuFacts{true, false, true}));
    FavorItemDto file;
    file.file_paths = {"/home/u/a.txt"};
    EXPECT_EQ(favorite_row_menu_facts(file, false), (FavoriteRowMenuFacts{false, true, false}));
}

// An input with each optional part filled, so a test can take away the one part it is about. The
// item is passed on as a pointer and is not owned: a caller that gives one keeps it alive while
// the input is in use.
FavoritesMenuInput menu_input_for(const FavorItemDto* item = nullptr) {
    FavoritesMenuInput input;
    input.target = "fav-1";
    input.active_folder_id = "folder-a";
    input.target_item = item;
    input.undo_id = "undo-9";
    // The window id and the three generations all differ, so a command that mixes up two of them
    // fails the comparison with {4, 11, 12, 13} in the dialog test.
    input.window_id = 4;
    input.interaction_generation = 11;
    input.rows_generation = 12;
    input.dialog_generation = 13;
    return input;
}

// Commands on a row carry the target, commands that add carry the active folder. Each loop checks
// the member its group of ids needs besides the kind.
TEST(FavoritesMenuCommand, EachIdLeadsToItsCommand) {
    const FavoritesMenuInput input = menu_input_for();
    struct Case {
        const char* id;
        MenuKind kind;
    };
    for (const Case& c :
         {Case{"edit", MenuKind::EmitEdit}, Case{"open-panel", MenuKind::EmitOpenPanel},
          Case{"paste", MenuKind::Paste}, Case{"copy-only", MenuKind::CopyOnly}}) {
        const FavoritesMenuCommand command = favorites_menu_command(c.id, input);
        EXPECT_EQ(command.kind, c.kind) << c.id;
        EXPECT_EQ(command.target, "fav-1") << c.id;
    }
    for (const Case& c :
         {Case{"add-link", MenuKind::AddLink}, Case{"add-clipboard", MenuKind::AddClipboard},
          Case{"add-files", MenuKind::AddPaths}, Case{"add-directories", MenuKind::AddPaths}}) {
        const FavoritesMenuCommand command = favorites_menu_command(c.id, input);
        EXPECT_EQ(command.kind, c.kind) << c.id;
        EXPECT_EQ(command.folder_id, std::optional<std::string>("folder-a")) << c.id;
    }
    // Both pickers share the AddPaths kind, so the key is what tells picking files from picking
    // directories.
    EXPECT_EQ(favorites_menu_command("add-files", input).key, "add-files");
    EXPECT_EQ(favorites_menu_command("add-directories", input).key, "add-directories");

    const FavoritesMenuCommand undo = favorites_menu_command("undo-drag", input);
    EXPECT_EQ(undo.kind, MenuKind::UndoDrag);
    EXPECT_EQ(undo.undo_id, "undo-9");

    // Ids are matched whole and with their case, so "Paste" is not "paste". Comparing with a
    // default command also shows that no target or folder is filled in for an id that is not
    // known.
    for (const char* unknown : {"", "Paste", "copy", "new-root-folder", "favorite"})
        EXPECT_EQ(favorites_menu_command(unknown, input), FavoritesMenuCommand{}) << unknown;
}

// Nothing is set in the input, so there is no active folder. The command then holds nullopt and
// not an empty folder id, which keeps "top level" apart from a folder with an odd id.
TEST(FavoritesMenuCommand, AddAtTheTopLevelPassesNoFolder) {
    FavoritesMenuInput input;
    const FavoritesMenuCommand command = favorites_menu_command("add-clipboard", input);
    EXPECT_EQ(command.kind, MenuKind::AddClipboard);
    EXPECT_EQ(command.folder_id, std::nullopt);
}

// The input is otherwise complete, so the busy flag alone turns the two picker ids into None.
TEST(FavoritesMenuCommand, PickersDoNothingWhileBusy) {
    FavoritesMenuInput input = menu_input_for();
    input.busy = true;
    EXPECT_EQ(favorites_menu_command("add-files", input).kind, MenuKind::None);
    EXPECT_EQ(favorites_menu_command("add-directories", input).kind, MenuKind::None);
}

// The entry is normally absent without an undo id, but the command checks again, since the id is
// what the undo needs to run.
TEST(FavoritesMenuCommand, UndoWithoutAnUndoIdDoesNothing) {
    FavoritesMenuInput input = menu_input_for();
    input.undo_id.reset();
    EXPECT_EQ(favorites_menu_command("undo-drag", input).kind, MenuKind::None);
}

// The notice is chosen by the input's own chinese flag, so the same input gives the other text as
// soon as the flag changes.
TEST(FavoritesMenuCommand, AddActionShowsTheNoticeInTheUiLanguage) {
    FavoritesMenuInput input;
    FavoritesMenuCommand command = favorites_menu_command("add-action", input);
    EXPECT_EQ(command.kind, MenuKind::AddActionNotice);
    EXPECT_EQ(command.notice, "Drag an action from Ulvoran or manage it in the panel");
    input.chinese = true;
    command = favorites_menu_command("add-action", input);
    EXPECT_EQ(command.notice, "请从 Ulvoran 面板上拖拽添加动作，或在超级面板中管理");
}

TEST(FavoritesMenuCommand, LayoutIds) {
    const FavoritesMenuInput input;
    // The numbers are the layout values the command carries, so they have to stay paired with
    // these ids if the layouts are reordered.
    const std::vector<std::pair<const char*, std::uint8_t>> layouts{{"layout-list", 0},
                                                                    {"layout-tree", 1},
                                                                    {"layout-sidebar-tree", 2},
                                                                    {"layout-pure-list", 3}};
    for (const auto& [id, layout] : layouts) {
        const FavoritesMenuCommand command = favorites_menu_command(id, input);
        EXPECT_EQ(command.kind, MenuKind::SetLayout) << id;
        EXPECT_EQ(command.layout, layout) << id;
    }
    // An unknown layout gives nullopt and not 0, because 0 is a real layout, the one of
    // "layout-list".
    EXPECT_EQ(favorites_layout_for_menu_id("layout-grid"), std::nullopt);
}

// The second path must not show up in any result. Opening and revealing the file pass the first
// path unchanged, while revealing the folder passes its parent: "/home/u/docs/report.pdf" becomes
// "/home/u/docs".
TEST(FavoritesMenuCommand, PathEntriesUseTheFirstFilePath) {
    FavorItemDto file;
    file.file_paths = {"/home/u/docs/report.pdf", "/tmp/other.txt"};
    const FavoritesMenuInput input = menu_input_for(&file);
    struct Case {
        const char* id;
        const char* path;
    };
    for (const Case& c :
         {Case{"open-file", "/home/u/docs/report.pdf"},
          Case{"reveal-file", "/home/u/docs/report.pdf"}, Case{"reveal-folder", "/home/u/docs"}}) {
        const FavoritesMenuCommand command = favorites_menu_command(c.id, input);
        EXPECT_EQ(command.kind, MenuKind::OpenPath) << c.id;
        // The three ids share the OpenPath kind, so the key keeps the id to tell opening from
        // revealing.
        EXPECT_EQ(command.key, c.id);
        EXPECT_EQ(command.path, c.path) << c.id;
    }
}

TEST(FavoritesMenuCommand, RevealFolderOfPathsWithoutAnOrdinaryParent) {
    struct Case {
        std::string file;
        std::string folder;
    };
    // A trailing separator is dropped before the parent is taken; otherwise "/home/u/docs/" would
    // give "/home/u/docs", the folder itself. The byte 0xff comes back as the three bytes of
    // U+FFFD, so the path is valid UTF-8.
    const std::vector<Case> cases{
        {"report.pdf", "report.pdf"},                // no parent: the path itself
        {"/home/u/docs/", "/home/u"},                // a folder path with a trailing separator
        {"/report.pdf", "/"},                        // at the root
        {"/home/\xff/a.txt", "/home/\xEF\xBF\xBD"},  // a name that is not UTF-8
    };
    for (const Case& c : cases) {
        FavorItemDto file;
        file.file_paths = {c.file};
        EXPECT_EQ(favorites_menu_command("reveal-folder", menu_input_for(&file)).path, c.folder)
            << c.file;
    }
}

TEST(FavoritesMenuCommand, PathEntriesNeedTheTargetWithFilePaths) {
    FavorItemDto text;
    // Two ways to have no path: no target row at all, and a row that is there but has an empty
    // file_paths. Both have to stop before the first path is read.
    for (const FavorItemDto* item :
         {static_cast<const FavorItemDto*>(nullptr), static_cast<const FavorItemDto*>(&text)}) {
        for (const char* id : {"open-file", "reveal-file", "reveal-folder"})
            EXPECT_EQ(favorites_menu_command(id, menu_input_for(item)).kind, MenuKind::None) << id;
    }
}

// The dialog does not open from the command itself. The choice records the target, the window and
// the generations at the moment of choosing, to be compared again before the dialog opens.
TEST(FavoritesMenuCommand, DialogChoicesAreDeferredWithTheGenerations) {
    const FavoritesMenuInput input = menu_input_for();
    struct Case {
        const char* id;
        FavoriteMenuDialog dialog;
    };
    for (const Case& c :
         {Case{"move", FavoriteMenuDialog::Move}, Case{"new-folder", FavoriteMenuDialog::NewFolder},
          Case{"delete", FavoriteMenuDialog::Delete}, Case{"rename", FavoriteMenuDialog::Rename},
          Case{"add-text", FavoriteMenuDialog::AddText},
          Case{"add-batch-text", FavoriteMenuDialog::AddBatchText}}) {
        const FavoritesMenuCommand command = favorites_menu_command(c.id, input);
        EXPECT_EQ(command.kind, MenuKind::DeferDialog) << c.id;
        // An assertion, because the next line dereferences the choice.
        ASSERT_TRUE(command.choice) << c.id;
        EXPECT_EQ(*command.choice, (FavoritesMenuChoice{c.dialog, "fav-1", 4, 11, 12, 13})) << c.id;
    }
}

TEST(FavoritesMenuChoice, AnyChangeSinceTheChoiceCancelsIt) {
    const FavoritesMenuChoice choice{FavoriteMenuDialog::Rename, "fav-1", 4, 11, 12, 13};
    // The leading true stands for a visible page; the rest repeats the choice's numbers. Only this
    // full match is accepted.
    const FavoritesMenuChoiceNow same{true, 4, 11, 12, 13};
    EXPECT_TRUE(favorites_menu_choice_current(choice, same));

    struct Case {
        const char* name;
        FavoritesMenuChoiceNow now;
    };
    // Each row differs from the accepted state in one member, so a comparison left out of
    // favorites_menu_choice_current makes exactly one named case fail.
    const std::vector<Case> stale{
        {"page hidden", {false, 4, 11, 12, 13}},
        {"other window", {true, 5, 11, 12, 13}},
        {"new interaction", {true, 4, 12, 12, 13}},
        {"reloaded while the menu was open", {true, 4, 11, 13, 13}},
        {"a dialog opened or closed", {true, 4, 11, 12, 14}},
    };
    for (const Case& c : stale)
        EXPECT_FALSE(favorites_menu_choice_current(choice, c.now)) << c.name;
}

}  // namespace
}  // namespace qm
