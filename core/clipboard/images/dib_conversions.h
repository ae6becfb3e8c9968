#pragma once
// Device-independent bitmaps (the CF_DIB and CF_DIBV5 clipboard layouts) turned into the PNG that
// image clips carry, and an image file turned into a CF_DIB block for receivers that ask for one.
// Headers are little-endian at fixed offsets; both sides of every decoded image are 1..8192.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// Compression values of a bitmap header.
inline constexpr std::uint32_t kDibCompressionRgb = 0;
inline constexpr std::uint32_t kDibCompressionBitfields = 3;

// PNG bytes of a CF_DIBV5 block: only the 124-byte header with BI_BITFIELDS, one plane, 32 bits
// and the standard BGRA masks is taken (the CF_DIB read covers every other layout); none else.
std::optional<std::string> decode_dibv5(std::string_view bytes);
// PNG bytes of a CF_DIB block with a 40-byte header: 32-bit BI_BITFIELDS with the standard
// BGR masks (the fourth byte is alpha) or 16/24/32-bit BI_RGB (opaque); none else.
std::optional<std::string> decode_dib(std::string_view bytes);
// PNG bytes of bitmap rows (bottom-up for a positive height, top-down for a negative one, each
// padded to 4 bytes) of 16 (X1R5G5B5), 24 or 32 bits; none for a side outside 1..8192, too few
// bytes, another depth or an encoder failure.
std::optional<std::string> convert_dib_pixels(std::int32_t width, std::int32_t height,
                                              std::uint32_t bits_per_pixel, bool keep_alpha,
                                              std::string_view pixels);
// A CF_DIB block (40-byte header, 32-bit BI_RGB, bottom-up BGRA rows, alpha kept) of an image
// file in any format the decoders read; the decoder's message, "image is too wide", "image is
// too high" or "empty image" when it cannot be made.
Expected<std::string, std::string> encode_image_as_dib(std::string_view image_bytes);

}  // namespace qm
