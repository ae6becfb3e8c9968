#pragma once
// The LAN page's own host in the process: its worker's owner is the host's shared state, and
// the picker and its lease ask the host's main window and shell as the page asked them before
// it had a host of its own.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/management/lan/lan_page_window_host.h"

namespace qm {

// What a LAN page of `host` asks of it about itself; the management window's host makes one for
// each page it makes.
std::shared_ptr<const LanPageWindowHost> core_lan_page_window_host(HostCore host);

}  // namespace qm
