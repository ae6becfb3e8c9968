#pragma once
// The window requests of a process that has windows: pushes land in the host's own request
// queue (surface_queue_service.h), which the UI thread reads, and hiding the history window
// marks it hidden in the host state and queues its hide.

#include <memory>

#include "core/host/host_handle.h"
#include "core/surface/surface_requests.h"

namespace qm {

class QueuedSurfaceRequests final : public SurfaceRequests {
public:
    // `host`: the host whose queue takes the requests; `services`: the services bundle that will
    // hold this object, kept weakly so that the bundle and this object do not own each other.
    QueuedSurfaceRequests(HostCore host, std::weak_ptr<const HostServices> services);

    // The request's flag asks for activation (ShowClipboard and ShowMain only).
    Expected<void, std::string> push_surface_request(HostState& state,
                                                     const SurfaceRequest& request) const override;
    Expected<void, std::string> push_surface_request_after(
        const HostCore& host, const SurfaceRequest& request,
        const std::function<std::optional<std::string>()>& first) const override;
    void discard_surface_requests(HostState& state, std::string_view surface) const override;
    void discard_history_surface_requests(HostState& state) const override;
    void discard_surface_activation_requests(HostState& state,
                                             std::string_view surface) const override;
    Expected<void, std::string> hide_history_window(HostState& state) const override;
    // The main window's shown flag, the history window's active flag, and as the main window's
    // request identity and counter its activation stamp and its surface generation (both
    // advance whenever its requests or showings go stale).
    bool surface_queue_empty(const HostState& state) const override;
    std::optional<ManagementWindowPickState> management_window_pick_state(
        const HostState& state) const override;

private:
    // The host with its services (while the bundle lives; else the unavailable ones).
    HostCore host() const;

    HostCore host_;
    std::weak_ptr<const HostServices> services_;
};

}  // namespace qm
