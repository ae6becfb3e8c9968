/*
 * Checks what happens to a datagram on arrival: accept_discovery_datagram parses it, updates the
 * shared peer table and queues an event when the shown list changes. The receipt it returns tells
 * the caller the kind and whether a candidate address was heard, and no receipt means that the
 * datagram was dropped. Each test feeds encoded text with a sender address, then looks at the
 * table under its lock and at the drained host events. The size limit is followed further, through
 * this device's own announce and info document and through a paired device's info reply.
 */
#include "core/lan/peers/service/discovery_receive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "tests/support/lan_test_context.h"
#include "core/lan/pairing/peer_pairing_endpoints.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/service/lan_message_lists.h"
#include "core/lan/service/lan_presence.h"
#include "core/util/json.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/support/blank_host.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// The member order matters: lan_ is built from host_ and folder_, so both have to be declared
// before it.
class DiscoveryReceive : public ::testing::Test {
protected:
    // Always builds an announce and then writes over its kind, so a test can send any text as the
    // kind, including one the builders do not produce. The fingerprint is A for every id unless
    // the test changes it.
    std::string datagram(std::string_view device_id, std::string_view kind) const {
        LocalLanIdentity identity;
        identity.device_id = std::string(device_id);
        identity.fingerprint = test::kFingerprintA;
        auto packet = build_discovery_announce(identity, "Laptop", 29766, true);
        packet.kind = kind;
        return encode_discovery_packet(packet);
    }

    // Takes the queued events out, so a second call sees only what came after the first. Tests
    // with a setup step drain once before the step they check.
    std::vector<HostEvent> drain() {
        auto state = host_.state->lock();
        return drain_host_events(*state);
    }

    test::TempFolder folder_;
    HostCore host_ = test::blank_host_core();
    LanContext lan_ = test::install_lan_test_context(
        host_, std::make_shared<Guarded<LanState>>(test::make_test_lan_state(folder_ / "LanShare")));
};

TEST_F(DiscoveryReceive, RecordsThePeerAndAnnouncesTheChange) {
    const auto receipt =
        accept_discovery_datagram(lan_, datagram("peer-1", "query"), "10.0.0.5");
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->kind, "query");
    EXPECT_FALSE(receipt->candidate_heard);
    // The host comes from the sender's address and the port from the packet, since the packet
    // itself names no host.
    EXPECT_EQ(lan_.state->lock()->peers.at("peer-1").base_url, "https://10.0.0.5:29766");

    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "lan.peers.changed");
    // The payload holds only the sender's address and no peer data, so whoever handles the event
    // has to read the list anew.
    EXPECT_EQ(dump_json_compact(events[0].payload), R"({"from":"10.0.0.5"})");
}

TEST_F(DiscoveryReceive, OtherKindsAreRecordedAndReturnedAsWritten) {
    const auto receipt =
        accept_discovery_datagram(lan_, datagram("peer-1", "Query"), "10.0.0.5");
    ASSERT_TRUE(receipt.has_value());
    // The kind is matched by nobody here and not folded to lower case: "Query" still records the
    // peer, and the caller gets the text as sent.
    EXPECT_EQ(receipt->kind, "Query");
    EXPECT_TRUE(lan_.state->lock()->peers.contains("peer-1"));
}

TEST_F(DiscoveryReceive, OwnAndInvalidDatagramsLeaveNoTrace) {
    // A device's own datagram is readable, so it yields a receipt, unlike the malformed one below.
    // An empty receipt therefore means dropped, not merely that nothing changed.
    const auto own =
        accept_discovery_datagram(lan_, datagram("self", "announce"), "10.0.0.1");
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->kind, "announce");
    EXPECT_FALSE(
        accept_discovery_datagram(lan_, "{\"protocol\":1}", "10.0.0.1").has_value());
    EXPECT_TRUE(lan_.state->lock()->peers.empty());
    EXPECT_TRUE(drain().empty());
}

// Over a bound the datagram is dropped as if unreadable: no entry, no event and, since no
// receipt comes back, no answer to a query.
TEST_F(DiscoveryReceive, DatagramsOverTheSourcesShareAreDroppedWithoutAnAnswer) {
    // Fills the source's whole share. The ASSERT matters, because if one of these were refused the
    // next datagram would not be the one over the bound.
    for (std::size_t index = 0; index < kLanMaxDevicesPerSource; ++index) {
        ASSERT_TRUE(accept_discovery_datagram(lan_, datagram("fake-" + std::to_string(index), "query"), "10.0.0.9")
                        .has_value());
    }
    (void)drain();

    EXPECT_FALSE(accept_discovery_datagram(lan_, datagram("one-more", "query"), "10.0.0.9"));
    EXPECT_FALSE(lan_.state->lock()->peers.contains("one-more"));
    EXPECT_TRUE(drain().empty());
}

TEST_F(DiscoveryReceive, APairedDeviceHeardElsewhereIsACandidateAndChangesNothingShown) {
    LanDiscoveredPeer paired =
        test::make_paired_test_peer("peer-1", "Laptop", now_utc(), std::string(64, 'e'));
    lan_.state->lock()->peers.insert_or_assign("peer-1", paired);

    const auto receipt =
        accept_discovery_datagram(lan_, datagram("peer-1", "announce"), "10.0.0.5");

    ASSERT_TRUE(receipt.has_value());
    EXPECT_TRUE(receipt->candidate_heard);
    // Copied out in one statement, so the lock is released before drain takes the host's lock.
    const LanDiscoveredPeer stored = lan_.state->lock()->peers.at("peer-1");
    EXPECT_EQ(stored.base_url, paired.base_url);
    EXPECT_EQ(stored.candidate_base_urls, std::vector<std::string>{"https://10.0.0.5:29766"});
    // No event, because a candidate does not alter any shown row; the receipt's flag is how the
    // caller learns of it.
    EXPECT_TRUE(drain().empty());
}

// The limit a datagram announces, as the peer entry keeps it: a positive signed 64-bit integer,
// else unknown, and the datagram is taken either way (devices that send no limit, or one this
// device cannot use, keep working). Each announce renews it: one without the key unlearns it.
TEST_F(DiscoveryReceive, TheAnnouncedSizeLimitIsKeptWhenItIsAPositiveInteger) {
    // Edits the encoded text, since a packet object could not hold a string or a fraction as its
    // limit. The key is the last in the object, so all from its comma up to the closing brace is
    // cut, and the new value goes in before that brace: a tail of
    // true,"maxIncomingFileSizeBytes":2147483648} becomes true} and then, for "1",
    // true,"maxIncomingFileSizeBytes":1}. A key added after this one in the encoder would be cut
    // as well.
    const auto with_limit = [&](std::optional<std::string> value) {
        std::string bytes = datagram("peer-1", "announce");
        const auto key = bytes.find(R"(,"maxIncomingFileSizeBytes")");
        EXPECT_NE(key, std::string::npos) << bytes;
        bytes.erase(key, bytes.size() - 1 - key);
        if (value) {
            bytes.insert(bytes.size() - 1, R"(,"maxIncomingFileSizeBytes":)" + *value);
        }
        return bytes;
    };
    // The value to send is raw JSON, so a quoted number carries its own quotes; no value leaves
    // the key out. In the kept field, no value means an unknown limit.
    struct Case {
        std::optional<std::string> sent;
        std::optional<std::int64_t> kept;
    };
    // 9223372036854775807 is the largest signed 64-bit value and is kept, while the next number up
    // does not fit and counts as unknown. Zero counts as unknown too, not as a ban on files.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"1048576", 1048576},
        {"1", 1},
        {"9223372036854775807", INT64_MAX},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {R"("1048576")", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"1048576.5", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        // A good value first, so that what the case leaves is its own doing.
        ASSERT_TRUE(accept_discovery_datagram(lan_, with_limit("4096"), "10.0.0.5").has_value());
        ASSERT_EQ(lan_.state->lock()->peers.at("peer-1").max_incoming_file_size_bytes, 4096);
        const auto receipt = accept_discovery_datagram(lan_, with_limit(c.sent), "10.0.0.5");
        ASSERT_TRUE(receipt.has_value()) << c.sent.value_or("(absent)");
        EXPECT_EQ(lan_.state->lock()->peers.at("peer-1").max_incoming_file_size_bytes, c.kept)
            << c.sent.value_or("(absent)");
    }
}

// This device's announce and its info document carry its own limit after the other keys; its
// query carries none. A paired device's announce and info document renew the limit kept for it.
TEST_F(DiscoveryReceive, OwnAnnounceAndInfoCarryTheLimitAndAPairedDevicesRenewIt) {
    // Differs from the builder's default of 2147483648, so the check below shows that the setting
    // is what gets sent.
    lan_.state->lock()->settings.max_incoming_file_size_bytes = 1048576;
    const Json announce = parse_json(build_discovery_datagram(*lan_.state, "announce"),
                                     DuplicateKeys::Reject)
                              .value();
    // Only holds because Json keeps keys in the order they were added; sorted by name, the last
    // one would be "version".
    EXPECT_EQ(std::prev(announce.end()).key(), "maxIncomingFileSizeBytes");
    EXPECT_EQ(announce.at("maxIncomingFileSizeBytes"), 1048576);
    const Json info = handle_peer_info(*lan_.state);
    // The info document equals the announce in full, so a field added to one has to be added to
    // the other.
    EXPECT_EQ(info, announce);
    EXPECT_FALSE(parse_json(build_discovery_datagram(*lan_.state, "query"), DuplicateKeys::Reject)
                     .value()
                     .contains("maxIncomingFileSizeBytes"));

    LanDiscoveredPeer paired =
        test::make_paired_test_peer("peer-1", "Laptop", now_utc(), std::string(64, 'e'));
    lan_.state->lock()->peers.insert_or_assign("peer-1", paired);
    LocalLanIdentity identity;
    identity.device_id = "peer-1";
    identity.fingerprint = test::kFingerprintA;
    // The paired entry's own host, and the packet has its port and fingerprint as well. From
    // another address the datagram would only add a candidate and not renew the limit.
    const std::string own_address = "192.168.1.20";
    ASSERT_TRUE(accept_discovery_datagram(
                    lan_, encode_discovery_packet(build_discovery_announce(identity, "Laptop", 29766, true, 77)),
                    own_address)
                    .has_value());
    EXPECT_EQ(lan_.state->lock()->peers.at("peer-1").max_incoming_file_size_bytes, 77);

    Json reply = discovery_packet_json(build_discovery_announce(identity, "Laptop", 29766, true, 99));
    // The info reply goes through another function, which returns a new entry made from the paired
    // one and the reply; the table is not touched here.
    EXPECT_EQ(peer_from_info_reply(paired, reply, now_utc())->max_incoming_file_size_bytes, 99);
    reply.erase("maxIncomingFileSizeBytes");
    // A reply without a usable limit is still accepted and gives an entry whose limit is unknown,
    // both when the key is missing and when it is a string.
    EXPECT_EQ(peer_from_info_reply(paired, reply, now_utc())->max_incoming_file_size_bytes,
              std::nullopt);
    reply["maxIncomingFileSizeBytes"] = "99";
    EXPECT_EQ(peer_from_info_reply(paired, reply, now_utc())->max_incoming_file_size_bytes,
              std::nullopt);
}

// A stranger that spoke first for a device's id with its own certificate holds back neither
// the device's query nor its answer: the device's datagram is taken, announced and answered,
// and lan.peers.list lists both rows, each marked.
TEST_F(DiscoveryReceive, ADevicesQueryIsTakenAndAnsweredBesideAStrangerUnderItsId) {
    // Parsed and encoded again in order to change only the fingerprint, so the stranger shares id,
    // alias and port with the device.
    auto stranger = parse_discovery_packet(datagram("peer-b", "announce")).value();
    stranger.certificate_fingerprint = test::kFingerprintB;
    ASSERT_TRUE(accept_discovery_datagram(lan_, encode_discovery_packet(stranger), "10.0.0.66"));
    (void)drain();

    const auto receipt = accept_discovery_datagram(lan_, datagram("peer-b", "query"), "10.0.0.5");
    // A receipt has to come back here, since the caller needs its kind to know that a query is to
    // be answered.
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->kind, "query");
    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dump_json_compact(events[0].payload), R"({"from":"10.0.0.5"})");

    std::vector<std::string> listed;
    for (const Json& row : list_lan_peers(lan_)) {
        // The default of false makes a row without the mark fail, instead of raising an error for
        // a missing key.
        EXPECT_TRUE(row.value("sameDeviceId", false)) << row.dump();
        listed.push_back(row["address"].get<std::string>() + " " +
                         row["shortFingerprint"].get<std::string>());
    }
    // Sorted so that the check does not depend on how the listing orders two rows with the same
    // alias.
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"10.0.0.5:29766 AAAA-AAAA",
                                                "10.0.0.66:29766 BBBB-BBBB"}));
}

}  // namespace
}  // namespace qm
