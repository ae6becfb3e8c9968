#pragma once
// The loopback HTTP server's connection layer: accepts connections on a listening socket and
// serves each one with HTTP/1.1 (keep-alive) through Boost.Beast, or with cleartext HTTP/2
// (prior knowledge: the client opens with the HTTP/2 preface) through nghttp2; both hand every
// request to the same handler. HEAD replies keep their headers and drop the body.
// Only the server's own user is served: a connection whose peer socket belongs to another
// user (or whose owner the kernel cannot tell) is closed before anything is read from it.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "core/util/expected.h"
#include "http/server/http_message.h"
#include "http/server/server_options.h"

namespace qm::http {

// Serves connections until the acceptor is closed or the task is cancelled (a normal end), or
// accepting fails for good (the error text). Each connection runs as its own coroutine on a
// strand of the acceptor's executor; a failing connection never ends the server. When serving
// ends the server takes the connections still waiting to be accepted, closes the acceptor and
// answers every request under way (the reply says the connection closes) before it returns;
// idle connections and streamed replies are closed at once, and whatever is still open after
// the drain bound is closed then. Run it on a strand, and close the acceptor on that strand.
// `options` bounds slow, idle and surplus connections and the drain.
boost::asio::awaitable<Expected<void, std::string>> serve_http(
    boost::asio::ip::tcp::acceptor& acceptor, HttpHandler handler, HttpServerOptions options = {});

}  // namespace qm::http
