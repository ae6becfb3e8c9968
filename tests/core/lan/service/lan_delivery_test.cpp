// Deliveries over the wire: the outbox against a fake paired PC on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/lan/outbox/lan_cancel_flags.h"
#include "core/lan/service/lan_message_methods.h"
#include "core/lan/service/lan_outbox.h"
#include "core/lan/service/lan_sending.h"
#include "core/util/hash.h"
#include "tests/core/lan/fake_lan_peer.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::FakePeerReply;
using test::FakePeerRequest;
using ::testing::HasSubstr;

// The next-attempt time of a delivery that is never due again. Tests compare it as text, so the
// plus sign and all nine fraction digits count.
const std::string kWireNever = "+262142-12-31T23:59:59.999999999Z";

// Each test stores an outgoing message, sets what the fake peer answers and runs the delivery. It
// then checks two things: the requests the fake recorded and the message record the delivery left
// behind.
class LanDelivery : public test::LanHostFixture {
protected:
    LanDelivery() {
        LanDiscoveredPeer peer =
            test::make_paired_test_peer("peer", "Peer", now_utc(), std::string(64, 'e'));
        peer.base_url = fake_.base_url();
        // The announced and the paired fingerprint both become that of the certificate the fake
        // serves, replacing the placeholder above. With any other paired value the delivery fails
        // before its first request.
        peer.certificate_fingerprint = fake_.fingerprint();
        peer.paired_certificate_fingerprint = fake_.fingerprint();
        add_peer(peer);
    }

    Json attachment(std::string id, std::string name, std::string_view content,
                    std::string_view message = "m") {
        // Composed before id and name are moved into the JSON below. The message id is part of the
        // path, so each message has its own folder of copies.
        const fs::path path = lan_share() / "Outbox" / std::string(message) / (id + "-" + name);
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before anyone reads it.
        std::ofstream(path, std::ios::binary) << content;
        // Size and digest come from the same content as the file, so the record describes the copy
        // correctly.
        return {{"id", std::move(id)},
                {"name", std::move(name)},
                {"mimeType", "text/plain"},
                {"sizeBytes", content.size()},
                {"sha256", sha256_hex(content)},
                {"localPath", path.string()},
                {"status", "staged"}};
    }

    // `more_deliveries` follow the delivery to "peer" (id + ":peer").
    void store_outgoing(Json attachments, std::int64_t total, const std::string& id = "m",
                        Json more_deliveries = Json::array()) {
        // The delivery to "peer" is always element 0, which is the one delivery() reads.
        Json deliveries = Json::array({Json{{"id", id + ":peer"},
                                            {"targetDeviceId", "peer"},
                                            {"targetAlias", "Peer"},
                                            {"status", "queued"},
                                            {"attemptCount", 0},
                                            {"lastError", ""},
                                            {"nextAttemptAtUtc", "2026-05-01T11:00:00Z"},
                                            {"transferredBytes", 0},
                                            {"totalBytes", total}}});
        // The array was taken by value, so its elements can be moved out without touching the
        // caller's.
        for (Json& more : more_deliveries) {
            deliveries.push_back(std::move(more));
        }
        store_message(
            Json{{"id", id},
                 {"conversationId", "dm:peer"},
                 {"senderDeviceId", "self"},
                 {"senderAlias", "Desk"},
                 {"direction", "outgoing"},
                 {"targetKind", "direct"},
                 {"text", "hello"},
                 {"status", "queued"},
                 {"createdAtUtc", "2026-05-01T11:00:00Z"},
                 {"isRead", true},
                 {"attachments", std::move(attachments)},
                 {"deliveries", std::move(deliveries)}});
    }
    // Returns a copy of the record as it stands at the time of the call, so it has to be called
    // again after each change.
    Json delivery(std::string_view message = "m") {
        return stored(message).value().at("deliveries").at(0);
    }

    // Method and target of each request the fake recorded, so a whole exchange can be compared in
    // one expectation.
    std::vector<std::string> request_lines() {
        std::vector<std::string> lines;
        for (const FakePeerRequest& request : fake_.requests()) {
            lines.push_back(request.method + " " + request.target);
        }
        return lines;
    }

    // Constructed before the constructor's body runs, so its address and fingerprint are known
    // when the peer is added there.
    test::FakeLanPeer fake_;
};

FakePeerReply json_reply(int status, const Json& body) {
    return {status, dump_json_compact(body)};
}

TEST_F(LanDelivery, ATextMessageGoesInOneRequestWithTheDeviceHeaders) {
    store_outgoing(Json::array(), 0);
    fake_.respond_with([](const FakePeerRequest&) {
        return json_reply(200, {{"delivered", true}, {"receivedAtUtc", "2026-05-01T12:00:00.5Z"}});
    });
    // Runs the attempt to its end on this thread; the record can be read right after it without
    // polling.
    deliver_lan_message(lan_, "m:peer");

    // An assertion, because the next line takes the first request.
    ASSERT_EQ(request_lines(), (std::vector<std::string>{"POST /wyndlace/v1/messages/text"}));
    const FakePeerRequest sent = fake_.requests().at(0);
    EXPECT_EQ(sent.device, test::kSelfDeviceId);
    EXPECT_EQ(sent.authorization, "Bearer outbound-token");
    EXPECT_EQ(sent.content_type, "application/json; charset=utf-8");
    // The whole body is compared: fields that matter only here, such as the deliveries, the
    // direction and the read mark, must not be sent.
    EXPECT_EQ(sent.body, dump_json_compact(Json{{"id", "m"},
                                                {"senderDeviceId", test::kSelfDeviceId},
                                                {"senderAlias", "Desk"},
                                                {"targetKind", "direct"},
                                                {"text", "hello"},
                                                {"createdAtUtc", "2026-05-01T11:00:00Z"},
                                                {"attachments", Json::array()}}));
    const Json done = delivery();
    EXPECT_EQ(done.at("status"), "delivered");
    EXPECT_EQ(done.at("attemptCount"), 1);
    // The peer wrote ".5" and the record holds ".500", so its time is parsed and formatted anew
    // instead of being copied.
    EXPECT_EQ(done.at("deliveredAtUtc"), "2026-05-01T12:00:00.500Z");
    // A delivered message has no next attempt at all, which differs from the far time given to
    // deliveries that ended without success.
    EXPECT_TRUE(done.at("nextAttemptAtUtc").is_null()) << done.at("nextAttemptAtUtc");
    // With a single delivery, the status of the message follows that delivery's.
    EXPECT_EQ(stored("m")->at("status"), "delivered");
}

TEST_F(LanDelivery, APeerWithoutTheTextPathGetsPrepareAndCommit) {
    store_outgoing(Json::array(), 0);
    fake_.respond_with([](const FakePeerRequest& request) {
        // A 404 on this path is no failure. It makes the sender go on with prepare and commit
        // within the same attempt.
        if (request.target.ends_with("/text")) {
            return FakePeerReply{404, ""};
        }
        if (request.target.ends_with("/prepare")) {
            return json_reply(200, {{"alreadyCommitted", false},
                                    {"sessionId", "s"},
                                    {"requiredAttachmentIds", Json::array()}});
        }
        return json_reply(200, {{"delivered", true}, {"receivedAtUtc", "2026-05-01T12:00:00Z"}});
    });
    deliver_lan_message(lan_, "m:peer");
    // Nothing is required, so the commit follows the prepare directly. Its path carries the
    // message id, not the session id "s".
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"POST /wyndlace/v1/messages/text",
                                                         "POST /wyndlace/v1/messages/prepare",
                                                         "POST /wyndlace/v1/messages/m/commit"}));
    EXPECT_EQ(delivery().at("status"), "delivered");
}

TEST_F(LanDelivery, OnlyTheAttachmentsThePeerStillNeedsAreUploaded) {
    // "first file" has 10 bytes and "second" has 6, which makes the total of 16.
    store_outgoing(Json::array({attachment("a1", "one.txt", "first file"),
                                attachment("a2", "two.txt", "second")}),
                   16);
    fake_.respond_with([](const FakePeerRequest& request) {
        if (request.target.ends_with("/prepare")) {
            // Besides a2 the peer asks for a number and for an id the message does not have. Both
            // are passed over without failing the delivery.
            return json_reply(200, {{"alreadyCommitted", false},
                                    {"sessionId", "s"},
                                    {"requiredAttachmentIds", Json::array({"a2", 5, "zz"})}});
        }
        if (request.method == "PUT") {
            return FakePeerReply{204, ""};
        }
        // Leaves out receivedAtUtc; the delivery counts as delivered all the same.
        return json_reply(200, {{"delivered", true}});
    });
    deliver_lan_message(lan_, "m:peer");
    EXPECT_EQ(request_lines(),
              (std::vector<std::string>{"POST /wyndlace/v1/messages/prepare",
                                        "PUT /wyndlace/v1/messages/m/attachments/a2",
                                        "POST /wyndlace/v1/messages/m/commit"}));
    const FakePeerRequest upload = fake_.requests().at(1);
    // The upload's body is the bare file content, and its content type is the one recorded for the
    // attachment.
    EXPECT_EQ(upload.body, "second");
    EXPECT_EQ(upload.content_type, "text/plain");
    // Parsed strictly, so a prepare body that repeats a key would fail here.
    const Json prepared = parse_json(fake_.requests().at(0).body, DuplicateKeys::Reject).value();
    // The prepare declares both attachments, since the sender learns only from the reply which of
    // them are still needed.
    EXPECT_EQ(prepared.at("attachments").size(), 2u);
    // The path of the local copy concerns this device only and stays out of the request.
    EXPECT_FALSE(prepared.at("attachments")[0].contains("localPath"));
    const Json done = delivery();
    EXPECT_EQ(done.at("status"), "delivered");
    // The whole total, although only 6 bytes were sent now: what the peer held already counts as
    // transferred.
    EXPECT_EQ(done.at("transferredBytes"), 16);
}

// An upload reports its progress once per MiB sent and at the total, each count written into
// the delivery and announced.
TEST_F(LanDelivery, AnUploadRecordsItsProgressPerMebibyte) {
    const std::string content(3 * 1024 * 1024, 'z');
    store_outgoing(Json::array({attachment("a1", "big.bin", content)}),
                   static_cast<std::int64_t>(content.size()));
    fake_.respond_with([](const FakePeerRequest& request) {
        if (request.target.ends_with("/prepare")) {
            return json_reply(200, {{"alreadyCommitted", false},
                                    {"sessionId", "s"},
                                    {"requiredAttachmentIds", Json::array({"a1"})}});
        }
        if (request.method == "PUT") {
            return FakePeerReply{204, ""};
        }
        return json_reply(200, {{"delivered", true}});
    });
    deliver_lan_message(lan_, "m:peer");
    // Request 0 is the prepare, so request 1 is the upload.
    ASSERT_EQ(fake_.requests().at(1).body.size(), content.size());
    std::vector<std::int64_t> reported;
    for (const HostEvent& event : events()) {
        // Other events are announced during a delivery too; only those with a byte count are
        // progress.
        if (event.payload.contains("transferred")) {
            EXPECT_EQ(event.payload.at("deliveryId"), "m:peer");
            reported.push_back(event.payload.at("transferred").get<std::int64_t>());
        }
    }
    // 1 MiB is 1'048'576 bytes. The third step is also the end of the file, so 3'145'728 is
    // reported twice, once for the full MiB and once for the total.
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1048576, 2097152, 3145728, 3145728}));
    EXPECT_EQ(delivery().at("transferredBytes"), 3145728);
    EXPECT_EQ(delivery().at("status"), "delivered");
}

TEST_F(LanDelivery, AMessageThePeerHoldsAlreadyIsOnlyCommitted) {
    store_outgoing(Json::array({attachment("a1", "one.txt", "x")}), 1);
    fake_.respond_with([](const FakePeerRequest& request) {
        if (request.target.ends_with("/prepare")) {
            // The reply still lists a1 as required, but alreadyCommitted outweighs the list and
            // nothing is uploaded.
            return json_reply(200, {{"alreadyCommitted", true},
                                    {"sessionId", ""},
                                    {"requiredAttachmentIds", Json::array({"a1"})}});
        }
        // The commit is answered with an empty body, and status 200 alone is enough to count as
        // delivered.
        return FakePeerReply{200, ""};
    });
    deliver_lan_message(lan_, "m:peer");
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"POST /wyndlace/v1/messages/prepare",
                                                         "POST /wyndlace/v1/messages/m/commit"}));
    EXPECT_EQ(delivery().at("status"), "delivered");
}

TEST_F(LanDelivery, ARefusalIsRecordedWithThePeersStatusAndRetriedLater) {
    // The recorded error is worded in the language of the process, so a test that compares the
    // text has to set it.
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    store_outgoing(Json::array(), 0);
    fake_.respond_with([](const FakePeerRequest&) {
        // The peer's own words do not reach the record as they are: the text below is made from
        // the status and worded in this device's language.
        return json_reply(
            400, {{"status", 400}, {"title", "Bad Request"}, {"detail", "消息时间无效。"}});
    });
    deliver_lan_message(lan_, "m:peer");
    const Json failed = delivery();
    EXPECT_EQ(failed.at("status"), "failed");
    EXPECT_EQ(failed.at("lastError"), "The device could not accept the request (400).");
    // Any time other than never means that the delivery comes due again.
    EXPECT_NE(failed.at("nextAttemptAtUtc"), kWireNever);
}

TEST_F(LanDelivery, ACertificateOtherThanThePinnedOneFailsTheHandshake) {
    {
        // The lock is given up at the end of this block, before the delivery, which works on the
        // same state.
        auto lan = lan_.state->lock();
        lan->peers.at("peer").paired_certificate_fingerprint = std::string(64, 'a');
    }
    store_outgoing(Json::array(), 0);
    deliver_lan_message(lan_, "m:peer");
    // The fake saw no request, so neither the message nor the bearer token went out to a peer with
    // the wrong certificate.
    EXPECT_TRUE(fake_.requests().empty());
    const Json failed = delivery();
    EXPECT_EQ(failed.at("status"), "failed");
    EXPECT_FALSE(failed.at("lastError").get<std::string>().empty());
}

TEST_F(LanDelivery, ACancelDuringTheTransferTellsThePeerAndCancelsTheMessage) {
    store_outgoing(Json::array({attachment("a1", "one.txt", "content")}), 7);
    // The flag is shared with the delivery of message "m". The handler keeps its own copy of the
    // pointer and sets it from the fake's side.
    const LanCancelFlag flag = lan_.cancel_flags->flag_for("m");
    fake_.respond_with([flag](const FakePeerRequest& request) {
        if (request.target.ends_with("/prepare")) {
            return json_reply(200, {{"alreadyCommitted", false},
                                    {"sessionId", "s"},
                                    {"requiredAttachmentIds", Json::array({"a1"})}});
        }
        if (request.method == "PUT") {
            // The user cancels while the file is being sent: the commit is never made.
            flag->store(true);
            return FakePeerReply{204, ""};
        }
        return FakePeerReply{204, ""};
    });
    deliver_lan_message(lan_, "m:peer");
    // The upload itself completes. The flag is noticed after it, and the request that follows is a
    // cancel in place of the commit.
    EXPECT_EQ(request_lines(),
              (std::vector<std::string>{"POST /wyndlace/v1/messages/prepare",
                                        "PUT /wyndlace/v1/messages/m/attachments/a1",
                                        "POST /wyndlace/v1/messages/m/cancel"}));
    const Json message = stored("m").value();
    EXPECT_EQ(message.at("status"), "canceled");
    EXPECT_EQ(message.at("deliveries")[0].at("status"), "canceled");
    EXPECT_EQ(message.at("deliveries")[0].at("lastError"), "已取消");
}

// A device that hangs before the handshake holds one attempt for the handshake's bound at most,
// and only that attempt: a later delivery to the same device, reachable again at another
// address, goes out while the hung one still waits, and the hung one then ends failed.
TEST_F(LanDelivery, AHungPeerHoldsOnlyItsOwnAttemptAndThatEndsWithinTheBound) {
    // Accepts the connection but does not answer, so an attempt stays waiting in the handshake.
    test::SilentListener hung;
    lan_.state->lock()->peers.at("peer").base_url = hung.base_url();
    fake_.respond_with([](const FakePeerRequest&) {
        return json_reply(200, {{"delivered", true}});
    });
    store_outgoing(Json::array(), 0, "m1");
    const LanCancelFlag stop = std::make_shared<std::atomic<bool>>(false);
    LanOutboxService& sender = *lan_.outbox;
    // Runs the real loop on a thread of its own, because the test has to act while an attempt is
    // hanging.
    std::thread loop([this, stop] { run_lan_outbox(lan_, *receiver_, stop); });
    // Whatever fails below, the loop is stopped and joined before the test ends.
    const std::shared_ptr<void> join_loop(nullptr, [&](void*) {
        // The stop has to be set before the empty send: that send only wakes the loop, which then
        // finds the flag set and can be joined.
        stop->store(true);
        (void)sender.send("");
        loop.join();
    });
    ASSERT_TRUE(sender.send("m1:peer"));
    // The attempt claims the delivery ("sending") before it reads the peer's address: the
    // address moves only once the attempt has reached the hung device.
    ASSERT_TRUE(hung.wait_for_connection(std::chrono::seconds(60)));
    EXPECT_EQ(delivery_status("m1"), "sending");

    // The hung attempt keeps its old connection; only an attempt that starts after this line sees
    // the new address.
    lan_.state->lock()->peers.at("peer").base_url = fake_.base_url();
    store_outgoing(Json::array(), 0, "m2");
    ASSERT_TRUE(sender.send("m2:peer"));
    ASSERT_TRUE(test::poll_until([&] { return delivery_status("m2") == "delivered"; },
                                 std::chrono::seconds(60)));
    // Taken as soon as m2 has arrived and compared further down. By then m1 has failed, and its
    // status would no longer show that the two overlapped.
    const std::string hung_status = delivery_status("m1");

    // The wait here is far more generous than the check needs; what ends m1 is the bound on the
    // handshake, as the error text confirms.
    ASSERT_TRUE(test::poll_until([&] { return delivery_status("m1") == "failed"; },
                                 std::chrono::seconds(60)))
        << stored("m1")->dump();
    EXPECT_EQ(hung_status, "sending");
    EXPECT_THAT(stored("m1")->at("deliveries")[0].at("lastError").get<std::string>(),
                HasSubstr("timed out"));
    // One request in all, the one for m2: the hung attempt was not carried over to the new
    // address.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"POST /wyndlace/v1/messages/text"}));
}

// Quitting does not wait for a hung peer: the stop ends the exchange at once and records
// nothing, so the delivery is sent again after the next start.
TEST_F(LanDelivery, StoppingTheOutboxCutsAHungExchangeAndLeavesItForTheNextStart) {
    test::SilentListener hung;
    lan_.state->lock()->peers.at("peer").base_url = hung.base_url();
    store_outgoing(Json::array(), 0);
    // Takes the receiver out of the fixture, so the outbox can be started this way only once per
    // test.
    const std::shared_ptr<LanOutboxThread> outbox = start_lan_outbox(lan_, std::move(*receiver_));
    ASSERT_NE(outbox, nullptr);
    ASSERT_TRUE(lan_.outbox->send("m:peer"));
    // The exchange has begun: the attempt waits on the hung device.
    ASSERT_TRUE(hung.wait_for_connection(std::chrono::seconds(60)));
    // Called while the attempt is known to be waiting on the connection, so it has to break that
    // off and not merely stop an idle loop.
    outbox->stop();
    const Json left = delivery();
    // A recorded failure would show "failed" with an error text. Both fields are as the attempt
    // left them when it claimed the delivery.
    EXPECT_EQ(left.at("status"), "sending");
    EXPECT_EQ(left.at("lastError"), "");
}

TEST_F(LanDelivery, ADeliveredMessageLetsItsOutboxCopiesGo) {
    store_outgoing(Json::array({attachment("a1", "one.txt", "first file")}), 10);
    fake_.respond_with([](const FakePeerRequest& request) {
        if (request.target.ends_with("/prepare")) {
            // The reply names neither alreadyCommitted nor a session id. Without the first the
            // message counts as not yet held, and the upload goes ahead.
            return json_reply(200, {{"requiredAttachmentIds", Json::array({"a1"})}});
        }
        if (request.method == "PUT") {
            return FakePeerReply{204, ""};
        }
        return json_reply(200, {{"delivered", true}});
    });
    // Checked beforehand, so that its absence at the end means it was removed.
    ASSERT_TRUE(fs::exists(lan_share() / "Outbox" / "m" / "a1-one.txt"));
    deliver_lan_message(lan_, "m:peer");
    EXPECT_EQ(delivery().at("status"), "delivered");
    EXPECT_EQ(fake_.requests().at(1).body, "first file");
    // The folder of the message goes as well, not just the file in it.
    EXPECT_FALSE(fs::exists(lan_share() / "Outbox" / "m"));
}

// A failed attempt keeps the copies for its retry; a cancel ends every delivery and lets them go.
// Retried after that, the delivery fails without a request instead of going out without its file.
TEST_F(LanDelivery, CopiesStayForARetryAndGoWithACancel) {
    // The refusal this test names is the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    store_outgoing(Json::array({attachment("a1", "one.txt", "first file")}), 10);
    // Every path answers 500, so the attempt ends at the prepare and no upload is made.
    fake_.respond_with([](const FakePeerRequest&) { return json_reply(500, {{"detail", "no"}}); });
    deliver_lan_message(lan_, "m:peer");
    EXPECT_EQ(delivery().at("status"), "failed");
    EXPECT_TRUE(fs::exists(lan_share() / "Outbox" / "m" / "a1-one.txt"));

    ASSERT_TRUE(mark_lan_message_canceled(lan_, "m").has_value());
    EXPECT_FALSE(fs::exists(lan_share() / "Outbox" / "m"));

    // The retry is accepted for a canceled message; that its copy is gone comes out only when the
    // delivery runs.
    ASSERT_TRUE(retry_lan_message(lan_, Json{{"messageId", "m"}}).has_value());
    // The fake keeps the requests of the whole test, so the count is taken here and compared after
    // the attempt.
    const std::size_t requests_before = fake_.requests().size();
    deliver_lan_message(lan_, "m:peer");
    EXPECT_EQ(delivery().at("status"), "failed");
    EXPECT_EQ(delivery().at("lastError"), "待发送的文件已不存在，请重新发送。");
    // No new request, so the absent copy is noticed before the prepare and the peer hears nothing
    // of the message.
    EXPECT_EQ(fake_.requests().size(), requests_before);
}

// A peer that refuses an attachment as larger than it accepts refuses it again however often it
// is sent: that delivery fails for good (due never, as a canceled one) and, once no delivery of
// the message can run again, the copies go. Every other refusal is tried again and keeps them.
TEST_F(LanDelivery, OnlyARefusalForSizeAtPrepareFailsForGood) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    struct Case {
        int status;
        std::string detail;
        std::string error;
        bool final;
    };
    // The first row differs from the second only in its words and from the third only in its
    // status, so it takes both together, 400 and the size refusal, to end a delivery.
    const Case cases[] = {
        {400, "附件超过本机接收上限。", "An attachment is larger than the device accepts (400).",
         true},
        {400, "消息时间无效。", "The device could not accept the request (400).", false},
        // Only the receiver's answer to the request decides, not its words alone.
        {500, "附件超过本机接收上限。", "An attachment is larger than the device accepts (500).",
         false},
        {413, "请求正文过大。", "The content is larger than the device accepts (413).", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case has a message and a folder of its own, m1 to m4, so what one leaves behind
        // cannot affect the next.
        const std::string id = "m" + std::to_string(++index);
        store_outgoing(Json::array({attachment("a1", "one.txt", "first file", id)}), 10, id);
        // The handler refers to the current row, which outlives the delivery made in this round;
        // the next round replaces it.
        fake_.respond_with([&c](const FakePeerRequest&) {
            return json_reply(c.status, {{"status", c.status}, {"detail", c.detail}});
        });
        deliver_lan_message(lan_, id + ":peer");
        const Json failed = delivery(id);
        EXPECT_EQ(failed.at("status"), "failed") << c.detail;
        EXPECT_EQ(failed.at("lastError"), c.error);
        // Compares two truth values, so a retryable failure marked as never due fails the test
        // just as the reverse does.
        EXPECT_EQ(failed.at("nextAttemptAtUtc") == kWireNever, c.final) << failed;
        EXPECT_EQ(stored(id)->at("status"), "failed");
        EXPECT_EQ(fs::exists(lan_share() / "Outbox" / id / "a1-one.txt"), !c.final) << c.detail;
        // Only the one prepare went out.
        EXPECT_EQ(request_lines().back(), "POST /wyndlace/v1/messages/prepare");
    }
}

// The copies of a message refused for size by one device stay while another delivery of it may
// still run, and go once every delivery has ended. The user's retry then finds them gone.
TEST_F(LanDelivery, ASizeRefusalLetsTheCopiesGoOnceNoOtherDeliveryCanRun) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    // A second delivery of the same message. Only its status and next time vary, since they decide
    // whether it can still run; the id is replaced for each case.
    const auto other = [](std::string status, std::string next) {
        return Json{{"id", "other"},       {"targetDeviceId", "other"},
                    {"targetAlias", "Other"}, {"status", std::move(status)},
                    {"attemptCount", 1},      {"lastError", ""},
                    {"nextAttemptAtUtc", std::move(next)}, {"transferredBytes", 0},
                    {"totalBytes", 10}};
    };
    struct Case {
        Json other;
        bool kept;
    };
    // Queued and sending deliveries keep the copies whatever their time, and delivered or canceled
    // ones let them go. For a failed one the time decides: a real date means a retry, never means
    // it has ended.
    const Case cases[] = {
        {other("queued", "2026-05-01T11:00:00Z"), true},
        {other("failed", "2026-05-01T11:00:05Z"), true},
        {other("sending", "2026-05-01T11:00:00Z"), true},
        {other("delivered", "2026-05-01T11:00:00Z"), false},
        {other("canceled", kWireNever), false},
        {other("failed", kWireNever), false},
    };
    fake_.respond_with([](const FakePeerRequest&) {
        return json_reply(400, {{"status", 400}, {"detail", "附件超过本机接收上限。"}});
    });
    // Declared outside the loop because the retry at the end needs the id of the last case, m6.
    std::string id;
    int index = 0;
    for (const Case& c : cases) {
        id = "m" + std::to_string(++index);
        Json more = c.other;
        more["id"] = id + ":other";
        store_outgoing(Json::array({attachment("a1", "one.txt", "first file", id)}), 10, id,
                       Json::array({std::move(more)}));
        // Runs the delivery to "peer" alone; the other one stays as it was stored, which is what
        // the decision about the copies has to look at.
        deliver_lan_message(lan_, id + ":peer");
        EXPECT_EQ(delivery(id).at("nextAttemptAtUtc"), kWireNever);
        EXPECT_EQ(fs::exists(lan_share() / "Outbox" / id / "a1-one.txt"), c.kept) << c.other;
    }

    // The last message's copies are gone: its retry fails without a request.
    ASSERT_TRUE(retry_lan_message(lan_, Json{{"messageId", id}}).has_value());
    const std::size_t requests_before = fake_.requests().size();
    deliver_lan_message(lan_, id + ":peer");
    EXPECT_EQ(delivery(id).at("status"), "failed");
    EXPECT_EQ(delivery(id).at("lastError"), "The files to send are gone; send them again.");
    EXPECT_EQ(fake_.requests().size(), requests_before);
}

}  // namespace
}  // namespace qm
