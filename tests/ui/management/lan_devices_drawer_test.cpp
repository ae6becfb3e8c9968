// The LAN page's pairing-code fields and settings fields in the management window:
// the fields follow the peer list, typing keeps only a six-digit code, the device name is cut
// while typing and remembered, and the settings object is built from what the fields hold.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/protocol/lan_texts.h"
#include "tests/ui/management/lan_page_window_fixture.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan/lan_settings_values.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;
using widgets::SearchInput;

// The LAN page of the management window; pictures go to <test root>/artefacts/lan-devices-drawer.
class LanDrawerFixture : public management_test::LanPageWindowFixture {
protected:
    LanDrawerFixture() : LanPageWindowFixture("artefacts/lan-devices-drawer") {}

    // Runs fn(page, window, cx) inside an update of the page, keeps the page's conversations and
    // messages for its reloads and draws the window.
    void with_page(
        const std::function<void(LanManagementPage&, Window&, Context<LanManagementPage>&)>& fn) {
        (void)driven_window().update(app(), [&](Window& window, uikit::App& a) {
            lan_entity().update(a, [&](LanManagementPage& p, Context<LanManagementPage>& cx) {
                fn(p, window, cx);
                keep_given(p);
                cx.notify();
            });
        });
        draw();
    }
};

// The drawer's fields on the page.
class LanDevicesDrawerTest : public LanDrawerFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(show()); }

    void set_peers(const char* json) {
        with_page([&](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
            p.peers.clear();
            for (const Json& peer : Json::parse(json))
                p.peers.push_back(peer);
            sync_pairing_code_inputs(p, cx);
        });
    }
    // Commits `text` over the whole text of `input` as typing would (the field tells the page);
    // the first status may have filled the field.
    void type_into(const uikit::Entity<SearchInput>& input, const std::string& text) {
        (void)driven_window().update(app(), [&](Window& window, uikit::App& app) {
            input.update(app, [&](SearchInput& field, Context<SearchInput>& icx) {
                widgets::select_all_input_text(field, icx);
                field.ime_replace(std::nullopt, text, window, icx);
            });
        });
    }
    std::vector<std::string> code_ids() {
        std::vector<std::string> ids;
        for (const auto& [id, code] : lan().pairing_code_inputs)
            ids.push_back(id);
        return ids;
    }
    uikit::Entity<SearchInput> code_input(const std::string& id) {
        return lan().pairing_code_inputs.at(id).input;
    }
    const std::string& text_of(const uikit::Entity<SearchInput>& input) {
        return app().read(input).text();
    }
};

TEST_F(LanDevicesDrawerTest, CodeFieldsFollowThePeerListAndKeepHalfTypedCodes) {
    set_peers(R"([
        {"deviceId": "b", "paired": false, "online": true},
        {"deviceId": "a", "paired": false},
        {"alias": "no id 1"},
        {"alias": "no id 2", "deviceId": 9}
    ])");
    // Entries without a string id share the empty id.
    EXPECT_EQ(code_ids(), (std::vector<std::string>{"", "a", "b"}));
    type_into(code_input("a"), "12");
    EXPECT_EQ(text_of(code_input("a")), "12");

    // "a" is paired now (its field stays, hidden), "b" and the id-less ones are gone.
    set_peers(R"([{"deviceId": "a", "paired": true}, {"deviceId": "c"}])");
    EXPECT_EQ(code_ids(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(text_of(code_input("a")), "12");
    EXPECT_EQ(text_of(code_input("c")), "");

    set_peers("[]");
    EXPECT_TRUE(code_ids().empty());
}

TEST_F(LanDevicesDrawerTest, TypingLeavesOnlyTheFirstSixAsciiDigits) {
    set_peers(R"([{"deviceId": "d1"}])");
    const auto input = code_input("d1");
    type_into(input, "12-34 ab5678");
    EXPECT_EQ(text_of(input), "123456");
    EXPECT_TRUE(pairing_code_complete(text_of(input)));

    // Pasting only Arabic-Indic digits leaves the field empty.
    set_peers(R"([{"deviceId": "d2"}])");
    const auto other = code_input("d2");
    type_into(other, "\u0661\u0662\u0663\u0664\u0665\u0666");
    EXPECT_EQ(text_of(other), "");
}

TEST_F(LanDevicesDrawerTest, TheNameIsCutWhileTypingAndRememberedForTheSettingsObject) {
    ASSERT_TRUE(lan().alias_input.has_value());
    ASSERT_TRUE(lan().port_input.has_value());
    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>&) {
        p.status = Json::parse(
            R"({"enabled": true, "deviceAlias": "old", "port": 31000, "inboxFolder": "/in"})");
    });
    const std::uint64_t before = lan().form_generation;
    type_into(*lan().alias_input, std::string(70, 'n'));
    EXPECT_EQ(text_of(*lan().alias_input), std::string(64, 'n'));
    EXPECT_TRUE(lan().form_edited);
    EXPECT_EQ(lan().form_alias_text, std::string(64, 'n'));
    EXPECT_GT(lan().form_generation, before);

    type_into(*lan().port_input, " +4040x");
    EXPECT_EQ(lan().form_port_text, " +4040x");
    const Json params = build_config_update(lan(), false, app());
    EXPECT_EQ(dump_json_compact(params),
              R"({"enabled":false,"deviceAlias":")" + std::string(64, 'n') +
                  R"(","port":4040,"inboxFolder":"/in","maxIncomingFileSizeBytes":null,)"
                  R"("maxParallelDeliveries":null})");
}

TEST_F(LanDevicesDrawerTest, InputsTakeThePageLookAndTheComposerFollowsSharing) {
    set_peers(R"([{"deviceId": "d1"}])");
    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
        p.status = Json::parse(R"({"enabled": false})");
        refresh_page_inputs(p, cx.app());
    });
    for (const auto& input : {*lan().alias_input, *lan().port_input, code_input("d1")}) {
        EXPECT_EQ(app().read(input).height, 30);
        EXPECT_EQ(app().read(input).padding_x, 7);
    }
    ASSERT_TRUE(lan().composer_input.has_value());
    EXPECT_TRUE(app().read(*lan().composer_input).read_only());
    EXPECT_EQ(app().read(*lan().composer_input).height, 72);

    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
        p.status = Json::parse(R"({"enabled": true})");
        refresh_page_inputs(p, cx.app());
    });
    EXPECT_FALSE(app().read(*lan().composer_input).read_only());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The drawer drawn on the page, driven by clicks.
class LanDrawerWindowTest : public LanDrawerFixture {
protected:
    void open(UiLanguageCode language, bool dark) { ASSERT_NO_FATAL_FAILURE(show(language, dark)); }
    // The drawer open over a page with `status` and `peers`, its slide-in finished.
    void show_drawer(const char* status, const char* peers) {
        with_page([&](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
            p.status = Json::parse(status);
            p.peers.clear();
            for (const Json& peer : Json::parse(peers))
                p.peers.push_back(peer);
            sync_pairing_code_inputs(p, cx);
            refresh_page_inputs(p, cx.app());
            fill_form_from_status(p, p.status, cx.app());
            p.devices_drawer_open = true;
            cx.notify();
        });
        // The panel ends flush with the right edge once the slide-in is over.
        ASSERT_TRUE(wait_until([&] {
            const auto panel = element("lan-devices-panel");
            const auto whole = element("lan-page");
            return panel && whole &&
                   panel->bounds.origin.x + panel->bounds.size.width ==
                       whole->bounds.origin.x + whole->bounds.size.width;
        }));
    }
};

constexpr const char* kSharingOn = R"({
    "enabled": true, "deviceAlias": "Study PC", "port": 29766,
    "certificateFingerprint": "AB:CD:EF", "pairingCode": {"code": "482913"}})";
constexpr const char* kSharingOff = R"({"enabled": false, "deviceAlias": "Study PC"})";
constexpr const char* kThreePeers = R"([
    {"deviceId": "a", "alias": "Laptop", "paired": true, "online": false},
    {"deviceId": "b", "alias": "Phone", "paired": false, "online": true},
    {"deviceId": "c", "alias": "Tablet", "paired": false, "online": false}])";

TEST_F(LanDrawerWindowTest, ShowsThisDeviceTheCodeAndEachDeviceWithItsControls) {
    ASSERT_NO_FATAL_FAILURE(open(UiLanguageCode::English, false));
    ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOn, kThreePeers));
    EXPECT_TRUE(shows_text("Devices and connection"));
    EXPECT_TRUE(shows_text("1 paired device"));
    EXPECT_FALSE(shows_text("1 paired devices"));
    EXPECT_TRUE(shows_text("482913"));
    EXPECT_TRUE(shows_text("Study PC"));
    EXPECT_TRUE(shows_text("Available to pair"));
    EXPECT_TRUE(shows_text("Offline"));
    // A paired device offers Unpair only; the others a code field and Pair.
    EXPECT_TRUE(element("lan-forget:a").has_value());
    EXPECT_FALSE(element("lan-pair:a").has_value());
    EXPECT_TRUE(element("lan-pair:b").has_value());
    EXPECT_TRUE(element("lan-pair-input:c").has_value());
    EXPECT_FALSE(element("lan-forget:b").has_value());

    ASSERT_NO_FATAL_FAILURE(click("lan-devices-close"));
    EXPECT_FALSE(lan().devices_drawer_open);
    EXPECT_FALSE(element("lan-devices-panel").has_value());
}

// A rogue announced itself under the name of a real device: both rows say they share a name,
// each shows its own address and short fingerprint, and the row to pair tells which
// fingerprint the other device must show; this device shows its own beside the code.
constexpr const char* kSameNamePeers = R"([
    {"deviceId": "real", "alias": "Office PC", "paired": false, "online": true,
     "address": "192.168.1.20:29766", "sameAlias": true,
     "certificateFingerprint": "3f2a91c400000000000000000000000000000000000000000000000000000000"},
    {"deviceId": "rogue", "alias": "Office PC", "paired": false, "online": true,
     "address": "192.168.1.66:29766", "sameAlias": true,
     "certificateFingerprint": "e1b07d5500000000000000000000000000000000000000000000000000000000"},
    {"deviceId": "mine", "alias": "Laptop", "paired": true, "online": true,
     "address": "192.168.1.30:29766", "sameAlias": false,
     "certificateFingerprint": "0c0ffee100000000000000000000000000000000000000000000000000000000"}])";
constexpr const char* kSharingOnWithFingerprint = R"({
    "enabled": true, "deviceAlias": "Study PC", "port": 29766,
    "certificateFingerprint": "9d41aa0700000000000000000000000000000000000000000000000000000000",
    "pairingCode": {"code": "482913", "expiresAtUtc": "2999-01-01T00:00:00Z"}})";

TEST_F(LanDrawerWindowTest, DevicesOfTheSameNameAreToldApartByAddressAndFingerprint) {
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        ASSERT_NO_FATAL_FAILURE(open(language, false));
        // Tall enough for the whole list in the picture.
        ASSERT_NO_FATAL_FAILURE(resize(800, 760));
        ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOnWithFingerprint, kSameNamePeers));
        const bool english = language == UiLanguageCode::English;
        EXPECT_TRUE(element("lan-same-name:real").has_value());
        EXPECT_TRUE(element("lan-same-name:rogue").has_value());
        EXPECT_FALSE(element("lan-same-name:mine").has_value());
        EXPECT_TRUE(shows_text(english ? "Same name as another device" : "同名设备"));
        EXPECT_TRUE(shows_text(english ? "Available to pair · 192.168.1.20:29766 · 3F2A-91C4"
                                       : "可配对 · 192.168.1.20:29766 · 3F2A-91C4"));
        EXPECT_TRUE(shows_text(english ? "Available to pair · 192.168.1.66:29766 · E1B0-7D55"
                                       : "可配对 · 192.168.1.66:29766 · E1B0-7D55"));
        EXPECT_TRUE(
            shows_text(english ? "Enter the code only if the other device shows the fingerprint "
                                 "3F2A-91C4 beside it."
                               : "仅当对方在配对码旁显示指纹 3F2A-91C4 时才输入配对码。"));
        EXPECT_TRUE(element("lan-pair-fingerprint:rogue").has_value());
        EXPECT_FALSE(element("lan-pair-fingerprint:mine").has_value());
        EXPECT_TRUE(
            shows_text(english ? "This device's fingerprint 9D41-AA07" : "本机指纹 9D41-AA07"));
        EXPECT_TRUE(shows_text("482913"));
        EXPECT_TRUE(shows_text(english ? "1 paired device" : "已配对 1 台设备"));
        // The hint stays inside the panel.
        const auto panel = element("lan-devices-panel");
        const auto hint = element("lan-pair-fingerprint:real");
        ASSERT_TRUE(panel && hint);
        EXPECT_LE(hint->bounds.origin.x + hint->bounds.size.width,
                  panel->bounds.origin.x + panel->bounds.size.width);
        const bool scaled = std::abs(scale() - 1.5f) < 0.01f;
        save_picture(std::string("drawer-same-name-") + (english ? "en" : "zh") +
                     (scaled ? "-144dpi" : "-96dpi"));
    }
}

// A stranger announced the id of a real device with its own certificate: the two rows have a
// key each (id and fingerprint), say that they share the id, and each has its own code field.
constexpr const char* kSameIdPeers = R"([
    {"deviceId": "office", "alias": "Office PC", "paired": false, "online": true,
     "address": "127.0.0.1:1", "sameAlias": true, "sameDeviceId": true,
     "certificateFingerprint": "3f2a91c400000000000000000000000000000000000000000000000000000000"},
    {"deviceId": "office", "alias": "Office PC", "paired": false, "online": true,
     "address": "127.0.0.2:1", "sameAlias": true, "sameDeviceId": true,
     "certificateFingerprint": "e1b07d5500000000000000000000000000000000000000000000000000000000"},
    {"deviceId": "mine", "alias": "Laptop", "paired": true, "online": true,
     "address": "192.168.1.30:29766", "sameAlias": false, "sameDeviceId": false,
     "certificateFingerprint": "0c0ffee100000000000000000000000000000000000000000000000000000000"}])";
const std::string kRealRow =
    "office|3f2a91c400000000000000000000000000000000000000000000000000000000";
const std::string kStrangerRow =
    "office|e1b07d5500000000000000000000000000000000000000000000000000000000";

TEST_F(LanDrawerWindowTest, DevicesOfOneIdHaveARowEachThatSaysSo) {
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        ASSERT_NO_FATAL_FAILURE(open(language, false));
        ASSERT_NO_FATAL_FAILURE(resize(800, 760));
        ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOnWithFingerprint, kSameIdPeers));
        const bool english = language == UiLanguageCode::English;
        for (const std::string& key : {kRealRow, kStrangerRow}) {
            EXPECT_TRUE(element("lan-same-id:" + key).has_value()) << key;
            EXPECT_TRUE(element("lan-pair-input:" + key).has_value()) << key;
            EXPECT_TRUE(element("lan-pair:" + key).has_value()) << key;
        }
        EXPECT_FALSE(element("lan-same-id:mine").has_value());
        EXPECT_TRUE(element("lan-forget:mine").has_value());
        EXPECT_EQ(lan().pairing_code_inputs.size(), 3u);
        EXPECT_TRUE(shows_text(english ? "Same device ID" : "设备 ID 相同"));
        EXPECT_TRUE(shows_text(english ? "Available to pair · 127.0.0.1:1 · 3F2A-91C4"
                                       : "可配对 · 127.0.0.1:1 · 3F2A-91C4"));
        EXPECT_TRUE(shows_text(english ? "Available to pair · 127.0.0.2:1 · E1B0-7D55"
                                       : "可配对 · 127.0.0.2:1 · E1B0-7D55"));
        const bool scaled = std::abs(scale() - 1.5f) < 0.01f;
        save_picture(std::string("drawer-same-id-") + (english ? "en" : "zh") +
                     (scaled ? "-144dpi" : "-96dpi"));
    }
}

// Pair sends the code for the row it was typed in: the host, which holds both rows, pairs with
// the device of that row's fingerprint (here an address that refuses at once) instead of
// answering that the id names more than one device.
TEST_F(LanDrawerWindowTest, PairGoesToTheDeviceOfTheRowTypedIn) {
    ASSERT_NO_FATAL_FAILURE(open(UiLanguageCode::English, false));
    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
        set_lan_page_active(p, true, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !lan().status_loading && !lan().busy; }));
    ASSERT_NO_FATAL_FAILURE(resize(800, 760));
    {
        auto state = host_.core.services->lan->state->lock();
        for (const auto& [fingerprint, sender] :
             {std::pair<std::string, std::string>{kRealRow.substr(7), "127.0.0.1"},
              std::pair<std::string, std::string>{kStrangerRow.substr(7), "127.0.0.2"}}) {
            LocalLanIdentity identity;
            identity.device_id = "office";
            identity.fingerprint = fingerprint;
            ASSERT_EQ(upsert_discovered_peer(
                          *state, build_discovery_announce(identity, "Office PC", 1, true), sender),
                      DiscoveryUpsert::kRecorded);
        }
    }
    ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOnWithFingerprint, kSameIdPeers));
    const auto input = lan().pairing_code_inputs.at(kRealRow).input;
    (void)driven_window().update(app(), [&](Window& window, uikit::App& app) {
        input.update(app, [&](SearchInput& field, Context<SearchInput>& icx) {
            field.ime_replace(std::nullopt, "123456", window, icx);
        });
    });
    draw();
    EXPECT_EQ(app_->read(lan().pairing_code_inputs.at(kStrangerRow).input).text(), "");
    ASSERT_NO_FATAL_FAILURE(click("lan-pair:" + kRealRow));
    EXPECT_TRUE(lan().busy);
    ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
    ASSERT_TRUE(lan().notice.has_value());
    EXPECT_NE(*lan().notice, lan_ui_text(lan_texts::kPeerIdShared)) << *lan().notice;
    EXPECT_NE(*lan().notice, lan_ui_text(lan_texts::kPeerNotDiscovered)) << *lan().notice;
}

TEST_F(LanDrawerWindowTest, AnExpiredCodeIsNeverShown) {
    ASSERT_NO_FATAL_FAILURE(open(UiLanguageCode::English, false));
    ASSERT_NO_FATAL_FAILURE(show_drawer(R"({
        "enabled": true, "deviceAlias": "Study PC",
        "pairingCode": {"code": "482913", "expiresAtUtc": "2001-01-01T00:00:00Z"}})",
                                        "[]"));
    EXPECT_FALSE(shows_text("482913"));
    EXPECT_TRUE(shows_text("—— ——"));
}

TEST_F(LanDrawerWindowTest, APressOnTheBackdropClosesAndOneOnThePanelDoesNot) {
    ASSERT_NO_FATAL_FAILURE(open(UiLanguageCode::English, false));
    ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOff, "[]"));
    EXPECT_TRUE(shows_text("—— ——"));
    EXPECT_TRUE(shows_text("No devices found. Make sure sharing is enabled on the other device."));
    EXPECT_TRUE(shows_text("No paired devices yet"));
    const auto panel = element("lan-devices-panel");
    ASSERT_TRUE(panel.has_value());
    click_at(panel->bounds.center());
    EXPECT_TRUE(lan().devices_drawer_open);
    click_at(in_page(20, page_bounds().size.height / 2));  // left of the panel
    EXPECT_FALSE(lan().devices_drawer_open);
}

TEST_F(LanDrawerWindowTest, PicturesInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
            ASSERT_NO_FATAL_FAILURE(open(language, dark));
            const std::string name = std::string(dark ? "dark-" : "light-") +
                                     (language == UiLanguageCode::Chinese ? "zh" : "en");
            ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOn, kThreePeers));
            save_picture("drawer-" + name);
            ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOff, "[]"));
            save_picture("drawer-off-" + name);
        }
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// On the active page: the drawer's buttons start their action only when their own condition
// holds; the host's refusal comes back as the page's notice.
TEST_F(LanDrawerWindowTest, PairStartsOnlyWithACompleteCodeAndScanOnlyWhileSharing) {
    ASSERT_NO_FATAL_FAILURE(open(UiLanguageCode::English, false));
    with_page([](LanManagementPage& p, Window&, Context<LanManagementPage>& cx) {
        set_lan_page_active(p, true, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !lan().status_loading && !lan().busy; }));
    // Tall enough for the three rows' Pair buttons without scrolling the drawer.
    ASSERT_NO_FATAL_FAILURE(resize(800, 760));

    ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOff, kThreePeers));
    // Sharing is off: Refresh and Scan do nothing.
    ASSERT_NO_FATAL_FAILURE(click("lan-scan"));
    ASSERT_NO_FATAL_FAILURE(click("lan-refresh-code"));
    EXPECT_FALSE(lan().busy);

    // Five digits: Pair does nothing.
    const auto input = lan().pairing_code_inputs.at("b").input;
    (void)driven_window().update(app(), [&](Window& window, uikit::App& app) {
        input.update(app, [&](SearchInput& field, Context<SearchInput>& icx) {
            field.ime_replace(std::nullopt, "1234 5", window, icx);
        });
    });
    draw();
    ASSERT_NO_FATAL_FAILURE(click("lan-pair:b"));
    EXPECT_FALSE(lan().busy);

    // The sixth digit: Pair starts the pairing, and every drawer button waits for its reply.
    (void)driven_window().update(app(), [&](Window& window, uikit::App& app) {
        input.update(app, [&](SearchInput& field, Context<SearchInput>& icx) {
            field.ime_replace(std::nullopt, "6", window, icx);
        });
    });
    draw();
    EXPECT_EQ(app_->read(input).text(), "123456");
    ASSERT_NO_FATAL_FAILURE(click("lan-pair:b"));
    EXPECT_TRUE(lan().busy);
    ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
    // The bare host pairs with nobody: its message is the notice, the field keeps the code.
    EXPECT_TRUE(lan().notice.has_value());
    EXPECT_EQ(app_->read(input).text(), "123456");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(LanDrawerWindowTest, EscapeInACodeFieldClosesTheDrawerAndEnterPairsNothing) {
    ASSERT_NO_FATAL_FAILURE(open(UiLanguageCode::English, false));
    ASSERT_NO_FATAL_FAILURE(show_drawer(kSharingOn, kThreePeers));
    const auto input = lan().pairing_code_inputs.at("b").input;
    const uikit::FocusHandle handle = app_->read(input).focus_handle;
    (void)driven_window().update(app(), [&](Window& window, uikit::App&) { window.focus(handle); });
    type_keys("123456");
    EXPECT_EQ(app_->read(input).text(), "123456");
    press("enter");
    EXPECT_FALSE(lan().busy);
    EXPECT_TRUE(lan().devices_drawer_open);
    press("escape");
    EXPECT_FALSE(lan().devices_drawer_open);
    // The code stays for the next opening.
    EXPECT_EQ(app_->read(input).text(), "123456");
}

}  // namespace
}  // namespace qm
