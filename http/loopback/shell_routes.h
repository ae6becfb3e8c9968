#pragma once
// The small read-only routes a client asks before it offers an action on a path: whether the
// path exists on this computer, and whether a screen-pin tool runs. Neither changes host data nor
// publishes events.

#include <boost/asio/awaitable.hpp>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// GET /api/clip/path-existence?path=...: 200 {"ok", "exists"} (get_path_existence); an empty
// path is 200 {"ok": false, "exists": false, "error": "path is required."}; a missing or
// repeated path is the query refusal.
boost::asio::awaitable<HttpResponse> path_existence_reply(RouteContext context,
                                                          HttpRequest request);

// GET /api/clip/pin-overlay/status: 200 {"snipasteAvailable", "pixPinAvailable"}.
boost::asio::awaitable<HttpResponse> pin_overlay_status_reply(RouteContext context,
                                                              HttpRequest request);

}  // namespace qm::http
