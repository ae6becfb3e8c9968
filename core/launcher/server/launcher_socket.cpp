#include "core/launcher/server/launcher_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {

constexpr int kListenBacklog = 64;

std::string system_text(int error) {
    return std::strerror(error);
}

Expected<sockaddr_un, std::string> unix_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& native = path.native();
    if (native.size() >= sizeof address.sun_path) {
        return std::unexpected("socket path is too long: " + native);
    }
    std::memcpy(address.sun_path, native.c_str(), native.size() + 1);
    return address;
}

// Whether a server accepts connections at the address now.
bool someone_listens(const sockaddr_un& address) {
    const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe) {
        return true;  // cannot tell: leave the file alone
    }
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    return errno != ECONNREFUSED && errno != ENOENT;
}

}  // namespace

std::filesystem::path launcher_socket_path(const std::filesystem::path& runtime_folder,
                                           std::string_view instance_tag,
                                           std::string_view pipe_name) {
    std::string name;
    if (!instance_tag.empty()) {
        name.append(instance_tag).push_back('.');
    }
    name.append(pipe_name).append(".sock");
    return runtime_folder / name;
}

Expected<UniqueFd, std::string> listen_launcher_socket(const std::filesystem::path& path) {
    const auto address = unix_address(path);
    if (!address) {
        return std::unexpected(address.error());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        return std::unexpected(system_text(errno));
    }
    const auto bind_once = [&] {
        return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    };
    if (!bind_once()) {
        if (errno != EADDRINUSE) {
            return std::unexpected(system_text(errno));
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
            someone_listens(*address)) {
            return std::unexpected(system_text(EADDRINUSE));
        }
        // A socket a dead server left behind.
        ::unlink(path.c_str());
        if (!bind_once()) {
            return std::unexpected(system_text(errno));
        }
    }
    if (::listen(fd.get(), kListenBacklog) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return std::unexpected(system_text(error));
    }
    return fd;
}

Expected<uid_t, std::string> launcher_peer_uid(int socket_fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::unexpected(system_text(errno));
    }
    return credentials.uid;
}

}  // namespace qm
