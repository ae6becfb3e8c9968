/*
 * Checks device pairing over the LAN, in which a short code typed by the user gives both ends the
 * same SRP key and no request carries the code itself. The tests climb in three layers: the key
 * and proof functions alone, then the receiver's start and finish handlers called directly, then
 * the requester's whole exchange against a TLS server on 127.0.0.1. A start opens a session that
 * remembers the exchange, and the finish must bring that session's id with a proof made from its
 * salt and public values, so start comes first. The receiver's code, its wrong-try counts and its
 * open sessions live in one guarded LanState, which the tests read and bend between steps. Most of
 * those tests check both the reply and what was left behind in that state.
 */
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
#include "core/lan/context/lan_context.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/pairing/pair_with_peer.h"
#include "core/lan/pairing/pairing_srp.h"
#include "core/lan/pairing/peer_pairing_endpoints.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/service/lan_settings_methods.h"
#include "core/util/hex.h"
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

// Gives the names in the object's own iteration order. The callers compare them with ElementsAre,
// which is strict about order, so a member that is added, dropped or merely moved in a packet or
// reply fails the test.
std::vector<std::string> json_member_names(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Hands out three fixed identities, each with its own certificate. Any name but "first" and
// "second" gives the third, so a misspelt name does not fail here.
const LocalLanIdentity& identity_of(std::string_view which) {
    // Function statics, so the keys are made once, at the first call, and later calls return the
    // same objects. Tests depend on that: the fingerprint read for an expectation is the one the
    // server presents. Callers that need another device id change it in their own copy.
    static const LocalLanIdentity first =
        create_lan_identity("pairfirst01", {.key = LanKeyKind::EcdsaP256}).value();
    static const LocalLanIdentity second =
        create_lan_identity("pairsecond02", {.key = LanKeyKind::EcdsaP256}).value();
    static const LocalLanIdentity third =
        create_lan_identity("pairthird03", {.key = LanKeyKind::EcdsaP256}).value();
    return which == "first" ? first : which == "second" ? second : third;
}

// ---- The arithmetic: SRP keys and the confirmations ----

TEST(PairingSrp, OnlyTheRightCodeGivesBothEndsTheSameKey) {
    const SrpClientSecret client = srp_client_begin();
    ASSERT_EQ(client.public_value.size(), kPairingSrpNumberBytes);
    const auto answer = srp_server_answer("receiver-1", "123456", client.public_value);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->salt.size(), kPairingSaltBytes);
    EXPECT_EQ(answer->public_value.size(), kPairingSrpNumberBytes);
    EXPECT_EQ(answer->key.size(), 32u);

    // The client works from its own secret and from what the receiver sent openly, the salt and
    // the public value. The code enters on both sides but is in neither message.
    const auto right =
        srp_client_key("receiver-1", "123456", client, answer->salt, answer->public_value);
    ASSERT_TRUE(right.has_value()) << right.error();
    EXPECT_EQ(*right, answer->key);
    // One row has the wrong code, the other the right code under another receiver id. Both still
    // yield a key, because the client cannot tell locally that it is wrong; the mismatch shows
    // only when the proofs are compared.
    for (const auto& [user, code] :
         {std::pair{"receiver-1", "123457"}, std::pair{"receiver-2", "123456"}}) {
        const auto wrong = srp_client_key(user, code, client, answer->salt, answer->public_value);
        ASSERT_TRUE(wrong.has_value());
        EXPECT_NE(*wrong, answer->key) << user << " " << code;
    }
    // Each exchange has its own salt and values.
    const auto again = srp_server_answer("receiver-1", "123456", client.public_value);
    ASSERT_TRUE(again.has_value());
    // The same client value, id and code go in again, so the differences here come from the
    // receiver's own random choices. An answer recorded from one exchange is therefore of no use
    // in another.
    EXPECT_NE(again->salt, answer->salt);
    EXPECT_NE(again->public_value, answer->public_value);
}

// In SRP a public value that is zero modulo the group's prime makes the shared secret independent
// of the password. Each side must refuse it, or a peer could reach the same key without knowing
// the code.
TEST(PairingSrp, PublicValuesThatAreZeroModuloTheGroupAreRefused) {
    const SrpClientSecret client = srp_client_begin();
    const std::string zero(kPairingSrpNumberBytes, '\0');
    EXPECT_EQ(srp_server_answer("receiver-1", "123456", zero).error(), kPairingSrpValueInvalidText);
    // The salt here is arbitrary, since the zero public value is what has to stop the client.
    EXPECT_EQ(srp_client_key("receiver-1", "123456", client, std::string(16, 'x'), zero).error(),
              kPairingSrpValueInvalidText);
}

TEST(PairingSrp, TheConfirmationsCoverBothCertificatesAndTheTokens) {
    // A made-up key is enough, as the proof functions take any key bytes. That keeps this test
    // apart from the SRP exchange.
    const std::string key(32, 'k');
    const PairingProofFields fields{.client_public = "A",
                                    .server_public = "B",
                                    .salt = "salt",
                                    .requester_id = "requester-1",
                                    .requester_fingerprint = test::kFingerprintA,
                                    .receiver_id = "receiver-1",
                                    .receiver_fingerprint = test::kFingerprintB,
                                    .token_for_receiver = "token"};
    const std::string m1 = pairing_client_proof(key, fields);
    EXPECT_EQ(m1.size(), 32u);
    // The letter case of a fingerprint does not matter; every field does.
    PairingProofFields upper = fields;
    // Fingerprints can arrive in either letter case, so the proof has to treat them alike. Without
    // that, two honest ends that print the same fingerprint differently would never agree.
    const std::string upper_fingerprint = ascii_upper(test::kFingerprintB);
    upper.receiver_fingerprint = upper_fingerprint;
    EXPECT_TRUE(pairing_proofs_equal(pairing_client_proof(key, upper), m1));
    const std::string relay_fingerprint(64, 'd');
    // Six copies of the same fields, each then altered in one respect, so a failure names by its
    // index the field that the proof fails to cover.
    std::vector<PairingProofFields> changed(6, fields);
    changed[0].receiver_fingerprint = relay_fingerprint;
    changed[1].requester_fingerprint = relay_fingerprint;
    changed[2].receiver_id = "receiver-2";
    changed[3].token_for_receiver = "other token";
    changed[4].salt = "salt2";
    // Lengths are part of the input: moving a byte from one field to the next changes it.
    changed[5].client_public = "AB";
    // With plain joining, "A" followed by "B" and "AB" followed by "" would both feed the bytes
    // "AB" into the proof. Only the lengths tell the two apart.
    changed[5].server_public = "";
    for (std::size_t i = 0; i < changed.size(); ++i) {
        EXPECT_FALSE(pairing_proofs_equal(pairing_client_proof(key, changed[i]), m1)) << i;
    }
    // The same fields under another key must give another proof. This is what ties the proof to
    // the code, as the key was derived from it.
    EXPECT_FALSE(pairing_proofs_equal(pairing_client_proof(std::string(32, 'j'), fields), m1));

    // The receiver's proof takes the client's proof as an input, so it answers this one exchange,
    // and it adds the receiver's certificate and the token handed back. The next checks change
    // each of those two in turn.
    const std::string m2 =
        pairing_server_proof(key, m1, "receiver-1", test::kFingerprintB, "token back");
    EXPECT_NE(m2, m1);
    EXPECT_FALSE(pairing_proofs_equal(
        pairing_server_proof(key, m1, "receiver-1", relay_fingerprint, "token back"), m2));
    EXPECT_FALSE(pairing_proofs_equal(
        pairing_server_proof(key, m1, "receiver-1", test::kFingerprintB, "other"), m2));
    // Two empty proofs count as unequal, so a proof that is missing on both sides can never pass
    // as a match.
    EXPECT_FALSE(pairing_proofs_equal("", ""));
}

TEST(PairingSrp, HexValuesAreBoundedAndPadded) {
    // The second argument is the most bytes allowed and the third the length to pad to, with 0 for
    // no padding. Both letter cases of hex are read, so "0aFf" gives the two bytes 0a and ff.
    EXPECT_EQ(pairing_bytes_from_hex("0aFf", 4, 0).value(), std::string("\x0a\xff", 2));
    // Padding goes in front: "01" padded to three bytes is 00 00 01, which is still the number
    // one. Zeros at the end would change the value, and the two ends would derive different keys.
    EXPECT_EQ(pairing_bytes_from_hex("01", 4, 3).value(), std::string("\0\0\x01", 3));
    // In turn: nothing at all, an odd number of digits, two strings with letters outside hex, and
    // five bytes where four are allowed.
    for (const std::string_view bad : {"", "0", "0g", "zz", "0102030405"}) {
        EXPECT_EQ(pairing_bytes_from_hex(bad, 4, 0).error(), kPairingSrpValueInvalidText) << bad;
    }
}

// ---- The receiving side: info and the pairing steps ----

// What a requester of this program computes, driven by hand so that each step can be bent.
struct HandRequester {
    // Made once for each HandRequester, so one object sends the same public value in every start
    // it makes. What differs between its sessions comes from the receiver's side.
    SrpClientSecret client = srp_client_begin();
    std::string device_id = "requester-1";
    std::string fingerprint = test::kFingerprintB;
    std::string token_for_receiver = new_pairing_token();

    // A valid start, deliberately untidy: spaces surround the id, the alias and the address, and
    // the fingerprint is in upper case. The pairing tests then show that the receiver stores the
    // tidy forms. The host in baseUrl is not the address the tests pass as the source, which
    // reveals which of the two is kept.
    Json start_body() const {
        return Json{{"deviceId", "  " + device_id + "  "},
                    {"alias", "  Laptop  "},
                    {"baseUrl", " https://192.168.9.9:29767 "},
                    {"certificateFingerprint", ascii_upper(fingerprint)},
                    {"srpA", hex_lower(client.public_value)}};
    }

    // The finish body for the start's reply, computed with the code and the receiver's
    // fingerprint as this requester believes them; the key is kept for the reply's check.
    Json finish_body(const Json& started, std::string_view code, std::string_view receiver_id,
                     std::string_view receiver_fingerprint) {
        // The salt is taken at the length it was sent, while the public value is padded to 384
        // bytes, so that leading zeros missing from the hex would not alter the bytes that go into
        // the key and the proof.
        salt = pairing_bytes_from_hex(started.at("salt").get<std::string>(), 384, 0).value();
        server_public =
            pairing_bytes_from_hex(started.at("srpB").get<std::string>(), 384, 384).value();
        // The key has to exist before the proof can be made. A wrong code raises no error here: it
        // gives another key, and the receiver finds out when it compares proofs.
        key = srp_client_key(receiver_id, code, client, salt, server_public).value();
        // The proof covers what this requester believes, including the receiver's id and
        // fingerprint passed in by the test. Passing a different fingerprint from the receiver's
        // own is therefore enough to make the finish fail.
        proof = pairing_client_proof(
            key, PairingProofFields{.client_public = client.public_value,
                                    .server_public = server_public,
                                    .salt = salt,
                                    .requester_id = device_id,
                                    .requester_fingerprint = fingerprint,
                                    .receiver_id = receiver_id,
                                    .receiver_fingerprint = receiver_fingerprint,
                                    .token_for_receiver = token_for_receiver});
        // The session id is the only link back to the start, and the token is sent beside the
        // proof that covers it.
        return Json{{"sessionId", started.at("sessionId")},
                    {"proof", hex_lower(proof)},
                    {"tokenForReceiver", token_for_receiver}};
    }

    // These stay empty until finish_body fills them, and a second call overwrites them. A test
    // that checks the receiver's proof must read key and proof after the finish it belongs to.
    std::string salt;
    std::string server_public;
    std::string key;
    std::string proof;
};

// A step's refusal text, or "(accepted)" for a step that was not refused.
std::string refusal(const PeerPairingOutcome& outcome) {
    // Lets a test compare the text without first asking whether there is one. Reading the error of
    // an accepted reply would be invalid, so that case gets a text that matches no refusal.
    return outcome.reply ? std::string("(accepted)") : outcome.reply.error();
}

// Drives the receiver's handlers directly, without a network, so a test can choose the source
// address and change the state between the two steps.
class PeerPairEndpointTest : public ::testing::Test {
protected:
    PeerPairEndpointTest() : lan_(test::make_test_lan_state(folder_.path() / "LanShare")) {}

    Json start(const HandRequester& requester, std::string_view source = "10.0.0.7") {
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        // After a refused start the helper goes on with an empty object, and the caller's lookup
        // of "salt" then throws.
        auto outcome = handle_peer_pair_start(lan_, requester.start_body(), source);
        EXPECT_TRUE(outcome.reply.has_value()) << outcome.reply.error();
        return outcome.reply.value_or(Json::object());
    }

    // Start and finish with the code, as a requester that reached this device itself.
    PeerPairingOutcome pair(HandRequester& requester, std::string_view code,
                            std::string_view source = "10.0.0.7") {
        // The source address is given to the start only. The finish takes none, so a wrong try is
        // charged to the address that opened the session.
        const Json started = start(requester, source);
        // Sixty-four zeros are the certificate fingerprint of the test LAN state, and so the value
        // an honest requester puts into its proof.
        return handle_peer_pair_finish(
            lan_, requester.finish_body(started, code, test::kSelfDeviceId, std::string(64, '0')));
    }

    // Declared before lan_, because members are built in this order and the state's path lies
    // inside the folder. Destruction runs the other way, so the folder outlives the state.
    test::TempFolder folder_;
    Guarded<LanState> lan_;
};

TEST_F(PeerPairEndpointTest, InfoIsTheAnnouncePacketWithTheCodesAvailability) {
    // An alias of 70 characters is longer than the packet carries; the check below expects its
    // first 64.
    lan_.lock()->settings.device_alias = std::string(70, 'x');
    const Json info = handle_peer_info(lan_);
    EXPECT_THAT(json_member_names(info),
                ElementsAre("protocol", "version", "kind", "deviceId", "alias", "port",
                            "certificateFingerprint", "pairingAvailable",
                            "maxIncomingFileSizeBytes"));
    EXPECT_EQ(info["protocol"], "oru-wynd-lace");
    EXPECT_EQ(info["version"], 1);
    EXPECT_EQ(info["kind"], "announce");
    EXPECT_EQ(info["deviceId"], std::string(test::kSelfDeviceId));
    EXPECT_EQ(info["alias"], std::string(64, 'x'));
    EXPECT_EQ(info["port"], 29766);
    EXPECT_EQ(info["certificateFingerprint"], std::string(64, '0'));
    EXPECT_EQ(info["pairingAvailable"], true);
    EXPECT_EQ(info["maxIncomingFileSizeBytes"], lan_.lock()->settings.max_incoming_file_size_bytes);

    // No wrong tries left is the first of two separate reasons for the code to be reported as
    // unavailable. The second, expiry, follows.
    lan_.lock()->pairing_code.attempts_remaining = 0;
    EXPECT_EQ(handle_peer_info(lan_)["pairingAvailable"], false);
    {
        // The lock lives in its own block, so that it is released before handle_peer_info is given
        // the guarded state. The tries are restored at the same time, which leaves expiry as the
        // only reason the next answer can be false.
        auto state = lan_.lock();
        state->pairing_code.attempts_remaining = kPairingCodeAttempts;
        state->pairing_code.expires_at = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    }
    EXPECT_EQ(handle_peer_info(lan_)["pairingAvailable"], false);
}

TEST_F(PeerPairEndpointTest, APairingRecordsTheRequesterAtItsRemoteAddress) {
    HandRequester requester;
    const Json started = start(requester);
    EXPECT_THAT(json_member_names(started), ElementsAre("sessionId", "salt", "srpB"));
    // Lengths are in hex digits, two for each byte: the session id and the salt are 16 bytes each,
    // and the public value is 384.
    EXPECT_EQ(started["sessionId"].get<std::string>().size(), 32u);
    EXPECT_EQ(started["salt"].get<std::string>().size(), 32u);
    EXPECT_EQ(started["srpB"].get<std::string>().size(), 768u);

    // The pairing is checked from three sides: the reply, the proof inside it, and the entry left
    // in the state.
    const auto outcome = handle_peer_pair_finish(
        lan_, requester.finish_body(started, "123456", test::kSelfDeviceId, std::string(64, '0')));
    ASSERT_TRUE(outcome.reply.has_value()) << outcome.reply.error();
    // A successful pairing uses up the code, and the flag tells the caller that a new one is now
    // in force.
    EXPECT_TRUE(outcome.code_replaced);
    const Json& reply = *outcome.reply;
    EXPECT_THAT(json_member_names(reply),
                ElementsAre("deviceId", "alias", "baseUrl", "certificateFingerprint",
                            "tokenForRequester", "proof"));
    EXPECT_EQ(reply["deviceId"], std::string(test::kSelfDeviceId));
    EXPECT_EQ(reply["alias"], "Desk");
    // The receiver gives its own address in the reply, chosen from its port 29766, and not the
    // address the requester happened to reach.
    EXPECT_EQ(reply["baseUrl"], choose_local_base_url(29766));
    EXPECT_EQ(reply["certificateFingerprint"], std::string(64, '0'));
    const std::string token_for_requester = reply["tokenForRequester"].get<std::string>();
    EXPECT_TRUE(validate_pairing_token(token_for_requester).has_value());
    // The receiver proves that it derived the same key, over its own certificate.
    EXPECT_EQ(pairing_bytes_from_hex(reply["proof"].get<std::string>(), 32, 0).value(),
              pairing_server_proof(requester.key, requester.proof, test::kSelfDeviceId,
                                   std::string(64, '0'), token_for_requester));

    auto state = lan_.lock();
    ASSERT_EQ(state->peers.count("requester-1"), 1u);
    const LanDiscoveredPeer& peer = state->peers.at("requester-1");
    EXPECT_EQ(peer.alias, "Laptop");
    EXPECT_EQ(peer.base_url, "https://10.0.0.7:29767");
    EXPECT_EQ(peer.certificate_fingerprint, test::kFingerprintB);
    // The fingerprint last announced and the one that was paired are kept in separate fields, so a
    // later announce with another certificate can be told from the paired device.
    EXPECT_EQ(peer.paired_certificate_fingerprint, test::kFingerprintB);
    EXPECT_TRUE(peer.paired);
    // The two directions have different tokens. This device keeps the requester's token as it is,
    // because it must present it later, and keeps only a hash of the token it gave out, which it
    // merely has to recognise.
    EXPECT_EQ(peer.token, requester.token_for_receiver);
    EXPECT_EQ(peer.inbound_token_hash, lan_sha256_hex(token_for_requester));
    EXPECT_TRUE(std::filesystem::exists(state->peers_file));
    EXPECT_TRUE(authenticate_peer(*state, "requester-1", "Bearer " + token_for_requester));
    // The token meant for calls in the other direction must not open this one, or the two could be
    // swapped.
    EXPECT_FALSE(authenticate_peer(*state, "requester-1", "Bearer " + peer.token.value()));
    // The code paired one device: it has been replaced, and the session is gone.
    EXPECT_NE(state->pairing_code.code, "123456");
    EXPECT_EQ(state->pairing_code.attempts_remaining, kPairingCodeAttempts);
    EXPECT_TRUE(state->pairing_sessions.open.empty());
}

TEST_F(PeerPairEndpointTest, AnIpv6RequesterAndALongAliasAreKeptAsTheOldStepKeptThem) {
    HandRequester requester;
    // The body is edited after it is built and the proof is still accepted, since the alias is not
    // among the fields the proof covers.
    Json body = requester.start_body();
    body["alias"] = std::string(70, 'z');
    const auto started = handle_peer_pair_start(lan_, body, "fe80::1");
    ASSERT_TRUE(started.reply.has_value()) << started.reply.error();
    ASSERT_TRUE(handle_peer_pair_finish(
                    lan_, requester.finish_body(*started.reply, "123456", test::kSelfDeviceId,
                                                std::string(64, '0')))
                    .reply.has_value());
    const auto state = lan_.lock();
    EXPECT_EQ(state->peers.at("requester-1").alias, std::string(64, 'z'));
    // An IPv6 host needs square brackets in a URL; without them its colons could not be told from
    // the one before the port.
    EXPECT_EQ(state->peers.at("requester-1").base_url, "https://[fe80::1]:29767");
}

// Each row spoils a valid body, and the expected text tells which check caught it. The thirteen
// starts come from one address, more than its burst allows, yet each gets its own text and not the
// one for starting too fast.
TEST_F(PeerPairEndpointTest, StartsRefusedByTheirFirstFailingCheck) {
    using Edit = std::function<void(Json&)>;
    struct Case {
        std::string name;
        Edit edit;
        std::string error;
    };
    // The row with a bad id and a blank alias fixes the order, as the id's text must win. The long
    // public value has 770 digits, or 385 bytes, one more than the 384 allowed. The row of 768
    // zeros has the right length and is refused for its value.
    const std::vector<Case> cases = {
        {"device id with a dot", [](Json& b) { b["deviceId"] = "a.b"; },
         std::string(kLanIdentifierInvalid)},
        {"device id not a string", [](Json& b) { b["deviceId"] = 5; },
         std::string(kLanIdentifierInvalid)},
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
         lan_ui_text(kLanEmptyPeerAddressText)},
        {"short fingerprint", [](Json& b) { b["certificateFingerprint"] = "abc"; },
         lan_ui_text(kLanInvalidFingerprintText)},
        {"no public value", [](Json& b) { b.erase("srpA"); },
         std::string(kPairingSrpValueInvalidText)},
        {"public value not hex", [](Json& b) { b["srpA"] = "xyz0"; },
         std::string(kPairingSrpValueInvalidText)},
        {"public value too long", [](Json& b) { b["srpA"] = std::string(770, '1'); },
         std::string(kPairingSrpValueInvalidText)},
        {"public value zero", [](Json& b) { b["srpA"] = std::string(768, '0'); },
         std::string(kPairingSrpValueInvalidText)},
    };
    const HandRequester requester;
    for (const auto& c : cases) {
        // A fresh body for each row, so that one edit does not carry over into the next.
        Json body = requester.start_body();
        c.edit(body);
        const auto outcome = handle_peer_pair_start(lan_, body, "10.0.0.7");
        ASSERT_FALSE(outcome.reply.has_value()) << c.name;
        EXPECT_EQ(outcome.reply.error(), c.error) << c.name;
        // A refused start must leave no session behind, and the check after the loop shows that
        // none of them used up a try of the code either.
        EXPECT_TRUE(lan_.lock()->pairing_sessions.open.empty()) << c.name;
    }
    EXPECT_EQ(lan_.lock()->pairing_code.attempts_remaining, kPairingCodeAttempts);
}

TEST_F(PeerPairEndpointTest, FinishesRefusedBeforeTheSessionIsLookedAt) {
    HandRequester requester;
    // One valid finish is made for one open session, and each row spoils a copy of it. The session
    // has to outlast all of them, so the fields must be checked before the session is taken out.
    const Json finish = requester.finish_body(start(requester), "123456", test::kSelfDeviceId,
                                              std::string(64, '0'));
    struct Case {
        std::string name;
        std::function<void(Json&)> edit;
        std::string error;
    };
    // The long proof has 66 hex digits, which is 33 bytes where 32 are allowed. A missing token
    // and one that is not base64 have separate texts.
    const std::vector<Case> cases = {
        {"no proof", [](Json& b) { b.erase("proof"); }, std::string(kPairingSrpValueInvalidText)},
        {"proof too long", [](Json& b) { b["proof"] = std::string(66, 'a'); },
         std::string(kPairingSrpValueInvalidText)},
        {"no token", [](Json& b) { b.erase("tokenForReceiver"); }, std::string(kPairingTokenEmpty)},
        {"token not base64", [](Json& b) { b["tokenForReceiver"] = "not base64!"; },
         std::string(kPairingTokenMalformed)},
    };
    for (const auto& c : cases) {
        Json body = finish;
        c.edit(body);
        const auto outcome = handle_peer_pair_finish(lan_, body);
        ASSERT_FALSE(outcome.reply.has_value()) << c.name;
        EXPECT_EQ(outcome.reply.error(), c.error) << c.name;
    }
    // The session survived the malformed finishes and still pairs.
    EXPECT_TRUE(handle_peer_pair_finish(lan_, finish).reply.has_value());
}

TEST_F(PeerPairEndpointTest, AWrongCodeIsRefusedAndNothingIsStored) {
    HandRequester requester;
    // The start succeeds even here, because the code is not part of it. The refusal comes from the
    // finish, where the two proofs differ.
    const auto outcome = pair(requester, "654321");
    ASSERT_FALSE(outcome.reply.has_value());
    EXPECT_EQ(outcome.reply.error(), kLanPairingCodeRefusedText);
    EXPECT_FALSE(outcome.code_replaced);
    const auto state = lan_.lock();
    EXPECT_TRUE(state->peers.empty());
    EXPECT_FALSE(std::filesystem::exists(state->peers_file));
    EXPECT_EQ(state->pairing_code.code, "123456");
    // One wrong try is counted twice over: once against the code's total and once against the
    // address that opened the session. The two counts serve different limits.
    EXPECT_EQ(state->pairing_code.attempts_remaining, kPairingCodeAttempts - 1);
    EXPECT_EQ(state->pairing_code.wrong_by_source.at("10.0.0.7").wrong, 1);
    // A wrong finish uses up its session, so a second guess needs a new start and meets the limits
    // on starts again.
    EXPECT_TRUE(state->pairing_sessions.open.empty());
}

// Strangers at six addresses try wrong codes five times each, then again: the code the user
// reads stays as it is, each address is stopped after its free tries (refused as too fast, the
// code not compared), and the user's device pairs with the code it reads.
TEST_F(PeerPairEndpointTest, StrangersWrongTriesNeverReplaceTheCodeTheUserReads) {
    // Counts the finishes that really compared a code. How many there are depends on the speed of
    // the run, so the later checks are written in terms of this number.
    int counted = 0;
    for (int round = 0; round < 2; ++round) {
        for (int address = 0; address < 6; ++address) {
            const std::string source = "10.0.3." + std::to_string(address);
            for (int attempt = 0; attempt < 5; ++attempt) {
                SCOPED_TRACE(source + " round " + std::to_string(round) + " try " +
                             std::to_string(attempt));
                // A new requester for each try, and so a new SRP secret, while the device id stays
                // the same. The address is what the limit goes by.
                HandRequester stranger;
                stranger.device_id = "stranger";
                auto outcome = handle_peer_pair_start(lan_, stranger.start_body(), source);
                EXPECT_FALSE(outcome.code_replaced);
                // The free tries are made at once; a later one only when this slow run has
                // let the address's wait pass.
                const bool free = round == 0 && attempt < kPairingSourceFreeAttempts;
                // In the first round the free tries must be let in. After that both outcomes are
                // right: a start let in because the wait has passed goes on to a wrong finish, and
                // a start refused must say it came too fast.
                if (free || outcome.reply.has_value()) {
                    ASSERT_TRUE(outcome.reply.has_value()) << refusal(outcome);
                    outcome = handle_peer_pair_finish(
                        lan_, stranger.finish_body(*outcome.reply, "000000", test::kSelfDeviceId,
                                                   std::string(64, '0')));
                    EXPECT_EQ(refusal(outcome), kLanPairingCodeRefusedText);
                    ++counted;
                } else {
                    EXPECT_EQ(refusal(outcome), kLanPairingTooFastText);
                }
                EXPECT_FALSE(outcome.code_replaced);
                EXPECT_EQ(lan_.lock()->pairing_code.code, "123456");
            }
        }
    }
    // Thirty tries are made in each round, of which at least the free ones of the six addresses
    // must have been compared; more are possible on a slow machine.
    EXPECT_GE(counted, 6 * kPairingSourceFreeAttempts);
    // Exact equality shows that a start refused as too fast costs the code nothing. Otherwise a
    // stranger could close the code merely by asking often.
    EXPECT_EQ(lan_.lock()->pairing_code.attempts_remaining, kPairingCodeAttempts - counted);
    EXPECT_EQ(handle_peer_info(lan_)["pairingAvailable"], true);

    HandRequester requester;
    // This address has no wrong tries of its own, so the waits imposed on the six others do not
    // touch it.
    const auto paired = pair(requester, "123456", "10.0.0.7");
    ASSERT_TRUE(paired.reply.has_value()) << refusal(paired);
    EXPECT_TRUE(lan_.lock()->peers.at("requester-1").paired);
}

// The last wrong try the code takes in all closes it: the info says it pairs nobody, a start
// and even the right code are refused with the text that says why, and nothing replaces it
// but its expiry or the user's new code.
TEST_F(PeerPairEndpointTest, ACodeOutOfWrongTriesPairsNobodyAndSaysSo) {
    // Two tries are left, so the second wrong code below is the one that closes it, without having
    // to run through the whole allowance.
    lan_.lock()->pairing_code.attempts_remaining = 2;
    HandRequester early;
    early.device_id = "early";
    // Opened while the code still takes tries, to be finished after it has closed.
    const Json early_started = start(early, "10.0.5.1");
    HandRequester stranger;
    stranger.device_id = "stranger";
    // The two wrong tries come from different addresses, so that the limit on a single address
    // plays no part and only the code's total counts down.
    const auto first_wrong = pair(stranger, "000000", "10.0.5.2");
    EXPECT_EQ(refusal(first_wrong), kLanPairingCodeRefusedText);
    EXPECT_FALSE(first_wrong.code_replaced);
    // The try that closes it is announced, so that the page showing the code says so.
    const auto closing = pair(stranger, "000001", "10.0.5.3");
    EXPECT_EQ(refusal(closing), kLanPairingCodeRefusedText);
    // The flag is set although the code's text stays the same, as the check below shows. It
    // therefore means that the code's state has changed for whoever displays it, not strictly that
    // there is a new code.
    EXPECT_TRUE(closing.code_replaced);
    {
        const auto state = lan_.lock();
        EXPECT_EQ(state->pairing_code.code, "123456");
        EXPECT_EQ(state->pairing_code.attempts_remaining, 0);
    }
    EXPECT_EQ(handle_peer_info(lan_)["pairingAvailable"], false);

    HandRequester requester;
    const auto refused_start = handle_peer_pair_start(lan_, requester.start_body(), "10.0.0.7");
    // A closed code has a text of its own, different from a wrong code's, so a user who types the
    // right digits is not told that they are wrong.
    EXPECT_EQ(refusal(refused_start), kLanPairingCodeClosedText);
    EXPECT_FALSE(refused_start.code_replaced);
    // A session opened before the code closed does not pair with it either.
    const auto late = handle_peer_pair_finish(
        lan_,
        early.finish_body(early_started, "123456", test::kSelfDeviceId, std::string(64, '0')));
    // Being closed is checked at the finish as well as at the start. A check at the start alone
    // would let sessions opened earlier still pair.
    EXPECT_EQ(refusal(late), kLanPairingCodeClosedText);
    EXPECT_TRUE(lan_.lock()->peers.empty());
    EXPECT_EQ(lan_.lock()->pairing_code.code, "123456");

    // The user's new code pairs at once.
    {
        auto state = lan_.lock();
        // A new code brings its own tries and expiry. Its digits are then overwritten with known
        // ones, so that the requester below can use them.
        state->pairing_code = create_pairing_code();
        state->pairing_code.code = "654321";
    }
    EXPECT_TRUE(pair(requester, "654321", "10.0.0.7").reply.has_value());
}

TEST_F(PeerPairEndpointTest, AnExpiredCodeIsReplacedWhenAnExchangeStarts) {
    // The start reads the clock no earlier than this moment, so it finds the code already at or
    // past its expiry without any waiting.
    lan_.lock()->pairing_code.expires_at = std::chrono::steady_clock::now();
    HandRequester requester;
    const auto outcome = handle_peer_pair_start(lan_, requester.start_body(), "10.0.0.7");
    ASSERT_TRUE(outcome.reply.has_value());
    EXPECT_TRUE(outcome.code_replaced);
    // The replacement's digits are not known beforehand, so they are read from the state. A user
    // would do the same from the receiver's screen, after the start has put the new code there.
    const std::string current = lan_.lock()->pairing_code.code;
    EXPECT_FALSE(pairing_code_spent(lan_.lock()->pairing_code));
    // The exchange runs on the new code.
    EXPECT_TRUE(handle_peer_pair_finish(
                    lan_, requester.finish_body(*outcome.reply, current, test::kSelfDeviceId,
                                                std::string(64, '0')))
                    .reply.has_value());
}

// A finish whose session is gone (used, unknown or expired) is answered as lost, not as a wrong
// code, and counts no wrong try.
TEST_F(PeerPairEndpointTest, ASessionIsUsedOnceAndALostOneIsAnsweredAsLost) {
    HandRequester requester;
    const Json finish = requester.finish_body(start(requester), "123456", test::kSelfDeviceId,
                                              std::string(64, '0'));
    ASSERT_TRUE(handle_peer_pair_finish(lan_, finish).reply.has_value());
    // The same finish, unchanged and still with a correct proof, is sent again. It is refused
    // because the first one took its session out.
    const auto again = handle_peer_pair_finish(lan_, finish);
    ASSERT_FALSE(again.reply.has_value());
    EXPECT_EQ(refusal(again), kLanPairingSessionLostText);
    Json unknown = finish;
    // The right length for a session id but belonging to no session, so it is the lookup that
    // fails.
    unknown["sessionId"] = std::string(32, '0');
    EXPECT_EQ(refusal(handle_peer_pair_finish(lan_, unknown)), kLanPairingSessionLostText);

    HandRequester slow;
    slow.device_id = "slow";
    // The pairing above replaced the code, so the slow requester needs the new one. Its proof is
    // then correct, and age is the only thing left to refuse it.
    const std::string next_code = lan_.lock()->pairing_code.code;
    const Json slow_finish = slow.finish_body(start(slow, "10.0.0.8"), next_code,
                                              test::kSelfDeviceId, std::string(64, '0'));
    // Moving the start time back by a full lifetime ages the session without waiting. The front
    // entry is the slow requester's, as the earlier session was already used.
    lan_.lock()->pairing_sessions.open.front().started_at -= kPairingSessionLifetime;
    EXPECT_EQ(refusal(handle_peer_pair_finish(lan_, slow_finish)), kLanPairingSessionLostText);
    // None counted as a wrong try of the new code.
    EXPECT_EQ(lan_.lock()->pairing_code.attempts_remaining, kPairingCodeAttempts);
    EXPECT_EQ(lan_.lock()->pairing_code.code, next_code);
}

TEST_F(PeerPairEndpointTest, ACodeSpentByAnotherDeviceMeanwhileDoesNotPairTwice) {
    HandRequester first;
    HandRequester second;
    second.device_id = "requester-2";
    // Both sessions are opened under the same code before either is finished, and both requesters
    // know it.
    const Json first_started = start(first, "10.0.0.7");
    const Json second_started = start(second, "10.0.0.8");
    ASSERT_TRUE(
        handle_peer_pair_finish(lan_, first.finish_body(first_started, "123456",
                                                        test::kSelfDeviceId, std::string(64, '0')))
            .reply.has_value());
    const auto late = handle_peer_pair_finish(
        lan_,
        second.finish_body(second_started, "123456", test::kSelfDeviceId, std::string(64, '0')));
    // The second requester's code was right when it started, but the first pairing has replaced
    // it. The answer is that of a wrong code and not of a lost session, since the session itself
    // is still there.
    EXPECT_EQ(late.reply.error(), kLanPairingCodeRefusedText);
    EXPECT_EQ(lan_.lock()->peers.count("requester-2"), 0u);
}

// Starts that are never finished, flooded from 32 addresses at the rate each may start, push out
// no requester's session: the requester who started first pairs with the right code.
TEST_F(PeerPairEndpointTest, UnfinishedStartsFromManyAddressesDoNotPushOutARequester) {
    HandRequester requester;
    const Json started = start(requester, "10.0.0.7");
    HandRequester stranger;
    stranger.device_id = "stranger";
    // Going round all the addresses before coming back to the first gives each address exactly its
    // burst, so every start is accepted and the limit on speed does not hide the one on places.
    for (int round = 0; round < kPairingStartBurst; ++round) {
        for (int address = 0; address < 32; ++address) {
            const std::string source = "10.0.6." + std::to_string(address);
            const auto outcome = handle_peer_pair_start(lan_, stranger.start_body(), source);
            EXPECT_TRUE(outcome.reply.has_value()) << source << " " << refusal(outcome);
        }
    }
    // With a burst of three and two places for an address, the 96 accepted starts leave 64
    // sessions, and the requester's own makes 65. The third start of an address pushed out that
    // address's first, not somebody else's.
    EXPECT_EQ(lan_.lock()->pairing_sessions.open.size(), 1 + 32 * kMaxPairingSessionsPerSource);
    const auto paired = handle_peer_pair_finish(
        lan_, requester.finish_body(started, "123456", test::kSelfDeviceId, std::string(64, '0')));
    ASSERT_TRUE(paired.reply.has_value()) << refusal(paired);
    EXPECT_TRUE(lan_.lock()->peers.at("requester-1").paired);
}

// Each address starts a burst of three, then one per interval: a start beyond that is refused
// before anything is computed for it and holds no place; an address's third open session
// replaces only its own oldest.
TEST_F(PeerPairEndpointTest, StartsAreLimitedPerAddressAndAThirdSessionReplacesOnlyItsOwnOldest) {
    HandRequester requester;
    // Kept because this is the session that the third start below is expected to push out.
    const Json oldest = start(requester, "10.0.0.66");
    (void)start(requester, "10.0.0.66");
    (void)start(requester, "10.0.0.66");
    EXPECT_EQ(lan_.lock()->pairing_sessions.open.size(), kMaxPairingSessionsPerSource);
    // The code and the proof are both right, so being answered as lost shows that the session had
    // been dropped.
    EXPECT_EQ(refusal(handle_peer_pair_finish(
                  lan_, requester.finish_body(oldest, "123456", test::kSelfDeviceId,
                                              std::string(64, '0')))),
              kLanPairingSessionLostText);
    const auto too_fast = handle_peer_pair_start(lan_, requester.start_body(), "10.0.0.66");
    EXPECT_EQ(refusal(too_fast), kLanPairingTooFastText);
    {
        auto state = lan_.lock();
        EXPECT_EQ(state->pairing_sessions.open.size(), kMaxPairingSessionsPerSource);
        // The count of starts in progress must be back at zero after a refusal. If a refused start
        // kept its place, repeated refusals would slowly fill the table.
        EXPECT_EQ(state->pairing_sessions.starting, 0u);
        // One interval later the address may start once more.
        state->pairing_sessions.start_credit.at("10.0.0.66") -= kPairingStartInterval;
    }
    EXPECT_TRUE(
        handle_peer_pair_start(lan_, requester.start_body(), "10.0.0.66").reply.has_value());
    EXPECT_EQ(refusal(handle_peer_pair_start(lan_, requester.start_body(), "10.0.0.66")),
              kLanPairingTooFastText);
}

// A full table refuses a new stranger and keeps every open session: the first one still pairs.
TEST_F(PeerPairEndpointTest, AFullTableRefusesANewStartAndDropsNoOpenSession) {
    HandRequester requester;
    const Json first = start(requester, "10.0.0.7");
    HandRequester stranger;
    stranger.device_id = "stranger";
    // Begins at 1 because the requester already holds one place. Each start has its own address,
    // so that the limits on a single address stay out of it: i = 105 would give 10.2.1.5.
    for (std::size_t i = 1; i < kMaxPairingSessions; ++i) {
        (void)start(stranger, "10.2." + std::to_string(i / 100) + "." + std::to_string(i % 100));
    }
    EXPECT_EQ(lan_.lock()->pairing_sessions.open.size(), kMaxPairingSessions);
    // The address is new and has its whole burst left, so only the full table can be the reason
    // for the refusal.
    const auto busy = handle_peer_pair_start(lan_, stranger.start_body(), "10.3.0.1");
    EXPECT_EQ(refusal(busy), kLanPairingBusyText);
    EXPECT_EQ(lan_.lock()->pairing_sessions.open.size(), kMaxPairingSessions);
    // A finish frees its place, and the same address that was told to wait then gets it. Being
    // refused as busy did not bar that address from starting.
    const auto paired = handle_peer_pair_finish(
        lan_, requester.finish_body(first, "123456", test::kSelfDeviceId, std::string(64, '0')));
    ASSERT_TRUE(paired.reply.has_value()) << refusal(paired);
    // The place it left takes the next start.
    EXPECT_TRUE(handle_peer_pair_start(lan_, stranger.start_body(), "10.3.0.1").reply.has_value());
}

TEST_F(PeerPairEndpointTest, AFailedSaveLeavesTheTableAsItWas) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The peers file's folder is a plain file, so the file cannot be written.
    const auto blocker = folder_.path() / "blocked";
    // The stream is a temporary and is closed at the end of this statement, so the plain file is
    // on disk before anything tries to use it as a folder.
    std::ofstream(blocker) << "x";
    lan_.lock()->peers_file = blocker / "peers.json";
    HandRequester requester;
    const auto outcome = pair(requester, "123456");
    ASSERT_FALSE(outcome.reply.has_value());
    // Only the beginning of the message is fixed, because what follows it is the detail of the
    // failed save.
    EXPECT_THAT(outcome.reply.error(), StartsWith("保存配对设备失败: "));
    // The save fails after the code has already served for a correct proof, so the code is
    // replaced even though the pairing is undone. It cannot be used a second time.
    EXPECT_TRUE(outcome.code_replaced);
    const auto state = lan_.lock();
    // The entry must be gone from memory too. Otherwise the device would count as paired until the
    // next restart and be forgotten afterwards.
    EXPECT_TRUE(state->peers.empty());
    EXPECT_NE(state->pairing_code.code, "123456");  // the code was spent all the same
}

// ---- The requesting side: pairing with a discovered peer over TLS ----

// A receiver on 127.0.0.1: its own LAN state, served by the pairing steps.
class Receiver {
public:
    // The certificate the server presents is passed in apart from the identity in the state, which
    // always carries the second one's fingerprint. A test can so run a receiver that claims one
    // certificate and shows another.
    explicit Receiver(const std::filesystem::path& folder,
                      const LocalLanIdentity& certificate_identity)
        : lan_(test::make_test_lan_state(folder / "Receiver")) {
        {
            auto state = lan_.lock();
            state->identity = identity_of("second");
            // Only the id in this copy is changed. The fingerprint remains that of the second
            // identity, which the requester's fixture records for "receiver-1".
            state->identity.device_id = "receiver-1";
            state->settings.device_alias = "Receiver PC";
        }
        // Started last, because its handler uses the state and the hooks, and a request may come
        // in as soon as the port is open.
        server_ = std::make_unique<test::TlsTestServer>(
            test::tls_server_options(certificate_identity),
            [this](const test::RecordedPeerRequest& request) { return answer(request); });
    }

    Guarded<LanState>& lan() { return lan_; }
    test::TlsTestServer& server() { return *server_; }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(server_->port()); }

    // Replaces the reply of a successful finish (the endpoint's reply goes in).
    void set_rewrite_reply(std::function<Json(Json)> rewrite) {
        std::lock_guard lock(hooks_mutex_);
        rewrite_reply_ = std::move(rewrite);
    }
    // Runs while a finish is being answered.
    void set_during_finish(std::function<void()> hook) {
        std::lock_guard lock(hooks_mutex_);
        during_finish_ = std::move(hook);
    }
    // Answers every start with this status instead (an older device: 401, 404, 405).
    void set_start_status(int status) {
        std::lock_guard lock(hooks_mutex_);
        start_status_ = status;
    }

    // One pairing step's answer, as the LAN port gives it.
    static test::ServerReply reply_of(const PeerPairingOutcome& outcome) {
        // A refusal becomes an HTTP error whose status is derived from the text and whose detail
        // carries the text itself. That is what the requester has to work from when it reports the
        // failure.
        if (!outcome.reply) {
            const int status = pairing_refusal_status(outcome.reply.error());
            const Json error{{"status", status},
                             {"title", std::string(lan_reason_phrase(status))},
                             {"detail", outcome.reply.error()}};
            return test::http_reply(status, lan_reason_phrase(status), dump_json_compact(error));
        }
        return test::http_reply(200, "OK", dump_json_compact(*outcome.reply));
    }

private:
    test::ServerReply answer(const test::RecordedPeerRequest& request) {
        // The hooks are copied under the mutex and called after it is released. A hook may take
        // other locks or run for long without holding up the test's setters.
        std::function<Json(Json)> rewrite_reply;
        std::function<void()> during_finish;
        int start_status = 0;
        {
            std::lock_guard lock(hooks_mutex_);
            rewrite_reply = rewrite_reply_;
            during_finish = during_finish_;
            start_status = start_status_;
        }
        // A body that cannot be parsed becomes an empty Json value, and the handler refuses it
        // through its ordinary field checks.
        auto body = parse_json_strict(request.body);
        if (request.method == "POST" && request.target == "/wyndlace/v1/pair/start") {
            // Answers before the handler is reached, so no session is opened and the receiver's
            // code is untouched.
            if (start_status != 0) {
                return test::http_reply(start_status, lan_reason_phrase(start_status),
                                        R"({"detail":"接口不存在。"})");
            }
            // The source is always the loopback address, so all pairings made through one receiver
            // share a single address's limits.
            return reply_of(handle_peer_pair_start(lan_, body.value_or(Json()), "127.0.0.1"));
        }
        if (request.method == "POST" && request.target == "/wyndlace/v1/pair/finish") {
            if (during_finish) {
                // Runs after the requester has sent its finish and before it gets an answer, which
                // is the moment to change the requester's state behind its back.
                during_finish();
            }
            PeerPairingOutcome outcome = handle_peer_pair_finish(lan_, body.value_or(Json()));
            // Applied only to an accepted finish. By then the receiver has already stored its
            // side, so a rewritten reply tests what the requester alone makes of it.
            if (outcome.reply && rewrite_reply) {
                outcome.reply = rewrite_reply(*outcome.reply);
            }
            return reply_of(outcome);
        }
        return test::http_reply(404, "Not Found", R"({"detail":"接口不存在。"})");
    }

    // Guards the three hooks below, which the test sets while the server's handler may be reading
    // them.
    std::mutex hooks_mutex_;
    std::function<Json(Json)> rewrite_reply_;
    std::function<void()> during_finish_;
    int start_status_ = 0;
    Guarded<LanState> lan_;
    // Declared last and therefore destroyed first, so the server is gone before the state and the
    // hooks its handler refers to.
    std::unique_ptr<test::TlsTestServer> server_;
};

// A requester that has already discovered one receiver, running over real TLS. Both ends keep
// their files in the same temporary folder, in separate subfolders.
class PairLanPeerTest : public ::testing::Test {
protected:
    PairLanPeerTest()
        : lan_(test::make_test_lan_state(folder_.path() / "Requester")),
          receiver_(folder_.path(), identity_of("second")) {
        // The lock is held until the constructor ends, so the identity and the discovered entry go
        // in together.
        auto state = lan_.lock();
        state->identity = identity_of("first");
        state->identity.device_id = "requester-1";
        state->settings.device_alias = "Requester PC";
        // The receiver as discovery recorded it, its fingerprint as announced.
        LanDiscoveredPeer peer;
        peer.device_id = "receiver-1";
        peer.alias = "Receiver PC";
        peer.base_url = receiver_.base_url();
        // This fingerprint is what the requester holds the TLS certificate against. The tests with
        // another host work by changing it, the address, or both.
        peer.certificate_fingerprint = identity_of("second").fingerprint;
        peer.last_seen_at_utc = now_utc();
        peer.pairing_available = true;
        peer.online = true;
        state->peers[peer.device_id] = peer;
    }

    // Returns a copy taken under the lock, so a test can compare the entry before and after a
    // step. It throws if the entry is gone, so tests that remove it look at the map itself.
    LanDiscoveredPeer entry() { return lan_.lock()->peers.at("receiver-1"); }
    Expected<Json, std::string> pair(std::string code) {
        return pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", code}});
    }
    // A success replaces the code, and a wrong code uses up tries and is held against the address.
    // Without this reset, the later rows of a table would be refused for what the earlier ones
    // did.
    void reset_receiver_code() {
        auto receiver_state = receiver_.lan().lock();
        receiver_state->pairing_code.code = "123456";
        receiver_state->pairing_code.attempts_remaining = kPairingCodeAttempts;
        receiver_state->pairing_code.wrong_by_source.clear();
        receiver_state->pairing_code.expires_at =
            std::chrono::steady_clock::now() + std::chrono::seconds(300);
        // Every case pairs from the one address: the starts it made before are forgotten.
        receiver_state->pairing_sessions = LanPairingSessions{};
    }

    test::TempFolder folder_;
    Guarded<LanState> lan_;
    Receiver receiver_;
};

TEST_F(PairLanPeerTest, BothSidesEndPairedAndTheCodeNeverTravels) {
    const auto result = pair("123456");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, (Json{{"deviceId", "receiver-1"},
                             {"alias", "Receiver PC"},
                             {"baseUrl", receiver_.base_url()},
                             {"certificateFingerprint", identity_of("second").fingerprint},
                             {"paired", true}}));

    // Each step makes its own connection. Waiting for both ensures that the server has recorded
    // them before the list of requests is read.
    receiver_.server().wait_for_connections(2);
    const auto requests = receiver_.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/wyndlace/v1/pair/start");
    EXPECT_EQ(requests[1].target, "/wyndlace/v1/pair/finish");
    const Json start = parse_json_strict(requests[0].body).value();
    EXPECT_THAT(json_member_names(start),
                ElementsAre("deviceId", "alias", "baseUrl", "certificateFingerprint", "srpA"));
    EXPECT_EQ(start["deviceId"], "requester-1");
    EXPECT_EQ(start["alias"], "Requester PC");
    EXPECT_EQ(start["baseUrl"], choose_local_base_url(29766));
    EXPECT_EQ(start["certificateFingerprint"], identity_of("first").fingerprint);
    const Json finish = parse_json_strict(requests[1].body).value();
    EXPECT_THAT(json_member_names(finish), ElementsAre("sessionId", "proof", "tokenForReceiver"));
    for (const auto& request : requests) {
        // Looks for the digits as plain text in both bodies. That covers the point of the
        // exchange: the receiver learns that the requester knows the code without being sent it.
        EXPECT_EQ(request.body.find("123456"), std::string::npos) << request.body;
    }
    const std::string token_for_receiver = finish["tokenForReceiver"].get<std::string>();

    const LanDiscoveredPeer mine = entry();
    EXPECT_TRUE(mine.paired);
    EXPECT_EQ(mine.paired_certificate_fingerprint, identity_of("second").fingerprint);
    // The mirror image of what the receiver keeps: the requester stores a hash of the token it
    // handed out and, in full, the one it was given.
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
    // The parameter has two names. An empty pairingCode counts as absent, so the value under
    // "code" is used.
    const auto result = pair_lan_peer(
        lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", ""}, {"code", "123456"}});
    ASSERT_TRUE(result.has_value()) << result.error();
}

TEST_F(PairLanPeerTest, ParametersAndTheEntryAreCheckedBeforeAnythingIsSent) {
    struct Case {
        Json params;
        std::string error;
    };
    // The empty object lacks both parameters and is told about the code, so the code is checked
    // first. A number in place of the code counts as missing, and device ids are compared with
    // their letter case.
    const std::vector<Case> cases = {
        {Json::object(), "code is required."},
        {Json{{"deviceId", "receiver-1"}, {"pairingCode", 5}}, "code is required."},
        {Json{{"pairingCode", "123456"}}, "deviceId is required."},
        {Json{{"deviceId", ""}, {"code", "123456"}}, "deviceId is required."},
        {Json::array(), "code is required."},
        {Json{{"deviceId", "RECEIVER-1"}, {"code", "123456"}},
         lan_ui_text(kLanPeerNotDiscoveredText)},
    };
    for (const auto& c : cases) {
        const auto result = pair_lan_peer(lan_, c.params);
        ASSERT_FALSE(result.has_value()) << c.params.dump();
        EXPECT_EQ(result.error(), c.error) << c.params.dump();
    }
    // The address has the http scheme, which cannot be used for pairing, so the attempt ends
    // before any connection is made.
    lan_.lock()->peers.at("receiver-1").base_url = "http://127.0.0.1:1";
    EXPECT_EQ(pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"}, {"code", "123456"}}).error(),
              lan_ui_text(kLanPeerAddressUnreadableText));
    EXPECT_FALSE(entry().paired);
    EXPECT_TRUE(receiver_.server().requests().empty());
}

// What the method router reports by kind: the request's own faults (a missing code or device
// id, a code the other PC refuses) as refusals, an undiscovered device as not found, and a PC
// that cannot be reached as a failure.
TEST_F(PairLanPeerTest, EachFailureCarriesTheKindOfWhoseFaultItIs) {
    struct Case {
        Json params;
        OperationErrorKind kind;
    };
    const Case cases[] = {
        {Json{{"deviceId", "receiver-1"}, {"pairingCode", "000000"}},
         OperationErrorKind::InvalidParams},
        {Json{{"deviceId", "receiver-1"}}, OperationErrorKind::InvalidParams},
        {Json{{"pairingCode", "123456"}}, OperationErrorKind::InvalidParams},
        {Json{{"deviceId", "nobody"}, {"pairingCode", "123456"}}, OperationErrorKind::NotFound},
    };
    for (const Case& c : cases) {
        const auto result = pair_lan_peer_operation(lan_, c.params);
        ASSERT_FALSE(result.has_value()) << c.params.dump();
        EXPECT_EQ(result.error().kind, c.kind) << c.params.dump();
        // The first row does reach the receiver and costs it a wrong try; clearing that keeps the
        // rows independent of their order.
        reset_receiver_code();
    }
    EXPECT_FALSE(entry().paired);
    // The parameters are now faultless and only the stored address is unusable, so the kind must
    // change from a fault of the request to a failure of the operation.
    lan_.lock()->peers.at("receiver-1").base_url = "http://127.0.0.1:1";
    const auto unreachable =
        pair_lan_peer_operation(lan_, Json{{"deviceId", "receiver-1"}, {"code", "123456"}});
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error().kind, OperationErrorKind::Failed);
}

TEST_F(PairLanPeerTest, AWrongCodeIsRefusedInTheUiLanguageAndStoresNothing) {
    const auto result = pair("000000");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The pairing code is wrong or has expired.");
    EXPECT_FALSE(entry().paired);
    // The wrong code must leave the requester as it was too: no token in the entry and, as checked
    // next, no peers file written.
    EXPECT_FALSE(entry().token.has_value());
    EXPECT_FALSE(std::filesystem::exists(lan_.lock()->peers_file));
    EXPECT_TRUE(receiver_.lan().lock()->peers.empty());
    EXPECT_EQ(receiver_.lan().lock()->pairing_code.code, "123456");
}

TEST_F(PairLanPeerTest, AnOlderDeviceIsNeverSentTheCode) {
    for (const int status : {401, 404, 405}) {
        receiver_.set_start_status(status);
        const auto result = pair("123456");
        ASSERT_FALSE(result.has_value()) << status;
        EXPECT_EQ(result.error(), kLanPeerTooOldEnglishText) << status;
    }
    // There is one connection for each of the three statuses. The finish is never tried, as the
    // loop below confirms by looking at the targets.
    receiver_.server().wait_for_connections(3);
    for (const auto& request : receiver_.server().requests()) {
        EXPECT_EQ(request.target, "/wyndlace/v1/pair/start");
        EXPECT_EQ(request.body.find("123456"), std::string::npos);
    }
    EXPECT_FALSE(entry().paired);
}

TEST_F(PairLanPeerTest, AReceiverWithAnotherCertificateIsNotTalkedTo) {
    // It presents the third certificate while the requester's entry still expects the second.
    Receiver impostor(folder_.path() / "impostor", identity_of("third"));
    lan_.lock()->peers.at("receiver-1").base_url = impostor.base_url();
    const auto result = pair("123456");
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error(), HasSubstr("certificate verify failed"));
    // The connection is made and then fails during the handshake. Waiting for it first matters,
    // since an empty list of requests would otherwise prove nothing.
    impostor.server().wait_for_connections(1);
    EXPECT_TRUE(impostor.server().requests().empty());
    EXPECT_TRUE(impostor.lan().lock()->peers.empty());
    EXPECT_FALSE(entry().paired);
}

// A rogue host announced itself under the receiver's id with its own certificate; the user
// typed the real receiver's code into the rogue's row. The rogue terminates TLS itself and
// forwards both steps to the real receiver: the receiver checks the confirmation with its own
// fingerprint, the requester made it with the rogue's, so the receiver refuses and neither side
// stores anything.
TEST_F(PairLanPeerTest, ARelayThatTerminatesTlsWithItsOwnCertificateFails) {
    // The real receiver's state, with which the relay's handler deals as if it were a requester at
    // 10.0.0.66.
    Guarded<LanState>& real = receiver_.lan();
    test::TlsTestServer relay(
        test::tls_server_options(identity_of("third")),
        [&real](const test::RecordedPeerRequest& request) {
            auto body = parse_json_strict(request.body).value_or(Json());
            if (request.target == "/wyndlace/v1/pair/start") {
                return Receiver::reply_of(handle_peer_pair_start(real, body, "10.0.0.66"));
            }
            return Receiver::reply_of(handle_peer_pair_finish(real, body));
        });
    {
        auto state = lan_.lock();
        LanDiscoveredPeer& announced = state->peers.at("receiver-1");
        announced.base_url = "https://127.0.0.1:" + std::to_string(relay.port());
        // The requester expects the third certificate, so the TLS connection to the relay
        // succeeds. What must stop the pairing is the proof, not the handshake.
        announced.certificate_fingerprint = identity_of("third").fingerprint;
    }
    const auto result = pair("123456");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The pairing code is wrong or has expired.");
    relay.wait_for_connections(2);
    // Both steps got through, which shows that the refusal came at the finish and not from some
    // earlier failure.
    EXPECT_EQ(relay.requests().size(), 2u);
    EXPECT_FALSE(entry().paired);
    EXPECT_FALSE(entry().token.has_value());
    EXPECT_FALSE(std::filesystem::exists(lan_.lock()->peers_file));
    const auto state = real.lock();
    EXPECT_TRUE(state->peers.empty());
    EXPECT_FALSE(std::filesystem::exists(state->peers_file));
    // The code was not spent; the relay's address was charged one wrong try.
    EXPECT_EQ(state->pairing_code.code, "123456");
    EXPECT_EQ(state->pairing_code.wrong_by_source.at("10.0.0.66").wrong, 1);
}

// A rogue answering as the receiver, without its code: what it gets from the requester is a
// public value and a confirmation only, and replaying that confirmation to the real receiver
// (under a session the rogue opened itself) does not pair the rogue.
TEST_F(PairLanPeerTest, ARogueWithoutTheCodeGetsNothingThatPairs) {
    test::TlsTestServer rogue(
        test::tls_server_options(identity_of("third")),
        [&](const test::RecordedPeerRequest& request) {
            if (request.target == "/wyndlace/v1/pair/start") {
                // Opens an exchange with the real receiver, and hands its answer on.
                HandRequester self;
                // The rogue starts under its own id, certificate and SRP value. The session it
                // opens holds these, while the requester's proof is made with the requester's own,
                // so the two cannot agree even though the typed code is right.
                self.device_id = "rogue-1";
                self.fingerprint = identity_of("third").fingerprint;
                return Receiver::reply_of(
                    handle_peer_pair_start(receiver_.lan(), self.start_body(), "10.0.0.66"));
            }
            auto body = parse_json_strict(request.body).value_or(Json());
            // The body is passed on as it came. Its session id is the one from the rogue's start,
            // so the finish does reach an open session and fails on the proof.
            return Receiver::reply_of(handle_peer_pair_finish(receiver_.lan(), body));
        });
    {
        auto state = lan_.lock();
        LanDiscoveredPeer& announced = state->peers.at("receiver-1");
        announced.base_url = "https://127.0.0.1:" + std::to_string(rogue.port());
        announced.certificate_fingerprint = identity_of("third").fingerprint;
    }
    const auto result = pair("123456");
    ASSERT_FALSE(result.has_value());
    rogue.wait_for_connections(2);
    const auto requests = rogue.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json start = parse_json_strict(requests[0].body).value();
    const Json finish = parse_json_strict(requests[1].body).value();
    EXPECT_THAT(json_member_names(start),
                ElementsAre("deviceId", "alias", "baseUrl", "certificateFingerprint", "srpA"));
    EXPECT_THAT(json_member_names(finish), ElementsAre("sessionId", "proof", "tokenForReceiver"));
    for (const auto& request : requests) {
        EXPECT_EQ(request.body.find("123456"), std::string::npos);
    }
    EXPECT_FALSE(entry().paired);
    const auto state = receiver_.lan().lock();
    EXPECT_TRUE(state->peers.empty());
    EXPECT_EQ(state->pairing_code.code, "123456");
    // The replay is counted like any wrong code, so such attempts run into the same limits.
    EXPECT_EQ(state->pairing_code.attempts_remaining, kPairingCodeAttempts - 1);
}

TEST_F(PairLanPeerTest, RepliesThatAreAcceptedOrRefused) {
    struct Case {
        std::string name;
        std::function<Json(Json)> rewrite;
        std::optional<std::string> error;  // none: accepted
    };
    // The rows also show the order of the requester's checks: the device's identity, then the form
    // of the token, then the proof. A missing token is reported as such although the proof could
    // not match either. Letter case is ignored in the fingerprint but not in the device id.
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
         lan_ui_text(kLanPairReplyMismatchText)},
        {"another fingerprint",
         [](Json reply) {
             reply["certificateFingerprint"] = test::kFingerprintA;
             return reply;
         },
         lan_ui_text(kLanPairReplyMismatchText)},
        {"no device id",
         [](Json reply) {
             reply.erase("deviceId");
             return reply;
         },
         lan_ui_text(kLanPairReplyMismatchText)},
        {"a token that is too short",
         [](Json reply) {
             // Valid base64 for only three bytes, so it passes the check of the form and fails the
             // one on length.
             reply["tokenForRequester"] = "AAAA";
             return reply;
         },
         std::string(kPairingTokenTooShort)},
        {"no token",
         [](Json reply) {
             reply.erase("tokenForRequester");
             return reply;
         },
         std::string(kPairingTokenEmpty)},
        {"another token than the proof covers",
         [](Json reply) {
             // A well-formed token, but not the one the receiver's proof was made over. Nothing
             // but the proof can detect the exchange.
             reply["tokenForRequester"] = new_pairing_token();
             return reply;
         },
         "The pairing code is wrong or has expired."},
        {"no proof",
         [](Json reply) {
             reply.erase("proof");
             return reply;
         },
         "The pairing code is wrong or has expired."},
        {"a proof with one bit changed",
         [](Json reply) {
             std::string proof = reply["proof"].get<std::string>();
             // Sets the first digit to one that differs from what was there, so the proof remains
             // valid hex of the right length and only its value is wrong.
             proof[0] = proof[0] == '0' ? '1' : '0';
             reply["proof"] = proof;
             return reply;
         },
         "The pairing code is wrong or has expired."},
    };
    for (const auto& c : cases) {
        // The receiver accepts the finish in each row before its reply is rewritten, so its code
        // has been used up every time.
        reset_receiver_code();
        receiver_.set_rewrite_reply(c.rewrite);
        const auto result = pair("123456");
        if (c.error) {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
            EXPECT_FALSE(entry().paired) << c.name;
        } else {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
            EXPECT_TRUE(entry().paired) << c.name;
            // The entry is shared by all the rows. Left as paired after the first one, it would
            // fail the later checks that nothing was stored.
            lan_.lock()->peers.at("receiver-1").paired = false;
        }
    }
}

TEST_F(PairLanPeerTest, PairingAgainReplacesTheTokens) {
    ASSERT_TRUE(pair("123456"));
    const LanDiscoveredPeer first = entry();
    // The first pairing replaced the code, so the second needs the current one from the receiver's
    // state.
    const std::string next_code = receiver_.lan().lock()->pairing_code.code;
    const auto again = pair(next_code);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ((*again)["paired"], true);
    const LanDiscoveredPeer second = entry();
    EXPECT_NE(second.token, first.token);
    EXPECT_NE(second.inbound_token_hash, first.inbound_token_hash);
}

TEST_F(PairLanPeerTest, AnEntryWhoseIdentityChangedDuringTheExchangeIsNotPaired) {
    // The hook takes the requester's lock while its pairing call waits for the answer, so the call
    // must not hold that lock across the request. If it did, the test would hang. It also means
    // the entry has to be checked again before the result is stored.
    receiver_.set_during_finish([this] {
        // Discovery heard the device again with another certificate meanwhile.
        lan_.lock()->peers.at("receiver-1").certificate_fingerprint = test::kFingerprintA;
    });
    const auto result = pair("123456");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "设备身份已更改，请重新发现并配对。");
    EXPECT_FALSE(entry().paired);
    EXPECT_FALSE(entry().token.has_value());
}

TEST_F(PairLanPeerTest, AnEntryThatDisappearedDuringTheExchangeIsNotPaired) {
    // The same gap as in the test above, but here the entry is removed altogether. The result must
    // not bring it back, which the last check confirms.
    receiver_.set_during_finish([this] { lan_.lock()->peers.erase("receiver-1"); });
    const auto result = pair("123456");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Peer disappeared.");
    EXPECT_TRUE(lan_.lock()->peers.empty());
}

// Forgetting a device that is still heard keeps it among the nearby devices, unpaired: pairing
// it again works at once, without waiting for its next announce.
TEST_F(PairLanPeerTest, AForgottenDeviceStillHeardPairsAgainAtOnce) {
    ASSERT_TRUE(pair("123456").has_value());
    const Instant seen = entry().last_seen_at_utc;
    LanContext context;
    // The context wants a shared pointer, but the state is a member of the fixture. The empty
    // deleter keeps the pointer from freeing it.
    context.state = std::shared_ptr<Guarded<LanState>>(&lan_, [](Guarded<LanState>*) {});

    const auto forgot = forget_lan_peer(context, Json{{"deviceId", "receiver-1"}});
    ASSERT_TRUE(forgot.has_value());
    EXPECT_EQ(*forgot, (Json{{"ok", true}}));
    const Json rows = list_peers_json(*lan_.lock());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["deviceId"], "receiver-1");
    EXPECT_FALSE(rows[0]["paired"].get<bool>());
    EXPECT_TRUE(rows[0]["online"].get<bool>());
    // Forgetting leaves the sighting as it was: the row keeps the time recorded before the
    // pairing.
    EXPECT_EQ(rows[0]["lastSeenAtUtc"], format_rfc3339_utc(seen));
    // Nothing of the pairing is left: no token lets it in, and the peers file lists nothing.
    const LanDiscoveredPeer forgotten = entry();
    EXPECT_FALSE(forgotten.token.has_value());
    EXPECT_FALSE(forgotten.paired_certificate_fingerprint.has_value());
    EXPECT_FALSE(authenticate_peer(*lan_.lock(), "receiver-1", "Bearer anything").has_value());
    // A second state on the same folder, filled from the file alone, shows that the pairing has
    // gone from disk and not just from memory.
    LanState reread = test::make_test_lan_state(folder_.path() / "Requester");
    load_paired_devices(reread);
    EXPECT_TRUE(reread.peers.empty());

    // The first pairing replaced the receiver's code, and this puts the known one back. The
    // receiver still has its own entry for the requester, so pairing again must also work over an
    // old one.
    reset_receiver_code();
    const auto again = pair("123456");
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_TRUE(entry().paired);
}

// A stranger announcing the receiver's id with its own certificate gets a row of its own: the
// id alone then names neither row, the fingerprint names the receiver, and once paired the
// receiver is its id's one entry, which the stranger's announces no longer touch.
TEST_F(PairLanPeerTest, AStrangerSharingTheIdIsToldApartByTheFingerprint) {
    const std::string fingerprint = identity_of("second").fingerprint;
    // Builds an announce from an identity in which only the id and the fingerprint are filled in.
    // Both senders use the same id and alias, so the fingerprint and the address are what set them
    // apart.
    const auto announce = [](std::string_view announced_fingerprint, std::uint16_t port) {
        LocalLanIdentity identity;
        identity.device_id = "receiver-1";
        identity.fingerprint = std::string(announced_fingerprint);
        return build_discovery_announce(identity, "Receiver PC", port, true);
    };
    const std::uint16_t port = parse_lan_base_url(receiver_.base_url())->port;
    {
        auto state = lan_.lock();
        // The fixture's ready-made entry is removed, so that both rows come from announces. The
        // stranger is heard first, so the receiver cannot win merely by having been there before.
        state->peers.clear();
        ASSERT_EQ(upsert_discovered_peer(*state, announce(test::kFingerprintB, 1), "127.0.0.2"),
                  DiscoveryUpsert::kRecorded);
        ASSERT_EQ(upsert_discovered_peer(*state, announce(fingerprint, port), "127.0.0.1"),
                  DiscoveryUpsert::kRecorded);
        const Json rows = list_peers_json(*state);
        ASSERT_EQ(rows.size(), 2u);
        for (const Json& row : rows) {
            // The default is false, so a row without the member fails here. The last check of the
            // test uses true for the same reason.
            EXPECT_TRUE(row.value("sameDeviceId", false)) << row.dump();
        }
    }

    // An id that fits two rows is refused as a fault of the request, and the receiver is not
    // contacted. Picking either row could send the exchange to the wrong device.
    const auto unnamed = pair_lan_peer_operation(
        lan_, Json{{"deviceId", "receiver-1"}, {"pairingCode", "123456"}});
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_EQ(unnamed.error().kind, OperationErrorKind::InvalidParams);
    EXPECT_EQ(unnamed.error().message, lan_ui_text(lan_texts::kPeerIdShared));
    EXPECT_TRUE(receiver_.server().requests().empty());

    const auto paired = pair_lan_peer(lan_, Json{{"deviceId", "receiver-1"},
                                                 {"pairingCode", "123456"},
                                                 {"certificateFingerprint", ascii_upper(fingerprint)}});
    ASSERT_TRUE(paired.has_value()) << paired.error();
    EXPECT_EQ((*paired)["baseUrl"], receiver_.base_url());
    EXPECT_TRUE(entry().paired);
    EXPECT_EQ(entry().paired_certificate_fingerprint, fingerprint);

    // Taken only after the calls to entry(), which lock the state themselves.
    auto state = lan_.lock();
    // The same announce that was recorded before the pairing is now ignored, because the id
    // belongs to a paired device with another certificate.
    EXPECT_EQ(upsert_discovered_peer(*state, announce(test::kFingerprintB, 1), "127.0.0.2"),
              DiscoveryUpsert::kIgnored);
    const Json rows = list_peers_json(*state);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["baseUrl"], receiver_.base_url());
    EXPECT_TRUE(rows[0]["paired"].get<bool>());
    EXPECT_FALSE(rows[0].value("sameDeviceId", true));
}

}  // namespace
}  // namespace qm
