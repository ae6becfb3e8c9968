#pragma once
// One cleartext HTTP/2 connection (the client opened with the HTTP/2 preface) served with
// nghttp2: every stream is a request handed to the handler as soon as it is complete, several
// at once; complete replies go out with Content-Length, streamed replies as DATA frames. The
// client's SETTINGS must follow its preface within the header bound, each stream's request
// must arrive within the header and body bounds, and a connection without open streams may sit
// idle only so long.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

#include "http/server/connection_common.h"
#include "http/server/http_message.h"

namespace qm::http {

// Serves the connection until either side closes it. `received` holds the bytes the server
// already read while choosing the protocol (the preface and maybe more). `control` is used
// only until the returned task ends.
boost::asio::awaitable<void> serve_http2_connection(
    std::shared_ptr<boost::asio::ip::tcp::socket> socket, std::string received,
    std::shared_ptr<const HttpHandler> handler, ConnectionControl control);

}  // namespace qm::http
