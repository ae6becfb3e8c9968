#pragma once
// A LAN connection server for the request layer's tests: the async runtime, a loopback
// listener whose every accepted socket is served by serve_lan_connection over the plain TCP
// stream, and a blocking client that writes raw bytes and reads replies back.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/runtime/async_runtime.h"
#include "http/lan/peer/lan_connection.h"
#include "http/lan/wire/lan_byte_stream.h"

namespace qm::test {

namespace asio = boost::asio;
using asio::ip::tcp;

// One reply as read off the wire: the head up to its blank line and the body after it.
struct WireReply {
    std::string head;
    std::string body;
    // The value of a header of the head, exactly as written.
    std::optional<std::string> header(std::string_view name) const {
        const std::string key = "\r\n" + std::string(name) + ": ";
        const std::size_t at = head.find(key);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        const std::size_t start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
    std::string status_line() const { return head.substr(0, head.find("\r\n")); }
};

class LanTestClient {
public:
    explicit LanTestClient(std::uint16_t port) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        socket_.set_option(tcp::no_delay(true));
    }
    void send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes)); }
    void half_close() { socket_.shutdown(tcp::socket::shutdown_send); }

    // The next reply, or none when the connection ended first.
    std::optional<WireReply> reply() {
        std::size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!read_more()) {
                return std::nullopt;
            }
        }
        WireReply out{.head = pending_.substr(0, end + 4), .body = {}};
        pending_.erase(0, end + 4);
        const std::size_t length = std::stoul(out.header("Content-Length").value_or("0"));
        while (pending_.size() < length) {
            if (!read_more()) {
                return std::nullopt;
            }
        }
        out.body = pending_.substr(0, length);
        pending_.erase(0, length);
        return out;
    }
    // True when the server closed the connection with nothing more written.
    bool closed() { return pending_.empty() && !read_more(); }

private:
    bool read_more() {
        char piece[4096];
        boost::system::error_code error;
        const std::size_t count = socket_.read_some(asio::buffer(piece), error);
        if (error || count == 0) {
            return false;
        }
        pending_.append(piece, count);
        return true;
    }

    asio::io_context io_;
    tcp::socket socket_;
    std::string pending_;
};

class LanConnectionServer {
public:
    LanConnectionServer(LanContext host, std::shared_ptr<http::LanSyncEndpoints> sync,
                        http::LanConnectionOptions options)
        : runtime_(std::move(runtime::AsyncRuntime::start().value())),
          acceptor_(runtime_->io_context(), tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        port_ = acceptor_.local_endpoint().port();
        auto accept_loop = [this, host = std::move(host), sync = std::move(sync),
                            options = std::move(options)]() -> asio::awaitable<void> {
            while (true) {
                auto socket = std::make_shared<tcp::socket>(
                    co_await acceptor_.async_accept(asio::use_awaitable));
                auto serve = [this, socket, host, sync, options]() -> asio::awaitable<void> {
                    http::AsioLanByteStream<tcp::socket> stream(*socket);
                    // A named argument: GCC 12 destroys a converted coroutine argument twice.
                    std::optional<std::string> remote("127.0.0.1");
                    co_await http::serve_lan_connection(stream, host, std::move(remote), sync,
                                                        *runtime_, options);
                    boost::system::error_code ignored;
                    socket->shutdown(tcp::socket::shutdown_both, ignored);
                    socket->close(ignored);
                };
                runtime_->spawn(std::move(serve));
            }
        };
        runtime_->spawn(std::move(accept_loop));
    }
    ~LanConnectionServer() { runtime_->shutdown(); }

    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
};

}  // namespace qm::test
