#pragma once
// Narrowing of counts for fields that are 32-bit on the wire.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qm {

// The count as a signed 32-bit value, held at the largest one instead of wrapping.
constexpr std::int32_t saturate_int32(std::size_t value) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(value, kMax));
}

}  // namespace qm
