#pragma once
// The launcher link's sockets on disk: one Unix domain stream socket per pipe name in the
// program's private runtime folder (0700, the single-instance guard's folder), and the checks
// made on them: a name a live server holds is refused, a stale one nobody listens on is
// replaced, and only a peer of this user is served.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/unique_fd.h"

namespace qm {

// The socket of one pipe name: "<runtime folder>/<pipe name>.sock" for the ordinary instance
// (an empty tag); "<runtime folder>/<tag>.<pipe name>.sock" for an isolated instance, whose tag
// keeps parallel instances apart (the full identifier would not fit a socket address).
std::filesystem::path launcher_socket_path(const std::filesystem::path& runtime_folder,
                                           std::string_view instance_tag,
                                           std::string_view pipe_name);

// A listening socket bound at `path` (close-on-exec, non-blocking). When the name is taken: a
// socket file nobody listens on is removed and bound again; a live server's name fails with the
// system's text for EADDRINUSE ("Address already in use (os error 98)"), and so does a file that is
// no socket. Other failures give the system's text of the failing call.
Expected<UniqueFd, std::string> listen_launcher_socket(const std::filesystem::path& path);

// The user id of the process at the other end of a connected Unix socket (SO_PEERCRED); the
// system's text when it cannot be read.
Expected<uid_t, std::string> launcher_peer_uid(int socket_fd);

}  // namespace qm
