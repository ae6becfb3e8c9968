#pragma once
// The image routes of history items and favorites: the raw bytes of the item's own stored image
// file with the MIME type of its extension, never JSON. The id only selects a record; the file is
// the one the record names, and only when it lies inside the data root's image folders (the item
// image loaders decide). Every refusal is 404 with an empty body. HEAD answers the same headers
// with the length of the file and no body.

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// 200 with Content-Type = `mime_type`; for GET the body is `bytes`, for HEAD the body is empty
// and Content-Length names the byte count. No range, cache or validator headers.
HttpResponse build_image_reply(std::string_view method, std::string_view mime_type,
                               std::string bytes);

// GET and HEAD /api/clip/items/{id}/image.
boost::asio::awaitable<HttpResponse> item_image_reply(RouteContext context, HttpRequest request);
// GET and HEAD /api/clip/favorites/{id}/image.
boost::asio::awaitable<HttpResponse> favorite_image_reply(RouteContext context,
                                                          HttpRequest request);

}  // namespace qm::http
