#pragma once
// A network of the test's own for code that broadcasts or multicasts: the calling thread (and
// every thread it starts afterwards) moves into a fresh network namespace whose only interface,
// lo, is brought up with multicast on and routes for 224.0.0.0/4 and 255.255.255.255, so
// datagrams to the LAN discovery destinations loop back on lo and never leave the machine.
// Enter it before the code under test starts its threads; each test runs in its own process
// under ctest, so the namespace ends with the test. A LoSniffer then sees every IPv4 UDP
// datagram sent on lo, with its destination.
//
// It needs CAP_NET_ADMIN (and CAP_SYS_ADMIN for the namespace); without them the tests that
// need it skip with the reason: `QM_REQUIRE_PRIVATE_NETWORK()`.

#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sched.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::test {

namespace private_network_detail {

inline std::optional<std::string> change_lo_route(unsigned long request, const char* destination,
                                                  const char* mask, short flags) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::string("cannot open a control socket: ") + ::strerror(errno);
    }
    rtentry route{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    auto* genmask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    dst->sin_family = AF_INET;
    genmask->sin_family = AF_INET;
    ::inet_pton(AF_INET, destination, &dst->sin_addr);
    ::inet_pton(AF_INET, mask, &genmask->sin_addr);
    route.rt_flags = static_cast<unsigned short>(RTF_UP | flags);
    char device[] = "lo";
    route.rt_dev = device;
    std::optional<std::string> failure;
    if (::ioctl(fd, request, &route) != 0 && errno != EEXIST) {
        failure =
            std::string("cannot change the route to ") + destination + ": " + ::strerror(errno);
    }
    ::close(fd);
    return failure;
}

inline std::optional<std::string> enter() {
    if (::unshare(CLONE_NEWNET) != 0) {
        return std::string("cannot make a private network namespace: ") + ::strerror(errno);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::string("cannot open a control socket: ") + ::strerror(errno);
    }
    std::optional<std::string> failure;
    ifreq request{};
    ::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = std::string("cannot read lo: ") + ::strerror(errno);
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
            failure = std::string("cannot bring lo up: ") + ::strerror(errno);
        }
    }
    if (!failure) {
        failure = change_lo_route(SIOCADDRT, "224.0.0.0", "240.0.0.0", 0);
    }
    if (!failure) {
        failure = change_lo_route(SIOCADDRT, "255.255.255.255", "255.255.255.255", RTF_HOST);
    }
    ::close(fd);
    return failure;
}

}  // namespace private_network_detail

// Moves the calling thread into the private network (once per thread); the refusal's text.
inline std::optional<std::string> private_network() {
    thread_local std::optional<std::optional<std::string>> done;
    if (!done) {
        done = private_network_detail::enter();
    }
    return *done;
}

// Takes the multicast route away for the guard's life: multicast sends and joins then fail.
class WithoutMulticastRoute {
public:
    WithoutMulticastRoute()
        : error_(private_network_detail::change_lo_route(SIOCDELRT, "224.0.0.0", "240.0.0.0", 0)) {}
    ~WithoutMulticastRoute() {
        if (!error_)
            private_network_detail::change_lo_route(SIOCADDRT, "224.0.0.0", "240.0.0.0", 0);
    }
    WithoutMulticastRoute(const WithoutMulticastRoute&) = delete;
    WithoutMulticastRoute& operator=(const WithoutMulticastRoute&) = delete;
    const std::optional<std::string>& error() const { return error_; }

private:
    std::optional<std::string> error_;
};

#define QM_REQUIRE_PRIVATE_NETWORK()                                         \
    do {                                                                     \
        if (auto qm_network_refusal = ::qm::test::private_network())         \
            GTEST_SKIP() << "this test broadcasts on a network of its own: " \
                         << *qm_network_refusal;                             \
    } while (false)

// One UDP datagram seen on lo.
struct SniffedDatagram {
    std::string source;  // IPv4 text
    std::uint16_t source_port = 0;
    std::string destination;  // IPv4 text
    std::uint16_t port = 0;   // destination port
    std::string payload;
};

// Every IPv4 UDP datagram sent on lo from its opening on, each once (lo hands a packet socket
// the copy it delivers; an outgoing copy, should one come, is skipped).
class LoSniffer {
public:
    LoSniffer() {
        fd_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd_ < 0) {
            error_ = std::string("cannot open a packet socket: ") + ::strerror(errno);
            return;
        }
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_IP);
        address.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            error_ = std::string("cannot bind the packet socket: ") + ::strerror(errno);
        }
    }
    ~LoSniffer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LoSniffer(const LoSniffer&) = delete;
    LoSniffer& operator=(const LoSniffer&) = delete;

    const std::optional<std::string>& error() const { return error_; }

    // The next datagram sent, waiting at most `limit` for it.
    std::optional<SniffedDatagram> next(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char packet[65536];
            sockaddr_ll from{};
            socklen_t from_size = sizeof from;
            const ssize_t size = ::recvfrom(fd_, packet, sizeof packet, 0,
                                            reinterpret_cast<sockaddr*>(&from), &from_size);
            if (size <= 0 || from.sll_pkttype == PACKET_OUTGOING)
                continue;
            if (auto datagram = parse(packet, static_cast<std::size_t>(size)))
                return datagram;
        }
    }

private:
    static std::optional<SniffedDatagram> parse(const char* packet, std::size_t size) {
        if (size < sizeof(iphdr))
            return std::nullopt;
        iphdr ip{};
        ::memcpy(&ip, packet, sizeof ip);
        const std::size_t header = static_cast<std::size_t>(ip.ihl) * 4;
        if (ip.protocol != IPPROTO_UDP || size < header + sizeof(udphdr))
            return std::nullopt;
        udphdr udp{};
        ::memcpy(&udp, packet + header, sizeof udp);
        char source[INET_ADDRSTRLEN] = {};
        char destination[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &ip.saddr, source, sizeof source);
        ::inet_ntop(AF_INET, &ip.daddr, destination, sizeof destination);
        SniffedDatagram datagram;
        datagram.source = source;
        datagram.source_port = ntohs(udp.source);
        datagram.destination = destination;
        datagram.port = ntohs(udp.dest);
        datagram.payload.assign(packet + header + sizeof udp, size - header - sizeof udp);
        return datagram;
    }

    int fd_ = -1;
    std::optional<std::string> error_;
};

}  // namespace qm::test
