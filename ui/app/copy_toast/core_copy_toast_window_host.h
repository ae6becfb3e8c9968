#pragma once
// The copy toast window's typed interface over the host: the host's copy-toast service, its
// keyboard routing, its desktop and its item images.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/copy_toast/copy_toast_window_host.h"

namespace qm {

// The interface over `host` (its copy-toast service as installed at the time of each call).
std::shared_ptr<const CopyToastWindowHost> make_core_copy_toast_window_host(HostCore host);

}  // namespace qm
