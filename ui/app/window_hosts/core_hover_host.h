#pragma once
// The hover previews' hosts in the process: the details their delay tasks read are the host's
// own operations of clip.items.detail.get and favor.item.get, and the native popup's pictures
// and links are the item image service's checked paths and the shell's open-link request, so
// the previews show and open the same as before.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/hover/hover_host.h"
#include "ui/native_popup/hover_popup_host.h"

namespace qm {

// What the hover previews ask of `host`; built once by their start.
std::shared_ptr<const HoverHost> core_hover_host(HostCore host);

// What the native hover popup asks of `host`; built once by the popup service's start.
std::shared_ptr<const HoverPopupHost> core_hover_popup_host(HostCore host);

}  // namespace qm
