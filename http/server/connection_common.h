#pragma once
// What the HTTP/1.1 and HTTP/2 connections share: the handler call that turns a throwing
// handler into a 500 reply, the header size limit, the reply rules common to both, and the
// deadline and registry slot through which the server bounds a connection.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "http/server/connection_registry.h"
#include "http/server/http_message.h"
#include "http/server/server_options.h"

namespace qm::http {

// The completion token of the connections' awaits: a failed operation hands back its error code
// in the result tuple instead of throwing, so each await decides what a failure means.
inline constexpr auto kNoThrow = boost::asio::as_tuple(boost::asio::use_awaitable);

// The most header bytes one request may carry; a larger header block gets 431. Browsers send
// every cookie of 127.0.0.1 to each of its ports, so the limit leaves room for large ones.
inline constexpr std::size_t kMaxHeaderBytes = 65536;

// Awaits the handler for one request; a handler that throws (or is empty) gives a 500 text
// reply, so a faulty route never takes the connection or the server down.
boost::asio::awaitable<HttpResponse> call_handler(const HttpHandler& handler, HttpRequest request);

// The status to send: the reply's own, or 500 when it is not a three-digit status.
int sendable_status(int status);
// True for the statuses whose replies never carry a body: 1xx, 204 and 304.
bool status_forbids_body(int status);
// True for the headers that describe the body framing, which the connection writes itself
// (Content-Length, Transfer-Encoding).
bool is_framing_header(std::string_view name);
// The Content-Length of a reply to HEAD: the body's size, or, when the body is empty and the
// handler answered HEAD itself, the decimal length its own Content-Length names.
std::uint64_t head_reply_length(const HttpResponse& response);
// True when the header can be written as it is: the name is an HTTP token and the value holds
// no line break or NUL (a reply header never splits the reply).
bool is_sendable_header(std::string_view name, std::string_view value);
// True for the request targets the server serves: origin-form ("/path?query"), and "*" for
// OPTIONS. Any other target, the absolute form ("http://host/path") among them, is answered 400
// unhandled: the server is no proxy, and the route, the Host check and the cross-origin rules
// all read the path and the Host header, which a target naming another server would bypass.
bool is_origin_form_target(std::string_view method, std::string_view target);
// Shuts the connection down both ways and closes it, ignoring a socket already gone: whatever
// the connection waits for ends, and it winds down through its usual error paths.
void close_connection(boost::asio::ip::tcp::socket& socket);

// A connection's one timer: when the time set last passes, `on_expiry` runs (on the
// connection's executor, which every call here must be made on too). Setting a new time
// replaces the old one; the connection stops it when it ends.
class ConnectionDeadline : public std::enable_shared_from_this<ConnectionDeadline> {
public:
    ConnectionDeadline(const boost::asio::any_io_executor& executor,
                       std::function<void()> on_expiry);
    // Starts watching; call once, right after construction.
    void start();
    void expire_after(std::chrono::steady_clock::duration delay);
    void clear();  // no time set: never expires
    // Replaces what runs on expiry (the protocol that took the connection over).
    void set_on_expiry(std::function<void()> on_expiry);
    void stop();  // for good; `on_expiry` is released

private:
    static boost::asio::awaitable<void> watch(std::shared_ptr<ConnectionDeadline> self);

    boost::asio::steady_timer timer_;
    std::function<void()> on_expiry_;
    bool stopped_ = false;
};

// What a connection gets from the server around it: its bounds, its deadline and its place in
// the registry.
struct ConnectionControl {
    const HttpServerOptions& options;
    ConnectionDeadline& deadline;
    ConnectionSlot& slot;
};

}  // namespace qm::http
