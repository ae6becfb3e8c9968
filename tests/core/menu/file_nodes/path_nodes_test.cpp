/*
 * Builds menu nodes for real files, folders and a FIFO as well as for bare path texts, and checks
 * how each is titled, enabled and expanded. build_path_node looks at the disk itself, while
 * build_path_node_with_state is handed a PathState, so missing and unanswered paths can be tried
 * without a share or drive behind them. The opened-folder cases start from an ExplorerWindowEntry
 * and expect the same split into folders and commands, with the window handle added to the
 * payload. Expected values are derived from temporary paths, so the tests share nothing on disk.
 */
#include "core/menu/file_nodes/path_nodes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "core/menu/files/path_presentation.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using menu_files::FileFacts;
using menu_files::PathState;

Json path_payload(const std::string& path) {
    return Json::object({{"path", path}});
}

// A folder under the test root with a file, a hidden file, an empty and a non-empty folder.
struct PathFixture {
    // Must stay the first member: the path strings below are initialised from it, and members are
    // initialised in the order of their declaration.
    test::TempFolder folder;
    std::string file = (folder / "report.txt").string();
    std::string hidden = (folder / ".secret.txt").string();
    std::string empty_dir = (folder / "empty").string();
    std::string full_dir = (folder / "full").string();
    // The constructor never creates this one, so it stands for a path that is gone.
    std::string missing = (folder / "gone.txt").string();
    PathFixture() {
        std::ofstream(file) << "x";
        std::ofstream(hidden) << "x";
        std::filesystem::create_directory(empty_dir);
        std::filesystem::create_directory(full_dir);
        // The stream is a temporary, so the file is written and closed before the constructor
        // returns.
        std::ofstream(full_dir + "/one") << "1";
    }
};

TEST(PathNode, PresentPathsByWhatIsOnDisk) {
    PathFixture f;
    const FileFacts facts;

    // The second argument decides whether the title shows the extension: false gives "report"
    // here, true gives "report.txt" at the end of this block.
    const MenuNode file = build_path_node(f.file, false, facts);
    EXPECT_EQ(file.kind, MenuNodeKind::Command);
    EXPECT_EQ(file.title, "report");
    EXPECT_EQ(file.role, "file");
    EXPECT_EQ(file.payload, path_payload(f.file));
    EXPECT_EQ(file.icon, "icon:.txt");
    EXPECT_EQ(file.description, f.file);
    EXPECT_TRUE(file.has_context_menu);
    EXPECT_TRUE(file.is_enabled);
    EXPECT_EQ(file.invoke_mode, MenuInvokeMode::Invoke);
    EXPECT_FALSE(file.visual.has_value());
    EXPECT_FALSE(file.loader.has_value());
    EXPECT_EQ(build_path_node(f.file, true, facts).title, "report.txt");

    // A directory expands to its listing, an empty one too.
    const MenuNode empty = build_path_node(f.empty_dir, false, facts);
    EXPECT_EQ(empty.kind, MenuNodeKind::Folder);
    // The icon text of a folder ends at the dot, where the file's carries its extension as
    // "icon:.txt".
    EXPECT_EQ(empty.icon, "icon:.");
    EXPECT_EQ(empty.loader, MenuNodeLoader(menu_loaders::FolderListing{f.empty_dir}));
    // A folder can be both opened and expanded, while the plain file above can only be invoked.
    EXPECT_EQ(empty.invoke_mode, MenuInvokeMode::InvokeAndExpand);
    const MenuNode full = build_path_node(f.full_dir, false, facts);
    EXPECT_EQ(full.kind, MenuNodeKind::Folder);
    EXPECT_EQ(full.invoke_mode, MenuInvokeMode::InvokeAndExpand);
    EXPECT_TRUE(full.has_children);
    EXPECT_EQ(full.loader, MenuNodeLoader(menu_loaders::FolderListing{f.full_dir}));
    EXPECT_EQ(full.role, "file");
    EXPECT_EQ(full.payload, path_payload(f.full_dir));
    EXPECT_TRUE(full.has_context_menu);

    // Hidden entries are drawn at half opacity.
    EXPECT_EQ(build_path_node(f.hidden, true, facts).visual, Json::object({{"opacity", 0.5}}));
}

TEST(PathNode, ADriveRootIsNeverHiddenAndTakesItsLabel) {
    // The expected title has no blank before the bracket, which is the Chinese form; English
    // labels put one there, so the language is pinned for the whole test.
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    // The leading dot would make an ordinary folder count as hidden. Only its entry among the
    // drives below keeps it at full opacity.
    const std::string root = (folder / ".mnt").string();
    std::filesystem::create_directory(root);
    std::ofstream(root + "/x") << "x";
    FileFacts facts;
    facts.drives = {{root, "Data"}};
    const MenuNode node = build_path_node(root, true, facts);
    EXPECT_EQ(node.title, "Data(" + root + ")");
    EXPECT_FALSE(node.visual.has_value());
    EXPECT_EQ(node.kind, MenuNodeKind::Folder);
}

TEST(PathNode, MissingAndUnansweredPaths) {
    test::TempFolder folder;
    const std::string missing = (folder / "gone" / "old.txt").string();
    const std::string missing_dir = (folder / "gone" / "dir").string() + "/";
    // enabled and file_role vary independently: a missing share path is disabled yet keeps its
    // role, payload and context menu, while a missing local path loses them all.
    struct Case {
        std::string path;
        PathState state;
        bool network;
        std::string title;
        bool enabled;
        bool file_role;
    };
    const std::vector<Case> cases = {
        // A local path that is gone: plain, disabled, nothing to act on.
        {missing, PathState::Missing, false, "old.txt", false, false},
        // A trailing separator: titled with the last non-empty component.
        {missing_dir, PathState::Missing, false, "dir", false, false},
        {"C:\\", PathState::Missing, false, "C:", false, false},
        // No answer in time: an enabled file command from the text alone.
        {missing, PathState::Unknown, false, "old.txt", true, true},
        {"\\\\server\\share\\folder\\", PathState::Unknown, true, "folder", true, true},
        // A share that says the path is gone keeps its role and context menu, greyed.
        {"\\\\server\\share\\doc.PDF", PathState::Missing, true, "doc.PDF", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The state comes from the table, so no row depends on what the machine running the test
        // can reach.
        const MenuNode node = build_path_node_with_state(c.path, c.state, false, FileFacts{});
        EXPECT_EQ(node.kind, MenuNodeKind::Command);
        EXPECT_EQ(node.title, c.title);
        EXPECT_EQ(node.is_enabled, c.enabled);
        EXPECT_EQ(node.invoke_mode, c.enabled ? MenuInvokeMode::Invoke : MenuInvokeMode::None);
        // Neither state confirms a directory, so there is no listing to expand, even for a path
        // that ends in a separator.
        EXPECT_FALSE(node.loader.has_value());
        EXPECT_FALSE(node.visual.has_value());
        if (c.file_role) {
            EXPECT_EQ(node.role, "file");
            EXPECT_EQ(node.payload, path_payload(c.path));
            EXPECT_EQ(node.description, c.path);
            EXPECT_EQ(node.icon, menu_files::quick_path_icon_spec(c.path));
            EXPECT_TRUE(node.has_context_menu);
        } else {
            EXPECT_FALSE(node.role.has_value());
            EXPECT_TRUE(node.payload.is_null());
            EXPECT_EQ(node.icon, "");
            EXPECT_EQ(node.description, "");
            EXPECT_FALSE(node.has_context_menu);
        }
    }
    // The real probe of a path that is not there.
    EXPECT_FALSE(build_path_node(missing, true, FileFacts{}).is_enabled);
}

TEST(PathNode, AFifoIsAFileAndNeverWaitedFor) {
    test::TempFolder folder;
    const std::string fifo = (folder / "pipe").string();
    // Without the FIFO the builder would see a missing path and the checks below would test
    // something else, so a failure stops here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody ever writes to the FIFO: a builder that opened it would never return.
    auto built =
        std::async(std::launch::async, [fifo] { return build_path_node(fifo, true, FileFacts{}); });
    // get() blocks until the result is there, so readiness is established first.
    ASSERT_EQ(built.wait_for(30s), std::future_status::ready);
    const MenuNode node = built.get();
    EXPECT_EQ(node.kind, MenuNodeKind::Command);
    EXPECT_EQ(node.role, "file");
    EXPECT_TRUE(node.is_enabled);
}

TEST(OpenedFolderNode, EntriesByWhatTheirPathsAre) {
    PathFixture f;
    const FileFacts facts;
    const ExplorerWindowEntry full{f.full_dir, "Full", 42};
    const MenuNode folder = build_opened_folder_node(full, true, facts);
    EXPECT_EQ(folder.kind, MenuNodeKind::Folder);
    EXPECT_EQ(folder.role, "opened-folder");
    // Comparing the serialised text also fixes the key order and that the handle is written as a
    // number. The path is pasted in unescaped, which works only while it holds no quote or
    // backslash.
    EXPECT_EQ(write_menu_node_json(folder)["payload"].dump(),
              "{\"path\":\"" + f.full_dir + "\",\"windowHandle\":42}");
    EXPECT_EQ(folder.loader, MenuNodeLoader(menu_loaders::FolderListing{f.full_dir}));
    EXPECT_EQ(folder.invoke_mode, MenuInvokeMode::InvokeAndExpand);
    // The title is the last component of the path, "full", and not the window's own title "Full".
    EXPECT_EQ(folder.title, "full");
    EXPECT_EQ(folder.description, f.full_dir);
    EXPECT_TRUE(folder.has_context_menu);
    EXPECT_TRUE(folder.is_enabled);

    const MenuNode empty = build_opened_folder_node({f.empty_dir, "Empty", 7}, true, facts);
    EXPECT_EQ(empty.kind, MenuNodeKind::Folder);
    EXPECT_EQ(empty.role, "opened-folder");
    EXPECT_TRUE(empty.is_enabled);

    // A folder deleted while its window stays open stays listed, greyed.
    const MenuNode gone = build_opened_folder_node({f.missing, "Gone", 9}, true, facts);
    // Only the enabled state and the invoke mode change; the role stays that of an opened folder.
    EXPECT_FALSE(gone.is_enabled);
    EXPECT_EQ(gone.invoke_mode, MenuInvokeMode::None);
    EXPECT_EQ(gone.role, "opened-folder");

    // On a remote mount, existence is confirmed by the bounded probe.
    FileFacts remote;
    // The whole test folder is declared a remote mount, so both full_dir and the missing path lie
    // below it and take the remote route.
    remote.remote_mounts = {f.folder.path().string()};
    EXPECT_TRUE(build_opened_folder_node(full, true, remote).is_enabled);
    EXPECT_EQ(build_opened_folder_node(full, true, remote).kind, MenuNodeKind::Folder);
    EXPECT_FALSE(build_opened_folder_node({f.missing, "Gone", 9}, true, remote).is_enabled);

    // Without path, the title stands in; without both, an empty-titled command.
    const MenuNode titled = build_opened_folder_node({"", f.full_dir, 3}, true, facts);
    EXPECT_EQ(titled.kind, MenuNodeKind::Folder);
    EXPECT_EQ(titled.payload["path"], "");
    // With no text at all there is nothing to look up, so the node stays enabled, with a fixed
    // icon and its context menu.
    const MenuNode blank = build_opened_folder_node({"", "", 5}, true, facts);
    EXPECT_EQ(blank.kind, MenuNodeKind::Command);
    EXPECT_EQ(blank.title, "");
    EXPECT_EQ(blank.icon, "fa:Light_FolderOpen");
    EXPECT_EQ(blank.role, "opened-folder");
    EXPECT_TRUE(blank.has_context_menu);
    EXPECT_TRUE(blank.is_enabled);
}

}  // namespace
}  // namespace qm
