#pragma once
// The LAN listener: keeps this device's TLS port open for paired PCs and phones while LAN
// sharing is on. One task for the life of the process; it reads the LAN settings at its start
// and at every change the settings' signal tells it of (LanState::settings_changed), and binds,
// moves or drops the port on its own. Each pass
// from binding a port to the end of serving it is a run with its own socket, TLS
// configuration and connections, bounded so that strangers cannot hold the port (see
// LanConnectionBounds); UDP discovery runs beside it on the same port number, and a failure of
// either ends the run, is recorded for the port and is retried 2 s later. The host's locks are
// taken only in jobs of the blocking pool.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/lan/context/lan_context.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "http/lan/listener/lan_tls.h"

namespace qm::http {

// UDP discovery of one run, on the bind address and the run's port number: returns only with
// its failure, or ends when the run cancels it.
using LanDiscoveryRunner = std::function<boost::asio::awaitable<LanIoError>(
    LanContext lan, boost::asio::ip::address_v4 bind_address, std::uint16_t port)>;

// Discovery not built into this program: logs that once per run (debug) and waits until the
// run ends; it never fails the run.
LanDiscoveryRunner unavailable_lan_discovery();

// What serves the connections of one run, made as the run starts serving, on the blocking pool
// (the phone-sync endpoints over the run's own event feed, for one): the run and each of its
// connections hold it, so that what it holds goes with the run's last connection.
using LanRunServerFactory = std::function<LanConnectionServer(const LanContext& lan)>;

// How many connections a run keeps: those that have carried an authenticated request, and
// those that have not, in all and per remote address.
struct LanConnectionBounds {
    std::size_t authenticated = 64;
    std::size_t unauthenticated = 256;
    std::size_t per_source = 16;
};

struct LanListenerOptions {
    // 127.0.0.1 for an isolated instance, else 0.0.0.0 (lan_listener_bind_address).
    boost::asio::ip::address_v4 bind_address;
    LanConnectionServer serve_connection = unavailable_lan_connection_server();
    // When set, every run serves its connections with what this makes for it instead.
    LanRunServerFactory start_run;
    LanDiscoveryRunner run_discovery = unavailable_lan_discovery();
    std::chrono::steady_clock::duration failure_pause = std::chrono::seconds(2);
    std::chrono::steady_clock::duration handshake_limit = kLanHandshakeLimit;
    LanConnectionBounds bounds;
};

// Options with the product's values and the bind address of this process.
LanListenerOptions default_lan_listener_options();

// The service: runs until a blocking job of its own fails (the settings read, or recording a
// failure), and then returns that failure; the caller logs it. Run it as a task of `runtime`,
// which also runs its blocking jobs and must outlive it.
boost::asio::awaitable<LanIoError> run_lan_listener(LanContext lan, runtime::AsyncRuntime& runtime,
                                                    LanListenerOptions options);

// "局域网监听失败（端口 P）：" / "LAN listener failed (port P): " followed by the failure's text
// (a port in use or not permitted in the user's words): what is stored for the port.
std::string lan_listener_status_text(std::uint16_t port, std::string_view error);

}  // namespace qm::http
