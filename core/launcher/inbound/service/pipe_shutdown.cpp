#include "core/launcher/inbound/service/pipe_shutdown.h"

#include <spdlog/spdlog.h>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/surface/surface_queue.h"
#include "core/surface/surface_requests.h"

namespace qm {

void shutdown_from_pipe_request(const HostCore& host) {
    host.services->lifecycle->save_final_window_state(host);
    emit_host_event(*host.state, "hostShutdown", Json{{"source", "verb-rpc"}});
    Expected<void, std::string> queued;
    {
        auto state = host.state->lock();
        queued = host.services->surfaces->push_surface_request(
            *state, {.kind = kind_byte(SurfaceRequestKind::QuitUi), .name = "The quit request"});
    }
    if (!queued && host.log) {
        host.log->warn("Launcher shutdown request: {}", queued.error());
    }
}

}  // namespace qm
