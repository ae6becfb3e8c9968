#include "ui/app/api_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/api/platform.h"
#include "platform/sim/sim_desktop.h"

namespace qm {
namespace {

TEST(ApiPort, ReadsTheEnvironmentOverride) {
    struct Case {
        std::optional<std::string_view> value;
        std::uint16_t port;
    };
    // A value counts when it is digits, with one plus sign or leading zeros allowed, and fits 0 to
    // 65535. The other rows fall back to 28965 without an error, so a caller cannot tell a refused
    // value from an absent one.
    const std::vector<Case> cases = {
        {std::nullopt, 28965},
        {"28970", 28970},
        {"+28970", 28970},
        {"028970", 28970},
        {"0", 0},
        {"65535", 65535},
        {"-1", 28965},
        {"", 28965},
        {"70000", 28965},
        {"65536", 28965},
        {" 28970", 28965},
        {"28970 ", 28965},
        {"+", 28965},
        {"\xff", 28965},
        // the two fallback ports become the default; the other reserved ones pass through
        {"18765", 28965},
        {"28865", 28965},
        {"18776", 18776},
        {"28766", 28766},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(api_port_from_env_value(c.value), c.port) << c.value.value_or("<absent>");
    }
}

TEST(ApiPort, ReadsTheVariableOfTheSystem) {
    platform::SimDesktop desktop;
    const auto platform = desktop.platform();
    EXPECT_EQ(api_port_from_env(*platform->system), kDefaultApiPort);
    // Set after the first reading and seen through the same platform object, so the variable is
    // looked up at each call and not remembered.
    desktop.set_environment_variable("GALVORINE_STOWLARK_API_PORT", "+31000");
    EXPECT_EQ(api_port_from_env(*platform->system), 31000);
}

TEST(ApiPort, ValidatesTheRequestedPort) {
    EXPECT_EQ(validate_api_port(0, false).error(),
              "An ephemeral API port is only allowed in isolated tests.");
    EXPECT_TRUE(validate_api_port(0, true).has_value());
    // Isolation lifts the ban on port 0 but not on these four. The environment reading is looser:
    // 18776 passes there and is refused here.
    for (const std::uint16_t port : {18765, 18776, 28766, 28865}) {
        for (const bool isolated : {false, true}) {
            const auto result = validate_api_port(port, isolated);
            ASSERT_FALSE(result.has_value()) << port;
            EXPECT_EQ(result.error(),
                      "Native host cannot use reserved port " + std::to_string(port) + ".");
        }
    }
    EXPECT_TRUE(validate_api_port(28965, false).has_value());
    // Right beside the reserved 18765, so the check goes by exact number and not by a span.
    EXPECT_TRUE(validate_api_port(18766, false).has_value());
}

TEST(ApiPort, ProbeRangeSkipsReservedPortsAndStopsAtItsEnd) {
    const auto from_default = loopback_probe_ports(28965);
    ASSERT_EQ(from_default.size(), 64U);
    EXPECT_EQ(from_default.front(), 28965);
    // 64 ports counted from the start itself: 28965 + 63 = 29028.
    EXPECT_EQ(from_default.back(), 29028);

    const auto low = loopback_probe_ports(18760);
    EXPECT_EQ(std::count(low.begin(), low.end(), 18765), 0);
    EXPECT_EQ(std::count(low.begin(), low.end(), 18776), 0);
    // 18760 to 18823 are 64 numbers; without 18765 and 18776 they are 62. A skipped port is not
    // made up for by one further on.
    EXPECT_EQ(low.size(), 62U);
    EXPECT_EQ(low[5], 18766);  // 18760..18764, then straight past 18765
    // One skip has shifted the list by then, so index 15 would be 18776; that is reserved too,
    // which leaves 18777.
    EXPECT_EQ(low[15], 18777);

    // 28766 is reserved but only requesting it fails; the probe may reach it
    const auto around = loopback_probe_ports(28760);
    EXPECT_EQ(std::count(around.begin(), around.end(), 28766), 1);
    const auto skip = loopback_probe_ports(28860);
    EXPECT_EQ(std::count(skip.begin(), skip.end(), 28865), 0);

    const auto high = loopback_probe_ports(65500);
    // 65500 to 65534 are 35 ports. 65535 is left out even as the start, which gives the empty list
    // that the last test here needs.
    ASSERT_EQ(high.size(), 35U);
    EXPECT_EQ(high.front(), 65500);
    EXPECT_EQ(high.back(), 65534);
    EXPECT_TRUE(loopback_probe_ports(65535).empty());
}

// A listener that another program would hold: plain blocking socket on 127.0.0.1.
int occupy(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        ::close(fd);
        // The port could not be held. Any other result is an open descriptor that the caller has
        // to close.
        return -1;
    }
    return fd;
}

TEST(ApiPort, BindsALoopbackListener) {
    auto listener = bind_loopback_listener(0);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    ASSERT_NE(listener->port(), 0);
    const int fd = listener->fd();
    // The two flags live in different sets: O_NONBLOCK is read with F_GETFL, FD_CLOEXEC with
    // F_GETFD.
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Asks the kernel for the address, so the object's own port() is compared with what is really
    // bound.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(bound.sin_port), listener->port());

    // the bound port is taken: binding it again fails with the system's text
    const auto again = bind_loopback_listener(listener->port());
    ASSERT_FALSE(again.has_value());
    EXPECT_NE(again.error().find("os error 98"), std::string::npos) << again.error();

    // released, the socket stays open for its new owner
    const std::uint16_t port = listener->port();
    const int released = listener->release();
    EXPECT_EQ(listener->fd(), -1);
    listener = bind_loopback_listener(0);  // drops the released value: must not close `released`
    EXPECT_EQ(::fcntl(released, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // The port is still refused, so the released socket is not just a valid descriptor but still
    // bound.
    EXPECT_FALSE(bind_loopback_listener(port).has_value());
    ::close(released);
}

TEST(ApiPort, ProbeMovesPastBusyPorts) {
    auto first = bind_loopback_listener(0);
    ASSERT_TRUE(first.has_value());
    const std::uint16_t busy = first->port();
    const auto found = find_free_loopback_port(busy);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_GT(found->port(), busy);
    // The probe covers busy to busy + 63, so busy + 64 is already outside it. The first listener
    // stays alive to the end of the test and keeps the port taken.
    EXPECT_LT(found->port(), busy + 64);

    // an isolated start with a busy explicit port fails at once instead of probing
    const auto isolated = open_api_listener(busy, true);
    ASSERT_FALSE(isolated.has_value());
    EXPECT_NE(isolated.error().find("os error 98"), std::string::npos);
    const auto normal = open_api_listener(busy, false);
    ASSERT_TRUE(normal.has_value());
    EXPECT_NE(normal->port(), busy);
    const auto ephemeral = open_api_listener(0, true);
    ASSERT_TRUE(ephemeral.has_value());
    EXPECT_NE(ephemeral->port(), 0);
}

TEST(ApiPort, ProbeReportsTheLastFailureWhenEveryPortIsBusy) {
    // Occupy a whole probe range; try a few bases in case some port is taken by someone else.
    for (std::uint16_t base = 47104; base < 47104 + 64 * 8; base += 64) {
        std::vector<int> held;
        for (const std::uint16_t port : loopback_probe_ports(base)) {
            const int fd = occupy(port);
            if (fd < 0) {
                break;
            }
            held.push_back(fd);
        }
        // The loop above stops at the first port it cannot hold, so a short list means this base
        // is of no use and the next one is tried.
        const bool all_held = held.size() == loopback_probe_ports(base).size();
        std::optional<std::string> error;
        if (all_held) {
            const auto found = find_free_loopback_port(base);
            error =
                found ? std::string("bound port ") + std::to_string(found->port()) : found.error();
            // An ASSERT would return from the test at this point, before the loop below has closed
            // the held sockets.
            EXPECT_FALSE(found.has_value());
        }
        for (const int fd : held) {
            ::close(fd);
        }
        if (all_held) {
            // The error is set only when the whole range was held, so it may be read only under
            // the same condition.
            EXPECT_NE(error->find("os error 98"), std::string::npos) << *error;
            return;
        }
    }
    GTEST_SKIP() << "no free range of 64 loopback ports";
}

TEST(ApiPort, ProbeWithNoPortToTrySaysSo) {
    // The list is empty for this start, so no bind is tried, yet the message still carries the
    // system's text for a port in use.
    const auto found = find_free_loopback_port(65535);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(),
              "No loopback port is available for the API server: Address already in use (os "
              "error 98)");
}

}  // namespace
}  // namespace qm
