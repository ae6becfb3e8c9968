#include "ui/management/lan/lan_settings_values.h"

#include <string>

#include <gtest/gtest.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/utf.h"

namespace qm {
namespace {

class DrawerLanguage {
public:
    explicit DrawerLanguage(UiLanguageCode code) : saved_(process_resolved_ui_language()) {
        set_process_resolved_ui_language(code);
    }
    ~DrawerLanguage() { set_process_resolved_ui_language(saved_); }

private:
    UiLanguageCode saved_;
};

Json status_with_port(Json port) {
    Json status = Json::object();
    status["enabled"] = true;
    status["port"] = std::move(port);
    return status;
}

TEST(LanPairingCode, KeepsTheFirstSixAsciiDigits) {
    struct Case {
        std::string text;
        std::string digits;
    };
    const Case cases[] = {
        {"12-34 ab56 78", "123456"},
        {"1a2b3", "123"},
        {"", ""},
        // Arabic-Indic and full-width digits are not ASCII digits.
        {"\u0661\u0662\u0663\u0664\u0665\u0666", ""},
        {"\uFF11\uFF12"
         "9",
         "9"},
        {"000000", "000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pairing_code_digits(c.text), c.digits) << c.text;
    }
    EXPECT_TRUE(pairing_code_complete("12 34 56 78"));
    EXPECT_FALSE(pairing_code_complete("12345"));
    EXPECT_FALSE(pairing_code_complete("\u0661\u0662\u0663\u0664\u0665\u0666"));
}

TEST(LanPeers, ReadsLenientlyAndCountsPairedDevices) {
    const Json peers = Json::parse(R"([
        {"deviceId": "a", "alias": "A", "paired": true, "online": false},
        {"deviceId": "b", "paired": false, "online": true},
        {"alias": "no id", "paired": "true"},
        {"deviceId": 7, "paired": 1},
        "not an object"
    ])");
    EXPECT_EQ(lan_paired_count(peers), 1u);
    EXPECT_EQ(lan_paired_count(Json::object()), 0u);
    // Entries without a string id share the empty id; ids come out ascending.
    EXPECT_EQ(lan_code_input_ids(peers), (std::set<std::string>{"", "a", "b"}));
    EXPECT_TRUE(lan_code_input_ids(Json(nullptr)).empty());

    EXPECT_EQ(lan_json_text(peers[1], "alias"), "");
    EXPECT_FALSE(lan_json_flag(peers[2], "paired"));
}

TEST(LanDrawerTexts, SubtitleAndStateLabelsInBothLanguages) {
    // One paired and two unpaired devices.
    const Json peers = Json::parse(R"([
        {"deviceId": "a", "paired": true, "online": false},
        {"deviceId": "b", "paired": false, "online": true},
        {"deviceId": "c", "paired": false, "online": false}
    ])");
    {
        const DrawerLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(lan_paired_devices_subtitle(lan_paired_count(peers)), "已配对 1 台设备");
        EXPECT_EQ(lan_paired_devices_subtitle(3), "已配对 3 台设备");
        EXPECT_EQ(lan_paired_devices_subtitle(0), "还没有配对设备");
        EXPECT_EQ(lan_peer_state_label(peers[0]), "已配对");
        EXPECT_EQ(lan_peer_state_label(peers[1]), "可配对");
        EXPECT_EQ(lan_peer_state_label(peers[2]), "离线");
        EXPECT_EQ(lan_pairing_code_placeholder(), "6 位配对码");
    }
    const DrawerLanguage english(UiLanguageCode::English);
    EXPECT_EQ(lan_paired_devices_subtitle(lan_paired_count(peers)), "1 paired device");
    EXPECT_EQ(lan_paired_devices_subtitle(3), "3 paired devices");
    EXPECT_EQ(lan_paired_devices_subtitle(2), "2 paired devices");
    EXPECT_EQ(lan_paired_devices_subtitle(0), "No paired devices yet");
    // A paired device that is offline still reads "Paired".
    EXPECT_EQ(lan_peer_state_label(peers[0]), "Paired");
    EXPECT_EQ(lan_peer_state_label(peers[1]), "Available to pair");
    EXPECT_EQ(lan_peer_state_label(peers[2]), "Offline");
    EXPECT_EQ(lan_peer_state_label(Json("not a peer")), "Offline");
    EXPECT_EQ(lan_pairing_code_placeholder(), "6-digit code");
}

TEST(LanStatus, SharingAndPairingCodeReadOnlyFromTheirExactTypes) {
    EXPECT_TRUE(lan_sharing_enabled(Json::parse(R"({"enabled": true})")));
    EXPECT_FALSE(lan_sharing_enabled(Json::parse(R"({"enabled": "true"})")));
    EXPECT_FALSE(lan_sharing_enabled(Json::parse(R"({"enabled": 1})")));
    EXPECT_FALSE(lan_sharing_enabled(Json(nullptr)));
    EXPECT_EQ(lan_pairing_code_text(Json::parse(R"({"pairingCode": {"code": "482913"}})")),
              "482913");
    EXPECT_EQ(lan_pairing_code_text(Json::parse(R"({"pairingCode": "482913"})")), "");
    EXPECT_EQ(lan_pairing_code_text(Json::parse(R"({"pairingCode": {"code": 482913}})")), "");
    EXPECT_EQ(lan_pairing_code_text(Json::array()), "");
}

TEST(LanDeviceAlias, CutWhileTypingCountsUtf16Units) {
    const std::string seventy(70, 'x');
    EXPECT_EQ(cut_device_alias_input(seventy), std::string(64, 'x'));
    std::string emoji;
    for (int i = 0; i < 40; ++i) {
        emoji += "\U0001F600";
    }
    std::string thirty_two;
    for (int i = 0; i < 32; ++i) {
        thirty_two += "\U0001F600";
    }
    EXPECT_EQ(cut_device_alias_input(emoji), thirty_two);
    // 63 units then an emoji of two: the emoji does not fit and is not split.
    EXPECT_EQ(cut_device_alias_input(std::string(63, 'a') + "\U0001F600"), std::string(63, 'a'));
    EXPECT_EQ(cut_device_alias_input("  办公室 "), "  办公室 ");
}

TEST(LanPort, RequestPortFromTheFieldOrTheStatus) {
    struct Case {
        std::string text;
        Json status_port;
        std::uint64_t port;
    };
    const Case cases[] = {
        {"  +8080abc", 29766, 8080},
        {"\t 1234 ", 29766, 1234},
        {"0", 29766, 0},
        {"70000", 29766, 70000},
        // Full-width digits are not a number: the status port is sent.
        {"\uFF18\uFF10\uFF18\uFF10", 31000, 31000},
        {"99999999999999999999", 31000, 31000},
        {"18446744073709551615", 31000, 18446744073709551615ull},
        {"18446744073709551616", 31000, 31000},
        {"", 31000, 31000},
        {"++80", 31000, 31000},
        {"-80", 31000, 31000},
        // No usable status port: the default.
        {"abc", -5, kLanDefaultPort},
        {"abc", "31000", kLanDefaultPort},
        {"abc", nullptr, kLanDefaultPort},
        // Unicode spaces are trimmed like ASCII ones.
        {"\u3000 4321\u00A0", 31000, 4321},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lan_port_for_request(c.text, status_with_port(c.status_port)), c.port) << c.text;
    }
    EXPECT_EQ(lan_port_for_request("x", Json(nullptr)), kLanDefaultPort);
}

TEST(LanConfigUpdate, CarriesTheCompleteSettingsObjectInOrder) {
    const Json status = Json::parse(R"({
        "enabled": true, "deviceAlias": "old", "port": 31000,
        "inboxFolder": "/home/u/Inbox", "maxIncomingFileSizeBytes": 1048576,
        "pairingCode": {"code": "123456"}
    })");
    const Json params = lan_config_update_params(false, " Desk 1 ", "+4000", status);
    EXPECT_EQ(dump_json_compact(params),
              R"({"enabled":false,"deviceAlias":" Desk 1 ","port":4000,)"
              R"("inboxFolder":"/home/u/Inbox","maxIncomingFileSizeBytes":1048576,)"
              R"("maxParallelDeliveries":null})");

    // The name is cut to 64 characters (not UTF-16 units) in the request.
    std::string emoji;
    for (int i = 0; i < 70; ++i) {
        emoji += "\U0001F600";
    }
    const Json cut = lan_config_update_params(true, emoji, "", status);
    EXPECT_EQ(scalar_count(cut["deviceAlias"].get<std::string>()), 64u);
    EXPECT_EQ(cut["port"], 31000);

    // A status that is not an object: nulls and the default port.
    const Json bare = lan_config_update_params(true, "n", "", Json(nullptr));
    EXPECT_EQ(dump_json_compact(bare),
              R"({"enabled":true,"deviceAlias":"n","port":29766,"inboxFolder":null,)"
              R"("maxIncomingFileSizeBytes":null,"maxParallelDeliveries":null})");
}

TEST(LanFormTexts, FillFromStatus) {
    EXPECT_EQ(lan_form_texts_from_status(Json::parse(R"({"deviceAlias": "Desk", "port": 31000})")),
              (LanFormTexts{"Desk", "31000"}));
    EXPECT_EQ(lan_form_texts_from_status(Json::parse(R"({"deviceAlias": 5, "port": -1})")),
              (LanFormTexts{"", "29766"}));
    EXPECT_EQ(lan_form_texts_from_status(Json::parse(R"({"port": 1.5})")),
              (LanFormTexts{"", "29766"}));
    EXPECT_EQ(lan_form_texts_from_status(Json::array()), (LanFormTexts{"", "29766"}));
}

TEST(LanFormMemory, TypedTextsSurviveLoadsUntilASaveSucceeds) {
    LanFormMemory memory;
    remember_lan_form_fill(memory, {"Desk", "29766"});

    // A capture without a change changes nothing.
    EXPECT_FALSE(capture_lan_form_texts(memory, "Desk", "29766"));
    EXPECT_FALSE(memory.edited);
    EXPECT_EQ(memory.generation, 0u);

    // A status load started now may fill.
    const std::uint64_t load_start = memory.generation;
    EXPECT_TRUE(lan_status_load_may_fill(memory, load_start, false));
    EXPECT_FALSE(lan_status_load_may_fill(memory, load_start, true));

    // The user types: the load started before may no longer fill, nor may any later load.
    EXPECT_TRUE(capture_lan_form_texts(memory, "Desk 2", "29766"));
    EXPECT_TRUE(memory.edited);
    EXPECT_EQ(memory.generation, 1u);
    EXPECT_FALSE(lan_status_load_may_fill(memory, load_start, false));
    EXPECT_FALSE(lan_status_load_may_fill(memory, memory.generation, false));

    // A save started now; its reply may fill, unless the user typed again in between.
    const std::uint64_t save_start = memory.generation;
    EXPECT_TRUE(lan_config_reply_may_fill(memory, save_start, false));
    EXPECT_FALSE(lan_config_reply_may_fill(memory, save_start, true));
    EXPECT_TRUE(capture_lan_form_texts(memory, "Desk 2", "31000"));
    EXPECT_FALSE(lan_config_reply_may_fill(memory, save_start, false));
    EXPECT_EQ(memory.alias_text, "Desk 2");
    EXPECT_EQ(memory.port_text, "31000");
}

}  // namespace
}  // namespace qm
