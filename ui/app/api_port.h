#pragma once
// The loopback API port: which port is requested (command line, environment override, default),
// which ports are refused, and the listening socket on 127.0.0.1, opened before the async
// runtime exists and handed to it afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

namespace platform {
class SystemInfo;
}

inline constexpr std::uint16_t kDefaultApiPort = 28965;
// The environment override of the requested port.
inline constexpr std::string_view kApiPortVariable = "GALVORINE_STOWLARK_API_PORT";
// Ports a start may never request.
inline constexpr std::array<std::uint16_t, 4> kReservedApiPorts{18765, 18776, 28766, 28865};
// How many ports the probe walks at most, from the requested one upward.
inline constexpr std::uint32_t kApiPortProbeSpan = 64;
// The listen backlog of the API socket.
inline constexpr int kApiListenBacklog = 128;

// A port number as the command line and the override write it: an optional "+", then only the
// digits 0 to 9 (leading zeros allowed), value 0 to 65535; none for anything else.
std::optional<std::uint16_t> parse_api_port_text(std::string_view text);

// The requested port by the override's raw value: 28965 when absent, not valid UTF-8 or not a
// port number, and for 18765 and 28865; otherwise the number, 0 included.
std::uint16_t api_port_from_env_value(std::optional<std::string_view> value);
// The same for the variable GALVORINE_STOWLARK_API_PORT of the system.
std::uint16_t api_port_from_env(const platform::SystemInfo& system);

// Refuses port 0 outside isolated runs ("An ephemeral API port is only allowed in isolated
// tests.") and the reserved ports ("Native host cannot use reserved port N.").
Expected<void, std::string> validate_api_port(std::uint16_t port, bool isolated);

// The ports the probe tries from `start`, in order: upward while below start + 64 and below
// 65535, without 18765, 18776 and 28865.
std::vector<std::uint16_t> loopback_probe_ports(std::uint16_t start);

// A TCP socket listening on 127.0.0.1: non-blocking, close-on-exec, SO_REUSEADDR, backlog 128.
// Closed when dropped unless released.
class LoopbackListener {
public:
    LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
    LoopbackListener(LoopbackListener&& other) noexcept;
    LoopbackListener& operator=(LoopbackListener&& other) noexcept;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    int fd() const { return fd_; }
    // The port actually bound (read from the socket's local address).
    std::uint16_t port() const { return port_; }
    // Gives up ownership of the socket (for tcp::acceptor::assign); -1 afterwards.
    int release();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Binds and listens on 127.0.0.1:port (0: the system picks); the system's error text on failure.
Expected<LoopbackListener, std::string> bind_loopback_listener(std::uint16_t port);

// The first port of loopback_probe_ports(start) that binds; else the last bind failure, or
// "No loopback port is available for the API server" with the address-in-use error when no
// port was tried.
Expected<LoopbackListener, std::string> find_free_loopback_port(std::uint16_t start);

// The start-up's listener for a validated port: isolated runs bind exactly that port (0: the
// system picks), normal runs probe upward from it.
Expected<LoopbackListener, std::string> open_api_listener(std::uint16_t port, bool isolated);

}  // namespace qm
