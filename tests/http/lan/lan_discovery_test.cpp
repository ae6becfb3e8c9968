/*
 * Runs the LAN discovery task against real UDP sockets and checks what it sends, answers and
 * stores. start() spawns http::run_lan_discovery on a runtime of its own, and UdpPeer sockets play
 * the other devices. Tests read the outcome from the replies, from the peer table behind
 * lan_.state and from the events queued on the host. The later tests watch the loopback interface
 * with a sniffer, because multicast and broadcast traffic reaches no UdpPeer. Whatever the task
 * must find in its first period is put in place before start().
 */
#include "http/lan/discovery/lan_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/host/host_core.h"
#include "core/lan/peers/discovery_packet.h"
#include "core/lan/peers/peer_registry.h"
#include "core/util/json.h"
#include "http/lan/discovery/discovery_source_limit.h"
#include "tests/core/lan/fake_lan_peer.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/http/lan/private_network.h"
#include "tests/support/x11_witness.h"

namespace qm::test {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// An upper bound, not a delay: the waits that use it return as soon as their condition holds, so
// it is spent in full only when something expected never comes.
constexpr auto kWait = 5000ms;

// A UDP socket of the test on a loopback address (127.0.0.1 unless told), playing another device.
class UdpPeer {
public:
    explicit UdpPeer(std::uint16_t port = 0, const char* host = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        EXPECT_EQ(::inet_pton(AF_INET, host, &address.sin_addr), 1) << host;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // With port 0 the kernel picks the port during bind, so the number has to be read back
        // here; port() would otherwise report 0.
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    // The destructor closes the descriptor, so a copy would close it a second time, possibly after
    // the number had gone to another socket.
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    std::uint16_t port() const { return port_; }

    void send_to(std::uint16_t port, const std::string& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Returns one datagram, or nothing on timeout or error. A limit of 0ms only looks at what is
    // already queued, which is how tests check that no further answer has come and how they drain
    // a socket.
    std::optional<std::string> receive(std::chrono::milliseconds limit = kWait) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(limit.count())) <= 0)
            return std::nullopt;
        // recv cuts a datagram that is longer than the buffer and drops the rest.
        char buffer[8192];
        const ssize_t size = ::recv(fd_, buffer, sizeof buffer, 0);
        if (size < 0)
            return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(size));
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Builds a real announce and then overwrites its kind, so a query made here carries the same
// fields as an announce. The default port and fingerprint are the ones paired_witness() stores;
// change them together.
std::string packet_of(std::string_view device_id, std::string_view kind, std::uint16_t port = 29766,
                      const std::string& fingerprint = kFingerprintB) {
    LocalLanIdentity identity;
    identity.device_id = std::string(device_id);
    identity.fingerprint = fingerprint;
    LanDiscoveryPacket packet = build_discovery_announce(identity, "Other PC", port, true);
    packet.kind = std::string(kind);
    return encode_discovery_packet(packet);
}

// The arguments are taken by value so that they live in the coroutine frame across suspensions.
// The runtime is a bare pointer and has to outlive the task. The promise is fulfilled only when
// discovery returns, with the text of its failure.
asio::awaitable<void> discover_until_end(runtime::AsyncRuntime* runtime,
                                         LanContext lan, asio::ip::address_v4 address,
                                         std::uint16_t port,
                                         std::chrono::steady_clock::duration period,
                                         std::shared_ptr<std::promise<std::string>> ended) {
    http::LanIoError failure =
        co_await http::run_lan_discovery(*runtime, std::move(lan), address, port, period);
    ended->set_value(failure.message);
}

class LanDiscoveryTest : public LanHostFixture {
protected:
    // Shuts the runtime down before the members and the base fixture, whose state the task works
    // on, are destroyed. The pointer is null when a test never got as far as starting one.
    ~LanDiscoveryTest() override {
        if (runtime_)
            runtime_->shutdown();
    }

    // Starts the task and, unless told otherwise, waits for its first period: the housekeeping
    // then has dropped a stale entry put there for the purpose, so the socket is bound.
    void start(std::string_view address, std::uint16_t port,
               std::chrono::steady_clock::duration period = 10s, bool wait_for_period = true) {
        if (wait_for_period)
            add_peer(make_test_peer("stale-marker", "Stale", seconds_before(now_utc(), 120)));
        auto runtime = runtime::AsyncRuntime::start();
        ASSERT_TRUE(runtime.has_value()) << runtime.error();
        runtime_ = std::move(*runtime);
        // Copied to a local so that the lambda below captures the shared promise and not the
        // fixture.
        auto ended = ended_;
        runtime::AsyncRuntime* raw = runtime_.get();
        const auto bind = asio::ip::make_address_v4(address);
        // The lambda is not a coroutine itself: it passes its captures on as arguments, which the
        // frame of discover_until_end keeps, so nothing refers back to the lambda once it has
        // returned.
        runtime_->spawn([raw, lan = lan_, bind, port, period, ended] {
            return discover_until_end(raw, lan, bind, port, period, ended);
        });
        // A task that fails to bind would never drop the marker, so the test with the taken port
        // passes false and waits for the end of the task instead.
        if (wait_for_period) {
            ASSERT_TRUE(wait_for_lan(
                [](const LanState& lan) { return lan.peers.count("stale-marker") == 0; }));
        }
    }

    // A free UDP port on 127.0.0.1.
    static std::uint16_t free_port() {
        // The probe closes when the function returns, after its port has been read, which leaves
        // the number free for the task to bind.
        UdpPeer probe;
        return probe.port();
    }

    // Waits (bounded) until the LAN state satisfies `done`.
    template <class F>
    bool wait_for_lan(F done) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            // The lock is held only while the condition is evaluated and is released before the
            // yield, so the task can change the state between two checks. `done` runs under that
            // lock.
            if (done(*lan_.state->lock()))
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // The next event the discovery queued on the host (whose queue wakes its publisher at
    // once), as {"eventName", "data"}, or none within the limit.
    std::optional<Json> next_event(std::chrono::milliseconds limit = kWait) {
        (void)poll_until(
            [&] {
                // One poll can bring several events while a call returns just one. The others stay
                // in queued_, in order, and a later call hands them out.
                for (HostEvent& event : events()) {
                    queued_.push_back(std::move(event));
                }
                return !queued_.empty();
            },
            limit);
        if (queued_.empty())
            return std::nullopt;
        HostEvent event = std::move(queued_.front());
        queued_.pop_front();
        return Json{{"eventName", event.name}, {"data", std::move(event.payload)}};
    }

    std::string self_id() { return lan_.state->lock()->identity.device_id; }

    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::deque<HostEvent> queued_;
    // Shared with the spawned task, so the promise stays valid for as long as either side holds
    // it.
    std::shared_ptr<std::promise<std::string>> ended_ =
        std::make_shared<std::promise<std::string>>();
};

TEST_F(LanDiscoveryTest, IsolatedInstanceAnswersAQueryWithOneAnnounceToItsSender) {
    const std::uint16_t port = free_port();
    start("127.0.0.1", port);
    UdpPeer peer;

    peer.send_to(port, packet_of("peer-q", "query"));

    const auto answer = peer.receive();
    ASSERT_TRUE(answer.has_value());
    const auto packet = parse_discovery_packet(*answer);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->kind, "announce");
    EXPECT_EQ(packet->device_id, self_id());
    // The announce carries the port from the settings, not the UDP port this test picked for the
    // discovery socket.
    EXPECT_EQ(packet->port, lan_.state->lock()->settings.port);
    // The asker is now known, and the change reached the host's event queue at once.
    EXPECT_EQ(lan_.state->lock()->peers.count("peer-q"), 1u);
    const auto event = next_event();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->at("eventName"), "lan.peers.changed");
    EXPECT_FALSE(peer.receive(0ms).has_value());
}

TEST_F(LanDiscoveryTest, AnnouncesAndUnreadableDatagramsAreNotAnswered) {
    const std::uint16_t port = free_port();
    start("127.0.0.1", port);
    UdpPeer peer;

    peer.send_to(port, "not a discovery packet");
    // Unreadable in another way than the text before it: 5000 opening braces that are never
    // closed.
    peer.send_to(port, std::string(5000, '{'));
    peer.send_to(port, packet_of("peer-a", "announce"));
    // Datagrams are handled in order: the first reply is the query's.
    peer.send_to(port, packet_of("peer-q", "query"));

    const auto answer = peer.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(parse_discovery_packet(*answer)->kind, "announce");
    EXPECT_FALSE(peer.receive(0ms).has_value());
    {
        auto lan = lan_.state->lock();
        // Just the two senders of readable packets: start() has already seen its stale marker
        // leave the table.
        EXPECT_EQ(lan->peers.size(), 2u);
        EXPECT_EQ(lan->peers.count("peer-a"), 1u);
        EXPECT_EQ(lan->peers.count("peer-q"), 1u);
    }
    // One event for each device the table learnt, none for the unreadable datagrams.
    for (const char* from : {"peer-a", "peer-q"}) {
        SCOPED_TRACE(from);
        const auto event = next_event();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->at("eventName"), "lan.peers.changed");
    }
    EXPECT_FALSE(next_event(0ms).has_value());
}

TEST_F(LanDiscoveryTest, APortTakenByAnotherSocketEndsTheTaskWithTheSystemText) {
    // Stays in scope to the end of the test, so the port is still taken when the task tries to
    // bind it.
    UdpPeer holder;
    start("127.0.0.1", holder.port(), 10s, false);

    auto ended = ended_->get_future();
    ASSERT_EQ(ended.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(ended.get(), std::system_category().message(EADDRINUSE));
}

// A paired device on 127.0.0.2 (where the witness of a flood sends from), as packet_of
// announces it.
LanDiscoveredPeer paired_witness() {
    // Address, port and fingerprint agree with what the witness sends, so its queries announce
    // nothing that differs from the stored entry.
    LanDiscoveredPeer peer =
        make_paired_test_peer("witness", "Witness", now_utc(), std::string(64, 'e'));
    peer.base_url = "https://127.0.0.2:29766";
    peer.certificate_fingerprint = kFingerprintB;
    peer.paired_certificate_fingerprint = kFingerprintB;
    return peer;
}

// The paired witness queries until it is answered (the flood before it may have filled the
// socket's queue, which then drops it): datagrams are handled in order, so once it is answered
// every datagram sent before it has been handled or dropped, and a paired device is still heard.
bool witness_answered(std::uint16_t port) {
    UdpPeer witness(0, "127.0.0.2");
    // Each attempt waits up to a second, so the worst case is about ten seconds. An answer to an
    // earlier attempt that arrives late counts as well.
    for (int attempt = 0; attempt < 10; ++attempt) {
        witness.send_to(port, packet_of("witness", "query"));
        if (witness.receive(1000ms)) {
            return true;
        }
    }
    return false;
}

TEST_F(LanDiscoveryTest, AFloodFromOneSourceLeavesAHandfulOfEntriesAndAFewAnswers) {
    add_peer(paired_witness());
    const std::uint16_t port = free_port();
    start("127.0.0.1", port);
    UdpPeer flood;

    // Taken before the first send, so the measured time covers the whole span in which the source
    // could earn answers back. The upper bound can come out too generous, but not too tight.
    const auto began = std::chrono::steady_clock::now();
    for (int index = 0; index < 20000; ++index) {
        flood.send_to(port, packet_of("fake-" + std::to_string(index), "query"));
    }
    ASSERT_TRUE(witness_answered(port));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;

    std::size_t answers = 0;
    // The witness has been answered, so the flood's queries are already dealt with and their
    // answers sent; what is queued now is the full count and no waiting is needed.
    while (flood.receive(0ms)) {
        ++answers;
    }
    // The source's budget: its burst, and what it earned back while the flood lasted.
    const double budget = http::kLanDiscoverySourceBurst +
                          http::kLanDiscoverySourceRefillPerSecond * elapsed.count() + 1;
    // The lower bound shows that the limit does not silence the source altogether: it gets at
    // least as many answers as it may have entries.
    EXPECT_GE(answers, kLanMaxDevicesPerSource);
    EXPECT_LE(static_cast<double>(answers), budget);
    auto lan = lan_.state->lock();
    // The extra one is the paired witness, which comes from another source.
    EXPECT_EQ(lan->peers.size(), kLanMaxDevicesPerSource + 1);
    EXPECT_TRUE(lan->peers.contains("witness"));
    EXPECT_EQ(list_peers_json(*lan).size(), kLanMaxDevicesPerSource + 1);
}

TEST_F(LanDiscoveryTest, AFloodFromManySourcesStopsAtTheCap) {
    add_peer(paired_witness());
    const std::uint16_t port = free_port();
    start("127.0.0.1", port);

    for (int source = 0; source < 1000; ++source) {
        const std::string host =
            "127.1." + std::to_string(source / 250) + "." + std::to_string(source % 250 + 1);
        // Closed at the end of each round with its answers unread; this test looks only at the
        // table.
        UdpPeer sender(0, host.c_str());
        for (int index = 0; index < 20; ++index) {
            sender.send_to(port, packet_of(host + "/" + std::to_string(index), "query"));
        }
    }
    ASSERT_TRUE(witness_answered(port));

    auto lan = lan_.state->lock();
    // More than one source's share plus the witness, so it is not the limit per source that bounds
    // the table here. The next check allows one above the cap on unpaired peers, because the
    // witness is paired.
    EXPECT_GT(lan->peers.size(), kLanMaxDevicesPerSource + 1);
    EXPECT_LE(lan->peers.size(), kLanMaxUnpairedPeers + 1);
    EXPECT_LE(list_peers_json(*lan).size(), kLanMaxUnpairedPeers + 1);
}

// The datagram itself starts the pinned probe of the address it announces: the period (an hour
// here) plays no part.
TEST_F(LanDiscoveryTest, APairedDeviceAnnouncedElsewhereMovesOnceItsPinnedInfoAnswers) {
    FakeLanPeer device;
    FakeLanPeer rogue;
    const std::string pinned = device.fingerprint();
    // Both devices return this same body, pinned fingerprint included, so the reply cannot tell
    // them apart; only the certificate each one presents can.
    const auto info = [pinned](const FakePeerRequest&) {
        return FakePeerReply{200, dump_json_compact(Json{{"deviceId", "peer-1"},
                                                         {"certificateFingerprint", pinned}})};
    };
    device.respond_with(info);
    rogue.respond_with(info);
    LanDiscoveredPeer paired =
        make_paired_test_peer("peer-1", "Laptop", now_utc(), std::string(64, 'e'));
    // Differs from both announced addresses, so a move shows up as a change of base_url.
    paired.base_url = "https://127.0.0.1:1";
    paired.certificate_fingerprint = pinned;
    paired.paired_certificate_fingerprint = pinned;
    add_peer(paired);
    const std::uint16_t port = free_port();
    start("127.0.0.1", port, 1h);
    UdpPeer peer;

    // Three cases in order: the other device under its own fingerprint, the other device claiming
    // the pinned one, and the paired device at its new port. Only the third may change the entry.
    peer.send_to(port, packet_of("peer-1", "announce", rogue.port(), rogue.fingerprint()));
    peer.send_to(port, packet_of("peer-1", "announce", rogue.port(), pinned));
    peer.send_to(port, packet_of("peer-1", "announce", device.port(), pinned));

    EXPECT_TRUE(wait_for_lan(
        [&](const LanState& lan) { return lan.peers.at("peer-1").base_url == device.base_url(); }));
    // Even the second datagram, which pairs the rogue's port with the right fingerprint, leads to
    // no request that reaches the rogue.
    EXPECT_TRUE(rogue.requests().empty());
    const LanDiscoveredPeer moved = lan_.state->lock()->peers.at("peer-1");
    // The announce said "Other PC". The move changes the address but keeps the stored alias, the
    // pinned fingerprint and the token.
    EXPECT_EQ(moved.alias, "Laptop");
    EXPECT_EQ(moved.certificate_fingerprint, pinned);
    EXPECT_EQ(moved.token, paired.token);
}

// From here on the tests send to the multicast group and the broadcast address, inside a
// network namespace of their own.

constexpr std::uint16_t kPrivatePort = 29766;

// The destination tells unprompted traffic from answers, which go straight to the address of the
// one who asked.
bool is_periodic(const SniffedDatagram& datagram) {
    return datagram.port == kPrivatePort &&
           (datagram.destination == "239.255.77.77" || datagram.destination == "255.255.255.255");
}

// The next datagram sent to the group or the broadcast address.
std::optional<SniffedDatagram> next_periodic(LoSniffer& sniffer) {
    // Passes over answers and other traffic. The limit applies to each datagram anew, so nothing
    // is returned only after kWait without any traffic.
    for (;;) {
        auto datagram = sniffer.next(kWait);
        if (!datagram || is_periodic(*datagram))
            return datagram;
    }
}

TEST_F(LanDiscoveryTest, AnnounceGoesToTheGroupThenTheBroadcastAddressEachPeriod) {
    QM_REQUIRE_PRIVATE_NETWORK();
    // Opened before start(), so the capture includes the first period and begins with its group
    // datagram; the pairs read below rely on that.
    LoSniffer sniffer;
    ASSERT_FALSE(sniffer.error()) << *sniffer.error();
    lan_.state->lock()->settings.port = kPrivatePort;
    start("0.0.0.0", kPrivatePort, 50ms);

    for (int period = 0; period < 2; ++period) {
        SCOPED_TRACE(period);
        const auto group = next_periodic(sniffer);
        ASSERT_TRUE(group.has_value());
        EXPECT_EQ(group->destination, "239.255.77.77");
        // The announce leaves from the discovery port itself, so whatever is sent back to its
        // sender arrives at the task.
        EXPECT_EQ(group->source_port, kPrivatePort);
        const auto broadcast = next_periodic(sniffer);
        ASSERT_TRUE(broadcast.has_value());
        EXPECT_EQ(broadcast->destination, "255.255.255.255");
        EXPECT_EQ(broadcast->payload, group->payload);
        const auto packet = parse_discovery_packet(group->payload);
        ASSERT_TRUE(packet.has_value());
        EXPECT_EQ(packet->kind, "announce");
        EXPECT_EQ(packet->device_id, self_id());
    }
}

TEST_F(LanDiscoveryTest, BroadcastIsSentEvenWhenTheMulticastSendFails) {
    QM_REQUIRE_PRIVATE_NETWORK();
    // In place before start(), because the task joins the group when it starts and is meant to
    // fail at that too.
    WithoutMulticastRoute no_multicast;
    ASSERT_FALSE(no_multicast.error()) << *no_multicast.error();
    LoSniffer sniffer;
    ASSERT_FALSE(sniffer.error()) << *sniffer.error();
    lan_.state->lock()->settings.port = kPrivatePort;
    // The group cannot be joined either; the task runs all the same.
    start("0.0.0.0", kPrivatePort, 50ms);

    // Two rounds show that a failed group send does not stop the following period either. A
    // datagram that did reach the group would turn up here with the wrong destination.
    for (int period = 0; period < 2; ++period) {
        SCOPED_TRACE(period);
        const auto datagram = next_periodic(sniffer);
        ASSERT_TRUE(datagram.has_value());
        EXPECT_EQ(datagram->destination, "255.255.255.255");
        EXPECT_EQ(parse_discovery_packet(datagram->payload)->kind, "announce");
    }
}

TEST_F(LanDiscoveryTest, ARequestedQueryReplacesOnePeriodsAnnounce) {
    QM_REQUIRE_PRIVATE_NETWORK();
    LoSniffer sniffer;
    ASSERT_FALSE(sniffer.error()) << *sniffer.error();
    {
        auto lan = lan_.state->lock();
        lan->settings.port = kPrivatePort;
        // Set before start(), so the first period is the one that uses it.
        lan->pending_discovery_kind = "query";
    }
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    sink->set_pattern("%l %v");
    // The logger is swapped before start(), which copies lan_ for the task; a later change of lan_
    // would not reach that copy.
    host_.log = std::make_shared<spdlog::logger>("host", sink);
    reinstall_lan_context();
    start("0.0.0.0", kPrivatePort, 50ms);

    std::vector<std::string> kinds;
    std::size_t answers = 0;
    // Periodic datagrams and answers interleave freely, so the loop runs until it has both four
    // periodic ones and at least one answer. By then more than four may have been collected, hence
    // the resize below.
    while (kinds.size() < 4 || answers == 0) {
        const auto datagram = sniffer.next(kWait);
        ASSERT_TRUE(datagram.has_value());
        const auto packet = parse_discovery_packet(datagram->payload);
        ASSERT_TRUE(packet.has_value());
        if (is_periodic(*datagram)) {
            kinds.push_back(packet->kind);
        } else if (datagram->port == kPrivatePort && datagram->source_port == kPrivatePort) {
            // Its own query came back through the group and the broadcast address and was
            // answered like any other, straight to the sender: itself.
            EXPECT_EQ(packet->kind, "announce");
            EXPECT_EQ(packet->device_id, self_id());
            ++answers;
        }
    }
    kinds.resize(4);
    // Each period sends two datagrams, one to the group and one to the broadcast address. Four
    // entries are therefore two periods: the requested query twice, then the normal announce
    // twice.
    EXPECT_EQ(kinds, (std::vector<std::string>{"query", "query", "announce", "announce"}));
    // The answers carry this device's own id: the table stays as it was.
    EXPECT_TRUE(lan_.state->lock()->peers.empty());
    // Only the requested query is logged.
    EXPECT_EQ(sink->last_formatted(),
              (std::vector<std::string>{"info LAN discovery query sent on 29766\n"}));
}

TEST_F(LanDiscoveryTest, NothingIsSentUnpromptedWhileSharingIsOff) {
    QM_REQUIRE_PRIVATE_NETWORK();
    LoSniffer sniffer;
    ASSERT_FALSE(sniffer.error()) << *sniffer.error();
    {
        auto lan = lan_.state->lock();
        lan->settings.port = kPrivatePort;
        lan->settings.enabled = false;
    }
    // Returns once a period has passed.
    start("0.0.0.0", kPrivatePort, 20ms);

    // Requested only after start() has seen a period pass. Had that period sent an announce, it
    // would be the first datagram read below instead of the query.
    lan_.state->lock()->pending_discovery_kind = "query";

    const auto first = next_periodic(sniffer);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(parse_discovery_packet(first->payload)->kind, "query");
}

TEST_F(LanDiscoveryTest, IsolatedInstanceSendsNothingPeriodicButAnswersQueries) {
    QM_REQUIRE_PRIVATE_NETWORK();
    LoSniffer sniffer;
    ASSERT_FALSE(sniffer.error()) << *sniffer.error();
    {
        auto lan = lan_.state->lock();
        lan->settings.port = kPrivatePort;
        lan->pending_discovery_kind = "query";
    }
    add_peer(make_test_peer("stale", "Stale", seconds_before(now_utc(), 120)));
    start("127.0.0.1", kPrivatePort, 20ms);
    // The pending query is used up although an isolated instance does not send it. Waiting for
    // both conditions proves that housekeeping and the handling of the request have run before the
    // peer asks.
    ASSERT_TRUE(wait_for_lan(
        [](const LanState& lan) { return lan.peers.empty() && !lan.pending_discovery_kind; }));
    UdpPeer peer;

    peer.send_to(kPrivatePort, packet_of("peer-q", "query"));
    ASSERT_TRUE(peer.receive().has_value());

    // Up to the answer, lo carried only the query and the answer.
    std::vector<SniffedDatagram> seen;
    for (;;) {
        auto datagram = sniffer.next(kWait);
        ASSERT_TRUE(datagram.has_value());
        EXPECT_FALSE(is_periodic(*datagram)) << datagram->destination;
        // Only the answer is addressed to the peer's port, so it marks the end of the span to
        // check. The periods that passed since the sniffer was opened lie before it.
        if (datagram->port == peer.port())
            break;
    }
}

}  // namespace
}  // namespace qm::test
