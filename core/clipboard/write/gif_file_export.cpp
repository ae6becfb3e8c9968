#include "core/clipboard/write/gif_file_export.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/hash.h"
#include "core/util/image/gif_image.h"

namespace qm {
namespace {

// How the move of the temporary file to its final name ended.
struct NoReplaceMove {
    int error = 0;          // 0, or the error number (EEXIST: the name is taken)
    bool consumed = false;  // the temporary file's name is gone (a rename, not a link)
};

// Moves `from` to `to` unless `to` exists. A file system without the no-replace rename gets a
// hard link instead, which refuses an existing name just as well; the caller then removes
// `from`.
NoReplaceMove move_without_replacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {.error = 0, .consumed = true};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return {.error = errno};
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        return {};
    }
    return {.error = errno};
}

}  // namespace

std::string gif_export_file_name(std::string_view gif_bytes) {
    return "copy-" + blake3_hex(gif_bytes) + ".gif";
}

Expected<std::filesystem::path, std::string> write_gif_export(std::string_view image_bytes,
                                                              const std::filesystem::path& folder) {
    QM_ASSIGN_OR_RETURN(const std::string gif, gif_from_image(image_bytes));
    // Made again each time: the user may have deleted the folder.
    if (auto made = create_private_folders(folder); !made) {
        return std::unexpected(os_error_text(made.error().value()));
    }
    const std::filesystem::path target = folder / gif_export_file_name(gif);
    std::error_code status_error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, status_error))) {
        return match_existing_gif_export(target, gif);
    }
    QM_ASSIGN_OR_RETURN(TempFile temp, write_temp_file_beside(target, gif));
    const NoReplaceMove moved = move_without_replacing(temp.path(), target);
    if (moved.consumed) {
        temp.keep();
        return target;
    }
    if (moved.error == 0) {
        return target;
    }
    if (moved.error == EEXIST) {
        // Another copy of the same picture made the file meanwhile.
        return match_existing_gif_export(target, gif);
    }
    return std::unexpected(os_error_text(moved.error));
}

Expected<std::filesystem::path, std::string> match_existing_gif_export(
    const std::filesystem::path& path, std::string_view gif_bytes) {
    QM_ASSIGN_OR_RETURN(const std::optional<std::string> existing, read_file_if_exists(path));
    if (!existing) {
        return std::unexpected(os_error_text(ENOENT));
    }
    if (*existing != gif_bytes) {
        return std::unexpected(std::string(kGifExportModifiedText));
    }
    return path;
}

Expected<std::filesystem::path, std::string> GifFileExport::export_gif_copy(
    const std::filesystem::path& folder, std::string_view image_bytes) const {
    return write_gif_export(image_bytes, folder);
}

}  // namespace qm
