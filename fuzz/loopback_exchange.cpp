/*
 * Runs an HTTP server on a loopback port inside the process and plays one raw byte string at a
 * time against it as a client. The constructor has the listening socket ready before its two
 * worker threads run the accept coroutine. Calls to exchange() then open their own connection from
 * the calling thread, so they share only the port number with the server side. Problems on either
 * side end in fail(), while an ordinary close or a reset by the server counts as the end of the
 * exchange.
 */
#include "fuzz/loopback_exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/util/expected.h"
#include "core/util/unique_fd.h"
#include "fuzz/fuzz_target.h"
#include "http/server/http_server.h"
#include "tests/support/list_stream.h"

namespace qm::fuzz {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Far beyond what any exchange takes, even under AddressSanitizer on a busy machine: only a
// server that never closes reaches it.
constexpr auto kCloseBound = std::chrono::seconds(30);

// A reset or broken pipe is a legitimate way for the server to end a connection on garbage input,
// so both the send and the receive path treat it as an end rather than a failure.
bool is_connection_end(int error) {
    return error == ECONNRESET || error == EPIPE;
}

}  // namespace

// The target's prefix picks the reply, so inputs can reach a streamed body, a text body that
// repeats the parsed request, or a JSON summary. For example, "GET /echo/7" is answered with "GET
// /echo/7", then one line per header, then the body.
http::HttpHandler fuzz_handler() {
    return [](http::HttpRequest request) -> asio::awaitable<http::HttpResponse> {
        if (request.target.starts_with("/stream")) {
            http::HttpResponse response;
            response.headers.push_back(http::HttpHeader{"Content-Type", "text/event-stream"});
            response.stream = std::make_shared<test::ListStream>(
                std::vector<std::string>{"data: one\n\n", std::string(), "data: two\n\n"});
            co_return response;
        }
        if (request.target.starts_with("/echo")) {
            std::string text = request.method + " " + request.target + "\n";
            for (const http::HttpHeader& header : request.headers) {
                text += header.name + ": " + header.value + "\n";
            }
            text += request.body;
            co_return http::text_response(200, std::move(text));
        }
        // Only a number and two booleans go in, so nothing needs escaping: an intact 5-byte body
        // gives {"bytes":5,"cut":false,"failed":false} with status 200.
        std::string body = "{\"bytes\":" + std::to_string(request.body.size()) +
                           ",\"cut\":" + (request.body_too_large ? "true" : "false") +
                           ",\"failed\":" + (request.body_error ? "true" : "false") + "}";
        co_return http::json_response(request.body_error ? 500 : 200, std::move(body));
    };
}

LoopbackServer::LoopbackServer(http::HttpHandler handler) : acceptor_(io_) {
    acceptor_.open(tcp::v4());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    acceptor_.listen();
    // Binding to port 0 lets the system choose a free port, so the real number can be read only
    // after bind.
    port_ = acceptor_.local_endpoint().port();
    // Spawning only queues the coroutine; it first runs once a worker enters run(). The strand
    // keeps its steps from overlapping on the two threads.
    asio::co_spawn(asio::make_strand(io_), http::serve_http(acceptor_, std::move(handler)),
                   [](std::exception_ptr failure, Expected<void, std::string> outcome) {
                       if (failure) {
                           try {
                               std::rethrow_exception(failure);
                           } catch (const std::exception& error) {
                               fail("serving threw:", error.what());
                           }
                       }
                       if (!outcome) {
                           fail("serving failed:", outcome.error().c_str());
                       }
                   });
    for (int i = 0; i < 2; ++i) {
        workers_.emplace_back([this] {
            // An exception out of a connection must end in its own error handling; one that
            // reaches the event loop is the fault the HTTP targets look for.
            try {
                io_.run();
            } catch (const std::exception& error) {
                fail("exception escaped into the event loop:", error.what());
            }
        });
    }
}

LoopbackServer::~LoopbackServer() {
    asio::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    });
    // Stopping makes run() return even with connections pending. The joins must follow, because
    // the workers use io_ and a std::thread destroyed while joinable terminates the program.
    io_.stop();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

std::string LoopbackServer::exchange(std::string_view input) const {
    const UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        fail("cannot open a client socket:", std::strerror(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is non-blocking, so EINPROGRESS is normal here, and a refusal may surface only in
    // the later send or recv.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        fail("cannot connect:", std::strerror(errno));
    }

    // Writes and reads interleave, so that a server answering before it has read everything
    // never waits on a client that is still writing.
    const auto deadline = std::chrono::steady_clock::now() + kCloseBound;
    std::size_t sent = 0;
    bool write_open = true;
    std::string received;
    for (;;) {
        if (write_open && sent == input.size()) {
            ::shutdown(socket.get(), SHUT_WR);
            write_open = false;
        }
        // Recomputed each round, so a server trickling bytes cannot stretch the bound. The check
        // below also keeps a negative timeout, which means waiting forever, away from poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            fail("the server kept the connection open after the client's end");
        }
        // POLLOUT is dropped once writing ends; a writable socket would otherwise wake poll at
        // once and spin the loop.
        pollfd wanted{socket.get(), static_cast<short>(POLLIN | (write_open ? POLLOUT : 0)), 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            fail("poll failed:", std::strerror(errno));
        }
        if (ready <= 0) {
            continue;
        }
        if (write_open && (wanted.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // A send may take only part of the input, so sent marks where the next one resumes.
            // MSG_NOSIGNAL turns a broken pipe into EPIPE instead of a signal that would kill the
            // process.
            const ssize_t count =
                ::send(socket.get(), input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (count >= 0) {
                sent += static_cast<std::size_t>(count);
            } else if (is_connection_end(errno)) {
                write_open = false;  // the server stopped reading; its reply may still come
            } else if (errno == ECONNREFUSED) {
                fail("the server refused the connection");
            } else if (errno != EAGAIN && errno != EINTR) {
                fail("send failed:", std::strerror(errno));
            }
        }
        if ((wanted.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            char buffer[16384];
            const ssize_t count = ::recv(socket.get(), buffer, sizeof buffer, 0);
            // Zero is the server's orderly close. After a reset, whatever arrived earlier is still
            // returned, so the result may be empty or end mid-reply.
            if (count == 0 || (count < 0 && is_connection_end(errno))) {
                return received;
            }
            if (count > 0) {
                received.append(buffer, static_cast<std::size_t>(count));
            } else if (errno == ECONNREFUSED) {
                fail("the server refused the connection");
            } else if (errno != EAGAIN && errno != EINTR) {
                fail("recv failed:", std::strerror(errno));
            }
        }
    }
}

}  // namespace qm::fuzz
