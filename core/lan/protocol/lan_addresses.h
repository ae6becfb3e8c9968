#pragma once
// HTTPS base addresses: this device's own ("https://<IPv4>:<port>"), the splitting of a peer's,
// and the address stored for a peer from the one it offered and the one it connected from.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kPeerBaseUrlInvalid = "局域网设备地址必须是带端口的 HTTPS 地址。";

// One IPv4 address of a network interface as the system lists it.
struct LocalInterfaceAddress {
    std::string interface_name;
    bool up = false;        // the link is up and running
    bool loopback = false;  // the loopback interface
    std::array<std::uint8_t, 4> ipv4{};
};

// This device's interfaces' IPv4 addresses in the system's order (getifaddrs); none when the
// system cannot list them.
std::vector<LocalInterfaceAddress> read_local_interface_addresses();

// The base addresses for a list of interface addresses: each address of an interface that is up
// and not the loopback, not 127.x.x.x and not 0.0.0.0, once, in order; then
// "https://127.0.0.1:<port>".
std::vector<std::string> local_base_urls_from(std::span<const LocalInterfaceAddress> addresses,
                                              std::uint16_t port);

// local_base_urls_from over this device's interfaces.
std::vector<std::string> list_local_base_urls(std::uint16_t port);

// The first of list_local_base_urls that does not contain "127.0.0.1", else the loopback one.
std::string choose_local_base_url(std::uint16_t port);
std::string choose_local_base_url_from(const std::vector<std::string>& base_urls,
                                       std::uint16_t port);

struct LanHostPort {
    std::string host;
    std::uint16_t port = 443;

    bool operator==(const LanHostPort&) const = default;
};

// "https://" (exactly) and an authority up to the first "/": split at its last ":", the host
// without leading "[" and trailing "]", the port a 16-bit number (digits, one optional "+");
// without ":" the port is 443. None for anything else.
std::optional<LanHostPort> parse_lan_base_url(std::string_view base_url);

// The base address stored for a peer: the offered address's port (it must have one other than
// 443) with the remote address as host when one is given and not blank, else the offered host;
// a host with ":" is put in brackets. Fails with "局域网设备地址必须是带端口的 HTTPS 地址。".
Expected<std::string, std::string> peer_base_url_from_remote(
    std::string_view offered, const std::optional<std::string_view>& remote);

}  // namespace qm
