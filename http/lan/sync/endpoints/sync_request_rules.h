#pragma once
// The rules of a phone-sync request that need nothing of the clipboard-sync state: which route
// a method and path name, the identifiers and keys a path carries, the pairing and
// acknowledgement bodies, and the query of the long poll.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

inline constexpr std::string_view kInvalidSyncIdentifierText = "Invalid sync identifier.";
inline constexpr std::string_view kUnknownSyncEndpointText = "Unknown clipboard sync endpoint.";

// An event or device identifier: 1 to 128 bytes, each an ASCII letter or digit, "_" or "-";
// anything else fails with "Invalid sync identifier.".
Expected<void, std::string> validate_sync_identifier(std::string_view text);

enum class SyncRoute {
    kPair,         // POST of the pairing path, served without credentials
    kPollEvents,   // GET .../events
    kBlob,         // GET .../blobs/{sha256}
    kMediaUpload,  // PUT .../events/{eventId}/media
    kEventUpload,  // POST .../events
    kAck,          // POST .../acks
    kUnknown,      // 404 "Unknown clipboard sync endpoint."
};

// The route of a phone-sync request, by its method (compared exactly) and path.
SyncRoute sync_request_route(std::string_view method, std::string_view path);

// The path after its leading "/wyndlace/sync/v1"; empty for a path without that beginning.
std::string_view sync_path_remainder(std::string_view path);

// The event id of a media upload: the remainder with every leading "/events/" and then every
// trailing "/media" taken off, repeats included (unchecked).
std::string media_upload_event_id(std::string_view remainder);

// The key of a blob download: the remainder with every leading "/blobs/" taken off (unchecked).
std::string blob_download_key(std::string_view remainder);

// "image/jpeg" for a file whose extension is exactly "jpg", else "image/png".
std::string blob_content_type(const std::filesystem::path& path);

// The body as JSON: the value, or 400 with the reader's text.
Expected<Json, SyncFailure> read_sync_json_body(std::string_view body);

// The pairing request as it goes to the clipboard-sync state: the body must be an object whose
// `version` is the JSON integer 1 (400 "Unsupported sync version." otherwise); without `name`
// it gets `name` from `deviceName` (null without one). Unreadable JSON: 400 with the reader's
// text.
Expected<Json, SyncFailure> read_pairing_request(std::string_view body);

// An acknowledgement's body: a string `eventId` ("eventId missing."), a valid identifier
// ("Invalid sync identifier."), a `status` that names one of the four ("Invalid acknowledgement
// status."), all 400. Nothing else is looked at.
Expected<void, SyncFailure> check_sync_ack_request(std::string_view body);

// True when the upload is an object whose `replay` is the JSON boolean true.
bool is_replay_upload(const Json& body);

// The longest a poll waits.
inline constexpr std::uint64_t kSyncPollMaxWaitMs = 25000;

// The query of a long poll.
struct SyncPollQuery {
    std::uint64_t after = 0;
    std::uint64_t wait_ms = kSyncPollMaxWaitMs;  // already capped at 25,000
    bool resuming = false;
    bool operator==(const SyncPollQuery&) const = default;
};

// `after` (default 0; 400 "Invalid cursor."), `waitMs` (default 25000, capped; 400 "Invalid
// waitMs.") and `resuming` (exactly "1"), read from the raw query.
Expected<SyncPollQuery, SyncFailure> read_sync_poll_query(std::string_view query);

}  // namespace qm::http
