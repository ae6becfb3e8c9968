#pragma once
// The MIME type of an image file named by its extension, for callers that hand stored image
// files on as bytes.

#include <string>
#include <string_view>

namespace qm {

// From the file name's extension, ASCII letter case ignored: "image/png", "image/jpeg" (jpg,
// jpeg), "image/webp", "image/bmp", "image/gif"; any other extension, or none,
// "application/octet-stream".
std::string image_mime_for_path(std::string_view path);

}  // namespace qm
