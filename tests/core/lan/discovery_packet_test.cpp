/*
 * Checks the discovery wire format and the peer table it feeds, from raw datagram text to the rows
 * a listing shows. The first half builds, encodes and parses packets: one valid JSON object is
 * altered a field at a time, and parsing either keeps the text as sent or gives no packet. The
 * second half hands parsed packets, with a sender address and often an explicit time, to
 * upsert_discovered_peer and checks its outcome along with what the state then holds. Entries sit
 * in peers under their device id, and further unpaired rows with the same id but another
 * fingerprint sit in same_id_peers. Time is passed in as an Instant rather than waited for, so the
 * ageing of entries can be tested at once.
 */
#include "core/lan/peers/discovery_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/lan/peers/peer_registry.h"
#include "core/util/json.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::kFingerprintA;

// A datagram with every field valid, as a JSON object whose fields the cases replace.
Json valid_packet_json() {
    // The size limit key that this program's own announce carries is left out here.
    // ParsesObjectAndArrayForms expects this object to parse, so that key has to stay optional.
    Json packet = Json::object();
    packet["protocol"] = "oru-wynd-lace";
    packet["version"] = 1;
    packet["kind"] = "announce";
    packet["deviceId"] = "peer-1";
    packet["alias"] = "Laptop";
    packet["port"] = 29766;
    packet["certificateFingerprint"] = kFingerprintA;
    packet["pairingAvailable"] = true;
    return packet;
}

// The value comes in as Json rather than text, so a case can change a field's type as well as its
// content, such as the string "true" in place of a boolean. The key replaces the valid one, which
// leaves that field as the only reason for a drop.
std::string with_field(std::string_view key, Json value) {
    Json packet = valid_packet_json();
    packet[std::string(key)] = std::move(value);
    return dump_json_compact(packet);
}

// The encoded text is compared whole, so a change in key order, spacing or escaping fails here
// even if the JSON means the same.
TEST(DiscoveryPacket, OwnAnnounceIsCompactWithKeysInOrder) {
    LocalLanIdentity identity;
    identity.device_id = "0123abcd";
    identity.fingerprint = kFingerprintA;
    const auto packet = build_discovery_announce(identity, "Desk \"1\"", 29766, true);
    // No limit is passed to the builder, so the expected 2147483648 is its default. That is 2^31,
    // one more than a signed 32-bit integer holds, so the field needs a wider type. The quotes in
    // the alias must come out escaped.
    EXPECT_EQ(encode_discovery_packet(packet),
              R"({"protocol":"oru-wynd-lace","version":1,"kind":"announce","deviceId":"0123abcd",)"
              R"("alias":"Desk \"1\"","port":29766,"certificateFingerprint":")" +
                  kFingerprintA + R"(","pairingAvailable":true,"maxIncomingFileSizeBytes":2147483648})");
    // Port 1 is the lowest port the parser takes, since the port_0 case below is dropped.
    const auto query = build_discovery_query(identity, "Desk", 1, false);
    EXPECT_EQ(query.kind, "query");
    EXPECT_FALSE(query.pairing_available);
    EXPECT_EQ(query.port, 1);
}

// Seventy characters of three bytes make 210 bytes, and the cut keeps 64 characters, or 192 bytes.
// A cut at 64 bytes would keep 21 whole characters and one stray byte, which is not valid UTF-8.
TEST(DiscoveryPacket, AliasIsCutAtSixtyFourCharactersNotBytes) {
    LocalLanIdentity identity;
    std::string alias;
    for (int i = 0; i < 70; ++i) {
        alias += "界";  // three bytes each
    }
    const auto packet = build_discovery_announce(identity, alias, 29766, false);
    EXPECT_EQ(packet.alias.size(), 64u * 3);
    EXPECT_EQ(packet.alias, alias.substr(0, 64 * 3));
}

TEST(DiscoveryPacket, ParsesObjectAndArrayForms) {
    // White space after the value is allowed, while a second value after it is not, as the
    // two_values case shows.
    const auto object = parse_discovery_packet(dump_json_compact(valid_packet_json()) + " \n");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->device_id, "peer-1");
    EXPECT_EQ(object->port, 29766);
    EXPECT_TRUE(object->pairing_available);

    // The array form has no keys, so position alone gives the meaning: protocol, version, kind,
    // device id, alias, port, fingerprint, pairing flag. This one also shows that an empty alias
    // is valid and that 65535 is still a port.
    const auto array = parse_discovery_packet(R"(["oru-wynd-lace",1,"query","peer-2","",65535,")" +
                                              kFingerprintA + R"(",false])");
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->kind, "query");
    EXPECT_EQ(array->port, 65535);

    Json extra = valid_packet_json();
    // An unknown key is passed over, whatever its type, so a sender with additional fields is
    // still understood.
    extra["future"] = Json::array({1, 2});
    EXPECT_TRUE(parse_discovery_packet(dump_json_compact(extra)).has_value());
}

TEST(DiscoveryPacket, KeepsTextsAsReceived) {
    // Blanks around an id are part of it. Only an id that is blank throughout is dropped, as the
    // blank_device case shows, so "  peer  " and "peer" are two devices.
    const auto packet = parse_discovery_packet(with_field("deviceId", "  peer  "));
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->device_id, "  peer  ");
    // The parser takes upper-case hex and leaves it as it is. Lower case comes later, when the
    // registry stores the peer, so code that compares a freshly parsed fingerprint must allow for
    // both.
    const auto upper =
        parse_discovery_packet(with_field("certificateFingerprint", std::string(64, 'F')));
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->certificate_fingerprint, std::string(64, 'F'));
    // The kind needs to be present but is not checked against a list, so callers have to expect
    // values other than announce and query.
    const auto kind = parse_discovery_packet(with_field("kind", "Hello"));
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(kind->kind, "Hello");
}

// The name becomes the last part of the test's name, so it may hold only letters, digits and
// underscores, and no two cases may share one.
struct DroppedCase {
    const char* name;
    std::string bytes;
};

class DroppedDatagram : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedDatagram, IsNotAPacket) {
    // The bytes are printed on failure, because the case name does not show what was sent.
    EXPECT_FALSE(parse_discovery_packet(GetParam().bytes).has_value()) << GetParam().bytes;
}

// Removes the key altogether, which is a different fault from a key with an empty value: an empty
// alias parses, a missing one does not.
std::string without_field(std::string_view key) {
    Json packet = valid_packet_json();
    packet.erase(std::string(key));
    return dump_json_compact(packet);
}

// Several values sit just past a limit or would pass after narrowing. 4294967297 is 2^32 + 1 and
// becomes 1 in 32 bits, so a version cut to that size would look right; likewise -1 becomes 65535
// in 16 bits. The fraction 1.0 equals 1 but is not written as an integer. Both copies of the
// duplicate key hold the same valid text, so the repetition itself is the reason for the drop, and
// the array of seven lacks just the pairing flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedDatagram,
    ::testing::Values(
        DroppedCase{"protocol_case", with_field("protocol", "ORU-wynd-lace")},
        DroppedCase{"version_2", with_field("version", 2)},
        DroppedCase{"version_fraction", with_field("version", 1.0)},
        DroppedCase{"version_beyond_32_bits", with_field("version", 4294967297LL)},
        DroppedCase{"blank_device", with_field("deviceId", " \t ")},
        DroppedCase{"empty_device", with_field("deviceId", "")},
        DroppedCase{"port_0", with_field("port", 0)},
        DroppedCase{"port_65536", with_field("port", 65536)},
        DroppedCase{"port_negative", with_field("port", -1)},
        DroppedCase{"fingerprint_63", with_field("certificateFingerprint", std::string(63, 'a'))},
        DroppedCase{"fingerprint_65", with_field("certificateFingerprint", std::string(65, 'a'))},
        DroppedCase{"fingerprint_colon",
                    with_field("certificateFingerprint", std::string(63, 'a') + ":")},
        DroppedCase{"fingerprint_not_hex",
                    with_field("certificateFingerprint", std::string(63, 'a') + "g")},
        DroppedCase{"flag_as_text", with_field("pairingAvailable", "true")},
        DroppedCase{"alias_missing", without_field("alias")},
        DroppedCase{"kind_missing", without_field("kind")},
        DroppedCase{"duplicate_key",
                    R"({"protocol":"oru-wynd-lace","protocol":"oru-wynd-lace","version":1,)"
                    R"("kind":"announce","deviceId":"p","alias":"","port":1,)"
                    R"("certificateFingerprint":")" +
                        std::string(64, 'a') + R"(","pairingAvailable":true})"},
        DroppedCase{"two_values", dump_json_compact(valid_packet_json()) + " {}"},
        DroppedCase{"array_of_seven",
                    R"(["oru-wynd-lace",1,"query","p","",1,")" + std::string(64, 'a') + R"("])"},
        DroppedCase{"not_json", "oru-wynd-lace"}, DroppedCase{"empty", ""},
        DroppedCase{"number", "1"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Googletest builds a new fixture for each test, so every test starts with its own folder and
// state. The folder is declared before the state and therefore outlives it.
class DiscoveryRegistry : public ::testing::Test {
protected:
    void SetUp() override { state_ = test::make_test_lan_state(folder_ / "LanShare"); }

    // Goes through the real parser, so the packet has the form a received one would have; tests
    // then overwrite single fields. It uses EXPECT because the ASSERT macros return without a
    // value and do not compile in a function that returns one. After a failure the caller gets a
    // default packet.
    LanDiscoveryPacket packet(std::string device_id) const {
        auto parsed = parse_discovery_packet(with_field("deviceId", std::move(device_id)));
        EXPECT_TRUE(parsed.has_value());
        return parsed.value_or(LanDiscoveryPacket{});
    }

    test::TempFolder folder_;
    LanState state_;
};

TEST_F(DiscoveryRegistry, NewPeerIsStoredUnpairedAndOnline) {
    auto announced = packet("  peer-1 ");
    // Upper-case input against the lower-case value expected below shows that the registry
    // normalises the fingerprint when it stores it.
    announced.certificate_fingerprint = std::string(64, 'E');
    announced.port = 65535;
    // No time is passed to the call below, so the test can only demand a last-seen time no earlier
    // than this one.
    const Instant before = now_utc();

    EXPECT_EQ(upsert_discovered_peer(state_, announced, "192.168.1.7"), DiscoveryUpsert::kRecorded);

    // The map key is the id with its blanks, so a lookup under the trimmed id would miss the
    // entry.
    ASSERT_TRUE(state_.peers.contains("  peer-1 "));
    const auto& peer = state_.peers.at("  peer-1 ");
    EXPECT_EQ(peer.device_id, "  peer-1 ");
    EXPECT_EQ(peer.alias, "Laptop");
    EXPECT_EQ(peer.base_url, "https://192.168.1.7:65535");
    EXPECT_EQ(peer.certificate_fingerprint, std::string(64, 'e'));
    EXPECT_GE(peer.last_seen_at_utc, before);
    EXPECT_TRUE(peer.pairing_available);
    EXPECT_TRUE(peer.online);
    EXPECT_FALSE(peer.paired);
    // Being heard gives a device no credentials: both tokens and the pinned fingerprint stay
    // unset, as they belong to pairing.
    EXPECT_FALSE(peer.token.has_value());
    EXPECT_FALSE(peer.inbound_token_hash.has_value());
    EXPECT_FALSE(peer.paired_certificate_fingerprint.has_value());
}

TEST_F(DiscoveryRegistry, OwnPacketChangesNothing) {
    // The fixture's state has "self" as its own device id. A device can hear its own broadcast,
    // and it must not list itself as a peer.
    EXPECT_EQ(upsert_discovered_peer(state_, packet("self"), "192.168.1.7"),
              DiscoveryUpsert::kIgnored);
    EXPECT_TRUE(state_.peers.empty());
}

TEST_F(DiscoveryRegistry, LongAliasIsStoredCutAndEmptyAliasListsUnnamed) {
    auto long_alias = packet("long");
    // Set on the packet directly, past the cut that the builder makes, so the registry has to make
    // its own: 70 characters go in and 64 are stored.
    long_alias.alias = std::string(70, 'x');
    auto empty_alias = packet("empty");
    empty_alias.alias = "";
    upsert_discovered_peer(state_, long_alias, "10.0.0.1");
    upsert_discovered_peer(state_, empty_alias, "10.0.0.2");

    EXPECT_EQ(state_.peers.at("long").alias, std::string(64, 'x'));
    // The entry keeps the empty alias. The placeholder name is put in when the rows are made, so
    // it is not stored as if the device had sent it.
    EXPECT_EQ(state_.peers.at("empty").alias, "");
    const Json rows = list_peers_json(state_);
    ASSERT_EQ(rows.size(), 2u);
    // Rows sort by their shown name: the unnamed device comes before the x's in English.
    EXPECT_EQ(rows[0]["deviceId"], "empty");
    EXPECT_EQ(rows[0]["alias"], "Unnamed device");
}

// A datagram is no proof of who sent it: whatever it says of a paired device, the entry keeps
// its alias, fingerprint, address and pairing, and its row stays paired without the
// identity-changed mark.
TEST_F(DiscoveryRegistry, DatagramsCannotRewriteAPairedDevice) {
    // Ten minutes back, so that an unwanted refresh of the last-seen time would show up in the
    // comparison of whole entries.
    const Instant seen = test::seconds_before(now_utc(), 600);
    const LanDiscoveredPeer paired = test::make_paired_test_peer("peer-1", "Laptop", seen, "hash");
    struct Case {
        const char* what;
        std::string sender;
        std::uint16_t port;
        std::string fingerprint;
        DiscoveryUpsert outcome;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases = {
        {"another port and fingerprint",
         "192.168.1.20",
         4444,
         test::kFingerprintB,
         DiscoveryUpsert::kIgnored,
         {}},
        {"another host and fingerprint",
         "10.6.6.6",
         29766,
         test::kFingerprintB,
         DiscoveryUpsert::kIgnored,
         {}},
        {"another fingerprint at its address",
         "192.168.1.20",
         29766,
         test::kFingerprintB,
         DiscoveryUpsert::kIgnored,
         {}},
        {"its fingerprint at another port",
         "192.168.1.20",
         4444,
         kFingerprintA,
         DiscoveryUpsert::kCandidate,
         {"https://192.168.1.20:4444"}},
        {"its fingerprint at another host",
         "10.6.6.6",
         29766,
         kFingerprintA,
         DiscoveryUpsert::kCandidate,
         {"https://10.6.6.6:29766"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the entry back for each case. Without this the last case would also list the
        // candidate left by the one before it.
        state_.peers.insert_or_assign("peer-1", paired);
        auto announced = packet("peer-1");
        announced.alias = "Rogue";
        announced.port = c.port;
        announced.certificate_fingerprint = c.fingerprint;
        announced.pairing_available = false;

        EXPECT_EQ(upsert_discovered_peer(state_, announced, c.sender), c.outcome);

        // Comparing the whole entry also covers the fields not named here, such as presence and
        // the pairing flag, which the datagram tried to turn off.
        LanDiscoveredPeer expected = paired;
        expected.candidate_base_urls = c.candidates;
        EXPECT_EQ(state_.peers.at("peer-1"), expected);
        const Json rows = list_peers_json(state_);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["alias"], "Laptop");
        EXPECT_EQ(rows[0]["baseUrl"], "https://192.168.1.20:29766");
        EXPECT_TRUE(rows[0]["paired"].get<bool>());
    }
}

TEST_F(DiscoveryRegistry, APairedDevicesOwnAnnounceRefreshesOnlyItsPresence) {
    const Instant seen = test::seconds_before(now_utc(), 600);
    LanDiscoveredPeer paired = test::make_paired_test_peer("peer-1", "Laptop", seen, "hash");
    // Starts offline so that the change to online is visible.
    paired.online = false;
    state_.peers.insert_or_assign("peer-1", paired);
    auto announced = packet("peer-1");
    announced.alias = "Renamed";
    // The same fingerprint in upper case, from the paired address and port. It has to match the
    // stored one regardless of case, or the device's own announce would count as a stranger's.
    announced.certificate_fingerprint = std::string(64, 'A');
    announced.pairing_available = false;
    const Instant now = now_utc();

    EXPECT_EQ(upsert_discovered_peer(state_, announced, "192.168.1.20", now),
              DiscoveryUpsert::kRecorded);

    // Three fields move: last seen, online and pairing availability. The new alias is not taken
    // over, since the datagram does not prove who sent it.
    LanDiscoveredPeer expected = paired;
    expected.last_seen_at_utc = now;
    expected.online = true;
    expected.pairing_available = false;
    EXPECT_EQ(state_.peers.at("peer-1"), expected);
}

TEST_F(DiscoveryRegistry, CandidatesAreOnePerHostAndAFewPerDevice) {
    state_.peers.insert_or_assign(
        "peer-1", test::make_paired_test_peer("peer-1", "Laptop", now_utc(), "hash"));
    auto announced = packet("peer-1");
    for (int host = 1; host <= 6; ++host) {
        upsert_discovered_peer(state_, announced, "10.0.0." + std::to_string(host));
    }
    // Host 5 is heard again on another port. Its old address is replaced rather than joined by a
    // second one, and the new one goes to the end, so the order becomes 3, 4, 6, 5.
    announced.port = 5000;
    upsert_discovered_peer(state_, announced, "10.0.0.5");

    EXPECT_EQ(state_.peers.at("peer-1").candidate_base_urls,
              (std::vector<std::string>{"https://10.0.0.3:29766", "https://10.0.0.4:29766",
                                        "https://10.0.0.6:29766", "https://10.0.0.5:5000"}));
    EXPECT_EQ(state_.peers.at("peer-1").base_url, "https://192.168.1.20:29766");
}

TEST_F(DiscoveryRegistry, OneSourceSpeaksForAHandfulOfDevices) {
    const Instant now = now_utc();
    std::vector<DiscoveryUpsert> outcomes;
    // All calls share one time, so no entry ages out and frees a place during the loop.
    for (std::size_t index = 0; index < kLanMaxDevicesPerSource + 3; ++index) {
        outcomes.push_back(upsert_discovered_peer(state_, packet("fake-" + std::to_string(index)),
                                                  "10.0.0.9", now));
    }
    // Written out in full, so it also fixes the bound at four: the loop makes bound + 3 calls and
    // this list has seven outcomes. Changing the constant means changing this list.
    const std::vector<DiscoveryUpsert> expected = {
        DiscoveryUpsert::kRecorded, DiscoveryUpsert::kRecorded, DiscoveryUpsert::kRecorded,
        DiscoveryUpsert::kRecorded, DiscoveryUpsert::kRefused,  DiscoveryUpsert::kRefused,
        DiscoveryUpsert::kRefused};
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(state_.peers.size(), kLanMaxDevicesPerSource);
    // The devices it already speaks for are refreshed, and other sources are not held back.
    EXPECT_EQ(upsert_discovered_peer(state_, packet("fake-0"), "10.0.0.9", now),
              DiscoveryUpsert::kRecorded);
    EXPECT_EQ(upsert_discovered_peer(state_, packet("real"), "10.0.0.10", now),
              DiscoveryUpsert::kRecorded);

    // Entries gone stale make room again.
    const Instant later = Instant{now.seconds + kLanPresenceWindowSeconds + 1, now.nanos};
    EXPECT_EQ(upsert_discovered_peer(state_, packet("fake-9"), "10.0.0.9", later),
              DiscoveryUpsert::kRecorded);
    EXPECT_TRUE(state_.peers.contains("fake-9"));
    EXPECT_FALSE(state_.peers.contains("fake-1"));
}

TEST_F(DiscoveryRegistry, UnpairedEntriesAreCappedWhilePairedOnesStayOutsideTheCap) {
    state_.peers.insert_or_assign(
        "paired", test::make_paired_test_peer("paired", "Laptop", now_utc(), "hash"));
    const Instant now = now_utc();
    const auto source = [](std::size_t index) {
        return "10.1." + std::to_string(index / 200) + "." + std::to_string(index % 200 + 1);
    };
    std::size_t recorded = 0;
    for (std::size_t index = 0; index < kLanMaxUnpairedPeers + 50; ++index) {
        if (upsert_discovered_peer(state_, packet("fake-" + std::to_string(index)), source(index),
                                   now) == DiscoveryUpsert::kRecorded) {
            ++recorded;
        }
    }
    // The first entries up to the cap are kept and the last 50 turned away: at the cap a newcomer
    // does not push out an entry that is still live.
    EXPECT_EQ(recorded, kLanMaxUnpairedPeers);
    // The one extra row is the paired device, which takes no place from the unpaired ones.
    EXPECT_EQ(state_.peers.size(), kLanMaxUnpairedPeers + 1);
    EXPECT_EQ(list_peers_json(state_, now).size(), kLanMaxUnpairedPeers + 1);

    const Instant later = Instant{now.seconds + kLanPresenceWindowSeconds + 1, now.nanos};
    EXPECT_EQ(upsert_discovered_peer(state_, packet("newcomer"), "10.9.9.9", later),
              DiscoveryUpsert::kRecorded);
    // The newcomer and the paired device remain. The paired entry is just as old as those dropped,
    // so pairing, not age, decides whether it stays.
    EXPECT_EQ(state_.peers.size(), 2u);
    EXPECT_TRUE(state_.peers.contains("paired"));
}

// Pairing proves itself elsewhere; here the list must not let a second source take over an
// unpaired device while the first still speaks for it.
TEST_F(DiscoveryRegistry, ALiveUnpairedEntryBelongsToTheSourceThatAnnouncedIt) {
    const Instant now = now_utc();
    ASSERT_EQ(upsert_discovered_peer(state_, packet("peer-1"), "10.0.0.5", now),
              DiscoveryUpsert::kRecorded);
    // A copy, not a reference, so the check after the stranger's datagrams compares with the entry
    // as it was before them.
    const LanDiscoveredPeer first = state_.peers.at("peer-1");

    // Its own fingerprint from another address is refused; another fingerprint is another
    // device, with a row of its own.
    auto replay = packet("peer-1");
    replay.alias = "Spoof";
    EXPECT_EQ(upsert_discovered_peer(state_, replay, "10.0.0.66", now), DiscoveryUpsert::kRefused);
    auto spoof = replay;
    spoof.certificate_fingerprint = test::kFingerprintB;
    EXPECT_EQ(upsert_discovered_peer(state_, spoof, "10.0.0.66", now), DiscoveryUpsert::kRecorded);
    EXPECT_EQ(state_.peers.at("peer-1"), first);
    // The map holds one entry per id, so the second fingerprint goes into the side list and the
    // first entry keeps its place.
    ASSERT_EQ(state_.same_id_peers.size(), 1u);
    EXPECT_EQ(state_.same_id_peers[0].base_url, "https://10.0.0.66:29766");

    // The device itself may move to another port or certificate.
    auto restarted = packet("peer-1");
    // Port and certificate both change, but the sender is the address that owns the entry, so it
    // is updated in place and the side list does not grow.
    restarted.port = 30001;
    restarted.certificate_fingerprint = std::string(64, 'c');
    EXPECT_EQ(upsert_discovered_peer(state_, restarted, "10.0.0.5", now),
              DiscoveryUpsert::kRecorded);
    EXPECT_EQ(state_.peers.at("peer-1").base_url, "https://10.0.0.5:30001");
    EXPECT_EQ(state_.peers.at("peer-1").certificate_fingerprint, std::string(64, 'c'));
    EXPECT_EQ(state_.same_id_peers.size(), 1u);

    // Once it has gone quiet, another address may announce it.
    const Instant later = Instant{now.seconds + kLanPresenceWindowSeconds + 1, now.nanos};
    EXPECT_EQ(upsert_discovered_peer(state_, restarted, "10.0.0.77", later),
              DiscoveryUpsert::kRecorded);
    EXPECT_EQ(state_.peers.at("peer-1").base_url, "https://10.0.0.77:30001");
}

// The announces of a device B (10.0.0.5, fingerprint A) and of a stranger speaking for B's id
// (10.0.0.66) in several orders: devices not yet paired are rows of id and fingerprint, so the
// stranger never hides B, whoever came first and however long B was quiet, and a row is
// refreshed only from the address it was heard from.
TEST_F(DiscoveryRegistry, AStrangerUnderAnotherDevicesIdAddsItsOwnRowAndHidesNothing) {
    // Fingerprint A stands for device B itself, fingerprint B for the stranger; the letters do not
    // follow the device's name.
    const std::string own = test::kFingerprintA;
    const std::string other = test::kFingerprintB;
    const std::string renewed(64, 'c');
    struct Announce {
        std::int64_t at;     // seconds after the first
        std::string sender;  // empty: the housekeeping round prunes the table then
        std::string fingerprint;
        DiscoveryUpsert outcome;
    };
    // The defaulted comparison lets whole row lists be compared at once. same_device_id is the
    // mark a row bears while another row shares its id.
    struct ListedRow {
        std::string address;
        std::string fingerprint;
        bool same_device_id;
        bool operator==(const ListedRow&) const = default;
    };
    // An empty entry_address means that the case does not settle which of the rows is in the peers
    // map, and the check is skipped.
    struct Case {
        const char* what;
        std::vector<Announce> announces;
        std::vector<ListedRow> rows;  // listed after the last announce, by address
        std::string entry_address;  // the row that is the id's entry, when it matters
    };
    // The outcome here is only a filler, because the loop prunes and moves on before it looks at
    // it. At 36 seconds an entry last heard at 0 is past the presence window.
    const Announce housekeeping{36, "", "", DiscoveryUpsert::kIgnored};
    const auto recorded = DiscoveryUpsert::kRecorded;
    // In the first case B is pruned at 36, so the stranger becomes the id's entry, and B at 37
    // gets a row beside it; both are listed and marked. In the case where the stranger goes quiet,
    // it was last heard at 0 and B at 36, so the prune drops the stranger, moves B's row into the
    // map and the mark goes away.
    const std::vector<Case> cases = {
        {"B quiet for 36 s and dropped, the stranger announces its id, B comes back",
         {{0, "10.0.0.5", own, recorded},
          housekeeping,
          {36, "10.0.0.66", other, recorded},
          {37, "10.0.0.5", own, recorded}},
         {{"10.0.0.5:29766", own, true}, {"10.0.0.66:29766", other, true}},
         "10.0.0.66:29766"},
        {"B quiet for 36 s, not yet dropped, when the stranger announces its id",
         {{0, "10.0.0.5", own, recorded},
          {36, "10.0.0.66", other, recorded},
          {37, "10.0.0.5", own, recorded}},
         {{"10.0.0.5:29766", own, true}, {"10.0.0.66:29766", other, true}},
         ""},
        {"the stranger first, then B",
         {{0, "10.0.0.66", other, recorded}, {1, "10.0.0.5", own, recorded}},
         {{"10.0.0.5:29766", own, true}, {"10.0.0.66:29766", other, true}},
         ""},
        {"B live, then the stranger",
         {{0, "10.0.0.5", own, recorded}, {1, "10.0.0.66", other, recorded}},
         {{"10.0.0.5:29766", own, true}, {"10.0.0.66:29766", other, true}},
         ""},
        {"both keep announcing, each refreshes its own row",
         {{0, "10.0.0.66", other, recorded},
          {1, "10.0.0.5", own, recorded},
          {20, "10.0.0.66", other, recorded},
          {30, "10.0.0.5", own, recorded}},
         {{"10.0.0.5:29766", own, true}, {"10.0.0.66:29766", other, true}},
         ""},
        {"the stranger goes quiet: B's row becomes the id's entry",
         {{0, "10.0.0.66", other, recorded},
          {1, "10.0.0.5", own, recorded},
          {36, "10.0.0.5", own, recorded},
          housekeeping},
         {{"10.0.0.5:29766", own, false}},
         "10.0.0.5:29766"},
        {"the stranger repeats B's fingerprint while B is live",
         {{0, "10.0.0.5", own, recorded}, {1, "10.0.0.66", own, DiscoveryUpsert::kRefused}},
         {{"10.0.0.5:29766", own, false}},
         "10.0.0.5:29766"},
        {"B back with a new certificate beside the stranger",
         {{0, "10.0.0.5", own, recorded},
          {1, "10.0.0.66", other, recorded},
          {2, "10.0.0.5", renewed, recorded}},
         {{"10.0.0.5:29766", renewed, true}, {"10.0.0.66:29766", other, true}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both containers have to be emptied, or rows of the case before would appear in this
        // one's list.
        state_.peers.clear();
        state_.same_id_peers.clear();
        const Instant start = now_utc();
        Instant last = start;
        for (const Announce& announce : c.announces) {
            last = Instant{start.seconds + announce.at, start.nanos};
            // No sender stands for the housekeeping round, which announces nothing.
            if (announce.sender.empty()) {
                prune_stale_peers(state_, last);
                continue;
            }
            auto announced = packet("peer-b");
            announced.certificate_fingerprint = announce.fingerprint;
            EXPECT_EQ(upsert_discovered_peer(state_, announced, announce.sender, last),
                      announce.outcome)
                << "at " << announce.at << " from " << announce.sender;
        }
        // As lan.peers.list reads the table.
        prune_stale_peers(state_, last);
        std::vector<ListedRow> rows;
        // The listing gets the case's own clock, up to 37 seconds ahead of the real one, so that
        // online is judged at the same moment as the prune.
        for (const Json& row : list_peers_json(state_, last)) {
            EXPECT_EQ(row["deviceId"], "peer-b");
            EXPECT_TRUE(row["online"].get<bool>());
            rows.push_back(ListedRow{row["address"].get<std::string>(),
                               row["certificateFingerprint"].get<std::string>(),
                               row["sameDeviceId"].get<bool>()});
        }
        std::ranges::sort(rows, {}, &ListedRow::address);
        EXPECT_EQ(rows, c.rows);
        // Whenever any row of an id is left, one of them must be in the map; a row in the side
        // list alone would break lookups by id.
        ASSERT_TRUE(state_.peers.contains("peer-b"));
        if (!c.entry_address.empty()) {
            EXPECT_EQ(lan_peer_address(state_.peers.at("peer-b").base_url), c.entry_address);
        }
        // Each row is found by its fingerprint; the id alone names none of two.
        for (const ListedRow& row : c.rows) {
            const auto found = find_peer_row(state_, "peer-b", row.fingerprint);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(lan_peer_address(found->base_url), row.address);
        }
        // Without a fingerprint the lookup gives a row only when there is just one. With two it
        // gives none rather than picking one, so a caller cannot end up with the stranger's row by
        // chance.
        EXPECT_EQ(find_peer_row(state_, "peer-b", std::nullopt).has_value(), c.rows.size() == 1);
    }
}

TEST_F(DiscoveryRegistry, DatagramsFollowTheSettingsAndThePairingCode) {
    // The state moves into the lock-protected holder that the datagram builders take, so state_
    // must not be used after this point.
    Guarded<LanState> shared(std::move(state_));
    {
        // The inner block ends the lock before build_discovery_datagram, which gets the same
        // guarded state, is called.
        auto lan = shared.lock();
        lan->settings.device_alias = "Office";
        lan->settings.port = 30000;
    }
    const auto announce = parse_discovery_packet(build_discovery_datagram(shared, "announce"));
    ASSERT_TRUE(announce.has_value());
    EXPECT_EQ(announce->kind, "announce");
    EXPECT_EQ(announce->alias, "Office");
    EXPECT_EQ(announce->port, 30000);
    EXPECT_EQ(announce->device_id, "self");
    EXPECT_TRUE(announce->pairing_available);

    // The requested kind is written through as it is, not replaced by a known one.
    const auto other = parse_discovery_packet(build_discovery_datagram(shared, "hello"));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->kind, "hello");

    // With no attempts left the code cannot be used, so the datagram must not advertise pairing.
    shared.lock()->pairing_code.attempts_remaining = 0;
    EXPECT_FALSE(
        parse_discovery_packet(build_discovery_datagram(shared, "query"))->pairing_available);
    {
        auto lan = shared.lock();
        // The attempts are restored first, so that the expiry one second ago is the only thing
        // left to turn the flag off.
        lan->pairing_code.attempts_remaining = 5;
        lan->pairing_code.expires_at = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    }
    EXPECT_FALSE(
        parse_discovery_packet(build_discovery_datagram(shared, "query"))->pairing_available);
}

TEST_F(DiscoveryRegistry, NextDatagramSendsAPendingQueryOnceAndAnnouncesOnlyWhenEnabled) {
    Guarded<LanState> shared(std::move(state_));
    // With nothing pending and sharing not enabled, there is nothing to send.
    EXPECT_FALSE(next_discovery_datagram(shared).has_value());

    // A query that was asked for goes out even though sharing is still off. Sending takes the
    // pending kind away, so the next call is empty again and the query is not repeated.
    shared.lock()->pending_discovery_kind = "query";
    const auto requested = next_discovery_datagram(shared);
    ASSERT_TRUE(requested.has_value());
    EXPECT_TRUE(requested->requested);
    EXPECT_EQ(parse_discovery_packet(requested->bytes)->kind, "query");
    EXPECT_FALSE(shared.lock()->pending_discovery_kind.has_value());
    EXPECT_FALSE(next_discovery_datagram(shared).has_value());

    shared.lock()->settings.enabled = true;
    const auto unprompted = next_discovery_datagram(shared);
    ASSERT_TRUE(unprompted.has_value());
    // The requested flag tells the two apart: false marks the regular announce that enabling
    // brings, with no one having asked for it.
    EXPECT_FALSE(unprompted->requested);
    EXPECT_EQ(parse_discovery_packet(unprompted->bytes)->kind, "announce");
}

}  // namespace
}  // namespace qm
