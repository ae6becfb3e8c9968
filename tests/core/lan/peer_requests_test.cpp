/*
 * Checks the steps a peer's request goes through before files are received: authenticating the
 * caller, preparing a receive session and cancelling it. Each test runs against a real message
 * store and a LanState with one paired device, both behind locks as the request functions expect.
 * Preparing consults the store first, then opens a session and its folder, and cancelling removes
 * both.
 */
#include "core/lan/peers/peer_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/lan/identity/lan_identity.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/sqlite_statement.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

class PeerRequests : public test::StoreFixture {
protected:
    void SetUp() override {
        store_ = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        lan_ = std::make_shared<Guarded<LanState>>(test::make_test_lan_state(lan_share()));
        // Only the hash of "tok-1" is stored, so requests must present the plain token to match
        // it.
        auto peer =
            test::make_paired_test_peer("peer-1", "Laptop", now_utc(), lan_sha256_hex("tok-1"));
        lan_->lock()->peers.insert_or_assign("peer-1", peer);
    }

    std::filesystem::path lan_share() const { return folder() / "LanShare"; }

    // The declared size and hash belong to the four bytes "data", so an upload of that text fits
    // the request. The sender is a parameter so that a test can make it differ from the calling
    // device.
    Json prepare_body(std::string_view id, std::string_view sender = "peer-1") const {
        Json attachment = Json::object();
        attachment["id"] = "a1";
        attachment["name"] = "a.txt";
        attachment["sizeBytes"] = 4;
        attachment["sha256"] = lan_sha256_hex("data");
        Json request = Json::object();
        request["id"] = std::string(id);
        request["senderDeviceId"] = std::string(sender);
        request["createdAtUtc"] = format_rfc3339_utc(now_utc());
        request["attachments"] = Json::array({attachment});
        return request;
    }

    // The lock on the LAN state ends with this statement. Callers then lock the session store
    // separately and never hold both through this helper.
    SharedReceiveSessionStore sessions() { return lan_->lock()->receive_sessions; }

    std::shared_ptr<Guarded<StoreConnection>> store_;
    SharedLanState lan_;
};

// The checks run in order: a device id must be present and not empty, the device must be paired,
// and then the token must match. On success the caller gets the device id back.
TEST_F(PeerRequests, AuthenticationNeedsTheDeviceHeaderThenAPairedToken) {
    EXPECT_EQ(authenticate_peer_request(*lan_, std::nullopt, "Bearer tok-1").error(),
              "缺少设备身份。");
    EXPECT_EQ(authenticate_peer_request(*lan_, "", "Bearer tok-1").error(), "缺少设备身份。");
    EXPECT_EQ(authenticate_peer_request(*lan_, "peer-2", "Bearer tok-1").error(), "设备尚未配对。");
    EXPECT_EQ(authenticate_peer_request(*lan_, "peer-1", std::nullopt).error(), "设备令牌无效。");
    EXPECT_EQ(authenticate_peer_request(*lan_, "peer-1", "BEARER tok-1").error(), "设备令牌无效。");
    // The device id is used as given, not trimmed.
    EXPECT_EQ(authenticate_peer_request(*lan_, " peer-1", "Bearer tok-1").error(),
              "设备尚未配对。");
    const auto accepted = authenticate_peer_request(*lan_, "peer-1", "bearer  tok-1 ");
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(*accepted, "peer-1");
}

TEST_F(PeerRequests, PrepareOpensASessionWithTheConfiguredLimit) {
    const auto reply = prepare_lan_receive(*store_, *lan_, "peer-1", prepare_body("msg-1"));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ((*reply)["alreadyCommitted"], false);
    EXPECT_EQ(dump_json_compact((*reply)["requiredAttachmentIds"]), R"(["a1"])");
    EXPECT_TRUE(std::filesystem::is_directory(lan_share() / "Temp" / "peer-1" / "msg-1"));

    // Lowered below the attachment's 4 bytes after one session was already opened, so the limit
    // must be read anew for each request.
    lan_->lock()->settings.max_incoming_file_size_bytes = 3;
    EXPECT_EQ(prepare_lan_receive(*store_, *lan_, "peer-1", prepare_body("msg-2")).error(),
              "附件超过本机接收上限。");
}

// A message that is already stored needs no transfer, so the reply asks for no attachments and no
// session is opened. That holds even though the body names a different sender than the calling
// device.
TEST_F(PeerRequests, PrepareOfAStoredMessageAnswersCommitted) {
    ASSERT_TRUE(insert_lan_message_row(*store_->lock(), "msg-9", "all", "{}"));
    const auto reply =
        prepare_lan_receive(*store_, *lan_, "peer-1", prepare_body("msg-9", "someone-else"));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"alreadyCommitted":true,"sessionId":"","requiredAttachmentIds":[]})");
    EXPECT_TRUE(sessions()->lock()->sessions.empty());
}

TEST_F(PeerRequests, PrepareReportsUnreadableBodiesAndStoreFailures) {
    EXPECT_FALSE(prepare_lan_receive(*store_, *lan_, "peer-1", Json::array()).has_value());

    // With its table gone the lookup fails. That must come back as an error and not be read as
    // "not stored yet", which would open a session.
    ASSERT_TRUE(execute_sql_batch(store_->lock()->db.get(), "DROP TABLE lan_message;").has_value());
    const auto failed = prepare_lan_receive(*store_, *lan_, "peer-1", prepare_body("msg-1"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("sqlite: ")) << failed.error();
    EXPECT_TRUE(sessions()->lock()->sessions.empty());
}

TEST_F(PeerRequests, CancelDropsTheSessionOfTheCallingDeviceOnly) {
    ASSERT_TRUE(prepare_lan_receive(*store_, *lan_, "peer-1", prepare_body("msg-1")).has_value());
    {
        // The inner block releases this lock before the cancel calls below, which work on the same
        // session store.
        auto open = sessions()->lock();
        ASSERT_TRUE(store_received_attachment(*open, "peer-1", "msg-1", "a1", "data", 4));
    }
    // Neither call matches a session, one by device and the other by message id. Sessions are
    // keyed by both, as "peer-1:msg-1", so one device cannot end another's transfer.
    cancel_lan_receive(*lan_, "peer-2", "msg-1");
    cancel_lan_receive(*lan_, "peer-1", "unknown");
    EXPECT_TRUE(sessions()->lock()->sessions.contains("peer-1:msg-1"));

    cancel_lan_receive(*lan_, "peer-1", "msg-1");
    EXPECT_TRUE(sessions()->lock()->sessions.empty());
    EXPECT_FALSE(std::filesystem::exists(lan_share() / "Temp" / "peer-1" / "msg-1"));
    // Locked only now, since the checks above take the same lock and this one is held to the end
    // of the test.
    auto open = sessions()->lock();
    EXPECT_EQ(store_received_attachment(*open, "peer-1", "msg-1", "a1", "data", 4).error(),
              "接收会话不存在或已过期。请重新准备消息。");
}

}  // namespace
}  // namespace qm
