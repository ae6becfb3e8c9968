#pragma once
// The pictures of item bodies: an ImageHolder is the shared handle of one encoded image
// (thumbnail, pasted picture, file icon, step icon). Its identity is the image's id: two holders
// of the same id stand for the same picture, however they were copied. Decoded pixels are made
// by the UI kit when an element first draws the image and are released by image_holders.h once
// nothing keeps the image any more.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/open_paths/local_image_file.h"
#include "uikit/image.h"

namespace qm {

using ImageHolder = std::shared_ptr<const uikit::Image>;
using WeakImageHolder = std::weak_ptr<const uikit::Image>;

// A new holder of `image` (the image keeps its id).
ImageHolder make_image_holder(uikit::Image image);

// The picture format a MIME type names, compared exactly: "image/png", "image/jpeg" or
// "image/jpg", "image/webp", "image/gif", "image/svg+xml", "image/bmp", "image/tiff" or
// "image/tif"; none for any other text.
std::optional<uikit::ImageFormat> image_format_of_mime(std::string_view mime_type);

// The identity of a holder: its image's id.
inline std::uint64_t image_key(const ImageHolder& holder) {
    return holder->id();
}

// One picture of a content record: the holder (absent while it could not be loaded, or once a
// budget trim dropped it; the key stays) and the natural size of its decoded picture in image
// pixels (0 when unknown).
struct ContentImage {
    ImageHolder image;
    float width = 0;
    float height = 0;

    bool operator==(const ContentImage&) const = default;
};

// A picture's side or a limit for sizing one, fit to divide by: at least 1, a non-finite value
// (and an unknown 0) counting as 1.
inline float sizing_side(float value) {
    return std::isfinite(value) ? std::max(value, 1.0f) : 1.0f;
}

}  // namespace qm
