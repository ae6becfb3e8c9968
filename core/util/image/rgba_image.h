#pragma once
// Images as plain 8-bit RGBA pixels: the form the clipboard's bitmap layouts are read into and
// written from. Only this folder knows the image decoders and the PNG encoder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The largest width and height the clipboard's image conversions decode (an 8192 x 8192 RGBA
// buffer is 256 MiB).
inline constexpr std::uint32_t kMaxDecodedImageSide = 8192;

// Pixels of an image: rows top first, four bytes R, G, B, A per pixel (alpha not premultiplied),
// no padding between rows.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string pixels;

    bool operator==(const RgbaImage&) const = default;
};

// PNG file bytes (8 bits per channel, RGBA) of `image`; none when the pixels do not hold
// width x height x 4 bytes, a side is 0, or the encoder fails.
std::optional<std::string> png_from_rgba(const RgbaImage& image);
// The pixels of an image file in any format the decoders read (recognised by its content), or
// the decoder's message. Images that declare a side above `max_side` are refused before their
// pixels are decoded ("image is too wide" / "image is too high").
Expected<RgbaImage, std::string> rgba_from_image(std::string_view bytes, std::uint32_t max_side);

}  // namespace qm
