#pragma once
// The favorites' context of a host: built once by the host start over the host's own handles
// and installed in its services; callers that hold a host reach it here.

#include <memory>

#include "core/favorites/context/favorites_context.h"

namespace qm {

struct HostCore;
class FavoritesHostCalls;

// A context of fresh favorites state (records cache, collect drafts, drag lock) over the host's
// panel state, store, layout and log, with an event sink that pushes to the host's event queue
// without the HostState lock and the given host calls (null: not available).
FavoritesContext assemble_favorites_context(const HostCore& host,
                                            std::shared_ptr<const FavoritesHostCalls> calls);

// The favorites' context the host's services hold.
const FavoritesContext& favorites_context(const HostCore& host);

}  // namespace qm
