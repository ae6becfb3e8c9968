#pragma once
// The super menu's host operations in the process: each typed operation builds the params object
// the host's operation reads and calls that operation directly (the one the router's method of
// the same action calls), with its failure as the failure's text.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/super_menu/super_menu_host_operations.h"

namespace qm {

// The operations of `host` as the clipboard hub calls them; built once by the composition.
std::shared_ptr<const SuperMenuHostOperations> core_super_menu_host_operations(
    const HostCore& host);

}  // namespace qm
