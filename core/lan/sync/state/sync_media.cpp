#include "core/lan/sync/state/sync_media.h"

#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/config/ui_language/unavailable.h"
#include "core/util/atomic_file.h"
#include "core/util/hash.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

using StoreError = std::unexpected<std::string>;

// The bytes held by the folder's regular files; links and sub-folders are passed over, and so
// are entries that cannot be looked at.
Expected<std::uint64_t, std::string> folder_bytes(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return StoreError(error.message());
    }
    std::uint64_t total = 0;
    for (const fs::directory_entry& entry : entries) {
        std::error_code entry_error;
        const fs::file_status status = entry.symlink_status(entry_error);
        if (entry_error || !fs::is_regular_file(status)) {
            continue;
        }
        const std::uintmax_t size = entry.file_size(entry_error);
        if (entry_error) {
            continue;
        }
        total = size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + size;
    }
    return total;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

bool is_sync_sha256(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

Expected<fs::path, std::string> sync_media_path(const fs::path& media_dir, std::string_view sha256,
                                                std::string_view mime_type) {
    if (!is_sync_sha256(sha256)) {
        return StoreError(std::string(kInvalidSyncSha256Message));
    }
    std::string_view extension;
    if (mime_type == "image/png") {
        extension = "png";
    } else if (mime_type == "image/jpeg") {
        extension = "jpg";
    } else {
        return StoreError(std::string(kUnsupportedSyncImageTypeMessage));
    }
    return media_dir / (std::string(sha256) + "." + std::string(extension));
}

Expected<fs::path, std::string> store_sync_media(ClipboardSyncState& state, std::string_view sha256,
                                                 std::string_view mime_type,
                                                 std::string_view bytes) {
    std::lock_guard media(state.media_lock);
    if (state.media_dir.empty()) {
        return StoreError(operation_unavailable_message("Phone clipboard sync"));
    }
    QM_ASSIGN_OR_RETURN(fs::path path, sync_media_path(state.media_dir, sha256, mime_type));
    QM_ASSIGN_OR_RETURN(const std::optional<std::string> existing, read_file_if_exists(path));
    if (existing && sha256_hex(*existing) == sha256) {
        return path;
    }
    std::error_code error;
    fs::create_directories(state.media_dir, error);
    if (error) {
        return StoreError(error.message());
    }
    QM_ASSIGN_OR_RETURN(const std::uint64_t held, folder_bytes(state.media_dir));
    if (saturating_add(held, bytes.size()) > kSyncMediaLimitBytes) {
        return StoreError(std::string(kSyncMediaFullMessage));
    }
    QM_ASSIGN_OR_RETURN(TempFile temp, write_temp_file_beside(path, bytes));
    if (auto moved = replace_file_with_retry(temp, path); !moved) {
        return StoreError(std::string(kSyncMediaPersistPrefix) + moved.error());
    }
    return path;
}

Expected<fs::path, std::string> find_sync_media(const ClipboardSyncState& state,
                                                std::string_view sha256) {
    if (!is_sync_sha256(sha256)) {
        return StoreError(std::string(kInvalidSyncSha256Message));
    }
    if (!state.media_dir.empty()) {
        for (std::string_view extension : {".png", ".jpg"}) {
            fs::path path = state.media_dir / (std::string(sha256) + std::string(extension));
            std::error_code error;
            if (fs::is_regular_file(path, error)) {
                return path;
            }
        }
    }
    return StoreError(std::string(kSyncMediaNotFoundMessage));
}

}  // namespace qm
