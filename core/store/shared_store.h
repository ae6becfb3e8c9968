#pragma once
// The store behind its own lock, as the host and the subsystems around it share it.

#include <memory>

#include "core/util/guarded.h"

namespace qm {

struct StoreConnection;

// The store behind its own lock, shared with the history projection and the clipboard monitor.
using SharedStore = std::shared_ptr<Guarded<StoreConnection>>;

}  // namespace qm
