#pragma once
// One cleartext HTTP/2 connection (the client opened with the HTTP/2 preface) served with
// nghttp2: every stream is a request handed to the handler as soon as it is complete, several
// at once; complete replies go out with Content-Length, streamed replies as DATA frames.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

#include "http/server/http_message.h"

namespace qm::http {

// Serves the connection until either side closes it. `received` holds the bytes the server
// already read while choosing the protocol (the preface and maybe more).
boost::asio::awaitable<void> serve_http2_connection(
    std::shared_ptr<boost::asio::ip::tcp::socket> socket, std::string received,
    std::shared_ptr<const HttpHandler> handler);

}  // namespace qm::http
