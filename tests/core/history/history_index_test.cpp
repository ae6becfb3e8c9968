#include "core/history/history_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/history/history_search_cache.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

ClipRecord text_clip(std::string id, std::string text, std::int64_t created_ms) {
    ClipRecord record = new_text_clip(std::move(text), "editor.exe");
    record.id = std::move(id);
    record.create_time = from_unix_millis(created_ms);
    return record;
}

class HistoryIndex : public test::StoreFixture {
protected:
    void SetUp() override { store_.emplace(open_native_store()); }
    void insert(const std::vector<ClipRecord>& records) {
        ASSERT_TRUE(insert_clip_item_rows(*store_, records).has_value());
    }

    std::optional<StoreConnection> store_;
};

TEST_F(HistoryIndex, SnapshotsCarryTheStampOfWhatTheyHold) {
    insert({text_clip("a", "one", 1000), text_clip("b", "two", 2000)});
    auto light = load_light_rows_snapshot(*store_);
    ASSERT_TRUE(light.has_value());
    auto loaded = load_all_records(*store_);
    ASSERT_TRUE(loaded.has_value());
    const auto stamp = read_store_change_stamp(*store_);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ((*light)->stamp, *stamp);
    EXPECT_EQ(loaded->stamp, *stamp);
    ASSERT_EQ((*light)->rows.size(), 2u);
    EXPECT_EQ((*light)->rows[0].id, "b");

    const auto records = build_records_snapshot(std::move(*loaded), 8);
    ASSERT_EQ(records->records.size(), 2u);
    EXPECT_EQ(records->texts.size(), 2u);
    ASSERT_NE(records->find("a"), nullptr);
    EXPECT_EQ(records->find("a")->body_text, "one");
    EXPECT_EQ(records->find("zz"), nullptr);

    insert({text_clip("c", "three", 3000)});
    EXPECT_NE(read_store_change_stamp(*store_).value(), records->stamp);
}

TEST_F(HistoryIndex, BuildsTheSameTextsOnAnyWorkerCount) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 700; ++i) {
        records.push_back(text_clip("id" + std::to_string(i), "text " + std::to_string(i), i));
    }
    const auto one = build_records_snapshot(LoadedRecords{records, {}}, 1);
    const auto many = build_records_snapshot(LoadedRecords{records, {}}, 8);
    ASSERT_EQ(many->records, one->records);
    const ClipSearchQuery query = make_clip_search_query("text 69");
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(clip_search_texts_match(many->texts[i], query),
                  clip_search_texts_match(one->texts[i], query));
        EXPECT_EQ(many->index_by_id.at(records[i].id), i);
    }
}

TEST_F(HistoryIndex, CacheReportsWhatItHolds) {
    HistorySearchCache cache;
    EXPECT_EQ(history_cache_heap_bytes(cache), 0u);
    std::vector<ClipRecord> records;
    for (int i = 0; i < 100; ++i) {
        records.push_back(text_clip("id-long-enough-for-the-heap-" + std::to_string(i),
                                    std::string(1000, 'x'), i));
    }
    insert(records);
    publish_records(cache, build_records_snapshot(load_all_records(*store_).value(), 2));
    const std::size_t with_records = history_cache_heap_bytes(cache);
    EXPECT_GE(with_records, 100u * 1000u);
    publish_light_rows(cache, load_light_rows_snapshot(*store_).value());
    EXPECT_GT(history_cache_heap_bytes(cache), with_records);
    ASSERT_NE(current_records(cache), nullptr);
    EXPECT_EQ(current_records(cache)->records.size(), 100u);
    EXPECT_EQ(current_light_rows(cache)->rows.size(), 100u);
}

}  // namespace
}  // namespace qm
