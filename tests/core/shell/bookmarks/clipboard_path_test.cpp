#include "core/shell/clipboard_path/clipboard_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::TempFolder;
using test::write_test_file;

TEST(ClipboardPath, TheFirstNonBlankLineWhenItNamesAnExistingPath) {
    const TempFolder folder;
    const std::string file = (folder / "notes file.txt").string();
    const std::string dir = (folder / "sub").string();
    write_test_file(file, "x");
    std::filesystem::create_directories(dir);
    const std::string missing = (folder / "missing.txt").string();

    struct Case {
        std::string text;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {file, file},
        {dir, dir},
        {"\n \r\n\t" + file + "  \r\nsecond line", file},
        {"\r\r" + dir + "\rnext", dir},
        {"\"" + file + "\"", file},
        {"  \" " + file + " \"  ", file},
        {"\"\"" + dir + "\"\"", dir},
        {"\u3000" + file + "\u3000", file},  // ideographic spaces around it
        // Only the first non-blank line counts, even when a later one exists.
        {missing + "\n" + file, std::nullopt},
        {"", std::nullopt},
        {" \r\n\t\n", std::nullopt},
        {"\"\"", std::nullopt},
        {missing, std::nullopt},
        {"notes file.txt", std::nullopt},  // relative
        {"./sub", std::nullopt},
        {file + std::string(1, '\0') + "x", std::nullopt},
        {"C:\\Windows\\notepad.exe", std::nullopt},
        {"/" + std::string(5000, 'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipboard_path(c.text), c.path) << c.text.substr(0, 200);
    }
}

}  // namespace
}  // namespace qm
