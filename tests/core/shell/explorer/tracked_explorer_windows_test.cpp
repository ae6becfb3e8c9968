#include "core/shell/explorer/tracked_explorer_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/shell/explorer/path_probes.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using Entries = std::vector<ExplorerWindowEntry>;
using Paths = std::vector<std::string>;

// A probe answering from a table; paths it does not know are present.

TEST(TrackedExplorerWindows, TheListingKeepsFoldersNotKnownToBeGone) {
    const Entries snapshot = {
        {"/home/u/a", "a", 1},   {"   ", "blank", 1},       {"", "文件管理器", 2},
        {"/gone", "gone", 3},    {"/nfs/slow", "slow", 4},  {"shell:::{x}", "This PC", 5},
        {"::{y}", "Network", 5}, {"/home/u/a", "again", 6},
    };
    const PathProbe probe = test::probe_from({{"/gone", PathPresence::Missing},
                                              {"/nfs/slow", PathPresence::Unknown},
                                              {"shell:::{x}", PathPresence::Missing},
                                              {"::{y}", PathPresence::Missing}});
    EXPECT_EQ(listed_explorer_windows(snapshot, probe), (Entries{{"/home/u/a", "a", 1},
                                                                 {"/nfs/slow", "slow", 4},
                                                                 {"shell:::{x}", "This PC", 5},
                                                                 {"::{y}", "Network", 5},
                                                                 {"/home/u/a", "again", 6}}));
}

TEST(TrackedExplorerWindows, TheFolderPathsAreRealFoldersOnceEach) {
    const Entries snapshot = {
        {" /home/u/Work ", "", 1}, {"/home/u/work", "", 2}, {"SHELL:::{x}", "", 3},
        {"/gone", "", 4},          {"/GONE", "", 5},        {"/nfs/slow", "", 6},
        {"/Straße", "", 7},        {"/straße", "", 8},      {"\t", "", 9},
        {"/home/u/work ", "", 10},
    };
    const PathProbe probe = test::probe_from({{"/gone", PathPresence::Missing},
                                              {"/GONE", PathPresence::Present},
                                              {"/nfs/slow", PathPresence::Unknown}});
    // Paths that differ only in letter case name different folders; a path met twice (after
    // trimming) is listed once.
    EXPECT_EQ(explorer_folder_paths(snapshot, probe),
              (Paths{"/home/u/Work", "/home/u/work", "/GONE", "/nfs/slow", "/Straße", "/straße"}));
}

// The desktop a test sets, counting the looks.
struct CountedDesktop {
    Entries shown;
    int looks = 0;
    ExplorerRefresh refresh() {
        return [this]() -> Expected<Entries, std::string> {
            ++looks;
            return shown;
        };
    }
};

TEST(TrackedExplorerWindows, TheListingsProbeTheRealFileSystem) {
    test::TempFolder folder;
    const std::filesystem::path kept = folder.path() / "kept folder";
    const std::filesystem::path file = folder.path() / "a file";
    std::filesystem::create_directories(kept);
    test::write_test_file(file, "x");
    CountedDesktop desktop;
    desktop.shown = {{kept.string(), "kept folder", 1},
                     {(folder.path() / "deleted").string(), "deleted", 2},
                     {file.string(), "a file", 3}};
    auto snapshot = std::make_shared<ExplorerSnapshot>(
        desktop.refresh(), nullptr,
        ExplorerSnapshotTiming{.caller_wait = std::chrono::seconds(60)});
    const TrackedExplorerWindows windows(snapshot, [] { return false; });

    auto listed = windows.list_explorer_windows();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (Entries{desktop.shown[0], desktop.shown[2]}));
    auto folders = windows.collect_explorer_folder_paths();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(*folders, (Paths{kept.string()}));
}

TEST(TrackedExplorerWindows, AHeadlessProcessListsNothingAndNeverLooks) {
    CountedDesktop desktop;
    desktop.shown = {{"/", "/", 1}};
    auto snapshot = std::make_shared<ExplorerSnapshot>(desktop.refresh(), nullptr);
    const TrackedExplorerWindows windows(snapshot, [] { return true; });
    EXPECT_EQ(windows.list_explorer_windows().value(), Entries{});
    EXPECT_EQ(windows.collect_explorer_folder_paths().value(), Paths{});
    EXPECT_EQ(snapshot->generation(), 0u);
    EXPECT_EQ(desktop.looks, 0);
}

TEST(TrackedExplorerWindows, WithoutTheTrackingBothListingsSaySo) {
    const UnavailableExplorerWindows windows;
    const std::string text = "Listing the file manager's windows is not available in this process.";
    EXPECT_EQ(windows.list_explorer_windows().error(), text);
    EXPECT_EQ(windows.collect_explorer_folder_paths().error(), text);
}

TEST(PathPresence, ProbesAnswerForFilesAndFolders) {
    test::TempFolder folder;
    const std::filesystem::path file = folder.path() / "-dash file";
    test::write_test_file(file, "x");
    // A generous wait: the answer, not the time, is under test here.
    constexpr std::chrono::seconds kWait{60};
    EXPECT_EQ(probe_path_presence(file.string(), kWait), PathPresence::Present);
    EXPECT_EQ(probe_path_presence(folder.path().string(), kWait), PathPresence::Present);
    EXPECT_EQ(probe_path_presence((folder.path() / "none").string(), kWait), PathPresence::Missing);
    EXPECT_EQ(probe_path_presence("", kWait), PathPresence::Missing);
    EXPECT_EQ(probe_path_presence(std::string("/tmp\0x", 6), kWait), PathPresence::Missing);
    EXPECT_EQ(probe_folder_presence(folder.path().string(), kWait), PathPresence::Present);
    EXPECT_EQ(probe_folder_presence(file.string(), kWait), PathPresence::Missing);
    EXPECT_EQ(probe_folder_presence((folder.path() / "none").string(), kWait),
              PathPresence::Missing);
}

}  // namespace
}  // namespace qm
