#pragma once
// The quick-paste overlay's route: the JSON body is handed whole to the overlay request handler,
// whose answer is the reply (always 200: a refused request says so inside with "ok" false and a
// "reason"). The host events the request queued go out before the reply.

#include <boost/asio/awaitable.hpp>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// POST /api/clip/quick-paste (JSON body).
boost::asio::awaitable<HttpResponse> quick_paste_reply(RouteContext context, HttpRequest request);

}  // namespace qm::http
