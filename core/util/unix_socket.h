#pragma once
// Small helpers of the program's Unix domain sockets (the single-instance notifier and the
// launcher link): the address of a socket path, and whether a socket file was left by a server
// that is gone.

#include <sys/un.h>

#include <filesystem>
#include <string>

#include "core/util/expected.h"

namespace qm {

// The address of a socket path; "socket path is too long: <path>" when it does not fit.
Expected<sockaddr_un, std::string> unix_socket_address(const std::filesystem::path& path);

// Whether nobody listens at the address: a connection attempt is refused (or the file is gone).
// False when a server takes the connection or when it cannot be told (a full backlog, no socket
// to try with), so a file that may be live is never taken for a dead one. Never blocks.
bool unix_socket_is_stale(const sockaddr_un& address);

}  // namespace qm
