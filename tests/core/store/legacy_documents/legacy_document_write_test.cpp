/*
 * Checks the rewriting of clip, favorite and usage records as the older edition's JSON documents.
 * Most tests go through `write`, which parses a record and an optional old document, calls
 * `write_legacy_document` and gives one string to compare, so key order and untouched spellings
 * count as much as values. Tests that need only the Item, or that share one parsed old document,
 * call the writer directly. The round-trip test feeds new documents to the legacy readers and
 * compares whole records, and the last test covers `encode_usage_document`, which takes its old
 * document as text.
 */
#include "core/store/legacy_documents/legacy_document_write.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/model/clip_text_forms.h"
#include "core/store/legacy_documents/legacy_document_read.h"
#include "tests/core/store/legacy_documents/legacy_test_times.h"
#include "tests/support/scoped_env.h"

namespace qm {
namespace {

using test::at;
using test::ScopedTimeZone;

// The written document as compact text, or "error: " and the message.
std::string write(std::string_view table, const std::string& record,
                  const std::optional<std::string>& old = std::nullopt) {
    // Kept in a named local because the writer receives a pointer to it; the parsed value has to
    // live until the call returns. No old text becomes a null pointer, which asks for a new
    // document.
    const std::optional<Json> old_document =
        old ? std::optional<Json>(Json::parse(*old)) : std::nullopt;
    const auto document =
        write_legacy_document(table, Json::parse(record), old_document ? &*old_document : nullptr);
    // Folding both outcomes into one string lets an unexpected failure show its message in the
    // EXPECT_EQ output. RefusesBadInput relies on the "error: " prefix.
    return document ? dump_json_compact(*document) : "error: " + document.error();
}

// Base record for the new-document test and for the variants of the round-trip test. Its content
// hash is the one of its body text, so a variant that changes what the hash is built from has to
// set a new hash as well.
ClipRecord text_clip() {
    return ClipRecord{
        .id = "c1",
        .kind = ClipKind::TextClipItem,
        .title = "T",
        .body_text = "hello",
        .is_top = true,
        .sub_index = 2,
        .create_time = at("2024-05-06T07:08:09.120Z"),
        .update_time = at("2024-05-06T07:08:09.120Z"),
        .source_process_name = "notepad.exe",
        .content_hash = text_content_hash("hello"),
        .description = "d",
    };
}

// With no old document the writer picks the key order itself, and the whole text is compared to
// pin it. The content hash of a text clip gets no key of its own, and the times come out with
// three fraction digits and a numeric offset: 07:08:09.120Z becomes 07:08:09.120+00:00.
TEST(LegacyDocumentWrite, NewTextClipDocumentHasItsKeysInOrder) {
    const std::string record = dump_json_compact(clip_record_to_json_value(text_clip()));
    EXPECT_EQ(write("clip_item", record),
              R"({"Id":"c1","CreateTime":"2024-05-06T07:08:09.120+00:00",)"
              R"("UpdateTime":"2024-05-06T07:08:09.120+00:00","SourceProcessName":"notepad.exe",)"
              R"("Description":"d","SubIndex":2,"Title":"T","IsTop":true,)"
              R"("Item":{"ObjType":1,"Text":"hello"}})");
}

TEST(LegacyDocumentWrite, KeepsUnknownKeysSpellingsAndOrder) {
    // The old keys differ in case from the ones the writer uses for new documents ("createtime",
    // "objtype", "TEXT"), and "Foo", "Bar" and "Tail" are unknown to it. Known keys must be found
    // whatever their case and be changed in place, not added a second time.
    const std::string old =
        R"({"id":"c1","Foo":{"x":1},"createtime":"2024-05-06T07:08:09.120+00:00",)"
        R"("Item":{"Bar":[1],"objtype":1,"TEXT":"old"},"Tail":null})";
    // The time .12Z is the same instant as the old .120+00:00, so the old text stays. The title is
    // present but null, which is written as a null Title. UpdateTime is absent from both sides and
    // is filled from CreateTime; the two missing keys go after "Tail".
    const std::string record = R"({"id":"c1","kind":"TextClipItem","bodyText":"new","title":null,)"
                               R"("createTime":"2024-05-06T07:08:09.12Z"})";
    EXPECT_EQ(write("clip", record, old),
              R"({"id":"c1","Foo":{"x":1},"createtime":"2024-05-06T07:08:09.120+00:00",)"
              R"("Item":{"Bar":[1],"objtype":1,"TEXT":"new"},"Tail":null,)"
              R"("UpdateTime":"2024-05-06T07:08:09.120+00:00","Title":null})");
}

TEST(LegacyDocumentWrite, LeavesADateTextAloneWhileItNamesTheSameInstant) {
    // The old texts carry no offset and are read as local time, so the zone has to be fixed for
    // the whole test. Shanghai is eight hours ahead of UTC: 2024-01-02 03:04:05 there is
    // 2024-01-01T19:04:05Z, the instant the records below use.
    const ScopedTimeZone zone("Asia/Shanghai");
    const std::string old =
        R"({"Id":"c1","CreateTime":"2024-01-02 03:04:05","UpdateTime":"2024-01-02T03:04:05.1234567",)"
        R"("Item":{"ObjType":1}})";
    const std::int64_t create_ms = unix_millis(at("2024-01-01T19:04:05Z"));
    // The old text has .1234567 seconds, that is 123.4567 ms. A record time given as an integer
    // holds whole milliseconds, so 123 counts as equal and the finer old text is not lost. The
    // same value given as a text date does replace it in the second check.
    const std::int64_t update_ms = unix_millis(at("2024-01-01T19:04:05.123Z"));
    // Same instants (milliseconds compared at millisecond precision): the old texts stay.
    EXPECT_EQ(
        write("clip_item",
              R"({"id":"c1","kind":"TextClipItem","create_time":)" + std::to_string(create_ms) +
                  R"(,"update_time":)" + std::to_string(update_ms) + "}",
              old),
        R"({"Id":"c1","CreateTime":"2024-01-02 03:04:05",)"
        R"("UpdateTime":"2024-01-02T03:04:05.1234567","Item":{"ObjType":1,"Text":""}})");
    // A text date is compared exactly: 123 ms is not 123.4567 ms.
    EXPECT_EQ(write("clip_item",
                    R"({"id":"c1","kind":"TextClipItem","createTime":"2024-01-01T19:04:05Z",)"
                    R"("updateTime":"2024-01-01T19:04:05.123Z"})",
                    old),
              R"({"Id":"c1","CreateTime":"2024-01-02 03:04:05",)"
              R"("UpdateTime":"2024-01-01T19:04:05.123+00:00","Item":{"ObjType":1,"Text":""}})");
    // An old text that does not parse is replaced without complaint.
    EXPECT_EQ(write("clip_item",
                    R"({"id":"c1","kind":"TextClipItem","createTime":"2024-01-01T19:04:05Z"})",
                    R"({"Id":"c1","CreateTime":"garbage","Item":{"ObjType":1}})"),
              R"({"Id":"c1","CreateTime":"2024-01-01T19:04:05+00:00",)"
              R"("Item":{"ObjType":1,"Text":""},"UpdateTime":"2024-01-01T19:04:05+00:00"})");
}

// The record has no times at all, so CreateTime comes from the old document. UpdateTime takes over
// its text as it stands, with the .5 fraction and the +08:00 offset, and is not converted to
// +00:00. The empty Item also gains its type and an empty Text.
TEST(LegacyDocumentWrite, UpdateTimeDefaultsToACopyOfCreateTime) {
    EXPECT_EQ(write("clip_item", R"({"id":"c1","kind":"text"})",
                    R"({"Id":"c1","CreateTime":"2024-01-02T03:04:05.5+08:00","Item":{}})"),
              R"({"Id":"c1","CreateTime":"2024-01-02T03:04:05.5+08:00",)"
              R"("Item":{"ObjType":1,"Text":""},"UpdateTime":"2024-01-02T03:04:05.5+08:00"})");
}

// A record may hold one field under both its snake_case and its camelCase name. The document gets
// one CreateTime, from whichever came later in the record, and the defaulted UpdateTime follows
// the winner. Both orders are tried because each takes a different path: 2025 comes second each
// time and has to win.
TEST(LegacyDocumentWrite, LaterOfTwinFieldsWins) {
    // A later snake key removes its camel twin; a later camel key is found first.
    EXPECT_EQ(write("clip_item", R"({"id":"c1","kind":"text","createTime":"2024-01-01T00:00:00Z",)"
                                 R"("create_time":"2025-01-01T00:00:00Z"})"),
              R"({"Id":"c1","CreateTime":"2025-01-01T00:00:00+00:00",)"
              R"("UpdateTime":"2025-01-01T00:00:00+00:00","Item":{"ObjType":1,"Text":""}})");
    EXPECT_EQ(write("clip_item", R"({"id":"c1","kind":"text","create_time":"2024-01-01T00:00:00Z",)"
                                 R"("createTime":"2025-01-01T00:00:00Z"})"),
              R"({"Id":"c1","CreateTime":"2025-01-01T00:00:00+00:00",)"
              R"("UpdateTime":"2025-01-01T00:00:00+00:00","Item":{"ObjType":1,"Text":""}})");
}

TEST(LegacyDocumentWrite, RecordFieldsOverrideThoseOfExtraJson) {
    // Neither extra_json case names an old document, so the record itself has to supply a creation
    // time or the write would be refused.
    const std::string created = R"("createTime":"2024-01-01T00:00:00Z")";
    // extra_json as text, as an object, and the record's own fields on top.
    EXPECT_EQ(
        write("clip_item", R"({"extra_json":"{\"id\":\"c1\",\"kind\":\"text\",\"bodyText\":\"x\",)"
                           R"(\"title\":\"from extra\"}","body_text":"y",)" +
                               created + "}"),
        R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00+00:00",)"
        R"("UpdateTime":"2024-01-01T00:00:00+00:00","Title":"from extra",)"
        R"("Item":{"ObjType":1,"Text":"y"}})");
    // Two spellings of the extra field are present. The object under "ExtraJson" supplies id and
    // kind, and the 5 under "extraJSON" causes no error, although a lone "extra_json":5 is refused
    // in RefusesBadInput.
    EXPECT_EQ(write("clip_item",
                    R"({"ExtraJson":{"id":"c1","kind":"text"},"extraJSON":5,)" + created + "}"),
              R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00+00:00",)"
              R"("UpdateTime":"2024-01-01T00:00:00+00:00","Item":{"ObjType":1,"Text":""}})");
}

// A record of kind FileClipItem does not say whether it stands for files or a directory, so the
// writer looks at the old Item's type to decide between 2 and 30. The kind "directory" asks for 30
// by itself, without an old Item.
TEST(LegacyDocumentWrite, FileItemsKeepTheDirectoryType) {
    struct Case {
        std::string kind;
        // The old Item as JSON text; when absent, the old document has no Item key at all.
        std::optional<std::string> old_item;
        std::string expected_item;
    };
    // An old type may be the number 30, the text "30" or the name "Directory", and may sit under
    // "Type" instead of "ObjType". An existing "Type" is rewritten as a number and kept, with
    // ObjType added when missing: {"Type":"Directory"} ends with both at 30. The leading space in
    // " directory" prevents the match, so that item becomes 2.
    const Case cases[] = {
        {"directory", std::nullopt, R"({"ObjType":30,"FileList":["C:\\d"]})"},
        {"FileClipItem", R"({"ObjType":30})", R"({"ObjType":30,"FileList":["C:\\d"]})"},
        {"FileClipItem", R"({"ObjType":" directory"})",
         R"({"ObjType":2,"FileList":["C:\\d"]})"},  // not exactly the text directory
        {"FileClipItem", R"({"Type":"Directory"})",
         R"({"Type":30,"ObjType":30,"FileList":["C:\\d"]})"},
        {"FileClipItem", R"({"ObjType":"30"})", R"({"ObjType":30,"FileList":["C:\\d"]})"},
        {"FileClipItem", R"({"ObjType":2,"Type":"File"})",
         R"({"ObjType":2,"Type":2,"FileList":["C:\\d"]})"},
        {"file", std::nullopt, R"({"ObjType":2,"FileList":["C:\\d"]})"},
    };
    for (const Case& c : cases) {
        const std::string old =
            c.old_item
                ? R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":)" + *c.old_item + "}"
                : R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z"})";
        const Json old_document = Json::parse(old);
        // The path list passes through two layers of JSON. The record's file_paths decodes to the
        // text ["C:\\d"], and parsing that text gives the single path C:\d, which the expected
        // Item shows escaped once again.
        const auto document = write_legacy_document(
            "clip_item",
            Json::parse(R"({"id":"c1","kind":")" + c.kind + R"(","file_paths":"[\"C:\\\\d\"]"})"),
            &old_document);
        // The error branch has no document to look into, so the test stops here instead of reading
        // the Item.
        ASSERT_TRUE(document) << c.kind << ": " << document.error();
        EXPECT_EQ(dump_json_compact((*document)["Item"]), c.expected_item) << c.kind;
    }
}

// An image document pointing at an absolute path and carrying all three hashes with distinct
// values, so a test can tell which of them was kept, cleared or replaced.
std::string image_old_document() {
    return R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{"ObjType":3,)"
           R"("RSource":{"IsInImageDir":false,"APath":"C:\\old.png","RPath":null},)"
           R"("ImageHash":"h","ImageMD5":"m","PerceptualHash":"p"}})";
}

TEST(LegacyDocumentWrite, ImageItemsRewriteEverySourceAndDropStaleHashes) {
    // One parsed document serves the next three writes. Each expectation starts from its original
    // values, so the writer must build its result apart from the old document and not change it.
    const Json old = Json::parse(image_old_document());
    // A new relative path without a content hash: the old hashes no longer describe it.
    const auto moved = write_legacy_document(
        "clip_item", Json::parse(R"({"id":"c1","kind":"image","imagePath":"new.png"})"), &old);
    ASSERT_TRUE(moved) << moved.error();
    // IsInImageDir turns true for the relative path and RPath receives it, while the old APath
    // text stays. The hashes become empty texts and their keys remain in place. ImagePath was not
    // in the old Item and is added at the end.
    EXPECT_EQ(dump_json_compact((*moved)["Item"]),
              R"({"ObjType":3,"RSource":{"IsInImageDir":true,"APath":"C:\\old.png",)"
              R"("RPath":"new.png"},"ImageHash":"","ImageMD5":"","PerceptualHash":"",)"
              R"("ImagePath":"new.png"})");

    // The same path: hashes are left alone.
    const auto same = write_legacy_document(
        "clip_item", Json::parse(R"({"id":"c1","kind":"image","imagePath":"C:\\old.png"})"), &old);
    ASSERT_TRUE(same) << same.error();
    // The record gives no hashes here either; the unchanged path is what keeps h, m and p.
    EXPECT_EQ(dump_json_compact((*same)["Item"]),
              R"({"ObjType":3,"RSource":{"IsInImageDir":false,"APath":"C:\\old.png",)"
              R"("RPath":null},"ImageHash":"h","ImageMD5":"m","PerceptualHash":"p",)"
              R"("ImagePath":"C:\\old.png"})");

    // Hashes given by the record are written; null counts as the empty text for ImageHash.
    const auto hashed = write_legacy_document(
        "clip_item",
        Json::parse(R"({"id":"c1","kind":"image","imagePath":"D:\\n.png","contentHash":null,)"
                    R"("perceptualHash":"q"})"),
        &old);
    ASSERT_TRUE(hashed) << hashed.error();
    // An absolute path goes to APath, with RPath null and IsInImageDir false. The path changed, so
    // the MD5, for which the record has nothing, is emptied, while the perceptual hash takes the
    // given "q".
    EXPECT_EQ(dump_json_compact((*hashed)["Item"]),
              R"({"ObjType":3,"RSource":{"IsInImageDir":false,"APath":"D:\\n.png",)"
              R"("RPath":null},"ImageHash":"","ImageMD5":"","PerceptualHash":"q",)"
              R"("ImagePath":"D:\\n.png"})");

    // An item with ImageSource gets it rewritten; one without gains only ImagePath.
    const Json with_source = Json::parse(
        R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{"ObjType":3,"ImageSource":"a.png"}})");
    const auto rewritten = write_legacy_document(
        "clip_item",
        Json::parse(R"({"id":"c1","kind":"image","imagePath":"b.png","contentHash":"x"})"),
        &with_source);
    ASSERT_TRUE(rewritten) << rewritten.error();
    // The old Item had no RSource and gets none. ImageHash and PerceptualHash are added because
    // the path changed, the second as empty text since the record has no value for it; no ImageMD5
    // key appears.
    EXPECT_EQ(dump_json_compact((*rewritten)["Item"]),
              R"({"ObjType":3,"ImageSource":"b.png","ImagePath":"b.png","ImageHash":"x",)"
              R"("PerceptualHash":""})");
}

// The summary is derived from the step text. Rewriting it on each write would lose a summary that
// the older document already holds for the same text, so it is worked out again only when StepData
// differs.
TEST(LegacyDocumentWrite, StepSummaryFollowsOnlyAChangedStepText) {
    const std::string old =
        R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{"ObjType":64,)"
        R"("StepData":"same","StepSummary":"kept summary"}})";
    EXPECT_EQ(write("clip_item", R"({"id":"c1","kind":"StepClipItem","bodyText":"same"})", old),
              R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{"ObjType":64,)"
              R"("StepData":"same","StepSummary":"kept summary"},)"
              R"("UpdateTime":"2024-01-01T00:00:00Z"})");
    // The step text is itself JSON, hence the json_quote below that makes it a string value inside
    // the record.
    const std::string changed = "[{\"text\":\"x\"}]";
    const Json old_document = Json::parse(old);
    const auto document = write_legacy_document(
        "clip_item",
        Json::parse(R"({"id":"c1","kind":"StepClipItem","bodyText":)" + json_quote(changed) + "}"),
        &old_document);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ((*document)["Item"]["StepData"], changed);
    // The expected summary comes from the same extraction function, so this check pins when the
    // summary is renewed and not its wording.
    EXPECT_EQ((*document)["Item"]["StepSummary"], extract_step_preview_text(changed));
}

// The body text of an action clip is a JSON object that is merged into the old ActionItem key by
// key. "Title" finds the old "title" regardless of case and changes its value under the old
// spelling. "Only", which the body lacks, survives, and so does ExecuteParam, which the record
// does not mention.
TEST(LegacyDocumentWrite, ActionItemKeysAreSetIntoTheOldActionItem) {
    const std::string old =
        R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{"ObjType":65,)"
        R"("ActionItem":{"Id":"a","title":"Old","Only":1},"ExecuteParam":"p"}})";
    const std::string body = R"({"Id":"a","Title":"New"})";
    EXPECT_EQ(
        write("clip_item",
              R"({"id":"c1","kind":"ActionClipItem","bodyText":)" + json_quote(body) + "}", old),
        R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{"ObjType":65,)"
        R"("ActionItem":{"Id":"a","title":"New","Only":1},"ExecuteParam":"p"},)"
        R"("UpdateTime":"2024-01-01T00:00:00Z"})");
}

TEST(LegacyDocumentWrite, FavoriteRowsFromTheCacheBecomeDocuments) {
    // The shape the favorite trigger passes: snake_case columns, lists as text, flags as 0/1,
    // times as milliseconds.
    const std::int64_t created = unix_millis(at("2024-01-02T03:04:05Z"));
    // Lists arrive as JSON text and the flag as a number, so the writer has to decode both: "[]"
    // becomes an empty Children array.
    const std::string row =
        R"({"parent_id":"p","is_folder":0,"name":"Link","kind":"LinkClipItem",)"
        R"("body_text":"https://x","file_paths":"[]","image_path":null,"children":"[]",)"
        R"("source_clip_id":null,"html_data":null,"html_source_url":null,"qq_rich_text":null,)"
        R"("source_process":"","sub_index":1,"icon":"","execute_param":"","create_time":)" +
        std::to_string(created) + R"(,"update_time":)" + std::to_string(created) + R"(,"id":"f1"})";
    // The name is written twice, as the document's Title and as the link's own Title, and the body
    // text becomes Url. A null source_clip_id is still written as null, while the empty
    // execute_param and the null HTML columns leave no key in a link Item.
    EXPECT_EQ(write("favor_item", row),
              R"({"Id":"f1","CreateTime":"2024-01-02T03:04:05+00:00",)"
              R"("UpdateTime":"2024-01-02T03:04:05+00:00","SourceProcessName":"","Icon":"",)"
              R"("SubIndex":1,"Title":"Link","ParentId":"p","SourceClipId":null,"Children":[],)"
              R"("Item":{"ObjType":20,"Url":"https://x","Title":"Link"}})");

    // A folder flag makes the item a folder, which may have children.
    const std::string folder =
        R"({"id":"f2","kind":"TextClipItem","is_folder":1,"children":"[\"a\"]","name":"F",)"
        R"("create_time":0})";
    // is_folder 1 outweighs the kind TextClipItem, giving type 100 and no Text. A create_time of 0
    // is a real instant, the start of 1970, and not a missing time.
    EXPECT_EQ(write("favor", folder),
              R"({"Id":"f2","CreateTime":"1970-01-01T00:00:00+00:00",)"
              R"("UpdateTime":"1970-01-01T00:00:00+00:00","Title":"F","Children":["a"],)"
              R"("Item":{"ObjType":100}})");
}

TEST(LegacyDocumentWrite, RefusesBadInput) {
    // Its CreateTime lets the records below leave out their own time, so a case can fail on the
    // field it is about.
    const std::string ok_old = R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{}})";
    struct Case {
        std::string table;
        std::string record;
        std::optional<std::string> old;
        // The start of the expected message. Some entries end in a colon, after which further
        // detail may follow that is not pinned here.
        std::string message;
    };
    // Where several things are wrong, the entry shows which is reported first: {"id":"c1"} lacks
    // both kind and a creation time and is refused for the kind. Table names and ids are compared
    // with case, so "CLIP_ITEM" is unknown and "x" may not overwrite "X". Limits are probed just
    // outside: 2147483648 is one more than the largest Int32. A time may be an integer or a date
    // text, but 1.5 and null are refused.
    const Case cases[] = {
        {"UsageInfo", R"({})", std::nullopt, "不支持的 C# 文档表：UsageInfo。"},
        {"CLIP_ITEM", R"({})", std::nullopt, "不支持的 C# 文档表：CLIP_ITEM。"},
        {"clip_item", R"([1])", std::nullopt, "Mirror 记录必须是对象。"},
        {"clip_item", R"({"extra_json":"{"})", std::nullopt, "extra_json 无效："},
        {"clip_item", R"({"extra_json":"[1]"})", std::nullopt, "extra_json 必须是对象。"},
        {"clip_item", R"({"extra_json":5})", std::nullopt, "extra_json 必须是 JSON 对象。"},
        {"clip_item", R"({"id":"c1"})", R"([])", "原 Data 必须是对象。"},
        {"clip_item", R"({"kind":"text"})", std::nullopt, "Mirror 条目缺少 id。"},
        {"clip_item", R"({"id":null})", std::nullopt, "Mirror 条目缺少 id。"},
        {"clip_item", R"({"id":5})", std::nullopt, "id 必须是字符串。"},
        {"clip_item", R"({"id":" "})", std::nullopt, "Mirror 条目 ID 为空。"},
        {"clip_item", R"({"id":"x","kind":"text"})", R"({"Id":"X"})",
         "不能改写不同 ID 的 C# 文档。"},
        {"clip_item", R"({"id":"c1"})", std::nullopt, "Mirror 条目缺少 kind。"},
        {"clip_item", R"({"id":"c1","kind":1})", std::nullopt, "kind 必须是字符串。"},
        {"clip_item", R"({"id":"c1","kind":"Text"})", std::nullopt,
         "不支持的 Mirror 条目类型：Text。"},
        {"favor_item", R"({"id":"c1","kind":"text","isFolder":2})", std::nullopt,
         "isFolder 必须是布尔值或 0/1。"},
        {"clip_item", R"({"id":"c1","kind":"text"})", R"({"Id":"c1","Item":[]})",
         "原 C# Item 必须是对象。"},
        {"clip_item", R"({"id":"c1","kind":"text"})", R"({"Id":"c1"})",
         "Mirror 条目缺少 CreateTime。"},
        {"clip_item", R"({"id":"c1","kind":"image","imagePath":"p"})", std::nullopt,
         "Mirror 条目缺少 CreateTime。"},
        {"clip_item", R"({"id":"c1","kind":"text","createTime":null})", std::nullopt,
         "C# 日期必须是 ISO 字符串。"},
        {"clip_item", R"({"id":"c1","kind":"text","createTime":1.5})", std::nullopt,
         "C# 日期必须是 ISO 字符串。"},
        {"clip_item", R"({"id":"c1","kind":"text","createTime":9223372036854775807})", std::nullopt,
         "日期超出支持范围。"},
        {"clip_item", R"({"id":"c1","kind":"text","description":5})", ok_old,
         "description 必须是字符串。"},
        {"clip_item", R"({"id":"c1","kind":"text","source_process":5})", ok_old,
         "sourceProcessName 必须是字符串。"},
        {"clip_item", R"({"id":"c1","kind":"text","subIndex":2147483648})", ok_old,
         "subIndex 必须是 Int32。"},
        {"clip_item", R"({"id":"c1","kind":"text","sub_index":null})", ok_old,
         "subIndex 必须是 Int32。"},
        {"clip_item", R"({"id":"c1","kind":"text","isTop":null})", ok_old,
         "isTop 必须是布尔值或 0/1。"},
        {"clip_item", R"({"id":"c1","kind":"text","bodyText":1})", ok_old,
         "bodyText 必须是字符串。"},
        {"favor_item", R"({"id":"c1","kind":"text","children":["x"]})", ok_old,
         "非收藏夹条目不能包含子项。"},
        {"favor_item", R"({"id":"c1","kind":"text","children":"[1"})", ok_old,
         "children 数组无效："},
        {"favor_item", R"({"id":"c1","kind":"text","children":null})", ok_old,
         "children 必须是字符串数组。"},
        {"clip_item", R"({"id":"c1","kind":"file","filePaths":["a",2]})", ok_old,
         "filePaths 包含非字符串值。"},
        {"clip_item", R"({"id":"c1","kind":"ActionClipItem","bodyText":null})", ok_old,
         "动作条目缺少 ActionItem。"},
        {"clip_item", R"({"id":"c1","kind":"ActionClipItem"})", ok_old, "动作 JSON 无效："},
        {"clip_item", R"({"id":"c1","kind":"ActionClipItem","bodyText":"{\"action\":5}"})", ok_old,
         "The Ulvoran action data must be an object."},
        {"clip_item", R"({"id":"c1","kind":"ActionClipItem","bodyText":"5"})", ok_old,
         "ActionItem 必须是对象。"},
        {"clip_item", R"({"id":"c1","kind":"ActionClipItem","bodyText":"{\"Id\":\"a\"}"})",
         R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","Item":{"ActionItem":"x"}})",
         "原 ActionItem 必须是对象。"},
        {"clip_item", R"({"id":"c1","kind":"image","imagePath":" "})", ok_old,
         "图片条目缺少路径。"},
        {"clip_item", R"({"id":"c1","kind":"image"})", ok_old, "图片条目缺少路径。"},
        // The result is read back: an old key of the wrong type that the record does not
        // replace makes the whole write fail.
        {"favor_item", R"({"id":"c1","kind":"text"})",
         R"({"Id":"c1","CreateTime":"2024-01-01T00:00:00Z","IsTop":"yes","Item":{}})",
         "C# IsTop 必须是布尔值。"},
    };
    for (const Case& c : cases) {
        const std::string result = write(c.table, c.record, c.old);
        // Does not stop the loop, so one run shows every case that gives another message; the
        // table, the record and the actual result tell them apart.
        EXPECT_TRUE(result.starts_with("error: " + c.message))
            << c.table << " " << c.record << " -> " << result;
    }
}

// An old id that is not a string cannot name a different clip, so 5 does not count as a conflict
// the way "X" against "x" does. The value is replaced under its old spelling "ID".
TEST(LegacyDocumentWrite, IdOfAnotherTypeIsOverwritten) {
    EXPECT_EQ(write("clip_item", R"({"id":"x","kind":"text"})",
                    R"({"ID":5,"CreateTime":"2024-01-01T00:00:00Z"})"),
              R"({"ID":"x","CreateTime":"2024-01-01T00:00:00Z",)"
              R"("UpdateTime":"2024-01-01T00:00:00Z","Item":{"ObjType":1,"Text":""}})");
}

// Every kind of record written into a new document reads back as the same record.
TEST(LegacyDocumentWrite, RecordsRoundTripThroughNewDocuments) {
    std::vector<ClipRecord> clips;
    clips.push_back(text_clip());
    // The hash of "hello" is kept for this variant: for an HTML clip the reader is expected to
    // derive it from the plain text, not from the markup.
    ClipRecord html = text_clip();
    html.kind = ClipKind::HtmlClipItem;
    html.html_data = "<b>hello</b>";
    html.html_source_url = "https://x";
    clips.push_back(html);
    ClipRecord qq = html;
    qq.kind = ClipKind::QQRichTextItem;
    qq.qq_rich_text = "<QQRichEditFormat/>";
    // For this kind the hash covers the rich text with "qq:" in front instead of the body. Leaving
    // the copied hash of "hello" would make the comparison after reading fail.
    qq.content_hash = text_content_hash("qq:<QQRichEditFormat/>");
    clips.push_back(qq);
    ClipRecord link = text_clip();
    link.kind = ClipKind::LinkClipItem;
    clips.push_back(link);
    ClipRecord action = text_clip();
    action.kind = ClipKind::ActionClipItem;
    action.body_text = R"({"Id":"act","Title":"Run"})";
    // The action's hash is taken over its JSON text, so that text has to come back from the
    // document unchanged.
    action.content_hash = text_content_hash(*action.body_text);
    action.execute_param = "--x";
    clips.push_back(action);
    ClipRecord files = text_clip();
    files.kind = ClipKind::FileClipItem;
    // The copied "hello" has to go, as a file Item holds a path list and no text. The record is
    // expected back with an empty body; the image variant below does the same.
    files.body_text = "";
    files.file_paths = {"C:\\a.txt", "/home/u/b.txt"};
    files.content_hash = file_list_content_hash(files.file_paths);
    clips.push_back(files);
    ClipRecord image = text_clip();
    image.kind = ClipKind::ImageClipItem;
    image.body_text = "";
    image.image_path = "/home/u/p.png";
    image.content_hash = "abc";
    image.perceptual_hash = "ph";
    clips.push_back(image);
    for (ClipRecord& clip : clips) {
        // One nanosecond past the second and later than create_time. A writer that cut times to
        // milliseconds, or mixed up the two dates, would fail the comparison below. The loop takes
        // clips by reference so that the comparison uses this time too.
        clip.update_time = at("2024-06-01T00:00:00.000000001Z");
        const auto document =
            write_legacy_document("clip_item", clip_record_to_json_value(clip), nullptr);
        ASSERT_TRUE(document) << clip_kind_name(clip.kind) << ": " << document.error();
        EXPECT_EQ(read_legacy_clip_document(clip.id, *document), clip) << clip_kind_name(clip.kind);
    }

    FavorRecord favorite;
    favorite.id = "f1";
    favorite.parent_id = "root";
    favorite.name = "N";
    // A kind not covered by the clips above. Nearly every favorite field gets a value of its own,
    // so a lost or swapped one shows up in the comparison.
    favorite.kind = ClipKind::CmdClipItem;
    favorite.body_text = "dir";
    favorite.create_time = at("2024-01-01T00:00:00Z");
    favorite.update_time = at("2024-01-02T00:00:00.5Z");
    favorite.source_clip_id = "c9";
    favorite.source_process_name = "cmd.exe";
    favorite.sub_index = 3;
    favorite.icon = "i";
    const auto document =
        write_legacy_document("favor_item", favor_record_to_json_value(favorite), nullptr);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(read_legacy_favor_document("f1", *document), favorite);
}

// A favorite can become JSON by two routes, as a value and as serialized text. Comparing the
// compact texts requires the same members in the same order, here for a folder with a child and a
// fractional update time.
TEST(LegacyDocumentWrite, FavoriteRecordObjectHasTheRecordFormsMembers) {
    FavorRecord favorite;
    favorite.id = "f1";
    favorite.is_folder = true;
    favorite.name = "F";
    favorite.kind = ClipKind::FavoriteClipItem;
    favorite.children = {"a"};
    favorite.create_time = at("2024-01-01T00:00:00Z");
    favorite.update_time = at("2024-01-01T00:00:00.25Z");
    EXPECT_EQ(dump_json_compact(favor_record_to_json_value(favorite)),
              *serialize_favor_record(favorite));
}

TEST(LegacyDocumentWrite, EncodesUsageDocuments) {
    const std::int64_t ms = unix_millis(at("2024-01-02T03:04:05.678Z"));
    struct Case {
        std::string id;
        // Milliseconds since 1970; absent when there is no last use.
        std::optional<std::int64_t> last_use_ms;
        std::int32_t count;
        std::optional<std::string> old;
        std::string expected;
    };
    // A count of 0 with no time or time 0 is written as 0001-01-01T00:00:00, the mark for never
    // used, without an offset. With count 1 the same 0 is a real time in 1970. A count of 2
    // without a time contradicts itself and is refused, like a negative count, a blank id or a
    // time too large for a date. Old documents keep their order and spelling: "usagecount" goes
    // from 1 to 5 in place and LastUseTime is added at the end.
    const Case cases[] = {
        {"clip_item_1", ms, 2, std::nullopt,
         R"({"Id":"clip_item_1","LastUseTime":"2024-01-02T03:04:05.678+00:00","UsageCount":2})"},
        {"clip_item_1", std::nullopt, 0, std::nullopt,
         R"({"Id":"clip_item_1","LastUseTime":"0001-01-01T00:00:00","UsageCount":0})"},
        {"clip_item_1", 0, 0, std::nullopt,
         R"({"Id":"clip_item_1","LastUseTime":"0001-01-01T00:00:00","UsageCount":0})"},
        {"clip_item_1", 0, 1, std::nullopt,
         R"({"Id":"clip_item_1","LastUseTime":"1970-01-01T00:00:00+00:00","UsageCount":1})"},
        {"clip_item_1", ms, 5, R"({"X":1,"usagecount":1,"id":"clip_item_1"})",
         R"({"X":1,"usagecount":5,"id":"clip_item_1",)"
         R"("LastUseTime":"2024-01-02T03:04:05.678+00:00"})"},
        {"clip_item_1", std::nullopt, 2, std::nullopt, "error: 使用统计 ID、次数或时间无效。"},
        {"clip_item_1", ms, -1, std::nullopt, "error: 使用统计 ID、次数或时间无效。"},
        {" ", ms, 1, std::nullopt, "error: 使用统计 ID、次数或时间无效。"},
        {"clip_item_1", std::numeric_limits<std::int64_t>::max(), 1, std::nullopt,
         "error: 使用统计 ID、次数或时间无效。"},
        {"clip_item_1", ms, 1, R"([1])", "error: 原 UsageInfo Data 必须是对象。"},
        {"clip_item_1", ms, 1, R"({"Id":"clip_item_2"})", "error: 不能改写不同 ID 的使用统计。"},
    };
    for (const Case& c : cases) {
        const auto document = encode_usage_document(c.id, c.last_use_ms, c.count, c.old);
        EXPECT_EQ(document ? *document : "error: " + document.error(), c.expected)
            << c.id << " " << c.old.value_or("");
    }
    // Old text that is not JSON must come back as an error result. Only the failure is checked,
    // not its message.
    EXPECT_FALSE(encode_usage_document("k", ms, 1, std::string_view("{")));
}

}  // namespace
}  // namespace qm
