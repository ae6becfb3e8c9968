#pragma once
// The super menu's window on the host in the process: each typed call makes the core call the
// window made on the host itself (the menu's calls over the host, the session check, the
// window requests, the history items' operations), so the window's replies stay the same.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/super_menu/super_menu_window_host.h"

namespace qm {

// The host as the super menu's window asks it; built once by the composition (and by the
// window's tests over their host).
std::shared_ptr<const SuperMenuWindowHost> core_super_menu_window_host(const HostCore& host);

}  // namespace qm
