#pragma once
// A window's picture as a small JPEG: pixels in blue, green, red, unused order are made at most
// 420 pixels wide with a triangle (linear) filter and written as a baseline JPEG of quality 70.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/image/rgba_image.h"

namespace qm {

// The widest thumbnail written.
inline constexpr std::uint32_t kThumbnailJpegMaxWidth = 420;

// The height of a picture width x height made kThumbnailJpegMaxWidth wide: the scaled height
// rounded to the nearest integer (halves away from zero), at least 1; the height itself when the
// picture is not wider.
std::uint32_t thumbnail_height(std::uint32_t width, std::uint32_t height);

// The JPEG of the picture (rows top first, 4 bytes B, G, R, unused per pixel); none when the
// bytes do not hold width x height pixels, a side is 0, or the encoder fails.
std::optional<std::string> encode_thumbnail_jpeg(std::string_view bgra, std::uint32_t width,
                                                 std::uint32_t height);

// The pixels of a JPEG (or any image the decoders read), for checking what was written.
inline Expected<RgbaImage, std::string> decode_thumbnail_jpeg(std::string_view bytes) {
    return rgba_from_image(bytes, kMaxDecodedImageSide);
}

}  // namespace qm
