#pragma once
// The LAN listener task of the native host service: the listener with the request layer on its
// connections and UDP discovery beside each run, bound to the bind address of this process. It
// runs until the listener meets a failure it does not recover from, which it logs as "Native
// host configured LAN listener stopped" with the failure's text, and is not started again.

#include "core/lan/context/lan_context.h"
#include "core/runtime/async_runtime.h"
#include "http/lan/listener/lan_listener.h"

namespace qm {

// The listener's options in this process: lan_listener_bind_address, the request layer
// (serve_lan_connection) with each run's phone-sync endpoints (start_mobile_sync_endpoints) and
// UDP discovery (run_lan_discovery), all on `runtime`.
http::LanListenerOptions process_lan_listener_options(runtime::AsyncRuntime& runtime);

// Spawns the task on `runtime` (which outlives it) over the LAN context `lan`.
runtime::TaskHandle spawn_lan_listener_task(runtime::AsyncRuntime& runtime, const LanContext& lan);

}  // namespace qm
