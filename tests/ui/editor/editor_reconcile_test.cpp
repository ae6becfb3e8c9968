// Reconciling the draft with a record a save returned: which fields take the stored value and
// which inputs are refreshed.

#include "ui/editor/model/editor_reconcile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Sets only the title and the body; every other field keeps its default. The sent, current and
// stored drafts of a test therefore agree on all the rest, and only these two fields can appear in
// a result's changed set.
EditorDraft reconcile_test_draft(std::string title, std::string body) {
    EditorDraft draft;
    draft.title = std::move(title);
    draft.body_text = std::move(body);
    return draft;
}

// Each row pairs the inputs that hold an unfinished composition with an item kind and a tab, and
// names the draft fields that must then be withheld from the stored record. The kind or the tab
// matters only where one input can write to several fields, as the rich and content inputs do.
TEST(EditorReconcile, ProtectedFieldsByComposingInput) {
    struct Case {
        const char* name;
        // Rows name just the flags they set; the remaining ones keep their defaults.
        CompositionFacts facts;
        std::string kind;
        ContentTab tab;
        std::vector<DraftField> fields;
    };
    // The rich rows depend on the kind: an HTML item maps to HtmlData, while a messenger item and
    // an empty kind both map to QqRichText. For content, an HTML item shows that the tab matters
    // too: the source tab gives HtmlData, the plain tab BodyText. Commands, step lists, links and
    // actions on the plain tab each map to a field of their own, and an empty kind falls back to
    // BodyText.
    const Case cases[] = {
        {"nothing composes", {}, "TextClipItem", ContentTab::Plain, {}},
        {"title", {.title = true}, "TextClipItem", ContentTab::Plain, {DraftField::Title}},
        {"link title",
         {.link_title = true},
         "LinkClipItem",
         ContentTab::Plain,
         {DraftField::LinkTitle}},
        {"a path input",
         {.file_paths = true},
         "FileClipItem",
         ContentTab::Plain,
         {DraftField::FilePaths}},
        {"rich editor of an HTML item",
         {.rich = true},
         "HtmlClipItem",
         ContentTab::Rich,
         {DraftField::HtmlData}},
        {"rich error of an HTML item",
         {.rich_error = true},
         "HtmlClipItem",
         ContentTab::Plain,
         {DraftField::HtmlData}},
        {"rich editor of a messenger item",
         {.rich = true},
         "QQRichTextItem",
         ContentTab::Rich,
         {DraftField::QqRichText}},
        {"rich editor with no record",
         {.rich = true},
         "",
         ContentTab::Plain,
         {DraftField::QqRichText}},
        {"content on the HTML source tab",
         {.content = true},
         "HtmlClipItem",
         ContentTab::HtmlSource,
         {DraftField::HtmlData}},
        {"content on the XML source tab",
         {.content = true},
         "QQRichTextItem",
         ContentTab::XmlSource,
         {DraftField::QqRichText}},
        {"content of a command",
         {.content = true},
         "CmdClipItem",
         ContentTab::Plain,
         {DraftField::Command}},
        {"content of a step list",
         {.content = true},
         "StepClipItem",
         ContentTab::Plain,
         {DraftField::StepData}},
        {"content of a link",
         {.content = true},
         "LinkClipItem",
         ContentTab::Plain,
         {DraftField::LinkUrl}},
        {"content of an action",
         {.content = true},
         "ActionClipItem",
         ContentTab::Plain,
         {DraftField::ExecuteParam}},
        {"content of a text",
         {.content = true},
         "TextClipItem",
         ContentTab::Plain,
         {DraftField::BodyText}},
        {"content of an HTML item's plain tab",
         {.content = true},
         "HtmlClipItem",
         ContentTab::Plain,
         {DraftField::BodyText}},
        {"content with no record",
         {.content = true},
         "",
         ContentTab::Plain,
         {DraftField::BodyText}},
        {"title and content together",
         {.title = true, .content = true},
         "TextClipItem",
         ContentTab::Plain,
         {DraftField::Title, DraftField::BodyText}},
    };
    // The sets are compared whole, so a field protected without need fails a row just as a missing
    // one does.
    for (const Case& c : cases) {
        DraftFieldSet expected;
        for (const DraftField field : c.fields)
            expected.insert(field);
        EXPECT_EQ(protected_draft_fields(c.facts, c.kind, c.tab), expected) << c.name;
    }
}

// A three-way merge, decided field by field. The title is the same in current and sent, so the
// stored value replaces it; the body differs from what was sent, so the user typed it after the
// save began and it stays.
TEST(EditorReconcile, BodyTypedDuringATitleSaveIsKept) {
    const EditorDraft sent = reconcile_test_draft("  new title", "body");
    const EditorDraft current = reconcile_test_draft("  new title", "body typed since");
    const EditorDraft stored = reconcile_test_draft("new title", "body");
    // The order is current, sent, stored, then the protected fields. The first three share a type,
    // so swapping them still compiles.
    const DraftReconciliation result = reconcile_draft(current, sent, stored, {});
    EXPECT_EQ(result.draft.title, "new title");  // the host's normalisation arrives
    EXPECT_EQ(result.draft.body_text, "body typed since");
    DraftFieldSet changed;
    changed.insert(DraftField::Title);
    // The set lists fields whose draft value was replaced, not fields that differ from the record:
    // the body differs here but is absent.
    EXPECT_EQ(result.changed, changed);
    // The draft still differs from the stored record: the window stays unsaved.
    EXPECT_FALSE(draft_field_equal(result.draft, stored, DraftField::BodyText));
}

// The title was not edited after the save, so without protection "ABC" would replace "abc" and
// disturb the composition in progress.
TEST(EditorReconcile, ComposingTitleKeepsItsText) {
    const EditorDraft sent = reconcile_test_draft("abc", "body");
    const EditorDraft stored = reconcile_test_draft("ABC", "body");
    DraftFieldSet protect;
    protect.insert(DraftField::Title);
    // Passing sent as the current draft too means that nothing was typed while the save ran.
    const DraftReconciliation result = reconcile_draft(sent, sent, stored, protect);
    EXPECT_EQ(result.draft.title, "abc");
    EXPECT_TRUE(result.changed.empty());
    // Refreshes follow from the changed set alone, so a field that was held back leaves its input
    // untouched. The flag says whether the content editors are composing.
    const InputRefresh refresh = inputs_to_refresh(result.changed, false);
    EXPECT_FALSE(refresh.title);
}

// The save sent new HTML with an outdated plain text, and the record came back with the text that
// matches the HTML. The user did not touch body_text meanwhile, so the stored value is taken.
TEST(EditorReconcile, DerivedPlainTextOfAnHtmlSaveIsAdopted) {
    EditorDraft sent;
    sent.html_data = "<p>new</p>";
    sent.body_text = "old";
    EditorDraft stored = sent;
    stored.body_text = "new";
    const DraftReconciliation result = reconcile_draft(sent, sent, stored, {});
    EXPECT_EQ(result.draft.body_text, "new");
    // Compares one field at a time; a field added to DraftField is covered here only once it is
    // added to this list.
    for (const DraftField field :
         {DraftField::Title, DraftField::BodyText, DraftField::HtmlData, DraftField::QqRichText,
          DraftField::FilePaths, DraftField::ExecuteParam, DraftField::StepData,
          DraftField::Command, DraftField::LinkUrl, DraftField::LinkTitle})
        EXPECT_TRUE(draft_field_equal(result.draft, stored, field));
    // A change in body_text alone is enough to reload the content editors, although the HTML
    // stayed the same.
    const InputRefresh refresh = inputs_to_refresh(result.changed, false);
    EXPECT_TRUE(refresh.content);
    EXPECT_FALSE(refresh.title);
}

// The path list is taken or kept as a whole, never merged entry by entry.
TEST(EditorReconcile, FilePathsCompareElementByElement) {
    EditorDraft sent;
    sent.file_paths = {"/a", "/b"};
    EditorDraft current = sent;
    EditorDraft stored = sent;
    stored.file_paths = {"/a", "/b", "/c"};
    DraftReconciliation result = reconcile_draft(current, sent, stored, {});
    EXPECT_EQ(result.draft.file_paths, stored.file_paths);
    EXPECT_TRUE(inputs_to_refresh(result.changed, false).file_paths);

    // Reordered since the save: the user's order stays.
    current.file_paths = {"/b", "/a"};
    // The same two paths in another order count as an edit, so the stored list is refused entirely
    // and its "/c" does not arrive either.
    result = reconcile_draft(current, sent, stored, {});
    EXPECT_EQ(result.draft.file_paths, current.file_paths);
    EXPECT_TRUE(result.changed.empty());
}

TEST(EditorReconcile, AReplyMatchingTheInputsRefreshesNothing) {
    EditorDraft sent;
    sent.title = "t";
    sent.link_url = "https://example.org";
    sent.link_title = "name";
    // Nothing was edited, so every field may take its stored value, but a value equal to the one
    // already held is not reported as changed.
    const DraftReconciliation result = reconcile_draft(sent, sent, sent, {});
    EXPECT_TRUE(result.changed.empty());
    const InputRefresh refresh = inputs_to_refresh(result.changed, false);
    EXPECT_FALSE(refresh.title || refresh.link_title || refresh.file_paths || refresh.content);
}

// Rows change a single field, so each shows which one input that field reaches. Seven different
// fields share the content flag.
TEST(EditorReconcile, RefreshTableByChangedField) {
    struct Case {
        DraftField field;
        bool content_composing;
        // Filled by position: title, link_title, file_paths, content.
        InputRefresh refresh;
    };
    // The first three rows set content_composing to true on purpose: a composition in the content
    // editors must not delay the title, link title or path inputs.
    const Case cases[] = {
        {DraftField::Title, true, {true, false, false, false}},
        {DraftField::LinkTitle, true, {false, true, false, false}},
        {DraftField::FilePaths, true, {false, false, true, false}},
        {DraftField::BodyText, false, {false, false, false, true}},
        {DraftField::HtmlData, false, {false, false, false, true}},
        {DraftField::QqRichText, false, {false, false, false, true}},
        {DraftField::ExecuteParam, false, {false, false, false, true}},
        {DraftField::StepData, false, {false, false, false, true}},
        {DraftField::Command, false, {false, false, false, true}},
        {DraftField::LinkUrl, false, {false, false, false, true}},
        // a composition in the content editors holds their reload back
        {DraftField::BodyText, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        DraftFieldSet changed;
        changed.insert(c.field);
        const InputRefresh refresh = inputs_to_refresh(changed, c.content_composing);
        // The failure message prints the field's number. BodyText has two rows, with and without
        // composition, so that number alone does not tell them apart.
        EXPECT_EQ(refresh.title, c.refresh.title) << static_cast<int>(c.field);
        EXPECT_EQ(refresh.link_title, c.refresh.link_title) << static_cast<int>(c.field);
        EXPECT_EQ(refresh.file_paths, c.refresh.file_paths) << static_cast<int>(c.field);
        EXPECT_EQ(refresh.content, c.refresh.content) << static_cast<int>(c.field);
    }
}

// Either reason, an edit since the save or protection, is enough to keep the current value. The
// last call has neither, so the stored "ls  " is adopted with its trailing spaces.
TEST(EditorReconcile, ProtectedFieldThatWasAlsoEditedKeepsTheEdit) {
    EditorDraft sent;
    sent.command = "ls";
    EditorDraft current = sent;
    current.command = "ls -l";
    EditorDraft stored = sent;
    stored.command = "ls  ";
    DraftFieldSet protect;
    protect.insert(DraftField::Command);
    EXPECT_EQ(reconcile_draft(current, sent, stored, protect).draft.command, "ls -l");
    EXPECT_EQ(reconcile_draft(current, sent, stored, {}).draft.command, "ls -l");
    EXPECT_EQ(reconcile_draft(sent, sent, stored, {}).draft.command, "ls  ");
}

}  // namespace
}  // namespace qm
