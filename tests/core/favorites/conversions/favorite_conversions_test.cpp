/*
 * Checks how a favorite record becomes a clip item or a JSON row, and how kind names and action
 * titles are read from text. The conversion tests start from a record made by the shared helper,
 * change the fields under test and compare the result, without opening a store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/favorites/conversions/favorite_record_texts.h"
#include "core/model/favor_item_views.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/scoped_env.h"

namespace qm {
namespace {

FavorRecord text_favorite() {
    FavorRecord record = test::favorite("t", std::nullopt, false);
    record.body_text = "body";
    return record;
}

TEST(FavoriteAsClip, CarriesTheFavoriteWithItsSourceAndContentHash) {
    FavorRecord record = text_favorite();
    // Set before the conversion, because the clip is built from the record as it stands at the
    // call; later edits need a new call, as with the source below.
    record.sub_index = 4;
    auto clip = favorite_as_clip_item(record);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->id, "t");
    EXPECT_EQ(clip->title, record.name);
    EXPECT_EQ(clip->source_process_name, "favor");  // the favorite has none
    EXPECT_EQ(clip->content_hash, text_content_hash("body"));
    EXPECT_EQ(clip->sub_index, 4);
    EXPECT_EQ(clip->usage_count, 0);
    EXPECT_FALSE(clip->is_top);

    // The fallback "favor" gives way as soon as the favorite names a source of its own.
    record.source_process_name = "editor";
    EXPECT_EQ(favorite_as_clip_item(record)->source_process_name, "editor");
}

TEST(FavoriteAsClip, FilesHashTheirPathsUnlessABodyTextIsPresentEvenEmpty) {
    FavorRecord files = test::favorite("f", std::nullopt, false);
    files.kind = ClipKind::FileClipItem;
    files.body_text = std::nullopt;
    files.file_paths = {"/a", "/b"};
    EXPECT_EQ(favorite_as_clip_item(files)->content_hash, file_list_content_hash(files.file_paths));
    // Presence decides, not length: an empty body text still wins over the two paths, which stay
    // in the record.
    files.body_text = "";
    EXPECT_EQ(favorite_as_clip_item(files)->content_hash, text_content_hash(""));
}

TEST(FavoriteAsClip, FoldersAndFavoriteEntriesAreNotFound) {
    FavorRecord folder = test::favorite("F", std::nullopt, true);
    FavorRecord entry = text_favorite();
    entry.kind = ClipKind::FavoriteClipItem;
    for (const FavorRecord& record : {folder, entry}) {
        // Being a folder and being of the favorite kind are separate reasons, yet both give the
        // same message.
        auto clip = favorite_as_clip_item(record);
        ASSERT_FALSE(clip.has_value()) << record.id;
        EXPECT_EQ(clip.error(), "Favorite not found.");
    }
}

TEST(FavoriteRowJson, DatesAreLocalWithOffsetAndTextLengthCountsUtf16Units) {
    // Pins the local zone so that the expected offsets hold on every machine. 1,700,000,000
    // seconds is 22:13:20 UTC, and in November New York is five hours behind, hence 17:13:20.
    const test::ScopedTimeZone zone("America/New_York");
    FavorRecord record = text_favorite();
    record.body_text = "a\xF0\x9F\x98\x80";  // "a" and one character outside the BMP
    record.create_time = Instant{1'700'000'000, 0};
    // Half a second in nanoseconds prints as ".500"; the whole second above prints no fraction at
    // all.
    record.update_time = Instant{1'700'000'000, 500'000'000};
    const Json row = favor_item_dto_to_json(build_favor_item_dto(record, 0));
    EXPECT_EQ(row.at("parentId"), "");
    EXPECT_EQ(row.at("createTime"), "2023-11-14T17:13:20-05:00");
    EXPECT_EQ(row.at("updateTime"), "2023-11-14T17:13:20.500-05:00");
    // One unit for "a" plus a surrogate pair makes 3; counting bytes would give 5 and counting
    // characters 2.
    EXPECT_EQ(row.at("textLength"), 3);
    EXPECT_EQ(row.at("imRichSegments"), nullptr);
    // Pins the number of keys, so that adding or dropping a field shows up here.
    EXPECT_EQ(row.size(), 15U);

    FavorRecord files = test::favorite("f", "F", false);
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {"/x/y.txt"};
    const Json file_row = favor_item_dto_to_json(build_favor_item_dto(files, 0));
    EXPECT_EQ(file_row.at("textLength"), nullptr);
    EXPECT_EQ(file_row.at("parentId"), "F");
    EXPECT_EQ(file_row.at("fileCount"), 1);
}

TEST(ClipKindNames, OnlyTheExactNamesAreKinds) {
    EXPECT_EQ(parse_clip_kind_name("LinkClipItem"), ClipKind::LinkClipItem);
    EXPECT_EQ(parse_clip_kind_name("FavoriteClipItem"), ClipKind::FavoriteClipItem);
    // Wrong case, a leading space and an empty text are each refused; nothing is trimmed or
    // folded.
    for (const char* text : {"linkClipItem", "LINKCLIPITEM", " LinkClipItem", ""}) {
        auto kind = parse_clip_kind_name(text);
        ASSERT_FALSE(kind.has_value()) << text;
        // The reader's error lists the names it accepts.
        EXPECT_NE(display_core_error(kind.error()).find("QQRichTextItem"), std::string::npos)
            << display_core_error(kind.error());
    }
}

TEST(ActionTitles, TheTitleOfReadableDataElseEmpty) {
    EXPECT_EQ(extract_action_title(R"({"Id":"a1","Title":"Open mail"})"), "Open mail");
    // A title one level down, inside "action", is found as well.
    EXPECT_EQ(extract_action_title(R"({"action":{"Id":"a1","Title":"Inner"}})"), "Inner");
    EXPECT_EQ(extract_action_title(R"({"Id":"a1"})"), "");
    EXPECT_EQ(extract_action_title("{not json"), "");
}

}  // namespace
}  // namespace qm
