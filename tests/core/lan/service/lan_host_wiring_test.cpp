// The LAN part of the host start and the history window's LAN share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <spdlog/logger.h>

#include "core/host/process_mode.h"
#include "core/host/service/start/host_start.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/service/lan_host_start.h"
#include "core/lan/service/lan_listener_status.h"
#include "core/lan/service/lan_sending.h"
#include "core/lan/settings/lan_settings.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/model/tables/clip_table.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A headless host built by the program's start on `layout`, with the LAN start of a process
// and the simulated desktop (which must outlive the host).
Expected<HostCore, std::string> start_headless_host(const DataLayout& layout,
                                                    platform::SimDesktop& desktop) {
    auto process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
    process_mode->set_headless();
    HostStartOptions options(std::make_shared<spdlog::logger>("lan-start"));
    options.layout = layout;
    options.platform = desktop.platform();
    options.process_mode = process_mode;
    options.start.lan = std::make_shared<const HostLanStart>(process_mode, std::nullopt);
    return build_host_core(std::move(options));
}

using LanHostWiring = test::LanHostFixture;

TEST_F(LanHostWiring, TheStateHoldsTheIdentityTheDefaultsAndThePairedDevices) {
    const HostLanStart start(nullptr, std::nullopt);
    const std::shared_ptr<const LanIdentityKeeper> identity = start.load_identity(layout_);
    ASSERT_NE(identity, nullptr);
    EXPECT_FALSE(identity->identity().device_id.empty());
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
    EXPECT_EQ(lan_identity(*lan).device_id, identity->identity().device_id);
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
    EXPECT_EQ(start.load_identity(layout_)->identity().device_id, identity->identity().device_id);
}

TEST_F(LanHostWiring, TheStartClearsWhatAnInterruptedUploadLeftInTemp) {
    const fs::path partial = lan_share() / "Temp" / "peer-1" / "m1" / ".a1.x.receiving";
    fs::create_directories(partial.parent_path());
    std::ofstream(partial) << "half a body";
    std::ofstream(lan_share() / "Temp" / "peer-1" / "m1" / "a0.part") << "a whole one";
    const HostLanStart start(nullptr, std::nullopt);

    auto loaded = start.load_state(layout_, "DESK-7", start.load_identity(layout_));

    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // The folder stays where the data layout has it, empty.
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(lan_share() / "Temp")));
    EXPECT_TRUE(fs::is_empty(lan_share() / "Temp"));
    EXPECT_TRUE((*loaded)->lock()->receive_sessions->lock()->sessions.empty());
    // The identity is made at its first use, not by the start.
    EXPECT_FALSE(fs::exists(lan_share() / "identity.json"));
}

// The whole start: a headless host (ECDSA identity) with LAN sharing switched on in its saved
// settings and a paired device saved by an earlier run; a message sent to that device reaches
// the running outbox through the host's queue, which records the failed attempt (the device's
// address leads nowhere) and announces it.
TEST_F(LanHostWiring, TheStartedHostDeliversThroughItsOwnOutbox) {
    const DataLayout layout = make_data_layout(folder_ / "started");
    const fs::path share = layout.root / "LanShare";
    {
        LanState earlier = test::make_test_lan_state(share);
        LanDiscoveredPeer peer =
            test::make_paired_test_peer("old", "Old", now_utc(), std::string(64, 'e'));
        peer.base_url = "https://192.168.1.20";  // no port: refused before any connection
        earlier.peers.emplace("old", peer);
        ASSERT_TRUE(save_paired_devices(earlier).has_value());
        LanSettings settings = earlier.settings;
        settings.enabled = true;
        ASSERT_TRUE(save_lan_settings(settings, share / "settings.json").has_value());
    }
    platform::SimDesktop desktop;
    auto built = start_headless_host(layout, desktop);
    ASSERT_TRUE(built.has_value()) << built.error();
    HostCore host = std::move(*built);
    {
        auto lan = host.services->lan->state->lock();
        EXPECT_EQ(lan_identity(*lan).device_id.size(), 32u);
        EXPECT_TRUE(lan->settings.enabled);
        ASSERT_TRUE(lan->peers.contains("old"));
    }

    const auto sent =
        send_lan_message(*host.services->lan, Json{{"text", "hi"}, {"conversationId", "dm:old"}});
    ASSERT_TRUE(sent.has_value()) << sent.error().message;
    const std::string delivery_id = sent->at("id").get<std::string>() + ":old";

    Json changed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (changed.is_null() && std::chrono::steady_clock::now() < deadline) {
        std::vector<HostEvent> queued;
        {
            auto state = host.state->lock();
            queued = drain_host_events(*state);
        }
        for (const HostEvent& event : queued) {
            if (event.name == "lan.share.changed" && event.payload.contains("deliveryId") &&
                event.payload.at("deliveryId") == delivery_id) {
                changed = event.payload;
            }
        }
        if (changed.is_null()) {
            const WakeSignal& wake = host.state->lock()->events->wake();
            pollfd wait{.fd = wake.fd(), .events = POLLIN, .revents = 0};
            (void)::poll(&wait, 1, 1000);
            wake.take();
        }
    }
    ASSERT_FALSE(changed.is_null()) << "the outbox never ran the delivery";
    const Json& delivery = changed.at("message").at("deliveries").at(0);
    EXPECT_EQ(delivery.at("status"), "failed");
    EXPECT_EQ(delivery.at("attemptCount"), 1);
    EXPECT_EQ(delivery.at("lastError"), "局域网设备地址必须是带端口的 HTTPS 地址。");
}

// The phone-sync state loaded with the LAN state: this device's id, the file of the data root,
// and LAN sharing switched on (and saved) when sync is on, since the LAN listener serves the
// phones.
TEST_F(LanHostWiring, TheSyncStateIsLoadedAndSwitchesLanSharingOnWhenSyncIsOn) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        const char* name;
        std::optional<std::string> state_file;
        bool settings_unwritable;
        bool expect_start;
        bool expect_lan_enabled;
    };
    const std::vector<Case> cases = {
        {"no state file", std::nullopt, false, true, false},
        {"sync off", R"({"enabled": false})", false, true, false},
        {"sync on", R"({"enabled": true})", false, true, true},
        {"sync on, settings not writable", R"({"enabled": true})", true, false, false},
        {"sync off, settings not writable", R"({"enabled": false})", true, true, false},
    };
    const HostLanStart start(nullptr, std::nullopt);
    for (const Case& c : cases) {
        const DataLayout layout = make_data_layout(folder_ / "sync" / c.name);
        const fs::path share = layout.root / "LanShare";
        if (c.state_file) {
            fs::create_directories(layout.root / "ClipboardSync");
            std::ofstream(layout.root / "ClipboardSync" / "state.json") << *c.state_file;
        }
        if (c.settings_unwritable) {
            // A folder with content where the settings file belongs.
            fs::create_directories(share / "settings.json" / "x");
        }
        Guarded<LanState> lan(test::make_test_lan_state(share));
        auto loaded = start.load_sync_state(layout, lan);
        ASSERT_EQ(loaded.has_value(), c.expect_start) << c.name;
        EXPECT_EQ(lan.lock()->settings.enabled, c.expect_lan_enabled) << c.name;
        if (!loaded) {
            EXPECT_TRUE(loaded.error().starts_with("保存局域网设置失败: ")) << loaded.error();
            continue;
        }
        const SharedClipboardSyncState& sync = *loaded;
        ASSERT_NE(sync, nullptr) << c.name;
        EXPECT_EQ(sync->desktop_id(), "self") << c.name;
        EXPECT_EQ(sync->state_path, layout.root / "ClipboardSync" / "state.json") << c.name;
        EXPECT_EQ(sync->media_dir, layout.images / "Sync") << c.name;
        EXPECT_EQ(sync->sync_active.load(), c.expect_lan_enabled) << c.name;
        if (c.expect_lan_enabled) {
            LanSettings saved = default_lan_settings(layout, "x");
            load_lan_settings(saved, share / "settings.json", std::nullopt);
            EXPECT_TRUE(saved.enabled) << c.name;
        } else if (!c.settings_unwritable) {
            EXPECT_FALSE(fs::exists(share / "settings.json")) << c.name;
        }
    }
}

// The whole start with sync on in its saved state: the host keeps the loaded state (named by the
// LAN identity), LAN sharing is on, and the clipboard monitor reads every change for the sync.
TEST_F(LanHostWiring, TheStartedHostKeepsTheSyncStateAndTellsTheMonitor) {
    const DataLayout layout = make_data_layout(folder_ / "sync-started");
    fs::create_directories(layout.root / "ClipboardSync");
    std::ofstream(layout.root / "ClipboardSync" / "state.json") << R"({"enabled": true})";
    platform::SimDesktop desktop;
    auto built = start_headless_host(layout, desktop);
    ASSERT_TRUE(built.has_value()) << built.error();
    HostCore host = std::move(*built);
    ASSERT_NE(host.services->lan->clipboard_sync, nullptr);
    ASSERT_NE(host.services->lan->sync_apply_lock, nullptr);
    EXPECT_TRUE(host.services->lan->clipboard_sync->sync_active.load());
    EXPECT_EQ(host.services->lan->clipboard_sync->desktop_id(),
              lan_identity(*host.services->lan->state->lock()).device_id);
    EXPECT_TRUE(host.services->lan->state->lock()->settings.enabled);
    EXPECT_TRUE(host.state->lock()->clipboard_monitor.sync_capture_enabled->load());
}

// A start with LAN sharing on, or with phone sync on (which switches sharing on), makes the key
// in the background without any caller asking for it: the first capture or pairing finds it
// there, and it is the identity the LAN state and the phone-sync state name.
TEST_F(LanHostWiring, AStartWithSharingOrSyncOnMakesTheKeyUnasked) {
    struct Case {
        std::string name;
        std::function<void(const DataLayout&)> setup;
    };
    const std::vector<Case> cases = {
        {"sharing on",
         [](const DataLayout& layout) {
             LanSettings settings = default_lan_settings(layout, "DESK-7");
             settings.enabled = true;
             ASSERT_TRUE(
                 save_lan_settings(settings, layout.root / "LanShare" / "settings.json").has_value());
         }},
        {"phone sync on",
         [](const DataLayout& layout) {
             fs::create_directories(layout.root / "ClipboardSync");
             std::ofstream(layout.root / "ClipboardSync" / "state.json") << R"({"enabled": true})";
         }},
    };
    for (const Case& c : cases) {
        const DataLayout layout = make_data_layout(folder_ / ("unasked-" + c.name));
        const fs::path share = layout.root / "LanShare";
        fs::create_directories(share);
        c.setup(layout);
        platform::SimDesktop desktop;
        auto built = start_headless_host(layout, desktop);
        ASSERT_TRUE(built.has_value()) << c.name << ": " << built.error();
        HostCore host = std::move(*built);
        const std::shared_ptr<const LanIdentityKeeper> keeper =
            host.services->lan->state->lock()->identity_keeper;
        ASSERT_NE(keeper, nullptr) << c.name;

        keeper->wait_until_ready();

        EXPECT_TRUE(fs::is_regular_file(share / "key.der")) << c.name;
        std::ostringstream stored;
        stored << std::ifstream(share / "identity.json").rdbuf();
        auto record = parse_lan_identity_file(stored.str());
        ASSERT_TRUE(record.has_value()) << c.name << ": " << record.error();
        EXPECT_EQ(lan_identity(*host.services->lan->state->lock()).device_id, record->device_id)
            << c.name;
        EXPECT_EQ(host.services->lan->clipboard_sync->desktop_id(), record->device_id) << c.name;
    }
}

// A first start with LAN sharing off makes no key; the first caller that asks for the device id
// (the LAN status the settings page shows) gets the identity then, the phone-sync state names
// the same device, and the next start reads that identity back.
TEST_F(LanHostWiring, AStartWithSharingOffMakesNoKeyUntilTheDeviceIdIsAsked) {
    const DataLayout layout = make_data_layout(folder_ / "first-start");
    const fs::path share = layout.root / "LanShare";
    platform::SimDesktop desktop;
    std::string device_id;
    {
        auto built = start_headless_host(layout, desktop);
        ASSERT_TRUE(built.has_value()) << built.error();
        HostCore host = std::move(*built);
        EXPECT_FALSE(fs::exists(share / "key.der"));
        EXPECT_FALSE(fs::exists(share / "identity.json"));

        const Json status = lan_status_json(*host.services->lan->state->lock(), false);
        device_id = status["deviceId"].get<std::string>();
        EXPECT_EQ(device_id.size(), 32u);
        EXPECT_EQ(status["certificateFingerprint"].get<std::string>().size(), 64u);
        EXPECT_TRUE(fs::is_regular_file(share / "key.der"));
        std::ostringstream stored;
        stored << std::ifstream(share / "identity.json").rdbuf();
        auto record = parse_lan_identity_file(stored.str());
        ASSERT_TRUE(record.has_value()) << record.error();
        EXPECT_EQ(record->device_id, device_id);
        EXPECT_EQ(record->fingerprint, status["certificateFingerprint"].get<std::string>());
        EXPECT_EQ(host.services->lan->clipboard_sync->desktop_id(), device_id);
    }
    auto again = start_headless_host(layout, desktop);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->services->lan->clipboard_sync->desktop_id(), device_id);
    EXPECT_EQ(lan_identity(*again->services->lan->state->lock()).device_id, device_id);
}

// Switching LAN sharing on is what makes the key: the listener's certificate and key are those of
// the identity it then keeps in LanShare.
TEST_F(LanHostWiring, SwitchingSharingOnMakesTheKeyTheListenerServes) {
    const DataLayout layout = make_data_layout(folder_ / "switched-on");
    const fs::path share = layout.root / "LanShare";
    platform::SimDesktop desktop;
    auto built = start_headless_host(layout, desktop);
    ASSERT_TRUE(built.has_value()) << built.error();
    HostCore host = std::move(*built);
    const LanContext& lan = *host.services->lan;
    EXPECT_FALSE(fs::exists(share / "key.der"));

    lan.state->lock()->settings.enabled = true;
    const std::optional<LanTlsMaterial> material = lan_tls_material(lan);

    ASSERT_TRUE(material.has_value());
    EXPECT_FALSE(material->certificate_der.empty());
    EXPECT_FALSE(material->private_key_der.empty());
    EXPECT_TRUE(fs::is_regular_file(share / "key.der"));
    EXPECT_EQ(lan_identity(*lan.state->lock()).fingerprint,
              lan_sha256_hex(material->certificate_der));
    auto reloaded = load_or_create_lan_identity(share / "identity.json",
                                                LanIdentityOptions{.key = LanKeyKind::EcdsaP256});
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    EXPECT_EQ(reloaded->certificate_der, material->certificate_der);
}

// A host started without LAN sharing holds a sync state that is off and refuses every save.
TEST_F(LanHostWiring, AHostWithoutPhoneSyncRefusesToSaveIt) {
    const LanContext blank;
    ASSERT_NE(blank.clipboard_sync, nullptr);
    EXPECT_FALSE(blank.clipboard_sync->sync_active.load());
    auto saved = serialize_sync_state(blank.clipboard_sync->state_path,
                                      blank.clipboard_sync->fields.lock()->durable);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Phone clipboard sync is not available in this process.");
}

}  // namespace
}  // namespace qm
