/*
 * Checks how a data root becomes a set of paths, how the folders among them are created and closed
 * to other users, and how paths and roots are classified. The tests that need a disk build a
 * layout in a temporary folder, call create_data_folders and read back the tree or the mode bits;
 * the others pass literal paths or errors. create_data_folders gives either an error or the list
 * of existing paths it had to close, so an empty list is a success with nothing to repair.
 */
#include "core/config/data_layout.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_ui_language.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Walks the whole tree and keeps directories only, as names relative to root with forward slashes,
// such as "Image/Temp". Root itself is not in the set, so callers check it separately. A missing
// root makes the iterator throw, which fails the test.
std::set<std::string> folders_under(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) {
            found.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return found;
}

TEST(DataLayout, DerivesEveryPathFromTheRoot) {
    const DataLayout layout = make_data_layout("/d/Clips");
    EXPECT_EQ(layout.root, fs::path("/d/Clips"));
    EXPECT_EQ(layout.database, fs::path("/d/Clips/userdata.db"));
    EXPECT_EQ(layout.blobs, fs::path("/d/Clips/blobs"));
    EXPECT_EQ(layout.configs, fs::path("/d/Clips/Configs"));
    EXPECT_EQ(layout.logs, fs::path("/d/Clips/logs"));
    EXPECT_EQ(layout.lan_inbox, fs::path("/d/Clips/LanShare/Inbox"));
    EXPECT_EQ(layout.images, fs::path("/d/Clips/Image"));
    EXPECT_EQ(layout.image_temp, fs::path("/d/Clips/Image/Temp"));
    EXPECT_EQ(layout.thumbnails, fs::path("/d/Clips/Image/Thumbnails"));
}

TEST(DataLayout, CreatesTheTenFoldersAndTouchesNoFile) {
    test::TempFolder folder;
    const DataLayout layout = make_data_layout(folder.path() / "root");
    ASSERT_TRUE(create_data_folders(layout).has_value());
    // The match is exact, so an extra folder fails as surely as a missing one. Parents are listed
    // beside their children because the walk reports both.
    const std::set<std::string> expected = {
        "blobs",         "Configs",          "logs",     "Image",
        "Image/Temp",    "Image/Thumbnails", "LanShare", "LanShare/Inbox",
        "LanShare/Temp", "LanShare/Outbox",
    };
    EXPECT_EQ(folders_under(layout.root), expected);
    EXPECT_FALSE(fs::exists(layout.database));
    // A second run over existing folders succeeds.
    EXPECT_TRUE(create_data_folders(layout).has_value());
}

TEST(DataLayout, NewFoldersAreForThisUserAloneWhateverTheUmask) {
    // A plain mkdir under umask 022 gives 0777 & ~022 = 0755, so the 0700 expected below has to
    // come from the code itself.
    const test::ScopedUmask scoped(022);
    test::TempFolder folder;
    // Two levels are missing, so the parent outside the root has to be created private as well.
    const DataLayout layout = make_data_layout(folder.path() / "missing" / "root");
    const auto created = create_data_folders(layout);
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(created->empty());  // nothing was open to others
    EXPECT_EQ(test::mode_bits(folder.path() / "missing"), 0700u);
    EXPECT_EQ(test::mode_bits(layout.root), 0700u);
    for (const std::string& sub : folders_under(layout.root)) {
        EXPECT_EQ(test::mode_bits(layout.root / sub), 0700u) << sub;
    }
}

// A data folder made before the data was kept private (umask 022) is closed at the next start:
// the root, the program's folders in it, the store's files and the settings, window-state and
// log files; what was already private, a folder of the user's own inside the root, what sits in
// the other closed folders and a link among the settings stay as they are.
TEST(DataLayout, AnExistingDataFolderOpenToOthersIsMadePrivate) {
    const test::ScopedUmask scoped(022);
    test::TempFolder folder;
    const DataLayout layout = make_data_layout(folder.path() / "root");
    // blobs and the LanShare folders are left out, so one call has to both close old folders and
    // create new ones.
    for (const fs::path& made : {layout.root, layout.configs, layout.images, layout.image_temp,
                                 layout.root / "WindowState", layout.root / "Shared"}) {
        fs::create_directories(made);
        fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    // Image is closed again while Image/Temp inside it stays at 0755. Only Image/Temp may be
    // reported, so a private parent must not end the look at its child.
    fs::permissions(layout.images, fs::perms::owner_all);
    // Made after the loop, logs takes its mode from the umask, 0777 & ~022 = 0755, and is
    // therefore expected in the list too.
    fs::create_directories(layout.logs);
    for (const fs::path& file :
         {layout.database, fs::path(layout.database.native() + "-wal"),
          layout.configs / "ClipConfig.json", layout.root / "WindowState" / "History.json",
          layout.logs / "host.log", layout.image_temp / "shot.png", layout.root / "Shared" / "a",
          folder.path() / "elsewhere.json"}) {
        test::write_test_file(file, "x");
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    }

    // Changing the mode through a link changes its target. Closing Linked.json like an ordinary
    // settings file would alter elsewhere.json, which lies outside the root; the 0644 check below
    // would catch that.
    fs::create_symlink(folder.path() / "elsewhere.json", layout.configs / "Linked.json");

    const auto created = create_data_folders(layout);
    ASSERT_TRUE(created.has_value());
    auto sorted = *created;
    std::ranges::sort(sorted);
    // blobs and the LanShare folders are absent although this call creates them: the list holds
    // only what was there before and open. Sorting both sides fixes the set of paths and rules out
    // duplicates, but leaves their order free.
    auto expected = std::vector<fs::path>{layout.root,
                                          layout.configs,
                                          layout.image_temp,
                                          layout.root / "WindowState",
                                          layout.database,
                                          layout.database.native() + "-wal",
                                          layout.configs / "ClipConfig.json",
                                          layout.root / "WindowState" / "History.json",
                                          layout.logs,
                                          layout.logs / "host.log"};
    std::ranges::sort(expected);
    EXPECT_EQ(sorted, expected);
    // A folder needs the execute bit to be entered, so folders close to 0700 and files to 0600.
    for (const fs::path& path : *created) {
        EXPECT_EQ(test::mode_bits(path), fs::is_directory(path) ? 0700u : 0600u) << path;
    }
    EXPECT_EQ(test::mode_bits(layout.root / "Shared"), 0755u);
    EXPECT_EQ(test::mode_bits(layout.root / "Shared" / "a"), 0644u);
    EXPECT_EQ(test::mode_bits(layout.image_temp / "shot.png"), 0644u);
    EXPECT_EQ(test::mode_bits(folder.path() / "elsewhere.json"), 0644u);
    // the next start finds nothing to do
    EXPECT_TRUE(make_data_private(layout).empty());
}

TEST(DataLayout, FolderCreationStopsAtTheFirstFailure) {
    test::TempFolder folder;
    // The root exists already, so the failure can only come from a folder inside it.
    const DataLayout layout = make_data_layout(folder.path());
    test::write_test_file(layout.images, "a file where the image folder belongs");

    const auto result = create_data_folders(layout);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, DataLocationError::Kind::Io);
    EXPECT_EQ(display_data_location_error(result.error()), "io: Not a directory (os error 20)");
    // Folders before the failure stay; the ones after it were not attempted.
    EXPECT_TRUE(fs::is_directory(layout.blobs));
    // blobs exists and Configs does not, which pins the order: blobs is made before Image and
    // Configs after it. Reordering the creation steps would break these checks.
    EXPECT_FALSE(fs::exists(layout.configs));
}

TEST(DataLayout, ErrorTexts) {
    {
        // No default data folder: the variables that place it on this desktop, in the UI's
        // language.
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(display_data_location_error(DataLocationError::local_app_data_missing()),
                  "找不到默认的数据文件夹位置：XDG_DATA_HOME 与 HOME 均未设置。");
    }
    {
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(display_data_location_error(DataLocationError::local_app_data_missing()),
                  "No default place for the data folder: neither XDG_DATA_HOME nor HOME is set.");
    }
    // An error built from a message is shown unchanged, without a prefix like the "io: " that an
    // Io error gets.
    EXPECT_EQ(
        display_data_location_error(DataLocationError::message("数据文件夹必须是有效的绝对路径。")),
        "数据文件夹必须是有效的绝对路径。");
}

TEST(DataLayout, RefusesRootsInTheSiblingEditionsFolder) {
    struct Case {
        const char* root;
        bool allowed;
    };
    // The name has to match a whole path component, not a part of one. /home/u/stowlark-lite/data
    // is refused for its parent, while stowlark-lite2 and my-stowlark-lite only contain the name.
    // Backslashes separate components after a drive letter, but not in a root that starts with a
    // slash.
    const Case cases[] = {
        {"/home/u/.local/share/StowLark", true},
        {"/home/u/stowlark-lite", false},
        {"/home/u/STOWLARK-LITE", false},  // refused whatever the letter case
        {"/home/u/stowlark-lite/", false},
        {"/home/u/stowlark-lite/data", false},
        {"/stowlark-lite", false},
        {"/home/u/stowlark-lite2", true},  // a name that merely starts with it
        {"/home/u/my-stowlark-lite", true},
        {"stowlark-lite", true},  // not longer than the name itself
        {R"(C:\Users\u\AppData\Local\stowlark-lite)", false},
        {"C:/Users/u/Stowlark-Lite/x", false},
        {R"(/home/u/a\stowlark-lite)", true},  // a backslash is part of a Linux name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_not_sibling_edition_folder(make_data_layout(c.root)), c.allowed) << c.root;
    }
}

TEST(DataLayout, OnlyPathsOutsideThePosixRootFollowWindowsRules) {
    // The paths that count here have a drive letter or a backslash and do not start with a slash.
    // That is why data\x counts and /home/u/a\b does not.
    const std::pair<const char*, bool> cases[] = {
        {R"(C:\Users\u)", true},   {"c:/users/u", true}, {R"(\\server\share\x)", true},
        {R"(\\?\C:\x)", true},     {R"(data\x)", true},  {"/home/u/data", false},
        {R"(/home/u/a\b)", false},  // a backslash in a Linux name
        {"relative/path", false},  {"", false},
    };
    for (const auto& [path, windows] : cases) {
        EXPECT_EQ(is_windows_data_path(path), windows) << path;
    }
}

TEST(DataLayout, TellsWhetherAPathLiesInTheImageFolders) {
    const DataLayout layout = make_data_layout("/data/root/");
    struct Case {
        const char* path;
        bool inside;
    };
    // Dot segments are resolved before the comparison, which goes by component.
    // Configs/../Image/c.png becomes Image/c.png and is inside; Image/../userdata.db becomes
    // userdata.db and is outside. Imagex shares only leading letters with Image. blobs belongs to
    // the data root too, yet is outside, since only the image tree counts.
    const Case cases[] = {
        {"/data/root/Image/a.png", true},
        {"/data/root/Image/Thumbnails/t.png", true},
        {"/data/root/Image/Temp/x.png", true},
        {"/data/root/Image", true},
        {"/data/root/Image/", true},
        {"/data/root//Image/./b.png", true},
        {"/data/root/Configs/../Image/c.png", true},
        {"/data/root/Imagex/a.png", false},
        {"/data/root/image/a.png", false},  // another folder on a case-sensitive file system
        {"/data/root/Image/../userdata.db", false},
        {"/data/root/Image/../../../etc/passwd", false},
        {"/data/root/blobs/a.bin", false},
        {"/other/Image/a.png", false},
        {"Image/a.png", false},
        {"a.png", false},
        {"", false},
        {R"(C:\data\root\Image\a.png)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_inside_data_folders(layout, c.path), c.inside) << c.path;
    }
}

TEST(DataLayout, ARelativeRootHasNoImageFolders) {
    // The path ends in the same components as the relative root's image folder, so a comparison of
    // endings would accept it by mistake.
    EXPECT_FALSE(is_inside_data_folders(make_data_layout("rel/root"), "/abs/rel/root/Image/a.png"));
}

}  // namespace
}  // namespace qm
