/*
 * Keeps image events in a map by event id until their bytes arrive: one function adds or renews an
 * entry, the other judges a copy of it. Neither takes a lock.
 */
#include "http/lan/sync/endpoints/pending_image_uploads.h"

#include <iterator>

namespace qm::http {

bool hold_pending_image_upload(PendingImageUploads& uploads, const std::string& event_id,
                               std::string_view device_id, bool replay,
                               std::chrono::steady_clock::time_point now) {
    // Swept before the limit is tested, so expired entries take no room; an expired entry for this
    // same event goes too, and its replay mark with it.
    std::erase_if(uploads, [now](const auto& entry) { return entry.second.expires_at <= now; });
    const auto held = uploads.find(event_id);
    if (held == uploads.end() && uploads.size() >= kMaxPendingImageUploads) {
        return false;
    }
    // Read before the entry is overwritten: a replay sent again without the mark stays a replay.
    const bool was_replay = held != uploads.end() && held->second.replay;
    uploads.insert_or_assign(event_id,
                             PendingImageUpload{.device_id = std::string(device_id),
                                                .expires_at = now + kPendingImageUploadLife,
                                                .replay = replay || was_replay});
    return true;
}

Expected<PendingImageUpload, SyncFailure> check_media_upload(
    const std::optional<PendingImageUpload>& entry, std::string_view device_id,
    std::chrono::steady_clock::time_point now) {
    if (!entry) {
        return std::unexpected(SyncFailure{.status = 404, .message = "Unknown image upload."});
    }
    if (entry->device_id != device_id) {
        return std::unexpected(
            SyncFailure{.status = 403, .message = "Image upload belongs to another device."});
    }
    // The same boundary as the sweep: an entry held at 0 s is already expired at 120 s exactly.
    if (now >= entry->expires_at) {
        return std::unexpected(SyncFailure{.status = 410, .message = "Image upload expired."});
    }
    return *entry;
}

}  // namespace qm::http
