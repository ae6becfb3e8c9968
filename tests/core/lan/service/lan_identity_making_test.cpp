// Waiting for the LAN identity's key: whoever waits for it to be made holds neither the LAN state
// lock nor the phone-sync state's lock meanwhile, and gets the identity that was made.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/lan/identity/lan_identity_keeper.h"
#include "core/lan/pairing/peer_pairing_endpoints.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/service/lan_settings_methods.h"
#include "core/lan/sync/capture/sync_capture.h"
#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/json.h"
#include "tests/core/lan/lan_host_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

LocalLanIdentity made_identity() {
    return LocalLanIdentity{.device_id = "made-device",
                            .fingerprint = std::string(64, 'd'),
                            .certificate_der = {1, 2, 3},
                            .private_key_der = {4, 5, 6}};
}

// A key maker that stops inside the making until the test lets it go on, so that the test
// knows its caller is waiting for the key and can look at the locks meanwhile.
class HeldMaking {
public:
    std::shared_ptr<const LanIdentityKeeper> keeper(const fs::path& share) {
        return std::make_shared<const LanIdentityKeeper>(
            share / kLanIdentityFileName, LanIdentityOptions{}, LanIdentityKeeper::Ready{},
            [this](const fs::path&, const LanIdentityOptions&)
                -> Expected<LocalLanIdentity, std::string> {
                entered_.set_value();
                go_on_.get_future().wait();
                return made_identity();
            });
    }
    void wait_until_making() { entered_.get_future().wait(); }
    void go_on() { go_on_.set_value(); }

private:
    std::promise<void> entered_;
    std::promise<void> go_on_;
};

using LanIdentityMaking = test::LanHostFixture;

TEST_F(LanIdentityMaking, ACallerWaitingForTheKeyLeavesTheLanStateLockFree) {
    struct Case {
        std::string name;
        std::function<std::string(const LanContext&)> device_id_seen;
    };
    const std::vector<Case> cases = {
        {"the LAN status",
         [](const LanContext& lan) { return get_lan_status(lan)["deviceId"].get<std::string>(); }},
        {"a peer's info request",
         [](const LanContext& lan) {
             return parse_discovery_packet(dump_json_compact(handle_peer_info(*lan.state)))
                 .value_or(LanDiscoveryPacket{})
                 .device_id;
         }},
        {"the next discovery datagram",
         [](const LanContext& lan) {
             const std::optional<DiscoveryDatagram> datagram = next_discovery_datagram(*lan.state);
             return datagram ? parse_discovery_packet(datagram->bytes)
                                   .value_or(LanDiscoveryPacket{})
                                   .device_id
                             : std::string();
         }},
    };
    for (const Case& c : cases) {
        HeldMaking making;
        lan_.state->lock()->identity_keeper = making.keeper(lan_share());
        std::future<std::string> seen =
            std::async(std::launch::async, [&] { return c.device_id_seen(lan_); });
        making.wait_until_making();
        {
            auto other_user = lan_.state->try_lock();
            EXPECT_TRUE(other_user.has_value()) << c.name;
        }
        making.go_on();
        EXPECT_EQ(seen.get(), "made-device") << c.name;
    }
}

// The first capture with phone sync on may be what waits for the key: the sync endpoints can
// take the sync state's lock meanwhile, and the event is named by the device that was made.
TEST_F(LanIdentityMaking, ASyncCaptureWaitingForTheKeyLeavesTheSyncStateLockFree) {
    HeldMaking making;
    ClipboardSyncFields fields;
    fields.durable.enabled = true;
    fields.durable.send_enabled = true;
    auto sync = std::make_shared<ClipboardSyncState>(
        making.keeper(lan_share()), folder_ / "ClipboardSync" / "state.json",
        folder_ / "Image" / "Sync", std::move(fields));
    sync->sync_active = true;
    runtime::BroadcastReceiver<SyncEvent> receiver = sync->event_channel.subscribe();
    ClipboardSnapshot snapshot;
    snapshot.text = "copied";

    std::future<void> captured = std::async(std::launch::async, [&] {
        capture_clipboard_for_sync(*sync, 5, snapshot, nullptr);
    });
    making.wait_until_making();
    {
        auto endpoint = sync->fields.try_lock();
        EXPECT_TRUE(endpoint.has_value());
    }
    making.go_on();
    captured.get();

    auto received = receiver.try_recv();
    ASSERT_TRUE(received.has_value());
    const SyncEvent* event = std::get_if<SyncEvent>(&*received);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(*event, new_text_sync_event(event->event_id, "made-device", 1, "copied"));
}

}  // namespace
}  // namespace qm
