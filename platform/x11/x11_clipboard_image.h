#pragma once
// Images that other programs offer in a file format other than PNG, turned into the PNG the
// program's image format carries. Kept apart from the selection protocol: only this file knows
// the image decoders.

#include <optional>
#include <string>
#include <string_view>

namespace qm::platform::x11 {

// Whether `target` is an image type (a MIME type such as "image/jpeg") the decoders read;
// "image/png" is not one, since it needs no conversion.
bool is_convertible_image_target(std::string_view target);
// The PNG file bytes of an image in any format the decoders read (recognised by its content);
// none when it cannot be decoded.
std::optional<std::string> png_from_image(std::string_view bytes);

}  // namespace qm::platform::x11
