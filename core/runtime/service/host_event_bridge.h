#pragma once
// From host events to their readers. Host operations queue HostEvents in the host state;
// publish_host_events drains that queue and writes each event once, as compact JSON text
// {"type":"event","eventName":…,"data":…}, on the event text channel. Its readers: the event
// bridge, which forwards each text to the UI event channel (and, after a loss, one
// "nativeRefreshRequired" instead), and every client of the loopback API's event stream.
// Both channels hold 256 entries.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/runtime/broadcast_channel.h"
#include "core/util/json.h"

namespace qm::runtime {

inline constexpr std::size_t kEventChannelCapacity = 256;

using EventTextSender = BroadcastSender<std::string>;
using EventTextReceiver = BroadcastReceiver<std::string>;

// One event for the UI thread.
struct UiEvent {
    std::string name;
    Json data;
    bool operator==(const UiEvent&) const = default;
};
using UiEventSender = BroadcastSender<UiEvent>;
using UiEventReceiver = BroadcastReceiver<UiEvent>;

// What the loopback server's handlers, the tick task and the LAN listener work on: a host
// handle and a sender of the event text channel. Copies share both.
struct ApiServerState {
    HostCore host;
    EventTextSender events;
};

// The two channels, each without a receiver of its own (receivers subscribe later).
EventTextSender create_host_event_channel();
UiEventSender create_ui_event_channel();

// The event text: compact JSON with exactly "type", "eventName" and "data", in this order.
std::string write_event_text(std::string_view type, std::string_view event_name,
                             const Json& payload);

// Writes one event text and sends it; with no receiver it is dropped.
void broadcast_host_event(const EventTextSender& sender, std::string_view type,
                          std::string_view event_name, const Json& payload);

// Drains the host's event queue (HostState lock held only for the drain) and sends each event,
// in queue order, as an event text. Concurrent calls take turns from drain to last send, so
// their batches leave in queue order too.
void publish_host_events(const ApiServerState& state);

// The event bridge task: forwards every event text that is a JSON object with a string
// "eventName" as a UiEvent (data: the "data" member, null when absent), reports a loss as
// "nativeRefreshRequired" {"lagged": n}, and ends when the event text channel closes.
boost::asio::awaitable<void> run_event_bridge(EventTextReceiver receiver, UiEventSender ui_sender);

}  // namespace qm::runtime
