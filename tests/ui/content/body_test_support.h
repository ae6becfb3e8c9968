#pragma once
// What the offscreen tests of item bodies share: small PNG pictures to hold as images, and the
// colour comparisons they read rendered pixels with.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "ui/content/content_image.h"
#include "uikit/color.h"
#include "uikit/geometry.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm::content_test {

// A PNG of `width` x `height` pixels of one RGBA colour (0xRRGGBBAA), the left half transparent
// when `half_clear`, held as a content image.
inline ImageHolder solid_png(std::uint32_t width, std::uint32_t height, std::uint32_t rgba,
                             bool half_clear = false) {
    RgbaImage image{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t value = half_clear && x < width / 2 ? 0 : rgba;
            for (const int shift : {24, 16, 8, 0})
                image.pixels.push_back(static_cast<char>(value >> shift));
        }
    }
    const auto png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    const std::string bytes = png.value_or(std::string());
    return make_image_holder(uikit::Image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                          uikit::ImageFormat::Png));
}

// The largest channel distance of two colours on the 0..255 scale (alpha not compared).
inline int distance(uikit::Rgba a, uikit::Rgba b) {
    return static_cast<int>(std::round(
        255 * std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)})));
}

// The pixel of `box` (layout pixels, `scale` device pixels each) farthest from `background`.
inline uikit::Rgba strongest_ink(const uikit::RgbaImage& image, uikit::Bounds box,
                                 uikit::Rgba background, float scale) {
    uikit::Rgba best = background;
    int best_distance = -1;
    for (int y = int(box.top() * scale); y < int(box.bottom() * scale); ++y) {
        for (int x = int(box.left() * scale); x < int(box.right() * scale); ++x) {
            const uikit::Rgba c = image.color_at(x, y);
            if (const int d = distance(c, background); d > best_distance) {
                best_distance = d;
                best = c;
            }
        }
    }
    return best;
}

}  // namespace qm::content_test
