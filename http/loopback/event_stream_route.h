#pragma once
// GET /api/events: one server-sent-events stream per client. It subscribes to the host-event
// channel when the request arrives (so it sees only later events), sends the "connected" frame
// first, then one "data:" frame per event text, and a "ping" frame after every quiet
// keep-alive period. A client that fell behind skips the events it lost without a frame; the
// stream ends when the channel closes.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string_view>

#include "core/runtime/service/host_event_bridge.h"
#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// A quiet stream sends a keep-alive frame after this long without a frame.
inline constexpr std::chrono::seconds kEventStreamKeepAlive{25};

inline constexpr std::string_view kConnectedFrame = "event: connected\n\n";
inline constexpr std::string_view kKeepAliveFrame = "event: ping\n\n";

// The frame of one event text: "data: " + text + "\n\n", one data line per line of the text.
std::string event_data_frame(std::string_view text);

// The streamed reply over an already subscribed receiver (200, text/event-stream, no-cache).
HttpResponse event_stream_reply(runtime::EventTextReceiver receiver,
                                std::chrono::steady_clock::duration keep_alive);

// The handler of GET /api/events.
boost::asio::awaitable<HttpResponse> stream_host_events(RouteContext context, HttpRequest request);

}  // namespace qm::http
