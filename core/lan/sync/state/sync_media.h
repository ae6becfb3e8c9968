#pragma once
// The media store of synced images: one file per image in the sync state's media folder, named
// by the lower-case hex SHA-256 of its bytes and ".png" or ".jpg". The folder holds at most
// 512 MiB; nothing is evicted to make room, a store that would pass the bound is refused.
// Identical images share one file; files are never deleted here.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr std::uint64_t kSyncMediaLimitBytes = 536'870'912;

inline constexpr std::string_view kInvalidSyncSha256Message = "Invalid SHA-256.";
inline constexpr std::string_view kUnsupportedSyncImageTypeMessage = "Unsupported image type.";
inline constexpr std::string_view kSyncMediaFullMessage =
    "Clipboard sync media storage reached its 512 MiB limit.";
inline constexpr std::string_view kSyncMediaNotFoundMessage = "Sync media not found.";
inline constexpr std::string_view kSyncMediaPersistPrefix = "failed to persist temporary file: ";

// True for exactly 64 characters 0-9 or a-f.
bool is_sync_sha256(std::string_view text);

// The file of an image: "Invalid SHA-256." for a malformed digest, "Unsupported image type."
// for a type other than "image/png" and "image/jpeg".
Expected<std::filesystem::path, std::string> sync_media_path(const std::filesystem::path& media_dir,
                                                             std::string_view sha256,
                                                             std::string_view mime_type);

// Stores the bytes (whose digest the caller has checked to be `sha256`) under the media lock and
// gives the file: a file already holding these bytes is kept as it is (even when the folder is
// full); otherwise the folder's regular files plus the new bytes must stay within the bound, and
// the bytes go to a temporary file in the folder, flushed, then moved over the file. A failed
// store leaves no partial file under the final name.
Expected<std::filesystem::path, std::string> store_sync_media(ClipboardSyncState& state,
                                                              std::string_view sha256,
                                                              std::string_view mime_type,
                                                              std::string_view bytes);

// The stored file of a digest, the PNG one first; "Sync media not found." when neither exists.
// Takes no lock.
Expected<std::filesystem::path, std::string> find_sync_media(const ClipboardSyncState& state,
                                                             std::string_view sha256);

}  // namespace qm
