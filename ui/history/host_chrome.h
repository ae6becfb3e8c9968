#pragma once
// What the history window draws its chrome from: the host's chrome record of the window, its
// locked snapshot, the edge-tuck flag and the window identity.

#include <cstdint>

namespace qm {

// The clipboard window's handle, the two host counters that change whenever the host re-targets
// or discards the window's pending requests, and its show-state byte.
struct ClipboardWindowIdentity {
    std::uint64_t handle = 0;
    std::uint64_t first_counter = 0;
    std::uint64_t second_counter = 0;
    std::uint8_t show_state = 0;

    bool operator==(const ClipboardWindowIdentity&) const = default;
};

}  // namespace qm
