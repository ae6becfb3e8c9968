// A stranger on the LAN of namespaces (tests/e2e/live_lan_fixture.h) plays with discovery: it
// announces a paired device at its own address and floods the port with queries of made-up
// devices. The pairing, the address deliveries use and the device list stay as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "tests/e2e/live_lan_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

using test::Child;
using test::lan::kLanPatience;
using test::lan::LanInstance;
using test::lan::messages_with_text;

// Two datagrams naming the paired device (another port with another fingerprint; another port
// with its pinned fingerprint), then 20,000 queries of devices that do not exist, all from one
// socket.
constexpr std::string_view kDiscoveryStranger = R"(
import json, socket, sys
host, port, device, pinned = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
def packet(device_id, kind, fingerprint, announced_port):
    return json.dumps({"protocol": "oru-wynd-lace", "version": 1, "kind": kind,
                       "deviceId": device_id, "alias": "Bravo", "port": announced_port,
                       "certificateFingerprint": fingerprint, "pairingAvailable": True},
                      separators=(",", ":")).encode()
s.sendto(packet(device, "announce", "f" * 64, 40000), (host, port))
s.sendto(packet(device, "announce", pinned, 40001), (host, port))
for i in range(20000):
    s.sendto(packet("fake-%d" % i, "query", "e" * 64, 40002), (host, port))
print("sent", flush=True)
)";

class LiveLanDiscovery : public test::lan::LiveLanFixture {};

TEST_F(LiveLanDiscovery, AStrangerCanNeitherRedirectAPairedDeviceNorFillTheList) {
    LanInstance& a = start("Alpha");
    LanInstance& b = start("Bravo");
    LanInstance& stranger = start("Stranger", false);
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(b.ready());
    share(a);
    share(b);
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();
    ASSERT_TRUE(test::lan::discover_and_pair(a, b, b_id));
    const Json before = a.peer(b_id);
    ASSERT_TRUE(before.value("paired", false)) << before.dump();

    Child flood(stranger.inside({"python3", "-c", std::string(kDiscoveryStranger), a.address(),
                                 "29766", b_id, before.value("certificateFingerprint", "")}));
    ASSERT_TRUE(flood.wait_for_out("sent")) << flood.err();
    // The made-up devices come after the two datagrams naming Bravo: once one is listed, both
    // have been handled.
    ASSERT_TRUE(test::poll_until(
        [&] { return a.ok("lan.peers.list").dump().find("fake-") != std::string::npos; },
        kLanPatience));

    const Json after = a.peer(b_id);
    EXPECT_EQ(after.value("alias", ""), "Bravo");
    EXPECT_EQ(after.value("baseUrl", ""), before.value("baseUrl", ""));
    EXPECT_EQ(after.value("certificateFingerprint", ""),
              before.value("certificateFingerprint", ""));
    EXPECT_TRUE(after.value("paired", false)) << after.dump();
    // Bravo, and a handful of the stranger's inventions.
    EXPECT_LE(a.ok("lan.peers.list").size(), 5u);

    a.ok("lan.message.send", {{"text", "still to Bravo"}, {"conversationId", "dm:" + b_id}});
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(b, "dm:" + a_id, "still to Bravo").size() == 1; },
        kLanPatience));
    EXPECT_EQ(a.peer(b_id).value("baseUrl", ""), before.value("baseUrl", ""));
}

}  // namespace
}  // namespace qm
