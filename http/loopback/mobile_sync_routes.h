#pragma once
// The phone-sync routes of the loopback API: the status with the paired phones (GET), the
// switches (POST, JSON body), the invitation a phone pairs from (GET .../invitation, which only
// reads: it refuses while phone sync is off instead of switching it on) and
// forgetting a phone (DELETE .../clients/{deviceId}). Each runs the host operation of its
// mobileSync.* method on the blocking pool; failures answer 400 {"error"}. The two changes
// publish the host events they queued before replying, whether they succeeded or not.

#include <boost/asio/awaitable.hpp>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// GET /api/clip/mobile-sync.
boost::asio::awaitable<HttpResponse> mobile_sync_status_reply(RouteContext context,
                                                              HttpRequest request);
// POST /api/clip/mobile-sync (JSON body).
boost::asio::awaitable<HttpResponse> update_mobile_sync_reply(RouteContext context,
                                                              HttpRequest request);
// GET /api/clip/mobile-sync/invitation.
boost::asio::awaitable<HttpResponse> mobile_sync_invitation_reply(RouteContext context,
                                                                  HttpRequest request);
// DELETE /api/clip/mobile-sync/clients/{deviceId}.
boost::asio::awaitable<HttpResponse> forget_mobile_sync_client_reply(RouteContext context,
                                                                     HttpRequest request);

}  // namespace qm::http
