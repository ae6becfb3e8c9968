#pragma once
// The LAN page host of the process: each typed operation builds the params object the core's LAN
// operation reads and calls that operation directly (the ones the router's lan.* methods call),
// with its failure as the failure's text and whatever escapes it as the exception's text.

#include <memory>

#include "ui/management/lan/lan_page_host.h"

namespace qm {

// The host's LAN operations as the LAN page, its worker and the history window's LAN share call
// them; built once by the composition.
std::shared_ptr<const LanPageHost> core_lan_page_host();

}  // namespace qm
