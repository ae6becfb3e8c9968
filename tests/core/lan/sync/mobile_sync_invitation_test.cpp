// The invitation a phone pairs from, on a host of the LAN tests: the code it hands out, when it
// is renewed, LAN sharing switched on, and the addresses.
#include "core/lan/service/mobile_sync_invitation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lan/peers/lan_state.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the invitation from two sides: get_mobile_sync_invitation() on the fixture's host, and
// build_sync_invitation() with addresses given by the test. Both results go through
// sync_invitation_json(), so the checks read the JSON text members a phone gets. The tests prepare
// the shared LAN state under its lock, ask for an invitation, then lock again to compare the JSON
// with the code held in memory. The switch for LAN sharing is checked in memory and as
// "settings.json" in the share folder, which the constructor creates first.
class MobileSyncInvitation : public test::LanHostFixture {
protected:
    MobileSyncInvitation() { fs::create_directories(lan_share()); }

    // A failure is recorded but does not stop the test: the caller then gets a null Json, on which
    // at() throws.
    Json invitation() {
        auto made = get_mobile_sync_invitation(lan_);
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
        return made ? sync_invitation_json(*made) : Json();
    }
};

TEST_F(MobileSyncInvitation, CarriesTheIdentityAddressesAndCodeInOrder) {
    const Json made = invitation();
    std::vector<std::string> keys;
    for (const auto& [key, value] : made.items()) {
        keys.push_back(key);
    }
    // Vectors are compared, so a member that moves fails the test just as a missing one does.
    EXPECT_EQ(keys, (std::vector<std::string>{"protocolVersion", "desktopId", "name", "httpsUrl",
                                              "httpsUrls", "certificateSha256", "pairCode",
                                              "pairing", "capabilities"}));
    EXPECT_EQ(made.at("protocolVersion"), 1);
    EXPECT_EQ(made.at("desktopId"), "self");
    EXPECT_EQ(made.at("name"), "Desk");
    EXPECT_EQ(made.at("certificateSha256"), std::string(64, '0'));
    EXPECT_EQ(made.at("pairCode"), "123456");
    EXPECT_EQ(made.at("pairing").at("code"), "123456");
    EXPECT_EQ(made.at("pairing").at("attemptsRemaining"), kPairingCodeAttempts);
    EXPECT_EQ(made.at("capabilities"), Json::array({"text", "image"}));
    // Every address is a base address of the LAN port with the phone-sync path; the loopback
    // one comes last, so the list is never empty.
    const Json& urls = made.at("httpsUrls");
    // Fatal, because front() and back() below need at least one element.
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(made.at("httpsUrl"), urls.front());
    EXPECT_EQ(urls.back(), "https://127.0.0.1:29766/wyndlace/sync/v1");
    for (const Json& url : urls) {
        EXPECT_TRUE(url.get<std::string>().ends_with(":29766/wyndlace/sync/v1")) << url;
    }
}

TEST_F(MobileSyncInvitation, WithoutAddressesTheFirstAddressIsNull) {
    const auto lan = lan_.state->lock();
    // The address list is passed in, so an empty one can be tried here although a real invitation
    // ends with the loopback address.
    const Json none = sync_invitation_json(build_sync_invitation(*lan, {}));
    EXPECT_TRUE(none.at("httpsUrl").is_null());
    EXPECT_EQ(none.at("httpsUrls"), Json::array());
    const Json one = sync_invitation_json(build_sync_invitation(*lan, {"https://10.0.0.5:4000"}));
    EXPECT_EQ(one.at("httpsUrl"), "https://10.0.0.5:4000/wyndlace/sync/v1");
}

// A code that is still valid is handed out again; an expired or exhausted one is replaced by a
// fresh code of 300 s and 5 attempts.
TEST_F(MobileSyncInvitation, RenewsOnlyACodeThatCanNoLongerPair) {
    // Kept to show that handing the code out twice does not extend its life.
    const auto expiry = lan_.state->lock()->pairing_code.expires_at;
    const Json first = invitation();
    const Json second = invitation();
    EXPECT_EQ(second.at("pairCode"), first.at("pairCode"));
    EXPECT_EQ(lan_.state->lock()->pairing_code.expires_at, expiry);

    const struct {
        const char* name;
        std::chrono::steady_clock::duration expires_in;
        std::int32_t attempts;
        bool renewed;
    } cases[] = {
        {"expired", -1s, kPairingCodeAttempts, true},
        {"expiring right now", 0s, kPairingCodeAttempts, true},
        {"exhausted", 300s, 0, true},
        {"one attempt left", 300s, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block ends the lock before invitation() runs, because that call has to reach the
            // same state.
            auto lan = lan_.state->lock();
            lan->pairing_code.code = "654321";
            // With 0 s the expiry is the moment of this line, so it is already reached when the
            // call looks at the clock.
            lan->pairing_code.expires_at = std::chrono::steady_clock::now() + c.expires_in;
            lan->pairing_code.attempts_remaining = c.attempts;
        }
        const Json made = invitation();
        const auto lan = lan_.state->lock();
        EXPECT_EQ(made.at("pairCode"), lan->pairing_code.code);
        if (c.renewed) {
            EXPECT_EQ(lan->pairing_code.attempts_remaining, kPairingCodeAttempts);
            // A fresh code lasts 300 s; asking for more than 290 s leaves 10 s for a slow run.
            EXPECT_GT(lan->pairing_code.expires_at, std::chrono::steady_clock::now() + 290s);
            EXPECT_EQ(made.at("pairing").at("attemptsRemaining"), kPairingCodeAttempts);
        } else {
            // One attempt is enough to keep the code, and handing it out does not use that attempt
            // up.
            EXPECT_EQ(made.at("pairCode"), "654321");
            EXPECT_EQ(made.at("pairing").at("attemptsRemaining"), 1);
        }
    }
}

TEST_F(MobileSyncInvitation, SwitchesLanSharingOnAndSavesIt) {
    set_sharing(false);
    // Only the side effect counts here; a failed call is still reported inside invitation().
    invitation();
    EXPECT_TRUE(lan_.state->lock()->settings.enabled);
    EXPECT_TRUE(fs::exists(lan_share() / "settings.json"));
}

TEST_F(MobileSyncInvitation, AFailedSwitchIsTheResultAndNoCodeIsMade) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    set_sharing(false);
    {
        auto lan = lan_.state->lock();
        // With no attempts left the code is due for renewal, so finding it unchanged below proves
        // that the failed switch ended the call before that step.
        lan->pairing_code.attempts_remaining = 0;
    }
    // A folder with something in it stands where the settings file goes, so the file cannot be
    // written.
    fs::create_directories(lan_share() / "settings.json" / "blocker");
    const auto made = get_mobile_sync_invitation(lan_);
    ASSERT_FALSE(made.has_value());
    EXPECT_TRUE(made.error().message.starts_with("保存局域网设置失败: ")) << made.error().message;
    const auto lan = lan_.state->lock();
    // The switch must not stay on in memory when it could not be saved.
    EXPECT_FALSE(lan->settings.enabled);
    EXPECT_EQ(lan->pairing_code.code, "123456");
    EXPECT_EQ(lan->pairing_code.attempts_remaining, 0);
}

}  // namespace
}  // namespace qm
