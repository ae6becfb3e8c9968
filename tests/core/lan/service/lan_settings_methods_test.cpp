/*
 * Drives the LAN settings, status, pairing-code and forget calls against one host fixture and
 * checks their results in three places: the returned Json, the shared state behind its lock, and
 * the files read back from the share folder. A change goes in through update_lan_config; the tests
 * then show that a refused or unsaved change leaves the state equal to what it was. Failed saves
 * are produced by putting a non-empty folder where the file belongs, and listener failures by
 * writing the shared error record directly. Tests that compare Chinese or system-dependent texts
 * set that condition up first, before the call under test.
 */
#include "core/lan/service/lan_settings_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/service/lan_message_lists.h"
#include "core/lan/settings/lan_settings.h"
#include "core/util/wake_list.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class LanSettingsMethods : public test::LanHostFixture {
protected:
    LanSettingsMethods() { fs::create_directories(lan_share()); }

    fs::path settings_file() const { return lan_share() / "settings.json"; }

    // Returns a copy. The lock lives in a temporary that ends with the statement, so the result
    // can be kept for a later comparison and no lock is held when the next LAN call takes it.
    LanSettings settings() { return lan_.state->lock()->settings; }

    // The settings as the file holds them, read as the next start would.
    LanSettings saved_settings() {
        LanSettings read;
        // No test here writes port 1, so an expected port such as 8080 can appear in the result
        // only if the load put it there.
        read.port = 1;
        load_lan_settings(read, settings_file(), std::nullopt);
        return read;
    }

    // The check is non-fatal: a refused change is reported with its params and message, and the
    // caller then gets a null Json instead of a status.
    Json update(const Json& params) {
        const auto updated = update_lan_config(lan_, params);
        EXPECT_TRUE(updated.has_value())
            << params.dump() << ": " << (updated ? "" : updated.error().message);
        return updated.value_or(Json());
    }
    // Returns an empty text if the change was accepted after all, so a caller that compares the
    // message, or expects it not to be empty, fails as well.
    std::string update_error(const Json& params) {
        const auto updated = update_lan_config(lan_, params);
        EXPECT_FALSE(updated.has_value()) << params.dump();
        return updated ? std::string() : updated.error().message;
    }

    // Replaces the port and the text together. The port records which configuration the failure
    // belongs to, and the status compares it with the configured one.
    void record_listener_failure(std::uint16_t port, std::string text) {
        *lan_.listener_error->lock() = LanListenerError{port, std::move(text)};
    }

    // Makes the next write of `file` fail: a folder stands where the file goes.
    static void block_file(const fs::path& file) {
        // The file has to go first, because a folder cannot be created where a regular file
        // stands. The inner folder keeps the outer one non-empty, so it can be neither removed nor
        // replaced by a rename. For the same reason a second call on one path would throw here;
        // call it once per file in a test.
        fs::remove(file);
        fs::create_directories(file / "blocker");
    }
};

TEST_F(LanSettingsMethods, StatusCarriesTheSettingsTheRunningFlagAndIdentityInOrder) {
    // The running flag is kept apart from the settings, so it is set by hand here; the enabled
    // value checked below comes from the settings.
    lan_.listener_running->store(true);
    const Json status = get_lan_status(lan_);
    std::vector<std::string> keys;
    for (const auto& [key, value] : status.items()) {
        keys.push_back(key);
    }
    const std::vector<std::string> leading = {"enabled",
                                              "running",
                                              "port",
                                              "deviceId",
                                              "deviceAlias",
                                              "certificateFingerprint",
                                              "inboxFolder",
                                              "maxIncomingFileSizeBytes",
                                              "maxParallelDeliveries",
                                              "pairingCode",
                                              "localUrls",
                                              "error"};
    // Fatal on purpose: with fewer keys, the iterator range below would run past the end of the
    // vector. Keys after these twelve are allowed, but the first twelve must come in this order.
    ASSERT_GE(keys.size(), leading.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + leading.size()), leading);
    EXPECT_EQ(status.at("enabled"), true);
    EXPECT_EQ(status.at("running"), true);
    EXPECT_EQ(status.at("port"), 29766);
    EXPECT_EQ(status.at("deviceId"), "self");
    EXPECT_EQ(status.at("pairingCode").at("code"), "123456");
    EXPECT_EQ(status.at("error"), "");
}

TEST_F(LanSettingsMethods, StatusShowsAListenerFailureOnlyForTheConfiguredPortWhileOn) {
    // The fixture starts with sharing on and port 29766, so this record matches the configuration
    // and its text is shown.
    record_listener_failure(29766, "address in use");
    EXPECT_EQ(get_lan_status(lan_).at("error"), "address in use");

    // A failure of another port is not this configuration's.
    record_listener_failure(30000, "old port");
    EXPECT_EQ(get_lan_status(lan_).at("error"), "");

    // While sharing is off nothing is reported, though the failure stays stored.
    record_listener_failure(29766, "address in use");
    // The record matches the port again, so the switch alone accounts for the empty text in the
    // next check.
    set_sharing(false);
    EXPECT_EQ(get_lan_status(lan_).at("error"), "");
    EXPECT_EQ(lan_.listener_error->lock()->error, "address in use");
}

// Each refused change also carries a valid alias and a valid switch. Finding both unchanged, and
// no settings file, shows that the port is checked before anything is applied or saved.
TEST_F(LanSettingsMethods, PortsOutsideTheRangeAreRefusedBeforeAnythingChanges) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // 0 and 65536 lie just outside the range at either end. 70000 would become 4464, a valid port,
    // if it were cut to 16 bits before the check, and 2 to the power of 40 would become 0 in 32
    // bits.
    for (const Json& port : {Json(0), Json(65536), Json(70000), Json(std::uint64_t{1} << 40)}) {
        EXPECT_EQ(
            update_error(Json{{"port", port}, {"deviceAlias", "Changed"}, {"enabled", false}}),
            "端口必须在 1 到 65535 之间。");
        EXPECT_EQ(settings().port, 29766);
        EXPECT_EQ(settings().device_alias, "Desk");
        EXPECT_TRUE(settings().enabled);
        EXPECT_FALSE(fs::exists(settings_file()));
    }
}

TEST_F(LanSettingsMethods, PortsThatAreNoPortAreRefusedAndNullLeavesThePort) {
    // 28766 is inside the numeric range and is still refused. 8080.0 has a whole value but is a
    // floating-point Json number, so the type decides, not the value.
    const struct {
        const char* name;
        Json port;
    } cases[] = {
        {"the reserved port", Json(28766)}, {"a negative number", Json(-1)},
        {"a fraction", Json(8080.5)},       {"a string", Json("8080")},
        {"a whole float", Json(8080.0)},
    };
    for (const auto& c : cases) {
        // Calls update_lan_config directly because the kind of the error is checked, which
        // update_error drops.
        const auto refused = update_lan_config(lan_, Json{{"port", c.port}, {"enabled", false}});
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().kind, OperationErrorKind::InvalidParams) << c.name;
        EXPECT_EQ(settings().port, 29766) << c.name;
        EXPECT_TRUE(settings().enabled) << c.name;
    }
    EXPECT_EQ(update(Json{{"port", Json()}}).at("port"), 29766);
    // Reading 29766 and not the preset 1 shows that a change holding just a null port is still
    // saved.
    EXPECT_EQ(saved_settings().port, 29766);
    EXPECT_EQ(update(Json{{"port", 8080}}).at("port"), 8080);
    EXPECT_EQ(settings().port, 8080);
    EXPECT_EQ(saved_settings().port, 8080);
}

TEST_F(LanSettingsMethods, MembersAreAppliedClampedAndSaved) {
    // The alias loses its surrounding spaces but keeps the inner one; the inbox folder loses a
    // trailing tab as well.
    const Json status = update(Json{{"enabled", false},
                                    {"deviceAlias", "  Study PC  "},
                                    {"inboxFolder", "  /srv/inbox \t"},
                                    {"maxIncomingFileSizeBytes", 1024},
                                    {"maxParallelDeliveries", 5}});
    EXPECT_EQ(status.at("enabled"), false);
    EXPECT_EQ(status.at("deviceAlias"), "Study PC");
    EXPECT_EQ(status.at("inboxFolder"), "/srv/inbox");
    EXPECT_EQ(status.at("maxIncomingFileSizeBytes"), 1024);
    EXPECT_EQ(status.at("maxParallelDeliveries"), 5);
    // Compares the whole structure, so a member that was applied in memory but left out of the
    // file would fail here.
    EXPECT_EQ(saved_settings(), settings());

    const struct {
        Json parallel;
        std::int32_t expected;
    } parallels[] = {{Json(0), 1}, {Json(20), 8}, {Json(-3), 1}, {Json(8), 8}};
    // The accepted range is 1 to 8: 0 and -3 are raised to 1, 20 is lowered to 8, and 8 itself
    // stays.
    for (const auto& c : parallels) {
        EXPECT_EQ(update(Json{{"maxParallelDeliveries", c.parallel}}).at("maxParallelDeliveries"),
                  c.expected)
            << c.parallel;
    }
    // A limit below 1 is read as the settings file's reader reads it: the default of 2 GiB,
    // never a limit of one byte that would refuse nearly every file.
    for (const Json& limit : {Json(0), Json(-1), Json(-5)}) {
        // Puts a small limit back before each round, so the 2147483648 checked next must come from
        // this round's value and not from the round before.
        update(Json{{"maxIncomingFileSizeBytes", 1024}});
        EXPECT_EQ(update(Json{{"maxIncomingFileSizeBytes", limit}}).at("maxIncomingFileSizeBytes"),
                  2147483648)
            << limit;
        EXPECT_EQ(settings().max_incoming_file_size_bytes, 2147483648) << limit;
        EXPECT_EQ(saved_settings().max_incoming_file_size_bytes, 2147483648) << limit;
    }
    // 1 is the smallest limit kept as sent; the values below it were replaced by the default
    // above.
    EXPECT_EQ(update(Json{{"maxIncomingFileSizeBytes", 1}}).at("maxIncomingFileSizeBytes"), 1);
    // A member of another type refuses the whole change, naming it; null leaves a member as it
    // is (the LAN page sends it for what the status did not hold).
    const LanSettings before = settings();
    const std::pair<const char*, Json> wrong[] = {
        {"enabled", "yes"},
        {"deviceAlias", 7},
        {"inboxFolder", Json::array()},
        {"maxIncomingFileSizeBytes", 10.5},
        {"maxParallelDeliveries", "4"},
    };
    for (const auto& [key, value] : wrong) {
        // The port 8081 is valid by itself. The comparison with the earlier settings therefore
        // also shows that the good member of a partly wrong change is not applied.
        const auto refused = update_lan_config(lan_, Json{{key, value}, {"port", 8081}});
        ASSERT_FALSE(refused.has_value()) << key;
        EXPECT_EQ(refused.error().kind, OperationErrorKind::InvalidParams) << key;
        EXPECT_NE(refused.error().message.find(key), std::string::npos) << refused.error().message;
        EXPECT_EQ(settings(), before) << key;
    }
    update(Json{{"inboxFolder", Json()}, {"maxParallelDeliveries", Json()}});
    EXPECT_EQ(settings(), before);
}

TEST_F(LanSettingsMethods, BlankTextsBecomeTheComputerNameAndAnEmptyInbox) {
    platform::SimDesktop desktop;
    // The variable and the platform are in place before the context is reinstalled, so the update
    // below runs with this computer name to fall back on. A blank inbox folder has no such
    // fallback and stays empty.
    desktop.set_environment_variable("COMPUTERNAME", "Office PC");
    host_.platform = desktop.platform();
    reinstall_lan_context();
    const Json status = update(Json{{"deviceAlias", "   "}, {"inboxFolder", "   "}});
    EXPECT_EQ(status.at("deviceAlias"), "Office PC");
    EXPECT_EQ(status.at("inboxFolder"), "");
    EXPECT_EQ(saved_settings().device_alias, "Office PC");
}

TEST_F(LanSettingsMethods, ParamsThatChangeNothingStillNormaliseAndSave) {
    // Writes the values straight into the state, past the limits that an update applies, so the
    // first update below has something to normalise.
    lan_.state->lock()->settings.max_parallel_deliveries = 30;
    lan_.state->lock()->settings.max_incoming_file_size_bytes = 0;
    for (const Json& params : {Json::object(), Json(), Json::array({1, 2}), Json("x")}) {
        // Removing the file first makes its existence at the end of the round proof of this
        // round's save. The last two params are not objects at all and count as a change without
        // members.
        fs::remove(settings_file());
        const Json status = update(params);
        EXPECT_EQ(status.at("maxParallelDeliveries"), 8) << params;
        EXPECT_EQ(status.at("maxIncomingFileSizeBytes"), 2147483648) << params;
        EXPECT_TRUE(fs::exists(settings_file())) << params;
    }
}

TEST_F(LanSettingsMethods, AFailedSaveLeavesTheStateAsItWas) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const LanSettings before = settings();
    // All three members sent below are valid, so from here on the save is the one step that can
    // fail.
    block_file(settings_file());
    const std::string error =
        update_error(Json{{"enabled", false}, {"port", 9000}, {"deviceAlias", "Other"}});
    EXPECT_TRUE(error.starts_with("保存局域网设置失败: ")) << error;
    EXPECT_EQ(settings(), before);
}

TEST_F(LanSettingsMethods, ASavedChangeIsToldToTheSettingsFollowersAndARefusedOneIsNot) {
    int told = 0;
    // Copies the handle out while the state is locked for this one statement. The callback is then
    // added, and later run by the updates, without the test holding that lock.
    const auto signal = lan_.state->lock()->settings_changed;
    const WakeList::Wake wake = signal->add([&told] { ++told; });
    update({{"enabled", true}, {"port", 53318}});
    EXPECT_EQ(told, 1);
    // The two refusals fail at different stages: this one at the port check, the next one at the
    // save, with valid params. The count has to stay at 1 after both.
    EXPECT_FALSE(update_error({{"port", 70000}}).empty());
    block_file(settings_file());
    EXPECT_FALSE(update_error({{"enabled", false}}).empty());
    EXPECT_EQ(told, 1);
}

TEST_F(LanSettingsMethods, ChangingThePortOrSwitchClearsTheListenerFailure) {
    record_listener_failure(29766, "address in use");
    // Neither the switch nor the port changes: the failure stays.
    update(Json{{"deviceAlias", "Other"}});
    EXPECT_EQ(lan_.listener_error->lock()->error, "address in use");

    const Json status = update(Json{{"port", 29767}});
    EXPECT_EQ(status.at("error"), "");
    // Clearing drops the text but keeps the port of the old failure, 29766, although the
    // configured port is now 29767.
    EXPECT_EQ(*lan_.listener_error->lock(), (LanListenerError{29766, std::nullopt}));
    // A failure on the new port is shown again.
    record_listener_failure(29767, "denied");
    EXPECT_EQ(get_lan_status(lan_).at("error"), "denied");

    update(Json{{"enabled", false}});
    // Looks at the record itself, since the status shows an empty error while sharing is off
    // whether or not the failure was cleared. The check after the failed save does so for the same
    // reason, as sharing is then still off.
    EXPECT_EQ(lan_.listener_error->lock()->error, std::nullopt);
    // A failed save clears nothing.
    record_listener_failure(29767, "denied");
    block_file(settings_file());
    update_error(Json{{"enabled", true}});
    EXPECT_EQ(lan_.listener_error->lock()->error, "denied");
}

TEST_F(LanSettingsMethods, ARefreshedPairingCodeReplacesTheOldOneAtOnce) {
    // Refreshing twice gives two outdated codes to try: the fixture's 123456 and this generated
    // one.
    const std::string first = refresh_lan_pairing_code(lan_).at("code").get<std::string>();
    const Json second = refresh_lan_pairing_code(lan_);
    EXPECT_EQ(second.at("attemptsRemaining"), kPairingCodeAttempts);
    const std::string code = second.at("code").get<std::string>();
    EXPECT_EQ(code.size(), 6U);
    // The lock is held to the end of the test, which works because verify_pairing_code is given
    // the code record and not the LAN context.
    auto lan = lan_.state->lock();
    EXPECT_EQ(lan->pairing_code.code, code);
    // The earlier codes no longer pair (unless a new code happens to repeat one), the new one does.
    for (const std::string& old_code : {std::string("123456"), first}) {
        if (old_code != code) {
            EXPECT_FALSE(verify_pairing_code(lan->pairing_code, old_code, "").accepted) << old_code;
        }
    }
    // Comes after up to two refused tries on purpose: they must not use up the new code.
    EXPECT_TRUE(verify_pairing_code(lan->pairing_code, code, "").accepted);
}

// A forgotten device leaves the peers file; in the table it stays as a discovered, unpaired
// row while it is heard (its last-seen time kept), and goes once it was last heard more than
// 35 seconds ago.
TEST_F(LanSettingsMethods, ForgettingUnpairsADeviceStillHeardAndRemovesAQuietOne) {
    const Instant now = now_utc();
    // With the 35 seconds named above, quiet is 36 seconds ago and lately is 30. The five seconds
    // to spare keep the heard devices inside the window while the test runs.
    const Instant quiet = test::seconds_before(now, kLanPresenceWindowSeconds + 1);
    const Instant lately = test::seconds_before(now, kLanPresenceWindowSeconds - 5);
    add_peer(test::make_paired_test_peer("paired-heard", "One", lately, std::string(64, 'e')));
    add_peer(test::make_paired_test_peer("paired-quiet", "Two", quiet, std::string(64, 'e')));
    add_peer(test::make_paired_test_peer("kept", "Three", quiet, std::string(64, 'e')));
    add_peer(test::make_test_peer("heard", "Heard", lately));
    // Gives the row an address, so that the later check for an empty list shows that forgetting
    // removed it.
    lan_.state->lock()->peers.at("paired-heard").candidate_base_urls = {"https://10.0.0.9:1"};

    struct Case {
        Json params;
        bool known;
        bool stays;
    };
    // The cases share one state and run in order. The third must leave "kept" alone although it
    // names it, and the fourth then fails to match it because of the leading space; the listing
    // after the loop relies on both.
    const std::vector<Case> cases = {
        {Json{{"deviceId", "paired-heard"}}, true, true},
        {Json{{"deviceId", "paired-quiet"}}, true, false},
        // The item id is preferred to deviceId.
        {Json{{"itemId", "heard"}, {"deviceId", "kept"}}, true, true},
        // The id is taken exactly as sent.
        {Json{{"id", " kept"}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        const auto forgot = forget_lan_peer(lan_, c.params);
        ASSERT_TRUE(forgot.has_value());
        // An unknown id is not an error: the call succeeds and reports ok as false.
        EXPECT_EQ(*forgot, (Json{{"ok", c.known}}));
        if (!c.known) {
            continue;
        }
        // Follows the same precedence as the call under test, so the row looked up is the one that
        // was forgotten.
        const std::string id = c.params.contains("itemId") ? c.params["itemId"].get<std::string>()
                                                           : c.params["deviceId"].get<std::string>();
        // This lock ends with the round, before the next forget call needs the state.
        auto state = lan_.state->lock();
        ASSERT_EQ(state->peers.contains(id), c.stays);
        if (c.stays) {
            const LanDiscoveredPeer& peer = state->peers.at(id);
            EXPECT_EQ(peer.last_seen_at_utc, lately);
            EXPECT_FALSE(holds_pairing(peer));
            EXPECT_TRUE(peer.candidate_base_urls.empty());
        }
    }
    // A map, so the order of the rows does not matter. "kept" is listed although it is quiet,
    // because it is still paired.
    std::map<std::string, bool> listed;
    for (const Json& row : list_lan_peers(lan_)) {
        listed[row["deviceId"].get<std::string>()] = row["paired"].get<bool>();
    }
    EXPECT_EQ(listed, (std::map<std::string, bool>{
                          {"paired-heard", false}, {"heard", false}, {"kept", true}}));
    // The file now lists only the device still paired.
    LanState reread = test::make_test_lan_state(lan_share());
    // Loads into a fresh state over the same folder, so what it holds comes from the file and not
    // from the table checked above. "heard" and "paired-heard" are rows of the table alone.
    load_paired_devices(reread);
    EXPECT_EQ(reread.peers.size(), 1u);
    EXPECT_TRUE(reread.peers.contains("kept"));
}

TEST_F(LanSettingsMethods, ForgettingWithoutAnIdOrWithAFailedSave) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // No params, no member, an empty id and an id that is a number all get the same answer. Its
    // text is English even under the Chinese UI.
    for (const Json& params : {Json(), Json::object(), Json{{"deviceId", ""}}, Json{{"id", 5}}}) {
        const auto forgot = forget_lan_peer(lan_, params);
        ASSERT_FALSE(forgot.has_value()) << params;
        EXPECT_EQ(forgot.error().message, "deviceId is required.");
    }
    add_paired_peer("p1", "One");
    block_file(lan_share() / "peers.json");
    const auto forgot = forget_lan_peer(lan_, Json{{"deviceId", "p1"}});
    ASSERT_FALSE(forgot.has_value());
    EXPECT_TRUE(forgot.error().message.starts_with("保存配对设备失败: ")) << forgot.error().message;
    // The failed write must undo nothing by halves: the device is still in the table and still
    // paired, as the file would have had it.
    EXPECT_TRUE(lan_.state->lock()->peers.contains("p1"));
    EXPECT_TRUE(lan_.state->lock()->peers.at("p1").paired);
}

}  // namespace
}  // namespace qm
