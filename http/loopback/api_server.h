#pragma once
// The loopback HTTP API server task: serves the route table (POST /api/rpc, GET /api/events,
// the health routes, the process-filter preset routes; every other path answers the not-found
// reply) on the listening socket that the process start-up bound to 127.0.0.1, until serving
// ends. A failure of the server itself is reported once on the UI event channel as
// "nativeServiceError" {"service": "http", "error": text}.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <string_view>

#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "http/loopback/api_router.h"

namespace qm::http {

// Serves until the acceptor closes or the task is cancelled. `listener` is bound and
// listening; `runtime` runs the routes' blocking work; `window_states` (when given) is the
// process's store of the windows' saved states.
boost::asio::awaitable<void> serve_loopback_api(
    boost::asio::ip::tcp::acceptor listener, runtime::ApiServerState state,
    runtime::UiEventSender ui_events, runtime::AsyncRuntime& runtime,
    std::shared_ptr<WindowStateStore> window_states = nullptr);

// The same with the server's settings; the overload above uses default_allowed_origins of the
// listening port. A port of 0 in the options is the listening port.
boost::asio::awaitable<void> serve_loopback_api(boost::asio::ip::tcp::acceptor listener,
                                                runtime::ApiServerState state,
                                                runtime::UiEventSender ui_events,
                                                runtime::AsyncRuntime& runtime,
                                                LoopbackApiOptions options);

// The isolated-instance marker that lan_listener_bind_address reads.
inline constexpr std::string_view kIsolatedInstanceVariable = "STOWLARK_ISOLATED_INSTANCE";

// 127.0.0.1 when the isolated-instance variable is exactly "1", else 0.0.0.0.
boost::asio::ip::address_v4 lan_listener_bind_address();

// The IP part of a socket address: dotted decimal for IPv4 and IPv4-mapped IPv6, RFC 5952
// text for other IPv6; never the port, flow label or scope.
std::string socket_ip_text(const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace qm::http
