/*
 * Checks the two views built from a FavorRecord: the list row from build_favor_item_dto and the
 * full JSON from build_favor_item_detail, plus the display text and action title they show. Tests
 * start from favorite(), set the fields their kind needs, then compare the built view with literal
 * values or with values recomputed through serialize_favor_record and compute_item_revision. Row
 * and detail differ on purpose-visible points such as date format, kind names and rich text
 * limits, so a change to one view has to be checked against the other.
 */
#include "core/model/favor_item_views.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/model/model_fixtures.h"

#include "core/model/item_revision.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

using test::keys_of;
using test::rich_xml;

using test::kEmoji;

// Builds the base record with a fixed id and fixed times, which lets the byte-exact tests spell
// out whole JSON texts. One time has a fraction and the other has none, so both printed forms are
// covered: ".250" appears for the first and no fraction at all for the second.
FavorRecord favorite(ClipKind kind, std::string name = "Item") {
    FavorRecord record;
    record.id = "f1";
    record.kind = kind;
    record.name = std::move(name);
    record.create_time = Instant{1714550950, 250'000'000};  // 2024-05-01T08:09:10.250Z
    record.update_time = Instant{1714550960, 0};            // 2024-05-01T08:09:20Z
    return record;
}

// ---- folders ----

TEST(FavorItemViews, FolderRowJsonIsByteExact) {
    // The row prints local times, so its expected text holds only in a known zone. Here
    // 08:09:10.250Z plus eight hours becomes 16:09:10.250+08:00. The detail test below sets no
    // zone because its dates stay in UTC.
    const test::ScopedTimeZone zone("Asia/Shanghai");
    FavorRecord folder = favorite(ClipKind::TextClipItem, "Work \"2024\"");
    folder.is_folder = true;
    folder.children = {"a", "b"};
    // With no rich text the row writes imRichSegments as null, while the detail in the next test
    // writes an empty array.
    const FavorItemDto dto = build_favor_item_dto(folder, 2);
    // The kind-dependent fields follow the stored kind even for a folder: textLength 0. Dates
    // are local wall times with their offset.
    EXPECT_EQ(dump_json_compact(favor_item_dto_to_json(dto)),
              R"({"id":"f1","parentId":"","title":"Work \"2024\"","summary":"[Folder]",)"
              R"("kind":"Favorites","isFolder":true,"childrenCount":2,)"
              R"("createTime":"2024-05-01T16:09:10.250+08:00",)"
              R"("updateTime":"2024-05-01T16:09:20+08:00",)"
              R"("sourceProcessName":"","fileCount":0,"filePaths":[],"textLength":0,)"
              R"("imRichOrigin":null,"imRichSegments":null})");
}

TEST(FavorItemViews, FolderDetailJsonIsByteExact) {
    FavorRecord folder = favorite(ClipKind::FavoriteClipItem, "Work");
    folder.is_folder = true;
    folder.parent_id = "root";
    folder.children = {"a", "b"};
    // The detail embeds this same serialised text, so the expected revision and rawJson are
    // derived from it instead of being spelled out. json_quote is needed because the JSON text is
    // itself carried as a string inside JSON.
    const std::string raw = serialize_favor_record(folder).value();
    EXPECT_EQ(dump_json_compact(build_favor_item_detail(folder)),
              R"({"id":"f1","parentId":"root","title":"Work","summary":"[Folder]",)"
              R"("kind":"FavoriteClipItem","isFolder":true,"children":["a","b"],)"
              R"("createTime":"2024-05-01T08:09:10.250Z","updateTime":"2024-05-01T08:09:20Z",)"
              R"("revision":")" +
                  compute_item_revision(raw) + R"(","rawJson":)" + json_quote(raw) +
                  R"(,"bodyText":null,"htmlData":null,"htmlSourceUrl":null,"qqRichText":null,)"
                  R"("filePaths":[],"linkUrl":null,"linkTitle":null,"command":null,)"
                  R"("stepData":null,"stepPresentation":null,"actionId":null,)"
                  R"("actionTitle":null,"executeParam":null,"actionIcon":null,)"
                  R"("imRichOrigin":null,"imRichSegments":[]})");
}

// The is_folder flag wins over the stored kind in the summary and in both reported kinds, but
// rawJson still carries the stored TextClipItem. The folder is called "Favorites" in the row and
// "FavoriteClipItem" in the detail.
TEST(FavorItemViews, FolderOfAnotherStoredKindIsStillAFolder) {
    FavorRecord folder = favorite(ClipKind::TextClipItem);
    folder.is_folder = true;
    EXPECT_EQ(derive_favorite_display_text(folder), "[Folder]");
    {
        // The folder text follows the UI language: the same record gives "[Folder]" above and the
        // Chinese text here.
        test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
        EXPECT_EQ(derive_favorite_display_text(folder), "【收藏夹】");
    }
    EXPECT_EQ(build_favor_item_dto(folder, 0).kind, "Favorites");
    const Json detail = build_favor_item_detail(folder);
    EXPECT_EQ(detail["kind"], "FavoriteClipItem");
    EXPECT_EQ(detail["parentId"], "");
    EXPECT_NE(detail["rawJson"].get<std::string>().find(R"("kind":"TextClipItem")"),
              std::string::npos);
}

// Comparing vectors fixes the order as well as the set of the 27 keys. An image record fills few
// of them, so fields that do not apply must still be written, not left out.
TEST(FavorItemViews, DetailHasAllKeysInOrder) {
    EXPECT_EQ(keys_of(build_favor_item_detail(favorite(ClipKind::ImageClipItem))),
              (std::vector<std::string>{"id",         "parentId",      "title",
                                        "summary",    "kind",          "isFolder",
                                        "children",   "createTime",    "updateTime",
                                        "revision",   "rawJson",       "bodyText",
                                        "htmlData",   "htmlSourceUrl", "qqRichText",
                                        "filePaths",  "linkUrl",       "linkTitle",
                                        "command",    "stepData",      "stepPresentation",
                                        "actionId",   "actionTitle",   "executeParam",
                                        "actionIcon", "imRichOrigin",  "imRichSegments"}));
}

TEST(FavorItemViews, RevisionCoversTheCarriedJsonText) {
    FavorRecord record = favorite(ClipKind::TextClipItem);
    record.body_text = "x";
    // Even with a storage_revision present, the reported revision is the one computed from the
    // rawJson text.
    record.storage_revision = "7";
    const Json detail = build_favor_item_detail(record);
    const std::string raw = detail["rawJson"].get<std::string>();
    EXPECT_EQ(raw, serialize_favor_record(record).value());
    EXPECT_EQ(detail["revision"], compute_item_revision(raw));
}

TEST(FavorItemViews, RecordThatCannotBeWrittenGivesEmptyRawJsonAndItsRevision) {
    FavorRecord record = favorite(ClipKind::LinkClipItem, "Docs");
    record.body_text = "https://docs.example";
    // One second past max_instant() is enough for the writer to refuse the record.
    record.update_time = Instant{max_instant().seconds + 1, 0};  // refused by the record writer
    // If the writer accepted this record, the checks below would no longer exercise the failure
    // path, so the test stops here.
    ASSERT_FALSE(serialize_favor_record(record).has_value());
    const Json detail = build_favor_item_detail(record);
    EXPECT_EQ(detail["rawJson"], "");
    // A failed write does not fail the detail: the revision is that of the empty text, and the
    // other fields and the full key count remain.
    EXPECT_EQ(detail["revision"], compute_item_revision(""));
    EXPECT_EQ(detail["linkUrl"], "https://docs.example");
    EXPECT_EQ(detail.size(), 27u);
}

// ---- summaries by kind ----

TEST(FavorItemViews, DisplayTextByKind) {
    struct Case {
        ClipKind kind;
        std::optional<std::string> body;
        std::string expected;
    };
    // A link joins name and body with CRLF even when the body is absent, hence "Docs\r\n". A
    // command shows a marker in place of its body, a step text that is not JSON gives its first
    // line, and FavoriteClipItem reads as a folder although is_folder is not set here.
    const Case cases[] = {
        {ClipKind::TextClipItem, "body", "body"},
        {ClipKind::TextClipItem, std::nullopt, ""},
        {ClipKind::HtmlClipItem, "plain", "plain"},
        {ClipKind::QQRichTextItem, "msg", "msg"},
        {ClipKind::ImageClipItem, "ignored", "/img/a.png"},
        {ClipKind::LinkClipItem, "https://x.test", "Docs\r\nhttps://x.test"},
        {ClipKind::LinkClipItem, std::nullopt, "Docs\r\n"},
        {ClipKind::CmdClipItem, "rm -rf /tmp/x", "【命令】"},
        {ClipKind::StepClipItem, "plain step line\nsecond", "plain step line"},
        {ClipKind::FavoriteClipItem, "x", "[Folder]"},
    };
    for (const Case& c : cases) {
        FavorRecord record = favorite(c.kind, "Docs");
        record.body_text = c.body;
        // Set on every row, yet only the image row shows it, in place of its body.
        record.image_path = "/img/a.png";
        EXPECT_EQ(derive_favorite_display_text(record), c.expected) << clip_kind_name(c.kind);
    }
}

TEST(FavorItemViews, ActionTitleComesFromTheDataElseTheName) {
    struct Case {
        std::optional<std::string> body;
        std::string expected;
    };
    // The title may come from "Title" or "name" in the object. An object without either, a bare
    // id, broken JSON and an absent body all fall back to the record name "Fav".
    const Case cases[] = {
        {R"({"Id":"abc","Title":"Run"})", "Run"},
        {R"({"id":"abc","name":"Named"})", "Named"},
        {R"({"id":"abc"})", "Fav"},
        {"abc", "Fav"},
        {"{not json", "Fav"},
        {std::nullopt, "Fav"},
    };
    for (const Case& c : cases) {
        FavorRecord record = favorite(ClipKind::ActionClipItem, "Fav");
        record.body_text = c.body;
        EXPECT_EQ(favorite_action_title(record), c.expected) << c.body.value_or("(absent)");
    }
}

// ---- links, files, commands ----

TEST(FavorItemViews, LinkFavorite) {
    FavorRecord link = favorite(ClipKind::LinkClipItem, "Docs");
    link.body_text = "https://docs.example";
    const Json detail = build_favor_item_detail(link);
    EXPECT_EQ(detail["summary"], "Docs\r\nhttps://docs.example");
    EXPECT_EQ(detail["linkUrl"], "https://docs.example");
    EXPECT_EQ(detail["linkTitle"], "Docs");
    // The link's body is reported as linkUrl, so bodyText is null together with the command, step
    // and action fields.
    for (const char* key : {"bodyText", "command", "stepData", "stepPresentation", "actionId",
                            "actionTitle", "executeParam", "actionIcon"}) {
        EXPECT_TRUE(detail[key].is_null()) << key;
    }
    EXPECT_EQ(build_favor_item_dto(link, 0).kind, "Link");
    // A link has no text length at all, unlike a text kind with no body, which reports 0.
    EXPECT_EQ(build_favor_item_dto(link, 0).text_length, std::nullopt);
}

TEST(FavorItemViews, FileFavoriteListsNonBlankPathsButSummarisesAll) {
    FavorRecord files = favorite(ClipKind::FileClipItem);
    files.file_paths = {"C:\\a", "  ", "C:\\b"};
    const FavorItemDto dto = build_favor_item_dto(files, 0);
    EXPECT_EQ(dto.file_paths, (std::vector<std::string>{"C:\\a", "C:\\b"}));
    // The count follows the filtered list: three stored paths with one blank give 2.
    EXPECT_EQ(dto.file_count, 2);
    // The summary joins the stored entries as they are, so the blank one stays visible as two
    // spaces between commas.
    EXPECT_EQ(dto.summary, "C:\\a,  ,C:\\b");
    EXPECT_EQ(dto.kind, "File");
    const Json detail = build_favor_item_detail(files);
    EXPECT_EQ(detail["filePaths"], Json::array({"C:\\a", "C:\\b"}));
    EXPECT_EQ(detail["summary"], "C:\\a,  ,C:\\b");
}

TEST(FavorItemViews, FileFavoriteOfAnExistingFolderIsADirectory) {
    FavorRecord files = favorite(ClipKind::FileClipItem);
    // The kind depends on what the path refers to, so this needs a folder that really exists on
    // the machine running the test.
    files.file_paths = {test::test_root()};
    EXPECT_EQ(build_favor_item_dto(files, 0).kind, "Directory");
}

TEST(FavorItemViews, CommandFavorite) {
    FavorRecord command = favorite(ClipKind::CmdClipItem);
    command.body_text = "make test";
    const Json detail = build_favor_item_detail(command);
    // The marker is expected in Chinese without any language override, unlike the folder and
    // action summaries.
    EXPECT_EQ(detail["summary"], "【命令】");
    EXPECT_EQ(detail["command"], "make test");
    EXPECT_TRUE(detail["bodyText"].is_null());
}

TEST(FavorItemViews, HtmlFavoriteKeepsANonBlankSourceUrlUntrimmed) {
    FavorRecord html = favorite(ClipKind::HtmlClipItem);
    html.body_text = "t";
    html.html_data = "<p>t</p>";
    // Blankness decides only whether the URL is reported. A URL that passes keeps its outer
    // spaces, while three spaces alone, tried further down, become null.
    html.html_source_url = " https://src ";
    Json detail = build_favor_item_detail(html);
    EXPECT_EQ(detail["bodyText"], "t");
    EXPECT_EQ(detail["htmlData"], "<p>t</p>");
    EXPECT_EQ(detail["htmlSourceUrl"], " https://src ");
    EXPECT_TRUE(detail["qqRichText"].is_null());

    html.html_source_url = "   ";
    detail = build_favor_item_detail(html);
    EXPECT_TRUE(detail["htmlSourceUrl"].is_null());
}

// ---- launcher actions and steps ----

TEST(FavorItemViews, ActionFavoriteWithDataObject) {
    FavorRecord action = favorite(ClipKind::ActionClipItem, "Fav");
    // The blank icon becomes null, while the id and title are taken from the object, so the title
    // "Run" replaces the record name "Fav".
    action.body_text = R"({"Id":"abc","Title":"Run","Icon":" "})";
    action.execute_param = "--fast";
    Json detail = build_favor_item_detail(action);
    EXPECT_EQ(detail["actionId"], "abc");
    EXPECT_EQ(detail["actionTitle"], "Run");
    EXPECT_TRUE(detail["actionIcon"].is_null());
    EXPECT_EQ(detail["executeParam"], "--fast");
    // Each summary line ends with CRLF, the last one included.
    EXPECT_EQ(detail["summary"], "Action: Run\r\nParameters: --fast\r\n");
    EXPECT_EQ(build_favor_item_dto(action, 0).summary, "Action: Run\r\nParameters: --fast\r\n");
    {
        test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
        EXPECT_EQ(build_favor_item_dto(action, 0).summary, "动作：Run\r\n参数：--fast\r\n");
    }

    // The data may also sit inside an "Action" object. This one has no title, so the record name
    // is used, and its non-blank icon keeps its outer spaces.
    action.body_text = R"({"Action":{"Id":"x1","Icon":" fa:bolt "}})";
    detail = build_favor_item_detail(action);
    EXPECT_EQ(detail["actionId"], "x1");
    EXPECT_EQ(detail["actionTitle"], "Fav");
    EXPECT_EQ(detail["actionIcon"], " fa:bolt ");
}

TEST(FavorItemViews, ActionFavoriteFallbacks) {
    struct Case {
        std::optional<std::string> body;
        Json action_id;
    };
    // A null action_id means no usable id. "abc" counts as an id by itself, but text that opens
    // like an object and does not parse gives null rather than being taken as an id.
    const Case cases[] = {
        {"abc", "abc"},                             // a bare id
        {R"({"id":"a\nb","title":"T"})", nullptr},  // a control character inside the id
        {"{not json", nullptr},
        {std::nullopt, nullptr},  // empty id
        {R"({"title":"T"})", nullptr},
    };
    for (const Case& c : cases) {
        FavorRecord action = favorite(ClipKind::ActionClipItem, "Fav");
        action.body_text = c.body;
        const Json detail = build_favor_item_detail(action);
        EXPECT_EQ(detail["actionId"], c.action_id) << c.body.value_or("(absent)");
        // A record with no execute parameter set gives an empty string here, not null.
        EXPECT_EQ(detail["executeParam"], "");
        EXPECT_TRUE(detail["actionIcon"].is_null());
    }
    FavorRecord bare = favorite(ClipKind::ActionClipItem, "Fav");
    bare.body_text = "abc";
    EXPECT_EQ(build_favor_item_detail(bare)["actionTitle"], "Fav");
}

TEST(FavorItemViews, StepFavoriteCarriesDataAndSummary) {
    FavorRecord step = favorite(ClipKind::StepClipItem);
    // The step carries nothing but its runner key, so the key itself becomes the preview and the
    // summary. stepData returns the body text unchanged.
    step.body_text = R"({"Steps":[{"StepRunnerKey":"Custom.Thing"}]})";
    Json detail = build_favor_item_detail(step);
    EXPECT_EQ(detail["stepData"], *step.body_text);
    // The nested lookup below needs an object, so the test stops if the presentation is anything
    // else.
    ASSERT_TRUE(detail["stepPresentation"].is_object());
    EXPECT_EQ(detail["stepPresentation"]["previewText"], "Custom.Thing");
    EXPECT_EQ(detail["summary"], "Custom.Thing");

    // The summary gives none for a blank step list: the data is shown, the presentation null.
    for (const char* blank : {"", "  ", "\xE3\x80\x80\n"}) {
        // The last value is U+3000 in UTF-8 followed by a newline, so blank is not limited to
        // ASCII spaces.
        step.body_text = blank;
        detail = build_favor_item_detail(step);
        EXPECT_EQ(detail["stepData"], blank);
        EXPECT_TRUE(detail["stepPresentation"].is_null()) << detail["stepPresentation"].dump();
        EXPECT_EQ(detail["summary"], "");
    }

    // An absent body differs from a blank one: stepData turns null instead of repeating the blank
    // text.
    step.body_text.reset();
    detail = build_favor_item_detail(step);
    EXPECT_TRUE(detail["stepData"].is_null());
    EXPECT_TRUE(detail["stepPresentation"].is_null());

    // A list that is not JSON is still summarised, its preview taken from its first line.
    step.body_text = "plain step line\nsecond";
    detail = build_favor_item_detail(step);
    ASSERT_TRUE(detail["stepPresentation"].is_object());
    EXPECT_EQ(detail["stepPresentation"]["previewText"], "plain step line");
}

// ---- text lengths and rich text ----

TEST(FavorItemViews, RowTextLengthCountsUtf16Units) {
    FavorRecord text = favorite(ClipKind::TextClipItem);
    text.body_text = std::string(kEmoji);
    // The length is in UTF-16 units, where a character above U+FFFF takes two, although it is one
    // code point and four UTF-8 bytes.
    EXPECT_EQ(build_favor_item_dto(text, 0).text_length, 2);
    // A text kind without a body has length 0, while a command has no length.
    EXPECT_EQ(build_favor_item_dto(favorite(ClipKind::QQRichTextItem), 0).text_length, 0);
    EXPECT_EQ(build_favor_item_dto(favorite(ClipKind::CmdClipItem), 0).text_length, std::nullopt);
}

TEST(FavorItemViews, RichTextRowCutsSegmentsAndDropsBlankText) {
    FavorRecord rich = favorite(ClipKind::QQRichTextItem);
    // Of the 20 segments, the row keeps 12 and the detail keeps them all.
    rich.qq_rich_text = rich_xml(20);
    const FavorItemDto dto = build_favor_item_dto(rich, 0);
    EXPECT_EQ(dto.im_rich_origin, "qq");
    EXPECT_EQ(dto.im_rich_segments.size(), 12u);
    EXPECT_EQ(build_favor_item_detail(rich)["imRichSegments"].size(), 20u);

    // Present but empty rich text separates the views: the row drops the origin, while the detail
    // still reports "qq", an empty segment array and the empty source text.
    rich.qq_rich_text = "";
    const FavorItemDto empty_row = build_favor_item_dto(rich, 0);
    EXPECT_EQ(empty_row.im_rich_origin, std::nullopt);
    EXPECT_TRUE(empty_row.im_rich_segments.empty());
    const Json detail = build_favor_item_detail(rich);
    EXPECT_EQ(detail["imRichOrigin"], "qq");
    EXPECT_EQ(detail["imRichSegments"], Json::array());
    EXPECT_EQ(detail["qqRichText"], "");
}

}  // namespace
}  // namespace qm
