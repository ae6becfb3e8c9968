#include "core/lan/peers/service/discovery_receive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "tests/support/lan_test_context.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/service/lan_message_lists.h"
#include "core/util/json.h"
#include "tests/core/lan/lan_state_fixture.h"
#include "tests/support/blank_host.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

class DiscoveryReceive : public ::testing::Test {
protected:
    std::string datagram(std::string_view device_id, std::string_view kind) const {
        LocalLanIdentity identity;
        identity.device_id = std::string(device_id);
        identity.fingerprint = test::kFingerprintA;
        auto packet = build_discovery_announce(identity, "Laptop", 29766, true);
        packet.kind = kind;
        return encode_discovery_packet(packet);
    }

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
    EXPECT_EQ(lan_.state->lock()->peers.at("peer-1").base_url, "https://10.0.0.5:29766");

    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "lan.peers.changed");
    EXPECT_EQ(dump_json_compact(events[0].payload), R"({"from":"10.0.0.5"})");
}

TEST_F(DiscoveryReceive, OtherKindsAreRecordedAndReturnedAsWritten) {
    const auto receipt =
        accept_discovery_datagram(lan_, datagram("peer-1", "Query"), "10.0.0.5");
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->kind, "Query");
    EXPECT_TRUE(lan_.state->lock()->peers.contains("peer-1"));
}

TEST_F(DiscoveryReceive, OwnAndInvalidDatagramsLeaveNoTrace) {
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
    const LanDiscoveredPeer stored = lan_.state->lock()->peers.at("peer-1");
    EXPECT_EQ(stored.base_url, paired.base_url);
    EXPECT_EQ(stored.candidate_base_urls, std::vector<std::string>{"https://10.0.0.5:29766"});
    EXPECT_TRUE(drain().empty());
}

// A stranger that spoke first for a device's id with its own certificate holds back neither
// the device's query nor its answer: the device's datagram is taken, announced and answered,
// and lan.peers.list lists both rows, each marked.
TEST_F(DiscoveryReceive, ADevicesQueryIsTakenAndAnsweredBesideAStrangerUnderItsId) {
    auto stranger = parse_discovery_packet(datagram("peer-b", "announce")).value();
    stranger.certificate_fingerprint = test::kFingerprintB;
    ASSERT_TRUE(accept_discovery_datagram(lan_, encode_discovery_packet(stranger), "10.0.0.66"));
    (void)drain();

    const auto receipt = accept_discovery_datagram(lan_, datagram("peer-b", "query"), "10.0.0.5");
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->kind, "query");
    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dump_json_compact(events[0].payload), R"({"from":"10.0.0.5"})");

    std::vector<std::string> listed;
    for (const Json& row : list_lan_peers(lan_)) {
        EXPECT_TRUE(row.value("sameDeviceId", false)) << row.dump();
        listed.push_back(row["address"].get<std::string>() + " " +
                         row["shortFingerprint"].get<std::string>());
    }
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"10.0.0.5:29766 AAAA-AAAA",
                                                "10.0.0.66:29766 BBBB-BBBB"}));
}

}  // namespace
}  // namespace qm
