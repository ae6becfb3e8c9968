/*
 * Tests picture sizes by division instead of multiplication and converts byte limits to whole MiB.
 */
#include "core/util/image/image_size_guard.h"

#include <algorithm>

namespace qm {

ImageSizeExcess image_size_excess(std::uint64_t width, std::uint64_t height,
                                  const ImageSizeLimits& limits) {
    if (width > limits.max_side)
        return ImageSizeExcess::Width;
    if (height > limits.max_side)
        return ImageSizeExcess::Height;
    // width x height > floor(max / 4) exactly when width > floor(floor(max / 4) / height).
    if (height != 0 && width > limits.max_rgba_bytes / 4 / height)
        return ImageSizeExcess::Bytes;
    return ImageSizeExcess::None;
}

int image_allocation_limit_mib(std::uint64_t bytes) {
    // Rounds up: 1,048,577 bytes give 2 MiB.
    const std::uint64_t mib = (bytes + (std::uint64_t{1} << 20) - 1) >> 20;
    // A limit of 0 bytes becomes 1, since Qt takes 0 as no limit; the upper bound fits an int.
    return static_cast<int>(std::clamp<std::uint64_t>(mib, 1, 1 << 30));
}

}  // namespace qm
