#include "ui/app/api_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/numeric.h"
#include "core/util/utf.h"
#include "platform/api/system_info.h"

namespace qm {
namespace {

// Ports the environment override turns into the default instead of failing the start.
constexpr std::array<std::uint16_t, 2> kOverrideFallbackPorts{18765, 28865};
// Ports the probe never tries (28766 is tried: it can only be reached by probing upward).
constexpr std::array<std::uint16_t, 3> kProbeSkippedPorts{18765, 18776, 28865};

template <std::size_t N>
bool contains(const std::array<std::uint16_t, N>& ports, std::uint16_t port) {
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

void close_quietly(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

std::optional<std::uint16_t> parse_api_port_text(std::string_view text) {
    return parse_decimal<std::uint16_t>(text);
}

std::uint16_t api_port_from_env_value(std::optional<std::string_view> value) {
    if (!value || !is_valid_utf8(*value)) {
        return kDefaultApiPort;
    }
    const auto port = parse_api_port_text(*value);
    if (!port || contains(kOverrideFallbackPorts, *port)) {
        return kDefaultApiPort;
    }
    return *port;
}

std::uint16_t api_port_from_env(const platform::SystemInfo& system) {
    const auto value = system.environment_variable(kApiPortVariable);
    return api_port_from_env_value(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

Expected<void, std::string> validate_api_port(std::uint16_t port, bool isolated) {
    if (port == 0 && !isolated) {
        return std::unexpected("An ephemeral API port is only allowed in isolated tests.");
    }
    if (contains(kReservedApiPorts, port)) {
        return std::unexpected("Native host cannot use reserved port " + std::to_string(port) +
                               ".");
    }
    return {};
}

std::vector<std::uint16_t> loopback_probe_ports(std::uint16_t start) {
    const std::uint32_t end =
        std::min<std::uint32_t>(std::uint32_t{start} + kApiPortProbeSpan, 65535);
    std::vector<std::uint16_t> ports;
    for (std::uint32_t port = start; port < end; ++port) {
        if (!contains(kProbeSkippedPorts, static_cast<std::uint16_t>(port))) {
            ports.push_back(static_cast<std::uint16_t>(port));
        }
    }
    return ports;
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
    if (this != &other) {
        close_quietly(fd_);
        fd_ = std::exchange(other.fd_, -1);
        port_ = other.port_;
    }
    return *this;
}

LoopbackListener::~LoopbackListener() {
    close_quietly(fd_);
}

int LoopbackListener::release() {
    return std::exchange(fd_, -1);
}

Expected<LoopbackListener, std::string> bind_loopback_listener(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::unexpected(os_error_text(errno));
    }
    // Owns the socket until it is handed over, so every failure below closes it.
    LoopbackListener listener(fd, 0);
    const int reuse = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, kApiListenBacklog) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return LoopbackListener(listener.release(), ntohs(bound.sin_port));
}

Expected<LoopbackListener, std::string> find_free_loopback_port(std::uint16_t start) {
    std::optional<std::string> last_failure;
    for (const std::uint16_t port : loopback_probe_ports(start)) {
        auto listener = bind_loopback_listener(port);
        if (listener) {
            return listener;
        }
        last_failure = std::move(listener.error());
    }
    if (last_failure) {
        return std::unexpected(std::move(*last_failure));
    }
    return std::unexpected("No loopback port is available for the API server: " +
                           os_error_text(EADDRINUSE));
}

Expected<LoopbackListener, std::string> open_api_listener(std::uint16_t port, bool isolated) {
    if (port == 0 || isolated) {
        return bind_loopback_listener(port);
    }
    return find_free_loopback_port(port);
}

}  // namespace qm
