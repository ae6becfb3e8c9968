/*
 * Checks how a JSON record becomes an editor draft and how an edited draft becomes the JSON of a
 * save. The usual path reads a record into a draft, changes a few members and passes both to
 * build_editor_save_request, which compares them and gives either nothing or a request. Requests
 * are compared as text, so the order of their members is part of what is checked.
 * editor_has_unsaved_changes is tested beside it because it answers a wider question: a draft can
 * be dirty although no request can carry the change. The tests share no state.
 */
#include "ui/editor/model/editor_save_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/html_document/html_plain_text.h"

namespace qm {
namespace {

// The members of a request in their order, as compact JSON.
std::string request_text(const std::optional<Json>& request) {
    // The word "none" cannot be confused with the dump of a request object, so one string
    // comparison covers both outcomes and a failure prints readably.
    return request ? request->dump() : std::string("none");
}

EditorDraft draft_of(const Json& record, bool favorite) {
    return editor_draft_from_record(record, favorite);
}

// For a favorite, leading white space is trimmed, a marker made of the prefix, digits and a
// bracket is dropped, and the white space after it is trimmed too. A history title is returned
// exactly as stored.
TEST(EditorRecordTitle, FavoriteMarkerAndWhiteSpaceRules) {
    struct Case {
        const char* label;
        Json title;
        bool favorite;
        std::string expected;
    };
    // The marker goes only when it is complete. In "[favorites-add:7]]x" the digits end at the
    // first bracket, so "]x" is left. With a letter among the digits, no digits or no bracket, the
    // marker stays, though spaces before it are still trimmed. Trimming covers U+3000 and U+00A0
    // but never the end of the title.
    const Case cases[] = {
        {"marker with digits is dropped", "[favorites-add:42]  Word", true, "Word"},
        {"marker with a letter stays", "[favorites-add:4a2] Word", true,
         "[favorites-add:4a2] Word"},
        {"marker without digits stays", "[favorites-add:] Word", true, "[favorites-add:] Word"},
        {"marker without a bracket stays", "  [favorites-add:42 Word", true,
         "[favorites-add:42 Word"},
        {"prefix alone is kept", "[favorites-add:", true, "[favorites-add:"},
        {"shorter than the prefix", " [fav", true, "[fav"},
        {"only the first bracket ends the digits", "[favorites-add:7]]x", true, "]x"},
        {"leading Unicode spaces trimmed, trailing kept", "\u3000\u00a0\tT  ", true, "T  "},
        {"marker then ideographic space", "[favorites-add:1]\u3000T", true, "T"},
        {"history title keeps its spaces", "  T ", false, "  T "},
        {"history title keeps a marker", "[favorites-add:42] T", false, "[favorites-add:42] T"},
        {"missing title", nullptr, true, ""},
        {"numeric title", 5, false, ""},
    };
    for (const Case& c : cases) {
        Json record = Json::object();
        // A null in the table means that the record gets no title member at all, which is a
        // different input from a title of the wrong type such as 5.
        if (!c.title.is_null()) {
            record["title"] = c.title;
        }
        EXPECT_EQ(editor_record_title(record, c.favorite), c.expected) << c.label;
    }
}

TEST(EditorDraftFromRecord, ReadsTheTenFieldsAndSkipsForeignTypes) {
    // Two text members have foreign types, the number 3 and false, and both become empty strings.
    // In the path list the number and the null are passed over, and the remaining paths keep their
    // order.
    const Json record = {
        {"title", "t"},
        {"bodyText", "b"},
        {"htmlData", 3},
        {"qqRichText", "q"},
        {"filePaths", {"/a", 1, "/b", nullptr}},
        {"executeParam", "e"},
        {"stepData", "s"},
        {"command", "c"},
        {"linkUrl", "u"},
        {"linkTitle", false},
    };
    const EditorDraft draft = draft_of(record, false);
    EXPECT_EQ(draft.title, "t");
    EXPECT_EQ(draft.body_text, "b");
    EXPECT_EQ(draft.html_data, "");
    EXPECT_EQ(draft.qq_rich_text, "q");
    EXPECT_EQ(draft.file_paths, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(draft.execute_param, "e");
    EXPECT_EQ(draft.step_data, "s");
    EXPECT_EQ(draft.command, "c");
    EXPECT_EQ(draft.link_url, "u");
    EXPECT_EQ(draft.link_title, "");

    // A lone string is not turned into a list of one path. Records that are an array or a string
    // give a default draft instead of failing.
    EXPECT_EQ(draft_of(Json{{"filePaths", "/a"}}, false).file_paths, std::vector<std::string>{});
    EXPECT_EQ(draft_of(Json::array({1, 2}), true), EditorDraft{});
    EXPECT_EQ(draft_of(Json("text"), false), EditorDraft{});
}

// A request holds the changed members first, then the id, then expectedRevision if the record has
// one. The kind of the item and whether it is a favorite decide which members may be sent.
TEST(EditorSaveRequest, SendsOnlyWhatDiffersAndTheKindMayChange) {
    const Json text = {{"id", "t"},
                       {"kind", "TextClipItem"},
                       {"title", "T"},
                       {"bodyText", "body"},
                       {"revision", "sha256:AA"}};
    const Json files = {{"id", "f"},
                        {"kind", "FileClipItem"},
                        {"filePaths", {"/a", "/b"}},
                        {"revision", "sha256:FF"}};
    const Json link = {{"id", "l"},
                       {"kind", "LinkClipItem"},
                       {"linkUrl", "https://u"},
                       {"linkTitle", "name"},
                       {"revision", "sha256:11"}};
    // This record has no revision, so the request expected for it below ends with the id.
    const Json rich = {{"id", "q"}, {"kind", "QQRichTextItem"}, {"qqRichText", "<x/>"}};
    struct Case {
        const char* label;
        EditorItemKey key;
        Json record;
        std::function<void(EditorDraft&)> edit;
        std::string expected;
    };
    // White space is significant in these rows: "T" against "T  " is a change, and the body "
    // a\r\nb " is sent with its spaces and line ending as they are.
    const Case cases[] = {
        {"unchanged draft saves nothing", {false, "t"}, text, [](EditorDraft&) {}, "none"},
        {"title only",
         {false, "t"},
         text,
         [](EditorDraft& d) { d.title = "New"; },
         R"({"title":"New","id":"t","expectedRevision":"sha256:AA"})"},
        {"trailing spaces of a title count",
         {false, "t"},
         text,
         [](EditorDraft& d) { d.title = "T  "; },
         R"({"title":"T  ","id":"t","expectedRevision":"sha256:AA"})"},
        {"text body, sent as typed",
         {false, "t"},
         text,
         [](EditorDraft& d) { d.body_text = " a\r\nb "; },
         R"({"bodyText":" a\r\nb ","id":"t","expectedRevision":"sha256:AA"})"},
        {"title before the body",
         {false, "t"},
         text,
         [](EditorDraft& d) {
             // The body is set before the title on purpose. The request still lists the title
             // first, so its order is fixed and does not follow the order of the edits.
             d.body_text = "x";
             d.title = "y";
         },
         R"({"title":"y","bodyText":"x","id":"t","expectedRevision":"sha256:AA"})"},
        {"fields the kind does not take are ignored",
         {false, "t"},
         text,
         [](EditorDraft& d) {
             // Three members are changed, but a text item can send none of them, so the outcome is
             // no request and not one with only an id.
             d.html_data = "<b>x</b>";
             d.command = "c";
             d.file_paths = {"/x"};
         },
         "none"},
        {"reordered file list is sent whole",
         {false, "f"},
         files,
         [](EditorDraft& d) {
             // Lists are compared in order, so the same two paths swapped count as a change. The
             // new list is sent complete, not as a difference.
             d.file_paths = {"/b", "/a"};
         },
         R"({"filePaths":["/b","/a"],"id":"f","expectedRevision":"sha256:FF"})"},
        {"shorter file list",
         {false, "f"},
         files,
         [](EditorDraft& d) { d.file_paths = {"/a"}; },
         R"({"filePaths":["/a"],"id":"f","expectedRevision":"sha256:FF"})"},
        {"messenger rich text",
         {false, "q"},
         rich,
         [](EditorDraft& d) { d.qq_rich_text = "<y/>"; },
         R"({"qqRichText":"<y/>","id":"q"})"},
        {"link favorite: name only",
         {true, "l"},
         link,
         [](EditorDraft& d) { d.link_title = "other"; },
         R"({"linkTitle":"other","id":"l","expectedRevision":"sha256:11"})"},
        {"link favorite: url then name",
         {true, "l"},
         link,
         [](EditorDraft& d) {
             // The name is set first here and the URL second, yet the request puts linkUrl before
             // linkTitle.
             d.link_title = "n2";
             d.link_url = "https://v";
         },
         R"({"linkUrl":"https://v","linkTitle":"n2","id":"l","expectedRevision":"sha256:11"})"},
        {"link history item: title only",
         {false, "l"},
         link,
         [](EditorDraft& d) {
             // For a history item the changed URL is left out and only the title goes. The next
             // row makes the URL change alone, and then nothing is sent.
             d.link_url = "https://v";
             d.title = "x";
         },
         R"({"title":"x","id":"l","expectedRevision":"sha256:11"})"},
        {"link history item without title change",
         {false, "l"},
         link,
         [](EditorDraft& d) { d.link_url = "https://v"; },
         "none"},
    };
    for (const Case& c : cases) {
        // The favorite flag of the key is used for the draft too, so the draft's title starts from
        // the same cleaned or uncleaned form that the request is compared against.
        EditorDraft draft = draft_of(c.record, c.key.is_favorite);
        c.edit(draft);
        EXPECT_EQ(request_text(build_editor_save_request(c.key, c.record, draft)), c.expected)
            << c.label;
    }
}

TEST(EditorSaveRequest, FavoritesOnlyKindsSendTheirFieldOnFavorites) {
    struct Case {
        const char* kind;
        const char* member;
        // A pointer to member lets one loop edit a different draft field for each kind.
        std::string EditorDraft::*field;
    };
    const Case cases[] = {
        {"CmdClipItem", "command", &EditorDraft::command},
        {"ActionClipItem", "executeParam", &EditorDraft::execute_param},
        {"StepClipItem", "stepData", &EditorDraft::step_data},
    };
    for (const Case& c : cases) {
        const Json record = {{"id", "x"}, {"kind", c.kind}, {c.member, "old"}};
        EditorDraft draft = draft_of(record, true);
        // The dot in c.field binds tighter than the member pointer operator, so this writes to the
        // draft field that the row names. For the first row the request becomes
        // {"command":"new","id":"x"}.
        draft.*c.field = "new";
        EXPECT_EQ(request_text(build_editor_save_request({true, "x"}, record, draft)),
                  std::string(R"({")") + c.member + R"(":"new","id":"x"})")
            << c.kind;
        // The same edit of a history item has nothing it may send.
        EXPECT_EQ(build_editor_save_request({false, "x"}, record, draft), std::nullopt) << c.kind;
    }
}

TEST(EditorSaveRequest, FavoriteTitleMarkerIsNotSentUntilTheTitleIsEdited) {
    const Json record = {{"id", "f"},
                         {"kind", "TextClipItem"},
                         {"title", "[favorites-add:42]  Word"},
                         {"bodyText", "b"}};
    EditorDraft draft = draft_of(record, true);
    EXPECT_EQ(draft.title, "Word");
    // The draft is compared with the cleaned title, not the stored one. Otherwise merely opening a
    // favorite with a marker would count as an unsaved change.
    EXPECT_FALSE(editor_has_unsaved_changes(record, true, draft));
    EXPECT_EQ(build_editor_save_request({true, "f"}, record, draft), std::nullopt);

    // One real edit makes the title differ, and the request then carries the title as the user
    // sees it, without the marker.
    draft.title = "Words";
    EXPECT_EQ(request_text(build_editor_save_request({true, "f"}, record, draft)),
              R"({"title":"Words","id":"f"})");
}

TEST(EditorSaveRequest, HtmlItemsChooseBetweenMarkupAndPlainText) {
    const std::string old_html = "<p>old text</p>";
    const std::string new_html = "<p>new <b>text</b></p>";
    // The expected text comes from the same converter, so the checks below are about which members
    // are chosen and not about how markup is turned into text.
    const std::string new_plain = html_to_plain_text(new_html);
    ASSERT_FALSE(new_plain.empty());
    // The stored body equals the text of the stored markup. This lets the second case below change
    // the markup while its text still matches the body.
    const Json record = {{"id", "h"},
                         {"kind", "HtmlClipItem"},
                         {"htmlData", old_html},
                         {"bodyText", html_to_plain_text(old_html)},
                         {"htmlSourceUrl", "https://source"},
                         {"revision", "sha256:0"}};

    // Markup edited: the markup and its new text; never the source URL.
    EditorDraft draft = draft_of(record, false);
    draft.html_data = new_html;
    EXPECT_EQ(request_text(build_editor_save_request({false, "h"}, record, draft)),
              Json({{"htmlData", new_html},
                    {"bodyText", new_plain},
                    {"id", "h"},
                    {"expectedRevision", "sha256:0"}})
                  .dump());

    // Markup edited without changing its text: the text is not sent.
    draft.html_data = "<div>old text</div>";
    // Guards the premise of this case: if the two markups gave different text, the missing
    // bodyText expected below would be wrong.
    ASSERT_EQ(html_to_plain_text(draft.html_data), html_to_plain_text(old_html));
    EXPECT_EQ(request_text(build_editor_save_request({false, "h"}, record, draft)),
              Json({{"htmlData", draft.html_data}, {"id", "h"}, {"expectedRevision", "sha256:0"}})
                  .dump());

    // Both edited: the text typed in the plain-text tab is dropped for the markup's.
    draft.html_data = new_html;
    draft.body_text = "typed";
    EXPECT_EQ(request_text(build_editor_save_request({false, "h"}, record, draft)),
              Json({{"htmlData", new_html},
                    {"bodyText", new_plain},
                    {"id", "h"},
                    {"expectedRevision", "sha256:0"}})
                  .dump());

    // Plain text alone: the item becomes plain text, in this member order.
    draft = draft_of(record, false);
    // The draft was just read afresh, so its markup is unchanged again; with the earlier markup
    // edit still in it, the typed text would be dropped as in the case above. The empty htmlData
    // and htmlSourceUrl in the request replace the stored markup and its source.
    draft.body_text = "typed";
    EXPECT_EQ(request_text(build_editor_save_request({false, "h"}, record, draft)),
              R"({"bodyText":"typed","htmlData":"","htmlSourceUrl":"","id":"h",)"
              R"("expectedRevision":"sha256:0"})");
}

TEST(EditorSaveRequest, RevisionIsSentOnlyWhenTheRecordHasANonEmptyOne) {
    struct Case {
        const char* label;
        Json record;
        std::string expected;
    };
    // An empty string or the number 7 is treated like no revision at all, so expectedRevision is
    // left out and never sent empty. The records have no id either: the "x" in each request comes
    // from the key.
    const Case cases[] = {
        {"no revision", {{"kind", "TextClipItem"}}, R"({"title":"n","id":"x"})"},
        {"empty revision",
         {{"kind", "TextClipItem"}, {"revision", ""}},
         R"({"title":"n","id":"x"})"},
        {"numeric revision",
         {{"kind", "TextClipItem"}, {"revision", 7}},
         R"({"title":"n","id":"x"})"},
        {"record that is no object", Json::array({1}), R"({"title":"n","id":"x"})"},
        {"string revision",
         {{"kind", "TextClipItem"}, {"revision", "sha256:B"}},
         R"({"title":"n","id":"x","expectedRevision":"sha256:B"})"},
    };
    for (const Case& c : cases) {
        EditorDraft draft;
        // None of the records has a title, so this one change is enough to produce a request in
        // each row, even for the array.
        draft.title = "n";
        EXPECT_EQ(request_text(build_editor_save_request({false, "x"}, c.record, draft)),
                  c.expected)
            << c.label;
    }
}

TEST(EditorSaveRequest, RecordThatIsNoObjectSendsOnlyATitle) {
    const Json record = "not an object";
    EditorDraft draft;
    // Without an object there is no kind, so the body has no request to travel in, yet the draft
    // still counts as changed. A caller cannot conclude from an absent request that nothing would
    // be lost.
    draft.body_text = "b";
    EXPECT_EQ(build_editor_save_request({false, "x"}, record, draft), std::nullopt);
    EXPECT_TRUE(editor_has_unsaved_changes(record, false, draft));
    EXPECT_FALSE(editor_has_unsaved_changes(record, false, EditorDraft{}));
}

TEST(EditorDirtyCheck, EveryFieldCountsWhateverTheKind) {
    const Json record = {{"kind", "ImageClipItem"}, {"title", "t"}, {"filePaths", {"/a"}}};
    const EditorDraft base = draft_of(record, false);
    EXPECT_FALSE(editor_has_unsaved_changes(record, false, base));
    // With no record there is nothing to compare against, so the answer is false even for a draft
    // with a title.
    EXPECT_FALSE(editor_has_unsaved_changes(std::nullopt, false, base));
    EXPECT_FALSE(editor_has_unsaved_changes(std::nullopt, false, EditorDraft{.title = "x"}));

    // Each pass starts from a new copy of the base draft, so exactly one field differs and a field
    // missing from the comparison is named in the failure.
    for (const DraftField field : kDraftFields) {
        EditorDraft draft = base;
        // The pointer leads into the draft itself, so appending changes that field. It is null for
        // the path list, which is not text and gets an extra path instead.
        if (std::string* text = draft_text_member(draft, field)) {
            *text += "x";
        } else {
            draft.file_paths.push_back("/b");
        }
        EXPECT_TRUE(editor_has_unsaved_changes(record, false, draft)) << draft_field_name(field);
    }
    // A path list of the same length with one path changed also differs.
    EditorDraft draft = base;
    // The base also has one path, so comparing only the lengths would find no difference here.
    draft.file_paths = {"/z"};
    EXPECT_TRUE(editor_has_unsaved_changes(record, false, draft));
}

TEST(EditorDraftCopy, IsDeep) {
    EditorDraft draft;
    draft.file_paths = {"/a"};
    EditorDraft copy = clone_editor_draft(draft);
    // The original is changed after the copy was made, once in its list and once in a string. A
    // copy that shared either of them would show the change.
    draft.file_paths.push_back("/b");
    draft.title = "changed";
    EXPECT_EQ(copy.file_paths, std::vector<std::string>{"/a"});
    EXPECT_EQ(copy.title, "");
}

}  // namespace
}  // namespace qm
