// Counts with their nouns in the UI language: English says one file and two files, Chinese has
// one form for every count.
#include "core/config/ui_language/process_ui_language.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

TEST(ProcessUiCount, EnglishTakesTheSingularForExactlyOne) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    struct Case {
        std::uint64_t count;
        std::string_view text;
    };
    for (const Case& c : {Case{0, "0 files"}, Case{1, "1 file"}, Case{2, "2 files"},
                          Case{11, "11 files"}, Case{21, "21 files"}}) {
        EXPECT_EQ(process_ui_count_text(c.count, "个文件", "file", "files"), c.text);
    }
    EXPECT_EQ(process_ui_count_noun(1, "条", "item", "items"), "item");
    EXPECT_EQ(process_ui_count_noun(100000, "条", "item", "items"), "items");
}

TEST(ProcessUiCount, ChineseHasOneFormForEveryCount) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(process_ui_count_text(1, "个文件", "file", "files"), "1 个文件");
    EXPECT_EQ(process_ui_count_text(3, "个文件", "file", "files"), "3 个文件");
    EXPECT_EQ(process_ui_count_noun(1, "条", "item", "items"), "条");
}

}  // namespace
}  // namespace qm
