#pragma once
// Who is at the other end of a loopback TCP connection: the user that owns the peer's socket,
// read from the kernel's socket table, so that the server can serve its own user only.

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "core/util/expected.h"

namespace qm::http {

// The owner (user id) of the socket whose local address is `peer` and whose remote address is
// `local`, that is the client end of a connection accepted on `local`; the cause when the
// kernel cannot tell (no such socket, no socket diagnostics).
Expected<uid_t, std::string> peer_socket_owner(const boost::asio::ip::tcp::endpoint& local,
                                               const boost::asio::ip::tcp::endpoint& peer);

}  // namespace qm::http
