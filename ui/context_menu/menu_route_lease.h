#pragma once
// The input-route leases of the context menus: one counter per App, shared by every window that
// opens a menu in the context-menu popup (the history list's and the favorites page's menus), so
// that a menu's lease names that menu alone.

#include <cstdint>

#include "ui/context_menu/context_menu_host.h"
#include "uikit/app.h"

namespace qm {

// The next input-route lease token of the App's counter (the value before the addition; the
// first is 1). UI thread.
std::uint64_t take_input_route_lease(uikit::App& app);
// Ends the input-route ownership of the lease `token` under the host lock; false, changing
// nothing, when another owner (or none) holds the route.
bool release_input_route_lease(const ContextMenuHost& host, std::uint64_t token);

}  // namespace qm
