// Two or three real instances on a LAN of their own (tests/e2e/live_lan_fixture.h): discovery,
// pairing, presence, messages and files between them, and a link that outlasts hostile clients
// and follows a port change.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_lan_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;
using test::lan::kLanPatience;
using test::lan::LanInstance;
using test::lan::messages_with_text;

class LiveLanLink : public test::lan::LiveLanFixture {
protected:
    // `from` hears `to` through discovery, then pairs with it with its current code.
    static void pair(LanInstance& from, LanInstance& to, const std::string& to_id,
                     std::uint16_t port = 29766) {
        ASSERT_TRUE(test::poll_until([&] { return !from.peer(to_id).is_null(); }, kLanPatience))
            << "no discovery datagram arrived";
        EXPECT_EQ(from.peer(to_id).value("baseUrl", ""),
                  "https://" + to.address() + ":" + std::to_string(port));
        const std::string code =
            to.ok("lan.status.get").at("pairingCode").value("code", std::string());
        const Json paired = from.rpc("lan.peer.pair", {{"deviceId", to_id}, {"pairingCode", code}});
        ASSERT_EQ(paired.value("ok", false), true) << paired.dump();
    }
};

TEST_F(LiveLanLink, TwoInstancesDiscoverPairSeePresenceAndExchangeTextAndFiles) {
    LanInstance& a = start("Alpha");
    LanInstance& b = start("Bravo");
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(b.ready());
    // With sharing off nothing but the loopback API listens: no LAN port, no discovery.
    EXPECT_EQ(a.listening().find(":29766"), std::string::npos) << a.listening();
    share(a);
    EXPECT_NE(a.listening().find("0.0.0.0:29766"), std::string::npos) << a.listening();
    share(b);
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();

    pair(a, b, b_id);
    if (HasFatalFailure()) {
        return;
    }
    // Both sides now hold the pairing; each sees the other online.
    EXPECT_TRUE(test::poll_until(
        [&] {
            const Json row = a.peer(b_id);
            return row.value("paired", false) && row.value("online", false);
        },
        kLanPatience))
        << a.peer(b_id).dump();
    EXPECT_TRUE(test::poll_until(
        [&] {
            const Json row = b.peer(a_id);
            return row.value("paired", false) && row.value("online", false);
        },
        kLanPatience))
        << b.peer(a_id).dump();

    // A text reaches the other side's conversation with its sender.
    const Json sent = a.ok("lan.message.send",
                           {{"text", "hello over the link"}, {"conversationId", "dm:" + b_id}});
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(b, "dm:" + a_id, "hello over the link").size() == 1; },
        kLanPatience));
    const std::string sent_id = sent.value("id", "");
    EXPECT_TRUE(test::poll_until(
        [&] {
            const auto mine = messages_with_text(a, "dm:" + b_id, "hello over the link");
            return mine.size() == 1 && mine[0].value("status", "") == "delivered";
        },
        kLanPatience));

    // A file arrives whole, in the receiver's inbox.
    const fs::path file = folder_.path() / "report.bin";
    std::string content;
    for (int i = 0; i < 300000; ++i) {
        content.push_back(static_cast<char>('a' + i % 26));
    }
    std::ofstream(file, std::ios::binary) << content;
    a.ok("lan.message.send", {{"text", "with a file"},
                              {"filePaths", Json::array({file.string()})},
                              {"conversationId", "dm:" + b_id}});
    fs::path received;
    EXPECT_TRUE(test::poll_until(
        [&] {
            const auto arrived = messages_with_text(b, "dm:" + a_id, "with a file");
            if (arrived.size() != 1 || !arrived[0].contains("attachments") ||
                arrived[0].at("attachments").empty()) {
                return false;
            }
            received = arrived[0].at("attachments")[0].value("localPath", "");
            return !received.empty() && fs::exists(received);
        },
        kLanPatience));
    if (!received.empty()) {
        EXPECT_EQ(received.filename(), "report.bin");
        EXPECT_EQ(test::file_content(received), content);
    }

    // Once Bravo stops, Alpha no longer sees it online.
    b.stop();
    EXPECT_TRUE(test::poll_until([&] { return !a.peer(b_id).value("online", true); }, kLanPatience))
        << a.peer(b_id).dump();
}

TEST_F(LiveLanLink, AMessageToAllReachesEveryPairedInstance) {
    LanInstance& a = start("Alpha");
    LanInstance& b = start("Bravo");
    LanInstance& c = start("Charlie");
    for (LanInstance* instance : {&a, &b, &c}) {
        ASSERT_TRUE(instance->ready());
        share(*instance);
    }
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();
    const std::string c_id = c.device_id();
    pair(a, b, b_id);
    pair(a, c, c_id);
    if (HasFatalFailure()) {
        return;
    }
    a.ok("lan.message.send", {{"text", "to everyone"}, {"conversationId", "all"}});
    // A message to every device lands in each receiver's "all" conversation.
    for (LanInstance* receiver : {&b, &c}) {
        EXPECT_TRUE(test::poll_until(
            [&] { return messages_with_text(*receiver, "all", "to everyone").size() == 1; },
            kLanPatience))
            << receiver->ok("lan.conversations.list").dump();
    }
    // Bravo and Charlie hear each other but are not paired: nothing passes between them.
    EXPECT_FALSE(b.peer(c_id).value("paired", false));
}

// Holds connections that never finish their TLS hello, then opens and drops 10,000 more, and
// says "flooded" while it keeps holding the slow ones.
constexpr std::string_view kHostileClients = R"(
import signal, socket, sys
host, port = sys.argv[1], int(sys.argv[2])
slow = []
for _ in range(40):
    s = socket.create_connection((host, port), timeout=10)
    s.sendall(b"\x16\x03\x01")
    slow.append(s)
for _ in range(10000):
    socket.create_connection((host, port), timeout=10).close()
print("flooded", flush=True)
signal.pause()
)";

TEST_F(LiveLanLink, ALinkOutlastsSlowAndFloodingClientsAndMovesWithItsPort) {
    LanInstance& a = start("Alpha");
    LanInstance& b = start("Bravo");
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(b.ready());
    share(a);
    share(b);
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();
    // Each hears the other within one discovery period (10 s), with a margin for a busy machine.
    EXPECT_TRUE(test::poll_until([&] { return !b.peer(a_id).is_null(); }, 15s));
    EXPECT_TRUE(test::poll_until([&] { return !a.peer(b_id).is_null(); }, 15s));

    // Slow clients that hold their connections and a flood of short ones leave pairing working.
    Child hostile(b.inside({"python3", "-c", std::string(kHostileClients), a.address(), "29766"}));
    ASSERT_TRUE(hostile.wait_for_out("flooded")) << hostile.err();
    pair(b, a, a_id);
    if (HasFatalFailure()) {
        return;
    }
    hostile.send_signal(SIGKILL);

    // Both move to another port: the listener and discovery follow, the old port is closed, and
    // the pairing carries on over the new one.
    for (LanInstance* instance : {&a, &b}) {
        EXPECT_EQ(instance->ok("lan.config.update", {{"port", 29767}}).value("port", 0), 29767);
    }
    for (LanInstance* instance : {&a, &b}) {
        EXPECT_TRUE(test::poll_until(
            [&] {
                const std::string listening = instance->listening();
                return listening.find(":29767") != std::string::npos &&
                       listening.find(":29766") == std::string::npos;
            },
            20000ms))
            << instance->listening();
    }
    EXPECT_TRUE(test::poll_until(
        [&] {
            (void)b.ok("lan.peers.discover");
            return b.peer(a_id).value("baseUrl", "") == "https://" + a.address() + ":29767";
        },
        kLanPatience))
        << b.peer(a_id).dump();
    b.ok("lan.message.send", {{"text", "on the new port"}, {"conversationId", "dm:" + a_id}});
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(a, "dm:" + b_id, "on the new port").size() == 1; },
        kLanPatience));
}

}  // namespace
}  // namespace qm
