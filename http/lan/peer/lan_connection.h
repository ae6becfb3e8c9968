#pragma once
// One LAN connection after its TLS handshake: requests one after another on the decrypted
// stream while both sides keep it alive, each read within the request deadline (30 s), phone
// sync on the connection's task, every other request on the blocking pool through
// route_lan_peer_request, and the reply written with the port's fixed head. A refusal is answered
// and closes the connection; a deadline, the end of the stream or a failed read or write ends
// it without a word.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/lan/context/lan_context.h"
#include "core/runtime/async_runtime.h"
#include "http/lan/listener/lan_tls.h"
#include "http/lan/wire/lan_byte_stream.h"
#include "http/lan/wire/lan_http_message.h"
#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

// The peer handler the connection calls on the blocking pool (route_lan_peer_request unless told).
using LanPeerHandler =
    std::function<LanHttpResponse(const LanContext& lan, const LanHttpRequest& request,
                                  std::optional<std::string_view> remote_address)>;

struct LanConnectionOptions {
    std::chrono::steady_clock::duration request_deadline = std::chrono::seconds(30);
    // The deadline of each request while the connection has not carried an authenticated one.
    std::chrono::steady_clock::duration unauthenticated_deadline = std::chrono::seconds(10);
    LanPeerHandler peer_handler;  // empty: route_lan_peer_request
    // The listener's record of the connection, told of its first authenticated request. None:
    // the connection counts as authenticated from the start.
    std::shared_ptr<LanConnectionStanding> standing;
};

// Serves the connection until it ends; never throws for the connection's own failures. Not a
// coroutine itself: it moves its arguments into the connection's coroutine, so callers may pass
// temporaries (GCC 12 destroys a coroutine argument made from a temporary twice). The
// stream and the runtime outlive the call; `sync` (never null) answers the phone-sync requests.
boost::asio::awaitable<void> serve_lan_connection(LanByteStream& stream, LanContext lan,
                                                  std::optional<std::string> remote_address,
                                                  std::shared_ptr<LanSyncEndpoints> sync,
                                                  runtime::AsyncRuntime& runtime,
                                                  LanConnectionOptions options = {});

// The request layer as the LAN listener's connection server: every connection's TLS stream is
// served by serve_lan_connection on `runtime` (which outlives the listener), phone sync through
// `sync` (never null).
LanConnectionServer lan_request_layer(runtime::AsyncRuntime& runtime,
                                      std::shared_ptr<LanSyncEndpoints> sync);

// Writes one reply: the head, the body, then the flush.
boost::asio::awaitable<boost::system::error_code> write_lan_response(
    LanByteStream& stream, const LanHttpResponse& response, bool keep_alive);

}  // namespace qm::http
