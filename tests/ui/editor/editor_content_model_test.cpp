// The content page's layout by kind, the content canvas's source, mode and background, when a
// load is new content, the rich editor's load and the page's labels.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_ui_language.h"
#include "ui/editor/model/editor_content_model.h"

namespace qm {
namespace {

// The favorite flag matters for four kinds: link, step, command and action items have an editor of
// their own as favorites and give TitleOnly as history items. The folder flag goes before the
// kind, so a TextClipItem with folder set is a Folder and not Text. A kind without a layout of its
// own, the empty one included, also ends at TitleOnly.
TEST(EditorContentLayout, FavoriteOnlyEditorsFallBackToTitleOnlyForHistoryItems) {
    // A row pins just the flags it lists. The HTML, file and text kinds are tried as history items
    // here and the messenger and image kinds as favorites, so a rule that starts to treat those
    // five by target needs rows of its own.
    const struct {
        const char* kind;
        bool favorite;
        bool folder;
        ContentLayout layout;
    } cases[] = {
        {"HtmlClipItem", false, false, ContentLayout::HtmlTabs},
        {"QQRichTextItem", true, false, ContentLayout::MessengerTabs},
        {"FileClipItem", false, false, ContentLayout::FilePaths},
        {"ImageClipItem", true, false, ContentLayout::Image},
        {"TextClipItem", false, false, ContentLayout::Text},
        {"LinkClipItem", true, false, ContentLayout::Link},
        {"StepClipItem", true, false, ContentLayout::Step},
        {"CmdClipItem", true, false, ContentLayout::Command},
        {"ActionClipItem", true, false, ContentLayout::Action},
        {"LinkClipItem", false, false, ContentLayout::TitleOnly},
        {"StepClipItem", false, false, ContentLayout::TitleOnly},
        {"CmdClipItem", false, false, ContentLayout::TitleOnly},
        {"ActionClipItem", false, false, ContentLayout::TitleOnly},
        {"FavoriteClipItem", true, false, ContentLayout::TitleOnly},
        {"", false, false, ContentLayout::TitleOnly},
        {"TextClipItem", true, true, ContentLayout::Folder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_layout(c.kind, c.favorite, c.folder), c.layout)
            << c.kind << " favorite " << c.favorite;
}

// The order of the returned list is part of the contract, and so are the ids, since the window
// tests click the strips by them. Labels are looked up when the list is built, in the process
// language of that moment.
TEST(EditorContentTabs, HtmlAndMessengerStripsListTheirTabsInOrder) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    const std::vector<ContentTabButton> html = content_tab_buttons(ContentLayout::HtmlTabs);
    // An assert and not an expectation: the lines below index into the list and would read past
    // its end if a tab were missing.
    ASSERT_EQ(html.size(), 3u);
    EXPECT_EQ(html[0], (ContentTabButton{ContentTab::Rich, "editor-rich-tab", "Visual"}));
    EXPECT_EQ(html[1],
              (ContentTabButton{ContentTab::HtmlSource, "editor-html-tab", "HTML source"}));
    EXPECT_EQ(html[2], (ContentTabButton{ContentTab::Plain, "editor-text-tab", "Plain text"}));
    const std::vector<ContentTabButton> im = content_tab_buttons(ContentLayout::MessengerTabs);
    ASSERT_EQ(im.size(), 2u);
    EXPECT_EQ(im[0], (ContentTabButton{ContentTab::Rich, "editor-im-rich-tab", "Rich content"}));
    EXPECT_EQ(im[1],
              (ContentTabButton{ContentTab::XmlSource, "editor-im-source-tab", "XML source"}));
    // A layout without a strip gives an empty list, not a strip with a single Plain tab.
    EXPECT_TRUE(content_tab_buttons(ContentLayout::Text).empty());
    // Declared while the English object is still alive, so it is destroyed first. The lists are
    // built again after it, because the labels asked for are those of the new language.
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(content_tab_buttons(ContentLayout::HtmlTabs)[1].label, "HTML 源码");
    EXPECT_EQ(content_tab_buttons(ContentLayout::MessengerTabs)[0].label, "图文");
}

// Target and tab both count. A favorite link edits its LinkUrl in one line, while the same kind in
// the history shows read-only RawData. For HTML the tab picks the source, and with it the
// monospace flag. A messenger item can be edited as XML, but its Plain tab is a read-only view of
// the body. With no detail the canvas is read-only on either tab tried, even where the source is
// HtmlSource.
TEST(EditorContentCanvas, SourceAndModeFollowKindTabAndTarget) {
    using T = ContentTab;
    using S = ContentSource;
    // The second flag of the mode is multi-line, so {false, false, false} for the favorite link
    // reads as editable, single-line and proportional. It is the one single-line row in the table.
    const struct {
        const char* kind;
        bool favorite;
        bool detail;
        ContentTab tab;
        ContentSource source;
        ContentCanvasMode mode;  // read-only, multi-line, monospace
    } cases[] = {
        {"TextClipItem", false, true, T::Plain, S::BodyText, {false, true, false}},
        {"HtmlClipItem", false, true, T::Plain, S::HtmlPlain, {false, true, false}},
        {"HtmlClipItem", false, true, T::HtmlSource, S::HtmlSource, {false, true, true}},
        {"HtmlClipItem", false, true, T::Rich, S::RichDocument, {false, true, false}},
        {"QQRichTextItem", false, true, T::XmlSource, S::XmlSource, {false, true, true}},
        {"QQRichTextItem", false, true, T::Plain, S::BodyText, {true, true, true}},
        {"FileClipItem", false, true, T::Plain, S::BulkPaths, {false, true, false}},
        {"CmdClipItem", true, true, T::Plain, S::Command, {false, true, true}},
        {"ActionClipItem", true, true, T::Plain, S::ExecuteParam, {false, true, true}},
        {"StepClipItem", true, true, T::Plain, S::StepData, {false, true, true}},
        {"LinkClipItem", true, true, T::Plain, S::LinkUrl, {false, false, false}},
        {"LinkClipItem", false, true, T::Plain, S::RawData, {true, true, true}},
        {"CmdClipItem", false, true, T::Plain, S::RawData, {true, true, true}},
        {"ImageClipItem", false, true, T::Plain, S::RawData, {true, true, true}},
        {"FavoriteClipItem", true, true, T::Plain, S::RawData, {true, true, true}},
        {"", false, false, T::Plain, S::Nothing, {true, true, true}},
        {"", false, false, T::HtmlSource, S::HtmlSource, {true, true, true}},
    };
    // Source and mode come from two functions fed with the same four arguments. Checking both for
    // each row catches a change to one that leaves the other behind, such as raw data that becomes
    // editable.
    for (const auto& c : cases) {
        EXPECT_EQ(content_canvas_source(c.kind, c.favorite, c.detail, c.tab), c.source)
            << c.kind << " favorite " << c.favorite << " tab " << int(c.tab);
        EXPECT_EQ(content_canvas_mode(c.kind, c.favorite, c.detail, c.tab), c.mode)
            << c.kind << " favorite " << c.favorite << " tab " << int(c.tab);
    }
}

// HtmlPlain compares the draft's HTML with the detail's htmlData. While they are equal the stored
// body is shown as it is; once they differ the text is taken from the draft's HTML instead.
TEST(EditorContentCanvas, HtmlPlainTextIsDerivedOnlyFromAnEditedSource) {
    EditorDraft draft;
    // The body differs on purpose from what the HTML would give: "stored text" against "stored".
    // The result therefore tells which of the two paths was taken.
    draft.body_text = "stored text";
    draft.html_data = "<p>stored</p>";
    const Json detail{{"kind", "HtmlClipItem"}, {"htmlData", "<p>stored</p>"}};
    EXPECT_EQ(content_canvas_text(ContentSource::HtmlPlain, detail, draft, ""), "stored text");
    // Now the draft differs from the detail: the tags are dropped, "edited source" remains, and
    // body_text is passed over although it is still set.
    draft.html_data = "<p>edited <b>source</b></p>";
    EXPECT_EQ(content_canvas_text(ContentSource::HtmlPlain, detail, draft, ""), "edited source");
    // No htmlData in the detail and an empty draft HTML: the stored text.
    EditorDraft bare;
    // html_data stays empty here, and a missing htmlData counts as empty too, so the two are equal
    // and the body is kept. If a missing field counted as a difference, the text of an empty HTML
    // would replace the body.
    bare.body_text = "body";
    EXPECT_EQ(
        content_canvas_text(ContentSource::HtmlPlain, Json{{"kind", "HtmlClipItem"}}, bare, ""),
        "body");
    // A non-string htmlData counts as the empty text.
    EXPECT_EQ(content_canvas_text(ContentSource::HtmlPlain,
                                  Json{{"kind", "HtmlClipItem"}, {"htmlData", 5}}, bare, ""),
              "body");
}

// Each draft field has a value of its own, so a source wired to the wrong field shows up as the
// wrong text. HtmlPlain and RawData are left to other tests, since their text also depends on the
// detail.
TEST(EditorContentCanvas, EachSourceReadsItsOwnField) {
    EditorDraft draft;
    draft.body_text = "body";
    draft.html_data = "<i>h</i>";
    draft.qq_rich_text = "<QQRichEditFormat/>";
    draft.execute_param = "--fast";
    draft.step_data = "[]";
    draft.command = "ls -la";
    draft.link_url = "https://example.org";
    // The detail carries none of the edited fields, so the texts below can come only from the
    // draft or from the last argument.
    const Json detail{{"kind", "TextClipItem"}};
    const struct {
        ContentSource source;
        const char* text;
    } cases[] = {
        {ContentSource::BodyText, "body"},
        {ContentSource::HtmlSource, "<i>h</i>"},
        {ContentSource::XmlSource, "<QQRichEditFormat/>"},
        {ContentSource::ExecuteParam, "--fast"},
        {ContentSource::StepData, "[]"},
        {ContentSource::Command, "ls -la"},
        {ContentSource::LinkUrl, "https://example.org"},
        {ContentSource::BulkPaths, "/a\n/b"},
        {ContentSource::RichDocument, ""},
        {ContentSource::Nothing, ""},
    };
    // The bulk paths are passed in each call, but only BulkPaths may return them. RichDocument
    // gives the empty text because the rich editor gets its content through rich_load_request and
    // not through the canvas text.
    for (const auto& c : cases)
        EXPECT_EQ(content_canvas_text(c.source, detail, draft, "/a\n/b"), c.text) << int(c.source);
}

// The HTML source tab shows a stored clipboard document without its header: the fragment the
// other program copied. An edit there goes back into the stored document in place of the
// fragment, under one rebuilt header that keeps the source page; an unchanged or reverted text
// gives the stored document back byte for byte.
TEST(EditorContentCanvas, TheHtmlSourceShowsTheFragmentAndAnEditKeepsOneHeader) {
    const std::string stored =
        build_cf_html("<p>start</p>", std::string_view("https://example.test/a"));
    // Without a header the rest would run on plain HTML, where showing and editing change nothing,
    // and would prove little about stored clipboard documents.
    ASSERT_TRUE(stored.starts_with("Version:0.9"));
    EditorDraft draft;
    draft.html_data = stored;
    const Json detail{{"kind", "HtmlClipItem"}, {"htmlData", stored}};
    EXPECT_EQ(content_canvas_text(ContentSource::HtmlSource, detail, draft, ""), "<p>start</p>");
    EXPECT_EQ(html_source_text(stored), "<p>start</p>");

    // Unchanged, and typed and taken back: the stored bytes.
    EXPECT_EQ(html_source_edited(stored, "<p>start</p>"), stored);
    const std::string typed = html_source_edited(stored, "<p>start!</p>");
    // This call sees only the typed document, not the stored one. It can give the stored bytes
    // back only because rebuilding the header for the same fragment and source page yields the
    // same bytes as build_cf_html did.
    EXPECT_EQ(html_source_edited(typed, "<p>start</p>"), stored);

    // An edit: one header, offsets that find the edited fragment, the source page kept.
    ASSERT_TRUE(is_cf_html(typed));
    // The first and the last match are the same place, so there is one header and the old one was
    // not wrapped up as content. Two failed searches would be equal as well, which is why
    // is_cf_html is asserted first.
    EXPECT_EQ(typed.find("Version:"), typed.rfind("Version:"));
    // The edited fragment is 13 bytes where the stored one had 12, so offsets copied from the old
    // header would cut it short. Parsing it back checks that they were counted again.
    const std::optional<ParsedCfHtml> parsed = parse_cf_html(typed);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->fragment, "<p>start!</p>");
    EXPECT_EQ(parsed->source_url, std::optional<std::string>("https://example.test/a"));
    EXPECT_EQ(html_source_text(typed), "<p>start!</p>");

    // HTML without a header is shown and edited as it is; an emptied source is empty.
    EXPECT_EQ(html_source_text("<i>h</i>"), "<i>h</i>");
    // No header is added to HTML that had none.
    EXPECT_EQ(html_source_edited("<i>h</i>", "<i>hi</i>"), "<i>hi</i>");
    // Clearing the source gives an empty string and not a header around an empty fragment, so a
    // cleared item has no HTML at all.
    EXPECT_EQ(html_source_edited(stored, ""), "");
}

// A non-empty rawJson is returned as it is, without being laid out again: {"a":1} keeps its
// compact form.
TEST(EditorContentCanvas, RawDataPrefersANonEmptyRawJsonAndElsePrettyPrintsTheDetail) {
    const Json with_raw{{"kind", "ImageClipItem"}, {"rawJson", "{\"a\":1}"}};
    EXPECT_EQ(content_raw_data_text(with_raw), "{\"a\":1}");
    // An empty rawJson falls through to the detail itself, indented by two spaces. The empty field
    // is printed along with the rest.
    const Json empty_raw{{"kind", "ImageClipItem"}, {"rawJson", ""}};
    EXPECT_EQ(content_raw_data_text(empty_raw),
              "{\n  \"kind\": \"ImageClipItem\",\n  \"rawJson\": \"\"\n}");
    // The type is checked before the value is used: a number in rawJson is treated like a missing
    // text and the detail is printed.
    const Json raw_not_string{{"rawJson", 3}};
    EXPECT_EQ(content_raw_data_text(raw_not_string), "{\n  \"rawJson\": 3\n}");
    EXPECT_EQ(content_raw_data_text(std::nullopt), "");
    // Text that is not UTF-8 cannot be written as JSON: the empty text, no failure.
    EXPECT_EQ(content_raw_data_text(Json{{"title", std::string("\xff\xfe")}}), "");
}

// A picture goes first and overrides the kind: a file item under a picture takes SearchBackground,
// and only without one SnapshotTertiary. Paper follows for the text, HTML and messenger kinds, and
// for a source tab even when the kind is empty. What is left, such as a command, takes
// SearchBackground.
TEST(EditorContentCanvas, BackgroundTakesTheFirstRuleThatApplies) {
    using B = ContentCanvasBackground;
    const struct {
        const char* kind;
        bool picture;
        ContentTab tab;
        ContentCanvasBackground background;
    } cases[] = {
        {"TextClipItem", true, ContentTab::Plain, B::SearchBackground},
        {"FileClipItem", true, ContentTab::Plain, B::SearchBackground},
        {"FileClipItem", false, ContentTab::Plain, B::SnapshotTertiary},
        {"TextClipItem", false, ContentTab::Plain, B::Paper},
        {"HtmlClipItem", false, ContentTab::Rich, B::Paper},
        {"QQRichTextItem", false, ContentTab::XmlSource, B::Paper},
        {"CmdClipItem", false, ContentTab::Plain, B::SearchBackground},
        {"", false, ContentTab::HtmlSource, B::Paper},
        {"", false, ContentTab::XmlSource, B::Paper},
        {"", false, ContentTab::Plain, B::SearchBackground},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_canvas_background(c.kind, c.picture, c.tab), c.background)
            << c.kind << " picture " << c.picture;
    // Paper is a fixed pair chosen by the dark flag, not a colour of the theme.
    EXPECT_EQ(content_paper_color(false), "#ffffff");
    EXPECT_EQ(content_paper_color(true), "#1e1e1e");
}

// A load counts as new when there is no earlier key, when generation, tab or bulk flag differ from
// it, or when the earlier load was a rich one. That last flag has no counterpart among the
// arguments: being set in the old key is enough.
TEST(EditorContentLoad, ANewGenerationTabBulkToggleOrRichLoadIsNewContent) {
    const EditorContentKey last{7, ContentTab::Plain, false, false};
    // Each row changes one thing against "same key", which shows that each condition is enough by
    // itself.
    const struct {
        const char* what;
        std::optional<EditorContentKey> last;
        std::uint64_t generation;
        ContentTab tab;
        bool bulk;
        bool fresh;
    } cases[] = {
        {"first load", std::nullopt, 7, ContentTab::Plain, false, true},
        {"same key", last, 7, ContentTab::Plain, false, false},
        {"new generation", last, 8, ContentTab::Plain, false, true},
        {"tab changed", last, 7, ContentTab::HtmlSource, false, true},
        {"bulk panel toggled", last, 7, ContentTab::Plain, true, true},
        {"rich load in between", EditorContentKey{7, ContentTab::Plain, false, true}, 7,
         ContentTab::Plain, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_load_is_new(c.last, c.generation, c.tab, c.bulk), c.fresh) << c.what;
    // New content is replaced even when the texts are equal, because the canvas must also drop the
    // old undo history. For the same content a different text is recorded as an undo step, and an
    // equal one leaves the canvas alone.
    EXPECT_EQ(content_text_update(true, "a", "a"), CanvasTextUpdate::Replace);
    EXPECT_EQ(content_text_update(false, "a", "b"), CanvasTextUpdate::Record);
    EXPECT_EQ(content_text_update(false, "a", "a"), CanvasTextUpdate::Keep);
}

// HtmlClipItem loads html_data; the other kinds tried, a TextClipItem among them, load
// qq_rich_text as messenger content. The origin is read from the detail in both cases, so the HTML
// row still reports Qq.
TEST(EditorContentLoad, TheRichEditorLoadsHtmlOrMessengerXmlWithItsOrigin) {
    EditorDraft draft;
    draft.html_data = "<b>x</b>";
    draft.qq_rich_text = "<QQRichEditFormat/>";
    // The origin is trimmed and compared without regard to case, so " WeChat " gives Wechat. No
    // detail, no field and a number in the field all end at Unknown instead of failing.
    const struct {
        const char* what;
        const char* kind;
        std::optional<Json> detail;
        bool messenger;
        const char* source;
        ImRichFamily origin;
    } cases[] = {
        {"html", "HtmlClipItem", Json{{"imRichOrigin", "qq"}}, false, "<b>x</b>", ImRichFamily::Qq},
        {"padded mixed case", "QQRichTextItem", Json{{"imRichOrigin", " WeChat "}}, true,
         "<QQRichEditFormat/>", ImRichFamily::Wechat},
        {"wework", "QQRichTextItem", Json{{"imRichOrigin", "wework"}}, true, "<QQRichEditFormat/>",
         ImRichFamily::Wework},
        {"missing origin", "QQRichTextItem", Json::object(), true, "<QQRichEditFormat/>",
         ImRichFamily::Unknown},
        {"origin not a string", "QQRichTextItem", Json{{"imRichOrigin", 1}}, true,
         "<QQRichEditFormat/>", ImRichFamily::Unknown},
        {"other kind as messenger", "TextClipItem", std::nullopt, true, "<QQRichEditFormat/>",
         ImRichFamily::Unknown},
    };
    for (const auto& c : cases) {
        const RichLoadRequest request = rich_load_request(c.kind, c.detail, draft);
        EXPECT_EQ(request.messenger, c.messenger) << c.what;
        EXPECT_EQ(request.source, c.source) << c.what;
        EXPECT_EQ(request.origin, c.origin) << c.what;
    }
}

TEST(EditorContentLabels, CountersStepsAndActionsInBothLanguages) {
    {
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        // Empty text is a case of its own with 0 lines; a single "a" without a line break already
        // counts as 1.
        EXPECT_EQ(canvas_counter_text(""), "0 characters · 0 lines");
        // The characters are a, CR, LF, b and LF, which makes 5. CR LF is one line break, so there
        // are two breaks and 3 lines, the last of them empty.
        EXPECT_EQ(canvas_counter_text("a\r\nb\n"), "5 characters · 3 lines");
        EXPECT_EQ(canvas_counter_text("a"), "1 character · 1 line");
        EXPECT_EQ(footer_char_count_text("ab\r\n"), "4 characters");
        EXPECT_EQ(footer_char_count_text("b"), "1 character");
        // The title counts the elements of a JSON array, whatever they hold. An empty array is a
        // valid list with 0 steps, unlike the empty text below, which is no list.
        EXPECT_EQ(step_title("[]"), "0 steps");
        EXPECT_EQ(step_title("[1]"), "1 step");
        EXPECT_EQ(step_title(" [1, {\"a\": 2}, 3] "), "3 steps");
        // Valid JSON that is not an array gets the general title; a list nested under a key is not
        // looked for. JSON that breaks off gets the same title.
        EXPECT_EQ(step_title("{\"steps\": []}"), "Step data");
        EXPECT_EQ(step_title("[1,"), "Step data");
        EXPECT_EQ(step_title(""), "Step data");
        // Only a non-empty string is used as the title. An empty one, a number and a missing
        // detail each give the general label in the process language.
        EXPECT_EQ(action_title(Json{{"actionTitle", ""}}), "Ulvoran action");
        EXPECT_EQ(action_title(Json{{"actionTitle", 4}}), "Ulvoran action");
        EXPECT_EQ(action_title(Json{{"actionTitle", "Deploy"}}), "Deploy");
        EXPECT_EQ(action_title(std::nullopt), "Ulvoran action");
    }
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(canvas_counter_text("a\r\nb\n"), "5 字符 · 3 行");
    EXPECT_EQ(footer_char_count_text("ab"), "2 字符");
    EXPECT_EQ(step_title("[1,2]"), "2 个步骤");
    EXPECT_EQ(step_title("{}"), "步骤数据");
    EXPECT_EQ(action_title(Json{{"actionTitle", ""}}), "Ulvoran 动作");
}

// The detail lists the ids and the loaded children are a separate list that may lack some of them.
// The id is therefore passed along with the child pointer, and a row without a child still has a
// title.
TEST(EditorFolderPage, RowsFindTheirChildAndFallBackToTheId) {
    const Json detail{{"kind", "TextClipItem"},
                      {"isFolder", true},
                      {"children", Json::array({"a", "b", "c", "d", 5, "e"})}};
    // The id "a" occurs twice and the first entry must win: its empty title leads to the id, while
    // the second would show "second a". The entry "e" is a command by kind, but isFolder is looked
    // at first and gives the folder icon.
    const std::vector<Json> children{
        Json{{"id", "a"}, {"title", ""}, {"name", "Name A"}, {"kind", "LinkClipItem"}},
        Json{{"id", "b"}, {"name", "Name B"}, {"kind", "Cmd"}},
        Json{{"id", "c"}, {"kind", 3}},
        Json{{"id", "e"}, {"title", "Sub"}, {"isFolder", true}, {"kind", "Cmd"}},
        Json{{"id", "a"}, {"title", "second a"}},
    };
    // The number 5 becomes an empty id and keeps its place, so six entries stay six rows in the
    // same order.
    EXPECT_EQ(folder_child_ids(detail), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    const struct {
        const char* id;
        const char* title;
        const char* icon;
    } cases[] = {
        {"a", "a", "link"},             // empty title: the id, not the name
        {"b", "Name B", "keyboard"},    // no title: the name
        {"c", "c", "text"},             // neither, kind not a string
        {"d", "d", "text"},             // not among the loaded children
        {"", "", "text"},               // a non-string entry is the empty id
        {"e", "Sub", "folder-closed"},  // a child folder
    };
    for (const auto& c : cases) {
        const Json* child = find_folder_child(children, c.id);
        EXPECT_EQ(folder_row_title(c.id, child), c.title) << c.id;
        EXPECT_EQ(folder_row_icon(child), c.icon) << c.id;
    }
    EXPECT_TRUE(folder_child_ids(Json{{"children", "a"}}).empty());
    EXPECT_TRUE(folder_child_ids(std::nullopt).empty());
}

// Short names and their ClipItem forms share an icon. The match is exact, case included: "Cmd" is
// a keyboard, while "cmd" falls through to the text icon like an unknown kind.
TEST(EditorFolderPage, RowIconsByKind) {
    const struct {
        const char* kind;
        const char* icon;
    } cases[] = {
        {"Cmd", "keyboard"},
        {"CmdClipItem", "keyboard"},
        {"File", "file"},
        {"FileClipItem", "file"},
        {"Link", "link"},
        {"LinkClipItem", "link"},
        {"Html", "code"},
        {"HtmlClipItem", "code"},
        {"Image", "image"},
        {"ImageClipItem", "image"},
        {"Favorites", "folder-closed"},
        {"FavoriteClipItem", "folder-closed"},
        {"Directory", "folder-open"},
        {"QQRichText", "clipboard"},
        {"QQRichTextItem", "clipboard"},
        {"StepClipItem", "list"},
        {"UlvoranActionSteps", "list"},
        {"ActionClipItem", "play"},
        {"UlvoranAction", "play"},
        {"Text", "text"},
        {"TextClipItem", "text"},
        {"cmd", "text"},
    };
    for (const auto& c : cases) {
        // isFolder is false so that the kind decides; set to true it would override the kind.
        const Json child{{"id", "x"}, {"kind", c.kind}, {"isFolder", false}};
        EXPECT_EQ(folder_row_icon(&child), c.icon) << c.kind;
    }
}

}  // namespace
}  // namespace qm
