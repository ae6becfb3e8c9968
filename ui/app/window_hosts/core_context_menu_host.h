#pragma once
// The context-menu popup's host over the host itself: the windows' hosts in ui/app build the
// popup's ContextMenuHost with core_context_menu_host and open their menus through it.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/context_menu/context_menu_host.h"

namespace qm {

// The popup's host operations over `host`: its HostState input routing under its lock, the
// route owner's window, the route guard of the native tasks and the display's monitors.
std::shared_ptr<const ContextMenuHost> core_context_menu_host(const HostCore& host);

}  // namespace qm
