// The sizes a new editor window opens with, the one-line input metrics and the blank id check.

#include "ui/editor/model/editor_window_metrics.h"

#include <gtest/gtest.h>

#include "core/util/json.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// Wraps the members in an editorDock object: "width":520 becomes {"editorDock":{"width":520}}, and
// an empty text gives an empty object.
Json metrics_dock(std::string_view members) {
    auto parsed =
        parse_json_strict(std::string(R"({"editorDock":{)") + std::string(members) + "}}");
    EXPECT_TRUE(parsed.has_value()) << members;
    // A text that does not parse has already failed the test above; the null Json lets the caller
    // go on without reading an empty result.
    return parsed ? *parsed : Json();
}

TEST(EditorWindowSizes, TokensAndFallbacks) {
    struct Case {
        const char* members;
        float width;
        float min_width;
    };
    // A missing, negative or non-numeric size falls back to 480 wide and 320 at least, while a
    // width of 0 is a valid number and is kept.
    const Case cases[] = {
        {R"("width":520,"minWidth":360)", 520, 360},
        {R"("minWidth":360)", 480, 360},
        {R"("width":-1)", 480, 320},
        {R"("width":"520")", 480, 320},
        {R"("width":0)", 0, 320},
    };
    for (const Case& c : cases) {
        const EditorWindowSizes sizes = editor_window_sizes_in(metrics_dock(c.members));
        EXPECT_EQ(sizes.width, c.width) << c.members;
        EXPECT_EQ(sizes.min_width, c.min_width) << c.members;
        // No case sets a height, so the fallbacks 600 and 250 must hold whatever the widths are.
        EXPECT_EQ(sizes.height, 600) << c.members;
        EXPECT_EQ(sizes.min_height, 250) << c.members;
    }
    EXPECT_EQ(editor_window_sizes(), (EditorWindowSizes{480, 600, 320, 250}));
}

TEST(EditorLineInputs, MetricsFromTokens) {
    struct Case {
        const char* members;
        float font;
        EditorLineInputMetrics expected;
    };
    // The expected values are font, control height, horizontal padding and gap. A negative gap
    // falls back to 4 and a padding of 0 is kept, but a control height or font of 0 is raised to
    // 1.
    const Case cases[] = {
        {"", 14, {14, 30, 10, 4}},
        {R"("fieldGap":-2)", 14, {14, 30, 10, 4}},
        {R"("controlHeight":0)", 14, {14, 1, 10, 4}},
        {R"("controlHeight":36,"controlPaddingX":0,"fieldGap":6)", 13, {13, 36, 0, 6}},
        {"", 0, {1, 30, 10, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor_line_input_metrics_in(metrics_dock(c.members), c.font), c.expected)
            << c.members;
}

TEST(EditorOpenRequests, BlankIds) {
    EXPECT_TRUE(editor_request_id_blank(""));
    EXPECT_TRUE(editor_request_id_blank("   "));
    // The ideographic space U+3000 counts as blank just like a tab or a line break.
    EXPECT_TRUE(editor_request_id_blank("\t\u3000\n"));
    // Spaces around an id do not make it blank.
    EXPECT_FALSE(editor_request_id_blank(" 12 "));
}

TEST(EditorOpenRequests, NoItemTextByLanguage) {
    {
        // The block ends the English scope before the Chinese one begins.
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(editor_no_item_selected_text(), "No item is selected");
    }
    {
        test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(editor_no_item_selected_text(), "未选择条目");
    }
}

}  // namespace
}  // namespace qm
