#include "http/server/peer_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/util/unique_fd.h"

namespace qm::http {

namespace {

using tcp = boost::asio::ip::tcp;

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

// Writes an address into the four 32-bit words of an inet_diag socket id, as the kernel
// compares them (network byte order; IPv4 in the first word).
void put_address(const boost::asio::ip::address& address, __be32 (&words)[4]) {
    std::memset(words, 0, sizeof words);
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(words, bytes.data(), bytes.size());
    } else {
        const auto bytes = address.to_v6().to_bytes();
        std::memcpy(words, bytes.data(), bytes.size());
    }
}

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

}  // namespace

// One exact lookup (no dump) by the connection's 4-tuple: the kernel finds the socket in its
// hash tables and answers with one inet_diag_msg, whose idiag_uid is the socket's owner.
Expected<uid_t, std::string> peer_socket_owner(const tcp::endpoint& local,
                                               const tcp::endpoint& peer) {
    const UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0) {
        return std::unexpected("no socket diagnostics: " + errno_text(errno));
    }
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = peer.address().is_v4() ? AF_INET : AF_INET6;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    request.body.id.idiag_sport = htons(peer.port());
    request.body.id.idiag_dport = htons(local.port());
    put_address(peer.address(), request.body.id.idiag_src);
    put_address(local.address(), request.body.id.idiag_dst);
    request.body.id.idiag_if = 0;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &request, sizeof request, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        return std::unexpected("socket diagnostics request failed: " + errno_text(errno));
    }
    alignas(nlmsghdr) std::array<char, 8192> reply;
    ssize_t count = 0;
    do {
        count = ::recv(netlink.get(), reply.data(), reply.size(), 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return std::unexpected("socket diagnostics reply failed: " + errno_text(errno));
    }
    const auto* message = reinterpret_cast<const nlmsghdr*>(reply.data());
    auto length = static_cast<unsigned int>(count);
    for (; NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
        if (message->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
            return std::unexpected("no such peer socket: " + errno_text(-error->error));
        }
        if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            message->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            return static_cast<uid_t>(found->idiag_uid);
        }
    }
    return std::unexpected(std::string("no such peer socket"));
}

}  // namespace qm::http
