/*
 * Wraps an encoded image in a shared read-only handle, and separately finds the picture format for
 * a MIME type in a fixed table.
 */
#include "ui/content/content_image.h"

#include <array>
#include <utility>

namespace qm {
namespace {

struct MimeFormat {
    std::string_view mime_type;
    uikit::ImageFormat format;
};

constexpr std::array<MimeFormat, 9> kMimeFormats = {{
    {"image/png", uikit::ImageFormat::Png},
    {"image/jpeg", uikit::ImageFormat::Jpeg},
    {"image/jpg", uikit::ImageFormat::Jpeg},
    {"image/webp", uikit::ImageFormat::Webp},
    {"image/gif", uikit::ImageFormat::Gif},
    {"image/svg+xml", uikit::ImageFormat::Svg},
    {"image/bmp", uikit::ImageFormat::Bmp},
    {"image/tiff", uikit::ImageFormat::Tiff},
    {"image/tif", uikit::ImageFormat::Tiff},
}};

}  // namespace

// The image is moved into the shared allocation, so copies of the holder point to one object.
ImageHolder make_image_holder(uikit::Image image) {
    return std::make_shared<const uikit::Image>(std::move(image));
}

std::optional<uikit::ImageFormat> image_format_of_mime(std::string_view mime_type) {
    // The comparison is case-sensitive and takes no parameters: "image/PNG" or "image/png; q=1"
    // matches no row and gives nullopt.
    for (const MimeFormat& known : kMimeFormats) {
        if (known.mime_type == mime_type) {
            return known.format;
        }
    }
    return std::nullopt;
}

}  // namespace qm
