/*
 * Checks how the last-use time and the use count of an item are read and advanced, in the native
 * table and in the JSON documents of an older file. Reading gives the same empty usage for a
 * missing row as for a row of zeros. Recording a use reads the present state, adds one, stamps the
 * current time and returns what it stored, so the tests compare the returned value with a fresh
 * read.
 */
#include "core/model/tables/usage_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/model/tables/tables_test_support.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::error_text;
using test::exec_sql;
using test::query_rows;

class UsageRecords : public test::StoreFixture {
protected:
    void SetUp() override { store_ = open_native_store(); }

    // Places a row with any numbers, including ones that recording would not produce. The key goes
    // into the SQL as it is and must not contain a single quote.
    void set_row(std::string_view key, std::int64_t last_use, std::int64_t count) {
        exec_sql(store_.handle(), "INSERT OR REPLACE INTO usage_info VALUES ('" + std::string(key) +
                                      "'," + std::to_string(last_use) + "," +
                                      std::to_string(count) + ")");
    }

    StoreConnection store_;
};

TEST_F(UsageRecords, ReadsTheStoredTimeAndCount) {
    struct Case {
        const char* name;
        std::optional<std::pair<std::int64_t, std::int64_t>> row;  // (last_use_time, count)
        ItemUsage expected;
    };
    // Time and count are judged apart. A time beyond the date range is dropped while its count of
    // 4 stays, and a time of 0 counts as the epoch once the count is not 0. Times before 1970
    // round down: -1500 ms is second -2 plus 500 ms.
    const std::vector<Case> cases = {
        {"no row", std::nullopt, {std::nullopt, 0}},
        {"zeros", std::pair{0, 0}, {std::nullopt, 0}},
        {"count without time is the epoch", std::pair{0, 3}, {Instant{0, 0}, 3}},
        {"time and count",
         std::pair{1'714'567'890'123, 2},
         {Instant{1'714'567'890, 123'000'000}, 2}},
        {"before 1970", std::pair{-1, 0}, {Instant{-1, 999'000'000}, 0}},
        {"before 1970, whole seconds back", std::pair{-1'500, 1}, {Instant{-2, 500'000'000}, 1}},
        {"outside the date range",
         std::pair{std::numeric_limits<std::int64_t>::max(), 4},
         {std::nullopt, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the row of the previous case, which the "no row" kind of case could otherwise
        // pick up if the cases were reordered.
        exec_sql(store_.handle(), "DELETE FROM usage_info");
        if (c.row) {
            set_row("clip_item_abc", c.row->first, c.row->second);
        }
        auto usage = select_usage_info(store_, "clip_item_abc");
        ASSERT_TRUE(usage.has_value()) << error_text(usage);
        EXPECT_EQ(*usage, c.expected);
    }
}

TEST_F(UsageRecords, RecordingUsesCountsUpAndStampsTheTime) {
    // Three clock readings enclose the two calls. They are in whole milliseconds, as are the
    // recorded times, so equality is allowed on both sides.
    const std::int64_t before = unix_millis(now_utc());
    auto first = record_item_usage(store_, "favor_item_f1");
    const std::int64_t between = unix_millis(now_utc());
    auto second = record_item_usage(store_, "favor_item_f1");
    const std::int64_t after = unix_millis(now_utc());
    ASSERT_TRUE(first.has_value()) << error_text(first);
    ASSERT_TRUE(second.has_value()) << error_text(second);

    EXPECT_EQ(first->usage_count, 1);
    ASSERT_TRUE(first->last_use.has_value());
    EXPECT_GE(unix_millis(*first->last_use), before);
    EXPECT_LE(unix_millis(*first->last_use), between);
    EXPECT_EQ(second->usage_count, 2);
    ASSERT_TRUE(second->last_use.has_value());
    // Not strictly greater, since both uses can fall in the same millisecond.
    EXPECT_GE(*second->last_use, *first->last_use);
    EXPECT_LE(unix_millis(*second->last_use), after);

    // One row for both uses, holding exactly the time that the second call returned.
    EXPECT_EQ(query_rows(store_.handle(), "SELECT id, last_use_time, usage_count FROM usage_info"),
              std::vector<std::string>{"favor_item_f1|" +
                                       std::to_string(unix_millis(*second->last_use)) + "|2"});
    auto read = select_usage_info(store_, "favor_item_f1");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, *second);
}

TEST_F(UsageRecords, RecordingOnARowOfZerosStartsAtOne) {
    // A row of zeros already exists here, so this goes through the update of a row and not through
    // the insert, and has to give the same count of 1.
    set_row("clip_item_z", 0, 0);
    auto usage = record_item_usage(store_, "clip_item_z");
    ASSERT_TRUE(usage.has_value()) << error_text(usage);
    EXPECT_EQ(usage->usage_count, 1);
}

TEST_F(UsageRecords, CountWrapsAt32Bits) {
    // The column is 64 bits wide but the count is a 32-bit number: 2147483647 plus one becomes
    // -2147483648 instead of failing or being stored as a larger value.
    set_row("clip_item_w", 5, std::numeric_limits<std::int32_t>::max());
    auto usage = record_item_usage(store_, "clip_item_w");
    ASSERT_TRUE(usage.has_value()) << error_text(usage);
    EXPECT_EQ(usage->usage_count, std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

using test::LegacyFile;

class UsageRecordsLegacy : public test::LegacyStoreFixture {};

TEST_F(UsageRecordsLegacy, ReadsAndWritesUsageDocuments) {
    // An older file may lack the usage table altogether, so the same steps run with it and without
    // it.
    for (const bool usage_table : {true, false}) {
        SCOPED_TRACE(usage_table ? "with UsageInfo" : "without UsageInfo");
        // The first pass leaves its file behind; the second needs a new one without the table. The
        // store and the file handle of the first pass are already closed, as both are local to the
        // loop body.
        std::filesystem::remove(database_path());
        LegacyFile legacy = create_legacy_file({.usage_table = usage_table});
        if (usage_table) {
            legacy.insert_row(
                "UsageInfo", "favor_item_f",
                test::legacy_usage_document("favor_item_f", 3, "2024-02-01T00:00:00+00:00"), "t");
        }
        StoreConnection store = open_legacy_store();

        auto stored = select_usage_info(store, "favor_item_f");
        ASSERT_TRUE(stored.has_value()) << error_text(stored);
        if (usage_table) {
            EXPECT_EQ(*stored, (ItemUsage{*parse_rfc3339("2024-02-01T00:00:00Z"), 3}));
        } else {
            // A missing table reads like an item that was never used, not as an error.
            EXPECT_EQ(*stored, ItemUsage{});
        }

        auto recorded = record_item_usage(store, "favor_item_f");
        ASSERT_TRUE(recorded.has_value()) << error_text(recorded);
        EXPECT_EQ(recorded->usage_count, usage_table ? 4 : 1);
        // The count is read out of the JSON document in the file itself. In the pass without the
        // table this query also shows that the table exists by now, since it would fail otherwise.
        EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.UsageCount') FROM UsageInfo WHERE "
                               "Id='favor_item_f'"),
                  usage_table ? "4" : "1");
        auto read = select_usage_info(store, "favor_item_f");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, *recorded);
    }
}

}  // namespace
}  // namespace qm
