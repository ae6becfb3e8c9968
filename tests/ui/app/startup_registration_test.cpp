#include "ui/app/startup_registration.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

Expected<std::string, std::string> executable_at(std::string path) {
    return path;
}

std::function<Expected<std::string, std::string>()> executable(std::string path) {
    return [path] { return executable_at(path); };
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(StartupEntry, TheFolderComesFromXdgConfigHomeOrHome) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::filesystem::path> folder;
    };
    for (const Case& c : {
             Case{{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/autostart"},
             Case{{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}},
                  "/home/u/.config/autostart"},
             Case{{{"HOME", "/home/u"}}, "/home/u/.config/autostart"},
             Case{{}, std::nullopt},
         }) {
        const auto variable = [&c](std::string_view name) -> std::optional<std::string> {
            const auto found = c.variables.find(std::string(name));
            return found == c.variables.end() ? std::nullopt
                                              : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(autostart_folder(variable), c.folder);
    }
}

TEST(StartupEntry, ExecQuotesThePathSoItStaysOneArgument) {
    const std::string text = startup_entry_text("/opt/my apps/q\"m$`x\\y%z");
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/q\\\\\"m\\\\$\\\\`x\\\\\\\\y%%z\" --background\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n"));
    // A line break in the path cannot start a key of its own.
    EXPECT_EQ(startup_entry_text("/a\nHidden=true").find("\nHidden="), std::string::npos);
}

TEST(StartupEntry, TurningOnWritesTheEntryWithTheUsersUmaskAndRemovesTheLegacyOne) {
    test::TempFolder home;
    const auto folder = home.path() / "autostart";
    test::write_test_file(folder / startup_entry_file(kLegacyStartupEntryName), "old");
    test::ScopedPrivateProcess process(022);

    EXPECT_EQ(sync_startup_entry(true, folder, executable("/usr/bin/quillmarsh")), std::nullopt);
    const auto entry = folder / "Galvorine.StowLark.desktop";
    EXPECT_EQ(test::read_test_file(entry), startup_entry_text("/usr/bin/quillmarsh"));
    EXPECT_EQ(mode_of(entry), 0644U);
    EXPECT_EQ(mode_of(folder), 0755U);
    EXPECT_FALSE(std::filesystem::exists(folder / startup_entry_file(kLegacyStartupEntryName)));
    // Nothing but the entry is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);

    EXPECT_EQ(sync_startup_entry(false, folder, executable("unused")), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Turning off again, with nothing left to remove, is no failure.
    EXPECT_EQ(sync_startup_entry(false, folder, executable("unused")), std::nullopt);
}

TEST(StartupEntry, FailuresNameWhatWasNotDone) {
    test::TempFolder home;
    const auto folder = home.path() / "autostart";
    EXPECT_EQ(sync_startup_entry(true, folder, executable("  ")), std::string(kEmptyStartupPath));
    EXPECT_FALSE(std::filesystem::exists(folder / "Galvorine.StowLark.desktop"));

    const auto unresolved = sync_startup_entry(
        true, folder, [] { return Expected<std::string, std::string>(std::unexpected("gone")); });
    EXPECT_EQ(unresolved, "Cannot resolve startup executable: gone");
    EXPECT_EQ(sync_startup_entry(false, std::nullopt, executable("x")).has_value(), true);

    // A legacy entry that cannot be removed stops the write; with the setting off both removals
    // are tried and both failures reported.
    std::filesystem::create_directories(folder / startup_entry_file(kLegacyStartupEntryName) / "x");
    std::filesystem::create_directories(folder / startup_entry_file(kStartupEntryName) / "x");
    const auto on = sync_startup_entry(true, folder, executable("/usr/bin/quillmarsh"));
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->starts_with("Cannot remove legacy startup value Galvorine.StowLark.Tauri: "))
        << *on;
    const auto off = sync_startup_entry(false, folder, executable("x"));
    ASSERT_TRUE(off);
    EXPECT_NE(off->find("; Cannot remove startup value Galvorine.StowLark: "), std::string::npos)
        << *off;
}

}  // namespace
}  // namespace qm
