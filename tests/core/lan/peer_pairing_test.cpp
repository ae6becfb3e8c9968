#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/lan/client/peer_https_client.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/pairing/pair_with_peer.h"
#include "core/lan/pairing/peer_pairing_endpoints.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/core/lan/tls_test_server.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> json_member_names(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

const LocalLanIdentity& identity_of(std::string_view which) {
    static const LocalLanIdentity first =
        create_lan_identity("pairfirst01", {.key = LanKeyKind::EcdsaP256}).value();
    static const LocalLanIdentity second =
        create_lan_identity("pairsecond02", {.key = LanKeyKind::EcdsaP256}).value();
    static const LocalLanIdentity third =
        create_lan_identity("pairthird03", {.key = LanKeyKind::EcdsaP256}).value();
    return which == "first" ? first : which == "second" ? second : third;
}

// ---- The receiving side: info and pair endpoints ----

class PeerPairEndpointTest : public ::testing::Test {
protected:
    PeerPairEndpointTest() : lan_(test::make_test_lan_state(folder_.path() / "LanShare")) {}

    Json pair_body() const {
        return Json{{"deviceId", "  requester-1  "},
                    {"alias", "  Laptop  "},
                    {"baseUrl", " https://192.168.9.9:29767 "},
                    {"certificateFingerprint", ascii_upper(test::kFingerprintB)},
                    {"tokenForReceiver", new_pairing_token_for_test()},
                    {"pairingCode", "123456"}};
    }

    static std::string new_pairing_token_for_test() {
        static const std::string token = new_pairing_token();
        return token;
    }

    test::TempFolder folder_;
    Guarded<LanState> lan_;
};

TEST_F(PeerPairEndpointTest, InfoIsTheAnnouncePacketWithTheCodesAvailability) {
    lan_.lock()->settings.device_alias = std::string(70, 'x');
    const Json info = handle_peer_info(lan_);
    EXPECT_THAT(json_member_names(info),
                ElementsAre("protocol", "version", "kind", "deviceId", "alias", "port",
                            "certificateFingerprint", "pairingAvailable"));
    EXPECT_EQ(info["protocol"], "oru-wynd-lace");
    EXPECT_EQ(info["version"], 1);
    EXPECT_EQ(info["kind"], "announce");
    EXPECT_EQ(info["deviceId"], std::string(test::kSelfDeviceId));
    EXPECT_EQ(info["alias"], std::string(64, 'x'));
    EXPECT_EQ(info["port"], 29766);
    EXPECT_EQ(info["certificateFingerprint"], std::string(64, '0'));
    EXPECT_EQ(info["pairingAvailable"], true);

    lan_.lock()->pairing_code.attempts_remaining = 0;
    EXPECT_EQ(handle_peer_info(lan_)["pairingAvailable"], false);
    {
        auto state = lan_.lock();
        state->pairing_code.attempts_remaining = 5;
        state->pairing_code.expires_at = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    }
    EXPECT_EQ(handle_peer_info(lan_)["pairingAvailable"], false);
}

TEST_F(PeerPairEndpointTest, APairingRecordsTheRequesterAtItsRemoteAddress) {
    const Json body = pair_body();
    const auto reply = handle_peer_pair(lan_, body, "10.0.0.7");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_THAT(
        json_member_names(*reply),
        ElementsAre("deviceId", "alias", "baseUrl", "certificateFingerprint", "tokenForRequester"));
    EXPECT_EQ((*reply)["deviceId"], std::string(test::kSelfDeviceId));
    EXPECT_EQ((*reply)["alias"], "Desk");
    EXPECT_EQ((*reply)["baseUrl"], choose_local_base_url(29766));
    EXPECT_EQ((*reply)["certificateFingerprint"], std::string(64, '0'));
    const std::string token_for_requester = (*reply)["tokenForRequester"].get<std::string>();
    EXPECT_EQ(token_for_requester.size(), 44u);
    EXPECT_TRUE(validate_pairing_token(token_for_requester).has_value());

    auto state = lan_.lock();
    ASSERT_EQ(state->peers.count("requester-1"), 1u);
    const LanDiscoveredPeer& peer = state->peers.at("requester-1");
    EXPECT_EQ(peer.alias, "Laptop");
    EXPECT_EQ(peer.base_url, "https://10.0.0.7:29767");
    EXPECT_EQ(peer.certificate_fingerprint, test::kFingerprintB);
    EXPECT_EQ(peer.paired_certificate_fingerprint, test::kFingerprintB);
    EXPECT_TRUE(peer.paired);
    EXPECT_EQ(peer.token, body["tokenForReceiver"].get<std::string>());
    EXPECT_EQ(peer.inbound_token_hash, lan_sha256_hex(token_for_requester));
    EXPECT_TRUE(std::filesystem::exists(state->peers_file));
    // The requester is now let in with the token it was given, and only with it.
    EXPECT_TRUE(authenticate_peer(*state, "requester-1", "Bearer " + token_for_requester));
    EXPECT_FALSE(authenticate_peer(*state, "requester-1", "Bearer " + peer.token.value()));
    // The code paired one device: it has been replaced.
    EXPECT_NE(state->pairing_code.code, "123456");
    EXPECT_EQ(state->pairing_code.attempts_remaining, 5);
}

TEST_F(PeerPairEndpointTest, TheCodeCanComeAsCodeAndTheAliasIsCut) {
    Json body = pair_body();
    body.erase("pairingCode");
    body["code"] = "123456";
    body["alias"] = std::string(70, 'z');
    const auto reply = handle_peer_pair(lan_, body, "fe80::1");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const auto state = lan_.lock();
    EXPECT_EQ(state->peers.at("requester-1").alias, std::string(64, 'z'));
    EXPECT_EQ(state->peers.at("requester-1").base_url, "https://[fe80::1]:29767");
}

TEST_F(PeerPairEndpointTest, WithoutARemoteAddressTheOfferedHostIsKept) {
    ASSERT_TRUE(handle_peer_pair(lan_, pair_body(), std::nullopt).has_value());
    EXPECT_EQ(lan_.lock()->peers.at("requester-1").base_url, "https://192.168.9.9:29767");
}

TEST_F(PeerPairEndpointTest, RequestsRefusedByTheirFirstFailingCheck) {
    using Edit = std::function<void(Json&)>;
    struct Case {
        std::string name;
        Edit edit;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"device id with a dot", [](Json& b) { b["deviceId"] = "a.b"; },
         std::string(kLanIdentifierInvalid)},
        {"device id not a string", [](Json& b) { b["deviceId"] = 5; },
         std::string(kLanIdentifierInvalid)},
        // The first failure wins: a bad id hides a blank alias.
        {"bad id and blank alias",
         [](Json& b) {
             b["deviceId"] = "";
             b["alias"] = " ";
         },
         std::string(kLanIdentifierInvalid)},
        {"blank alias", [](Json& b) { b["alias"] = " \t "; }, std::string(kLanEmptyAliasText)},
        {"alias missing", [](Json& b) { b.erase("alias"); }, std::string(kLanEmptyAliasText)},
        {"address without a port", [](Json& b) { b["baseUrl"] = "https://10.0.0.1"; },
         std::string(kPeerBaseUrlInvalid)},
        {"address on 443", [](Json& b) { b["baseUrl"] = "https://10.0.0.1:443"; },
         std::string(kPeerBaseUrlInvalid)},
        {"address missing", [](Json& b) { b.erase("baseUrl"); },
         std::string(kLanEmptyPeerAddressText)},
        {"short fingerprint", [](Json& b) { b["certificateFingerprint"] = "abc"; },
         std::string(kLanInvalidFingerprintText)},
        {"no token", [](Json& b) { b.erase("tokenForReceiver"); }, std::string(kPairingTokenEmpty)},
        {"token not base64", [](Json& b) { b["tokenForReceiver"] = "not base64!"; },
         std::string(kPairingTokenMalformed)},
        {"no code", [](Json& b) { b.erase("pairingCode"); }, "code is required."},
        {"empty code and no other", [](Json& b) { b["pairingCode"] = ""; }, "code is required."},
        {"code not a string", [](Json& b) { b["pairingCode"] = 123456; }, "code is required."},
        {"wrong code", [](Json& b) { b["pairingCode"] = "654321"; },
         std::string(kLanPairingCodeRefusedText)},
    };
    for (const auto& c : cases) {
        Json body = pair_body();
        c.edit(body);
        const auto reply = handle_peer_pair(lan_, body, "10.0.0.7");
        ASSERT_FALSE(reply.has_value()) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
        EXPECT_TRUE(lan_.lock()->peers.empty()) << c.name;
    }
    // Only the wrong code spent an attempt.
    EXPECT_EQ(lan_.lock()->pairing_code.attempts_remaining, 4);
    EXPECT_FALSE(std::filesystem::exists(lan_.lock()->peers_file));
}

TEST_F(PeerPairEndpointTest, AUsedUpCodeRefusesEvenTheRightCode) {
    Json wrong = pair_body();
    wrong["pairingCode"] = "000000";
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(handle_peer_pair(lan_, wrong, "10.0.0.7").error(), kLanPairingCodeRefusedText);
    }
    EXPECT_EQ(handle_peer_pair(lan_, pair_body(), "10.0.0.7").error(), kLanPairingCodeRefusedText);
    EXPECT_TRUE(lan_.lock()->peers.empty());
}

TEST_F(PeerPairEndpointTest, TheSameCodeDoesNotPairTwice) {
    ASSERT_TRUE(handle_peer_pair(lan_, pair_body(), "10.0.0.7").has_value());
    Json second = pair_body();
    second["deviceId"] = "requester-2";
    EXPECT_EQ(handle_peer_pair(lan_, second, "10.0.0.8").error(), kLanPairingCodeRefusedText);
    EXPECT_EQ(lan_.lock()->peers.count("requester-2"), 0u);
}

TEST_F(PeerPairEndpointTest, AFailedSaveLeavesTheTableAsItWas) {
    // The peers file's folder is a plain file, so the file cannot be written.
    const auto blocker = folder_.path() / "blocked";
    std::ofstream(blocker) << "x";
    lan_.lock()->peers_file = blocker / "peers.json";
    const auto reply = handle_peer_pair(lan_, pair_body(), "10.0.0.7");
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error(), StartsWith("保存配对设备失败: "));
    const auto state = lan_.lock();
    EXPECT_TRUE(state->peers.empty());
    EXPECT_NE(state->pairing_code.code, "123456");  // the code was spent all the same
}

// ---- The requesting side: pairing with a discovered peer over TLS ----

// A receiver on 127.0.0.1: its own LAN state, served by the pair endpoint.
class Receiver {
public:
    explicit Receiver(const std::filesystem::path& folder,
                      const LocalLanIdentity& certificate_identity)
        : lan_(test::make_test_lan_state(folder / "Receiver")) {
        {
            auto state = lan_.lock();
            state->identity = identity_of("second");
            state->identity.device_id = "receiver-1";
            state->settings.device_alias = "Receiver PC";
        }
        server_ = std::make_unique<test::TlsTestServer>(
            test::tls_server_options(certificate_identity),
            [this](const test::RecordedPeerRequest& request) { return answer(request); });
    }

    Guarded<LanState>& lan() { return lan_; }
    test::TlsTestServer& server() { return *server_; }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(server_->port()); }

    // Replaces the reply of a successful pairing (the endpoint's reply goes in).
    void set_rewrite_reply(std::function<Json(Json)> rewrite) {
        std::lock_guard lock(hooks_mutex_);
        rewrite_reply_ = std::move(rewrite);
    }
    // Runs while the request is being answered.
    void set_during_request(std::function<void()> hook) {
        std::lock_guard lock(hooks_mutex_);
        during_request_ = std::move(hook);
    }

private:
    test::ServerReply answer(const test::RecordedPeerRequest& request) {
        std::function<Json(Json)> rewrite_reply;
        std::function<void()> during_request;
        {
            std::lock_guard lock(hooks_mutex_);
            rewrite_reply = rewrite_reply_;
            during_request = during_request_;
        }
        if (during_request) {
            during_request();
        }
        if (request.method != "POST" || request.target != "/wyndlace/v1/pair") {
            return test::http_reply(404, "Not Found", R"({"detail":"接口不存在。"})");
        }
        auto body = parse_json_strict(request.body);
        if (!body) {
            return test::http_reply(400, "Bad Request", R"({"detail":"json"})");
        }
        auto reply = handle_peer_pair(lan_, *body, "127.0.0.1");
        if (!reply) {
            const int status = reply.error() == kLanPairingCodeRefusedText ? 403 : 400;
            const Json error{{"status", status},
                             {"title", std::string(lan_reason_phrase(status))},
                             {"detail", reply.error()}};
            return test::http_reply(status, lan_reason_phrase(status), dump_json_compact(error));
        }
        Json out = rewrite_reply ? rewrite_reply(*reply) : *reply;
        return test::http_reply(200, "OK", dump_json_compact(out));
    }

    std::mutex hooks_mutex_;
    std::function<Json(Json)> rewrite_reply_;
    std::function<void()> during_request_;
    Guarded<LanState> lan_;
    std::unique_ptr<test::TlsTestServer> server_;
};

class PairLanPeerTest : public ::testing::Test {
protected:
    PairLanPeerTest()
        : lan_(test::make_test_lan_state(folder_.path() / "Requester")),
          receiver_(folder_.path(), identity_of("second")) {
        auto state = lan_.lock();
        state->identity = identity_of("first");
        state->identity.device_id = "requester-1";
        state->settings.device_alias = "Requester PC";
        // The receiver as discovery recorded it, its fingerprint as announced.
        LanDiscoveredPeer peer;
        peer.device_id = "receiver-1";
        peer.alias = "Receiver PC";
        peer.base_url = receiver_.base_url();
        peer.certificate_fingerprint = identity_of("second").fingerprint;
        peer.last_seen_at_utc = now_utc();
        peer.pairing_available = true;
        peer.online = true;
        state->peers[peer.device_id] = peer;
    }

    LanDiscoveredPeer entry() { return lan_.lock()->peers.at("receiver-1"); }

    test::TempFolder folder_;
    Guarded<LanState> lan_;
    Receiver receiver_;
};

TEST_F(PairLanPeerTest, BothSidesEndPairedWithATokenForEachDirection) {
    const auto result =
        pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, (Json{{"deviceId", "receiver-1"},
                             {"alias", "Receiver PC"},
                             {"baseUrl", receiver_.base_url()},
                             {"certificateFingerprint", identity_of("second").fingerprint},
                             {"paired", true}}));

    receiver_.server().wait_for_connections(1);
    const auto requests = receiver_.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    const Json sent = parse_json_strict(requests[0].body).value();
    EXPECT_THAT(json_member_names(sent),
                ElementsAre("deviceId", "alias", "baseUrl", "certificateFingerprint", "pairingCode",
                            "tokenForReceiver"));
    EXPECT_EQ(sent["deviceId"], "requester-1");
    EXPECT_EQ(sent["alias"], "Requester PC");
    EXPECT_EQ(sent["baseUrl"], choose_local_base_url(29766));
    EXPECT_EQ(sent["certificateFingerprint"], identity_of("first").fingerprint);
    EXPECT_EQ(sent["pairingCode"], "123456");
    const std::string token_for_receiver = sent["tokenForReceiver"].get<std::string>();

    const LanDiscoveredPeer mine = entry();
    EXPECT_TRUE(mine.paired);
    EXPECT_EQ(mine.paired_certificate_fingerprint, identity_of("second").fingerprint);
    EXPECT_EQ(mine.inbound_token_hash, lan_sha256_hex(token_for_receiver));
    ASSERT_TRUE(mine.token.has_value());
    EXPECT_NE(*mine.token, token_for_receiver);
    EXPECT_TRUE(std::filesystem::exists(lan_.lock()->peers_file));

    // Each side lets the other in with the token it was handed.
    EXPECT_TRUE(authenticate_peer(*receiver_.lan().lock(), "requester-1", "Bearer " + *mine.token));
    const auto theirs = receiver_.lan().lock()->peers.at("requester-1");
    EXPECT_EQ(theirs.token, token_for_receiver);
    EXPECT_TRUE(authenticate_peer(*lan_.lock(), "receiver-1", "Bearer " + *theirs.token));
}

TEST_F(PairLanPeerTest, AnEmptyPairingCodeFallsBackToCode) {
    const auto result = pair_lan_peer(
        lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", ""}, {"code", "123456"}});
    ASSERT_TRUE(result.has_value()) << result.error();
    receiver_.server().wait_for_connections(1);
    EXPECT_EQ(parse_json_strict(receiver_.server().requests()[0].body).value()["pairingCode"],
              "123456");
}

TEST_F(PairLanPeerTest, ParametersAndTheEntryAreCheckedBeforeAnythingIsSent) {
    struct Case {
        Json params;
        std::string error;
    };
    const std::vector<Case> cases = {
        {Json::object(), "code is required."},
        {Json{{"deviceId", "receiver-1"}, {"pairingCode", 5}}, "code is required."},
        {Json{{"pairingCode", "123456"}}, "deviceId is required."},
        {Json{{"deviceId", ""}, {"code", "123456"}}, "deviceId is required."},
        {Json::array(), "code is required."},
        {Json{{"deviceId", "RECEIVER-1"}, {"code", "123456"}},
         std::string(kLanPeerNotDiscoveredText)},
    };
    for (const auto& c : cases) {
        const auto result = pair_lan_peer(lan_, c.params);
        ASSERT_FALSE(result.has_value()) << c.params.dump();
        EXPECT_EQ(result.error(), c.error) << c.params.dump();
    }
    lan_.lock()->peers.at("receiver-1").base_url = "http://127.0.0.1:1";
    EXPECT_EQ(pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"code", "123456"}}).error(),
              kLanPeerAddressUnreadableText);
    EXPECT_FALSE(entry().paired);
}

TEST_F(PairLanPeerTest, AWrongCodeReportsTheReceiversRefusal) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    const auto result =
        pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "000000"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "The device did not accept the pairing code: it is wrong or has expired (403).");
    EXPECT_FALSE(entry().paired);
    EXPECT_FALSE(entry().token.has_value());
    EXPECT_FALSE(std::filesystem::exists(lan_.lock()->peers_file));
}

TEST_F(PairLanPeerTest, AReceiverWithAnotherCertificateIsNotTalkedTo) {
    Receiver impostor(folder_.path() / "impostor", identity_of("third"));
    lan_.lock()->peers.at("receiver-1").base_url = impostor.base_url();
    const auto result =
        pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error(), HasSubstr("certificate verify failed"));
    impostor.server().wait_for_connections(1);
    EXPECT_TRUE(impostor.server().requests().empty());
    EXPECT_TRUE(impostor.lan().lock()->peers.empty());
    EXPECT_FALSE(entry().paired);
}

TEST_F(PairLanPeerTest, RepliesThatAreAcceptedOrRefused) {
    struct Case {
        std::string name;
        std::function<Json(Json)> rewrite;
        std::optional<std::string> error;  // none: accepted
    };
    const std::vector<Case> cases = {
        {"fingerprint in other letter case",
         [](Json reply) {
             reply["certificateFingerprint"] =
                 ascii_upper(reply["certificateFingerprint"].get<std::string>());
             return reply;
         },
         std::nullopt},
        {"device id in other letter case",
         [](Json reply) {
             reply["deviceId"] = "Receiver-1";
             return reply;
         },
         std::string(kLanPairReplyMismatchText)},
        {"another fingerprint",
         [](Json reply) {
             reply["certificateFingerprint"] = test::kFingerprintA;
             return reply;
         },
         std::string(kLanPairReplyMismatchText)},
        {"no device id",
         [](Json reply) {
             reply.erase("deviceId");
             return reply;
         },
         std::string(kLanPairReplyMismatchText)},
        {"a token that is too short",
         [](Json reply) {
             reply["tokenForRequester"] = "AAAA";
             return reply;
         },
         std::string(kPairingTokenTooShort)},
        {"a token that is not a string",
         [](Json reply) {
             reply["tokenForRequester"] = 7;
             return reply;
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        {
            auto receiver_state = receiver_.lan().lock();
            receiver_state->pairing_code.code = "123456";
            receiver_state->pairing_code.attempts_remaining = 5;
            receiver_state->pairing_code.expires_at =
                std::chrono::steady_clock::now() + std::chrono::seconds(300);
        }
        receiver_.set_rewrite_reply(c.rewrite);
        const auto result =
            pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}});
        if (c.error) {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
            EXPECT_FALSE(entry().paired) << c.name;
        } else {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
            EXPECT_TRUE(entry().paired) << c.name;
            lan_.lock()->peers.at("receiver-1").paired = false;
        }
    }
}

TEST_F(PairLanPeerTest, WithoutATokenInTheReplyOneTokenServesBothWays) {
    receiver_.set_rewrite_reply([](Json reply) {
        reply.erase("tokenForRequester");
        return reply;
    });
    ASSERT_TRUE(pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}}));
    receiver_.server().wait_for_connections(1);
    const std::string sent_token = parse_json_strict(receiver_.server().requests()[0].body)
                                       .value()["tokenForReceiver"]
                                       .get<std::string>();
    EXPECT_EQ(entry().token, sent_token);
    EXPECT_EQ(entry().inbound_token_hash, lan_sha256_hex(sent_token));
}

TEST_F(PairLanPeerTest, PairingAgainReplacesTheTokens) {
    ASSERT_TRUE(pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}}));
    const LanDiscoveredPeer first = entry();
    const std::string next_code = receiver_.lan().lock()->pairing_code.code;
    const auto again =
        pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", next_code}});
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ((*again)["paired"], true);
    const LanDiscoveredPeer second = entry();
    EXPECT_NE(second.token, first.token);
    EXPECT_NE(second.inbound_token_hash, first.inbound_token_hash);
}

TEST_F(PairLanPeerTest, AnEntryWhoseIdentityChangedDuringTheExchangeIsNotPaired) {
    receiver_.set_during_request([this] {
        // Discovery heard the device again with another certificate meanwhile.
        lan_.lock()->peers.at("receiver-1").certificate_fingerprint = test::kFingerprintA;
    });
    const auto result =
        pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "设备身份已更改，请重新发现并配对。");
    EXPECT_FALSE(entry().paired);
    EXPECT_FALSE(entry().token.has_value());
}

TEST_F(PairLanPeerTest, AnEntryThatDisappearedDuringTheExchangeIsNotPaired) {
    receiver_.set_during_request([this] { lan_.lock()->peers.erase("receiver-1"); });
    const auto result =
        pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Peer disappeared.");
    EXPECT_TRUE(lan_.lock()->peers.empty());
}

}  // namespace
}  // namespace qm
