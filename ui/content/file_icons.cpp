#include "ui/content/file_icons.h"

#include <utility>

#include "uikit/icon_theme.h"

namespace qm {

std::optional<ImageHolder> load_file_icon(std::string_view path, int pixel_size) {
    auto png = uikit::file_type_icon_png(path, pixel_size);
    if (!png)
        return std::nullopt;
    return make_image_holder(uikit::Image(std::move(*png), uikit::ImageFormat::Png));
}

}  // namespace qm
