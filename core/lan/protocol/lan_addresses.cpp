#include "core/lan/protocol/lan_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/util/text.h"

namespace qm {

namespace {

std::string loopback_base_url(std::uint16_t port) {
    return "https://127.0.0.1:" + std::to_string(port);
}

std::string dotted(const std::array<std::uint8_t, 4>& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

// A port: digits with one optional leading "+", at most 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // "+8443" passes as 8443, while "", "++1" and "-1" give none.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The 32-bit value lets 65536 be turned down here instead of wrapping to 0 in the cast below;
    // a number too big even for 32 bits arrives as an error.
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string https_url(std::string_view host, std::uint16_t port) {
    std::string url = "https://";
    if (host.find(':') != std::string_view::npos) {
        url += '[';
        url += host;
        url += ']';
    } else {
        url += host;
    }
    url += ':';
    url += std::to_string(port);
    return url;
}

}  // namespace

std::vector<LocalInterfaceAddress> read_local_interface_addresses() {
    std::vector<LocalInterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    // On failure the list stays empty, which leaves callers with the loopback URL only.
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface may have no address at all, and the cast to sockaddr_in below holds for
        // AF_INET entries only.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        LocalInterfaceAddress address;
        address.interface_name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        address.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        std::memcpy(address.ipv4.data(), &inet->sin_addr.s_addr, 4);
        addresses.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    return addresses;
}

std::vector<std::string> local_base_urls_from(std::span<const LocalInterfaceAddress> addresses,
                                              std::uint16_t port) {
    std::vector<std::array<std::uint8_t, 4>> kept;
    for (const auto& address : addresses) {
        if (!address.up || address.loopback) {
            continue;
        }
        const auto& bytes = address.ipv4;
        // Catches 127.x.x.x on an interface not flagged as loopback, and the unset address
        // 0.0.0.0.
        if (bytes[0] == 127 || bytes == std::array<std::uint8_t, 4>{}) {
            continue;
        }
        // An address found on two interfaces yields one URL, at the place of its first appearance.
        if (std::find(kept.begin(), kept.end(), bytes) != kept.end()) {
            continue;
        }
        kept.push_back(bytes);
    }
    std::vector<std::string> urls;
    for (const auto& bytes : kept) {
        urls.push_back("https://" + dotted(bytes) + ":" + std::to_string(port));
    }
    const std::string loopback = loopback_base_url(port);
    // No 127.x address gets into kept, so loopback goes in last and the result is never empty.
    if (std::find(urls.begin(), urls.end(), loopback) == urls.end()) {
        urls.push_back(loopback);
    }
    return urls;
}

std::vector<std::string> list_local_base_urls(std::uint16_t port) {
    const auto addresses = read_local_interface_addresses();
    return local_base_urls_from(addresses, port);
}

std::string choose_local_base_url_from(const std::vector<std::string>& base_urls,
                                       std::uint16_t port) {
    for (const auto& url : base_urls) {
        if (url.find("127.0.0.1") == std::string::npos) {
            return url;
        }
    }
    return loopback_base_url(port);
}

std::string choose_local_base_url(std::uint16_t port) {
    return choose_local_base_url_from(list_local_base_urls(port), port);
}

std::optional<LanHostPort> parse_lan_base_url(std::string_view base_url) {
    constexpr std::string_view kScheme = "https://";
    if (!base_url.starts_with(kScheme)) {
        return std::nullopt;
    }
    std::string_view authority = base_url.substr(kScheme.size());
    if (const auto slash = authority.find('/'); slash != std::string_view::npos) {
        authority = authority.substr(0, slash);
    }
    std::string_view host = authority;
    std::uint16_t port = 443;
    // The last colon is the port's, so the colons inside "[fe80::1]:5000" stay with the host.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        const auto parsed = parse_port(authority.substr(colon + 1));
        if (!parsed) {
            return std::nullopt;
        }
        port = *parsed;
    }
    // The host is returned bare; https_url puts the brackets back where they are needed.
    while (host.starts_with('[')) {
        host.remove_prefix(1);
    }
    while (host.ends_with(']')) {
        host.remove_suffix(1);
    }
    return LanHostPort{std::string(host), port};
}

Expected<std::string, std::string> peer_base_url_from_remote(
    std::string_view offered, const std::optional<std::string_view>& remote) {
    const auto parsed = parse_lan_base_url(offered);
    // A missing port reads as 443, so this refuses both an offer without a port and one that names
    // 443.
    if (!parsed || parsed->port == 443) {
        return std::unexpected(std::string(kPeerBaseUrlInvalid));
    }
    // Only the port is taken from the offer when a remote address is given; an absent or blank one
    // falls back to the offered host.
    if (remote) {
        const std::string_view trimmed = trim_unicode(*remote);
        if (!trimmed.empty()) {
            return https_url(trimmed, parsed->port);
        }
    }
    return https_url(parsed->host, parsed->port);
}

}  // namespace qm
