/*
 * Builds the file menu's top level with build_file_menu_root from hand-made contexts and file
 * facts, and compares the flat row list it returns. Rows come in a fixed order: the adders and a
 * separator, open folders, custom lines, handed-in paths, drives, then recent files, a separator
 * and the settings. Head and tail have a known length, so the tests cut out the middle by index,
 * and a new fixed row would shift those numbers. The interface language and the environment belong
 * to the whole process, so tests that compare texts set them before building. Temporary folders
 * supply paths that really exist beside ones that don't.
 */
#include "core/menu/file_nodes/file_menu_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Each item as a short text: the role, or the kind for a separator and a role-less node.
std::vector<std::string> shape(const MenuBuildResult& result) {
    // The kind is asked before the role, so a separator reads "---" whatever else it carries. A
    // role-less row keeps its title, which tells the reader of a failure which row it was.
    std::vector<std::string> out;
    for (const MenuNode& node : result.items) {
        if (node.kind == MenuNodeKind::Separator) {
            out.push_back("---");
        } else if (node.role) {
            out.push_back(*node.role);
        } else {
            out.push_back("(plain) " + node.title);
        }
    }
    return out;
}

// Lines go in as raw text, so "---", blank and "# note" entries reach the builder unparsed.
// Everything else in the context keeps its default until the caller sets it.
MenuBuildContext context_with(std::vector<std::string> lines, std::vector<std::string> extra = {}) {
    MenuBuildContext context;
    context.custom_path_lines = std::move(lines);
    context.extra_paths = std::move(extra);
    return context;
}

TEST(FileMenuRoot, FixedEntriesAroundAnEmptyContext) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    MenuBuildContext context;
    // With expansion on, each open folder gets its own row, and none is open here, so nothing
    // stands between the first separator and the recent files.
    context.file_menu.expand_opened_folder = true;
    const MenuBuildResult result = build_file_menu_root(context, menu_files::FileFacts{});
    EXPECT_EQ(shape(result), (std::vector<std::string>{"file-add-dir", "file-add-opened-root",
                                                       "---", "recent-files", "---", "setting"}));
    EXPECT_TRUE(result.extra_nodes.empty());
    EXPECT_EQ(result.message, "");

    const MenuNode& add_dir = result.items[0];
    EXPECT_EQ(add_dir.title, "添加目录…");
    EXPECT_EQ(add_dir.icon, "fa:Light_FolderPlus");
    // An empty object and not a null: the two compare unequal, so a row without data must still
    // carry an object.
    EXPECT_EQ(add_dir.payload, Json::object());
    EXPECT_TRUE(add_dir.keep_open_on_invoke);
    const MenuNode& add_opened = result.items[1];
    EXPECT_EQ(add_opened.kind, MenuNodeKind::Folder);
    // The row holds a loader value that names what to fetch later, not the children themselves.
    // Comparing that value checks the link without loading anything.
    EXPECT_EQ(add_opened.loader, MenuNodeLoader(menu_loaders::AddOpenedFolder{}));
    EXPECT_EQ(add_opened.description, "从打开的文件管理器窗口挑选目录加入自定义列表");
    EXPECT_EQ(result.items.back().title, "文件菜单设置");
    EXPECT_EQ(result.items.back().payload, Json::object({{"page", "menu_file"}}));
}

TEST(FileMenuRoot, ClipboardPathAndOpenFolders) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    // One existing folder stands for every open window. The entries differ only in their handles,
    // 10 and 11, and two windows on one path still give two rows.
    const std::string open = folder.path().string();
    struct Case {
        std::optional<std::string> clipboard;
        bool expand;
        int open_folders;
        std::vector<std::string> head;  // the items before the recent-files node
    };
    // An empty clipboard text counts as no path, just like a missing one. With a path and two
    // windows the head has 3 adders, a separator, 2 folders and a closing separator, 7 rows. The
    // collapsed folder brings no closing separator, so the recent files follow it directly.
    const std::vector<Case> cases = {
        {std::nullopt, true, 0, {"file-add-dir", "file-add-opened-root", "---"}},
        {"", true, 0, {"file-add-dir", "file-add-opened-root", "---"}},
        {"/tmp/x",
         true,
         2,
         {"file-add-dir", "file-add-opened-root", "file-add-clipboard", "---", "opened-folder",
          "opened-folder", "---"}},
        // Off: exactly one "打开的文件夹" folder, whatever is open.
        {std::nullopt, false, 0, {"file-add-dir", "file-add-opened-root", "---", "opened-folder"}},
        {std::nullopt, false, 2, {"file-add-dir", "file-add-opened-root", "---", "opened-folder"}},
    };
    for (const Case& c : cases) {
        MenuBuildContext context;
        context.clipboard_path = c.clipboard;
        context.file_menu.expand_opened_folder = c.expand;
        auto folders = std::make_shared<std::vector<ExplorerWindowEntry>>();
        for (int i = 0; i < c.open_folders; ++i) {
            folders->push_back({open, "Open", static_cast<std::uint64_t>(10 + i)});
        }
        context.explorer_folders = folders;
        const MenuBuildResult result = build_file_menu_root(context, menu_files::FileFacts{});
        std::vector<std::string> items = shape(result);
        // The third case has 10 rows, and cutting the tail leaves the 7 that its head lists.
        items.resize(items.size() - 3);  // recent files, separator, settings
        EXPECT_EQ(items, c.head) << c.open_folders << c.expand;
        // The clipboard row comes right after the two standing adders, hence index 2. The path
        // travels in the payload, and the title stays the same whatever the path is.
        if (c.clipboard && !c.clipboard->empty()) {
            EXPECT_EQ(result.items[2].payload, Json::object({{"path", *c.clipboard}}));
            EXPECT_EQ(result.items[2].title, "粘贴路径添加");
        }
        // Index 3 is right only because no case with expansion off has a clipboard path, which
        // would add a row in front and push the folder to index 4.
        if (!c.expand) {
            const MenuNode& opened = result.items[3];
            EXPECT_EQ(opened.title, "打开的文件夹");
            EXPECT_EQ(opened.loader, MenuNodeLoader(menu_loaders::OpenedFolders{}));
        }
    }
}

TEST(FileMenuRoot, CustomAndExtraPaths) {
    test::TempFolder folder;
    const std::string present = (folder / "here.txt").string();
    // The unnamed stream closes at the end of this statement, so the file is on disk before any
    // build asks about it.
    std::ofstream(present) << "x";
    const std::string gone = (folder / "gone.txt").string();
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> extra;
        std::vector<std::string> middle;  // after the first separator, before recent files
    };
    // Of the four lines in the first case two become separators and two add no row. As soon as one
    // path is present, custom or handed in, a closing separator parts the paths from the recent
    // files.
    const std::vector<Case> cases = {
        // Separator lines alone give separators but not the closing one.
        {{"---", "", "# note", "-"}, {}, {"---", "---"}},
        {{present, "---", gone}, {}, {"file", "---", "file", "---"}},
        {{}, {present}, {"file", "---"}},
        // An extra path that is gone is plain: no role, payload or context menu.
        {{"---"}, {gone}, {"---", "(plain) gone.txt", "---"}},
    };
    for (const Case& c : cases) {
        MenuBuildContext context = context_with(c.lines, c.extra);
        context.file_menu.expand_opened_folder = true;
        std::vector<std::string> items =
            shape(build_file_menu_root(context, menu_files::FileFacts{}));
        // Drops two adders and a separator in front, and recent files, a separator and the
        // settings behind. The second case has 10 rows, which leaves 4.
        const std::vector<std::string> middle(items.begin() + 3, items.end() - 3);
        EXPECT_EQ(middle, c.middle) << testing::PrintToString(c.lines);
    }

    // A custom path that is gone: disabled, titled by its last component, yet with role, payload
    // and context menu.
    const MenuBuildResult result =
        build_file_menu_root(context_with({gone}), menu_files::FileFacts{});
    // No folder is open and the clipboard is empty, so the only custom line directly follows the
    // two adders and their separator.
    const MenuNode& custom = result.items[3];
    EXPECT_EQ(custom.title, "gone.txt");
    EXPECT_FALSE(custom.is_enabled);
    EXPECT_EQ(custom.invoke_mode, MenuInvokeMode::None);
    EXPECT_EQ(custom.role, "file");
    // The title is cut to the last component, but the payload keeps the full path, so an action on
    // the row still knows which entry is meant.
    EXPECT_EQ(custom.payload, Json::object({{"path", gone}}));
    EXPECT_TRUE(custom.has_context_menu);
}

// A folder open in the file manager that is also a custom line shows once, as the custom line,
// marked open in the interface's language; opening it goes to the open window.
TEST(FileMenuRoot, AnOpenFolderThatIsACustomLineShowsOnceMarkedOpen) {
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "Pictures");
    // Two names that differ only in letter case must be two folders here, which needs a
    // case-sensitive file system.
    std::filesystem::create_directory(folder / "pictures");
    std::filesystem::create_directory(folder / "Music");
    const std::string pictures = (folder / "Pictures").string();
    const std::string music = (folder / "Music").string();
    struct Case {
        UiLanguageCode language;
        std::string line;  // the custom line
        std::vector<std::string> shape;
        std::vector<std::string> titles;  // of the rows between the adders and the drives
    };
    // Two windows are open but only one opened-folder row is left, because the custom line stands
    // for the other. The checks at the end of the loop also use this list to tell whether a match
    // was expected.
    const std::vector<std::string> once = {"file-add-dir", "file-add-opened-root", "---",
                                           "opened-folder", "---", "file", "---",
                                           "recent-files", "---", "setting"};
    // The slash at the end of the second line doesn't stop it from matching the window's path, and
    // the title is still "Pictures".
    for (const Case& c : std::vector<Case>{
             {UiLanguageCode::English, pictures, once, {"Music", "", "Pictures · open"}},
             {UiLanguageCode::Chinese, pictures + "/", once, {"Music", "", "Pictures · 已打开"}},
             // Another folder whose name differs only in letter case is another folder.
             {UiLanguageCode::English,
              (folder / "pictures").string(),
              {"file-add-dir", "file-add-opened-root", "---", "opened-folder", "opened-folder",
               "---", "file", "---", "recent-files", "---", "setting"},
              {"Music", "Pictures", "", "pictures"}}}) {
        SCOPED_TRACE(c.line);
        // The language changes with each round and has to be set before the build, because the
        // mark for an open folder is written into the title there.
        set_process_resolved_ui_language(c.language);
        MenuBuildContext context = context_with({c.line});
        context.file_menu.expand_opened_folder = true;
        context.explorer_folders = std::make_shared<std::vector<ExplorerWindowEntry>>(
            std::vector<ExplorerWindowEntry>{{music, "Music", 9}, {pictures, "Pictures", 10}});
        const MenuBuildResult result = build_file_menu_root(context, menu_files::FileFacts{});
        EXPECT_EQ(shape(result), c.shape);
        std::vector<std::string> titles;
        // Skips the three head rows and the last four, which are the closing separator, recent
        // files, a separator and the settings. Ten rows leave indices 3 to 5. Adding to i, not
        // subtracting from the unsigned size, keeps a short list from wrapping round.
        for (std::size_t i = 3; i + 4 < result.items.size(); ++i) {
            titles.push_back(result.items[i].title);
        }
        EXPECT_EQ(titles, c.titles);
        // Fifth from the end is the last row before the closing separator. That is the custom line
        // in every case: index 5 of 10 rows, or 6 of 11.
        const MenuNode& line = result.items[result.items.size() - 5];
        EXPECT_EQ(line.role, "file");
        EXPECT_TRUE(line.has_context_menu);
        if (c.shape == once) {
            // The handle 10 comes from the window on "Pictures", while the path keeps the line's
            // own spelling, including a slash at its end.
            EXPECT_EQ(line.payload, Json({{"path", c.line}, {"windowHandle", 10}}));
        } else {
            // Without a match the handle's key is absent altogether, not present with a zero.
            EXPECT_EQ(line.payload, Json({{"path", c.line}}));
        }
    }
    // The language set in the loop would outlast this test, so a fixed one is left for whatever
    // runs next in the process.
    set_process_resolved_ui_language(UiLanguageCode::English);
}

// Rows of one name for different paths say the folder each is in, the home folder as "~";
// a missing custom path too; a name said once stays as it is.
TEST(FileMenuRoot, RowsOfOneNameShowTheirParentFolder) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    test::TempFolder folder;
    const std::filesystem::path home = folder / "home";
    // "gone/Work" is not created, so the custom line that names it points at a missing path.
    for (const char* sub : {"Pictures", "other/Pictures", "Work", "x/Notes", "y/Notes"}) {
        std::filesystem::create_directories(home / sub);
    }
    // The "~" is worked out from HOME, so it must point into the temporary tree before the build.
    // "other/Pictures" below it then shows its parent as "~/other".
    test::ScopedEnv home_env("HOME", home.string());
    // "Pictures" in the home folder is listed twice. The parent folder tells different paths
    // apart, not repeats, so both rows read "Pictures (~)".
    MenuBuildContext context =
        context_with({(home / "Pictures").string(), "---", (home / "other/Pictures").string(),
                      (home / "Work").string(), (home / "gone/Work").string(),
                      (home / "Pictures").string()},
                     {(home / "y/Notes").string()});
    context.file_menu.expand_opened_folder = true;
    // Names are compared across the groups: this open "Notes" and the handed-in one both get a
    // parent. The open "Work" merges into its custom line and leaves no row of its own.
    context.explorer_folders = std::make_shared<std::vector<ExplorerWindowEntry>>(
        std::vector<ExplorerWindowEntry>{{(home / "x/Notes").string(), "Notes", 3},
                                         {(home / "Work").string(), "Work", 4}});
    const MenuBuildResult result = build_file_menu_root(context, menu_files::FileFacts{});
    std::vector<std::string> titles;
    for (std::size_t i = 3; i + 4 < result.items.size(); ++i) {
        titles.push_back(result.items[i].title);
    }
    // The parent goes before the open mark, as in "Work (~) · open". The list has 16 rows: 3 in
    // front, these 9 and 4 behind.
    EXPECT_EQ(titles, (std::vector<std::string>{"Notes (~/x)", "", "Pictures (~)", "",
                                                "Pictures (~/other)", "Work (~) · open",
                                                "Work (~/gone)", "Pictures (~)", "Notes (~/y)"}));

    // Outside the home folder the parent is its whole path.
    context = context_with({(folder / "a/Docs").string(), (folder / "b/Docs").string()});
    // The assignment above replaced the whole context, so the flag must be set again, and the open
    // folders from before are gone.
    context.file_menu.expand_opened_folder = true;
    const MenuBuildResult outside = build_file_menu_root(context, menu_files::FileFacts{});
    // HOME still points at the "home" subfolder, and "a" lies beside it, so nothing is shortened.
    // Neither "Docs" folder exists, and both still get their parent.
    EXPECT_EQ(outside.items[3].title, "Docs (" + (folder / "a").string() + ")");
    EXPECT_EQ(outside.items[4].title, "Docs (" + (folder / "b").string() + ")");
}

TEST(FileMenuRoot, DrivesAfterThePathsWithTheirSeparator) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    const std::string drive = (folder / "disk").string();
    std::filesystem::create_directory(drive);
    menu_files::FileFacts facts;
    // Drives are handed in with the facts, so an ordinary folder can stand for a mounted volume.
    // Its row has the role "file", like a path row.
    facts.drives = {{drive, "Backup"}};
    const MenuBuildResult result = build_file_menu_root(MenuBuildContext{}, facts);
    EXPECT_EQ(shape(result),
              (std::vector<std::string>{"file-add-dir", "file-add-opened-root", "---", "file",
                                        "---", "recent-files", "---", "setting"}));
    // The Chinese title has no space before the bracket, while the English titles in the next test
    // do.
    EXPECT_EQ(result.items[3].title, "Backup(" + drive + ")");
}

// A drive's root that a custom line, an open folder or a handed-in path names already shows
// once, as that row in its place; the drive's own row and, when no drive is left, its separator
// go.
TEST(FileMenuRoot, ADriveRootThatARowAboveNamesShowsOnceInThatPlace) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    test::TempFolder folder;
    const std::string disk = (folder / "disk").string();
    const std::string data = (folder / "data").string();
    std::filesystem::create_directory(disk);
    std::filesystem::create_directory(data);
    // A drive without a label is called "Volume" in English. Both titles serve the check for
    // doubled rows at the end of the loop.
    const std::string disk_title = "Volume (" + disk + ")";
    const std::string data_title = "Data (" + data + ")";
    struct Case {
        const char* name;
        std::vector<menu_files::DriveEntry> drives;
        std::vector<std::string> lines;
        std::vector<std::string> extra;
        std::vector<ExplorerWindowEntry> open;
        // Between the adders and the recent files: each row as its description, a separator
        // as "---".
        std::vector<std::string> rows;
    };
    // In the first case the custom line uses up the only drive, so one separator remains where a
    // drive group would have brought a second. With two drives the other one keeps its own row and
    // separator.
    for (const Case& c : std::vector<Case>{
             {"the only drive as a custom line", {{disk, ""}}, {disk + "/"}, {}, {},
              {disk + "/", "---"}},
             {"a custom line beside another drive",
              {{disk, ""}, {data, "Data"}},
              {disk},
              {},
              {},
              {disk, "---", data, "---"}},
             {"an open folder",
              {{disk, ""}, {data, "Data"}},
              {},
              {},
              {{disk, "disk", 7}},
              {disk, "---", data, "---"}},
             {"a handed-in path",
              {{disk, ""}, {data, "Data"}},
              {},
              {data},
              {},
              {data, "---", disk, "---"}},
             {"no row above names a drive",
              {{disk, ""}, {data, "Data"}},
              {},
              {},
              {},
              {disk, data, "---"}},
         }) {
        SCOPED_TRACE(c.name);
        MenuBuildContext context = context_with(c.lines, c.extra);
        context.file_menu.expand_opened_folder = true;
        context.explorer_folders = std::make_shared<std::vector<ExplorerWindowEntry>>(c.open);
        menu_files::FileFacts facts;
        facts.drives = c.drives;
        const MenuBuildResult result = build_file_menu_root(context, facts);
        // Three rows in front and three behind are there in any case. With fewer, the slice below
        // would mean nothing, so the test stops.
        ASSERT_GE(result.items.size(), 6U);
        std::vector<std::string> rows;
        std::vector<std::string> titles;
        // Stops three rows before the end, not four, so the closing separator stays in the
        // comparison.
        for (std::size_t i = 3; i + 3 < result.items.size(); ++i) {
            const MenuNode& node = result.items[i];
            // The description holds the path as it was given, so rows can be compared however each
            // one is titled: the first case expects the slash at the end to survive.
            rows.push_back(node.kind == MenuNodeKind::Separator ? "---" : node.description);
            if (node.kind != MenuNodeKind::Separator) {
                titles.push_back(node.title);
            }
        }
        EXPECT_EQ(rows, c.rows);
        // No two rows read alike, and each drive is named by its label once.
        for (const std::string& title : {disk_title, data_title}) {
            // At most one and not exactly one, since in the first case "data" is no drive and its
            // title doesn't occur.
            EXPECT_LE(std::count(titles.begin(), titles.end(), title), 1) << title;
        }
        EXPECT_EQ(shape(result).back(), "setting");
    }
}

TEST(RecentFilesNode, FixedShapeAndTheListsPlace) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const MenuNode node = build_recent_files_node("/home/ann/.local/share/recently-used.xbel");
    EXPECT_EQ(node.kind, MenuNodeKind::Folder);
    EXPECT_EQ(node.title, "最近使用的文件");
    EXPECT_EQ(node.role, "recent-files");
    EXPECT_EQ(node.description, "最近使用的文件或者文件夹");
    EXPECT_EQ(node.invoke_mode, MenuInvokeMode::None);
    EXPECT_FALSE(node.keep_open_on_invoke);
    // The test never creates the list file, yet the row is expected to offer children.
    EXPECT_TRUE(node.has_children);
    EXPECT_EQ(node.loader, MenuNodeLoader(menu_loaders::RecentFiles{}));
    EXPECT_EQ(node.payload, Json::object({{"path", "/home/ann/.local/share/recently-used.xbel"}}));

    // Without an argument the path is worked out from the environment, with the file name put
    // directly under XDG_DATA_HOME.
    const test::ScopedEnv data("XDG_DATA_HOME", "/data/ann");
    EXPECT_EQ(build_recent_files_node().payload["path"], "/data/ann/recently-used.xbel");
    // This guard covers the same variable as the one above. Locals are destroyed in reverse order,
    // so the inner guard goes before the outer one.
    const test::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    const test::ScopedEnv no_home("HOME", std::nullopt);
    // With neither variable set there is no base folder. The key stays in the payload with an
    // empty text, not a bare file name that would be taken as relative.
    EXPECT_EQ(build_recent_files_node().payload["path"], "");
}

}  // namespace
}  // namespace qm
