// The LAN part of the host start and the history window's LAN share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "core/host/process_mode.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/service/lan_clip_sends_service.h"
#include "core/lan/service/lan_host_start.h"
#include "core/model/tables/clip_table.h"
#include "tests/core/lan/lan_host_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using LanHostWiring = test::LanHostFixture;

TEST_F(LanHostWiring, TheStateHoldsTheIdentityTheDefaultsAndThePairedDevices) {
    const HostLanStart start(nullptr, std::nullopt);
    const std::optional<LocalLanIdentity> identity = start.load_identity(layout_);
    ASSERT_TRUE(identity.has_value());
    EXPECT_FALSE(identity->device_id.empty());
    EXPECT_TRUE(fs::is_regular_file(lan_share() / "identity.json"));

    // A paired device saved by an earlier run comes back (offline).
    {
        LanState earlier = test::make_test_lan_state(lan_share());
        earlier.peers.emplace(
            "old", test::make_paired_test_peer("old", "Old", now_utc(), std::string(64, 'e')));
        ASSERT_TRUE(save_paired_devices(earlier).has_value());
    }
    auto loaded = start.load_state(layout_, "DESK-7", identity);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_NE(*loaded, nullptr);
    auto lan = (*loaded)->lock();
    EXPECT_EQ(lan->identity.device_id, identity->device_id);
    EXPECT_FALSE(lan->settings.enabled);
    EXPECT_EQ(lan->settings.port, 29766);
    EXPECT_EQ(lan->settings.device_alias, "DESK-7");
    EXPECT_EQ(lan->settings.max_incoming_file_size_bytes, 2'147'483'648);
    EXPECT_EQ(lan->settings.max_parallel_deliveries, 3);
    EXPECT_EQ(lan->peers_file, lan_share() / "peers.json");
    EXPECT_EQ(lan->pairing_code.code.size(), 6u);
    ASSERT_NE(lan->receive_sessions, nullptr);
    ASSERT_TRUE(lan->peers.contains("old"));
    EXPECT_FALSE(lan->peers.at("old").online);

    // The same identity is read back on the next start.
    EXPECT_EQ(start.load_identity(layout_)->device_id, identity->device_id);
}

TEST_F(LanHostWiring, TheHistoryWindowsShareAnswersTheStoredMessage) {
    add_paired_peer("p1", "One");
    ClipRecord record;
    record.id = "t1";
    record.kind = ClipKind::TextClipItem;
    record.body_text = "shared text";
    record.create_time = now_utc();
    record.update_time = record.create_time;
    {
        auto connection = host_.store->lock();
        ASSERT_TRUE(
            insert_clip_item_rows(*connection, std::vector<ClipRecord>{record}).has_value());
    }
    const HostLanClipSends sends;
    std::promise<std::optional<LanSendOutcome>> settled;
    auto outcome_of = settled.get_future();
    sends.submit_lan_clip_items_send(host_, {"t1"})
        .when_settled([&settled](std::optional<LanSendOutcome> answer) {
            settled.set_value(std::move(answer));
        });
    const std::optional<LanSendOutcome> outcome = outcome_of.get();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error();
    EXPECT_EQ((*outcome)->at("text"), "shared text");
    EXPECT_EQ((*outcome)->at("conversationId"), "all");
    EXPECT_EQ(stored_count(), 1u);

    std::promise<std::optional<LanSendOutcome>> refused;
    auto refusal_of = refused.get_future();
    sends.submit_lan_clip_items_send(host_, {"missing"})
        .when_settled([&refused](std::optional<LanSendOutcome> answer) {
            refused.set_value(std::move(answer));
        });
    const std::optional<LanSendOutcome> refusal = refusal_of.get();
    ASSERT_TRUE(refusal.has_value());
    ASSERT_FALSE(refusal->has_value());
    EXPECT_EQ(refusal->error(), "Clipboard item missing was not found.");
}

}  // namespace
}  // namespace qm
