#include "platform/x11/x11_client_processes.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace qm::platform::x11 {
namespace {

// The path of the local socket of a display (":N" or ":N.S"); empty for a display reached over
// the network.
std::string display_socket_path(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos || (colon != 0 && display.substr(0, colon) != "unix")) {
        return {};
    }
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
        return {};
    }
    return "/tmp/.X11-unix/X" + std::string(number);
}

// The inodes of the client ends of every connection to the display's socket, as the kernel's
// socket diagnostics tell them (the server's end carries the socket's name, filesystem or
// abstract, and names its peer).
std::set<std::uint32_t> display_client_sockets(const std::string& socket_path) {
    std::set<std::uint32_t> clients;
    const int diag = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) {
        return clients;
    }
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query = {};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_states = ~0u;
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    if (::send(diag, &query, sizeof query, 0) != static_cast<ssize_t>(sizeof query)) {
        ::close(diag);
        return clients;
    }
    std::vector<char> buffer(64 * 1024);
    for (bool done = false; !done;) {
        const ssize_t got = ::recv(diag, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            break;
        }
        int left = static_cast<int>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
            int attributes_left =
                static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            std::string name;
            std::uint32_t peer = 0;
            for (auto* attribute =
                     reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(socket) + 1);
                 RTA_OK(attribute, attributes_left);
                 attribute = RTA_NEXT(attribute, attributes_left)) {
                const auto* data = static_cast<const char*>(RTA_DATA(attribute));
                const auto length = static_cast<std::size_t>(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == UNIX_DIAG_NAME) {
                    // An abstract name starts with a NUL byte.
                    name = length > 0 && data[0] == '\0' ? std::string(data + 1, length - 1)
                                                         : std::string(data, strnlen(data, length));
                } else if (attribute->rta_type == UNIX_DIAG_PEER && length >= 4) {
                    std::memcpy(&peer, data, 4);
                }
            }
            if (peer != 0 && name == socket_path) {
                clients.insert(peer);
            }
        }
    }
    ::close(diag);
    return clients;
}

// Whether the process holds one of the sockets.
bool holds_socket(ProcessId process, const std::set<std::uint32_t>& sockets) {
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(process) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code link_error;
        const std::string target = std::filesystem::read_symlink(entry.path(), link_error);
        constexpr std::string_view kSocket = "socket:[";
        if (link_error || !target.starts_with(kSocket)) {
            continue;
        }
        const std::uint32_t inode =
            static_cast<std::uint32_t>(std::strtoul(target.c_str() + kSocket.size(), nullptr, 10));
        if (sockets.contains(inode)) {
            return true;
        }
    }
    return false;
}

// The processes of /proc in the order pids are handed out after `gone`: those above it first,
// then those the numbers wrapped around to. On a busy machine other programs' processes and
// threads take any number of pids between a parent and the child it forks.
std::vector<ProcessId> processes_after(ProcessId gone) {
    std::vector<ProcessId> after;
    std::vector<ProcessId> wrapped;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto process = static_cast<ProcessId>(std::strtoul(name.c_str(), nullptr, 10));
        if (process != gone) {
            (process > gone ? after : wrapped).push_back(process);
        }
    }
    std::sort(after.begin(), after.end());
    std::sort(wrapped.begin(), wrapped.end());
    after.insert(after.end(), wrapped.begin(), wrapped.end());
    return after;
}

}  // namespace

bool status_shows_running_process(std::string_view status, ProcessId id) {
    bool running = false;
    bool leader = false;
    bool has_memory = false;
    while (!status.empty()) {
        const std::size_t end = status.find('\n');
        const std::string_view line = status.substr(0, end);
        status = end == std::string_view::npos ? std::string_view() : status.substr(end + 1);
        if (line.starts_with("State:")) {
            const std::size_t at = line.find_first_not_of(" \t", 6);
            running = at != std::string_view::npos && line[at] != 'Z' && line[at] != 'X';
        } else if (line.starts_with("Tgid:")) {
            leader = std::strtoul(std::string(line.substr(5)).c_str(), nullptr, 10) == id;
        } else if (line.starts_with("VmSize:")) {
            has_memory = true;
        }
    }
    return running && leader && has_memory;
}

bool is_running_process(ProcessId id) {
    // Read by lines: a process that ends while it is read fails the read, which the stream turns
    // into its error state (read through the buffer directly, the failure would be thrown).
    std::ifstream file("/proc/" + std::to_string(id) + "/status");
    std::string status;
    std::string line;
    while (std::getline(file, line)) {
        status += line;
        status += '\n';
    }
    return status_shows_running_process(status, id);
}

ProcessId forked_successor(ProcessId gone, std::string_view display,
                           const std::vector<ProcessId>& client_processes) {
    const std::string socket_path = display_socket_path(display);
    if (socket_path.empty()) {
        return 0;
    }
    const std::set<std::uint32_t> connections = display_client_sockets(socket_path);
    for (const ProcessId candidate : processes_after(gone)) {
        if (std::find(client_processes.begin(), client_processes.end(), candidate) ==
                client_processes.end() &&
            is_running_process(candidate) && holds_socket(candidate, connections)) {
            return candidate;
        }
    }
    return 0;
}

}  // namespace qm::platform::x11
