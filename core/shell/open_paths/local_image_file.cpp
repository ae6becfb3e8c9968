/*
 * Decides whether a path text names a picture that may be loaded, and reads it. The text passes
 * validate_local_path, then the extension test, and only then a stat, so a text refused by its
 * wording costs no lookup of the file. Loading resolves first and reads the resolved path, not the
 * caller's text. A refusal is an empty optional, which does not tell the caller which test failed.
 */
#include "core/shell/open_paths/local_image_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/shell/open_paths/local_paths.h"
#include "core/util/image/image_mime.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::array<std::string_view, 6> kImageExtensions{"png", "jpg", "jpeg",
                                                           "gif", "bmp", "webp"};

}  // namespace

bool normalize_image_extension(std::string_view extension) {
    if (extension.starts_with('.')) {
        extension.remove_prefix(1);
    }
    return std::ranges::find(kImageExtensions, ascii_lower(extension)) != kImageExtensions.end();
}

std::optional<std::string> path_extension(std::string_view path) {
    const std::string name = path_file_name(path);
    const std::size_t dot = name.rfind('.');
    // A dot at index 0 marks a hidden name, not an extension: ".png" gives none, "a.tar.gz" gives
    // "gz", and "photo." gives an empty text, which the image list then refuses.
    if (name.empty() || name == ".." || dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    std::string extension = name.substr(dot + 1);
    if (!is_valid_utf8(extension)) {
        return std::nullopt;
    }
    return extension;
}

std::optional<std::string> resolve_local_image_file(std::string_view path) {
    auto local = validate_local_path(path);
    if (!local) {
        return std::nullopt;
    }
    const auto extension = path_extension(*local);
    if (!extension || !normalize_image_extension(*extension)) {
        return std::nullopt;
    }
    struct stat info {};
    // The regular-file test keeps out a folder or a FIFO that is merely named "x.png".
    if (::stat(local->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Both ends count: 1 and 52'428'800 bytes pass, 0 and 52'428'801 do not.
    if (size < 1 || size > kLocalImageMaxBytes) {
        return std::nullopt;
    }
    return std::move(*local);
}

std::optional<LoadedBytes> load_local_image_bytes(std::string_view path) {
    const std::optional<std::string> file = resolve_local_image_file(path);
    if (!file) {
        return std::nullopt;
    }
    // The file is checked again as it is read: it may have changed since it was resolved.
    auto bytes = read_bounded_file(*file, kLocalImageMaxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return LoadedBytes{std::move(*bytes), image_mime_for_path(*file)};
}

}  // namespace qm
