/*
 * Builds the path of a pipe name's socket, turns a path into a listening descriptor and reads
 * which user is at the far end of a connection. start_pipe_rpc_server hands the first result to
 * the second function, and the accept loop puts accepted connections through the third. No state
 * is shared between calls, and failures come back as text.
 */
#include "core/launcher/server/launcher_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/util/system_error_text.h"
#include "core/util/unix_socket.h"

namespace qm {

namespace {

constexpr int kListenBacklog = 64;

}  // namespace

std::filesystem::path launcher_socket_path(const std::filesystem::path& runtime_folder,
                                           std::string_view instance_tag,
                                           std::string_view pipe_name) {
    std::string name;
    // Tag "t1" and pipe "verbs" give "t1.verbs.sock"; an empty tag adds no leading dot.
    if (!instance_tag.empty()) {
        name.append(instance_tag).push_back('.');
    }
    name.append(pipe_name).append(".sock");
    return runtime_folder / name;
}

Expected<UniqueFd, std::string> listen_launcher_socket(const std::filesystem::path& path) {
    const auto address = unix_socket_address(path);
    if (!address) {
        return std::unexpected(address.error());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        return std::unexpected(format_system_error(errno));
    }
    const auto bind_once = [&] {
        return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    };
    if (!bind_once()) {
        if (errno != EADDRINUSE) {
            return std::unexpected(format_system_error(errno));
        }
        struct stat info {};
        // lstat judges a symbolic link itself, not its target, so a link is refused like a regular
        // file. EADDRINUSE is spelled out because these checks may have changed errno.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
            !unix_socket_is_stale(*address)) {
            return std::unexpected(format_system_error(EADDRINUSE));
        }
        // A socket a dead server left behind.
        ::unlink(path.c_str());
        // Tried only once more: if another process takes the name meanwhile, this fails instead of
        // looping.
        if (!bind_once()) {
            return std::unexpected(format_system_error(errno));
        }
    }
    if (::listen(fd.get(), kListenBacklog) != 0) {
        // Saved first, since unlink may overwrite errno.
        const int error = errno;
        ::unlink(path.c_str());
        return std::unexpected(format_system_error(error));
    }
    return fd;
}

Expected<uid_t, std::string> launcher_peer_uid(int socket_fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::unexpected(format_system_error(errno));
    }
    return credentials.uid;
}

}  // namespace qm
