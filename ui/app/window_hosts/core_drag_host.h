#pragma once
// The hosts of the windows' drags in the process: the internal drag's (the routing registry's
// entries, the marks a drag places, the revision a drag of history rows reads) and the drag and
// drop with other programs of a window's native interactions. Each call is the host operation
// the drag code made itself before it had a host of its own, so the replies and the texts stay
// the same.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/content_drag/drag_host.h"
#include "ui/drag_drop/drop_host.h"

namespace qm {

// What a page that takes part in internal drags asks of `host`; the windows' typed hosts build
// it once and hand it to the routing registry. It keeps its own copy of the handle: a drag's
// marks and its revision refresh may outlive the page.
std::shared_ptr<const DragHost> core_drag_host(const HostCore& host);

// What the windows' native interactions ask of `host`; built by the composition (and by the
// tests that run the interactions on a real host). It keeps its own copy of the handle: the
// drops' workers and the drags' preparation threads hold it beyond the window.
std::shared_ptr<const DropHost> core_drop_host(const HostCore& host);

}  // namespace qm
