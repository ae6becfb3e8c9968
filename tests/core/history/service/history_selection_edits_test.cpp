// The delete and the pin of a selection in one transaction answer, store and queue exactly what
// the single-item operations called once per id do: each case runs both on two stores filled
// alike and compares the reply, the rows left with their pins, and the clipChanged events.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/history/service/history_item_pins.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/model/tables/clip_table.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"

namespace qm {
namespace {

const std::vector<std::string> kStoredIds = {"a", "b", "c", "d"};

// A host around a native store of its own holding a, b, c (pinned) and d.
HostCore filled_host(const std::filesystem::path& file) {
    HostCore host = test::blank_host_core(0);
    auto opened = open_store_connection(file);
    EXPECT_TRUE(opened.has_value());
    host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    std::vector<ClipRecord> records;
    for (const std::string& id : kStoredIds) {
        ClipRecord record = new_text_clip("text of " + id, "editor");
        record.id = id;
        record.is_top = id == "c";
        records.push_back(record);
    }
    EXPECT_TRUE(insert_clip_item_rows(*host.store->lock(), records).has_value());
    return host;
}

// What a run leaves: its reply, the stored rows with their pins, and the queued events with
// each changed item reduced to its id and pin (update times differ from run to run).
struct Outcome {
    std::string reply;
    std::vector<std::pair<std::string, bool>> rows;
    std::vector<std::string> events;
    bool operator==(const Outcome&) const = default;
};

std::string reply_text(const OperationResult<Json>& result) {
    if (!result)
        return "error " + std::to_string(static_cast<int>(result.error().kind)) + " " +
               result.error().message;
    return result->dump();
}

Outcome outcome_of(HostCore& host, const OperationResult<Json>& result) {
    Outcome outcome{reply_text(result), {}, {}};
    for (const std::string& id : kStoredIds) {
        auto record = select_clip_item_by_id(*host.store->lock(), id);
        if (record)
            outcome.rows.emplace_back(id, record->is_top);
    }
    for (const HostEvent& event : test::take_host_events(host)) {
        std::string line = event.name + " " + event.payload.value("op", std::string()) + " [";
        for (const Json& item : event.payload.at("items"))
            line += item.at("id").get<std::string>() + (item.at("isTop").get<bool>() ? "+ " : "- ");
        line += "] " + event.payload.at("ids").dump();
        outcome.events.push_back(std::move(line));
    }
    return outcome;
}

class SelectionEdits : public test::LegacyStoreFixture {
protected:
    // Runs `batch` on one store and `single` once per id on another, the first failure ending
    // the run; `prepare` runs on both stores before.
    template <typename Batch, typename Single, typename Prepare>
    void expect_same(const std::vector<std::string>& ids, Batch batch, Single single,
                     Prepare prepare) {
        SCOPED_TRACE(Json(ids).dump());
        const std::filesystem::path one = folder() / ("one" + std::to_string(run_) + ".db");
        const std::filesystem::path other = folder() / ("other" + std::to_string(run_) + ".db");
        ++run_;
        HostCore batched = filled_host(one);
        HostCore singly = filled_host(other);
        prepare(batched);
        prepare(singly);
        test::take_host_events(batched);
        test::take_host_events(singly);

        const OperationResult<Json> batch_result = batch(batched, ids);
        OperationResult<Json> single_result = Json{{"ok", true}};
        for (const std::string& id : ids) {
            single_result = single(singly, id);
            if (!single_result)
                break;
        }
        const Outcome expected = outcome_of(singly, single_result);
        const Outcome got = outcome_of(batched, batch_result);
        EXPECT_EQ(got.reply, expected.reply);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.events, expected.events);
    }

    int run_ = 0;
};

const std::vector<std::vector<std::string>> kCases = {
    {},
    {"a"},
    {"a", "b", "c", "d"},
    {"d", "b", "a"},
    {"b", "nope", "a"},
    {"nope"},
    {"a", "a", "b"},
    {"c", "b", "c", "b", "c"},
    {"", "a"},
};

void no_preparation(HostCore&) {}

// A trigger that refuses one statement on row b, so the shared transaction fails mid-way.
void refuse_on_b(HostCore& host, const char* statement) {
    const std::string sql = std::string("CREATE TRIGGER refuse BEFORE ") + statement +
                            " ON clip_item WHEN OLD.id = 'b' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    ASSERT_TRUE(execute_sql_batch(host.store->lock()->handle(), sql).has_value());
}

OperationResult<Json> delete_one(const HostCore& host, const std::string& id) {
    return delete_clip_item(host, Json{{"id", id}});
}

TEST_F(SelectionEdits, DeletingASelectionAnswersAsOneDeletePerId) {
    for (const auto& ids : kCases)
        expect_same(ids, delete_clip_items_in_order, delete_one, no_preparation);
}

TEST_F(SelectionEdits, ADeleteTheStoreRefusesMidwayAnswersAsOneDeletePerId) {
    const auto refuse = [](HostCore& host) { refuse_on_b(host, "DELETE"); };
    for (const auto& ids : kCases)
        expect_same(ids, delete_clip_items_in_order, delete_one, refuse);
}

TEST_F(SelectionEdits, PinningASelectionAnswersAsOneTogglePerId) {
    for (const auto& ids : kCases)
        expect_same(ids, toggle_clip_pins_in_order, toggle_clip_pin_of, no_preparation);
}

TEST_F(SelectionEdits, APinTheStoreRefusesMidwayAnswersAsOneTogglePerId) {
    const auto refuse = [](HostCore& host) { refuse_on_b(host, "UPDATE"); };
    for (const auto& ids : kCases)
        expect_same(ids, toggle_clip_pins_in_order, toggle_clip_pin_of, refuse);
}

TEST_F(SelectionEdits, APinnedSelectionKeepsEachItemsOtherColumns) {
    HostCore host = filled_host(folder() / "kept.db");
    const ClipRecord before = *select_clip_item_by_id(*host.store->lock(), "b");
    const std::vector<std::string> ids = {"b", "a", "b", "b"};
    ASSERT_TRUE(toggle_clip_pins_in_order(host, ids).has_value());
    const ClipRecord after = *select_clip_item_by_id(*host.store->lock(), "b");
    EXPECT_TRUE(after.is_top);
    EXPECT_GT(after.update_time, before.update_time);
    ClipRecord expected = before;
    expected.is_top = after.is_top;
    expected.update_time = after.update_time;
    EXPECT_EQ(after, expected);
}

// On the older edition's file each id goes alone, so a file another program changed is refused
// with the single delete's own text.
TEST_F(SelectionEdits, OnALegacyFileTheSelectionGoesOneIdAtATime) {
    test::LegacyFile legacy = create_legacy_file();
    legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "one"), "t1");
    HostCore host = test::blank_host_core(0);
    host.store = std::make_shared<Guarded<StoreConnection>>(open_legacy_store());
    legacy.insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "two"), "t2");
    const std::vector<std::string> ids = {"c1"};
    const auto refused = delete_clip_items_in_order(host, ids);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              OperationError::failed("sqlite: 数据已由其他程序修改，请刷新后重试。"));
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 2);
    EXPECT_TRUE(test::take_host_events(host).empty());
}

}  // namespace
}  // namespace qm
