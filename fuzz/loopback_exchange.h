#pragma once
// The HTTP connection layer (serve_http) on a real loopback socket, for the HTTP fuzz targets:
// one exchange sends an input as a client would, shuts the write side so that the connection
// ends at once, and reads until the server closes. The server keeps running between exchanges,
// as it does in the product, so that state carried from one connection to the next is fuzzed too.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/server/http_message.h"

namespace qm::fuzz {

class LoopbackServer {
public:
    // Serves with `handler` on 127.0.0.1 (an ephemeral port) on two worker threads.
    explicit LoopbackServer(http::HttpHandler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Sends `input`, shuts the write side, and returns what the server sent until it closed.
    // A server that keeps the connection past a generous bound, or refuses it, is a fault.
    std::string exchange(std::string_view input) const;

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::vector<std::thread> workers_;
};

// The handler both HTTP targets serve with: drains the request and answers with a small JSON
// body, a streamed body for "/stream", and with a header echo for "/echo", so that every way of
// writing a reply is reached.
http::HttpHandler fuzz_handler();

}  // namespace qm::fuzz
