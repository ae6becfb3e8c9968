#include "ui/settings/line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(LineListRowLabel, NamesTheSeparatorInTheUiLanguage) {
    EXPECT_EQ(line_list_row_label(" --- ", 2), "Separator");
    EXPECT_EQ(line_list_row_label("----", 2), "----");
    EXPECT_EQ(line_list_row_label("/home/a", 2), "/home/a");
    EXPECT_EQ(line_list_row_label("---", 1), "分隔线");
}

}  // namespace
}  // namespace qm
