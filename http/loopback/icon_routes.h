#pragma once
// The icon routes: GET /api/clip/file-icon answers the PNG of a file, folder, type or process
// icon (query fields "path", "proc" and the icon text; core/shell/icons/service/process_icons.h),
// GET /api/icons/fa-vector the drawing of a vector icon name as JSON (the name in its one query
// field; core/shell/icons/vector_icons.h). Successful replies may be cached by the client for a
// day.

#include <boost/asio/awaitable.hpp>

#include <string_view>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// The Cache-Control of a successful icon reply.
inline constexpr std::string_view kIconCacheControl = "private, max-age=86400";

// 200 image/png with the icon; 400 {"error"} for a request that names nothing or an icon text that
// is no shell or file icon; 404 with an empty body for every other failure. Runs on the blocking
// pool: drawing an icon reads files.
boost::asio::awaitable<HttpResponse> file_icon_reply(RouteContext context, HttpRequest request);

// 200 {"path", "width", "height", "fill", "icon", "style"}; 400 {"error": "Missing spec"} for a
// missing or blank name; 404 with an empty body for a name that does not parse or names no
// icon. Runs on the blocking pool: the first drawing reads the icon font.
boost::asio::awaitable<HttpResponse> fa_vector_reply(RouteContext context, HttpRequest request);

}  // namespace qm::http
