#include "core/surface/service/queued_surface_requests.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/surface/service/surface_queue_service.h"

namespace qm {

QueuedSurfaceRequests::QueuedSurfaceRequests(HostCore host,
                                             std::weak_ptr<const HostServices> services)
    : host_(std::move(host)), services_(std::move(services)) {
    host_.services.reset();
}

HostCore QueuedSurfaceRequests::host() const {
    return host_with_services(host_, services_);
}

Expected<void, std::string> QueuedSurfaceRequests::push_surface_request(
    HostState& state, const SurfaceRequest& request) const {
    qm::push_surface_request(host(), state, request, request.flag);
    return {};
}

Expected<void, std::string> QueuedSurfaceRequests::push_surface_request_after(
    const HostCore& host, const SurfaceRequest& request,
    const std::function<std::optional<std::string>()>& first) const {
    if (std::optional<std::string> error = first()) {
        return std::unexpected(std::move(*error));
    }
    const auto state = host.state->lock();
    qm::push_surface_request(this->host(), *state, request, request.flag);
    return {};
}

void QueuedSurfaceRequests::discard_surface_requests(HostState& state,
                                                     std::string_view surface) const {
    qm::discard_surface_requests(host(), state, surface);
}

void QueuedSurfaceRequests::discard_history_surface_requests(HostState& state) const {
    qm::discard_history_surface_requests(host(), state);
}

void QueuedSurfaceRequests::discard_surface_activation_requests(HostState& state,
                                                                std::string_view surface) const {
    qm::discard_surface_activation_requests(host(), state, surface);
}

Expected<void, std::string> QueuedSurfaceRequests::hide_history_window(HostState& state) const {
    hide_history_window_state(host(), state);
    return {};
}

bool QueuedSurfaceRequests::surface_queue_empty(const HostState& state) const {
    return state.surface_bookkeeping.surface_queue.empty();
}

std::optional<ManagementWindowPickState> QueuedSurfaceRequests::management_window_pick_state(
    const HostState& state) const {
    const SurfaceBookkeeping& book = state.surface_bookkeeping;
    return ManagementWindowPickState{
        .management_window_shown = state.input_routing.management_window_visible,
        .history_window_active = state.history_window_active,
        .surface_request_id = activation_stamp(book, ActivationSurface::Main),
        .surface_counter = book.management_window_gen,
    };
}

}  // namespace qm
