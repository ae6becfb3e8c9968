/*
 * Runs the LAN message store against a real SQLite database in a temporary folder and checks both
 * the rows it writes and the host events it queues. The fixture opens the database, puts it into
 * the host core and makes the LAN context from that host, so saves through the context and raw SQL
 * reads meet in one connection. A typical test saves a message, records progress or publishes a
 * change, then looks at the row and the queue. Reading the events empties the queue, so the order
 * of the checks inside a test matters.
 */
#include "core/lan/messages/service/lan_message_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/lan/model/lan_message.h"
#include "core/store/store_connection.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/support/lan_test_context.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; on bad text the
// failure is recorded and a default Json goes back instead of an empty result being dereferenced.
Json stored_json(std::string_view text) {
    auto value = parse_json_strict(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : Json();
}

struct Row {
    std::string conversation_id;
    std::string payload;
    std::int64_t created_at = 0;
};

class LanMessageStore : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = assemble_host_core(HostState{}, 0);
        auto opened = open_store_connection(folder_ / "userdata.db");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a host
        // without a store.
        ASSERT_TRUE(opened.has_value());
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        lan_ = test::install_lan_test_context(host_);
    }

    // Reads the table directly instead of through the loader, because the conversation_id and
    // created_at columns are not part of the JSON the loader returns. It returns a list so that a
    // test can also prove there is exactly one row for an id.
    std::vector<Row> rows(std::string_view id) {
        std::vector<Row> found;
        auto store = host_.store->lock();
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(store->handle(),
                                     "SELECT conversation_id, payload, created_at FROM lan_message "
                                     "WHERE id=?1",
                                     -1, &statement, nullptr),
                  SQLITE_OK);
        // The length is passed because a string_view need not end in a NUL, and SQLITE_TRANSIENT
        // makes SQLite take its own copy of the bytes.
        sqlite3_bind_text(statement, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The column pointers hold only until the next step or finalize, so the text is copied
            // into strings here.
            found.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                             sqlite3_column_int64(statement, 2)});
        }
        sqlite3_finalize(statement);
        return found;
    }

    // Puts the table into a state a test needs, such as a fixed time, a broken payload or no
    // table. It returns void so that ASSERT can be used; a failure leaves this function, not the
    // calling test.
    void run_sql(const char* sql) {
        auto store = host_.store->lock();
        ASSERT_EQ(sqlite3_exec(store->handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // Takes what is queued and leaves the queue empty, so a second call shows only what was
    // announced since the first.
    std::vector<HostEvent> events() {
        auto state = host_.state->lock();
        return drain_host_events(*state);
    }

    // Members are destroyed in reverse order, so the folder goes last, after the host and the
    // context that use the database inside it.
    test::TempFolder folder_;
    HostCore host_;
    LanContext lan_;
};

TEST_F(LanMessageStore, InsertsANewMessageWithItsConversationAndTheTime) {
    const Json message =
        stored_json(R"({"id":"m1","conversationId":"dm:peer","text":"hi","status":"queued"})");
    // The clock is read on both sides of the save, and the bounds are inclusive because all three
    // times may fall in the same millisecond.
    const std::int64_t before = unix_millis(now_utc());
    ASSERT_TRUE(save_lan_message(lan_, message));
    const std::int64_t after = unix_millis(now_utc());
    const auto stored = rows("m1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].conversation_id, "dm:peer");
    EXPECT_EQ(stored[0].payload,
              R"({"id":"m1","conversationId":"dm:peer","text":"hi","status":"queued"})");
    EXPECT_GE(stored[0].created_at, before);
    EXPECT_LE(stored[0].created_at, after);
    EXPECT_EQ(load_lan_message_json(lan_, "m1"), message);
}

// An absent conversationId and one of the wrong type, here the number 7, both end in the "all"
// column value; neither is an error.
TEST_F(LanMessageStore, AMessageWithoutAStringConversationGoesToAll) {
    ASSERT_TRUE(save_lan_message(lan_, stored_json(R"({"id":"m1"})")));
    ASSERT_TRUE(save_lan_message(lan_, stored_json(R"({"id":"m2","conversationId":7})")));
    EXPECT_EQ(rows("m1").at(0).conversation_id, "all");
    EXPECT_EQ(rows("m2").at(0).conversation_id, "all");
}

TEST_F(LanMessageStore, RewritingKeepsTheRowsConversationAndTime) {
    ASSERT_TRUE(save_lan_message(lan_, stored_json(R"({"id":"m1","conversationId":"all"})")));
    // A fixed old time shows that a rewrite leaves the column alone; two real times could be equal
    // by chance.
    run_sql("UPDATE lan_message SET created_at=12345 WHERE id='m1'");
    ASSERT_TRUE(save_lan_message(lan_, stored_json(R"({"id":"m1","conversationId":"dm:x","unknown":[1]})")));
    const auto stored = rows("m1");
    ASSERT_EQ(stored.size(), 1u);
    // The column stays "all" while the payload says "dm:x": a rewrite replaces only the payload,
    // so the two may differ.
    EXPECT_EQ(stored[0].conversation_id, "all");
    EXPECT_EQ(stored[0].created_at, 12345);
    EXPECT_EQ(stored[0].payload, R"({"id":"m1","conversationId":"dm:x","unknown":[1]})");
}

TEST_F(LanMessageStore, AMessageWithoutAStringIdIsRefused) {
    for (const std::string_view text : {R"({"id":5})", R"({"text":"x"})", R"(["id"])", "null"}) {
        const auto saved = save_lan_message(lan_, stored_json(text));
        ASSERT_FALSE(saved) << text;
        EXPECT_EQ(saved.error(), "LAN message id missing");
    }
}

TEST_F(LanMessageStore, AStoreFailureIsReportedWithTheStoresText) {
    run_sql("DROP TABLE lan_message");
    const auto saved = save_lan_message(lan_, stored_json(R"({"id":"m1"})"));
    ASSERT_FALSE(saved);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(saved.error().rfind("sqlite: ", 0), 0u) << saved.error();
    EXPECT_EQ(load_lan_message_json(lan_, "m1"), std::nullopt);
}

// Two deliveries in a fixed order: index 0 is "m1:a" and index 1 is "m1:b", which is what
// transferred_of relies on.
Json outgoing_message() {
    return stored_json(R"({"id":"m1","conversationId":"all","status":"sending","deliveries":[)"
                       R"({"id":"m1:a","status":"sending","transferredBytes":0},)"
                       R"({"id":"m1:b","status":"queued","transferredBytes":0}]})");
}

std::int64_t transferred_of(const Json& message, std::size_t delivery) {
    return message["deliveries"][delivery]["transferredBytes"].get<std::int64_t>();
}

TEST_F(LanMessageStore, ProgressIsWrittenOnlyEveryMebibyteOrAtTheTotal) {
    ASSERT_TRUE(save_lan_message(lan_, outgoing_message()));
    // last_persisted starts at -1. A report of 1048574 is a step of 1048575, one byte short of a
    // mebibyte, so it leaves the row and the queue untouched.
    LanDeliveryProgress progress{.total = 5 * 1048576, .lan = lan_, .delivery_id = "m1:a"};

    record_lan_delivery_progress(progress, 10);
    record_lan_delivery_progress(progress, 1048574);
    EXPECT_EQ(progress.last_persisted, -1);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(transferred_of(*load_lan_message_json(lan_, "m1"), 0), 0);

    record_lan_delivery_progress(progress, 1048575);  // 1 MiB above -1
    EXPECT_EQ(progress.last_persisted, 1048575);
    auto queued = events();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].name, "lan.share.changed");
    EXPECT_EQ(dump_json_compact(queued[0].payload),
              R"({"deliveryId":"m1:a","transferred":1048575})");
    const Json stored = *load_lan_message_json(lan_, "m1");
    EXPECT_EQ(transferred_of(stored, 0), 1048575);
    // Only the delivery named by the id changes; its neighbour keeps its count.
    EXPECT_EQ(transferred_of(stored, 1), 0);
    EXPECT_EQ(stored["status"], "sending");

    record_lan_delivery_progress(progress, 2 * 1048576);  // a step of 1048577
    EXPECT_EQ(events().size(), 1u);
    // Only 100 bytes above the last written count and below the total, so nothing is written or
    // announced.
    record_lan_delivery_progress(progress, 2 * 1048576 + 100);
    EXPECT_TRUE(events().empty());
    record_lan_delivery_progress(progress, 5 * 1048576);  // the total
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(transferred_of(*load_lan_message_json(lan_, "m1"), 0), 5 * 1048576);
}

TEST_F(LanMessageStore, ATextOnlyRunStoresItsZeroAtOnceAndRederivesTheStatus) {
    ASSERT_TRUE(save_lan_message(lan_,
        stored_json(
            R"({"id":"m2","status":"queued","deliveries":[{"id":"m2:a","status":"delivered"}]})")));
    LanDeliveryProgress progress{.total = 0, .lan = lan_, .delivery_id = "m2:a"};
    // The step from -1 to 0 is far below a mebibyte; it is written because 0 equals the total. The
    // same write turns the stored "queued" into "delivered", derived from the single delivery.
    record_lan_delivery_progress(progress, 0);
    EXPECT_EQ(events().size(), 1u);
    const Json stored = *load_lan_message_json(lan_, "m2");
    EXPECT_EQ(
        dump_json_compact(stored),
        R"({"id":"m2","status":"delivered","deliveries":[{"id":"m2:a","status":"delivered","transferredBytes":0}]})");
}

TEST_F(LanMessageStore, ProgressWithoutAStoredDeliveryStillAnnouncesIt) {
    ASSERT_TRUE(save_lan_message(lan_, outgoing_message()));
    const std::string before = rows("m1").at(0).payload;
    // Three ways to find nothing: an id that cannot be split, a known message without that
    // delivery, and an id whose message has no row.
    for (const std::string& id : std::vector<std::string>{"no-colon", "m1:zz", "missing:a"}) {
        LanDeliveryProgress progress{.total = 0, .lan = lan_, .delivery_id = id};
        record_lan_delivery_progress(progress, 0);
        const auto queued = events();
        ASSERT_EQ(queued.size(), 1u) << id;
        EXPECT_EQ(dump_json_compact(queued[0].payload),
                  R"({"deliveryId":")" + id + R"(","transferred":0})");
    }
    EXPECT_EQ(rows("m1").at(0).payload, before);

    run_sql("UPDATE lan_message SET payload='not json' WHERE id='m1'");
    LanDeliveryProgress progress{.total = 0, .lan = lan_, .delivery_id = "m1:a"};
    record_lan_delivery_progress(progress, 0);
    EXPECT_EQ(events().size(), 1u);
    // A payload that does not parse is left as it stands, and the progress is still announced.
    EXPECT_EQ(rows("m1").at(0).payload, "not json");
}

TEST_F(LanMessageStore, AChangeIsPublishedWithTheStoredMessage) {
    ASSERT_TRUE(save_lan_message(lan_, outgoing_message()));
    publish_lan_delivery_change(lan_, "m1:a", "m1");
    const auto queued = events();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].name, "lan.share.changed");
    EXPECT_EQ(dump_json_compact(queued[0].payload),
              R"({"deliveryId":"m1:a","messageId":"m1","conversationId":"all","message":)" +
                  dump_json_compact(outgoing_message()) + "}");
}

TEST_F(LanMessageStore, AChangeOfAMessageWithoutARowCarriesNull) {
    publish_lan_delivery_change(lan_, "gone:a", "gone");
    const auto queued = events();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(
        dump_json_compact(queued[0].payload),
        R"({"deliveryId":"gone:a","messageId":"gone","conversationId":"all","message":null})");

    // Whatever value the stored message holds is passed on.
    ASSERT_TRUE(save_lan_message(lan_, stored_json(R"({"id":"n","conversationId":false})")));
    // The row itself went to "all", since false is not a string, but the event takes the value
    // from the stored JSON.
    publish_lan_delivery_change(lan_, "n:a", "n");
    EXPECT_EQ(events().at(0).payload["conversationId"], false);
}

}  // namespace
}  // namespace qm
