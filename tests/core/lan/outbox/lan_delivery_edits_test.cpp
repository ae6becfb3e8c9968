/*
 * Checks the edits of stored LAN messages and their deliveries: retry delays, the scans for due
 * work, claiming, marking delivered or failed, cancelling, requeuing after an interruption and
 * cutting error text. The scans and the requeue work on JSON built by two helpers, while the store
 * edits run on a fresh database in a temporary folder. A store test writes a message row, edits it
 * through a delivery or message id and reads the row back to compare. Delivery ids are the message
 * id, a colon and a suffix, and the edits get nothing else to find the row by, so a test's ids
 * must match its message.
 */
#include "core/lan/outbox/lan_delivery_edits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// The exact text a cancel writes as the next attempt time. It is compared as a string, so the
// sign, the nine fraction digits and the Z all count.
const std::string kEditNever = "+262142-12-31T23:59:59.999999999Z";

// Builds a delivery that has not been tried yet. Its default attempt time lies before the fixed
// "now" of the scan tests, so a queued or failed entry is due unless the test overrides the time.
Json edit_delivery(std::string id, std::string status, Json extra = Json::object()) {
    Json entry = {{"id", std::move(id)},
                  {"targetDeviceId", "dev"},
                  {"targetAlias", "Dev"},
                  {"status", status},
                  {"attemptCount", 0},
                  {"lastError", ""},
                  {"nextAttemptAtUtc", "2026-01-01T00:00:00Z"},
                  {"transferredBytes", 0},
                  {"totalBytes", 0}};
    // A key in extra replaces the default of that name or is added as a new one. Values are not
    // checked, which lets tests plant a wrong type such as {"attemptCount", "x"}.
    for (auto& [key, value] : extra.items()) {
        entry[key] = value;
    }
    return entry;
}

// Wraps deliveries in an outgoing message whose own status is "queued" whatever the deliveries
// say. A test that expects another message status therefore sees one the edit wrote.
Json edit_message(std::string id, Json deliveries) {
    return {{"id", id},
            {"conversationId", "all"},
            {"senderDeviceId", "me"},
            {"senderAlias", "Me"},
            {"direction", "outgoing"},
            {"targetKind", "group"},
            {"text", "hi"},
            {"status", "queued"},
            {"createdAtUtc", "2026-01-01T00:00:00Z"},
            {"isRead", true},
            {"attachments", Json::array()},
            {"deliveries", deliveries}};
}

// Gives each test its own empty message store. A failed open is recorded as a test failure and
// leaves store_ empty.
class StoredMessages : public ::testing::Test {
protected:
    StoredMessages() {
        auto opened = open_store_connection(folder_ / "userdata.db");
        if (!opened) {
            // ADD_FAILURE is used because a fatal assertion cannot return out of a constructor.
            ADD_FAILURE() << display_core_error(opened.error());
            return;
        }
        store_.emplace(std::move(*opened));
    }

    // Stores the payload text as it is, without parsing it, so a test can plant a row that is not
    // JSON. The ASSERT ends this helper only, not the test that called it.
    void store_payload(std::string_view id, std::string_view payload) {
        auto connection = store_->lock();
        ASSERT_TRUE(insert_lan_message_row(*connection, id, "all", payload).has_value());
    }
    void store_message(const Json& message) {
        store_payload(message.at("id").get<std::string>(), dump_json_compact(message));
    }
    // Reads the row again on each call, so an expectation compares what was written and not a copy
    // held by the test. Without a payload it records a failure and returns a null JSON value. The
    // parse result is taken unchecked, so this is for rows that hold valid JSON.
    Json stored(std::string_view id) {
        auto connection = store_->lock();
        auto payload = select_lan_message_payload(*connection, id);
        EXPECT_TRUE(payload.has_value());
        return payload ? parse_json(*payload, DuplicateKeys::KeepLast).value() : Json();
    }

    test::TempFolder folder_;
    // Optional because the connection exists only once the open has succeeded. It is declared
    // after folder_ and so destroyed first, which closes the database before its folder goes.
    std::optional<Guarded<StoreConnection>> store_;
};

// The delay is 5 seconds doubled for each attempt after the first, capped at 300: attempt 6 gives
// 160, and attempt 7 would give 320 and gets 300. A missing, zero or negative count is treated
// like the first attempt. The two INT64 limits make sure that the doubling does not overflow.
TEST(LanRetryDelay, DoublesFromFiveSecondsAndStopsAtFiveMinutes) {
    const std::pair<std::optional<std::int64_t>, std::int64_t> cases[] = {
        {1, 5},   {2, 10},   {3, 20}, {4, 40}, {5, 80},           {6, 160},         {7, 300},
        {8, 300}, {40, 300}, {0, 5},  {-3, 5}, {std::nullopt, 5}, {INT64_MAX, 300}, {INT64_MIN, 5},
    };
    for (const auto& [attempts, delay] : cases) {
        // The -999 only labels the missing count in a failure message; it is not passed to the
        // function.
        EXPECT_EQ(lan_retry_delay_seconds(attempts), delay) << attempts.value_or(-999);
    }
}

TEST(LanDueScan, TakesDueQueuedAndFailedDeliveriesEarliestFirstUpToTheLimit) {
    const Instant now = parse_rfc3339("2026-05-01T12:00:00Z").value();
    // One second decides for a:2, which is due at 12:00:01 and so not yet at 12:00:00. The payload
    // that is not JSON is passed over without ending the scan, and the last entry of "c" has no id
    // to hand out.
    const std::vector<std::string> payloads = {
        dump_json_compact(edit_message(
            "a",
            Json::array(
                {edit_delivery("a:1", "queued", {{"nextAttemptAtUtc", "2026-05-01T11:00:00Z"}}),
                 edit_delivery("a:2", "failed", {{"nextAttemptAtUtc", "2026-05-01T12:00:01Z"}}),
                 edit_delivery("a:3", "sending"), edit_delivery("a:4", "delivered"),
                 edit_delivery("a:5", "canceled")}))),
        "not json",
        // Another offset is read as the instant it names: 10:30 UTC.
        dump_json_compact(edit_message(
            "b", Json::array({edit_delivery("b:1", "failed",
                                            {{"nextAttemptAtUtc", "2026-05-01T18:30:00+08:00"}}),
                              edit_delivery("b:2", "queued", {{"nextAttemptAtUtc", "soon"}})}))),
        dump_json_compact(edit_message(
            "c", Json::array({edit_delivery("c:1", "queued", {{"nextAttemptAtUtc", 5}}),
                              edit_delivery("c:2", "queued",
                                            {{"nextAttemptAtUtc", "2026-05-01T11:00:00Z"}}),
                              {{"status", "queued"}}}))),
    };
    // The default time would make d:1 due, so only the direction keeps it out of the result.
    Json incoming = edit_message("d", Json::array({edit_delivery("d:1", "queued")}));
    incoming["direction"] = "incoming";
    std::vector<std::string> all = payloads;
    all.push_back(dump_json_compact(incoming));

    // Unreadable times ("soon" and the number 5) sort before every real one, so b:2 and c:1 lead.
    // Then come b:1 at 10:30 and the two at 11:00, where a:1 stays ahead of c:2 because its
    // payload comes first.
    EXPECT_EQ(collect_due_lan_deliveries(all, now, 10),
              (std::vector<std::string>{"b:2", "c:1", "b:1", "a:1", "c:2"}));
    // The limit is applied after sorting: a:1 is the first due delivery in the payloads, yet it is
    // cut.
    EXPECT_EQ(collect_due_lan_deliveries(all, now, 2), (std::vector<std::string>{"b:2", "c:1"}));
    EXPECT_TRUE(collect_due_lan_deliveries({}, now, 4).empty());
}

TEST(LanDueScan, TheNextAttemptIsTheEarliestLaterTimeOfAQueuedOrFailedOutgoingDelivery) {
    const Instant now = parse_rfc3339("2026-05-01T12:00:00Z").value();
    // Shortens the override that sets only the attempt time.
    const auto at = [](const char* text) { return Json{{"nextAttemptAtUtc", text}}; };
    const std::vector<std::string> payloads = {
        dump_json_compact(edit_message(
            "a", Json::array({edit_delivery("a:1", "queued", at("2026-05-01T11:00:00Z")),
                              edit_delivery("a:2", "failed", at("2026-05-01T12:05:00Z")),
                              edit_delivery("a:3", "sending", at("2026-05-01T12:00:30Z")),
                              edit_delivery("a:4", "canceled", at("2026-05-01T12:00:30Z")),
                              edit_delivery("a:5", "queued", at("soon"))}))),
        "not json",
        // 12:01 UTC.
        dump_json_compact(edit_message(
            "b", Json::array({edit_delivery("b:1", "queued", at("2026-05-01T20:01:00+08:00"))}))),
    };
    // At 12:00:10 this would be the earliest later time of all if incoming messages counted.
    Json incoming = edit_message(
        "c", Json::array({edit_delivery("c:1", "queued", at("2026-05-01T12:00:10Z"))}));
    incoming["direction"] = "incoming";
    std::vector<std::string> all = payloads;
    all.push_back(dump_json_compact(incoming));

    // The candidates after 12:00 are a:2 at 12:05 and b:1 at 12:01, so b:1 wins. The two entries
    // at 12:00:30 are earlier but are sending and canceled, a:1 is already past, and "soon" names
    // no time to wait for.
    EXPECT_EQ(next_lan_delivery_attempt(all, now), parse_rfc3339("2026-05-01T12:01:00Z").value());
    // Once that time has come, the next is the one after it; none once all have come.
    EXPECT_EQ(next_lan_delivery_attempt(all, parse_rfc3339("2026-05-01T12:01:00Z").value()),
              parse_rfc3339("2026-05-01T12:05:00Z").value());
    // The comparison is strict: a delivery whose time equals now is due and no longer a later
    // attempt.
    EXPECT_FALSE(next_lan_delivery_attempt(all, parse_rfc3339("2026-05-01T12:05:00Z").value()));
    EXPECT_FALSE(next_lan_delivery_attempt({}, now));
}

TEST_F(StoredMessages, AClaimTakesOnlyAQueuedOrFailedDeliveryAndCountsTheAttempt) {
    store_message(edit_message(
        "m",
        Json::array({edit_delivery("m:a", "queued"),
                     edit_delivery("m:b", "failed", {{"attemptCount", 4}, {"lastError", "boom"}}),
                     edit_delivery("m:c", "sending"),
                     edit_delivery("m:d", "queued", {{"attemptCount", "x"}})})));
    // The claim moves m:b from failed to sending, raises its count from 4 to 5 and clears the old
    // error. The message status follows from "queued" to "sending".
    const auto claimed = claim_lan_delivery(*store_, "m:b");
    ASSERT_TRUE(claimed.has_value());
    const Json b = stored("m").at("deliveries").at(1);
    EXPECT_EQ(b.at("status"), "sending");
    EXPECT_EQ(b.at("attemptCount"), 5);
    EXPECT_EQ(b.at("lastError"), "");
    EXPECT_EQ(stored("m").at("status"), "sending");
    // The claim returns the message as it stands after the edit, so a caller need not read the row
    // again.
    EXPECT_EQ(*claimed, stored("m"));

    // Each refusal gives the same nullopt, whether the delivery is in the wrong state, the
    // delivery or message is unknown, or the id has no colon. This first one is what keeps two
    // workers from sending the same delivery.
    EXPECT_EQ(claim_lan_delivery(*store_, "m:b"), std::nullopt);  // already sending
    EXPECT_EQ(claim_lan_delivery(*store_, "m:c"), std::nullopt);
    EXPECT_EQ(claim_lan_delivery(*store_, "m:zz"), std::nullopt);
    EXPECT_EQ(claim_lan_delivery(*store_, "gone:a"), std::nullopt);
    EXPECT_EQ(claim_lan_delivery(*store_, "no-colon"), std::nullopt);
    // A count that is not a number is taken as zero, so this first claim makes it 1.
    ASSERT_TRUE(claim_lan_delivery(*store_, "m:d").has_value());
    EXPECT_EQ(stored("m").at("deliveries").at(3).at("attemptCount"), 1);
}

TEST_F(StoredMessages, DeliveredAndFailedEditsWriteTheirFieldsAndDeriveTheStatus) {
    store_message(edit_message(
        "m", Json::array({edit_delivery("m:a", "sending"), edit_delivery("m:b", "sending")})));
    const Instant received = parse_rfc3339("2026-05-01T12:00:00.25Z").value();
    ASSERT_TRUE(mark_lan_delivery_delivered(*store_, "m:a", received, 1234).has_value());
    Json a = stored("m").at("deliveries").at(0);
    EXPECT_EQ(a.at("status"), "delivered");
    EXPECT_EQ(a.at("lastError"), "");
    // The helper had set a time here; a finished delivery has no next attempt, and the key stays
    // with a null value.
    EXPECT_TRUE(a.at("nextAttemptAtUtc").is_null()) << a.at("nextAttemptAtUtc");
    EXPECT_EQ(a.at("transferredBytes"), 1234);
    // The new key goes to the end; the others keep their places.
    EXPECT_EQ(a.items().begin().key(), "id");
    EXPECT_EQ(std::prev(a.end()).key(), "deliveredAtUtc");
    // The time is written with three fraction digits, so .25 becomes .250.
    EXPECT_EQ(a.at("deliveredAtUtc"), "2026-05-01T12:00:00.250Z");
    // One delivered and one still sending already makes the message "partial".
    EXPECT_EQ(stored("m").at("status"), "partial");

    // The edit reads the clock itself, so the test brackets it: the stored time must lie between
    // the clock before plus 80 and the clock after plus 80. Whole seconds are compared, which
    // leaves lost fractions out of it.
    const Instant before = now_utc();
    ASSERT_TRUE(mark_lan_delivery_failed(*store_, "m:b", "无法连接局域网设备。", 80).has_value());
    const Json b = stored("m").at("deliveries").at(1);
    EXPECT_EQ(b.at("status"), "failed");
    EXPECT_EQ(b.at("lastError"), "无法连接局域网设备。");
    const Instant next = parse_rfc3339(b.at("nextAttemptAtUtc").get<std::string>()).value();
    EXPECT_GE(next.seconds, before.seconds + 80);
    EXPECT_LE(next.seconds, now_utc().seconds + 80);
    // The status stays "partial" when the other delivery fails, since one device did get the
    // message.
    EXPECT_EQ(stored("m").at("status"), "partial");
}

// Two workers editing different deliveries of one message at once never undo each other.
TEST_F(StoredMessages, ConcurrentEditsOfOneMessageKeepEveryChange) {
    // All eight deliveries live in one row's payload. An edit that read the row before another's
    // write and saved after it would put the old state of the other delivery back.
    Json deliveries = Json::array();
    for (int i = 0; i < 8; ++i) {
        deliveries.push_back(edit_delivery("m:" + std::to_string(i), "queued"));
    }
    store_message(edit_message("m", deliveries));
    {
        // The inner block matters: the jthreads join when the vector is destroyed, so every edit
        // is finished before the row is read.
        std::vector<std::jthread> workers;
        for (int i = 0; i < 8; ++i) {
            workers.emplace_back([this, i] {
                // The results are dropped here because a lost or refused edit shows in the stored
                // status or count below.
                const std::string id = "m:" + std::to_string(i);
                (void)claim_lan_delivery(*store_, id);
                (void)mark_lan_delivery_delivered(*store_, id, now_utc(), i);
            });
        }
    }
    const Json message = stored("m");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(message.at("deliveries").at(i).at("status"), "delivered") << i;
        // The count comes from the claim and the status from the later mark, so checking both
        // shows that neither write was lost.
        EXPECT_EQ(message.at("deliveries").at(i).at("attemptCount"), 1) << i;
    }
    EXPECT_EQ(message.at("status"), "delivered");
}

TEST_F(StoredMessages, CancelMarksEveryUndeliveredDeliveryAndTheMessage) {
    store_message(
        edit_message("m", Json::array({edit_delivery("m:a", "delivered"),
                                       edit_delivery("m:b", "failed"), Json{{"id", "m:c"}}})));
    ASSERT_TRUE(cancel_stored_lan_message(*store_, "m").has_value());
    const Json message = stored("m");
    EXPECT_EQ(message.at("status"), "canceled");
    // A delivery that arrived is left exactly as it was, although the message as a whole becomes
    // canceled.
    EXPECT_EQ(message.at("deliveries").at(0), edit_delivery("m:a", "delivered"));
    const Json& b = message.at("deliveries").at(1);
    EXPECT_EQ(b.at("status"), "canceled");
    EXPECT_EQ(b.at("lastError"), "已取消");
    EXPECT_EQ(b.at("nextAttemptAtUtc"), kEditNever);
    // An entry without a status counts as undelivered. The cancel adds the three keys it writes
    // and does not fill in the others.
    EXPECT_EQ(message.at("deliveries").at(2), (Json{{"id", "m:c"},
                                                    {"status", "canceled"},
                                                    {"lastError", "已取消"},
                                                    {"nextAttemptAtUtc", kEditNever}}));
}

TEST_F(StoredMessages, CancelFailsWithTheStoreOrReaderTextAndWritesNothing) {
    const auto missing = cancel_stored_lan_message(*store_, "nothing");
    ASSERT_FALSE(missing.has_value());
    // Only the presence of a text is checked, as the wording belongs to the store here and to the
    // JSON reader below.
    EXPECT_FALSE(missing.error().empty());

    store_payload("broken", "{not json");
    const auto broken = cancel_stored_lan_message(*store_, "broken");
    ASSERT_FALSE(broken.has_value());
    EXPECT_FALSE(broken.error().empty());

    // This row is valid JSON and passes the reader, so the failure comes from the id check that
    // follows.
    store_payload("idless", R"({"status":"queued"})");
    const auto idless = cancel_stored_lan_message(*store_, "idless");
    ASSERT_FALSE(idless.has_value());
    EXPECT_EQ(idless.error(), "LAN message id missing");
    // The status is still "queued" and no key was added, so the check happens before anything is
    // written.
    EXPECT_EQ(stored("idless"), (Json{{"status", "queued"}}));
}

TEST(LanRecovery, RequeuesOnlyTheSendingDeliveriesAndDerivesTheStatus) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    Json message =
        edit_message("m", Json::array({edit_delivery("m:a", "delivered"),
                                       edit_delivery("m:b", "sending", {{"attemptCount", 3}}),
                                       edit_delivery("m:c", "failed")}));
    message["status"] = "partial";
    const Instant now = parse_rfc3339("2026-05-01T12:00:00Z").value();
    // The result tells whether anything changed; the message is edited in place.
    ASSERT_TRUE(requeue_interrupted_lan_deliveries(message, now));
    EXPECT_EQ(message.at("deliveries").at(0), edit_delivery("m:a", "delivered"));
    // The count stays at 3 because a claim counts an attempt when it starts, so the interrupted
    // one is already in it. The attempt time is set to now, which makes the delivery due at once.
    EXPECT_EQ(message.at("deliveries").at(1),
              edit_delivery("m:b", "queued",
                            {{"attemptCount", 3},
                             {"lastError", "上次发送被中断，已自动重试"},
                             {"nextAttemptAtUtc", "2026-05-01T12:00:00Z"}}));
    EXPECT_EQ(message.at("deliveries").at(2), edit_delivery("m:c", "failed"));
    EXPECT_EQ(message.at("status"), "partial");

    // Nothing is "sending" after the first pass, so a second one reports no change.
    EXPECT_FALSE(requeue_interrupted_lan_deliveries(message, now));
    // Without deliveries there is nothing to derive a status from, and "received" must survive.
    Json no_deliveries = {{"id", "x"}, {"status", "received"}};
    EXPECT_FALSE(requeue_interrupted_lan_deliveries(no_deliveries, now));
    EXPECT_EQ(no_deliveries.at("status"), "received");
}

// The character used takes three bytes in UTF-8, so keeping 2000 characters leaves 6000 bytes. A
// cut at byte 2000 would split one, since 2000 is not a multiple of 3.
TEST(LanErrorText, IsCutToItsFirstCharactersNotBytes) {
    std::string long_text;
    for (int i = 0; i < 2500; ++i) {
        long_text += "错";
    }
    const std::string cut = first_characters(long_text, 2000);
    EXPECT_EQ(cut.size(), 2000u * 3);
    EXPECT_EQ(first_characters("abc", 2000), "abc");
    // Two characters here are four bytes, one for the letter and three for the other.
    EXPECT_EQ(first_characters("a错b", 2), "a错");
}

}  // namespace
}  // namespace qm
