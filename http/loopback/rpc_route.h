#pragma once
// POST /api/rpc: one method-router request per HTTP request. The body is handed to the router as
// text (any Content-Type), the call runs on the blocking pool, the events it queued are
// published before the reply, and every dispatched request answers 200 with the router's
// envelope, also when "ok" is false. A request that finds the host-work limit reached is not
// dispatched: 503 with the envelope's error form and the code BUSY. The methods that wait on a
// LAN peer count against a small limit of their own instead (RouteContext::peer_work_limit).

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// The "id" and "method" of a request body as far as a quick look finds them (the object's
// top-level members, or the first two elements of the array form, when they are strings);
// empty when not found. The router still reads the body in full.
struct RpcRequestHead {
    std::string id;
    std::string method;
};
RpcRequestHead peek_rpc_request_head(std::string_view body);

// Whether the method only reads, so that a call whose client has gone before its turn may be
// left undone; false for every method that changes host data and for unknown names.
bool is_read_only_rpc_method(std::string_view method);

// Whether the method waits on another device of the LAN (pairing, discovery), so that it counts
// against the peer-work limit instead of the host-work limit.
bool is_peer_waiting_rpc_method(std::string_view method);

// 503 {"id", "ok": false, "error": {"code": "BUSY", "message"}}.
HttpResponse rpc_busy_reply(std::string id);

// The handler of POST /api/rpc.
boost::asio::awaitable<HttpResponse> handle_rpc_request(RouteContext context, HttpRequest request);

}  // namespace qm::http
