// The editor's Content page in an offscreen window: the sections each kind gets (and which
// editors belong to favorites only), the HTML and messenger tab strips and their switches, the
// folder page, the labels of step and action cards, the canvas counter, what the content canvas
// is loaded with and in which mode and colours, and the undo history across reloads.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/editor/editor_window_test_support.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_content_load.h"
#include "ui/editor/model/editor_style.h"

namespace qm {
namespace {

using editor_test::EditorWindowFixture;

// The first member is the favorite flag. The same detail opened under either key can get a
// different page, which several tests below rely on.
const EditorItemKey kContentHistoryKey{false, "h1"};
const EditorItemKey kContentFavoriteKey{true, "f1"};

// Builds the least detail the tests need and lays the extra fields over it. An extra field with
// the same key wins, so a test could also replace the id or the revision.
Json content_detail(std::string kind, Json extra = Json::object()) {
    Json detail{{"id", "x"}, {"kind", std::move(kind)}, {"revision", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        detail[it.key()] = it.value();
    return detail;
}

// The helpers change the editor through edit() and then draw, so that lookups of elements and
// texts made afterwards see the new state.
class EditorContent : public EditorWindowFixture {
protected:
    // The expected texts are mostly English, so the language is set once the base fixture is
    // ready. Tests that check Chinese switch the process language themselves.
    void SetUp() override {
        EditorWindowFixture::SetUp();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    void switch_tab(ContentTab tab) {
        edit([&](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
            switch_content_tab(e, tab, w, cx);
        });
        draw();
    }
    // Loads the editors again without touching the tab or the item. This takes the path for
    // unchanged content, where the text is recorded or kept and the history survives.
    void reload() {
        edit([](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
            load_content_editors(e, w, cx);
        });
        draw();
    }
    // A canvas may have no history object yet; that counts as depth 0, the same as an empty undo
    // stack.
    std::size_t undo_depth() {
        const auto& history = content_canvas().history;
        return history ? history->undo_stack.size() : 0;
    }
    // A member and not a local, so that it lives for the whole test and spans the language changes
    // made in the test bodies.
    test::ScopedProcessLanguage language_;
};

// Link, command, step and action items appear twice, once for each target: as favorites with their
// own sections, as history items with the title-only note and the original data. An unknown kind
// gets that note even as a favorite.
TEST_F(EditorContent, EachKindGetsItsSectionsAndFavoriteEditorsStayWithFavorites) {
    EditorDraft draft;
    // Three elements, from which the step card makes its "3 steps".
    draft.step_data = "[1, 2, 3]";
    const struct {
        const char* kind;
        bool favorite;
        std::vector<std::string> texts;  // drawn inside the page
    } cases[] = {
        {"TextClipItem", false, {"Text content"}},
        {"LinkClipItem", true, {"URL", "The title above is used as the link name."}},
        {"StepClipItem",
         true,
         {"3 steps", "Edit the data below, retaining the step structure", "Step data"}},
        {"CmdClipItem", true, {"Command"}},
        {"ActionClipItem",
         true,
         {"Deploy", "Action reference · Read only", "Execution parameters"}},
        {"LinkClipItem",
         false,
         {"This type currently supports title edits only.", "Original data · Read only"}},
        {"CmdClipItem",
         false,
         {"This type currently supports title edits only.", "Original data · Read only"}},
        {"StepClipItem",
         false,
         {"This type currently supports title edits only.", "Original data · Read only"}},
        {"ActionClipItem",
         false,
         {"This type currently supports title edits only.", "Original data · Read only"}},
        {"SomethingNew",
         true,
         {"This type currently supports title edits only.", "Original data · Read only"}},
    };
    for (const auto& c : cases) {
        const EditorItemKey key = c.favorite ? kContentFavoriteKey : kContentHistoryKey;
        open(key);
        // The same draft and actionTitle go to every kind. Only the action row expects "Deploy",
        // as the title of its card.
        show_item(key, content_detail(c.kind, Json{{"actionTitle", "Deploy"}}), draft);
        // All texts drawn inside the page come back as one string. Searching in it checks that a
        // text is there, not its place or that nothing else is drawn.
        const std::string page = texts_in("editor-content");
        for (const std::string& text : c.texts)
            EXPECT_NE(page.find(text), std::string::npos)
                << c.kind << " " << c.favorite << ": " << text << " in " << page;
        // The link field must be there for the favorite link and absent in all other rows,
        // including the history link; the first expected text "URL" marks that one row.
        EXPECT_EQ(element("editor-link").has_value(), c.favorite && c.texts[0] == "URL") << c.kind;
        // The strip belongs to the HTML and messenger kinds, and neither is in the table.
        EXPECT_FALSE(element("editor-content-tabs").has_value()) << c.kind;
    }
}

TEST_F(EditorContent, StepAndActionCardsFallBackToTheirOwnTitles) {
    // The titles made by the editor change with the language, while "Build" comes from the item
    // and stays as it is.
    const struct {
        const char* kind;
        const char* step_data;
        Json extra;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"StepClipItem", "[]", Json::object(), "0 steps", "0 个步骤"},
        {"StepClipItem", "{\"a\": 1}", Json::object(), "Step data", "步骤数据"},
        {"StepClipItem", "not json", Json::object(), "Step data", "步骤数据"},
        {"ActionClipItem", "", Json{{"actionTitle", ""}}, "Ulvoran action", "Ulvoran 动作"},
        {"ActionClipItem", "", Json{{"actionTitle", "Build"}}, "Build", "Build"},
    };
    for (const auto& c : cases) {
        EditorDraft draft;
        draft.step_data = c.step_data;
        // The round before this one ended in Chinese, so the language has to be set back before
        // the item is shown.
        set_process_resolved_ui_language(UiLanguageCode::English);
        open(kContentFavoriteKey);
        show_item(kContentFavoriteKey, content_detail(c.kind, c.extra), draft);
        EXPECT_EQ(texts_in("editor-reference-title"), c.english) << c.kind << c.step_data;
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        // A redraw is enough, without loading the item again: the title is worked out while
        // drawing and not stored in a language.
        draw();
        EXPECT_EQ(texts_in("editor-reference-title"), c.chinese) << c.kind << c.step_data;
    }
}

TEST_F(EditorContent, TheCanvasCounterCountsCharactersAndLines) {
    open(kContentHistoryKey);
    // An empty draft is shown first, so the counter has to start at 0 lines and then follow the
    // text of the second load under the same key.
    show_item(kContentHistoryKey, content_detail("TextClipItem"), EditorDraft{});
    EXPECT_EQ(texts_in("editor-canvas-counter"), "0 characters · 0 lines");
    EditorDraft draft;
    draft.body_text = "a\r\nb\n";
    show_item(kContentHistoryKey, content_detail("TextClipItem"), draft);
    // CR and LF count as two characters but as one line break: a, CR, LF, b, LF are 5 characters
    // on 3 lines.
    EXPECT_EQ(texts_in("editor-canvas-counter"), "5 characters · 3 lines");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(texts_in("editor-canvas-counter"), "5 字符 · 3 行");
}

// The rows follow the ids in the detail, not the children that were loaded. "gone" has no loaded
// child and is still listed under its id.
TEST_F(EditorContent, TheFolderPageListsChildrenByTitleNameOrId) {
    const Json folder = content_detail(
        "FavoriteClipItem", Json{{"isFolder", true}, {"children", {"a", "b", "c", "gone"}}});
    const std::vector<Json> children{
        Json{{"id", "a"}, {"title", ""}, {"name", "Alpha"}, {"kind", "Cmd"}},
        Json{{"id", "b"}, {"name", "Beta"}, {"kind", "Link"}},
        Json{{"id", "c"}, {"title", "Gamma"}, {"isFolder", true}},
    };
    open(kContentFavoriteKey);
    show_item(kContentFavoriteKey, folder, EditorDraft{}, children);
    // Four ids and three loaded children: the count in the head is that of the ids.
    EXPECT_EQ(texts_in("editor-folder-head"), "Folder contents|4 items");
    // Row elements carry their index in the id. Row 0 shows "a" and not "Alpha", because a title
    // that is present but empty leads to the id; the name is used only when there is no title, as
    // in row 1.
    for (const auto& [index, title] :
         {std::pair{0, "a"}, std::pair{1, "Beta"}, std::pair{2, "Gamma"}, std::pair{3, "gone"}})
        EXPECT_EQ(texts_in("editor-folder-title." + std::to_string(index)), title) << index;
    EXPECT_NE(texts_in("editor-folder-row.0").find("Read only"), std::string::npos);
    EXPECT_TRUE(has_text("Edit the folder title here; organize its contents in Favorites."));
    // The same detail as a history item is shown by its kind, without the folder page.
    open(kContentHistoryKey);
    show_item(kContentHistoryKey, folder, EditorDraft{});
    EXPECT_FALSE(element("editor-folder").has_value());
    EXPECT_TRUE(has_text("Original data · Read only"));
}

TEST_F(EditorContent, AnEmptyFolderSaysSo) {
    // Three ways to have no children: an empty list, a value that is not a list, and no field at
    // all. The null entry stands for the last one and is never written into the detail.
    for (const Json& children : {Json::array(), Json("a"), Json()}) {
        Json detail = content_detail("FavoriteClipItem", Json{{"isFolder", true}});
        if (!children.is_null())
            detail["children"] = children;
        // Set again in each round, since the round before it left the process in Chinese.
        set_process_resolved_ui_language(UiLanguageCode::English);
        open(kContentFavoriteKey);
        show_item(kContentFavoriteKey, detail, EditorDraft{});
        EXPECT_EQ(texts_in("editor-folder-count"), "0 items") << children.dump();
        EXPECT_EQ(texts_in("editor-folder-empty"), "This folder is empty") << children.dump();
        // The list element is left out altogether and the note takes its place, so an empty list
        // is not drawn beside it.
        EXPECT_FALSE(element("editor-folder-children").has_value());
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        draw();
        EXPECT_EQ(texts_in("editor-folder-empty"), "收藏夹为空");
        EXPECT_EQ(texts_in("editor-folder-count"), "0 项");
    }
}

// The stored body ends in "(stored)", which the HTML does not contain. It tells the stored text
// from one derived from the HTML.
TEST_F(EditorContent, HtmlTabsShowTheirFieldAndOnlyPlainTextWarns) {
    const char* warning = "Editing plain text removes HTML formatting and its source page.";
    EditorDraft draft;
    draft.html_data = "<p>Hello <b>world</b></p>";
    draft.body_text = "Hello world (stored)";
    open(kContentHistoryKey);
    // The detail's htmlData equals the draft's HTML, so the source counts as unedited and the
    // Plain tab shows the stored body.
    show_item(kContentHistoryKey,
              content_detail("HtmlClipItem", Json{{"htmlData", draft.html_data}}), draft);
    EXPECT_EQ(editor().content_tab, ContentTab::Rich);
    EXPECT_EQ(texts_in("editor-content-tabs"), "Visual|HTML source|Plain text");
    EXPECT_TRUE(element("editor-rich").has_value());
    EXPECT_FALSE(has_text(warning));
    switch_tab(ContentTab::HtmlSource);
    EXPECT_EQ(content_text(), draft.html_data);
    EXPECT_TRUE(content_canvas().monospace);
    EXPECT_EQ(texts_in("editor-canvas-label"), "HTML source");
    EXPECT_FALSE(has_text(warning));
    switch_tab(ContentTab::Plain);
    EXPECT_EQ(content_text(), "Hello world (stored)");
    EXPECT_TRUE(has_text(warning));
    EXPECT_EQ(texts_in("editor-canvas-label"), "Plain text content");
    // An edited source: the Plain tab shows its plain text instead of the stored body.
    edit([](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) {
        e.draft.html_data = "<p>Edited <i>source</i></p>";
    });
    // Plain is already the current tab, and a switch to the current tab is ignored. Leaving it and
    // coming back forces the load that compares the draft with the detail.
    switch_tab(ContentTab::HtmlSource);
    switch_tab(ContentTab::Plain);
    EXPECT_EQ(content_text(), "Edited source");
    // Entering the Visual tab loads the rich editor from the draft HTML.
    switch_tab(ContentTab::Rich);
    // The rich editor keeps the source it was loaded with, while its document canvas holds the
    // text without tags. The paragraph ends in a line break there, hence the newline in the next
    // check.
    EXPECT_EQ(app_.read(editor().rich_editor).text, "<p>Edited <i>source</i></p>");
    EXPECT_EQ(app_.read(app_.read(editor().rich_editor).document_canvas).text(), "Edited source\n");
}

// Neither the detail nor the draft has HTML. The two count as equal, so the Plain tab shows the
// body instead of the text of an empty document.
TEST_F(EditorContent, AnHtmlItemWithoutStoredHtmlShowsItsBody) {
    EditorDraft draft;
    draft.body_text = "only text";
    open(kContentHistoryKey);
    show_item(kContentHistoryKey, content_detail("HtmlClipItem"), draft);
    switch_tab(ContentTab::Plain);
    EXPECT_EQ(content_text(), "only text");
}

TEST_F(EditorContent, MessengerTabsLoadTheXmlAndTheOrigin) {
    EditorDraft draft;
    draft.qq_rich_text = "<QQRichEditFormat><Text>hi</Text></QQRichEditFormat>";
    draft.body_text = "hi";
    // The null origin means that the detail has no imRichOrigin field, which must give Unknown. "
    // WeChat " checks that padding and case do not matter on the way through the window either.
    const struct {
        Json origin;
        ImRichFamily family;
    } cases[] = {
        {Json(" WeChat "), ImRichFamily::Wechat},
        {Json("qq"), ImRichFamily::Qq},
        {Json(), ImRichFamily::Unknown},
    };
    for (const auto& c : cases) {
        Json detail = content_detail("QQRichTextItem");
        if (!c.origin.is_null())
            detail["imRichOrigin"] = c.origin;
        open(kContentHistoryKey);
        show_item(kContentHistoryKey, detail, draft);
        EXPECT_EQ(texts_in("editor-content-tabs"), "Rich content|XML source");
        // Read again in each round, after the item is shown, because family and mode are set by
        // that load.
        const rich::RichEditor& rich = app_.read(editor().rich_editor);
        EXPECT_TRUE(rich.mode == rich::RichContentMode::Im) << c.origin.dump();
        EXPECT_EQ(rich.im_family, c.family) << c.origin.dump();
    }
    // Runs once, on the item left open by the last round. The draft is the same in all rounds, so
    // the origin has no part in the XML shown here.
    switch_tab(ContentTab::XmlSource);
    EXPECT_EQ(content_text(), draft.qq_rich_text);
    EXPECT_EQ(texts_in("editor-canvas-label"), "XML source");
    // The XML source is editable, in contrast to the raw data of title-only items, though both are
    // set in monospace.
    EXPECT_FALSE(content_canvas().edit.read_only);
    EXPECT_TRUE(content_canvas().monospace);
}

TEST_F(EditorContent, ATabSwitchWaitsForTheCompositionAndIgnoresTheCurrentTab) {
    EditorDraft draft;
    draft.html_data = "<p>x</p>";
    open(kContentHistoryKey);
    show_item(kContentHistoryKey, content_detail("HtmlClipItem", Json{{"htmlData", "<p>x</p>"}}),
              draft);
    // The composition runs in the title input and not in the content canvas: unfinished input in
    // another field holds back the tab switch too.
    set_composing(editor().title_input, true);
    click("editor-html-tab");
    EXPECT_EQ(editor().content_tab, ContentTab::Rich);
    set_composing(editor().title_input, false);
    // The same click as before, with the composition ended as the only difference. The blocked
    // switch was not queued for later; it has to be asked for again.
    click("editor-html-tab");
    EXPECT_EQ(editor().content_tab, ContentTab::HtmlSource);
    // The current tab again: the canvas keeps its history.
    edit([](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>& cx) {
        // Gives the canvas an undo step of its own. Loading a tab as new content would empty the
        // history, so the depth shows whether the second click loaded anything.
        set_canvas_text_recorded(cx.app(), e.content_canvas, "<p>typed</p>");
    });
    const std::size_t depth = undo_depth();
    // Were the depth already 0, the comparison below would hold even if the click had emptied the
    // history.
    ASSERT_GT(depth, 0u);
    click("editor-html-tab");
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_EQ(content_text(), "<p>typed</p>");
}

// A press on a toolbar button leaves the keyboard where it was: in the document canvas after a
// block command, and in the value input when a colour there is refused, so that typing goes on
// in the place the user was typing.
TEST_F(EditorContent, ToolbarButtonsLeaveTheKeyboardWhereItWas) {
    EditorDraft draft;
    draft.html_data = "<p>one</p><p>two</p>";
    open(kContentHistoryKey);
    show_item(kContentHistoryKey,
              content_detail("HtmlClipItem", Json{{"htmlData", draft.html_data}}), draft);
    ASSERT_EQ(editor().content_tab, ContentTab::Rich);
    const rich::RichEditor& rich = app_.read(editor().rich_editor);
    // Asking for the focus needs the window, which is at hand only inside edit(), so the answer is
    // carried out through a captured variable.
    const auto focused = [&](const uikit::Entity<EditorCanvas>& canvas) {
        bool out = false;
        edit([&](EditorWindow&, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
            out = cx.app().read(canvas).focus_handle.is_focused(w);
        });
        return out;
    };
    // The document is clicked before each button, so every command starts from a focused canvas
    // and one that loses the focus cannot hide behind the one before it. The ids are partly the
    // button faces, such as the bullet sign.
    for (const char* id : {"H1", "rich-indent", "\u2022", "P", "B", "rich-clean"}) {
        click("rich-document");
        ASSERT_TRUE(focused(rich.document_canvas));
        click(id);
        EXPECT_TRUE(focused(rich.document_canvas)) << id;
    }
    // The value is put in and the input focused by code, so the click on the colour button is the
    // only thing left that could move the focus.
    edit([&](EditorWindow&, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
        replace_canvas_text(cx.app(), rich.value_input, "url(x)");
        cx.app().read(rich.value_input).focus_handle.focus(w);
    });
    ASSERT_TRUE(focused(rich.value_input));
    click("rich-color");
    // Shows that the colour was refused. Without this check the test could pass on an accepted
    // value and never reach the refusal it is about.
    EXPECT_TRUE(app_.read(editor().rich_editor).error_message.has_value());
    EXPECT_TRUE(focused(rich.value_input));
}

// Checks on the real canvas what the model decides, together with the sizes that go with it. Items
// shown as raw data are read-only and monospace, and only the favorite link is a single line.
TEST_F(EditorContent, CanvasModeFollowsKindTabAndTarget) {
    const float row = editor_dock_token("contentInputHeight", 34);
    const float multi_padding = editor_dock_token("contentInputPaddingY", 9);
    // The vertical padding goes with the line mode: 6 for the single line, the larger token value
    // for the rest. The horizontal padding is one value for all rows.
    const struct {
        const char* kind;
        bool favorite;
        bool read_only, single_line, monospace;
        float padding_y;
    } cases[] = {
        {"TextClipItem", false, false, false, false, multi_padding},
        {"LinkClipItem", true, false, true, false, 6},
        {"LinkClipItem", false, true, false, true, multi_padding},
        {"CmdClipItem", true, false, false, true, multi_padding},
        {"CmdClipItem", false, true, false, true, multi_padding},
        {"ActionClipItem", true, false, false, true, multi_padding},
        {"StepClipItem", true, false, false, true, multi_padding},
        {"ImageClipItem", false, true, false, true, multi_padding},
        {"FavoriteClipItem", true, true, false, true, multi_padding},
    };
    for (const auto& c : cases) {
        const EditorItemKey key = c.favorite ? kContentFavoriteKey : kContentHistoryKey;
        open(key);
        show_item(key, content_detail(c.kind), EditorDraft{});
        const EditorCanvas& canvas = content_canvas();
        EXPECT_EQ(canvas.edit.read_only, c.read_only) << c.kind << c.favorite;
        EXPECT_EQ(canvas.single_line, c.single_line) << c.kind << c.favorite;
        EXPECT_EQ(canvas.monospace, c.monospace) << c.kind << c.favorite;
        EXPECT_FLOAT_EQ(canvas.padding_y, c.padding_y) << c.kind << c.favorite;
        EXPECT_FLOAT_EQ(canvas.padding_x, editor_dock_token("controlPaddingX", 10));
        // The single line must fit its box: the canvas's minimum height and the box around it are
        // both one row, and the font size is the plain one of the tokens.
        if (c.single_line) {
            EXPECT_FLOAT_EQ(canvas.min_height, row) << c.kind;
            EXPECT_FLOAT_EQ(canvas.theme.typography.font_size, tokens_.typography.font_size)
                << c.kind;
            const auto box = element("editor-link-box");
            // The next line reads the bounds out of the optional, so the test stops here when the
            // box was not drawn.
            ASSERT_TRUE(box.has_value());
            EXPECT_FLOAT_EQ(box->bounds.size.height, row);
        }
    }
}

TEST_F(EditorContent, RawDataPrefersRawJsonAndElsePrettyPrintsTheDetail) {
    open(kContentHistoryKey);
    show_item(kContentHistoryKey, content_detail("ImageClipItem", Json{{"rawJson", "{\"w\":4}"}}),
              EditorDraft{});
    EXPECT_EQ(content_text(), "{\"w\":4}");
    const Json detail = content_detail("ImageClipItem", Json{{"rawJson", ""}});
    // The item is shown again under the same key without reopening the window. The canvas must
    // drop the earlier raw text and print the whole detail, with the id, the revision and the
    // empty rawJson in it.
    show_item(kContentHistoryKey, detail, EditorDraft{});
    EXPECT_EQ(content_text(), detail.dump(2));
    EXPECT_TRUE(content_canvas().edit.read_only);
}

TEST_F(EditorContent, AReloadOfTheSameContentIsOneUndoStepAndATabChangeStartsOver) {
    EditorDraft draft;
    draft.html_data = "<p>one</p>";
    open(kContentHistoryKey);
    show_item(kContentHistoryKey, content_detail("HtmlClipItem", Json{{"htmlData", "<p>one</p>"}}),
              draft);
    // The switch loads the HTML source as new content, so the history starts empty and the counts
    // below begin at 0.
    switch_tab(ContentTab::HtmlSource);
    EXPECT_EQ(undo_depth(), 0u);
    // A save reconciled another text into the draft: the reload records it.
    edit([](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) {
        e.draft.html_data = "<p>two</p>";
    });
    // Same item, same tab, different text: the load is not new, so "<p>two</p>" is recorded over
    // "<p>one</p>" as one step that the user can undo.
    reload();
    EXPECT_EQ(content_text(), "<p>two</p>");
    EXPECT_EQ(undo_depth(), 1u);
    // The same text again changes nothing.
    reload();
    EXPECT_EQ(undo_depth(), 1u);
    // Away and back: the text is replaced and the history is empty.
    switch_tab(ContentTab::Plain);
    switch_tab(ContentTab::HtmlSource);
    EXPECT_EQ(content_text(), "<p>two</p>");
    EXPECT_EQ(undo_depth(), 0u);
}

TEST_F(EditorContent, ANewContentLoadLeavesAComposingCanvasAlone) {
    EditorDraft first;
    first.body_text = "first";
    open(kContentHistoryKey);
    show_item(kContentHistoryKey, content_detail("TextClipItem"), first);
    // The composition is in the content canvas itself. Replacing its text now would pull the
    // unfinished input away from under the user, so the load has to leave it alone.
    set_composing(editor().content_canvas, true);
    EditorDraft second;
    second.body_text = "second";
    show_item(kContentHistoryKey, content_detail("TextClipItem"), second);
    EXPECT_EQ(content_text(), "first");
    set_composing(editor().content_canvas, false);
    // The same item is loaded once more after the composition has ended, and this time the text is
    // taken over.
    show_item(kContentHistoryKey, content_detail("TextClipItem"), second);
    EXPECT_EQ(content_text(), "second");
}

TEST_F(EditorContent, TheCanvasBackgroundFollowsKindTabThemeAndPicture) {
    // Run in both themes, as the sources differ: the file and command backgrounds are theme
    // colours, while paper is a fixed colour for each theme and has to be written out here.
    for (const bool dark : {false, true}) {
        const ThemeTokens& set = dark ? tokens_.themes.dark : tokens_.themes.light;
        const std::string paper = dark ? "#1e1e1e" : "#ffffff";
        const struct {
            const char* kind;
            ContentTab tab;
            std::string background;
        } cases[] = {
            {"TextClipItem", ContentTab::Plain, paper},
            {"FileClipItem", ContentTab::Plain, set.tertiary},
            {"CmdClipItem", ContentTab::Plain, set.search_background},
            {"HtmlClipItem", ContentTab::HtmlSource, paper},
        };
        for (const auto& c : cases) {
            open(kContentFavoriteKey, dark);
            show_item(kContentFavoriteKey, content_detail(c.kind), EditorDraft{});
            // The HTML item opens on its Visual tab, so the source tab must be entered first; the
            // other rows are already on Plain.
            if (c.tab != editor().content_tab)
                switch_tab(c.tab);
            const CanvasColors& colors = content_canvas().colors;
            // The canvas paints its background from search_background, so that member holds the
            // colour chosen for the item: paper for text, the tertiary colour for files. The other
            // colours are taken from the theme as they are.
            EXPECT_EQ(colors.search_background, theme_color_hsla(c.background)) << c.kind << dark;
            EXPECT_EQ(colors.text, theme_color_hsla(set.text)) << c.kind << dark;
            EXPECT_EQ(colors.text_muted, theme_color_hsla(set.text_muted));
            EXPECT_EQ(colors.border, theme_color_hsla(set.border));
            EXPECT_EQ(colors.selected, theme_color_hsla(set.selected));
            EXPECT_EQ(colors.accent, theme_color_hsla(set.accent));
            EXPECT_EQ(colors.secondary, theme_color_hsla(set.secondary));
        }
        // Under a background picture every kind takes the glass searchBackground.
        open(kContentHistoryKey, dark);
        // A text item, since it has paper without a picture. The change to the glass colour can
        // therefore come only from the picture.
        show_item(kContentHistoryKey, content_detail("TextClipItem"), EditorDraft{});
        edit([](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>& cx) {
            // The background is set by hand and nothing is read from the path. One byte is enough
            // for the image, because the choice of colour asks whether there is a picture and not
            // what it shows.
            e.background = std::make_shared<const LoadedBackground>(LoadedBackground{
                .path = "/tmp/picture.png",
                .image = uikit::Image(std::vector<std::uint8_t>{1}, uikit::ImageFormat::Png)});
            // The theme is worked out anew for the picture before the colours are applied. The
            // canvas keeps its colours as stored values, so they must be applied after both
            // changes or it would go on showing paper.
            e.effective_theme = editor_effective_theme(e.theme_snapshot, true, 40);
            apply_content_canvas_colors(e, cx);
        });
        // Compared with the editor's own palette and not with the plain theme set above, because
        // the effective theme was replaced for the picture.
        EXPECT_EQ(content_canvas().colors.search_background,
                  theme_color_hsla(editor().palette().search_background))
            << dark;
    }
}

}  // namespace
}  // namespace qm
