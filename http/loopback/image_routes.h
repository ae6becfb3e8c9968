#pragma once
// The image routes: the raw bytes of an image file with the MIME type of its extension, never
// JSON. For history items and favorites the id only selects a record; the file is the one the
// record names, and only when it lies inside the data root's image folders (the item image
// loaders decide). A local image is any file the local image rule accepts; the window
// background is the picture the windows show. Every refusal is 404 with an empty body. HEAD
// answers the same headers with the length of the file and no body. The local image and the
// window background honour a byte range, so a media element can fetch them in parts.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// 200 with Content-Type = `mime_type`; for GET the body is `bytes`, for HEAD the body is empty
// and Content-Length names the byte count. No range, cache or validator headers.
HttpResponse build_image_reply(std::string_view method, std::string_view mime_type,
                               std::string bytes);

// The reply to a request for `bytes` that honours the first range of a Range header value
// (`range`, none without the header). A value that is not plain header text, or that, trimmed,
// does not begin with "bytes=", is ignored: 200 with Content-Type, Accept-Ranges "bytes" and
// Content-Length. Only the range before the first "," counts: "a-b", "a-" or "a" (from a to the
// end) and "-n" (the last n bytes), numbers written as unsigned 64-bit decimals with an optional
// "+". A satisfiable range answers 206 with Content-Type, Accept-Ranges, Content-Range
// "bytes a-b/total" and Content-Length, its slice as the body (the end is cut to the last
// byte); any other is 416 with Accept-Ranges and Content-Range "bytes */total" and no body.
// HEAD answers the same status and headers without a body. No cache or validator headers.
HttpResponse build_ranged_image_reply(std::string_view method, std::string_view mime_type,
                                      std::string_view bytes,
                                      std::optional<std::string_view> range);

// GET and HEAD /api/clip/items/{id}/image.
boost::asio::awaitable<HttpResponse> item_image_reply(RouteContext context, HttpRequest request);
// GET and HEAD /api/clip/favorites/{id}/image.
boost::asio::awaitable<HttpResponse> favorite_image_reply(RouteContext context,
                                                          HttpRequest request);

// GET and HEAD /api/clip/local-image?path=...: the local image file the required query field
// names (load_local_image_bytes), read anew for every request and answered by the ranged reply.
boost::asio::awaitable<HttpResponse> local_image_reply(RouteContext context, HttpRequest request);

// GET /api/clip/ui/window-background-image: the windows' background picture
// (read_window_background_image), read anew for every request and answered by the ranged reply;
// 404 when none is set, its file cannot be read or it is larger than kMaxBackgroundImageBytes.
boost::asio::awaitable<HttpResponse> window_background_image_reply(RouteContext context,
                                                                   HttpRequest request);

}  // namespace qm::http
