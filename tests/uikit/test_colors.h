#pragma once
// The plain colours the offscreen tests paint with, as colours and as the 0xRRGGBB values of the
// pixels they leave in a window snapshot.

#include <cstdint>

#include "uikit/color.h"
#include "uikit/window.h"

namespace qm::uikit::test_support {

inline constexpr Rgba kRed{1, 0, 0, 1};
inline constexpr Rgba kGreen{0, 1, 0, 1};
inline constexpr Rgba kBlue{0, 0, 1, 1};

inline constexpr std::uint32_t kRedPixel = 0xff0000;
inline constexpr std::uint32_t kGreenPixel = 0x00ff00;
inline constexpr std::uint32_t kBluePixel = 0x0000ff;
inline constexpr std::uint32_t kWhitePixel = 0xffffff;

// The pixel at (x, y) of a snapshot without its alpha, as 0xRRGGBB.
inline std::uint32_t rgb_at(const RgbaImage& image, int x, int y) {
    return image.pixel(x, y) & 0xffffff;
}

}  // namespace qm::uikit::test_support
