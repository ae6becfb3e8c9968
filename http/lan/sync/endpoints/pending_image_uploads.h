#pragma once
// The image events that wait for their bytes: an image event uploaded by a phone is held here
// (in memory, inside the event feed of the running listener, under the feed's lock) for 120 s,
// during which that phone may upload the bytes, once or again. At most 32 are held.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/util/expected.h"
#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

inline constexpr std::size_t kMaxPendingImageUploads = 32;
inline constexpr std::chrono::seconds kPendingImageUploadLife{120};

struct PendingImageUpload {
    std::string device_id;  // the authenticated phone that uploaded the event
    std::chrono::steady_clock::time_point expires_at;
    bool replay = false;  // the event was sent as a replay
    bool operator==(const PendingImageUpload&) const = default;
};

// Event id -> the upload waiting for its bytes.
using PendingImageUploads = std::unordered_map<std::string, PendingImageUpload>;

// An image event taken: every entry expired at `now` is dropped; then, while fewer than 32 are
// held or the event is held already, the event is held (again) for 120 s from `now`, for the
// device, as a replay when `replay` is true or the entry it replaces was one. False (nothing
// held) when 32 others are held.
bool hold_pending_image_upload(PendingImageUploads& uploads, const std::string& event_id,
                               std::string_view device_id, bool replay,
                               std::chrono::steady_clock::time_point now);

// The checks of a media upload, in order, on the entry copied for its event: none held, 404
// "Unknown image upload."; another phone's, 403 "Image upload belongs to another device.";
// expired at `now`, 410 "Image upload expired.". The entry when it may be used.
Expected<PendingImageUpload, SyncFailure> check_media_upload(
    const std::optional<PendingImageUpload>& entry, std::string_view device_id,
    std::chrono::steady_clock::time_point now);

}  // namespace qm::http
