#pragma once
// One HTTP/1.1 connection: requests one after another (keep-alive), bodies read up to the
// limit, complete replies with Content-Length and streamed replies in chunks. Each request's
// header block and body must arrive within the server's bounds, and the connection may sit
// idle between requests only so long.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "http/server/connection_common.h"
#include "http/server/http_message.h"

namespace qm::http {

// Serves the connection until either side closes it. `received` holds the bytes the server
// already read while choosing the protocol; they are the start of the first request, whose
// header bound started with the connection (control.deadline is already set).
boost::asio::awaitable<void> serve_http1_connection(boost::asio::ip::tcp::socket& socket,
                                                    std::string received,
                                                    const HttpHandler& handler,
                                                    ConnectionControl control);

}  // namespace qm::http
