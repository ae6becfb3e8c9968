/*
 * Fetches PNG icons from the uikit icon theme and passes them on in two shapes: a picture holder
 * for item bodies, and raw bytes in a string for the host's icon requests.
 */
#include "ui/content/file_icons.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "uikit/icon_theme.h"

namespace qm {
namespace {

std::optional<std::string> as_text(std::optional<std::vector<std::uint8_t>> png) {
    if (!png)
        return std::nullopt;
    // The string is only a byte container: built from a range, it keeps the zero bytes inside a
    // PNG.
    return std::string(png->begin(), png->end());
}

}  // namespace

std::optional<ImageHolder> load_file_icon(std::string_view path, int pixel_size) {
    auto png = uikit::file_type_icon_png(path, pixel_size);
    if (!png)
        return std::nullopt;
    return make_image_holder(uikit::Image(std::move(*png), uikit::ImageFormat::Png));
}

std::optional<std::string> ThemeFileIconRenderer::file_icon_png(std::string_view name,
                                                                bool is_folder, bool by_attributes,
                                                                std::uint32_t size) const {
    // is_folder wins over by_attributes, so a folder asked for by attributes is still drawn as a
    // folder. Only when both are false is the name treated as an existing file.
    const auto subject = is_folder       ? uikit::FileIconSubject::Folder
                         : by_attributes ? uikit::FileIconSubject::TypeOfName
                                         : uikit::FileIconSubject::ExistingFile;
    return as_text(uikit::file_icon_png(name, subject, static_cast<int>(size)));
}

std::optional<std::string> ThemeFileIconRenderer::icon_location_png(std::string_view file,
                                                                    std::int32_t index,
                                                                    std::uint32_t size) const {
    return as_text(uikit::image_file_icon_png(file, index, static_cast<int>(size)));
}

}  // namespace qm
