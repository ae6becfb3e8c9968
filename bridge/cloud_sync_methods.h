#pragma once
// The router's cloud-sync methods beside the log (core/host/service/cloud_sync.h) and the
// status (core/launcher/cloud/service/launcher_cloud_state.h): the progress record, and the
// three withdrawn actions. All of them ignore their params.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// favor.cloudSync.progress.get: the host's cloud-sync progress record as
// {"active", "operation", "phase", "message", "current", "total", "elapsedMs"}, copied in one
// HostState lock hold. Never fails.
Json get_cloud_sync_progress(const HostCore& host);

// favor.cloudSync.run, favor.cloudSync.cleanup and favor.cloudSync.purge: always fail with
// "云同步功能暂时下架。" (in every UI language); nothing is read or changed.
OperationResult<Json> refuse_cloud_sync_action(const HostCore& host);

}  // namespace qm
