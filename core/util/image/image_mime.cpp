/*
 * Looks the last extension of the file name up in a fixed table, with a generic binary type as the
 * fallback.
 */
#include "core/util/image/image_mime.h"

#include <array>
#include <utility>

#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {

std::string image_mime_for_path(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes = {{
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"gif", "image/gif"},
    }};
    const std::string name = path_file_name(path);
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot != std::string::npos && dot > 0) {
        // From "a.tar.PNG" this takes "png"; a name ending in a dot gives an empty extension,
        // which matches no entry.
        const std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
        for (const auto& [known, type] : kTypes) {
            if (extension == known) {
                return std::string(type);
            }
        }
    }
    return "application/octet-stream";
}

}  // namespace qm
