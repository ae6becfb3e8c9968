/*
 * Gives a process without a window layer its answers to the SurfaceRequests calls: requests and
 * hiding fail with a message naming the operation, discards do nothing, the queue counts as empty
 * and there is no pick state. No call reads or changes the host state it is given.
 */
#include "core/surface/surface_requests.h"

#include "core/config/ui_language/unavailable.h"
#include "core/util/expected.h"

namespace qm {

SurfaceRequests::~SurfaceRequests() = default;

Expected<void, std::string> UnavailableSurfaceRequests::push_surface_request(
    HostState&, const SurfaceRequest& request) const {
    return std::unexpected(operation_unavailable_message(request.name));
}

Expected<void, std::string> UnavailableSurfaceRequests::push_surface_request_after(
    const HostCore&, const SurfaceRequest& request,
    const std::function<std::optional<std::string>()>&) const {
    // `first` is not run, so its side effects do not happen for a request that goes nowhere.
    return std::unexpected(operation_unavailable_message(request.name));
}

void UnavailableSurfaceRequests::discard_surface_requests(HostState&, std::string_view) const {}

void UnavailableSurfaceRequests::discard_history_surface_requests(HostState&) const {}

void UnavailableSurfaceRequests::discard_surface_activation_requests(HostState&,
                                                                     std::string_view) const {}

Expected<void, std::string> UnavailableSurfaceRequests::hide_history_window(HostState&) const {
    // No request is passed in here, so the operation name is fixed.
    return std::unexpected(operation_unavailable_message("hide_clip_window"));
}

bool UnavailableSurfaceRequests::surface_queue_empty(const HostState&) const {
    return true;
}

std::optional<ManagementWindowPickState> UnavailableSurfaceRequests::management_window_pick_state(
    const HostState&) const {
    return std::nullopt;
}

}  // namespace qm
