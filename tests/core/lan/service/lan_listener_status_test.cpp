// What the LAN listener records in the host: its running flag and the failure shown for a port,
// each announced only when it really changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/service/lan_listener_status.h"
#include "tests/support/blank_host.h"

namespace qm {
namespace {

class LanListenerStatus : public ::testing::Test {
protected:
    LanListenerStatus() : host_(test::blank_host_core()) {
        host_.lan->lock()->settings.enabled = true;
        host_.lan->lock()->settings.port = 29766;
    }

    std::vector<Json> payloads() {
        auto state = host_.state->lock();
        std::vector<Json> all;
        for (HostEvent& event : drain_host_events(*state)) {
            EXPECT_EQ(event.name, "lan.peers.changed");
            all.push_back(std::move(event.payload));
        }
        return all;
    }

    HostCore host_;
};

TEST_F(LanListenerStatus, TheRunningFlagIsAnnouncedOnlyWhenItChanges) {
    set_lan_listener_running(host_, false);
    EXPECT_TRUE(payloads().empty());
    set_lan_listener_running(host_, true);
    set_lan_listener_running(host_, true);
    set_lan_listener_running(host_, false);
    const std::vector<Json> events = payloads();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(dump_json_compact(events[0]), R"({"reason":"listener","running":true})");
    EXPECT_EQ(dump_json_compact(events[1]), R"({"reason":"listener","running":false})");
    EXPECT_FALSE(host_.lan_listener_running->load());
}

TEST_F(LanListenerStatus, AnErrorIsStoredOnceForTheConfiguredPortAndClearedOnce) {
    record_lan_listener_error(host_, 29766, "busy");
    record_lan_listener_error(host_, 29766, "busy");
    EXPECT_EQ(*host_.lan_listener_error->lock(), (LanListenerError{29766, "busy"}));
    record_lan_listener_error(host_, 29766, "");
    record_lan_listener_error(host_, 29766, "");
    EXPECT_EQ(host_.lan_listener_error->lock()->error, std::nullopt);
    const std::vector<Json> events = payloads();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(dump_json_compact(events[0]), R"({"reason":"listener","port":29766,"error":"busy"})");
    EXPECT_EQ(dump_json_compact(events[1]), R"({"reason":"listener","port":29766,"error":""})");
}

TEST_F(LanListenerStatus, AnErrorForAnotherPortOrWhileSharingIsOffIsNotStored) {
    record_lan_listener_error(host_, 29767, "busy");
    host_.lan->lock()->settings.enabled = false;
    record_lan_listener_error(host_, 29766, "busy");
    EXPECT_EQ(*host_.lan_listener_error->lock(), LanListenerError{});
    EXPECT_TRUE(payloads().empty());
    // Clearing when nothing is stored changes nothing either.
    host_.lan->lock()->settings.enabled = true;
    record_lan_listener_error(host_, 29766, "");
    EXPECT_TRUE(payloads().empty());
}

TEST_F(LanListenerStatus, TheTlsMaterialNeedsBothCertificateAndKey) {
    EXPECT_EQ(lan_tls_material(host_), std::nullopt);
    host_.lan->lock()->identity.certificate_der = {1, 2};
    EXPECT_EQ(lan_tls_material(host_), std::nullopt);
    host_.lan->lock()->identity.private_key_der = {3};
    const auto material = lan_tls_material(host_);
    ASSERT_TRUE(material.has_value());
    EXPECT_EQ(material->certificate_der, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(material->private_key_der, (std::vector<std::uint8_t>{3}));

    EXPECT_EQ(read_lan_listen_port(host_), std::uint16_t{29766});
    host_.lan->lock()->settings.enabled = false;
    EXPECT_EQ(read_lan_listen_port(host_), std::nullopt);
}

}  // namespace
}  // namespace qm
