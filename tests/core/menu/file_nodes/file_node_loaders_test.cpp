/*
 * Hands loader values, as menu rows carry them, to load_file_node_children and checks the child
 * rows it builds. The loader picks what to list, the builder context brings settings, open folders
 * and history, and FileNodeSources brings drives, remote mounts and the recent files. An empty
 * optional means that the loader's kind is not served here, while a result without rows means that
 * nothing was found. Listings are run on real temporary folders, because type, write time and
 * links are read from the file system.
 */
#include "core/menu/file_nodes/file_node_loaders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/files/path_presentation.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Titles in list order let one comparison check filtering, naming and sorting together.
std::vector<std::string> titles(const MenuBuildResult& result) {
    std::vector<std::string> out;
    for (const MenuNode& node : result.items) {
        out.push_back(node.kind == MenuNodeKind::Separator ? "---" : node.title);
    }
    return out;
}

// The builder context wraps the menu context, hence the doubled name. The folder list is shared as
// const, so whoever holds the context can read it but not change it.
MenuBuilderContext with_folders(std::vector<ExplorerWindowEntry> folders) {
    MenuBuilderContext context;
    context.context.explorer_folders =
        std::make_shared<const std::vector<ExplorerWindowEntry>>(std::move(folders));
    return context;
}

// Unwraps the optional for loaders that must be served. An empty one fails the test, and an empty
// result is returned so that the caller's checks can go on. Tests of kinds that are not served
// call load_file_node_children directly.
MenuBuildResult load(const MenuNodeLoader& loader, const MenuBuilderContext& context,
                     const FileNodeSources& sources = {}) {
    auto result = load_file_node_children(loader, context, sources);
    EXPECT_TRUE(result.has_value());
    return result ? std::move(*result) : MenuBuildResult{};
}

TEST(FileNodeLoaders, FolderListingGivesPathNodesBySettings) {
    test::TempFolder folder;
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_directory(dir / "Sub");
    std::ofstream(dir / "Sub" / "inner.txt") << "x";
    std::filesystem::create_directory(dir / "Empty");
    std::filesystem::create_directory(dir / ".hidden");
    std::ofstream(dir / "b.TXT") << "x";
    std::ofstream(dir / "a.md") << "x";
    // The whole name is "txt", so there is no extension: "*.TXT" must not match it, and hiding
    // extensions must leave it as it is.
    std::ofstream(dir / "txt") << "x";
    // It would match "*.TXT" by its ending, so that case also shows that hidden entries stay out
    // while the setting is off.
    std::ofstream(dir / ".dot.txt") << "x";

    struct Case {
        std::string pattern, show_type;
        bool hidden, split, show_extension;
        std::vector<std::string> titles;
    };
    // A blank pattern and "***" both let everything through, like "*". Without the split, files
    // and folders are sorted together and letter case is ignored, so "b.TXT" comes before "Empty".
    // A filter by extension drops the folders too, and "DIR" shows that the type setting may be in
    // capitals.
    const std::vector<Case> cases = {
        {"*", "dir_file", false, true, true, {"Empty", "Sub", "a.md", "b.TXT", "txt"}},
        {"  ", "dir_file", false, true, false, {"Empty", "Sub", "a", "b", "txt"}},
        {"***",
         "dir_file",
         true,
         false,
         true,
         {".dot.txt", ".hidden", "a.md", "b.TXT", "Empty", "Sub", "txt"}},
        // The extension filter in capitals: any letter case, not the bare name.
        {"*.TXT", "dir_file", false, true, true, {"b.TXT"}},
        // Without stars: a substring of any name, folders included.
        {"u", "dir_file", false, true, true, {"Sub"}},
        {"*", "DIR", false, true, true, {"Empty", "Sub"}},
        {"*", "file", false, true, true, {"a.md", "b.TXT", "txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " " + c.show_type);
        MenuBuilderContext context;
        FileMenuSettings& settings = context.context.file_menu;
        settings.file_search_parttern = c.pattern;
        settings.show_type = c.show_type;
        settings.show_hidden_files = c.hidden;
        settings.split_dir_and_file = c.split;
        settings.show_extension = c.show_extension;
        // Sorting by name keeps the expected order free of the write times, which lie too close
        // together here to rely on.
        settings.file_sort_type = "name";
        EXPECT_EQ(titles(load(menu_loaders::FolderListing{dir.string()}, context)), c.titles);
    }

    MenuBuilderContext context;
    context.context.file_menu.file_sort_type = "name";
    const MenuBuildResult result = load(menu_loaders::FolderListing{dir.string()}, context);
    // The checks below go by index, so a wrong count ends the test here. The order is Empty, Sub,
    // a.md, b.TXT, txt.
    ASSERT_EQ(result.items.size(), 5u);
    const MenuNode& sub = result.items[1];
    EXPECT_EQ(sub.kind, MenuNodeKind::Folder);
    // A folder row carries the full path of the next level, so each level is listed only when its
    // own loader is run.
    EXPECT_EQ(sub.loader, MenuNodeLoader(menu_loaders::FolderListing{(dir / "Sub").string()}));
    // An empty folder is a folder still: it opens on the empty page.
    EXPECT_EQ(result.items[0].kind, MenuNodeKind::Folder);
    EXPECT_EQ(result.items[0].loader,
              MenuNodeLoader(menu_loaders::FolderListing{(dir / "Empty").string()}));
    EXPECT_EQ(result.items[2].role, "file");
    EXPECT_EQ(result.items[2].payload["path"], (dir / "a.md").string());

    // A link to a folder is listed with the folders and opens like the folder it leads to.
    std::filesystem::create_directory_symlink(dir / "Sub", dir / "zlink");
    // With hidden entries shown, one listing holds a hidden folder, a link, a hidden file and
    // plain entries, which the comparisons below all rely on.
    context.context.file_menu.show_hidden_files = true;
    const MenuBuildResult linked = load(menu_loaders::FolderListing{dir.string()}, context);
    // The split comes before the name: ".dot.txt" sorts first among the files but still after
    // "zlink", the last of the folders.
    ASSERT_EQ(titles(linked), (std::vector<std::string>{".hidden", "Empty", "Sub", "zlink",
                                                        ".dot.txt", "a.md", "b.TXT", "txt"}));
    // The first row is ".hidden", and hidden entries are drawn at half opacity.
    EXPECT_EQ(linked.items.front().visual, Json::object({{"opacity", 0.5}}));
    EXPECT_EQ(linked.items[3].kind, MenuNodeKind::Folder);
    EXPECT_EQ(linked.items[3].icon, "icon:.");
    // The loader keeps the link's own path, not that of "Sub" behind it, so paths further down
    // stay under the link.
    EXPECT_EQ(linked.items[3].loader,
              MenuNodeLoader(menu_loaders::FolderListing{(dir / "zlink").string()}));
    // The listed nodes are those a path node of the same entry gives.
    for (const MenuNode& node : linked.items) {
        MenuNode single =
            build_path_node(node.payload["path"].get<std::string>(), true, menu_files::FileFacts{});
        // The id is copied over so that the comparison covers every other field of the node and
        // leaves the id out.
        single.id = node.id;
        EXPECT_EQ(single, node) << node.title;
    }

    // A folder on a remote mount is asked each question under its bound: the same nodes.
    FileNodeSources remote;
    // Naming the folder as a remote mount sends its questions down the bounded way. The folder is
    // really local, so the answers arrive and the rows must come out the same, in the same order.
    remote.facts.remote_mounts = {dir.string()};
    const MenuBuildResult asked = load(menu_loaders::FolderListing{dir.string()}, context, remote);
    ASSERT_EQ(asked.items.size(), linked.items.size());
    for (std::size_t i = 0; i < asked.items.size(); ++i) {
        MenuNode same = asked.items[i];
        same.id = linked.items[i].id;
        EXPECT_EQ(same, linked.items[i]) << same.title;
    }

    // An unreadable folder lists nothing.
    EXPECT_TRUE(load(menu_loaders::FolderListing{(dir / "none").string()}, context).items.empty());
    // A regular file in place of a folder ends the same way, with a result that has no rows. An
    // empty optional would fail inside load.
    EXPECT_TRUE(load(menu_loaders::FolderListing{(dir / "a.md").string()}, context).items.empty());
}

TEST(FileNodeLoaders, FolderListingByLastWriteNewestFirst) {
    test::TempFolder folder;
    // Seconds since the epoch, listed neither by age nor by name. By name the order would be mid,
    // new, old, so the expected new, mid, old can only come from the times.
    const std::vector<std::pair<std::string, std::int64_t>> files = {
        {"old", 1'000}, {"new", 3'000}, {"mid", 2'000}};
    for (const auto& [name, seconds] : files) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path) << "x";
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        // The times are set after the file is written, because writing would move the last write
        // time to now. The array holds the access time first and the write time second.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    MenuBuilderContext context;
    // The odd mix of capitals checks that the setting's letter case doesn't matter.
    context.context.file_menu.file_sort_type = "eDiTtImE";
    EXPECT_EQ(titles(load(menu_loaders::FolderListing{folder.path().string()}, context)),
              (std::vector<std::string>{"new", "mid", "old"}));
}

// A FIFO nobody writes to: the listing, its path node and its file actions must come back
// without opening it.
TEST(FileNodeLoaders, AFifoInAFolderNeverHoldsTheBuildUp) {
    test::TempFolder folder;
    const std::string fifo = (folder / "pipe").string();
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and
    // nobody does here. The type therefore has to be found out without opening the entry.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(folder / "file.txt") << "x";
    const std::string dir = folder.path().string();

    // The listing runs on its own thread so that the wait for it can have a limit. The path is
    // captured by copy, so the thread has its own string.
    auto listed = std::async(std::launch::async, [dir] {
        return load_folder_listing_children(dir, MenuBuilderContext{}, FileNodeSources{});
    });
    ASSERT_EQ(listed.wait_for(30s), std::future_status::ready);
    // The pipe is not skipped: it is listed beside "file.txt".
    EXPECT_EQ(listed.get().items.size(), 2u);

    auto actions =
        std::async(std::launch::async, [fifo] { return load_file_action_children(fifo); });
    ASSERT_EQ(actions.wait_for(30s), std::future_status::ready);
    // Neither a folder nor a regular file: the entries of a path of unknown type.
    const MenuBuildResult result = actions.get();
    for (const MenuNode& node : result.items) {
        EXPECT_NE(node.kind, MenuNodeKind::Separator);
        // A folder's actions include "file-add-custom", as the next test shows, so its absence
        // here means the pipe was not taken for a folder.
        EXPECT_NE(node.role, "file-add-custom");
    }
}

TEST(FileNodeLoaders, FileActionsAskWhatThePathIs) {
    test::TempFolder folder;
    const std::string file = (folder / "a.txt").string();
    std::ofstream(file) << "x";
    // Rows that are not separators are expected to carry a role, which is read directly.
    const auto roles = [](const MenuBuildResult& result) {
        std::vector<std::string> out;
        for (const MenuNode& node : result.items) {
            out.push_back(node.kind == MenuNodeKind::Separator ? "---" : *node.role);
        }
        return out;
    };
    const std::vector<std::string> dir_roles =
        roles(load(menu_loaders::FileActions{folder.path().string()}, {}));
    // The path alone is handed over, so whether the folder or the file actions come back depends
    // on what is found on disk.
    EXPECT_NE(std::find(dir_roles.begin(), dir_roles.end(), "file-move-selected"), dir_roles.end());
    EXPECT_NE(std::find(dir_roles.begin(), dir_roles.end(), "file-add-custom"), dir_roles.end());
    const std::vector<std::string> file_roles = roles(load(menu_loaders::FileActions{file}, {}));
    EXPECT_NE(std::find(file_roles.begin(), file_roles.end(), "file-open-as"), file_roles.end());
    // No target window and no custom list here.
    for (const auto& r : file_roles) {
        EXPECT_NE(r, "file-open-in-process");
        EXPECT_NE(r, "file-remove-custom");
    }
    // These four nodes come beside the visible rows, in a list that the file menu's top level
    // leaves empty.
    EXPECT_EQ(load(menu_loaders::FileActions{file}, {}).extra_nodes.size(), 4u);
}

TEST(FileNodeLoaders, DrivesAndRecentFiles) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    const std::string drive = (folder / "disk").string();
    std::filesystem::create_directory(drive);
    FileNodeSources sources;
    // The root drive has no label and gets a general name in the interface's language, while the
    // other drive shows its own label. Both titles end with the path in brackets.
    sources.facts.drives = {{"/", ""}, {drive, "Photos"}};
    EXPECT_EQ(titles(load(menu_loaders::Drives{}, {}, sources)),
              (std::vector<std::string>{"文件系统(/)", "Photos(" + drive + ")"}));

    // No recent list: nothing, and no wait.
    EXPECT_TRUE(load(menu_loaders::RecentFiles{}, {}, sources).items.empty());

    const std::string recent = (folder / "recent.md").string();
    std::ofstream(recent) << "x";
    const std::string xbel = (folder / "recently-used.xbel").string();
    // A minimal bookmark list with one entry. The unnamed stream is closed at the end of the
    // statement, so the text is complete before the index is created from the file.
    std::ofstream(xbel)
        << "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n  <bookmark href=\"file://" << recent
        << "\" added=\"2024-01-01T00:00:00Z\">\n  </bookmark>\n</xbel>\n";
    sources.recent_files =
        menu_files::RecentFilesIndex::create({.xbel_path = xbel, .headless = true});
    MenuBuilderContext context;
    // The setting for extensions reaches the recent files too, so "recent.md" is shown as
    // "recent".
    context.context.file_menu.show_extension = false;
    const MenuBuildResult result = load(menu_loaders::RecentFiles{}, context, sources);
    ASSERT_EQ(titles(result), std::vector<std::string>{"recent"});
    EXPECT_EQ(result.items[0].role, "file");
}

TEST(FileNodeLoaders, OpenedFoldersThenTheReopenFolder) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    const std::string here = folder.path().string();
    MenuBuilderContext none;
    none.context.recently_closed_folders = {"/home/ann/old"};
    const MenuBuildResult alone = load(menu_loaders::OpenedFolders{}, none);
    // With no window open there is no separator either. A single closed folder is named in the
    // reopen row itself, by the last part of its path.
    ASSERT_EQ(alone.items.size(), 1u);
    EXPECT_EQ(alone.items[0].role, "reopen-root");
    EXPECT_EQ(alone.items[0].title, "重开：old");

    // Unfiltered: a window without handle and a shell location are listed here.
    MenuBuilderContext context =
        with_folders({{here, "Here", 1}, {here, "No handle", 0}, {"shell:Desktop", "Shell", 2}});
    const MenuBuildResult result = load(menu_loaders::OpenedFolders{}, context);
    // Three windows, a separator and the reopen row. The history is empty this time, so that row
    // stays but has the bare title and no children.
    ASSERT_EQ(result.items.size(), 5u);
    EXPECT_EQ(result.items[0].role, "opened-folder");
    EXPECT_EQ(result.items[2].role, "opened-folder");
    EXPECT_EQ(result.items[3].kind, MenuNodeKind::Separator);
    EXPECT_EQ(result.items[4].title, "重开");
    EXPECT_FALSE(result.items[4].has_children);
}

TEST(FileNodeLoaders, AddOpenedFolderAdders) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const MenuBuildResult empty = load(menu_loaders::AddOpenedFolder{}, MenuBuilderContext{});
    // With no folder open a single row says so, and the page is not left blank. It can't be
    // invoked, and it keeps the menu open.
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_EQ(empty.items[0].title, "（当前没有打开的文件夹）");
    EXPECT_EQ(empty.items[0].role, "file-add-opened-empty");
    EXPECT_EQ(empty.items[0].icon, "fa:Light_InfoCircle");
    EXPECT_EQ(empty.items[0].invoke_mode, MenuInvokeMode::None);
    EXPECT_TRUE(empty.items[0].keep_open_on_invoke);
    EXPECT_EQ(empty.items[0].payload, Json::object());

    // The paths try how the last component is cut out. A backslash at the end is dropped, so the
    // first gives "Work" and the drive root gives "C:". The last has nothing left after that, so
    // the whole path serves as the title.
    MenuBuilderContext context = with_folders({{"C:\\Users\\ann\\Work\\", "Work", 1},
                                               {"C:\\", "C", 2},
                                               {"/home/ann/Src", "Src", 3},
                                               {"\\\\", "Bare", 4}});
    // Differs from the open "Src" only in letter case and still counts as added. This is looser
    // than the top level, where such names stay two folders.
    context.context.custom_paths = {"/HOME/ANN/src"};
    const MenuBuildResult result = load(menu_loaders::AddOpenedFolder{}, context);
    EXPECT_EQ(titles(result), (std::vector<std::string>{"Work", "C:", "已添加 · Src", "\\\\"}));
    EXPECT_EQ(result.items[0].icon, "fa:Light_FolderPlus");
    EXPECT_EQ(result.items[2].icon, "fa:Light_Check");
    // A folder that is already in the list gets a check mark and a prefix, but its row can still
    // be invoked.
    EXPECT_EQ(result.items[2].invoke_mode, MenuInvokeMode::Invoke);
    for (const MenuNode& node : result.items) {
        EXPECT_EQ(node.role, "file-add-opened");
        EXPECT_TRUE(node.keep_open_on_invoke);
        // The title is only the last component, so the description is where the full path can be
        // read.
        EXPECT_EQ(node.description, node.payload["path"]);
    }
    // Comparing the written text also fixes what a comparison of values would not: the order of
    // the keys, and the handle as a bare number.
    EXPECT_EQ(write_menu_node_json(result.items[2])["payload"].dump(),
              R"({"path":"/home/ann/Src","windowHandle":3})");
}

TEST(FileNodeLoaders, ReopenHistoryAndOtherKinds) {
    MenuBuilderContext context;
    // The blank entry gives no row, and the slash at the end of the last one doesn't empty its
    // title. Neither folder exists, yet both are listed.
    context.context.recently_closed_folders = {"/gone/a", " ", "/gone/b/"};
    EXPECT_EQ(titles(load(menu_loaders::ReopenHistory{}, context)),
              (std::vector<std::string>{"a", "b"}));
    // Kinds served by other builders are left to them.
    EXPECT_FALSE(load_file_node_children(menu_loaders::WindowActions{1}, context, {}).has_value());
    // The file menu's own top level is among those kinds. The empty optional lets the caller tell
    // "not mine" from "nothing to list".
    EXPECT_FALSE(load_file_node_children(menu_loaders::FileRoot{}, context, {}).has_value());
}

}  // namespace
}  // namespace qm
