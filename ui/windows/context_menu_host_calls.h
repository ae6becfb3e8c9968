#pragma once
// The context-menu popup's host over the host itself, for the windows that open menus in the
// popup and hold the host: core_context_menu_host builds the popup's ContextMenuHost, and the
// two calls below keep the shape those windows call the popup with (the host, then the rest).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "ui/context_menu/context_menu_host.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/context_menu/menu_route_lease.h"
#include "uikit/app.h"

namespace qm {

// The popup's host operations over `host`: its HostState input routing under its lock, the
// route owner's window, the route guard of the native tasks and the display's monitors.
std::shared_ptr<const ContextMenuHost> core_context_menu_host(const HostCore& host);

// open_context_menu_popup over core_context_menu_host(host).
Expected<void, std::string> open_context_menu_popup(ContextMenuSlot& slot, const HostCore& host,
                                                    WindowHandle owner, std::uint64_t route_id,
                                                    std::int32_t x, std::int32_t y,
                                                    std::vector<ContextMenuLine> lines,
                                                    ContextMenuPalette palette, bool dark,
                                                    ContextMenuChoice on_choose, uikit::App& app);

// release_input_route_lease over core_context_menu_host(host).
bool release_input_route_lease(const HostCore& host, std::uint64_t token);

}  // namespace qm
