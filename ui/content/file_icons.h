#pragma once
// File icons from the desktop's icon theme (uikit/icon_theme.h), the one reader every icon of
// the program comes from: item bodies ask for the icon of a file's MIME type here, and the
// host's icon requests (core/shell/icons) draw through ThemeFileIconRenderer. When the theme
// has no icon, the caller draws its own fallback (the design icon "file"). Any thread.

#include <optional>
#include <string_view>

#include "core/shell/icons/file_icons.h"
#include "ui/content/content_image.h"

namespace qm {

// The theme's icon for the file at `path` (or named `path`, when no file is there), as a PNG
// picture of `pixel_size` device pixels square, for the content resources' `icons` map under
// the file's path; nothing when the theme has no icon for the type.
std::optional<ImageHolder> load_file_icon(std::string_view path, int pixel_size);

// The host's icon renderer on the desktop's icon theme: folders, types by extension, existing
// files (a program's icon from its desktop entry) and the pictures of image files.
class ThemeFileIconRenderer final : public FileIconRenderer {
public:
    std::optional<std::string> file_icon_png(std::string_view name, bool is_folder,
                                             bool by_attributes, std::uint32_t size) const override;
    std::optional<std::string> icon_location_png(std::string_view file, std::int32_t index,
                                                 std::uint32_t size) const override;
};

}  // namespace qm
