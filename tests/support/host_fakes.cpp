/*
 * Ends a scripted push early when `first` reports an error, so the hook sees only requests whose
 * preliminary step passed.
 */
#include "tests/support/host_fakes.h"

#include "core/host/host_core.h"

namespace qm::test {

Expected<void, std::string> FakeSurfaceRequests::push_surface_request_after(
    const HostCore& host, const SurfaceRequest& request,
    const std::function<std::optional<std::string>()>& first) const {
    if (!on_push_surface_request) {
        return unavailable_.push_surface_request_after(host, request, first);
    }
    if (std::optional<std::string> error = first()) {
        return std::unexpected(std::move(*error));
    }
    // The guard lasts through the return, so the hook runs locked.
    auto state = host.state->lock();
    return push_surface_request(*state, request);
}

}  // namespace qm::test
