#pragma once
// The image format that a file's leading bytes announce, read from the signatures alone (no
// decoder runs), for callers that must tell an image from any other file before handing it on.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm {

// The eight bytes every PNG file starts with.
inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

enum class ImageFileFormat : std::uint8_t { Png, Jpeg, Gif, Webp, Bmp, Tiff };

// What makes a BMP: the letters "BM" alone, or the letters and a DIB header of one of the
// known sizes at offset 14 (the two letters alone are a weak sign).
enum class BmpSign : std::uint8_t { Letters, DibHeader };

struct ImageSniffRules {
    BmpSign bmp = BmpSign::DibHeader;
    bool tiff = true;  // whether TIFF ("II*\0", "MM\0*") counts
};

// PNG, JPEG ("\xFF\xD8\xFF"), GIF (87a, 89a), WebP ("RIFF", 4 bytes, "WEBP"), BMP and TIFF as
// the rules say; none for anything else.
std::optional<ImageFileFormat> sniff_image_format(std::span<const std::uint8_t> bytes,
                                                  ImageSniffRules rules = {});

}  // namespace qm
