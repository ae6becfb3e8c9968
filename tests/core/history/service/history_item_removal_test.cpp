#include "core/history/service/history_item_removal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"

namespace qm {
namespace {

// A host around a store opened by the test (native or legacy) in the test's own folder.
class ItemRemoval : public test::LegacyStoreFixture {
protected:
    void use_store(StoreConnection store) {
        host_ = test::blank_host_core(0);
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(store));
    }
    void SetUp() override { use_store(open_native_store()); }

    Guarded<StoreConnection>::Access store_access() {
        const SharedStore store = host_.store;
        return store->lock();
    }
    void add_clip(const std::string& id, const std::string& text) {
        ClipRecord record = new_text_clip(text, "editor");
        record.id = id;
        const std::vector<ClipRecord> records = {record};
        ASSERT_TRUE(insert_clip_item_rows(*store_access(), records).has_value());
    }
    bool exists(const std::string& id) {
        return select_clip_item_by_id(*store_access(), id).has_value();
    }
    ItemUsage usage(const std::string& id) {
        auto read = select_usage_info(*store_access(), "clip_item_" + id);
        EXPECT_TRUE(read.has_value());
        return read.value_or(ItemUsage{});
    }
    std::vector<HostEvent> events() { return test::take_host_events(host_); }

    HostCore host_;
};

TEST_F(ItemRemoval, DeletesOnceThenReportsNotFound) {
    add_clip("a", "first");
    add_clip("b", "second");
    const auto deleted = delete_clip_item(host_, Json{{"id", "a"}});
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_EQ(deleted->dump(), R"({"ok":true})");
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(exists("b"));
    const std::vector<HostEvent> first = events();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "clipChanged");
    EXPECT_EQ(first[0].payload.at("op"), "delta");
    EXPECT_TRUE(first[0].payload.at("items").empty());
    EXPECT_EQ(first[0].payload.at("ids"), Json::array({"a"}));

    const auto again = delete_clip_item(host_, Json{{"itemId", "a"}});
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), OperationError::not_found("Item not found."));
    EXPECT_TRUE(events().empty());
}

TEST_F(ItemRemoval, ReadsTheIdFromIdItemIdOrEndId) {
    add_clip("x", "one");
    add_clip("y", "two");
    ASSERT_TRUE(delete_clip_item(host_, Json{{"endId", "x"}}).has_value());
    ASSERT_TRUE(delete_clip_item(host_, Json{{"id", 3}, {"itemId", "y"}}).has_value());
    EXPECT_FALSE(exists("x"));
    EXPECT_FALSE(exists("y"));
    events();

    for (const Json& request : {Json::object(), Json{{"id", 5}}, Json(nullptr)}) {
        const auto refused = delete_clip_item(host_, request);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), OperationError::invalid_params("endId is required."));
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(ItemRemoval, LeavesTheUsageRowInPlace) {
    add_clip("used", "text");
    record_clip_item_usage(host_, "used");
    record_clip_item_usage(host_, "used");
    ASSERT_TRUE(delete_clip_item(host_, Json{{"id", "used"}}).has_value());
    EXPECT_EQ(usage("used").usage_count, 2);
}

TEST_F(ItemRemoval, AStoreErrorAnswersItsTextAndKeepsTheItem) {
    add_clip("kept", "text");
    auto created = execute_sql_batch(store_access()->handle(),
                                     "CREATE TRIGGER refuse BEFORE DELETE ON clip_item "
                                     "BEGIN SELECT RAISE(ABORT, 'delete refused'); END;");
    ASSERT_TRUE(created.has_value());
    const auto refused = delete_clip_item(host_, Json{{"id", "kept"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), OperationError::failed("sqlite: delete refused"));
    EXPECT_TRUE(exists("kept"));
    EXPECT_TRUE(events().empty());
}

// The same on the older edition's file, which the test creates before the store opens it.
class ItemRemovalLegacy : public ItemRemoval {
protected:
    void SetUp() override {}
};

TEST_F(ItemRemovalLegacy, RefusesWhenAnotherProgramChangedTheFile) {
    test::LegacyFile legacy = create_legacy_file();
    legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "one"), "t1");
    use_store(open_legacy_store());

    // Another program adds a row: the store must not delete from its stale copy.
    legacy.insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "two"), "t2");
    const auto refused = delete_clip_item(host_, Json{{"id", "c1"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              OperationError::failed("sqlite: 数据已由其他程序修改，请刷新后重试。"));
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 2);
    EXPECT_TRUE(events().empty());

    // Once the store has read the change, the delete reaches the document row.
    EXPECT_TRUE(exists("c2"));
    ASSERT_TRUE(delete_clip_item(host_, Json{{"id", "c1"}}).has_value());
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item WHERE Id='c1'"), 0);
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item WHERE Id='c2'"), 1);
}

TEST_F(ItemRemoval, UsageCountsEveryUseAndStampsTheLastOne) {
    add_clip("a", "text");
    EXPECT_EQ(usage("a"), ItemUsage{});
    const Instant before = now_utc();
    record_clip_item_usage(host_, "a");
    record_clip_item_usage(host_, "a");
    const ItemUsage counted = usage("a");
    EXPECT_EQ(counted.usage_count, 2);
    ASSERT_TRUE(counted.last_use.has_value());
    // Stored in milliseconds: compare at that precision.
    EXPECT_GE(unix_millis(*counted.last_use), unix_millis(before));
    // The record read back carries the usage.
    auto record = select_clip_item_by_id(*store_access(), "a");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->usage_count, 2);
}

TEST_F(ItemRemoval, UsageOfAnIdWithoutAnItemIsStillWritten) {
    record_clip_item_usage(host_, "ghost");
    EXPECT_EQ(usage("ghost").usage_count, 1);
    EXPECT_TRUE(events().empty());
}

TEST_F(ItemRemoval, AFailedUsageWriteIsDropped) {
    auto created = execute_sql_batch(store_access()->handle(),
                                     "CREATE TRIGGER refuse BEFORE INSERT ON usage_info "
                                     "BEGIN SELECT RAISE(ABORT, 'usage refused'); END;");
    ASSERT_TRUE(created.has_value());
    record_clip_item_usage(host_, "a");  // returns normally
    EXPECT_EQ(usage("a").usage_count, 0);
}

}  // namespace
}  // namespace qm
