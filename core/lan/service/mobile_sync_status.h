#pragma once
// Phone sync as the user and the phones see it: the status object every sync view shows, the
// pairing of a phone from the current six-digit code, and the two host methods that switch phone
// sync and forget a phone. Each operation that changes the phone-sync state saves it before it
// lets go of the state's lock, puts the state back when the save fails, and announces the new
// status as "clipboardSyncChanged" through the context's event sink.
//
// Lock order: the sync-switch lock (switch changes only), the LAN state's lock (inside
// update_lan_config), the phone-sync state's lock, then the LAN state's lock (the pair code).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/context/lan_context.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct SyncClient;

// The fixed size limits of phone sync, as the status reports them.
inline constexpr std::uint64_t kSyncStatusMaxTextBytes = 1048576;
inline constexpr std::uint64_t kSyncStatusMaxImageBytes = 33554432;
inline constexpr std::uint64_t kSyncStatusMaxImagePixels = 40000000;
inline constexpr std::uint64_t kSyncStatusMaxMediaCacheBytes = 536870912;

// The failure texts of pairing.
inline constexpr std::string_view kSyncDeviceIdMissing = "deviceId missing.";
inline constexpr std::string_view kSyncIdentifierInvalid = "Invalid sync identifier.";
inline constexpr std::string_view kSyncPairWithSelf = "Cannot pair the desktop with itself.";
inline constexpr std::string_view kSyncPairCodeMissing = "pairCode missing.";
inline constexpr std::string_view kSyncTooManyClients = "Too many paired sync clients.";
inline constexpr std::string_view kSyncPairCodeRefused =
    "Pair code is invalid, expired, or exhausted.";
// The router's refusal of a forget request without a text deviceId.
inline constexpr std::string_view kSyncForgetDeviceIdRequired = "deviceId is required";

// The host event that carries the phone-sync status after every change of it.
inline constexpr std::string_view kClipboardSyncChangedEvent = "clipboardSyncChanged";

// The status object.
struct ClipboardSyncSettings {
    int version = 1;
    std::string desktop_id;
    bool enabled = false;
    bool receive_enabled = true;
    bool send_enabled = true;
    std::vector<Json> clients;  // sync_client_json of each phone, ordered by "id" (bytes)
    std::optional<std::string> error;
    bool listener_running = false;
};

// {id, deviceId, name, lastSeen (RFC 3339 UTC text or null), role "client", capabilities
// ["text", "image"]}, in this order.
Json sync_client_json(const SyncClient& client);

// {version, desktopId, enabled, receiveEnabled, sendEnabled, clients, error, limits
// {maxTextBytes, maxImageBytes, maxImagePixels, maxMediaCacheBytes}, listenerRunning}, in this
// order.
Json clipboard_sync_settings_json(const ClipboardSyncSettings& status);

// mobileSync.status.get: the switches, phones and last error copied under the phone-sync
// state's lock, then the listener's flag; while sync is on, a LAN listener failure (the text
// "error" of get_lan_status) stands in for the error. Never fails.
ClipboardSyncSettings get_mobile_sync_status(const LanContext& lan);

// Queues "clipboardSyncChanged" with the status as it is now; takes the HostState lock, so the
// caller holds no other lock of the host.
void announce_mobile_sync_status(const LanContext& lan);

// Uses the current pairing code (shared with PC pairing) under the LAN state's lock, as a try
// from the source address: an expired or used-up code is replaced first; a source that has used
// up its own tries is refused without counting; the exact code succeeds and is replaced, so it
// pairs one device only; any other text counts as one wrong try of the source. A replaced code
// is announced. Every refusal is kSyncPairCodeRefused.
Expected<void, std::string> consume_pair_code(const LanContext& lan, std::string_view code,
                                              std::string_view source);

// A phone's pair request {deviceId, pairCode (else code), name} from a source address: checks
// it, uses up the pair code, stores the phone with the SHA-256 digest of a new token (replacing
// an earlier pairing of the same device, whose token and unfinished events end at once), saves
// the state and announces it. Answers {version 1, desktopId, token, capabilities}. Failures: the
// texts above, or the save's text (the state as before; the code stays used).
OperationResult<Json> pair_mobile_client(const LanContext& lan, const Json& request,
                                         std::string_view source);

// mobileSync.config.update: any of the booleans enabled, receiveEnabled, sendEnabled (checked in
// that order: "<name> must be a boolean." for the first of another type, before anything
// changes); params that are not an object change no switch. Turning sync on (or leaving it on)
// switches LAN sharing on first, whose failure is the result with nothing changed. Saves the
// state (a failed save restores it), clears its last error and answers the status it announced.
OperationResult<ClipboardSyncSettings> update_mobile_sync_config(const LanContext& lan,
                                                                 const Json& params);

// mobileSync.client.forget: removes the phone with exactly that device id (none is no error),
// drops its unfinished events, saves and announces. A failed save puts the phone back and is the
// result.
OperationResult<void> forget_mobile_sync_client(const LanContext& lan, std::string_view device_id);

}  // namespace qm
