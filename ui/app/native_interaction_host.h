#pragma once
// What the live windows attach their native interactions with: the host, the service's async
// runtime (its blocking pool runs the drop imports; once the service shut it down, "Native
// runtime has stopped.") and the row previews' registry with its owner windows (none when the
// previews did not start; after the shut-down began, "Native hover requires a running desktop
// host.").

#include "ui/app/hover_previews.h"
#include "ui/app/native_host_service.h"
#include "ui/drag_drop/native_interactions.h"

namespace qm {

NativeInteractionHost live_native_interaction_host(const NativeHostHandle& service,
                                                   const LiveHoverPreviews& previews);

}  // namespace qm
