#include "core/util/image/image_size_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qm {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The forms the callers use: a side limit alone (the decoded pictures and the PNG check), a
// side and a byte budget (the fitted and raster decodes), and a byte budget alone.
TEST(ImageSizeGuard, FirstExcessAcrossEachCallersLimits) {
    struct Case {
        std::uint64_t width;
        std::uint64_t height;
        ImageSizeLimits limits;
        ImageSizeExcess excess;
    };
    const Case cases[] = {
        {8192, 8192, {.max_side = 8192}, ImageSizeExcess::None},
        {8193, 1, {.max_side = 8192}, ImageSizeExcess::Width},
        {1, 8193, {.max_side = 8192}, ImageSizeExcess::Height},
        {9000, 9000, {.max_side = 8192}, ImageSizeExcess::Width},
        {0, 0, {.max_side = 0}, ImageSizeExcess::None},
        {1, 0, {.max_side = 0}, ImageSizeExcess::Width},
        // 100 x 100 RGBA is 40,000 bytes.
        {100, 100, {.max_side = 1000, .max_rgba_bytes = 40000}, ImageSizeExcess::None},
        {100, 100, {.max_side = 1000, .max_rgba_bytes = 40003}, ImageSizeExcess::None},
        {100, 100, {.max_side = 1000, .max_rgba_bytes = 39999}, ImageSizeExcess::Bytes},
        {101, 100, {.max_side = 1000, .max_rgba_bytes = 40000}, ImageSizeExcess::Bytes},
        {2000, 100, {.max_side = 1000, .max_rgba_bytes = 1}, ImageSizeExcess::Width},
        {0, 5000, {.max_rgba_bytes = 0}, ImageSizeExcess::None},
        {1, 1, {.max_rgba_bytes = 3}, ImageSizeExcess::Bytes},
        // A pixel count that would wrap in 64 bits is still too many.
        {std::uint64_t{1} << 40,
         std::uint64_t{1} << 40,
         {.max_rgba_bytes = kMax / 2},
         ImageSizeExcess::Bytes},
        {kMax, kMax, {}, ImageSizeExcess::Bytes},
        {kMax / 4, 1, {}, ImageSizeExcess::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image_size_excess(c.width, c.height, c.limits), c.excess)
            << c.width << " x " << c.height;
    }
}

}  // namespace
}  // namespace qm
