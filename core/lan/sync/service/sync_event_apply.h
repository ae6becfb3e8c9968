#pragma once
// A phone's events on the host: accepting an upload, applying an accepted event to the history
// (text at once, an image once its bytes came), the check that runs right before an event is
// written to the clipboard, and finishing an event that is not written there. Applies run one at
// a time under the LAN context's sync-apply lock; locks nest in the order sync-apply, sync state,
// store; no lock is held while image bytes are hashed, decoded or stored.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/lan/sync/checks/sync_accept_outcome.h"
#include "core/lan/sync/model/sync_event.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/expected.h"

namespace qm {

// The source process name of a history item that came from a phone.
inline constexpr std::string_view kSyncClipSourceProcessName = "StowLark Sync";

inline constexpr std::string_view kSyncUnknownOrExpiredMessage = "Unknown or expired sync event.";
inline constexpr std::string_view kSyncImageBytesMissingMessage = "Image bytes missing.";
inline constexpr std::string_view kSyncImageMismatchMessage = "Image metadata or hash mismatch.";
inline constexpr std::string_view kSyncTextWithBytesMessage =
    "Text events do not accept image bytes.";
inline constexpr std::string_view kSyncRevokedMessage = "Sync event was revoked or expired.";
inline constexpr std::string_view kSyncNotAcceptedMessage = "Sync event has not been accepted.";
inline constexpr std::string_view kSyncUnknownEventMessage = "Unknown sync event.";
inline constexpr std::string_view kSyncSupersededMessage = "Clipboard sync event superseded.";

// Accepts a phone's upload (the X-Wyndlace-Device and Authorization values, none when absent):
// the event's checks, then, under the sync state's lock, the credentials and the acceptance
// rules. The clipboard's sequence number is noted unless the process is headless.
Expected<SyncAcceptOutcome, std::string> accept_incoming_sync_event(
    const LanContext& lan, SyncEvent event, std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization);

// Puts an accepted event into the history: `image_bytes` are the uploaded bytes of an image event
// (none for a text event, or before they came). Answers "accepted" (the event stays pending,
// marked applied, for the clipboard step), "superseded" for an event made stale by a switch or
// a new pairing, the stored ack of a finished event, or the failure's text.
Expected<SyncAck, std::string> apply_sync_event(const LanContext& lan, std::string_view event_id,
                                                std::optional<std::string> image_bytes);

// Finishes an applied event without writing it to the clipboard: its receipt becomes
// "superseded" and it leaves the pending events. The stored ack of a finished event;
// "Sync event has not been accepted." or "Unknown sync event." otherwise.
Expected<SyncAck, std::string> finish_sync_event_without_clipboard(const LanContext& lan,
                                                                   std::string_view event_id);

// Whether `entry` (a copy taken when its clipboard write was scheduled) may still reach the
// clipboard: sync and receiving on, no switch changed, no other event accepted and no local copy
// captured since, under 120 s old, the same pairing of its phone, still pending. Takes the lock.
Expected<void, std::string> ensure_sync_event_current(ClipboardSyncState& sync,
                                                      const PendingSyncEvent& entry,
                                                      std::chrono::steady_clock::time_point now);
Expected<void, std::string> ensure_sync_event_current(ClipboardSyncState& sync,
                                                      const PendingSyncEvent& entry);
// The same conditions on the fields, whose lock the caller holds.
bool sync_event_is_current(const ClipboardSyncFields& sync, const PendingSyncEvent& entry,
                           std::chrono::steady_clock::time_point now);

// True when no paired phone has `device_id`, or its token hash differs byte for byte.
bool sync_client_token_changed(const std::map<std::string, SyncClient>& clients,
                               std::string_view device_id, std::string_view token_hash);

// The id of the history item an event becomes: "sync-" and the SHA-256 of origin ":" event id.
std::string sync_clip_item_id(std::string_view origin_device_id, std::string_view event_id);

// The host's phone-sync state (none in a process without phone sync).
std::shared_ptr<ClipboardSyncState> host_clipboard_sync_state(const LanContext& lan);

}  // namespace qm
