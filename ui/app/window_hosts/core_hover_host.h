#pragma once
// The hover previews' host in the process: the details their delay tasks read are the host's
// own operations of clip.items.detail.get and favor.item.get, so the previews show the same
// texts as before.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/hover/hover_host.h"

namespace qm {

// What the hover previews ask of `host`; built once by their start.
std::shared_ptr<const HoverHost> core_hover_host(HostCore host);

}  // namespace qm
