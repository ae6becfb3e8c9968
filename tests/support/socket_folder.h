#pragma once
// A fresh private folder with a short path in /tmp for Unix sockets, removed with what it holds
// when dropped: a socket's whole path must fit the 108 bytes of a socket address, which a
// folder under a checkout's test root cannot promise. And a client's blocking connection to a
// socket there.

#include <stdlib.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/util/unique_fd.h"
#include "core/util/unix_socket.h"

namespace qm::test {

// A blocking stream connection to the socket at `path`; none when the path does not fit or
// nobody accepts.
inline UniqueFd connect_unix_socket(const std::filesystem::path& path) {
    const auto address = unix_socket_address(path);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!address || !fd ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return {};
    }
    return fd;
}

class SocketFolder {
public:
    explicit SocketFolder(std::string_view prefix = "qm-sock-")
        : path_("/tmp/" + std::string(prefix) + "XXXXXX") {
        made_ = ::mkdtemp(path_.data()) != nullptr;
    }
    ~SocketFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    bool made() const { return made_; }
    std::filesystem::path path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
};

}  // namespace qm::test
