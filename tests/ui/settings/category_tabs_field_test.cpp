/*
 * Checks the two ways a settings form presents the stored FilterItems value. Opened whole, the
 * form holds a category editor with a drawn row for each stored tab; opened with a key filter, it
 * holds no editor and shows a one-line caption in the form's language. Both tests compare the
 * form's own state with the elements really drawn.
 */
#include "ui/settings/category_tabs_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/service/settings_form_service.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/filters/category_tab_builder.h"

namespace qm {
namespace {

class CategoryTabsFieldTest : public settings_test::FormWindowFixture {};

TEST_F(CategoryTabsFieldTest, AFullFormShowsTheEditorAtFullWidth) {
    // The stored tabs are the editor's rows.
    ASSERT_TRUE(update_settings_form(
        host_.core, Json{{"configId", "clip"},
                         {"values", {{"FilterItems", default_category_item_values().dump()}}}}));
    // A fatal failure inside a helper returns only from that helper; the wrapper ends the test as
    // well, before the form is read.
    ASSERT_NO_FATAL_FAILURE(open({.config_id = "clip"}));
    EXPECT_EQ(form().category_editor->read(*app_).rows.size(),
              default_category_item_values().size());
    std::size_t drawn_rows = 0;
    // Ids are slash-separated paths, so "a/b/tab-row-3" is cut to "tab-row-3". Without a slash,
    // rfind gives npos, npos + 1 wraps to 0 and the whole id is compared.
    for (const uikit::InspectedElement& e : elements())
        drawn_rows += e.id.substr(e.id.rfind('/') + 1).starts_with("tab-row-") ? 1 : 0;
    EXPECT_EQ(drawn_rows, default_category_item_values().size());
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
