#pragma once
// UDP discovery on the LAN port number: every period this device's announce (or the query a
// discovery request asked for) goes to the multicast group 239.255.77.77 and to the limited
// broadcast address, and every query received is answered with one announce straight to its
// sender. The period also drives the peer housekeeping and the presence check of the paired
// devices. An isolated instance, bound to 127.0.0.1, sends nothing periodic and sets no
// broadcast or multicast option, but still answers queries. Host work runs on the blocking pool,
// one job at a time; datagrams that arrive meanwhile wait in the socket's queue.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "http/lan/listener/lan_listener.h"

namespace qm::http {

inline constexpr std::string_view kLanDiscoveryGroup = "239.255.77.77";
inline constexpr std::chrono::seconds kLanDiscoveryPeriod{10};
inline constexpr std::size_t kLanDiscoveryBufferBytes = 4096;
inline constexpr std::string_view kLanDiscoveryQuerySentLog = "LAN discovery query sent on ";

// Whether discovery on this address runs in loopback mode (first octet 127).
bool is_loopback_discovery_address(const boost::asio::ip::address_v4& address);

// The discovery task: binds a UDP socket to (address, port) and runs until it fails, returning
// that failure: of kind system for the socket (binding, the broadcast option, a receive), of
// kind other when a blocking job failed. Its first period starts at once; `period` is 10 s
// outside tests. Cancelling the task closes the socket (the cancellation surfaces as
// operation_aborted).
boost::asio::awaitable<LanIoError> run_lan_discovery(
    runtime::AsyncRuntime& runtime, LanContext lan, boost::asio::ip::address_v4 address,
    std::uint16_t port,
    std::chrono::steady_clock::duration period = kLanDiscoveryPeriod);

// The discovery of the listener's runs (LanListenerOptions::run_discovery): run_lan_discovery on
// `runtime`, which must outlive the listener.
LanDiscoveryRunner lan_discovery_runner(
    runtime::AsyncRuntime& runtime,
    std::chrono::steady_clock::duration period = kLanDiscoveryPeriod);

}  // namespace qm::http
