#include "core/util/image/image_size_guard.h"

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

}  // namespace qm
