#pragma once
// The LAN page host of the process: each typed operation builds the params object the core's LAN
// operation reads and calls that operation directly (the ones the router's lan.* methods call),
// with its failure as the failure's text and whatever escapes it as the exception's text.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/management/lan/lan_page_host.h"

namespace qm {

// The LAN operations of `host` as the LAN page, its worker and the history window's LAN share
// call them. The result holds `host`: the composition hands it to the management window, and
// the history window's share (WorkerLanClipSends) makes one for the host of each send, so no
// service of the host holds it.
std::shared_ptr<const LanPageHost> core_lan_page_host(HostCore host);

}  // namespace qm
