#pragma once
// The collect draft routes of the new-favorite page: read a draft with its folder choices (GET),
// drop it (DELETE) and store it in a folder (POST .../commit). A read that fails for any reason
// answers 404 without a body; a drop always answers 204. A commit answers 204 after it has sent
// a "favoritesChanged" change event with the time, 404 for a draft that is gone, 400 {"error"}
// for any other refusal and 500 {"error"} for a body that is not JSON.

#include <boost/asio/awaitable.hpp>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// GET /api/clip/collect/drafts/{draftId}.
boost::asio::awaitable<HttpResponse> get_collect_draft_reply(RouteContext context,
                                                             HttpRequest request);
// DELETE /api/clip/collect/drafts/{draftId}.
boost::asio::awaitable<HttpResponse> discard_collect_draft_reply(RouteContext context,
                                                                 HttpRequest request);
// POST /api/clip/collect/drafts/{draftId}/commit (optional JSON body).
boost::asio::awaitable<HttpResponse> commit_collect_draft_reply(RouteContext context,
                                                                HttpRequest request);

}  // namespace qm::http
