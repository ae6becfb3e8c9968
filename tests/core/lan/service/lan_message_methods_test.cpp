/*
 * Checks the actions on stored LAN messages: retry, cancel, marking a conversation read, and
 * finding the file of an attachment. Retry and cancel rewrite the stored message and its
 * deliveries, set or lower the cancel flag shared with the sending side, and announce the change;
 * retry also wakes the outbox. Marking read rewrites messages silently, and the attachment lookup
 * changes nothing. The tests therefore look at the store, the events, the flags and the queue, not
 * just at the returned value.
 */
#include "core/lan/service/lan_message_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/lan/outbox/lan_cancel_flags.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/time.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Three attempts and a fixed next attempt are preset so a retry shows what it resets and what it
// keeps.
Json delivery(std::string id, std::string status, std::string last_error) {
    return Json{{"id", std::move(id)},
                {"targetDeviceId", "p"},
                {"status", std::move(status)},
                {"attemptCount", 3},
                {"lastError", std::move(last_error)},
                {"nextAttemptAtUtc", "2030-01-01T00:00:00Z"}};
}

Json outgoing_message(std::string id, Json deliveries) {
    return Json{{"id", std::move(id)},     {"conversationId", "all"},
                {"direction", "outgoing"}, {"text", "hello"},
                {"status", "failed"},      {"deliveries", std::move(deliveries)}};
}

// The nested "extra" belongs to no rule of the code under test. It shows whether a rewrite keeps
// fields it does not know.
Json message_in(std::string id, std::string conversation, std::string direction, bool read) {
    return Json{{"id", std::move(id)},
                {"conversationId", std::move(conversation)},
                {"direction", std::move(direction)},
                {"isRead", read},
                {"extra", Json{{"kept", 1}}}};
}

class LanMessageMethods : public test::LanHostFixture {
protected:
    // Returns an empty text when the call succeeded, so the test fails on the comparison instead
    // of reading an error that is not there.
    std::string error_of(const OperationResult<Json>& result) {
        EXPECT_FALSE(result.has_value());
        return result ? std::string() : result.error().message;
    }
};

TEST_F(LanMessageMethods, RetryRequeuesWhatIsNotDeliveredAndWakesTheOutbox) {
    // One delivery for each case: delivered, failed, canceled, and one with neither status nor
    // attempt time. All but the delivered one must be queued again.
    store_message(outgoing_message(
        "m", Json::array({delivery("m:a", "delivered", ""), delivery("m:b", "failed", "refused"),
                          delivery("m:c", "canceled", "已取消"),
                          Json{{"id", "m:d"}, {"lastError", "x"}}})));
    // The flag is raised as if the message had been canceled before. If retry left it up, the new
    // attempt would be stopped at once. The handle is shared, so the change is visible through it
    // later.
    const LanCancelFlag flag = lan_.cancel_flags->flag_for("m");
    flag->store(true);
    const Instant before = now_utc();

    const auto retried = retry_lan_message(lan_, Json{{"messageId", "m"}});
    ASSERT_TRUE(retried.has_value()) << retried.error().message;
    EXPECT_EQ(*retried, (Json{{"ok", true}}));

    const Json message = stored("m").value();
    EXPECT_EQ(message.at("status"), "queued");
    EXPECT_EQ(message.at("text"), "hello");
    const Json& deliveries = message.at("deliveries");
    // Compared as a whole: a delivery that has arrived must not be sent twice, so not even its
    // attempt time may move.
    EXPECT_EQ(deliveries[0], delivery("m:a", "delivered", ""));
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(deliveries[i].at("status"), "queued") << i;
        EXPECT_EQ(deliveries[i].at("lastError"), "") << i;
        // The next attempt must be due now, between the start of the test and this moment, instead
        // of at the preset date. Seconds are compared, so fractions play no part.
        const auto due = parse_rfc3339(deliveries[i].at("nextAttemptAtUtc").get<std::string>());
        ASSERT_TRUE(due.has_value()) << i;
        EXPECT_GE(due->seconds, before.seconds) << i;
        EXPECT_LE(due->seconds, now_utc().seconds) << i;
    }
    // The attempt count goes on from 3; a retry by the user does not start it afresh.
    EXPECT_EQ(deliveries[1].at("attemptCount"), 3);
    EXPECT_FALSE(flag->load());
    EXPECT_EQ(events(), (std::vector<HostEvent>{{"lan.share.changed", Json{{"messageId", "m"}}}}));
    EXPECT_EQ(queued_ids(), (std::vector<std::string>{""}));
}

// An empty messageId is passed over in favour of itemId. A message without deliveries gets its
// status changed and no "deliveries" key added.
TEST_F(LanMessageMethods, RetryTakesTheItemIdAndSetsTheStatusWithoutDeliveries) {
    store_message(Json{{"id", "bare"}, {"status", "failed"}});
    ASSERT_TRUE(retry_lan_message(lan_, Json{{"messageId", ""}, {"itemId", "bare"}}).has_value());
    EXPECT_EQ(stored("bare").value(), (Json{{"id", "bare"}, {"status", "queued"}}));
    EXPECT_EQ(events().size(), 1U);
}

// Covers a missing id, an id that is not a string, an unknown message, an unreadable payload and
// one of the wrong shape. The final checks hold for all of them together.
TEST_F(LanMessageMethods, RetryFailuresChangeAndAnnounceNothing) {
    EXPECT_EQ(error_of(retry_lan_message(lan_, Json::object())), "messageId is required.");
    EXPECT_EQ(error_of(retry_lan_message(lan_, Json{{"messageId", 4}})), "messageId is required.");
    // A message that is not stored is said in the user's words, not the store's.
    EXPECT_EQ(error_of(retry_lan_message(lan_, Json{{"messageId", "nothing"}})),
              "The message no longer exists.");
    store_payload("broken", "all", "{not json");
    EXPECT_TRUE(error_of(retry_lan_message(lan_, Json{{"id", "broken"}})).starts_with("json: "));
    // Valid JSON but an array, so it passes parsing and fails at the lookup of the id. The payload
    // must come out unchanged.
    store_payload("list", "all", "[1,2]");
    EXPECT_EQ(error_of(retry_lan_message(lan_, Json{{"id", "list"}})), "LAN message id missing");
    EXPECT_EQ(stored("list").value(), Json::array({1, 2}));
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(queued_ids().empty());
}

// Cancel touches what is still open: the delivered part stays delivered, while the one being sent
// becomes canceled with a reason.
TEST_F(LanMessageMethods, CancelRaisesTheFlagAndMarksTheMessage) {
    store_message(outgoing_message(
        "m", Json::array({delivery("m:a", "delivered", ""), delivery("m:b", "sending", "")})));
    // Taken before the cancel, as a running send would hold it. Cancel has to raise this same flag
    // and not a new one.
    const LanCancelFlag flag = lan_.cancel_flags->flag_for("m");

    // A conversation id is not accepted in place of a message id, although "endId" is.
    EXPECT_EQ(error_of(cancel_lan_message(lan_, Json{{"conversationId", "m"}})),
              "messageId is required.");
    ASSERT_TRUE(cancel_lan_message(lan_, Json{{"endId", "m"}}).has_value());
    EXPECT_TRUE(flag->load());
    const Json message = stored("m").value();
    EXPECT_EQ(message.at("status"), "canceled");
    EXPECT_EQ(message.at("deliveries")[0].at("status"), "delivered");
    EXPECT_EQ(message.at("deliveries")[1].at("status"), "canceled");
    EXPECT_EQ(message.at("deliveries")[1].at("lastError"), "已取消");
    EXPECT_EQ(events(), (std::vector<HostEvent>{{"lan.share.changed", Json{{"messageId", "m"}}}}));

    // A retry afterwards lowers the flag again, so the new attempt is not stopped.
    ASSERT_TRUE(retry_lan_message(lan_, Json{{"messageId", "m"}}).has_value());
    EXPECT_FALSE(flag->load());
    EXPECT_EQ(stored("m").value().at("deliveries")[1].at("status"), "queued");

    EXPECT_EQ(error_of(cancel_lan_message(lan_, Json{{"messageId", "nothing"}})),
              "The message no longer exists.");
}

// Of six rows in two conversations, in1 alone may change. The others are already read, outgoing,
// in another conversation, unreadable, or without an id to write back to.
TEST_F(LanMessageMethods, ReadMarkingTouchesOnlyIncomingMessagesOfTheConversation) {
    store_message(message_in("in1", "dm:p", "incoming", false));
    store_message(message_in("in2", "dm:p", "incoming", true));
    store_message(message_in("out", "dm:p", "outgoing", false));
    store_message(message_in("other", "dm:q", "incoming", false));
    store_payload("broken", "dm:p", "{not json");
    store_payload("noid", "dm:p", R"({"direction":"incoming","isRead":false})");

    const auto read = mark_lan_conversation_read(lan_, Json{{"conversationId", "dm:p"}});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (Json{{"ok", true}}));
    // Equal to the stored original except for isRead, so "extra" must have survived the rewrite.
    Json expected = message_in("in1", "dm:p", "incoming", true);
    EXPECT_EQ(stored("in1").value(), expected);
    EXPECT_EQ(stored("in2").value().at("isRead"), true);
    EXPECT_EQ(stored("out").value(), message_in("out", "dm:p", "outgoing", false));
    EXPECT_EQ(stored("other").value().at("isRead"), false);
    EXPECT_EQ(stored("noid").value().at("isRead"), false);
    // Marking as read is not announced, even though a message was changed.
    EXPECT_TRUE(events().empty());

    // A conversation without messages is a success, not an error; just a missing conversation id
    // is refused.
    EXPECT_EQ(mark_lan_conversation_read(lan_, Json{{"id", "empty"}}).value(),
              (Json{{"ok", true}}));
    EXPECT_EQ(error_of(mark_lan_conversation_read(lan_, Json{{"messageId", "dm:p"}})),
              "conversationId is required.");
}

TEST_F(LanMessageMethods, ReadMarkingGoesOnPastAFailedWrite) {
    store_message(message_in("a", "dm:p", "incoming", false));
    store_message(message_in("b", "dm:p", "incoming", false));
    {
        // Writes of "a" fail; every other write goes through.
        auto store = host_.store->lock();
        // The trigger makes SQLite abort each update of row "a", while "b" stays writable. The
        // surrounding block gives up the store lock before the call below, which needs the store
        // as well.
        ASSERT_TRUE(execute_store_statement_no_params(
                        *store,
                        "CREATE TRIGGER refuse_a BEFORE UPDATE ON lan_message WHEN OLD.id='a' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .has_value());
    }
    // Row "a" was stored first. Its failed write neither ends the loop before "b" nor turns the
    // answer into an error, so the reply does not prove that every message was marked.
    EXPECT_EQ(mark_lan_conversation_read(lan_, Json{{"conversationId", "dm:p"}}).value(),
              (Json{{"ok", true}}));
    EXPECT_EQ(stored("a").value().at("isRead"), false);
    EXPECT_EQ(stored("b").value().at("isRead"), true);
}

class LanAttachmentLookup : public test::LanHostFixture {
protected:
    // Creates a real file, since the lookup by attachment id also checks that the file exists.
    fs::path write_file(std::string_view name) {
        const fs::path path = folder_ / "files" / std::string(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "content";
        return path;
    }
    // The messages carry no conversation id, because the lookup goes by attachment id across all
    // messages.
    void store_attachments(std::string id, Json attachments) {
        store_message(Json{{"id", std::move(id)}, {"attachments", std::move(attachments)}});
    }
    std::string resolve_error(const Json& params) {
        const auto resolved = resolve_lan_attachment_path(lan_, params);
        EXPECT_FALSE(resolved.has_value()) << params;
        return resolved ? std::string() : resolved.error().message;
    }
};

// A given path is returned even though no such file exists; the check for existence belongs to the
// lookup by id. An empty path counts as none, and a messageId does not replace the attachmentId.
TEST_F(LanAttachmentLookup, APathIsTakenAsSentWithoutConsultingMessages) {
    EXPECT_EQ(resolve_lan_attachment_path(lan_, Json{{"path", "/no/such file"}}).value(),
              "/no/such file");
    EXPECT_EQ(resolve_error(Json{{"path", ""}}), "attachmentId is required.");
    EXPECT_EQ(resolve_error(Json{{"messageId", "m"}}), "attachmentId is required.");
    EXPECT_EQ(resolve_error(Json()), "attachmentId is required.");
}

TEST_F(LanAttachmentLookup, TheFirstAttachmentWithALocalPathInStoreOrderDecides) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const fs::path first = write_file("first.txt");
    const fs::path second = write_file("second.txt");
    store_payload("broken", "all", "{not json");
    // Neither entry has a usable path: x has none and the one of y is a number. So the search for
    // y goes on to m2, whose file wins over the one in m3.
    store_attachments("m1", Json::array({Json{{"id", "x"}}, Json{{"id", "y"}, {"localPath", 5}}}));
    store_attachments("m2", Json::array({Json{{"id", "y"}, {"localPath", first.string()}}}));
    store_attachments("m3", Json::array({Json{{"id", "y"}, {"localPath", second.string()}},
                                         Json{{"id", "gone"}, {"localPath", "/no/such/file"}}}));
    store_attachments("m4", Json::array({Json{{"id", "gone"}, {"localPath", first.string()}}}));

    EXPECT_EQ(resolve_lan_attachment_path(lan_, Json{{"attachmentId", "y"}}).value(),
              first.string());
    // The first match decides even when a later one would exist.
    EXPECT_EQ(resolve_error(Json{{"attachmentId", "gone"}}), "附件文件不存在。");
    // An attachment that is stored without a path gets the same answer as an id that was never
    // stored.
    EXPECT_EQ(resolve_error(Json{{"attachmentId", "x"}}), "附件记录不存在。");
    EXPECT_EQ(resolve_error(Json{{"attachmentId", "unknown"}}), "附件记录不存在。");
}

}  // namespace
}  // namespace qm
