#pragma once
// The management window's host in the process: each typed operation makes the host call the
// window made itself before it had a host of its own (the same core operation with the same
// values), so its replies, texts and effects are those calls'.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/management/management_host.h"

namespace qm {

// The operations of `host` as the management window, its page view and the settings window's
// embedded data page call them.
std::shared_ptr<const ManagementHost> core_management_host(HostCore host);

}  // namespace qm
