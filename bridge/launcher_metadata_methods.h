#pragma once
// The launcher lookups the router serves for the favorites and the panels.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct LauncherLinkContext;

// The metadata of several launcher actions: sends "ulvoran.getActionMetadataBatch" with
// {"Items": the array under "actionIds", else under "ids", else []} to the connected launcher
// (2 s), and answers its result with every object key's first letter lower-cased when that is
// an array. No launcher, a failed or late call or another result answer []; never fails.
OperationResult<Json> get_action_metadata_batch(const LauncherLinkContext& link,
                                                const Json& params);

}  // namespace qm
