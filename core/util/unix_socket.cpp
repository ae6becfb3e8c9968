/*
 * Turns a path into a Unix socket address, and tests such an address by connecting to it.
 */
#include "core/util/unix_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "core/util/unique_fd.h"

namespace qm {

Expected<sockaddr_un, std::string> unix_socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& native = path.native();
    // The size must stay below the array's, because the terminating null is copied along with the
    // path.
    if (native.size() >= sizeof address.sun_path) {
        return std::unexpected("socket path is too long: " + native);
    }
    std::memcpy(address.sun_path, native.c_str(), native.size() + 1);
    return address;
}

bool unix_socket_is_stale(const sockaddr_un& address) {
    const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) {
        return false;
    }
    // The probe's descriptor closes on return, so a live server sees a connection that ends at
    // once.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return false;
    }
    return errno == ECONNREFUSED || errno == ENOENT;
}

}  // namespace qm
