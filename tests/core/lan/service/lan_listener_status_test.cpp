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
#include "tests/support/lan_test_context.h"

namespace qm {
namespace {

// Starts with sharing enabled on port 29766, because errors are recorded just for the configured
// port of an enabled listener. Tests that need another state change the settings themselves.
class LanListenerStatus : public ::testing::Test {
protected:
    LanListenerStatus() : host_(test::blank_host_core()), lan_(test::install_lan_test_context(host_)) {
        lan_.state->lock()->settings.enabled = true;
        lan_.state->lock()->settings.port = 29766;
    }

    // Drains the host's event queue, so each call returns what was announced since the last one.
    // Every event must carry the peers name; the payloads are moved out because the drained events
    // are not needed again.
    std::vector<Json> payloads() {
        auto state = host_.state->lock();
        std::vector<Json> all;
        for (HostEvent& event : drain_host_events(*state)) {
            EXPECT_EQ(event.name, "lan.peers.changed");
            all.push_back(std::move(event.payload));
        }
        return all;
    }

    // Must stay declared before the context below: members are built in declaration order, and the
    // context is installed into this host.
    HostCore host_;
    LanContext lan_;
};

// The flag starts as false, so the first call is no change. Of the next three, the repeated true
// is silent, which leaves two events.
TEST_F(LanListenerStatus, TheRunningFlagIsAnnouncedOnlyWhenItChanges) {
    set_lan_listener_running(lan_, false);
    EXPECT_TRUE(payloads().empty());
    set_lan_listener_running(lan_, true);
    set_lan_listener_running(lan_, true);
    set_lan_listener_running(lan_, false);
    const std::vector<Json> events = payloads();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(dump_json_compact(events[0]), R"({"reason":"listener","running":true})");
    EXPECT_EQ(dump_json_compact(events[1]), R"({"reason":"listener","running":false})");
    EXPECT_FALSE(lan_.listener_running->load());
}

// Four calls give two events: one when "busy" is first stored, one when it is cleared. An empty
// text means clearing; the stored error is then absent, while the event still carries "".
TEST_F(LanListenerStatus, AnErrorIsStoredOnceForTheConfiguredPortAndClearedOnce) {
    record_lan_listener_error(lan_, 29766, "busy");
    record_lan_listener_error(lan_, 29766, "busy");
    EXPECT_EQ(*lan_.listener_error->lock(), (LanListenerError{29766, "busy"}));
    record_lan_listener_error(lan_, 29766, "");
    record_lan_listener_error(lan_, 29766, "");
    EXPECT_EQ(lan_.listener_error->lock()->error, std::nullopt);
    const std::vector<Json> events = payloads();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(dump_json_compact(events[0]), R"({"reason":"listener","port":29766,"error":"busy"})");
    EXPECT_EQ(dump_json_compact(events[1]), R"({"reason":"listener","port":29766,"error":""})");
}

// Port 29767 is not the configured one, and the second call names the right port but comes while
// sharing is off. Neither may leave a stored error or an event.
TEST_F(LanListenerStatus, AnErrorForAnotherPortOrWhileSharingIsOffIsNotStored) {
    record_lan_listener_error(lan_, 29767, "busy");
    lan_.state->lock()->settings.enabled = false;
    record_lan_listener_error(lan_, 29766, "busy");
    EXPECT_EQ(*lan_.listener_error->lock(), LanListenerError{});
    EXPECT_TRUE(payloads().empty());
    // Clearing when nothing is stored changes nothing either.
    lan_.state->lock()->settings.enabled = true;
    record_lan_listener_error(lan_, 29766, "");
    EXPECT_TRUE(payloads().empty());
}

TEST_F(LanListenerStatus, TheTlsMaterialNeedsBothCertificateAndKey) {
    // Nothing is returned until both parts are present, so a caller never gets a certificate
    // without its key.
    EXPECT_EQ(lan_tls_material(lan_), std::nullopt);
    lan_.state->lock()->identity.certificate_der = {1, 2};
    EXPECT_EQ(lan_tls_material(lan_), std::nullopt);
    lan_.state->lock()->identity.private_key_der = {3};
    const auto material = lan_tls_material(lan_);
    ASSERT_TRUE(material.has_value());
    EXPECT_EQ(material->certificate_der, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(material->private_key_der, (std::vector<std::uint8_t>{3}));

    // The port is readable while sharing is enabled. Switching it off hides the port, although the
    // setting still holds 29766.
    EXPECT_EQ(read_lan_listen_port(lan_), std::uint16_t{29766});
    lan_.state->lock()->settings.enabled = false;
    EXPECT_EQ(read_lan_listen_port(lan_), std::nullopt);
}

}  // namespace
}  // namespace qm
