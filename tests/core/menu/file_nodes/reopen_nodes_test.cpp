/*
 * Checks which open windows and remembered paths become menu nodes, and in what state. Open
 * windows are filtered strictly, either all at once or one by one through next_opened_folder_node
 * with a position the caller keeps. Reopen entries are treated more loosely: blank ones drop out,
 * but a path that is gone stays as a disabled command. The root node takes its title and payload
 * from the first path that is not blank.
 */
#include "core/menu/file_nodes/reopen_nodes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

TEST(UsableOpenFolders, SkipsWhatCannotBeReopened) {
    test::TempFolder folder;
    const std::string here = folder.path().string();
    const std::string file = (folder / "notes.md").string();
    test::write_test_file(file, "x");
    // Only the first and last entries survive. The second repeats the first path but has a zero
    // handle; the others are blank, a shell location, a namespace name or gone. The last shows
    // that blanks around a path do no harm and that a file is accepted too.
    const std::vector<ExplorerWindowEntry> entries = {
        {here, "Here", 1},
        {here, "No window", 0},
        {"   ", "Blank", 2},
        {"shell:Downloads", "Shell", 3},
        {"::{20D04FE0}", "Namespace", 4},
        {(folder / "gone").string(), "Gone", 5},
        {"  " + file + " ", "Padded", 6},
    };
    const std::vector<MenuNode> nodes = build_usable_opened_folder_nodes(entries, {});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].payload["windowHandle"], 1);
    EXPECT_EQ(nodes[0].role, "opened-folder");
    // The list always shows extensions.
    EXPECT_EQ(nodes[1].payload["windowHandle"], 6);

    // position is both input and output, left just past the entry returned. Entry 0 moves it to 1;
    // the next call skips entries 1 to 5, takes entry 6 and leaves 7, the size of the list, so the
    // third call has nothing to give.
    std::size_t position = 0;
    ASSERT_TRUE(next_opened_folder_node(entries, position, {}).has_value());
    EXPECT_EQ(position, 1u);
    ASSERT_TRUE(next_opened_folder_node(entries, position, {}).has_value());
    EXPECT_EQ(position, 7u);
    EXPECT_FALSE(next_opened_folder_node(entries, position, {}).has_value());
}

TEST(ReopenNodes, ClosedFoldersInOrder) {
    test::TempFolder folder;
    const std::string here = folder.path().string();
    const std::string gone = (folder / "gone").string() + "\\";
    const std::vector<std::string> paths = {here, "", "  ", gone, "shell:Recent"};
    const std::vector<MenuNode> nodes = build_reopen_nodes(paths);
    // The two blank paths leave no node, so the missing folder is at index 1 and the shell
    // location at index 2.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].title, folder.path().filename().string());
    EXPECT_EQ(nodes[0].role, "reopen");
    EXPECT_EQ(nodes[0].payload, Json::object({{"path", here}}));
    EXPECT_TRUE(nodes[0].is_enabled);
    EXPECT_EQ(nodes[0].kind, MenuNodeKind::Command);
    EXPECT_EQ(nodes[0].icon, "");
    // Gone: listed, greyed; the payload keeps the stored text.
    EXPECT_EQ(nodes[1].title, "gone");
    EXPECT_EQ(nodes[1].payload["path"], gone);
    EXPECT_FALSE(nodes[1].is_enabled);
    EXPECT_EQ(nodes[1].invoke_mode, MenuInvokeMode::None);
    // A shell location reaches nothing here.
    EXPECT_FALSE(nodes[2].is_enabled);
}

TEST(ReopenRootNode, TitleStateAndChildren) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        // An empty list has no children, but a list of blanks does: has_children follows the list
        // itself, while enabled needs a path that is not blank.
        std::vector<std::string> paths;
        std::string title;
        std::string payload_path;
        bool enabled;
        bool has_children;
    };
    // In the third row the blank entry is passed over and the next is trimmed at both ends. Its
    // payload keeps the closing backslash, while the title uses only the last component, "Work".
    // The later "/x" plays no part.
    const std::vector<Case> cases = {
        {{}, "重开", "", false, false},
        {{"", "  "}, "重开", "", false, true},
        {{" ", "  C:\\Users\\ann\\Work\\  ", "/x"},
         "重开：Work",
         "C:\\Users\\ann\\Work\\",
         true,
         true},
        {{"/home/ann/src"}, "重开：src", "/home/ann/src", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const MenuNode node = build_reopen_root_node(c.paths);
        EXPECT_EQ(node.kind, MenuNodeKind::Folder);
        EXPECT_EQ(node.title, c.title);
        EXPECT_EQ(node.role, "reopen-root");
        EXPECT_EQ(node.icon, "fa:Light_ArrowAltToLeft");
        EXPECT_EQ(node.payload, Json::object({{"path", c.payload_path}}));
        EXPECT_EQ(node.loader, MenuNodeLoader(menu_loaders::ReopenHistory{}));
        EXPECT_EQ(node.invoke_mode, MenuInvokeMode::InvokeAndExpand);
        EXPECT_TRUE(node.has_context_menu);
        EXPECT_EQ(node.is_enabled, c.enabled);
        EXPECT_EQ(node.has_children, c.has_children);
    }
}

}  // namespace
}  // namespace qm
