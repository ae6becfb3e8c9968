/*
 * Checks how whole legacy documents become records: clips, favorites and usage counts, and finally
 * raw database rows turned into record JSON. Two small builders wrap an item object in a minimal
 * valid document, so that a table row shows only what matters to it. The row ID is passed beside
 * the document because the readers compare it with the document's own Id. The row test builds its
 * expected clip and favorite from the same readers and serializers, so it pins how the steps are
 * joined, while the tests before it pin the fields.
 */
#include "core/store/legacy_documents/legacy_document_read.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/store/legacy_documents/legacy_test_times.h"

namespace qm {
namespace {

using test::at;

// A clip document with row Id "c1", a creation time and the given item object; `top` adds
// further top-level members (a trailing comma included).
Json clip_document(const std::string& item, const std::string& top = "") {
    // The parts are joined as text before parsing, so `item` must be a complete JSON object. With
    // `top` set to "UpdateTime":null and its comma, the result starts
    // {"Id":"c1","UpdateTime":null,"CreateTime":... and stays valid JSON.
    return Json::parse(R"({"Id":"c1",)" + top +
                       R"("CreateTime":"2024-01-02T03:04:05+00:00","Item":)" + item + "}");
}

TEST(LegacyDocumentRead, ReadsEveryFieldOfATextClip) {
    // The keys "id", "ITEM", "objtype" and "text" are spelled in other cases on purpose, at both
    // levels, and the unknown "Foo" must be ignored.
    const Json document =
        Json::parse(R"({"id":"c1","Title":"","Description":"d","SourceProcessName":"notepad.exe",)"
                    R"("IsTop":true,"SubIndex":-3,"CreateTime":"2024-01-02T03:04:05+08:00",)"
                    R"("UpdateTime":"2024-02-03T04:05:06.5Z","Foo":1,)"
                    R"("ITEM":{"objtype":1,"text":"hello","HtmlData":5}})");
    const auto record = read_legacy_clip_document("c1", document);
    ASSERT_TRUE(record) << record.error();
    // The whole record is compared, not single fields. A member not set here must therefore keep
    // its default in the reader's result too.
    ClipRecord expected;
    expected.id = "c1";
    expected.kind = ClipKind::TextClipItem;
    // An empty title is a value of its own; only a missing one becomes nullopt.
    expected.title = "";
    expected.description = "d";
    expected.source_process_name = "notepad.exe";
    expected.is_top = true;
    expected.sub_index = -3;
    // The document says 03:04:05+08:00, which is 19:04:05 UTC on the day before.
    expected.create_time = at("2024-01-01T19:04:05Z");
    expected.update_time = at("2024-02-03T04:05:06.5Z");
    expected.body_text = "hello";
    // The expected hash comes from the shared helper, so this pins which text is hashed and not
    // the hash function itself.
    expected.content_hash = text_content_hash("hello");
    // HtmlData is not a key of text items, so its wrong type does not matter.
    EXPECT_EQ(*record, expected);
}

// Defaults are not uniform: a missing title stays distinguishable as nullopt, while description,
// process name and body text become empty strings.
TEST(LegacyDocumentRead, AbsentFieldsTakeTheirDefaults) {
    const auto record =
        read_legacy_clip_document("c1", clip_document(R"({"ObjType":1})", R"("UpdateTime":null,)"));
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->title, std::nullopt);
    EXPECT_EQ(record->description, "");
    EXPECT_EQ(record->source_process_name, "");
    EXPECT_FALSE(record->is_top);
    EXPECT_EQ(record->sub_index, 0);
    // A null UpdateTime counts as absent, and the creation time takes its place, so a record
    // always has both times.
    EXPECT_EQ(record->update_time, record->create_time);
    EXPECT_EQ(record->body_text, "");
    // Missing text is hashed as empty text; the hash field itself is not left blank.
    EXPECT_EQ(record->content_hash, text_content_hash(""));
    // Nothing in this document supplies usage or a revision, so these members must come out
    // untouched.
    EXPECT_EQ(record->usage_count, 0);
    EXPECT_EQ(record->last_access, std::nullopt);
    EXPECT_EQ(record->storage_revision, std::nullopt);
}

// Where a document has several faults, the first check to fail decides the message. Moving a check
// in the reader changes what is reported for such documents, even if the same documents are still
// refused.
TEST(LegacyDocumentRead, RefusesDocumentsInTheOrderOfItsChecks) {
    struct Case {
        std::string row_id;
        std::string document;
        std::string message;
    };
    // These two fragments carry no trailing comma, so each row places its own and can leave either
    // one out.
    const std::string item = R"("Item":{"ObjType":1})";
    const std::string created = R"("CreateTime":"2024-01-02T03:04:05Z")";
    // The order runs from Data being an object through row ID, Id, Item, item type, Title, IsTop,
    // SubIndex and the two dates to the content. With "Item":{} and "Title":5 the missing ObjType
    // is reported, so the type is read before the title. Many rows also lack CreateTime, which
    // must not show up before its turn. IDs are compared exactly: "a" matches neither "A" nor "a
    // ".
    const Case cases[] = {
        {" ", "[]", "C# Data 必须是对象。"},
        {" ", "{}", "C# 条目 ID 为空。"},
        {"c1", "{" + item + "," + created + "}", "C# Data 缺少 Id。"},
        {"c1", R"({"Id":null,)" + item + "}", "C# Data 缺少 Id。"},
        {"c1", R"({"Id":5,)" + item + "}", "C# Id 必须是字符串。"},
        {"a", R"({"Id":"A",)" + item + "}", "C# 条目 ID 与数据库行不一致：a / A。"},
        {"a", R"({"Id":"a ",)" + item + "}", "C# 条目 ID 与数据库行不一致：a / a 。"},
        {"c1", R"({"Id":"c1",)" + created + "}", "C# Data 缺少 Item。"},
        {"c1", R"({"Id":"c1","Item":null})", "C# Item 必须是对象。"},
        {"c1", R"({"Id":"c1","Item":{},"Title":5})", "C# Item 缺少 ObjType。"},
        {"c1", R"({"Id":"c1",)" + item + R"(,"Title":5})", "C# Title 必须是字符串。"},
        {"c1", R"({"Id":"c1",)" + item + R"(,"IsTop":1})", "C# IsTop 必须是布尔值。"},
        {"c1", R"({"Id":"c1",)" + item + R"(,"SubIndex":"1"})", "C# SubIndex 必须是 Int32。"},
        {"c1", R"({"Id":"c1",)" + item + "}", "C# Data 缺少 CreateTime。"},
        {"c1", R"({"Id":"c1",)" + item + R"(,"CreateTime":null})", "C# 日期必须是 ISO 字符串。"},
        {"c1", R"({"Id":"c1",)" + item + "," + created + R"(,"UpdateTime":"x"})",
         "C# 日期无效：x。"},
        {"c1", R"({"Id":"c1",)" + created + R"(,"Item":{"ObjType":1,"Text":1}})",
         "C# Text 必须是字符串。"},
    };
    for (const Case& c : cases) {
        const auto record = read_legacy_clip_document(c.row_id, Json::parse(c.document));
        // Stops at the first document that is wrongly accepted, because error() has a meaning only
        // after a refusal.
        ASSERT_FALSE(record) << c.document;
        EXPECT_EQ(record.error(), c.message) << c.document;
    }
}

// The kind decides which item keys supply the body and what is hashed, and these need not be the
// same text. A change to a hash input would give the same content a different hash than before.
TEST(LegacyDocumentRead, ReadsTheContentOfEachKind) {
    // This text serves both as the spliced ActionItem and as the expected body. It is written in
    // compact form with an unknown member, since the body must keep every member in its order.
    const std::string action = R"({"Id":"act.1","Title":"Run","Extra":[1,2]})";
    struct Case {
        std::string item;
        std::string body;
        std::string content_hash;
    };
    // Rich QQ text is hashed with a "qq:" prefix while the plain text is the body, and the prefix
    // remains even when the rich part is missing. Files have an empty body and are hashed from
    // their path list. Images use ImageHash, then ImageMD5, and otherwise have an empty hash. The
    // favorites row passes with "Text":5 because that kind does not read Text.
    const Case cases[] = {
        {R"({"ObjType":"Text"})", "", text_content_hash("")},
        {R"({"ObjType":"Html","Text":"h"})", "h", text_content_hash("h")},
        {R"({"ObjType":"QQRichText","Text":"q","QQRichText":"<QQRichEditFormat/>"})", "q",
         text_content_hash("qq:<QQRichEditFormat/>")},
        {R"({"ObjType":"QQRichText","Text":"q"})", "q", text_content_hash("qq:")},
        {R"({"ObjType":"Link","Url":"https://x"})", "https://x", text_content_hash("https://x")},
        {R"({"ObjType":"Cmd","Command":"dir"})", "dir", text_content_hash("dir")},
        {R"({"ObjType":"UlvoranActionSteps","StepData":"[1]"})", "[1]", text_content_hash("[1]")},
        {R"({"ObjType":"UlvoranAction","ActionItem":)" + action + "}", action,
         text_content_hash(action)},
        {R"({"ObjType":"File","FileList":["C:\\a","C:\\b"]})", "",
         file_list_content_hash({"C:\\a", "C:\\b"})},
        {R"({"ObjType":"Favorites","Text":5})", "", text_content_hash("")},
        {R"({"ObjType":"Image","ImagePath":"p.png","ImageHash":"h1","ImageMD5":"m1"})", "", "h1"},
        {R"({"ObjType":"Image","ImagePath":"p.png","ImageHash":null,"ImageMD5":"ab"})", "", "ab"},
        {R"({"ObjType":"Image","ImagePath":"p.png"})", "", ""},
    };
    for (const Case& c : cases) {
        const auto record = read_legacy_clip_document("c1", clip_document(c.item));
        ASSERT_TRUE(record) << c.item << ": " << record.error();
        EXPECT_EQ(record->body_text, c.body) << c.item;
        EXPECT_EQ(record->content_hash, c.content_hash) << c.item;
    }
}

TEST(LegacyDocumentRead, KindFieldsAndTheirFailures) {
    // Type 30 gives the same kind as other files, so the record no longer shows that the item was
    // written as a directory.
    const auto file =
        read_legacy_clip_document("c1", clip_document(R"({"ObjType":30,"FileList":["C:\\dir"]})"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, ClipKind::FileClipItem);
    EXPECT_EQ(file->file_paths, std::vector<std::string>{"C:\\dir"});

    // The path stays relative as written; it is joined to the image folder only when a row is
    // decoded.
    const auto image = read_legacy_clip_document(
        "c1", clip_document(R"({"ObjType":3,"RSource":{"IsInImageDir":true,"RPath":"pic.png"},)"
                            R"("PerceptualHash":"ph"})"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_path, "pic.png");
    EXPECT_EQ(image->perceptual_hash, "ph");

    const auto action = read_legacy_clip_document(
        "c1", clip_document(R"({"ObjType":65,"ActionItem":{"Id":"a"},"ExecuteParam":"p"})"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->execute_param, "p");

    struct Case {
        std::string item;
        std::string message;
    };
    // A blank image path is refused like a missing one. In the row with ObjType 20 the item's
    // Title is checked only because the document built here has no Title of its own. An ActionItem
    // that is an object can still be refused for its inner "action" value.
    const Case failures[] = {
        {R"({"ObjType":3})", "C# 图片条目缺少图片路径。"},
        {R"({"ObjType":3,"ImagePath":" "})", "C# 图片条目缺少图片路径。"},
        // Every key of the kind is type-checked, even one whose value would not be used.
        {R"({"ObjType":3,"ImagePath":"p","ImageHash":"h","ImageMD5":5})",
         "C# ImageMD5 必须是字符串。"},
        {R"({"ObjType":65})", "C# 动作条目缺少 ActionItem。"},
        {R"({"ObjType":65,"ActionItem":null})", "C# ActionItem 必须是对象。"},
        {R"({"ObjType":65,"ActionItem":{"action":5}})", "The Ulvoran action data must be an object."},
        {R"({"ObjType":2,"FileList":["a",1]})", "C# FileList 包含非字符串项。"},
        {R"({"ObjType":20,"Url":"u","Title":5})", "C# Title 必须是字符串。"},
        {R"({"ObjType":10,"HtmlSourceUrl":5})", "C# HtmlSourceUrl 必须是字符串。"},
    };
    for (const Case& c : failures) {
        const auto record = read_legacy_clip_document("c1", clip_document(c.item));
        ASSERT_FALSE(record) << c.item;
        EXPECT_EQ(record.error(), c.message) << c.item;
    }
}

// The source address can also stand in the header lines that CF_HTML puts before the markup. It is
// used only to fill a gap, so an address given in the item is never replaced.
TEST(LegacyDocumentRead, HtmlSourceUrlIsCompletedFromTheCfHtmlHeader) {
    // This is a JSON string with its quotes. The \r\n sequences are JSON escapes inside a raw
    // literal and become real line ends only when parsed.
    const std::string html =
        R"("Version:0.9\r\nSourceURL:https://page.example/a\r\n<html><body>x</body></html>")";
    struct Case {
        // A whole member with its trailing comma, or nothing, so that the missing key can be
        // tested as well as a null one.
        std::string source_url_member;
        std::optional<std::string> url;
    };
    // Missing, null and empty all count as having no address and take the one from the header.
    const Case cases[] = {
        {"", "https://page.example/a"},
        {R"("HtmlSourceUrl":null,)", "https://page.example/a"},
        {R"("HtmlSourceUrl":"",)", "https://page.example/a"},
        {R"("HtmlSourceUrl":"https://kept",)", "https://kept"},
    };
    for (const Case& c : cases) {
        const auto record = read_legacy_clip_document(
            "c1", clip_document(R"({"ObjType":10,)" + c.source_url_member + R"("HtmlData":)" +
                                html + "}"));
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->html_source_url, c.url) << c.source_url_member;
    }
    // Plain HTML without a header: the empty URL stays.
    const auto plain = read_legacy_clip_document(
        "c1", clip_document(R"({"ObjType":10,"HtmlSourceUrl":"","HtmlData":"<b>x</b>"})"));
    ASSERT_TRUE(plain);
    // The result is the empty string and not nullopt: with nothing to complete it, the value stays
    // as read.
    EXPECT_EQ(plain->html_source_url, "");
}

// The document's Title comes first, and the item's Title is a fallback for links.
TEST(LegacyDocumentRead, LinkTitleComesFromTheItemOnlyWhenTheDocumentHasNone) {
    const auto from_item = read_legacy_clip_document(
        "c1", clip_document(R"({"ObjType":20,"Url":"u","Title":"item title"})"));
    ASSERT_TRUE(from_item);
    EXPECT_EQ(from_item->title, "item title");

    // The item's Title is the number 5, which would be refused if it were read, so success proves
    // that the fallback was skipped.
    const auto from_document = read_legacy_clip_document(
        "c1", clip_document(R"({"ObjType":20,"Url":"u","Title":5})", R"("Title":"doc",)"));
    ASSERT_TRUE(from_document) << from_document.error();  // the item's Title is not read
    EXPECT_EQ(from_document->title, "doc");
}

Json favorite_document(const std::string& item, const std::string& top = "") {
    // The Id is fixed to "f1", so callers must pass that row ID or the reader refuses the
    // document. A non-empty `top` has to end with a comma here too.
    return Json::parse(R"({"Id":"f1",)" + top + R"("CreateTime":"2024-01-02T03:04:05Z","Item":)" +
                       item + "}");
}

TEST(LegacyDocumentRead, ReadsFavorites) {
    // A folder is recognized by its item type 100 alone; the item holds no other key, and the
    // name, children and icon come from the top level.
    const auto folder = read_legacy_favor_document(
        "f1", favorite_document(R"({"ObjType":100})",
                                R"("Title":"Folder","ParentId":"","Children":["a","b"],)"
                                R"("SourceClipId":"c9","Icon":"i","SubIndex":4,)"));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(folder->is_folder);
    EXPECT_EQ(folder->kind, ClipKind::FavoriteClipItem);
    EXPECT_EQ(folder->name, "Folder");
    EXPECT_EQ(folder->parent_id, std::nullopt);  // an empty ParentId is the root
    // The order of the children is compared too.
    EXPECT_EQ(folder->children, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(folder->source_clip_id, "c9");
    EXPECT_EQ(folder->icon, "i");
    EXPECT_EQ(folder->sub_index, 4);

    // Null Children means an empty folder, not an error, and a non-empty ParentId is kept as it
    // is.
    const auto folder_without_children = read_legacy_favor_document(
        "f1", favorite_document(R"({"ObjType":100})", R"("Children":null,"ParentId":"p",)"));
    ASSERT_TRUE(folder_without_children);
    EXPECT_TRUE(folder_without_children->children.empty());
    EXPECT_EQ(folder_without_children->parent_id, "p");

    // Without a Title the name is derived from the content.
    const auto text = read_legacy_favor_document(
        "f1", favorite_document(R"({"ObjType":1,"Text":"some text"})", R"("Icon":"",)"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->name, "some text");
    EXPECT_EQ(text->body_text, "some text");
    EXPECT_FALSE(text->is_folder);
    EXPECT_EQ(text->icon, "");

    // The item itself is valid, so the refusal comes from Children alone: an entry that is no
    // folder may not have any. The message ends with the favorite's ID.
    const auto file_with_child = read_legacy_favor_document(
        "f1", favorite_document(R"({"ObjType":2,"FileList":[]})", R"("Children":["x"],)"));
    ASSERT_FALSE(file_with_child);
    EXPECT_EQ(file_with_child.error(), "C# 非收藏夹条目包含 Children：f1。");
}

// The item's icon is a fallback for links only, and an icon set on the favorite itself always wins
// over it.
TEST(LegacyDocumentRead, LinkFavoriteTakesTheItemIconWhenItsOwnIsEmpty) {
    struct Case {
        std::string top;
        std::string item;
        std::string icon;
    };
    // Empty, null and missing own icons all lead to the item's "item.png". In the last row the
    // item is text, so its Icon is ignored and the empty one stays.
    const Case cases[] = {
        {R"("Icon":"",)", R"({"ObjType":20,"Url":"u","Icon":"item.png"})", "item.png"},
        {R"("Icon":null,)", R"({"ObjType":20,"Url":"u","Icon":"item.png"})", "item.png"},
        {"", R"({"ObjType":20,"Url":"u","Icon":"item.png"})", "item.png"},
        {R"("Icon":"own.png",)", R"({"ObjType":20,"Url":"u","Icon":"item.png"})", "own.png"},
        {R"("Icon":"",)", R"({"ObjType":1,"Text":"t","Icon":"item.png"})", ""},
    };
    for (const Case& c : cases) {
        const auto favorite = read_legacy_favor_document("f1", favorite_document(c.item, c.top));
        ASSERT_TRUE(favorite) << favorite.error();
        EXPECT_EQ(favorite->icon, c.icon) << c.top << c.item;
    }
}

// A usage document becomes a small JSON object with a count and a time, and the two must agree: a
// positive count needs a real last use.
TEST(LegacyDocumentRead, ReadsUsageDocuments) {
    struct Case {
        std::string document;
        std::string expected;  // compact JSON, or "error: " + message
    };
    // The time 0001-01-01T00:00:00, with or without zero fraction digits, means no use and becomes
    // null. It is accepted with count 0 and refused with count 3. The count must be an integer
    // from 0 to 2147483647 and is checked before that rule, so 2147483648 with this time reports
    // the count. The key may be spelled "id", but the ID itself must match in case. A missing time
    // and a null one give different messages.
    const Case cases[] = {
        {R"({"Id":"clip_item_1","UsageCount":3,"LastUseTime":"2024-01-02T03:04:05+00:00"})",
         R"({"lastUseTime":"2024-01-02T03:04:05Z","usageCount":3})"},
        {R"({"id":"clip_item_1","usagecount":0,"LastUseTime":"0001-01-01T00:00:00.0000000"})",
         R"({"lastUseTime":null,"usageCount":0})"},
        {R"({"Id":"clip_item_1","UsageCount":3,"LastUseTime":"0001-01-01T00:00:00"})",
         "error: 使用统计有次数但没有有效时间。"},
        {R"({"Id":"clip_item_1","UsageCount":2147483647,"LastUseTime":"2024-01-02T03:04:05Z"})",
         R"({"lastUseTime":"2024-01-02T03:04:05Z","usageCount":2147483647})"},
        {R"({"Id":"clip_item_1","UsageCount":2147483648,"LastUseTime":"0001-01-01T00:00:00"})",
         "error: 使用统计 clip_item_1 的次数无效。"},
        {R"({"Id":"clip_item_1","UsageCount":-1,"LastUseTime":"0001-01-01T00:00:00"})",
         "error: 使用统计 clip_item_1 的次数无效。"},
        {R"({"Id":"clip_item_1","UsageCount":1.0,"LastUseTime":"0001-01-01T00:00:00"})",
         "error: 使用统计 clip_item_1 的次数无效。"},
        {R"({"Id":"clip_item_1","LastUseTime":"0001-01-01T00:00:00"})",
         "error: 使用统计 clip_item_1 的次数无效。"},
        {R"({"Id":"CLIP_ITEM_1","UsageCount":0,"LastUseTime":"0001-01-01T00:00:00"})",
         "error: 使用统计 clip_item_1 的文档 ID 不一致。"},
        {R"({"UsageCount":0,"LastUseTime":"0001-01-01T00:00:00"})",
         "error: 使用统计 clip_item_1 的文档 ID 不一致。"},
        {R"({"Id":"clip_item_1","UsageCount":0})", "error: 使用统计缺少时间。"},
        {R"({"Id":"clip_item_1","UsageCount":0,"LastUseTime":null})",
         "error: C# 日期必须是 ISO 字符串。"},
        {R"([1])", "error: 使用统计 Data 必须是对象。"},
    };
    for (const Case& c : cases) {
        const auto usage = read_legacy_usage_document("clip_item_1", Json::parse(c.document));
        // Values are compared as compact text, which also fixes the order of the two output keys.
        EXPECT_EQ(usage ? dump_json_compact(*usage) : "error: " + usage.error(), c.expected)
            << c.document;
    }
}

// A relative path is joined to the folder, and an absolute one, Windows or POSIX, is returned
// exactly as written.
TEST(LegacyDocumentRead, ResolvesRelativeImagePathsAgainstTheImageFolder) {
    const std::filesystem::path folder = "/data/Quillmarsh/Image";
    EXPECT_EQ(resolve_legacy_image_path("pic.png", folder), "/data/Quillmarsh/Image/pic.png");
    // Backslashes in a relative path count as separators, so "a\\b.png" lands in a subfolder "a".
    // In the absolute Windows path below they stay.
    EXPECT_EQ(resolve_legacy_image_path("a\\b.png", folder), "/data/Quillmarsh/Image/a/b.png");
    EXPECT_EQ(resolve_legacy_image_path("C:\\x\\p.png", folder), "C:\\x\\p.png");
    EXPECT_EQ(resolve_legacy_image_path("/home/u/p.png", folder), "/home/u/p.png");
}

// Decoding parses the text, picks the reader by table name, resolves the image path for clips and
// serializes the record. Each of these steps is covered by one of the calls below.
TEST(LegacyDocumentRead, DecodesRowsIntoRecordJson) {
    const std::filesystem::path folder = "/data/Image";
    const std::string image_data =
        R"({"Id":"c1","CreateTime":"2024-01-02T03:04:05Z","Item":{"ObjType":3,)"
        R"("RSource":{"IsInImageDir":true,"RPath":"pic.png"},"ImageHash":"h"}})";
    const auto clip = decode_legacy_row("clip_item", "c1", image_data, folder);
    ASSERT_TRUE(clip) << clip.error();
    // The reader alone leaves the path as "pic.png". Replacing just that member gives the full
    // expected record, so the comparison also shows that decoding changes nothing else.
    auto expected = read_legacy_clip_document("c1", Json::parse(image_data));
    ASSERT_TRUE(expected);
    expected->image_path = "/data/Image/pic.png";
    EXPECT_EQ(*clip, *serialize_clip_record(*expected));

    const std::string favorite_data =
        R"({"Id":"f1","CreateTime":"2024-01-02T03:04:05Z","Title":"n","Item":{"ObjType":1}})";
    // The image folder is passed for every table, although this favorite has no image path to
    // resolve.
    const auto favorite = decode_legacy_row("favor_item", "f1", favorite_data, folder);
    ASSERT_TRUE(favorite) << favorite.error();
    EXPECT_EQ(*favorite, *serialize_favor_record(
                             *read_legacy_favor_document("f1", Json::parse(favorite_data))));

    // Any other table name, even a differently cased one, reads a usage document.
    const std::string usage_data =
        R"({"Id":"k","UsageCount":0,"LastUseTime":"0001-01-01T00:00:00"})";
    // The table name decides alone; the document's shape is not examined to find its type. The
    // usage reader still compares the Id with the row ID "k".
    EXPECT_EQ(decode_legacy_row("usage_info", "k", usage_data, folder),
              R"({"lastUseTime":null,"usageCount":0})");
    const auto upper = decode_legacy_row("CLIP_ITEM", "k", usage_data, folder);
    EXPECT_EQ(upper, R"({"lastUseTime":null,"usageCount":0})");

    // Broken JSON must come back as an error result and not as an exception. Only a non-empty
    // message is required, so the parser's wording is not pinned.
    const auto not_json = decode_legacy_row("clip_item", "c1", "{\"Id\":", folder);
    ASSERT_FALSE(not_json);
    EXPECT_FALSE(not_json.error().empty());
    // The same valid data is refused under another row ID, and the reader's message comes through
    // decoding unchanged.
    const auto refused = decode_legacy_row("clip_item", "c2", image_data, folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "C# 条目 ID 与数据库行不一致：c2 / c1。");
}

}  // namespace
}  // namespace qm
