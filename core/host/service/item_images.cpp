#include "core/host/service/item_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/util/atomic_file.h"
#include "core/util/core_error.h"
#include "core/util/image/image_mime.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> not_an_image() {
    return std::unexpected(std::string(kNotAnImageText));
}

// What a loader needs of a record: its kind and stored image path.
struct StoredImage {
    ClipKind kind = ClipKind::TextClipItem;
    std::optional<std::string> image_path;
};

// Reads the record under the store's lock alone; the host-state lock is never needed, since
// the store handle and the layout do not change after the start.
Result<StoredImage> read_stored_image(const HostCore& host, std::string_view id, bool is_favorite) {
    const SharedStore store = host.store;
    if (!store) {
        return std::unexpected(CoreError::not_found(std::string(id)));
    }
    if (is_favorite) {
        Result<FavorRecord> record = select_favor_item_by_id(*store->lock(), id);
        if (!record) {
            return std::unexpected(std::move(record.error()));
        }
        return StoredImage{record->kind, std::move(record->image_path)};
    }
    Result<ClipRecord> record = select_clip_item_by_id(*store->lock(), id);
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    return StoredImage{record->kind, std::move(record->image_path)};
}

// The trimmed, non-blank stored path as a file-system path; none otherwise (a NUL byte too).
std::optional<std::pair<std::string, fs::path>> stored_path(const StoredImage& image) {
    if (!image.image_path) {
        return std::nullopt;
    }
    std::string trimmed(trim_unicode(*image.image_path));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    std::optional<fs::path> path = file_system_path(trimmed);
    if (!path) {
        return std::nullopt;
    }
    return std::pair{std::move(trimmed), std::move(*path)};
}

bool is_existing_regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error)) && !error;
}

Expected<ItemImageBytes, std::string> load_item_image(const HostCore& host, std::string_view id,
                                                      bool is_favorite) {
    const Result<StoredImage> image = read_stored_image(host, id, is_favorite);
    if (!image) {
        return not_an_image();
    }
    const auto path = stored_path(*image);
    if (!path) {
        return not_an_image();
    }
    const bool inside = host.layout && is_inside_image_folders(*host.layout, path->second);
    return read_item_image_file(image->kind, path->second, inside);
}

}  // namespace

bool is_inside_image_folders(const DataLayout& layout, const fs::path& path) {
    if (!is_inside_data_folders(layout, path)) {
        return false;
    }
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error) {
        return false;
    }
    for (const fs::path* folder : {&layout.images, &layout.image_temp}) {
        const fs::path resolved_folder = fs::canonical(*folder, error);
        if (!error && path_text_is_within(resolved.native(), resolved_folder.native(), '/')) {
            return true;
        }
    }
    return false;
}

Expected<ItemImageBytes, std::string> read_item_image_file(ClipKind kind, const fs::path& path,
                                                           bool inside_allowed_folders) {
    if (kind != ClipKind::ImageClipItem || !inside_allowed_folders ||
        !is_existing_regular_file(path)) {
        return not_an_image();
    }
    // Not blocking on open, and the opened file is checked again, so a file swapped for a pipe
    // or a device after the test above can neither stall the caller nor be read.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        return std::unexpected(os_error_text(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return not_an_image();
    }
    std::string bytes;
    if (info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    QM_TRY(append_rest_of_file(fd.get(), bytes));
    return ItemImageBytes{std::move(bytes), image_mime_for_path(path.native())};
}

Expected<ItemImageBytes, std::string> load_clip_image(const HostCore& host, std::string_view id) {
    return load_item_image(host, id, false);
}

Expected<ItemImageBytes, std::string> load_favorite_image(const HostCore& host,
                                                          std::string_view id) {
    return load_item_image(host, id, true);
}

Expected<ItemImagePath, std::string> resolve_item_image_path(const HostCore& host,
                                                             std::string_view id,
                                                             bool is_favorite) {
    Result<StoredImage> image = read_stored_image(host, id, is_favorite);
    if (!image) {
        return std::unexpected(display_core_error(image.error()));
    }
    auto path = stored_path(*image);
    if (!path || image->kind != ClipKind::ImageClipItem || !host.layout ||
        !is_inside_image_folders(*host.layout, path->second) ||
        !is_existing_regular_file(path->second)) {
        return not_an_image();
    }
    return ItemImagePath{std::move(path->first), true};
}

}  // namespace qm
