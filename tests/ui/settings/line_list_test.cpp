#include "ui/settings/line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(LineListLines, SplitsAtLineFeedsDroppingTheCarriageReturnBeforeThem) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"C:\\A\r\n---\n\nD:\\B\n", {"C:\\A", "---", "", "D:\\B"}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        // Only the carriage return directly before a line feed goes.
        {"a\r\rb\r", {"a\r\rb\r"}},
        {"a\r\r\nb", {"a\r", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(line_list_lines(c.text), c.lines);
    }
}

TEST(LineListRowLabel, NamesTheSeparatorInTheUiLanguage) {
    EXPECT_EQ(line_list_row_label(" --- ", 2), "Separator");
    EXPECT_EQ(line_list_row_label("----", 2), "----");
    EXPECT_EQ(line_list_row_label("/home/a", 2), "/home/a");
    EXPECT_EQ(line_list_row_label("---", 1), "分隔线");
}

}  // namespace
}  // namespace qm
