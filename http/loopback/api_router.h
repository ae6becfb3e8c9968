#pragma once
// The loopback API's route table and the middleware around it. Paths match exactly and
// case-sensitively, then the method (a GET route also answers HEAD); a known path asked with
// another method, and every unknown path, get the not-found reply. The middleware first refuses
// what is not the API's own clients: a Host that does not name this server on the loopback
// interface (DNS rebinding) and browser requests from pages of other origins (their forms,
// scripts, images and frames, whatever the method); then it answers preflight requests, turns the
// framework's plain-text 400/422 refusals into 500 {"error": text}, adds the JSON charset, and
// grants cross-origin access to the origins of the server's allowed-origin list only.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/window_state_files.h"
#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// The server's settings.
struct LoopbackApiOptions {
    // Browser origins granted cross-origin access; an Origin header must equal one exactly.
    std::vector<std::string> allowed_origins;
    // The listening port: the one port a request's Host may name.
    std::uint16_t port = 0;
    // How many host works may wait for or run on the blocking pool at once (serve_loopback_api
    // makes the router's limit of it).
    std::size_t max_pending_host_works = kMaxPendingHostWorks;
    // The windows' saved states the host-window route's commands change (a pin is remembered
    // there); the process's own store, else one of the server's own.
    std::shared_ptr<WindowStateStore> window_states = std::make_shared<WindowStateStore>();
};

// Whether a Host value names this server: "127.0.0.1", "localhost" or "[::1]" (any ASCII case),
// a colon and exactly `port`.
bool is_loopback_host(std::string_view host, std::uint16_t port);

// The refusal of a request that is not from the API's own clients, or none: 421 {"error"} when
// the Host header is missing, given twice or not a loopback host of this port; 403 {"error"}
// when a browser marks it as sent by a page of another origin (another port of the loopback
// included): an Origin header not in the allowed list ("null" included), a Sec-Fetch-Site other
// than "none" or "same-origin", or a Referer whose origin is not in the allowed list. Runs
// before anything else, on every route and method, GET and OPTIONS included.
std::optional<HttpResponse> refuse_foreign_request(const HttpRequest& request,
                                                   const LoopbackApiOptions& options);

// The API's own loopback origins: "http://127.0.0.1:<port>" and "http://localhost:<port>".
std::vector<std::string> default_allowed_origins(std::uint16_t port);

// The path of a request target without its query; "/" when it is empty.
std::string_view request_path(std::string_view target);

// 404 for an unknown path or a method the path does not take: an empty body without a
// Content-Type under "/api/menu/" (first ten characters in any ASCII case), otherwise
// {"error":"Not found"}.
HttpResponse not_found_reply(std::string_view path);

// A framework refusal in plain text: status 400 or 422 with a Content-Type that is missing, not
// header text, or does not begin with "application/json" (any ASCII case).
bool is_plain_rejection(const HttpResponse& reply);

// The refusal as 500 {"error": its body text} (lossily decoded, trimmed; "Invalid JSON." when
// that is empty or the body is over 64 KiB); the refusal's headers are not kept.
HttpResponse plain_rejection_to_json(const HttpResponse& reply);

// Exactly "application/json" becomes "application/json; charset=utf-8"; anything else stays.
void add_json_charset(HttpResponse& reply);

// For an Origin in the allowed list: sets Access-Control-Allow-Origin (the origin),
// -Allow-Methods, -Allow-Headers and -Allow-Private-Network, replacing earlier values.
void set_cors_headers(HttpResponse& reply, std::optional<std::string_view> origin,
                      std::span<const std::string> allowed_origins);

// One method and path of the table and its handler. A path segment written in braces ("{id}")
// captures one non-empty segment of the request's path under that name
// (HttpRequest::path_values, still percent-encoded; path_value decodes it).
struct ApiRoute {
    std::string method;
    std::string path;
    HttpHandler handler;
};

// The router without the middleware: the handler of the path and method, 405 (empty) for a
// known path with another method, and the not-found reply for every other path. Paths match
// case-sensitively and segment by segment (no prefixes, no trailing-slash folding); a literal
// route wins over a pattern, and patterns are tried in the order they were given.
HttpHandler route_table_handler(std::vector<ApiRoute> routes);

// Runs `next` inside the middleware: a foreign request is refused; OPTIONS answers 204 at once; 405
// becomes the not-found reply; plain refusals become JSON; then the JSON charset and the
// cross-origin headers.
boost::asio::awaitable<HttpResponse> api_middleware(HttpRequest request, const HttpHandler& next,
                                                    const LoopbackApiOptions& options);

// The routes of this build (RPC, event stream, health and diagnostics, process-filter presets,
// item and favorite images, quick-paste overlay requests) in the table's order, with the
// fallback, inside the middleware. Every handler keeps its own copy of `context`; its host-work
// limit counts for the whole router.
HttpHandler build_api_router(const RouteContext& context, LoopbackApiOptions options);

// Puts a handler of its own in the place of one route's handler, given the route's method and
// path; called once for every route of the table as the router is built.
using RouteWrapper =
    std::function<HttpHandler(const std::string& method, const std::string& path, HttpHandler)>;

// The same router with each route's handler passed through `wrap` (an empty one keeps them), so
// that a caller can see which routes the table holds and which of them a request reached.
HttpHandler build_api_router(const RouteContext& context, LoopbackApiOptions options,
                             const RouteWrapper& wrap);

}  // namespace qm::http
