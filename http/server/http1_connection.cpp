#include "http/server/http1_connection.h"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "core/util/text.h"
#include "http/server/connection_common.h"

namespace qm::http {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using asio::experimental::awaitable_operators::operator&&;
using asio::experimental::awaitable_operators::operator||;

// Bytes of a request body asked from the socket at a time.
constexpr std::size_t kBodyReadStep = 64 * 1024;
// While a streamed reply is sent the connection keeps reading, to notice a client that goes
// away; it keeps at most this many bytes of a next request meanwhile.
constexpr std::size_t kReadAheadLimit = 64 * 1024;
// After its last reply the server stops sending and reads what the client still sends (the
// rest of a refused body) for at most this long and this many bytes before closing, so that
// closing with unread data does not reset the connection under the reply.
constexpr std::chrono::seconds kLingerTime{1};
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;

// The most bytes the connection buffers ahead of the parser: a header block, a read ahead
// while a reply is streamed, and one read. Bytes past it that the parser cannot consume (a
// trailer that never ends) fail the read instead of growing the buffer.
constexpr std::size_t kMaxBufferedBytes = kMaxHeaderBytes + kReadAheadLimit + kBodyReadStep;

// Beast keeps the fields of a chunked body's trailer without a limit of its own and throws
// from inside the read (past every handler of ours, into the event loop) for a field longer
// than it can store. This parser refuses a trailer over kMaxHeaderBytes, and any field it
// cannot store, with a parse error instead.
class RequestParser final : public bhttp::request_parser<bhttp::buffer_body> {
private:
    void on_field_impl(bhttp::field name, beast::string_view name_string, beast::string_view value,
                       boost::system::error_code& error) override {
        if (is_header_done()) {
            trailer_bytes_ += name_string.size() + value.size();
            if (trailer_bytes_ > kMaxHeaderBytes) {
                error = bhttp::error::header_limit;
                return;
            }
        }
        try {
            get().insert(name, name_string, value);
        } catch (const std::exception&) {
            error = bhttp::error::bad_value;
        }
    }

    std::size_t trailer_bytes_ = 0;
};

// The parse errors that mean a malformed request (answered 400), as opposed to a client that
// went away in the middle of it.
bool is_malformed_request(const boost::system::error_code& error) {
    const auto& http_category = bhttp::make_error_code(bhttp::error::end_of_stream).category();
    return error.category() == http_category && error != bhttp::error::end_of_stream &&
           error != bhttp::error::partial_message && error != bhttp::error::header_limit;
}

HttpRequest request_from_header(const bhttp::request<bhttp::buffer_body>& header) {
    HttpRequest request;
    request.method = std::string(header.method_string());
    request.target = std::string(header.target());
    for (const auto& field : header) {
        request.headers.push_back(
            HttpHeader{std::string(field.name_string()), std::string(field.value())});
    }
    request.http_version = 11;
    return request;
}

bool expects_continue(const HttpRequest& request) {
    const auto expect = find_header(request.headers, "expect");
    return expect && equals_ascii_ci(trim_unicode(*expect), "100-continue");
}

// Reads the body into the request, at most kMaxRequestBodyBytes of it: a longer body is cut
// and marked, a failing connection or parser leaves the cause. The body grows with the bytes
// that arrived, never by the length the client announced: a client that announces a large body
// and sends nothing holds no memory for it.
asio::awaitable<void> read_body(tcp::socket& socket, beast::flat_buffer& buffer,
                                RequestParser& parser, HttpRequest& request) {
    std::string& body = request.body;
    while (!parser.is_done()) {
        if (buffer.size() == 0) {
            auto [error] = co_await socket.async_wait(tcp::socket::wait_read, kNoThrow);
            if (error) {
                request.body_error = error.message();
                co_return;
            }
        }
        boost::system::error_code ignored;
        const std::size_t arrived = buffer.size() + socket.available(ignored);
        const std::size_t old_size = body.size();
        const std::size_t room = std::clamp<std::size_t>(
            arrived, 1, std::min(kBodyReadStep, kMaxRequestBodyBytes + 1 - old_size));
        body.resize(old_size + room);
        auto& slot = parser.get().body();
        slot.data = body.data() + old_size;
        slot.size = room;
        slot.more = true;
        boost::system::error_code error;
        try {
            std::tie(error, std::ignore) =
                co_await bhttp::async_read(socket, buffer, parser, kNoThrow);
        } catch (const std::exception& failure) {
            // Whatever the parser throws ends the body as a failed read does.
            body.resize(old_size + room - slot.size);
            request.body_error = failure.what();
            co_return;
        }
        body.resize(old_size + room - slot.size);
        if (error == bhttp::error::need_buffer) {
            error = {};
        }
        if (error) {
            request.body_error = error.message();
            co_return;
        }
        if (body.size() > kMaxRequestBodyBytes) {
            body.resize(kMaxRequestBodyBytes);
            request.body_too_large = true;
            co_return;
        }
    }
}

// The handler's run beside a watch on the connection: the watch reads ahead (a pipelined next
// request is kept in the buffer) and so notices a client that goes away before its reply.
struct HandlerWatch {
    tcp::socket& socket;
    beast::flat_buffer& buffer;
    std::atomic<bool>& client_gone;
    asio::steady_timer stop;
    bool handled = false;
};

asio::awaitable<HttpResponse> run_handler(const HttpHandler& handler, HttpRequest request,
                                          HandlerWatch& watch) {
    HttpResponse response = co_await call_handler(handler, std::move(request));
    watch.handled = true;
    boost::system::error_code ignored;
    watch.socket.cancel(ignored);
    watch.stop.cancel();
    co_return response;
}

asio::awaitable<void> watch_client(HandlerWatch& watch) {
    while (!watch.handled && watch.buffer.size() < kReadAheadLimit) {
        const std::size_t room = std::min<std::size_t>(4096, kReadAheadLimit - watch.buffer.size());
        auto [error, count] =
            co_await watch.socket.async_read_some(watch.buffer.prepare(room), kNoThrow);
        watch.buffer.commit(count);
        if (watch.handled) {
            co_return;
        }
        if (error) {
            // End of stream included: a client that half-closes is taken as gone, as the
            // ones that close do; it still gets the reply if it reads it.
            watch.client_gone = true;
            co_return;
        }
    }
    if (!watch.handled) {
        co_await watch.stop.async_wait(kNoThrow);  // read ahead far enough: wait for the reply
    }
}

asio::awaitable<HttpResponse> handle_watching_client(tcp::socket& socket,
                                                     beast::flat_buffer& buffer,
                                                     const HttpHandler& handler,
                                                     HttpRequest request,
                                                     std::atomic<bool>& client_gone) {
    HandlerWatch watch{
        socket, buffer, client_gone,
        asio::steady_timer(socket.get_executor(), asio::steady_timer::time_point::max())};
    co_return co_await (run_handler(handler, std::move(request), watch) && watch_client(watch));
}

template <class Body>
void fill_header(bhttp::response<Body>& reply, int status, unsigned version,
                 const std::vector<HttpHeader>& headers) {
    reply.version(version);
    reply.result(static_cast<unsigned>(status));
    for (const HttpHeader& header : headers) {
        if (!is_framing_header(header.name) && is_sendable_header(header.name, header.value)) {
            reply.insert(header.name, header.value);
        }
    }
}

// Holds the connection's deadline at the idle bound for one write: a client that takes none of
// its reply for that long loses the connection. Waiting for the next chunk of a stream is not
// bounded.
class WriteBound {
public:
    explicit WriteBound(const ConnectionControl& control) : deadline_(control.deadline) {
        deadline_.expire_after(control.options.idle_timeout);
    }
    ~WriteBound() { deadline_.clear(); }
    WriteBound(const WriteBound&) = delete;
    WriteBound& operator=(const WriteBound&) = delete;

private:
    ConnectionDeadline& deadline_;
};

// Sends the chunks of a streamed body until the stream ends (true) or fails (false).
asio::awaitable<bool> pump_stream(tcp::socket& socket, ResponseStream& stream, bool chunked,
                                  const ConnectionControl& control) {
    for (;;) {
        std::optional<std::string> chunk;
        try {
            chunk = co_await stream.next();
        } catch (const boost::system::system_error& error) {
            if (error.code() != asio::error::operation_aborted) {
                spdlog::warn("HTTP response stream failed: {}", error.what());
            }
            co_return false;
        } catch (const std::exception& error) {
            spdlog::warn("HTTP response stream failed: {}", error.what());
            co_return false;
        } catch (...) {
            co_return false;
        }
        if (!chunk) {
            if (!chunked) {
                co_return true;
            }
            const WriteBound bound(control);
            auto [error, unused] =
                co_await asio::async_write(socket, bhttp::make_chunk_last(), kNoThrow);
            co_return !error;
        }
        if (chunk->empty()) {
            continue;  // an empty chunk would end a chunked body
        }
        const asio::const_buffer bytes(chunk->data(), chunk->size());
        boost::system::error_code error;
        const WriteBound bound(control);
        if (chunked) {
            std::tie(error, std::ignore) =
                co_await asio::async_write(socket, bhttp::make_chunk(bytes), kNoThrow);
        } else {
            std::tie(error, std::ignore) = co_await asio::async_write(socket, bytes, kNoThrow);
        }
        if (error) {
            co_return false;
        }
    }
}

// Completes when the client closes the connection (or it fails). Bytes it sends meanwhile (a
// pipelined request) are kept in `buffer` for later, up to kReadAheadLimit.
asio::awaitable<void> watch_for_close(tcp::socket& socket, beast::flat_buffer& buffer) {
    while (buffer.size() < kReadAheadLimit) {
        const std::size_t room = std::min<std::size_t>(4096, kReadAheadLimit - buffer.size());
        auto [error, count] = co_await socket.async_read_some(buffer.prepare(room), kNoThrow);
        if (error) {
            co_return;
        }
        buffer.commit(count);
    }
    // Enough read ahead: wait for the stream's end; a failing write notices a gone client.
    asio::steady_timer forever(socket.get_executor(), asio::steady_timer::time_point::max());
    co_await forever.async_wait(kNoThrow);
}

// Writes a streamed reply; true when the connection can serve another request.
asio::awaitable<bool> write_streamed(tcp::socket& socket, beast::flat_buffer& buffer,
                                     bhttp::response<bhttp::empty_body>& reply, bool keep_alive,
                                     std::shared_ptr<ResponseStream> stream,
                                     const ConnectionControl& control) {
    // HTTP/1.0 has no chunks: the body runs to the end of the connection.
    const bool chunked = reply.version() >= 11;
    keep_alive = keep_alive && chunked;
    reply.chunked(chunked);
    reply.keep_alive(keep_alive);
    bhttp::response_serializer<bhttp::empty_body> serializer(reply);
    {
        const WriteBound bound(control);
        auto [error, unused] = co_await bhttp::async_write_header(socket, serializer, kNoThrow);
        if (error) {
            co_return false;
        }
    }
    bool completed = false;
    // An event stream ends only with its client: the end of serving closes it at once.
    control.slot.set_streaming(true);
    try {
        // Whichever ends first stops the other: a gone client cancels the pending next().
        auto outcome = co_await (pump_stream(socket, *stream, chunked, control) ||
                                 watch_for_close(socket, buffer));
        completed = outcome.index() == 0 && std::get<0>(outcome);
    } catch (const std::exception& failure) {
        spdlog::debug("HTTP response stream stopped: {}", failure.what());
    }
    control.slot.set_streaming(false);
    co_return completed&& keep_alive && !control.slot.draining();
}

// Writes the reply to one request; true when the connection can serve another request.
asio::awaitable<bool> write_response(tcp::socket& socket, beast::flat_buffer& buffer,
                                     unsigned version, bool head, bool keep_alive,
                                     HttpResponse response, const ConnectionControl& control) {
    const int status = sendable_status(response.status);
    const bool no_body = status_forbids_body(status);
    if (response.stream && !head && !no_body) {
        bhttp::response<bhttp::empty_body> reply;
        fill_header(reply, status, version, response.headers);
        co_return co_await write_streamed(socket, buffer, reply, keep_alive,
                                          std::move(response.stream), control);
    }
    const WriteBound bound(control);
    boost::system::error_code error;
    if (head || no_body) {
        // A HEAD reply carries the headers of the full reply: its length (or its chunking).
        bhttp::response<bhttp::empty_body> reply;
        fill_header(reply, status, version, response.headers);
        if (!no_body) {
            if (response.stream) {
                reply.chunked(version >= 11);
            } else {
                reply.content_length(head_reply_length(response));
            }
        }
        reply.keep_alive(keep_alive);
        // The header alone: a whole chunked message would end with the last chunk, bytes
        // that the client of a HEAD request does not expect and would read as the next reply.
        bhttp::response_serializer<bhttp::empty_body> serializer(reply);
        std::tie(error, std::ignore) =
            co_await bhttp::async_write_header(socket, serializer, kNoThrow);
    } else {
        bhttp::response<bhttp::string_body> reply;
        fill_header(reply, status, version, response.headers);
        reply.content_length(response.body.size());
        reply.body() = std::move(response.body);
        reply.keep_alive(keep_alive);
        std::tie(error, std::ignore) = co_await bhttp::async_write(socket, reply, kNoThrow);
    }
    co_return !error && keep_alive;
}

// A reply of the connection itself to a request it could not take (no body; closes).
asio::awaitable<void> write_refusal(tcp::socket& socket, bhttp::status status,
                                    const ConnectionControl& control) {
    const WriteBound bound(control);
    bhttp::response<bhttp::empty_body> reply(status, 11);
    reply.content_length(0);
    reply.keep_alive(false);
    co_await bhttp::async_write(socket, reply, kNoThrow);
}

asio::awaitable<void> drain(tcp::socket& socket) {
    std::array<char, 16384> sink;
    std::size_t total = 0;
    while (total < kLingerBytes) {
        auto [error, count] = co_await socket.async_read_some(asio::buffer(sink), kNoThrow);
        if (error) {
            co_return;
        }
        total += count;
    }
}

asio::awaitable<void> linger_expiry(const asio::any_io_executor& executor) {
    asio::steady_timer timer(executor, kLingerTime);
    co_await timer.async_wait(kNoThrow);
}

// Ends the server's side of the connection after its last reply.
asio::awaitable<void> close_after_reply(tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    if (ignored) {
        co_return;
    }
    try {
        co_await (drain(socket) || linger_expiry(socket.get_executor()));
    } catch (const std::exception&) {
        // cancelled: the connection is closed anyway
    }
}

// Marks the client of the request in progress as gone when the connection ends, whichever
// way it ends.
class ClientGoneOnExit {
public:
    ClientGoneOnExit() = default;
    ~ClientGoneOnExit() { mark(); }
    ClientGoneOnExit(const ClientGoneOnExit&) = delete;
    ClientGoneOnExit& operator=(const ClientGoneOnExit&) = delete;

    // A fresh flag for the next request.
    std::shared_ptr<std::atomic<bool>> next() {
        mark();
        flag_ = std::make_shared<std::atomic<bool>>(false);
        return flag_;
    }
    void mark() {
        if (flag_) {
            *flag_ = true;
        }
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace

asio::awaitable<void> serve_http1_connection(tcp::socket& socket, std::string received,
                                             const HttpHandler& handler,
                                             ConnectionControl control) {
    const HttpServerOptions& options = control.options;
    beast::flat_buffer buffer(kMaxBufferedBytes);
    buffer.commit(asio::buffer_copy(buffer.prepare(received.size()), asio::buffer(received)));
    ClientGoneOnExit client;
    bool first = true;
    for (;;) {
        if (!first && buffer.size() == 0) {
            // Between requests: the connection may wait so long for the next one's first byte.
            control.slot.set(ConnectionActivity::kIdle);
            control.deadline.expire_after(options.idle_timeout);
            auto [wait_error] = co_await socket.async_wait(tcp::socket::wait_read, kNoThrow);
            if (wait_error) {
                co_return;
            }
        }
        if (!first) {
            control.deadline.expire_after(options.header_timeout);
        }
        first = false;
        control.slot.set(ConnectionActivity::kReceiving);
        RequestParser parser;
        parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
        parser.body_limit(boost::none);  // counted by read_body: a longer body is cut, not refused
        boost::system::error_code error;
        try {
            std::tie(error, std::ignore) =
                co_await bhttp::async_read_header(socket, buffer, parser, kNoThrow);
        } catch (const std::exception& failure) {
            spdlog::debug("HTTP request header unreadable: {}", failure.what());
            error = bhttp::error::bad_value;
        }
        if (error == bhttp::error::header_limit) {
            co_await write_refusal(socket, bhttp::status::request_header_fields_too_large, control);
            co_await close_after_reply(socket);
            co_return;
        }
        if (is_malformed_request(error)) {
            co_await write_refusal(socket, bhttp::status::bad_request, control);
            co_await close_after_reply(socket);
            co_return;
        }
        if (error) {
            co_return;  // the client went away (or stalled) between or in the middle of requests
        }
        const auto& header = parser.get();
        if (!is_origin_form_target(header.method_string(), header.target())) {
            co_await write_refusal(socket, bhttp::status::bad_request, control);
            co_await close_after_reply(socket);
            co_return;
        }
        const unsigned version = header.version();
        const bool head = header.method() == bhttp::verb::head;
        bool keep_alive = header.keep_alive();
        HttpRequest request = request_from_header(header);
        const std::shared_ptr<std::atomic<bool>> client_gone = client.next();
        request.client_gone = client_gone;
        if (!parser.is_done()) {
            control.deadline.expire_after(options.body_timeout);
            if (version >= 11 && expects_continue(request)) {
                const WriteBound bound(control);
                bhttp::response<bhttp::empty_body> go_on(bhttp::status::continue_, 11);
                auto [continue_error, sent] = co_await bhttp::async_write(socket, go_on, kNoThrow);
                if (continue_error) {
                    co_return;
                }
                control.deadline.expire_after(options.body_timeout);
            }
            co_await read_body(socket, buffer, parser, request);
            // The rest of the message was not read: the connection cannot carry another one.
            keep_alive = keep_alive && !request.body_too_large && !request.body_error;
        }
        control.deadline.clear();
        control.slot.set(ConnectionActivity::kBusy);
        if (!socket.is_open()) {
            *client_gone = true;  // closed by the body bound
        }
        HttpResponse response = co_await handle_watching_client(socket, buffer, handler,
                                                                std::move(request), *client_gone);
        // A server that is ending answers and then closes.
        keep_alive = keep_alive && !*client_gone && !control.slot.draining();
        const bool open = co_await write_response(socket, buffer, version, head, keep_alive,
                                                  std::move(response), control);
        if (!open) {
            if (socket.is_open()) {
                co_await close_after_reply(socket);
            }
            co_return;
        }
    }
}

}  // namespace qm::http
