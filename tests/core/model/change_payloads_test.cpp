/*
 * Checks the JSON messages that announce changed clips and favorites, and the short row built for
 * quick paste. A message is either a delta that lists what changed or a bare reload, and the
 * choice depends on how many entries changed and were removed together. The builders take the time
 * as their last argument, so a fixed instant lets whole messages be compared as text, and leaving
 * it out makes them read the clock. Small helpers make clip and id lists of a wanted length to
 * probe both sides of the limit.
 */
#include "core/model/change_payloads.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/clipboard_item_dto.h"

namespace qm {
namespace {

const Instant kNow{1714550950, 250'000'000};  // 1714550950250 ms

// Both times are the same fixed instant, so a row built from this record does not depend on when
// the test runs.
ClipRecord text_clip(std::string id, std::string body) {
    ClipRecord record;
    record.id = std::move(id);
    record.body_text = std::move(body);
    record.create_time = Instant{1714550000, 0};
    record.update_time = record.create_time;
    return record;
}

std::vector<ClipRecord> clips(std::size_t count) {
    std::vector<ClipRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(text_clip("c" + std::to_string(i), "body " + std::to_string(i)));
    }
    return records;
}

std::vector<std::string> ids(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back("id" + std::to_string(i));
    }
    return out;
}

TEST(ChangePayloads, DeletingOneClipIsADeltaWithItsId) {
    const std::vector<std::string> removed = {"gone"};
    EXPECT_EQ(dump_json_compact(build_clip_changed_payload({}, removed, kNow)),
              R"({"ts":1714550950250,"op":"delta","items":[],"ids":["gone"]})");
}

TEST(ChangePayloads, AChangedClipCarriesItsRowWithoutHighlight) {
    ClipRecord record = text_clip("p1", "pinned text");
    record.is_top = true;
    const std::vector<ClipRecord> changed = {record};
    const Json payload = build_clip_changed_payload(changed, {}, kNow);
    ASSERT_EQ(payload["items"].size(), 1u);
    // The row must equal the one the list builder makes without a highlight, so an announced clip
    // and a listed clip cannot drift apart.
    EXPECT_EQ(payload["items"][0],
              clipboard_item_dto_to_json(build_clipboard_item_dto(record, std::nullopt)));
    EXPECT_EQ(payload["items"][0]["highlightedText"], payload["items"][0]["displayText"]);
    EXPECT_EQ(payload["items"][0]["highlightHitRanges"], Json::array());
    EXPECT_EQ(payload["ids"], Json::array());
}

TEST(ChangePayloads, ClipChangesAreListedUpToFortyEight) {
    struct Case {
        std::size_t changed;
        std::size_t removed;
        const char* op;
    };
    // The limit of 48 holds for the sum of both lists: 24 + 24 is still a delta, 25 + 24 = 49 is a
    // reload. No change at all also gives a reload here.
    const Case cases[] = {
        {1, 0, "delta"},   {48, 0, "delta"},  {0, 48, "delta"},   {24, 24, "delta"},
        {49, 0, "reload"}, {0, 49, "reload"}, {25, 24, "reload"}, {0, 0, "reload"},
    };
    for (const Case& c : cases) {
        const auto changed = clips(c.changed);
        const auto removed = ids(c.removed);
        const Json payload = build_clip_changed_payload(changed, removed, kNow);
        EXPECT_EQ(payload["op"], c.op) << c.changed << "+" << c.removed;
        if (std::string_view(c.op) == "reload") {
            // Comparing the whole text shows that a reload leaves out items and ids altogether
            // instead of sending them empty.
            EXPECT_EQ(dump_json_compact(payload), R"({"ts":1714550950250,"op":"reload"})");
        } else {
            EXPECT_EQ(payload["items"].size(), c.changed);
            EXPECT_EQ(payload["ids"], Json(removed));
        }
    }
}

TEST(ChangePayloads, FavoriteChangesAreListedUpToFortyEightIncludingNone) {
    // Unlike the clip message, an empty change of the favorites stays a delta with two empty
    // lists.
    EXPECT_EQ(dump_json_compact(build_favorites_changed_payload({}, {}, kNow)),
              R"({"ts":1714550950250,"op":"delta","upsertIds":[],"ids":[]})");
    const std::vector<std::string> up = {"a", "b"};
    const std::vector<std::string> removed = {"c"};
    EXPECT_EQ(dump_json_compact(build_favorites_changed_payload(up, removed, kNow)),
              R"({"ts":1714550950250,"op":"delta","upsertIds":["a","b"],"ids":["c"]})");
    struct Case {
        std::size_t upserted;
        std::size_t removed;
        const char* op;
    };
    const Case cases[] = {
        {48, 0, "delta"},  {0, 48, "delta"},  {30, 18, "delta"},
        {49, 0, "reload"}, {0, 49, "reload"}, {30, 19, "reload"},
    };
    for (const Case& c : cases) {
        // Both lists start at id0, so they overlap. With 30 and 19 there are only 30 different
        // ids, yet the result is a reload: entries are counted, not distinct ids.
        const Json payload = build_favorites_changed_payload(ids(c.upserted), ids(c.removed), kNow);
        EXPECT_EQ(payload["op"], c.op) << c.upserted << "+" << c.removed;
        // A delta has ts, op, upsertIds and ids; a reload has ts and op only.
        EXPECT_EQ(payload.size(), std::string_view(c.op) == "delta" ? 4u : 2u);
    }
}

TEST(ChangePayloads, TimeStampDropsThePartBelowOneMillisecond) {
    // Rounding to the nearest millisecond would carry into the next second and give 1714550951000.
    const Instant late{1714550950, 999'999'999};
    EXPECT_EQ(build_clip_changed_payload({}, {}, late)["ts"], 1714550950999LL);
    EXPECT_EQ(build_favorites_changed_payload({}, {}, late)["ts"], 1714550950999LL);
}

TEST(ChangePayloads, TimeStampIsReadFromTheClockByDefault) {
    // The two readings enclose the builder's own. Equality is allowed because all three may fall
    // into the same millisecond.
    const std::int64_t before = unix_millis(now_utc());
    const std::int64_t ts = build_favorites_changed_payload({}, {})["ts"].get<std::int64_t>();
    const std::int64_t after = unix_millis(now_utc());
    EXPECT_LE(before, ts);
    EXPECT_LE(ts, after);
}

TEST(ChangePayloads, QuickPasteFieldsOfAnUntitledImage) {
    ClipRecord image = text_clip("i1", "");
    // The helper leaves an empty but present text; it is removed so that the names can come from
    // the image path alone.
    image.body_text.reset();
    image.kind = ClipKind::ImageClipItem;
    image.image_path = "C:\\Pics\\a.png";
    const QuickPasteRowFields fields = build_quick_paste_row_json(image);
    EXPECT_EQ(fields, (QuickPasteRowFields{
                          "ImageClipItem", "a.png", "a.png", "a.png", {"C:\\Pics\\a.png"}, 1}));
}

TEST(ChangePayloads, QuickPasteFieldsOfAFileClip) {
    ClipRecord files = text_clip("f1", "");
    files.kind = ClipKind::FileClipItem;
    files.body_text.reset();
    for (int i = 0; i < 12; ++i) {
        files.file_paths.push_back("/d/f" + std::to_string(i));
    }
    const QuickPasteRowFields fields = build_quick_paste_row_json(files);
    EXPECT_EQ(fields.kind, "FileClipItem");
    EXPECT_EQ(fields.title, "f0");
    // The listed paths stop at ten while the count still tells the full twelve.
    EXPECT_EQ(fields.file_paths.size(), 10u);
    EXPECT_EQ(fields.file_count, 12u);
}

}  // namespace
}  // namespace qm
