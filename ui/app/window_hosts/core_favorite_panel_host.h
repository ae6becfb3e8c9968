#pragma once
// The favorite panel's host in the process: each call is the host operation the panel made
// itself before it had a host of its own, so the replies and the texts stay the same.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/panel/favorite_panel_host.h"

namespace qm {

// What the favorite panel asks of `host`; built once by the composition (and by the tests that
// run the panel on a real host). It keeps its own copy of the handle: the panel's background
// work may hold it beyond the caller's.
std::shared_ptr<const FavoritePanelHost> core_favorite_panel_host(const HostCore& host);

}  // namespace qm
