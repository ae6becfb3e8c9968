#pragma once
// One pixel of a BGRA buffer as the tests compare it (channels 0..255 as stored), printed as
// "bgra(b, g, r, a)", and the pixel at (x, y) of a buffer with rows `stride` bytes apart.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

namespace qm::test {

struct BgraPixel {
    int b = 0;
    int g = 0;
    int r = 0;
    int a = 0;
    bool operator==(const BgraPixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const BgraPixel& p) {
    return out << "bgra(" << p.b << ", " << p.g << ", " << p.r << ", " << p.a << ")";
}

inline BgraPixel bgra_pixel_at(std::span<const std::uint8_t> bytes, std::size_t stride, int x,
                               int y) {
    const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

}  // namespace qm::test
