#pragma once
// What the HTTP/1.1 and HTTP/2 connections share: the handler call that turns a throwing
// handler into a 500 reply, the header size limit and the reply rules common to both.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string_view>

#include "http/server/http_message.h"

namespace qm::http {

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
// True when the header can be written as it is: the name is an HTTP token and the value holds
// no line break or NUL (a reply header never splits the reply).
bool is_sendable_header(std::string_view name, std::string_view value);

}  // namespace qm::http
