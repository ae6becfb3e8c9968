#pragma once
// The favorites page's host in the process: each call is the host operation the page made
// itself before it had a host of its own, so the replies and the texts stay the same.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/favorites/favorites_host.h"

namespace qm {

// What the history window's favorites page asks of `host`; built once by the composition (and
// by the tests that run the page on a real host). It keeps its own copy of the handle: the
// page's background work may hold it beyond the caller's.
std::shared_ptr<const FavoritesHost> core_favorites_host(const HostCore& host);

}  // namespace qm
