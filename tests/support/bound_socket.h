#pragma once
// A Unix socket bound at a path in a test's folder, however long the folder's path: the name is
// bound through the folder's descriptor (/proc/self/fd/N/name), which a socket address holds
// where the whole path would not fit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/util/unique_fd.h"

namespace qm::test {

// The listening end; the socket file stays at `path` while it is open (and after).
inline UniqueFd bind_unix_socket_at(const std::filesystem::path& path) {
    UniqueFd folder(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_TRUE(folder && socket) << path;
    const std::string name =
        "/proc/self/fd/" + std::to_string(folder.get()) + "/" + path.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(name.size(), sizeof address.sun_path) << path;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << path;
    return socket;
}

}  // namespace qm::test
