#pragma once
// File icons of item bodies from the desktop's icon theme: the icon of a file's MIME type, else
// the type's generic icon. When the theme has neither, the caller draws its own fallback (the
// design icon "file"). UI thread only.

#include <optional>
#include <string_view>

#include "ui/content/content_image.h"

namespace qm {

// The theme's icon for the file at `path` (or named `path`, when no file is there), as a PNG
// picture of `pixel_size` device pixels square, for the content resources' `icons` map under
// the file's path; nothing when the theme has no icon for the type.
std::optional<ImageHolder> load_file_icon(std::string_view path, int pixel_size);

}  // namespace qm
