/*
 * Checks the detail view of a single clip, first as a struct and then as JSON with a fixed key
 * order. The builder keeps the record's own JSON text, derives the revision from exactly that
 * text, and lets the clip's kind decide which content fields are filled. The serializer then
 * writes absent values as null and the creation time in the local zone, so tests that compare that
 * time set the zone first.
 */
#include "core/model/clip_item_detail.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/model/model_fixtures.h"

#include "core/model/item_revision.h"
#include "tests/support/scoped_env.h"

namespace qm {
namespace {

using test::keys_of;
using test::rich_xml;

using test::kCreated;
using test::kEmoji;

// Leaves title, texts, paths and flags at their defaults, so a test sets only the fields it is
// about. The source name \"editor\" matches neither chat program, which matters for the rich text
// origin below.
ClipRecord clip(ClipKind kind) {
    ClipRecord record;
    record.id = "c1";
    record.kind = kind;
    record.create_time = kCreated;
    record.update_time = Instant{1714560000, 0};
    record.source_process_name = "editor";
    record.content_hash = "h";
    return record;
}

TEST(ClipItemDetail, TextClipJsonIsByteExact) {
    // The creation time is written with the local offset, so without a fixed zone the expected
    // text would change from machine to machine.
    const test::ScopedTimeZone zone("Asia/Shanghai");
    ClipRecord record = clip(ClipKind::TextClipItem);
    // Eight characters: H, i, the line break, two quotes and the three letters of you. The escapes
    // added in the JSON do not count towards textLength.
    record.body_text = "Hi\n\"you\"";
    record.is_top = true;
    const ClipItemDetail detail = build_clip_item_detail(record);
    // The record text is taken from the writer and quoted once more below, because rawJson is a
    // string that holds JSON and not a nested object.
    const std::string raw = serialize_clip_record(record).value();
    EXPECT_EQ(
        dump_json_compact(serialize_clip_item_detail(detail)),
        R"({"id":"c1","title":"","summary":"Hi\n\"you\"","kind":"TextClipItem",)"
        R"("createTime":"2024-05-01T16:09:10.250+08:00","isTop":true,"sourceProcessName":"editor",)"
        R"("rawJson":)" +
            json_quote(raw) + R"(,"revision":")" + compute_item_revision(raw) +
            R"(","fileCount":0,"filePaths":[],"bodyText":"Hi\n\"you\"","htmlData":null,)"
            R"("htmlSourceUrl":null,"qqRichText":null,"imRichOrigin":null,)"
            R"("imRichSegments":[],"textLength":8})");
}

TEST(ClipItemDetail, RevisionIsThatOfTheCarriedJsonText) {
    ClipRecord record = clip(ClipKind::LinkClipItem);
    record.title = "Docs";
    record.body_text = "https://example.com";
    record.storage_revision = "legacy-7";
    const ClipItemDetail detail = build_clip_item_detail(record);
    EXPECT_EQ(detail.revision, compute_item_revision(detail.raw_json));
    const auto back = deserialize_clip_record(detail.raw_json);
    ASSERT_TRUE(back.has_value());
    // The writer leaves the storage revision out, so it must be cleared before the record read
    // back can be equal.
    record.storage_revision.reset();
    EXPECT_EQ(*back, record);

    // The usage count has no key of its own in the detail, but it is part of the raw text and so
    // must change the revision.
    record.usage_count = 1;
    EXPECT_NE(build_clip_item_detail(record).revision, detail.revision);
}

TEST(ClipItemDetail, RecordThatCannotBeWrittenGivesEmptyRawJsonAndItsRevision) {
    ClipRecord record = clip(ClipKind::TextClipItem);
    record.body_text = "kept";
    record.update_time = Instant{max_instant().seconds + 1, 0};  // refused by the record writer
    ASSERT_FALSE(serialize_clip_record(record).has_value());
    // The builder reports no error: a failed write leaves the raw text empty, and the other fields
    // are still filled from the record.
    const ClipItemDetail detail = build_clip_item_detail(record);
    EXPECT_EQ(detail.raw_json, "");
    EXPECT_EQ(detail.revision, compute_item_revision(""));
    EXPECT_EQ(detail.body_text, "kept");
}

TEST(ClipItemDetail, CreateTimeIsLocalWithTheOffsetOfItsDate) {
    ClipRecord record = clip(ClipKind::TextClipItem);
    struct Case {
        const char* zone;
        Instant time;
        const char* text;
    };
    // Berlin gives +02:00 in May and +01:00 in January, so the offset follows the clip's date and
    // not today's. The fraction is left out when zero and otherwise has 3, 6 or 9 digits: 1'000 ns
    // becomes .000001 and 7 ns becomes .000000007.
    const Case cases[] = {
        {"UTC", Instant{1714550950, 0}, "2024-05-01T08:09:10+00:00"},
        {"Europe/Berlin", Instant{1714550950, 250'000'000}, "2024-05-01T10:09:10.250+02:00"},
        {"Europe/Berlin", Instant{1704100150, 1'000}, "2024-01-01T10:09:10.000001+01:00"},
        {"America/New_York", Instant{1714550950, 7}, "2024-05-01T04:09:10.000000007-04:00"},
    };
    for (const Case& c : cases) {
        // Set before both the build and the serialization, and alive until the comparison is done,
        // so it does not matter which of the two steps reads the zone.
        const test::ScopedTimeZone zone(c.zone);
        record.create_time = c.time;
        EXPECT_EQ(serialize_clip_item_detail(build_clip_item_detail(record))["createTime"], c.text)
            << c.zone;
    }
}

TEST(ClipItemDetail, EveryKeyIsPresentInOrderEvenWhenEmpty) {
    const Json object =
        serialize_clip_item_detail(build_clip_item_detail(clip(ClipKind::CmdClipItem)));
    EXPECT_EQ(keys_of(object),
              (std::vector<std::string>{
                  "id", "title", "summary", "kind", "createTime", "isTop", "sourceProcessName",
                  "rawJson", "revision", "fileCount", "filePaths", "bodyText", "htmlData",
                  "htmlSourceUrl", "qqRichText", "imRichOrigin", "imRichSegments", "textLength"}));
    EXPECT_TRUE(object["bodyText"].is_null());
    EXPECT_TRUE(object["textLength"].is_null());
    // With no title or text to show, the summary falls back to the label of the kind.
    EXPECT_EQ(object["summary"], "【命令】");
}

TEST(ClipItemDetail, KindDecidesWhichContentFieldsAreFilled) {
    struct Case {
        ClipKind kind;
        bool body;
        bool html;
        bool rich;
        bool length;
    };
    // The length goes with the body: kinds that hold back the text also give no length. File clips
    // follow other rules and have their own test.
    const Case cases[] = {
        {ClipKind::TextClipItem, true, false, false, true},
        {ClipKind::HtmlClipItem, true, true, false, true},
        {ClipKind::QQRichTextItem, true, true, true, true},
        {ClipKind::LinkClipItem, false, false, false, false},
        {ClipKind::CmdClipItem, false, false, false, false},
        {ClipKind::StepClipItem, false, false, false, false},
        {ClipKind::ActionClipItem, false, false, false, false},
        {ClipKind::ImageClipItem, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Every kind gets the same full set of contents, so a missing field in the result was held
        // back because of the kind and not for want of data.
        ClipRecord record = clip(c.kind);
        record.body_text = "body";
        record.html_data = "<b>x</b>";
        record.html_source_url = " https://src ";
        record.qq_rich_text = rich_xml(1);
        record.file_paths = {"/a"};
        const ClipItemDetail detail = build_clip_item_detail(record);
        const std::string kind(clip_kind_name(c.kind));
        EXPECT_EQ(detail.body_text.has_value(), c.body) << kind;
        EXPECT_EQ(detail.html_data.has_value(), c.html) << kind;
        // The address is passed on with its surrounding blanks; it is checked for being blank but
        // not trimmed.
        EXPECT_EQ(detail.html_source_url,
                  c.html ? std::optional<std::string>(" https://src ") : std::nullopt)
            << kind;
        EXPECT_EQ(detail.qq_rich_text.has_value(), c.rich) << kind;
        EXPECT_EQ(detail.im_rich_origin.has_value(), c.rich) << kind;
        EXPECT_EQ(detail.text_length, c.length ? std::optional<std::int32_t>(4) : std::nullopt)
            << kind;
        // The record does have a path, but it is not shown for these kinds.
        EXPECT_EQ(detail.file_count, 0) << kind;
        EXPECT_TRUE(detail.file_paths.empty()) << kind;
    }
}

TEST(ClipItemDetail, BlankSourceUrlIsNull) {
    ClipRecord record = clip(ClipKind::HtmlClipItem);
    record.html_source_url = " \t";
    EXPECT_EQ(build_clip_item_detail(record).html_source_url, std::nullopt);
    // An HTML clip without a body has the length 0, while kinds that carry no body give null.
    EXPECT_EQ(build_clip_item_detail(record).text_length, 0);
}

TEST(ClipItemDetail, FileClipListsEveryNonBlankPath) {
    ClipRecord record = clip(ClipKind::FileClipItem);
    for (int i = 0; i < 15; ++i) {
        record.file_paths.push_back("C:\\f" + std::to_string(i));
    }
    // The blank entry lands between f0 and f1, which makes 16 stored paths of which 15 are listed.
    // The order of the others is kept, so index 1 is f1 again.
    record.file_paths.insert(record.file_paths.begin() + 1, "  ");
    const ClipItemDetail detail = build_clip_item_detail(record);
    EXPECT_EQ(detail.file_count, 15);
    ASSERT_EQ(detail.file_paths.size(), 15u);
    EXPECT_EQ(detail.file_paths[1], "C:\\f1");
    // The summary joins the stored paths without dropping the blank one, hence the two spaces
    // between commas. Position 0 means it starts with this text; what follows is left open.
    EXPECT_EQ(detail.summary.find("C:\\f0,  ,C:\\f1"), 0u);
}

TEST(ClipItemDetail, TextLengthCountsCharacters) {
    ClipRecord record = clip(ClipKind::TextClipItem);
    record.body_text = std::string(kEmoji);
    // Counting the bytes of the UTF-8 text would give more than 1.
    EXPECT_EQ(build_clip_item_detail(record).text_length, 1);
}

TEST(ClipItemDetail, RichTextKeepsEverySegmentAndAnOriginForEmptyText) {
    ClipRecord record = clip(ClipKind::QQRichTextItem);
    record.qq_rich_text = rich_xml(20);
    ClipItemDetail detail = build_clip_item_detail(record);
    EXPECT_EQ(detail.im_rich_origin, "qq");
    EXPECT_EQ(detail.im_rich_segments.size(), 20u);

    // Present but empty is not the same as absent: the origin is still given and the text stays
    // \"\" instead of becoming null.
    record.qq_rich_text = "";
    detail = build_clip_item_detail(record);
    EXPECT_EQ(detail.im_rich_origin, "qq");
    EXPECT_TRUE(detail.im_rich_segments.empty());
    EXPECT_EQ(detail.qq_rich_text, "");

    // The origin follows the source program; an unrelated one such as \"editor\" counts as qq.
    record.source_process_name = "WeChat.exe";
    EXPECT_EQ(build_clip_item_detail(record).im_rich_origin, "wechat");
}

TEST(ClipItemDetail, RichItemWithoutRichTextHasNoOriginNorSegments) {
    ClipRecord record = clip(ClipKind::QQRichTextItem);
    // Even a matching program name gives no origin when the rich text itself is absent.
    record.source_process_name = "QQ.exe";
    record.body_text = "hi";
    const Json object = serialize_clip_item_detail(build_clip_item_detail(record));
    EXPECT_TRUE(object["qqRichText"].is_null());
    EXPECT_TRUE(object["imRichOrigin"].is_null());
    EXPECT_EQ(object["imRichSegments"], Json::array());
    EXPECT_EQ(object["bodyText"], "hi");
    EXPECT_EQ(object["textLength"], 2);
}

}  // namespace
}  // namespace qm
