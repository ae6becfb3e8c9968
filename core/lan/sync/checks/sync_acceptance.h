#pragma once
// Taking a phone's uploaded event into the sync state: the phone's credentials, the event's
// origin, the receive switches, re-sent and reused event identities, the order of each phone's
// sequence numbers and the bound on waiting events. Each function here expects the sync
// state's lock to be held by its caller and changes memory only (never the state file).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/lan/sync/checks/sync_accept_outcome.h"
#include "core/lan/sync/model/sync_event.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kSyncDeviceHeaderMissingMessage = "Sync device header missing.";
inline constexpr std::string_view kSyncBearerMissingMessage = "Sync bearer token missing.";
inline constexpr std::string_view kSyncDisabledMessage = "Clipboard sync is disabled.";
inline constexpr std::string_view kSyncClientNotPairedMessage = "Sync client is not paired.";
inline constexpr std::string_view kSyncCredentialsMessage = "Invalid sync credentials.";
inline constexpr std::string_view kSyncOriginMismatchMessage =
    "Event origin does not match paired device.";
inline constexpr std::string_view kSyncReceiveDisabledMessage =
    "Receiving clipboard sync is disabled.";
inline constexpr std::string_view kSyncEventReusedMessage =
    "Sync event identity was reused for a different payload.";
inline constexpr std::string_view kSyncTooManyPendingMessage = "Too many pending clipboard events.";

// The scheme word and its one space, exactly in this case.
inline constexpr std::string_view kSyncBearerPrefix = "Bearer ";

// A phone request's credentials (the X-Wyndlace-Device and Authorization values, each none when
// the request lacks the header): the device id, or the first failing check's text. The token
// is compared with the paired phone's stored digest in constant time.
Expected<std::string, std::string> authenticate_sync_request(
    const ClipboardSyncFields& state, std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization);

// Accepts an event that passed validate_sync_event: the credentials and every rule after them,
// in order; `desktop_id` is this desktop's sync identity. A repeat or an out-of-order event is
// answered with an ack and changes nothing; a new one becomes pending (raising the acceptance
// counter) with `clipboard_sequence` and `now` as its acceptance. Entries that waited 120 s or
// longer are purged first.
Expected<SyncAcceptOutcome, std::string> accept_validated_sync_event(
    std::string_view desktop_id, ClipboardSyncFields& state, SyncEvent event,
    std::optional<std::string_view> device_header, std::optional<std::string_view> authorization,
    std::optional<std::uint32_t> clipboard_sequence, std::chrono::steady_clock::time_point now);

}  // namespace qm
