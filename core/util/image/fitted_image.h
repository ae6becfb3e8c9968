#pragma once
// Images decoded within caller-given limits: their size and frame count, and the first frame
// brought to just fit a square box, as PNG. For pictures the user chooses (a window
// background), where a file may be huge or hostile: the header's size is checked against the
// limits before any pixel buffer is made.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// What a decode may take: the largest width and height, and the most the decoder may allocate
// for one frame's pixels.
struct ImageDecodeLimits {
    std::uint32_t max_side = 0;
    std::uint64_t max_allocation_bytes = 0;
};

// Why a decode gave no image.
enum class ImageDecodeError : std::uint8_t {
    NotDecodable,  // not an image the decoders read, or broken data
    OverLimits,    // a side or the pixel allocation is above the limits
};

// The decoded size of an image's first frame and how many frames the file holds (1 for a still
// image; at least 1).
struct DecodedImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_count = 1;
};

// A still image scaled to fit a box, as PNG file bytes, with its new size.
struct FittedPng {
    std::string png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Decodes the first frame within `limits` and reports its size and the file's frame count.
Expected<DecodedImageInfo, ImageDecodeError> decoded_image_info(std::string_view bytes,
                                                                const ImageDecodeLimits& limits);

// Decodes the first frame within `limits` and scales it, up or down, so that its longer side is
// `box_side` pixels (aspect ratio kept, the other side rounded, at least 1), encoded as PNG.
Expected<FittedPng, ImageDecodeError> png_fitted_to_square(std::string_view bytes,
                                                           const ImageDecodeLimits& limits,
                                                           std::uint32_t box_side);

}  // namespace qm
