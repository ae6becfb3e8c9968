#pragma once
// The process-filter preset routes: read the shared presets (GET), save an edited set (POST)
// and import an older front end's presets (POST .../import). The host operations judge the
// body's shape; their error texts answer 400 {"error"} unchanged. The two writes publish the
// host events they queued before replying, whether they succeeded or not.

#include <boost/asio/awaitable.hpp>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// GET /api/clip/process-filter-presets.
boost::asio::awaitable<HttpResponse> get_presets_reply(RouteContext context, HttpRequest request);
// POST /api/clip/process-filter-presets (JSON body).
boost::asio::awaitable<HttpResponse> save_presets_reply(RouteContext context, HttpRequest request);
// POST /api/clip/process-filter-presets/import (JSON body).
boost::asio::awaitable<HttpResponse> import_presets_reply(RouteContext context,
                                                          HttpRequest request);

}  // namespace qm::http
