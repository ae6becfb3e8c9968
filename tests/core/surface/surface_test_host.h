#pragma once
// The input tests' host over the simulated desktop, with helpers to read the surface queue.

#include <cstdint>
#include <vector>

#include "core/surface/surface_queue.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm::test {

inline constexpr std::uint8_t k(SurfaceRequestKind kind) {
    return kind_byte(kind);
}

inline SurfaceRequest request_of(SurfaceRequestKind kind, Json payload = Json()) {
    return SurfaceRequest{.kind = k(kind), .payload = std::move(payload), .name = "A test request"};
}

// The kinds waiting in the queue, front first.
inline std::vector<std::uint8_t> queued_kinds(const HostState& state) {
    std::vector<std::uint8_t> kinds;
    for (const SurfaceQueueEntry& entry : state.surface_bookkeeping.surface_queue) {
        kinds.push_back(entry.request.kind);
    }
    return kinds;
}

}  // namespace qm::test
