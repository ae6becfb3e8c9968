#pragma once
// Images in a file format other than PNG (as other programs offer them on the clipboard), turned
// into the PNG the program's image clips carry. Only this file knows the image decoders.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Whether `mime_type` is an image type (a MIME type such as "image/jpeg") the decoders read;
// "image/png" is not one, since it needs no conversion.
bool is_convertible_image_type(std::string_view mime_type);
// The PNG file bytes of an image in any format the decoders read (recognised by its content);
// none when it cannot be decoded or a side is above kMaxDecodedImageSide (rgba_image.h).
std::optional<std::string> png_from_image(std::string_view bytes);

}  // namespace qm
