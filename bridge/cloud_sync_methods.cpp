/*
 * Reports the shared progress record as JSON and turns down cloud-sync actions with one fixed
 * notice.
 */
#include "bridge/cloud_sync_methods.h"

#include <chrono>
#include <string>

#include "core/host/host_core.h"
#include "core/host/service/cloud_sync.h"
#include "core/launcher/cloud/cloud_sync_progress.h"

namespace qm {

Json get_cloud_sync_progress(const HostCore& host) {
    auto state = host.state->lock();
    // Steady time is passed in, so adjusting the system clock does not distort the elapsed value.
    return cloud_sync_progress_json(state->cloud_sync_progress, std::chrono::steady_clock::now());
}

OperationResult<Json> refuse_cloud_sync_action(const HostCore& /*host*/) {
    return std::unexpected(OperationError::not_supported(std::string(kCloudSyncWithdrawnNotice)));
}

}  // namespace qm
