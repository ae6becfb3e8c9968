#include "core/util/path.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Path, RecognisesWindowsStylePaths) {
    struct Case {
        const char* path;
        bool windows;
    };
    const Case cases[] = {
        {R"(C:\Pics\a.png)", true},
        {"c:/pics/a.png", true},
        {"C:", true},
        {R"(\\server\share)", true},
        {R"(\\?\C:\x)", true},
        {R"(rel\name)", true},
        {"/home/u/a.png", false},
        {"relative/name.txt", false},
        {"", false},
        {"a:b", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_windows_style_path(c.path), c.windows) << c.path;
    }
}

// Each prefix check across the forms its callers meet: stored Windows paths, POSIX paths,
// the short and broken shapes, and a non-ASCII first character (which only older documents
// take for a drive).
TEST(Path, DriveAndNetworkPrefixes) {
    struct Case {
        std::string_view path;
        bool drive_prefix;
        bool drive_root;
        bool drive_root_any;
        bool network;
        bool windows_absolute;
    };
    const Case cases[] = {
        {R"(C:\x)", true, true, true, false, true},
        {"c:/x", true, true, true, false, true},
        {"Z:/", true, true, true, false, true},
        {"C:", true, false, false, false, false},
        {"C:x", true, false, false, false, false},
        {"1:/a", false, false, true, false, false},
        {"\xC3\xA9:\\x", false, false, true, false, false},
        {"\xC3\xA9:", false, false, false, false, false},
        {":/a", false, false, false, false, false},
        {R"(\\server\share)", false, false, false, true, true},
        {R"(\\?\C:\x)", false, false, false, true, true},
        {R"(\\)", false, false, false, true, true},
        {R"(\x)", false, false, false, false, false},
        {"//server/share", false, false, false, false, false},
        {"/home/u", false, false, false, false, false},
        {"a/b", false, false, false, false, false},
        {"", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_drive_prefix(c.path), c.drive_prefix) << c.path;
        EXPECT_EQ(has_drive_root(c.path), c.drive_root) << c.path;
        EXPECT_EQ(has_drive_root(c.path, DriveName::AnyCharacter), c.drive_root_any) << c.path;
        EXPECT_EQ(has_network_prefix(c.path), c.network) << c.path;
        EXPECT_EQ(is_windows_absolute_path(c.path), c.windows_absolute) << c.path;
    }
}

// A path and the file name it should give.
struct FileNameCase {
    const char* path;
    const char* name;
};

TEST(Path, FileNameIsTheLastOrdinaryComponent) {
    const FileNameCase cases[] = {
        {R"(C:\Pics\a.png)", "a.png"},
        {R"(C:\Pics\a.png\)", "a.png"},
        {R"(C:/Pics\mixed/b.txt)", "b.txt"},
        {R"(C:\)", ""},
        {"C:", ""},
        {"C:name.txt", "name.txt"},
        {R"(\\server\share)", ""},
        {R"(\\server\share\)", ""},
        {R"(\\server\share\dir\f.doc)", "f.doc"},
        {R"(\\?\C:\x\y)", "y"},
        {R"(\\?\C:\)", ""},
        {R"(\\?\UNC\server\share\z)", "z"},
        {R"(C:\a\..)", ""},
        {R"(C:\a\.)", "a"},
        {"/home/u/a.txt", "a.txt"},
        {"/home/u/dir/", "dir"},
        {"/", ""},
        {"", ""},
        {"a/..", ""},
        {"a/./", "a"},
        {"plain", "plain"},
    };
    for (const FileNameCase& c : cases) {
        EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
    }
}

TEST(Path, PosixFileNameTakesABackslashForPartOfTheName) {
    const FileNameCase cases[] = {
        {R"(/cfg/dir\ClipConfig.json)", R"(dir\ClipConfig.json)"},
        {R"(C:.json)", R"(C:.json)"},
        {R"(a\..)", R"(a\..)"},
        {"/cfg/a.json/./", "a.json"},
        {"/cfg/..", ""},
        {"C:", "C:"},
        {"", ""},
    };
    for (const FileNameCase& c : cases) {
        EXPECT_EQ(posix_path_file_name(c.path), c.name) << c.path;
    }
}

TEST(Path, WithinMeansTheFolderItselfOrBelowASeparator) {
    struct Case {
        const char* path;
        const char* folder;
        char separator;
        bool within;
    };
    const Case cases[] = {
        {"/data", "/data", '/', true},        {"/data/x", "/data", '/', true},
        {"/data/x", "/data//", '/', true},    {"/data", "/data/", '/', true},
        {"/database", "/data", '/', false},   {"/dat", "/data", '/', false},
        {"/Data/x", "/data", '/', false},     {"/x", "/", '/', true},
        {R"(c:\a\b)", R"(c:\a)", '\\', true}, {R"(c:\ab)", R"(c:\a)", '\\', false},
        {"c:/a/b", R"(c:\a)", '\\', false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_text_is_within(c.path, c.folder, c.separator), c.within)
            << c.path << " in " << c.folder;
    }
}

TEST(Path, LinuxPathOfTextTakesAWholeLineThatIsOnePath) {
    struct Case {
        std::string_view line;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"/home/u/Pictures/cat.png", "/home/u/Pictures/cat.png"},
        {"/home/u/gone.png", "/home/u/gone.png"},
        {"/etc/hosts", "/etc/hosts"},
        {"/home/u/My Pictures/cat 1.png", "/home/u/My Pictures/cat 1.png"},
        {"/home/u/My Documents/", "/home/u/My Documents/"},
        {"/home/u/a\\b.txt", "/home/u/a\\b.txt"},  // a backslash is a character of a name
        {"/home/u/notes:2024.txt", "/home/u/notes:2024.txt"},
        {"~/Pictures/cat.png", "/home/u/Pictures/cat.png"},
        {"~/", std::nullopt},  // names no file
        {"file:///home/u/My%20Pictures/cat.png", "/home/u/My Pictures/cat.png"},
        {"FILE://localhost/tmp/a.png", "/tmp/a.png"},
        {"file:///tmp/%E6%96%87.png", "/tmp/\xE6\x96\x87.png"},
        // Sentences and commands that start with "/".
        {"/usr/bin is a folder", std::nullopt},
        {"/me waves", std::nullopt},
        {"/join #channel", std::nullopt},
        {"/usr/bin and /usr/lib", std::nullopt},
        {"/ is the root", std::nullopt},
        {"/home/u/a .png", std::nullopt},
        {"/home/u/a  b.png", std::nullopt},
        {"/home/u/ a.png", std::nullopt},
        {"/home/u/a\tb.png", std::nullopt},
        {"/home/u/a\xC2\xA0"
         "b.png",
         std::nullopt},  // a no-break space
        {"/home/u/what?.png", std::nullopt},
        {"/home/u/<a>.png", std::nullopt},
        {"/home/u/a|b", std::nullopt},
        {"/home/u/\"a\"", std::nullopt},
        {"/", std::nullopt},
        {"///", std::nullopt},
        {"//server/share", std::nullopt},
        {"~user/a.png", std::nullopt},
        {"~", std::nullopt},
        {"home/u/a.png", std::nullopt},
        {"file://nas/share/a.png", std::nullopt},  // another machine
        {"file:///tmp/a.png?x=1", std::nullopt},
        {"file:///tmp/a%00.png", std::nullopt},
        {"file:///tmp/a%2", std::nullopt},
        {"file:///tmp/a b.png", std::nullopt},
        {"file:C:/a.png", std::nullopt},
        {"https://example.com/a.png", std::nullopt},
        // The Windows forms keep their own rules.
        {"C:\\Pictures\\cat.png", std::nullopt},
        {"\\\\nas\\share\\cat.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linux_path_of_text(c.line, "/home/u/"), c.path) << c.line;
    }
    EXPECT_EQ(linux_path_of_text("~/a.png", "/"), std::optional<std::string>("/a.png"));
    EXPECT_FALSE(linux_path_of_text("~/a.png", "").has_value());
    EXPECT_FALSE(linux_path_of_text("~/a.png", "relative").has_value());
}

TEST(Path, FileSystemPathRefusesANulByte) {
    EXPECT_EQ(file_system_path("/tmp/a.png"), std::filesystem::path("/tmp/a.png"));
    EXPECT_FALSE(file_system_path(std::string_view("/tmp/a.png\0.txt", 14)).has_value());
}

}  // namespace
}  // namespace qm
