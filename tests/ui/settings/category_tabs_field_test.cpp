#include "ui/settings/category_tabs_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/settings/form_window_test_support.h"

namespace qm {
namespace {

class CategoryTabsFieldTest : public settings_test::FormWindowFixture {};

TEST_F(CategoryTabsFieldTest, AFullFormShowsTheEditorAtFullWidth) {
    ASSERT_NO_FATAL_FAILURE(open({.config_id = "clip"}));
    ASSERT_TRUE(form().category_editor.has_value());
    const auto editor = element("tab-editor");
    const auto row = element("settings-row-clip-FilterItems");
    ASSERT_TRUE(editor.has_value());
    ASSERT_TRUE(row.has_value());
    // The editor takes the row's whole width but its padding.
    EXPECT_GT(editor->bounds.size.width, row->bounds.size.width - 40);
    EXPECT_FALSE(shows_text("Edit using Customize in the category bar"));
}

TEST_F(CategoryTabsFieldTest, AnEmbeddedFormShowsTheCaptionInItsLanguage) {
    struct Case {
        UiLanguageCode language;
        std::string caption;
    };
    for (const Case& c :
         std::vector<Case>{{UiLanguageCode::English, "Edit using Customize in the category bar"},
                           {UiLanguageCode::Chinese, "在分类栏「自定义」中编辑"}}) {
        SCOPED_TRACE(c.caption);
        ASSERT_NO_FATAL_FAILURE(open({.config_id = "clip",
                                      .key_filter = std::vector<std::string>{"FilterItems"},
                                      .language = c.language}));
        EXPECT_FALSE(form().category_editor.has_value());
        EXPECT_FALSE(element("tab-editor").has_value());
        EXPECT_TRUE(shows_text(c.caption));
    }
}

}  // namespace
}  // namespace qm
