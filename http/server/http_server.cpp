#include "http/server/http_server.h"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "http/server/connection_common.h"
#include "http/server/connection_registry.h"
#include "http/server/http1_connection.h"
#include "http/server/http2_connection.h"
#include "http/server/peer_owner.h"

namespace qm::http {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// What a client opens an HTTP/2 connection with (prior knowledge, no upgrade).
constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// How long accepting pauses when the process is out of descriptors or memory, so that the
// loop does not spin while nothing can be accepted.
constexpr std::chrono::milliseconds kAcceptBackoff{100};

// Accept failures that concern one connection only (it was aborted or refused on the way).
bool is_connection_failure(const boost::system::error_code& error) {
    if (error.category() != boost::system::system_category()) {
        return false;
    }
    switch (error.value()) {
        case ECONNABORTED:
        case ECONNRESET:
        case ECONNREFUSED:
        case EPROTO:
        case EPERM:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EINTR:
        case EAGAIN:
            return true;
        default:
            return false;
    }
}

// Accept failures for want of resources, which pass when connections close.
bool is_resource_shortage(const boost::system::error_code& error) {
    if (error.category() != boost::system::system_category()) {
        return false;
    }
    switch (error.value()) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return true;
        default:
            return false;
    }
}

// Reads until the bytes either are the HTTP/2 preface or cannot become it. Returns whether
// the client speaks HTTP/2; none when it went away first.
asio::awaitable<std::optional<bool>> read_protocol_start(tcp::socket& socket,
                                                         std::string& received) {
    std::array<char, 4096> buffer;
    while (received.size() < kHttp2Preface.size() && kHttp2Preface.starts_with(received)) {
        auto [error, count] = co_await socket.async_read_some(asio::buffer(buffer), kNoThrow);
        if (error) {
            co_return std::nullopt;
        }
        received.append(buffer.data(), count);
    }
    co_return received.starts_with(kHttp2Preface);
}

// True when the client runs as the server's own user. Any other user on the machine can reach
// 127.0.0.1, and the API acts for the user who runs it.
bool is_own_user(const tcp::socket& socket) {
    boost::system::error_code error;
    const tcp::endpoint local = socket.local_endpoint(error);
    const tcp::endpoint peer = error ? tcp::endpoint() : socket.remote_endpoint(error);
    if (error) {
        spdlog::debug("HTTP connection gone before its owner was checked: {}", error.message());
        return false;
    }
    const Expected<uid_t, std::string> owner = peer_socket_owner(local, peer);
    if (!owner) {
        spdlog::warn("HTTP connection from {}:{} refused, its owner is unknown: {}",
                     peer.address().to_string(), peer.port(), owner.error());
        return false;
    }
    if (*owner != ::geteuid()) {
        spdlog::debug("HTTP connection from {}:{} refused: it belongs to user {}",
                      peer.address().to_string(), peer.port(), *owner);
        return false;
    }
    return true;
}

struct ServerShared {
    HttpHandler handler;
    HttpServerOptions options;
};

asio::awaitable<void> serve_connection(std::shared_ptr<tcp::socket> socket,
                                       std::shared_ptr<const ServerShared> server,
                                       std::shared_ptr<ConnectionRegistry> registry,
                                       std::uint64_t id) {
    ConnectionSlot slot(std::move(registry), id);
    if (!is_own_user(*socket)) {
        boost::system::error_code ignored;
        socket->close(ignored);
        co_return;
    }
    const auto deadline = std::make_shared<ConnectionDeadline>(
        socket->get_executor(), [socket] { close_connection(*socket); });
    deadline->start();
    // Stopping releases the socket held by the expiry action, whichever way serving ends.
    const std::shared_ptr<void> stop_deadline(nullptr, [deadline](void*) { deadline->stop(); });
    deadline->expire_after(server->options.header_timeout);
    ConnectionControl control{server->options, *deadline, slot};
    try {
        std::string received;
        const std::optional<bool> http2 = co_await read_protocol_start(*socket, received);
        if (http2 && *http2) {
            co_await serve_http2_connection(
                socket, std::move(received),
                std::shared_ptr<const HttpHandler>(server, &server->handler), control);
        } else if (http2) {
            co_await serve_http1_connection(*socket, std::move(received), server->handler, control);
        }
    } catch (const std::exception& error) {
        spdlog::debug("HTTP connection failed: {}", error.what());
    }
    boost::system::error_code ignored;
    socket->close(ignored);
}

// Registers the accepted connection and serves it on its own coroutine.
void start_connection(tcp::socket socket, const std::shared_ptr<const ServerShared>& server,
                      const std::shared_ptr<ConnectionRegistry>& registry) {
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<tcp::socket>(std::move(socket));
    const std::uint64_t id = registry->add(connection);
    asio::co_spawn(connection->get_executor(), serve_connection(connection, server, registry, id),
                   asio::detached);
}

// Takes the connections the system completed that the loop had not accepted yet: their clients
// connected while the server listened, and are answered like the others.
void take_waiting_connections(tcp::acceptor& acceptor,
                              const std::shared_ptr<const ServerShared>& server,
                              const std::shared_ptr<ConnectionRegistry>& registry) {
    boost::system::error_code error;
    acceptor.non_blocking(true, error);
    for (std::size_t taken = 0; !error && taken < server->options.max_connections; ++taken) {
        tcp::socket socket(asio::make_strand(acceptor.get_executor()));
        acceptor.accept(socket, error);  // would_block once none waits
        if (!error) {
            start_connection(std::move(socket), server, registry);
        }
    }
}

// Waits until the drained registry holds no connection, at most `bound`. The timer is moved
// only on this coroutine's executor, a strand.
asio::awaitable<void> drain_connections(ConnectionRegistry& registry,
                                        std::chrono::milliseconds bound) {
    const auto executor = co_await asio::this_coro::executor;
    const auto drained = std::make_shared<asio::steady_timer>(executor, bound);
    auto on_drained = [executor, drained] {
        asio::post(executor,
                   [drained] { drained->expires_at(asio::steady_timer::time_point::min()); });
    };
    registry.drain(std::move(on_drained));
    // The cancellation that ended serving does not end the drain: it has a bound of its own.
    co_await drained->async_wait(asio::bind_cancellation_slot(asio::cancellation_slot(), kNoThrow));
}

}  // namespace

asio::awaitable<Expected<void, std::string>> serve_http(tcp::acceptor& acceptor,
                                                        HttpHandler handler,
                                                        HttpServerOptions options) {
    // Cancellation ends the loop through the failed accept or pause, never by an exception.
    co_await asio::this_coro::throw_if_cancelled(false);
    const auto server =
        std::make_shared<const ServerShared>(ServerShared{std::move(handler), std::move(options)});
    const auto registry = std::make_shared<ConnectionRegistry>(server->options.max_connections);
    Expected<void, std::string> outcome;
    try {
        for (;;) {
            const auto state = co_await asio::this_coro::cancellation_state;
            if (state.cancelled() != asio::cancellation_type::none) {
                break;
            }
            auto [error, socket] = co_await acceptor.async_accept(
                asio::make_strand(acceptor.get_executor()), kNoThrow);
            if (!error) {
                start_connection(std::move(socket), server, registry);
                continue;
            }
            if (error == asio::error::operation_aborted || !acceptor.is_open()) {
                break;
            }
            if (is_connection_failure(error)) {
                spdlog::debug("HTTP accept failed for one connection: {}", error.message());
                continue;
            }
            if (is_resource_shortage(error)) {
                spdlog::warn("HTTP accept failed: {}", error.message());
                asio::steady_timer pause(co_await asio::this_coro::executor, kAcceptBackoff);
                auto [wait_error] = co_await pause.async_wait(kNoThrow);
                if (wait_error) {
                    break;
                }
                continue;
            }
            outcome = std::unexpected(error.message());
            break;
        }
    } catch (const std::exception& error) {
        outcome = std::unexpected(std::string(error.what()));
    }
    // Serving ends without dropping a request a client has made: the connections still
    // waiting to be accepted are taken, the listener closes (later clients are refused), and
    // each request under way gets its reply before its connection closes; what the drain's
    // bound has not seen end is closed then.
    if (acceptor.is_open()) {
        take_waiting_connections(acceptor, server, registry);
        boost::system::error_code ignored;
        acceptor.close(ignored);
    }
    co_await drain_connections(*registry, server->options.drain_timeout);
    registry->close_all();
    co_return outcome;
}

}  // namespace qm::http
