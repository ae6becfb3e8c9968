#pragma once
// The pixel size an image file declares in its header, read without decoding any pixel: for
// budget checks that must refuse a hostile file announcing a huge picture before anything is
// allocated for it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The width and height an image header declares.
struct ImageHeaderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const ImageHeaderSize&) const = default;
};

// The size in the header of an image file in `format` ("png", "jpeg", "gif", "webp", "bmp",
// "tiff"; empty to recognise it by its content); else the decoder's message when the header
// cannot be read or declares no positive size. Never decodes pixels.
Expected<ImageHeaderSize, std::string> read_image_header_size(std::span<const std::uint8_t> bytes,
                                                              std::string_view format);

}  // namespace qm
