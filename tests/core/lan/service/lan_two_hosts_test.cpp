// Two PCs of this program: the sender's outbox delivers over TLS to a receiver whose requests
// reach its own peer handlers (prepare, uploads, commit, the text path), so both halves of the
// protocol are checked against each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/lan/peers/peer_requests.h"
#include "core/lan/service/lan_incoming.h"
#include "core/lan/service/lan_outbox.h"
#include "core/lan/service/lan_sending.h"
#include "tests/core/lan/fake_lan_peer.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::FakePeerReply;
using test::FakePeerRequest;

// Turns a handler's outcome into the reply the sender sees: its Json with 200, or 400 with the
// error text as detail. Every refusal by a handler therefore reaches the sender as the same
// status, and the text tells them apart.
FakePeerReply answer_json(const Expected<Json, std::string>& outcome) {
    if (!outcome) {
        return {400, dump_json_compact(Json{{"status", 400}, {"detail", outcome.error()}})};
    }
    return {200, dump_json_compact(*outcome)};
}

// What the receiver's LAN listener would do with each request, after authentication.
FakePeerReply route_to(const HostCore& receiver, const FakePeerRequest& request) {
    const std::string prefix = "/wyndlace/v1/messages/";
    const std::string& sender = request.device;
    // These two targets have no message id in their path. They are matched first because the code
    // below takes whatever follows the prefix as a message id and an action.
    if (request.target == prefix + "text" || request.target == prefix + "prepare") {
        // A body that names a member twice is refused like one that does not parse, with 400 and
        // no detail.
        auto body = parse_json(request.body, DuplicateKeys::Reject);
        if (!body) {
            return {400, ""};
        }
        if (request.target.ends_with("text")) {
            return answer_json(handle_peer_text_message(*receiver.services->lan, sender, *body));
        }
        return answer_json(prepare_lan_receive(*receiver.store, *receiver.services->lan->state, sender, *body));
    }
    // For a target ending in "m1/attachments/a1" after the prefix, the message id is "m1", the
    // tail is "attachments/a1" and the upload handler gets "a1". A target shorter than the prefix
    // would make substr throw.
    const std::string rest = request.target.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    const std::string message_id = rest.substr(0, slash);
    const std::string tail = rest.substr(slash + 1);
    if (request.method == "PUT" && tail.starts_with("attachments/")) {
        auto stored = handle_peer_attachment_upload(*receiver.services->lan, sender, message_id,
                                                    tail.substr(std::string("attachments/").size()),
                                                    request.body, request.body.size());
        // A stored upload has nothing to return, so it is answered with 204 and no body; a refused
        // one is wrapped as an error to get the same 400 form as the other handlers.
        return stored ? FakePeerReply{204, ""} : answer_json(std::unexpected(stored.error()));
    }
    if (tail == "commit") {
        return answer_json(handle_peer_commit(*receiver.services->lan, sender, message_id));
    }
    if (tail == "cancel") {
        // Answered with 204 whatever the cancel found, since its result is not looked at.
        cancel_lan_receive(*receiver.services->lan->state, sender, message_id);
        return {204, ""};
    }
    return {404, ""};
}

class LanTwoHosts : public test::LanHostFixture {
protected:
    LanTwoHosts()
        : receiver_host_(test::make_lan_test_host(make_data_layout(folder_ / "peer"), "peer")) {
        // The handler runs for each request the fake receives and passes it to the second host, so
        // the replies come from the real receiving code and not from prepared answers.
        fake_.respond_with(
            [this](const FakePeerRequest& request) { return route_to(receiver_host_, request); });
        LanDiscoveredPeer peer =
            test::make_paired_test_peer("peer", "Peer PC", now_utc(), std::string(64, 'e'));
        peer.base_url = fake_.base_url();
        // The certificate seen now and the one stored at pairing are both set to the fake's own,
        // so they agree with each other and with what the sender meets over TLS.
        peer.certificate_fingerprint = fake_.fingerprint();
        peer.paired_certificate_fingerprint = fake_.fingerprint();
        add_peer(peer);
    }

    // Reads the receiver's store, in contrast to stored(), which the tests use for the sender's
    // side. Returns nothing if the message did not arrive; a payload that is not valid Json
    // throws.
    std::optional<Json> received(std::string_view id) {
        auto connection = receiver_host_.store->lock();
        auto payload = select_lan_message_payload(*connection, id);
        if (!payload) {
            return std::nullopt;
        }
        return parse_json(*payload, DuplicateKeys::KeepLast).value();
    }

    // Keep this order: members are destroyed in reverse, so the fake goes before the host that its
    // handler uses.
    HostCore receiver_host_;
    test::FakeLanPeer fake_;
};

TEST_F(LanTwoHosts, ATextReachesTheOtherPcInOneRequest) {
    const auto sent =
        send_lan_message(lan_, Json{{"text", "hello"}, {"conversationId", "dm:peer"}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    const std::string id = sent->at("id").get<std::string>();
    // A delivery is named by the message id and the device id with a colon between them. The call
    // returns when the attempt is over, so the stored outcome can be read at once.
    deliver_lan_message(lan_, id + ":peer");

    const Json delivery = stored(id).value().at("deliveries").at(0);
    ASSERT_EQ(delivery.at("status"), "delivered") << delivery.dump();
    const Json incoming = received(id).value();
    // The conversation is named from each side's own view: what the sender keeps as "dm:peer" is
    // filed by the receiver under the sender's id.
    EXPECT_EQ(incoming.at("conversationId"), "dm:" + std::string(test::kSelfDeviceId));
    EXPECT_EQ(incoming.at("senderAlias"), "Desk");
    EXPECT_EQ(incoming.at("text"), "hello");
    EXPECT_EQ(incoming.at("targetKind"), "direct");
    EXPECT_EQ(incoming.at("createdAtUtc"), sent->at("createdAtUtc"));
    // The sender's delivery time equals the receiver's time of receipt, so it is taken from the
    // answer and not from the sender's clock.
    EXPECT_EQ(delivery.at("deliveredAtUtc"), incoming.at("receivedAtUtc"));
    EXPECT_EQ(fake_.requests().size(), 1u);
}

TEST_F(LanTwoHosts, FilesArePreparedUploadedCheckedAndCommitted) {
    const fs::path source = folder_ / "report.txt";
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the send below reads the file.
    std::ofstream(source, std::ios::binary) << "the quarterly numbers";
    const auto sent = send_lan_message(lan_, Json{{"text", "see attached"}, {"filePaths", Json::array({source.string()})}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    const std::string id = sent->at("id").get<std::string>();
    deliver_lan_message(lan_, id + ":peer");

    const Json delivery = stored(id).value().at("deliveries").at(0);
    ASSERT_EQ(delivery.at("status"), "delivered") << delivery.dump();
    // The text "the quarterly numbers" is 21 bytes long.
    EXPECT_EQ(delivery.at("transferredBytes"), 21);
    const Json incoming = received(id).value();
    // No conversationId was sent, and the message went to the conversation "all".
    EXPECT_EQ(incoming.at("conversationId"), "all");
    const Json& attachment = incoming.at("attachments").at(0);
    EXPECT_EQ(attachment.at("name"), "report.txt");
    EXPECT_EQ(attachment.at("sha256"), sent->at("attachments")[0].at("sha256"));
    std::ifstream saved(attachment.at("localPath").get<std::string>(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "the quarterly numbers");

    // The delivered delivery is final: its id woken again sends nothing.
    const std::size_t requests = fake_.requests().size();
    deliver_lan_message(lan_, id + ":peer");
    EXPECT_EQ(fake_.requests().size(), requests);
    // The repeated call is not counted as an attempt either.
    EXPECT_EQ(stored(id).value().at("deliveries").at(0).at("attemptCount"), 1);
}

TEST_F(LanTwoHosts, AStagedFileChangedAfterSendingIsRefusedByItsDigest) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const fs::path source = folder_ / "notes.txt";
    std::ofstream(source, std::ios::binary) << "original";
    const auto sent = send_lan_message(lan_, Json{{"filePaths", Json::array({source.string()})}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    const std::string id = sent->at("id").get<std::string>();
    // Overwrites the staged copy, not the source file. "tampered" has 8 bytes like "original", so
    // the size still agrees and the digest is what gives the change away.
    std::ofstream(sent->at("attachments")[0].at("localPath").get<std::string>(), std::ios::binary)
        << "tampered";
    deliver_lan_message(lan_, id + ":peer");
    const Json delivery = stored(id).value().at("deliveries").at(0);
    EXPECT_EQ(delivery.at("status"), "failed");
    EXPECT_NE(delivery.at("lastError")
                  .get<std::string>()
                  .find("对方设备收到的附件与其 SHA-256 不符（400）。"),
              std::string::npos)
        << delivery.at("lastError");
    EXPECT_FALSE(received(id).has_value());
}

// A file over the receiver's limit, sent to a device that announced no limit, is refused by
// the receiver at prepare and fails for good: no next attempt, and its copy goes.
TEST_F(LanTwoHosts, AFileOverTheReceiversLimitFailsForGoodAndItsCopyGoes) {
    // Both hosts run in this process, so the one language set here covers the receiver's texts as
    // well as the sender's.
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    // Set on the receiver alone, after the fixture has described the peer to the sender. The file
    // below has 9 bytes, one more than allowed, and the send itself still succeeds.
    receiver_host_.services->lan->state->lock()->settings.max_incoming_file_size_bytes = 8;
    const fs::path source = folder_ / "large.bin";
    std::ofstream(source, std::ios::binary) << "nine byte";
    const auto sent = send_lan_message(lan_, Json{{"filePaths", Json::array({source.string()})}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    const std::string id = sent->at("id").get<std::string>();
    const fs::path staged(sent->at("attachments")[0].at("localPath").get<std::string>());
    // Makes sure the copy was there, so that its absence after the delivery means the failure
    // removed it.
    ASSERT_TRUE(fs::exists(staged));
    deliver_lan_message(lan_, id + ":peer");

    const Json delivery = stored(id).value().at("deliveries").at(0);
    EXPECT_EQ(delivery.at("status"), "failed");
    EXPECT_EQ(delivery.at("lastError"), "An attachment is larger than the device accepts (400).");
    // A time this far ahead stands for no further attempt.
    EXPECT_EQ(delivery.at("nextAttemptAtUtc"), "+262142-12-31T23:59:59.999999999Z");
    // Checks the folder around the copy, so an empty folder left behind would fail too.
    EXPECT_FALSE(fs::exists(staged.parent_path()));
    EXPECT_FALSE(received(id).has_value());
}

}  // namespace
}  // namespace qm
