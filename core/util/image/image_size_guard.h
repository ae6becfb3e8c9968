#pragma once
// The one check of an image's pixel size against limits, made on the size a header declares
// (before any pixel buffer exists) and again on the decoded picture.

#include <cstdint>
#include <limits>

namespace qm {

struct ImageSizeLimits {
    std::uint64_t max_side = std::numeric_limits<std::uint64_t>::max();
    // The bytes of the picture as RGBA, four bytes a pixel.
    std::uint64_t max_rgba_bytes = std::numeric_limits<std::uint64_t>::max();
};

// The first limit the size passes, in this order: width, height, RGBA bytes.
enum class ImageSizeExcess : std::uint8_t { None, Width, Height, Bytes };

// Exact for every size: the pixel count is never formed, so it cannot wrap.
ImageSizeExcess image_size_excess(std::uint64_t width, std::uint64_t height,
                                  const ImageSizeLimits& limits);

// A byte limit as Qt's image allocation limit, which is in whole MiB: the limit rounded up, at
// least 1.
int image_allocation_limit_mib(std::uint64_t bytes);

}  // namespace qm
