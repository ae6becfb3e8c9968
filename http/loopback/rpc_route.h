#pragma once
// POST /api/rpc: one method-router request per HTTP request. The body is handed to the router as
// text (any Content-Type), the call runs on the blocking pool, the events it queued are
// published before the reply, and every dispatched request answers 200 with the router's
// envelope, also when "ok" is false.

#include <boost/asio/awaitable.hpp>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// The handler of POST /api/rpc.
boost::asio::awaitable<HttpResponse> handle_rpc_request(RouteContext context, HttpRequest request);

}  // namespace qm::http
