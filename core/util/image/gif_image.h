#pragma once
// Images as GIF files: a GIF is kept byte for byte (every frame, the loop setting), any other
// picture is decoded and written as a one-frame GIF by the GIF library. Only this folder knows
// the image decoders and the GIF encoder.

#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/image/rgba_image.h"

namespace qm {

// The refusal of bytes whose leading bytes match no image signature (sniff_image_format).
inline constexpr std::string_view kUnknownImageFormatText =
    "The image format could not be determined.";

// One-frame GIF file bytes of the pixels: when the picture has at most 256 colours (one of them
// spent on transparency when a pixel has alpha below 128) they are kept exactly, otherwise the
// GIF library's colour quantizer picks the palette. Pixels with alpha below 128 become the
// transparent colour, the others are written opaque. The encoder's message, or "image has no
// pixels" for a side of 0 or pixels that do not hold width x height x 4 bytes.
Expected<std::string, std::string> gif_from_rgba(const RgbaImage& image);

// The GIF bytes of an image file: the bytes unchanged when they are a GIF, else the picture
// decoded (at most kMaxDecodedImageSide a side) and encoded by gif_from_rgba.
// kUnknownImageFormatText when no signature matches; the decoder's or the encoder's message.
Expected<std::string, std::string> gif_from_image(std::string_view bytes);

}  // namespace qm
