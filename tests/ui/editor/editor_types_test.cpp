// The draft's fields: their wire names and the per-field comparison the dirty check and the
// save request build on.

#include "ui/editor/model/editor_types.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// A draft with every field set, each to a different text.
EditorDraft full_draft() {
    // No field is left empty, so a later edit shows up as one non-empty text against another and
    // not as empty against set.
    return EditorDraft{.title = "t",
                       .body_text = "b",
                       .html_data = "<p>h</p>",
                       .qq_rich_text = "<QQRichEditFormat/>",
                       .file_paths = {"/a", "/b"},
                       .execute_param = "x",
                       .step_data = "s",
                       .command = "c",
                       .link_url = "https://e.test",
                       .link_title = "l"};
}

// Changes one field at a time in the second draft and compares the pair field by field, which
// catches a comparison that reads a neighbouring member.
TEST(EditorDraftFields, EachFieldComparesOnlyItself) {
    for (DraftField changed : kDraftFields) {
        EditorDraft a = full_draft();
        EditorDraft b = full_draft();
        // The file paths are a list with no text member: draft_text_member gives null for them, so
        // they need a branch of their own before the dereference below.
        if (changed == DraftField::FilePaths)
            b.file_paths.push_back("/c");
        else
            *draft_text_member(b, changed) += "!";
        for (DraftField field : kDraftFields) {
            // With the title changed, "t" meets "t!": only the title may differ, and the remaining
            // fields must still compare equal.
            EXPECT_EQ(draft_field_equal(a, b, field), field != changed)
                << draft_field_name(changed) << " changed, " << draft_field_name(field)
                << " compared";
        }
        // The comparison of whole drafts has to notice the single change too.
        EXPECT_NE(a, b);
    }
}

TEST(EditorDraftFields, FilePathOrderMatters) {
    EditorDraft a = full_draft();
    EditorDraft b = full_draft();
    // Both drafts hold the same two paths, {"/a", "/b"} against {"/b", "/a"}, so a comparison as
    // sets would wrongly pass them as equal.
    std::swap(b.file_paths[0], b.file_paths[1]);
    EXPECT_FALSE(draft_field_equal(a, b, DraftField::FilePaths));
}

TEST(EditorDraftFields, WireNamesInDraftOrder) {
    const char* expected[] = {"title",        "bodyText", "htmlData", "qqRichText", "filePaths",
                              "executeParam", "stepData", "command",  "linkUrl",    "linkTitle"};
    // The loop runs to the size of kDraftFields, so a field added there needs its wire name in the
    // list above, at the same position.
    for (std::size_t i = 0; i < kDraftFields.size(); ++i)
        EXPECT_EQ(draft_field_name(kDraftFields[i]), expected[i]);
    EditorDraft draft = full_draft();
    // The list field has no text to point at, yet reading its text is allowed and gives an empty
    // one.
    EXPECT_EQ(draft_text_member(draft, DraftField::FilePaths), nullptr);
    EXPECT_EQ(draft_text(draft, DraftField::FilePaths), "");
    EXPECT_EQ(draft_text(draft, DraftField::LinkUrl), "https://e.test");
}

TEST(EditorItemKeys, EqualOnlyWithFlagAndIdEqual) {
    EXPECT_EQ((EditorItemKey{false, "a"}), (EditorItemKey{false, "a"}));
    EXPECT_NE((EditorItemKey{false, "a"}), (EditorItemKey{true, "a"}));
    // Ids are compared byte by byte: a trailing space or another letter case makes another item.
    EXPECT_NE((EditorItemKey{false, "a"}), (EditorItemKey{false, "a "}));
    EXPECT_NE((EditorItemKey{false, "A"}), (EditorItemKey{false, "a"}));
}

TEST(ContentTabs, ProbeNames) {
    EXPECT_EQ(content_tab_name(ContentTab::Plain), "body");
    EXPECT_EQ(content_tab_name(ContentTab::HtmlSource), "html-source");
    EXPECT_EQ(content_tab_name(ContentTab::XmlSource), "qq-source");
    EXPECT_EQ(content_tab_name(ContentTab::Rich), "rich");
    // Pins the number behind the enumerator, so reordering the tabs fails here.
    EXPECT_EQ(static_cast<int>(ContentTab::Rich), 3);
}

}  // namespace
}  // namespace qm
