#include "tests/core/surface/surface_test_host.h"

#include <cstdint>
#include <vector>

#include "core/host/host_core.h"

namespace qm::test {

std::vector<std::uint8_t> queued_kinds(const HostState& state) {
    std::vector<std::uint8_t> kinds;
    for (const SurfaceQueueEntry& entry : state.surface_bookkeeping.surface_queue) {
        kinds.push_back(entry.request.kind);
    }
    return kinds;
}

}  // namespace qm::test
