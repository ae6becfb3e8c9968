#include "core/launcher/cloud/cloud_sync_progress.h"

#include <algorithm>

namespace qm {

Json cloud_sync_progress_json(const CloudSyncProgress& progress,
                              std::chrono::steady_clock::time_point now) {
    std::int64_t elapsed_ms = 0;
    if (progress.started) {
        elapsed_ms = std::max<std::int64_t>(
            0, std::chrono::floor<std::chrono::milliseconds>(now - *progress.started).count());
    }
    Json reply = Json::object();
    reply["active"] = progress.active;
    reply["operation"] = progress.operation;
    reply["phase"] = progress.phase;
    reply["message"] = progress.message;
    reply["current"] = progress.current;
    reply["total"] = progress.total;
    reply["elapsedMs"] = elapsed_ms;
    return reply;
}

}  // namespace qm
