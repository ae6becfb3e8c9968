#pragma once
// The quick-paste window's host in the process: each typed operation is the host's own
// operation the window called before it had a host of its own (the quick-paste state reader,
// the overlay's request handler and row actions, the item detail and image, the toast, the
// user's overlay theme and the overlay window's native steps), so the replies stay the same.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/quick_paste/quick_paste_host.h"

namespace qm {

// What the quick-paste window asks of `host`; built once by the composition.
std::shared_ptr<const QuickPasteHost> core_quick_paste_host(HostCore host);

}  // namespace qm
