#pragma once
// One HTTP/1.1 connection: requests one after another (keep-alive), bodies read up to the
// limit, complete replies with Content-Length and streamed replies in chunks.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "http/server/http_message.h"

namespace qm::http {

// Serves the connection until either side closes it. `received` holds the bytes the server
// already read while choosing the protocol; they are the start of the first request.
boost::asio::awaitable<void> serve_http1_connection(boost::asio::ip::tcp::socket& socket,
                                                    std::string received,
                                                    const HttpHandler& handler);

}  // namespace qm::http
