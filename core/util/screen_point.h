#pragma once
// A point on the screen.

#include <cstdint>

namespace qm {

// A screen point in physical pixels.
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

}  // namespace qm
