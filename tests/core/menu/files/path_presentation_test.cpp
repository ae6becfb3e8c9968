#include "core/menu/files/path_presentation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm::menu_files {
namespace {

TEST(PathPresentation, LastComponent) {
    struct Case {
        std::string_view path, expected;
    };
    for (const Case& c : std::initializer_list<Case>{{"/home/ann/a.txt", "a.txt"},
                                                     {"/home/ann/dir/", "dir"},
                                                     {"C:\\Users\\x\\", "x"},
                                                     {"C:\\", "C:"},
                                                     {"/", "/"},
                                                     {"plain", "plain"},
                                                     {"", ""}}) {
        EXPECT_EQ(path_last_component(c.path), c.expected) << c.path;
    }
}

TEST(PathPresentation, FileDisplayNames) {
    struct Case {
        std::string_view path;
        bool is_directory, show_extension;
        std::string_view expected;
    };
    for (const Case& c :
         std::initializer_list<Case>{{"/d/report.final.PDF", false, false, "report.final"},
                                     {"/d/report.final.PDF", false, true, "report.final.PDF"},
                                     {"/d/my.folder", true, false, "my.folder"},
                                     {"/d/my.folder", true, true, "my.folder"},
                                     {"/d/.bashrc", false, false, ".bashrc"},
                                     {"/d/..", false, false, ".."},
                                     {"/d/noext", false, false, "noext"},
                                     {"/d/trailing.", false, false, "trailing"},
                                     {"/d/a\xff.txt", false, false, "a\xff.txt"}}) {
        EXPECT_EQ(file_display_name(c.path, c.is_directory, c.show_extension), c.expected)
            << c.path;
    }
}

TEST(PathPresentation, DisplayNameAsksTheDiskAndTheDrives) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder folder;
    const auto dotted = folder / "v1.2";
    std::filesystem::create_directories(dotted);
    std::ofstream(folder / "notes.md") << "x";
    const FileFacts facts{.drives = {{"/", ""}, {"/media/ann/Data", "Data"}}};
    EXPECT_EQ(path_display_name(dotted.string(), false, facts), "v1.2");
    EXPECT_EQ(path_display_name((folder / "notes.md").string(), false, facts), "notes");
    EXPECT_EQ(path_display_name("/", false, facts), "文件系统(/)");
    EXPECT_EQ(path_display_name("/media/ann/Data/", true, facts), "Data(/media/ann/Data)");
    // On a remote mount the directory question is bounded; the answer is the same.
    const FileFacts remote{.remote_mounts = {folder.path().string()}};
    EXPECT_EQ(path_display_name(dotted.string(), false, remote), "v1.2");
    EXPECT_EQ(path_icon_spec(dotted.string(), remote), "icon:.");
}

TEST(PathPresentation, QuickIconsFromTheTextAlone) {
    struct Case {
        std::string_view path, expected;
    };
    for (const Case& c : std::initializer_list<Case>{{"/apps/TOOL.EXE", "icon:/apps/TOOL.EXE"},
                                                     {"/docs/readme.Txt", "icon:.txt"},
                                                     {"/docs/Makefile", "icon:/docs/Makefile"},
                                                     {"/docs/.profile", "icon:/docs/.profile"},
                                                     {"/docs/a.lnk", "icon:/docs/a.lnk"},
                                                     {"/docs/site.URL", "icon:/docs/site.URL"},
                                                     {"/docs/x.tar.GZ", "icon:.gz"},
                                                     {"/docs/end.", "icon:/docs/end."},
                                                     {"/docs/..", "icon:/docs/.."}}) {
        EXPECT_EQ(quick_path_icon_spec(c.path), c.expected) << c.path;
    }
}

TEST(PathPresentation, IconOfAPresentPath) {
    test::TempFolder folder;
    std::ofstream(folder / "photo.JPG") << "x";
    const FileFacts facts;
    EXPECT_EQ(path_icon_spec(folder.path().string(), facts), "icon:.");
    EXPECT_EQ(path_icon_spec("   ", facts), "icon:.");
    EXPECT_EQ(path_icon_spec((folder / "photo.JPG").string(), facts), "icon:.jpg");
}

TEST(PathPresentation, HiddenPaths) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / ".cache");
    std::filesystem::create_directories(folder / "empty");
    std::ofstream(folder / "visible") << "x";
    EXPECT_TRUE(is_hidden_path((folder / ".cache").string()));
    EXPECT_FALSE(is_hidden_path((folder / "visible").string()));
    EXPECT_TRUE(is_hidden_path((folder / "missing").string()));  // unreadable counts as hidden
}

TEST(PathPresentation, TheMenuQuestionsOfAPresentPath) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / ".config" / "x");
    std::filesystem::create_directories(folder / "empty");
    std::ofstream(folder / "file") << "x";
    std::ofstream(folder / ".hid") << "x";
    const std::vector<DriveEntry> drives = {{"/", ""}, {(folder / ".config").string(), "Cfg"}};
    for (const FileFacts& facts :
         {FileFacts{.drives = drives},
          FileFacts{.drives = drives, .remote_mounts = {folder.path().string()}}}) {
        EXPECT_TRUE(menu_path_is_directory(folder.path().string(), facts));
        EXPECT_FALSE(menu_path_is_directory((folder / "file").string(), facts));
        // A drive's mount point is never shown hidden, whatever its name.
        EXPECT_FALSE(menu_path_is_hidden((folder / ".config").string(), facts));
        EXPECT_TRUE(menu_path_is_hidden((folder / ".hid").string(), facts));
        EXPECT_FALSE(menu_path_is_hidden((folder / "file").string(), facts));
    }
    // Never hidden: blank, the root, a drive-letter root, a bare name. A path of two components
    // or more whose metadata cannot be read counts as hidden.
    const FileFacts none;
    for (std::string_view never : {"", "  ", "/", "C:\\", "c:/", ".hidden"}) {
        EXPECT_FALSE(menu_path_is_hidden(never, none)) << never;
    }
    EXPECT_TRUE(menu_path_is_hidden("/.missing-here/", none));
    EXPECT_TRUE(menu_path_is_hidden((folder / "gone").string(), none));
}

TEST(PathPresentation, ShellNamespaceAndPresence) {
    EXPECT_TRUE(is_shell_namespace_path("SHELL:Downloads"));
    EXPECT_TRUE(is_shell_namespace_path("shell:"));
    EXPECT_TRUE(is_shell_namespace_path("::{20D04FE0}"));
    EXPECT_FALSE(is_shell_namespace_path("shel:"));
    EXPECT_FALSE(is_shell_namespace_path(""));
    EXPECT_FALSE(is_shell_namespace_path("/home/shell:x"));

    test::TempFolder folder;
    EXPECT_TRUE(is_shell_or_present_path(folder.path().string()));
    EXPECT_FALSE(is_shell_or_present_path((folder / "gone").string()));
    EXPECT_FALSE(is_shell_or_present_path("  "));
    // Nothing on this system is reached by a shell namespace name: it counts as absent.
    EXPECT_FALSE(is_shell_or_present_path("::{20D04FE0}"));
    EXPECT_FALSE(is_shell_or_present_path("shell:Downloads"));
}

TEST(PathPresentation, NetworkPaths) {
    EXPECT_TRUE(is_network_path("\\\\server\\share"));
    EXPECT_TRUE(is_network_path("//server/share"));
    EXPECT_FALSE(is_network_path("/home"));
    EXPECT_FALSE(is_network_path("\\"));

    const FileFacts facts{.remote_mounts = {"/mnt/nas", "/run/user/1000/gvfs/"}};
    EXPECT_TRUE(is_network_path("/mnt/nas", facts));
    EXPECT_TRUE(is_network_path("/mnt/nas/docs/a.txt", facts));
    EXPECT_TRUE(is_network_path("/run/user/1000/gvfs/smb-share:server=x", facts));
    EXPECT_TRUE(is_network_path("//server/share", facts));
    EXPECT_FALSE(is_network_path("/mnt/nasty", facts));
    EXPECT_FALSE(is_network_path("/mnt", facts));
}

TEST(PathPresentation, CustomPathEntries) {
    const std::vector<std::string> lines = {"  # comment",   "",   "---",       "-", "- -",
                                            "  /home/ann  ", "\t", "#/not/this"};
    const auto entries = parse_custom_path_entries(lines);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<CustomPathSeparator>(entries[0]));
    EXPECT_TRUE(std::holds_alternative<CustomPathSeparator>(entries[1]));
    EXPECT_EQ(std::get<std::string>(entries[2]), "- -");
    EXPECT_EQ(std::get<std::string>(entries[3]), "/home/ann");
}

}  // namespace
}  // namespace qm::menu_files
