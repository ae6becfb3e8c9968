// The custom-directories editor's rules without a window: the panel's place in viewports of
// every size, separator lines, the already-listed test of an open folder and the edit of each
// command.

#include "ui/super_menu/custom_dirs_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qm {

inline void PrintTo(const CustomDirsPanelBounds& b, std::ostream* out) {
    *out << b.width << " x " << b.max_height << " at " << b.left << ", " << b.top;
}

namespace {

using DirLines = std::vector<std::string>;

struct DirsPanelCase {
    float width;
    float height;
    CustomDirsPanelBounds expected;
};

TEST(CustomDirsPanel, StandsCentredWithItsMarginsAndNeverGetsANegativeSize) {
    const DirsPanelCase cases[] = {
        {300, 200, {.left = 12, .top = 120, .width = 276, .max_height = 40}},
        {1000, 800, {.left = 280, .top = 120, .width = 440, .max_height = 640}},
        // Just wide enough for the 440 px panel and both margins: it touches the left margin.
        {464, 800, {.left = 12, .top = 120, .width = 440, .max_height = 640}},
        // A viewport narrower than the margins: 1 px wide, as far right as the margin allows.
        {20, 800, {.left = 7, .top = 120, .width = 1, .max_height = 640}},
        {10, 800, {.left = 0, .top = 120, .width = 1, .max_height = 640}},
        // Too low for the room above and below: the panel keeps 1 px and stands in the margin.
        {1000, 100, {.left = 280, .top = 87, .width = 440, .max_height = 1}},
        {1000, 10, {.left = 280, .top = 0, .width = 440, .max_height = 1}},
    };
    for (const DirsPanelCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(custom_dirs_panel_bounds(c.width, c.height), c.expected);
    }
}

TEST(CustomDirsLines, OnlyLinesOfHyphensAreSeparators) {
    EXPECT_TRUE(is_custom_dirs_separator("-----"));
    EXPECT_TRUE(is_custom_dirs_separator("---"));
    EXPECT_TRUE(is_custom_dirs_separator(""));
    EXPECT_FALSE(is_custom_dirs_separator("- a"));
    EXPECT_FALSE(is_custom_dirs_separator("--- "));
    EXPECT_FALSE(is_custom_dirs_separator("# ---"));
}

struct DirListedCase {
    const char* folder;
    DirLines lines;
    bool listed;
};

TEST(CustomDirsLines, AFolderIsListedWhateverItsTrailingSlashesButInItsOwnLetterCase) {
    const DirListedCase cases[] = {
        {R"(C:\Work\)", {R"(C:\Work)"}, true},
        {R"(C:\Work\)", {"C:/Work"}, false},
        {"/home/u/docs", {"/etc", "/home/u/docs//"}, true},
        // Linux paths differ by letter case.
        {"/home/u/Docs", {"/home/u/docs"}, false},
        {"/home/Éa", {"/home/éa"}, false},
        {"/home/u/docs", {"/home/u/doc"}, false},
        {"/home/u/docs", {}, false},
        // Only trailing slashes go; the root "/" strips to the empty text on both sides.
        {"/", {"\\"}, true},
    };
    for (const DirListedCase& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(is_custom_dir_listed(c.folder, c.lines), c.listed);
    }
}

TEST(CustomDirsLines, TheDocumentsStringsSkipOtherEntriesAndMissingArrays) {
    const Json document = Json::parse(R"({"lines": ["/a", 3, null, "---", {"x": 1}, "/b"],
                                          "openedFolders": "/not-an-array"})");
    EXPECT_EQ(custom_dirs_strings(document, "lines"), (DirLines{"/a", "---", "/b"}));
    EXPECT_EQ(custom_dirs_strings(document, "openedFolders"), DirLines{});
    EXPECT_EQ(custom_dirs_strings(document, "paths"), DirLines{});
    EXPECT_EQ(custom_dirs_strings(Json(nullptr), "lines"), DirLines{});
    EXPECT_EQ(custom_dirs_strings(Json::array({"/a"}), "lines"), DirLines{});
}

struct DirEditCase {
    const char* name;
    std::size_t index;
    const char* argument;
    std::optional<DirLines> expected;
};

TEST(CustomDirsLines, EachCommandEditsTheListOrIsRefusedByItsGuard) {
    const DirLines lines = {"/a", "---", "/c"};
    const DirEditCase cases[] = {
        {"up", 1, "", DirLines{"---", "/a", "/c"}},
        {"up", 0, "", std::nullopt},
        {"up", 3, "", std::nullopt},
        {"down", 1, "", DirLines{"/a", "/c", "---"}},
        {"down", 2, "", std::nullopt},
        {"down", static_cast<std::size_t>(-1), "", std::nullopt},
        {"remove", 2, "", DirLines{"/a", "---"}},
        {"remove", 3, "", std::nullopt},
        // "add" tests no duplicate: the caller decides whether a listed folder may go in.
        {"add", 0, "/a", DirLines{"/a", "---", "/c", "/a"}},
        {"separator", 0, "", DirLines{"/a", "---", "/c", "---"}},
        {"pick", 0, "", lines},
        {"sort", 0, "", std::nullopt},
        {"", 0, "", std::nullopt},
    };
    for (const DirEditCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        EXPECT_EQ(edit_custom_dirs_lines(lines, c.name, c.index, c.argument), c.expected);
    }
    EXPECT_EQ(edit_custom_dirs_lines({}, "remove", 0, ""), std::nullopt);
    EXPECT_EQ(edit_custom_dirs_lines({"/only"}, "down", 0, ""), std::nullopt);
}

}  // namespace
}  // namespace qm
