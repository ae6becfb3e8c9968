#pragma once
// Putting a phone's clipboard event on the desktop clipboard: the text or image with a private
// marker format naming the event and its origin (so the capture does not send it back), and the
// acknowledgement for the phone. The phone-sync state is reached through SyncEventLedger, the
// narrow view of it this write needs (ClipboardSyncLedger in core/lan/sync/service).

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/clipboard_payload.h"
#include "core/clipboard/write/payload_conversions.h"
#include "core/lan/sync/model/sync_event.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/util/expected.h"

namespace qm {

// Fixed failure texts of the sync write.
inline constexpr std::string_view kUnknownSyncEventMessage = "Unknown sync event.";
inline constexpr std::string_view kSyncEventNotAcceptedMessage =
    "Sync event has not been accepted.";
inline constexpr std::string_view kSyncMediaMissingMessage = "Sync media missing.";
inline constexpr std::string_view kSyncMediaChangedMessage = "Sync media changed on disk.";
// What the phone-sync state answers for an event that is no longer current.
inline constexpr std::string_view kSyncEventSupersededMessage = "Clipboard sync event superseded.";

// A pending event as the write reads it: a copy taken under the phone-sync state's lock.
struct SyncWriteEvent {
    std::string event_id;
    SyncEventKind kind = SyncEventKind::kText;
    std::optional<std::string> text;
    std::string origin_device_id;
    std::uint64_t origin_seq = 0;
    std::optional<std::string> media_path;
    std::string media_sha256;  // lower-case hex of the stored media file's content
    // The clipboard sequence number noted when the event was accepted.
    std::optional<std::uint32_t> accepted_sequence;

    bool operator==(const SyncWriteEvent&) const = default;
};

// SyncAck, SyncAckStatus and build_sync_ack: core/lan/sync/model/sync_records.h.

// Where an event stands when a write is asked for.
enum class SyncEventStanding {
    kUnknown,       // neither pending nor answered
    kAnswered,      // answered before: `receipt` holds the acknowledgement sent
    kNotAccepted,   // pending, not accepted yet
    kBeingApplied,  // an earlier request is writing it
    kReady,         // now marked as being applied: `event` holds the copy to write
};

struct SyncApplyStart {
    SyncEventStanding standing = SyncEventStanding::kUnknown;
    std::optional<SyncAck> receipt;
    std::optional<SyncWriteEvent> event;
};

// What the write asks of the phone-sync state; every call holds the state's lock for its own
// length only, never across the clipboard write.
class SyncEventLedger {
public:
    virtual ~SyncEventLedger();

    // Looks the event up; a ready event is marked as being applied.
    virtual Expected<SyncApplyStart, std::string> begin_apply(std::string_view event_id) = 0;
    // Ok while the event is current (sync and receiving on, same paired phone, accepted less
    // than 120 s ago, origin entry unchanged, still pending); else the superseded text.
    virtual Expected<void, std::string> still_current(const SyncWriteEvent& event) const = 0;
    // In one lock hold: `decide` is told whether the event is still current and answers the
    // acknowledgement; the event leaves the pending ones, the acknowledgement becomes its
    // receipt and is queued for the phone (a failed one's error becomes the last error), and the
    // state is saved. Answers the acknowledgement, or the saving error text.
    virtual Expected<SyncAck, std::string> finish_apply(
        const SyncWriteEvent& event, const std::function<SyncAck(bool still_current)>& decide) = 0;
};

// The marker's JSON text: {"eventId":...,"originDeviceId":...,"originSeq":...}, compact.
std::string sync_origin_marker_json(const SyncWriteEvent& event);
// The text and the marker; an empty payload in headless mode.
Expected<EncodedClipboardPayload, std::string> build_sync_text_payload(std::string_view text,
                                                                       std::string_view marker,
                                                                       bool headless);
// The media file's bitmap, PNG and the marker after the content check ("Sync media missing.",
// the reading error, "Sync media changed on disk.", the bitmap conversion's error); an empty
// payload in headless mode.
Expected<EncodedClipboardPayload, std::string> build_sync_image_payload(
    const SyncWriteEvent& event, std::string_view marker, bool headless,
    const PayloadConversions& conversions);
// The status of a finished write: applied when it succeeded; failed when the event is still
// current, except superseded when the clipboard moved past the number noted at acceptance;
// superseded otherwise.
SyncAckStatus decide_sync_status(bool write_succeeded, bool still_current,
                                 std::optional<std::uint32_t> accepted_sequence,
                                 std::uint32_t current_sequence);
// True when the origin map has an entry for the key whose value equals `value` byte for byte.
bool sync_origin_entry_matches(const std::map<std::string, std::string>& origin_map,
                               std::string_view key, std::string_view value);

// Applies an accepted event: writes it under the paste lock (guarded by the number noted at
// acceptance, re-checked before and after the clipboard is taken) and answers its
// acknowledgement; "Unknown sync event." or "Sync event has not been accepted." before any
// write; a saving error of the state in place of the acknowledgement.
Expected<SyncAck, std::string> apply_sync_event_to_clipboard(SyncEventLedger& ledger,
                                                             const ClipboardWriter& writer,
                                                             std::mutex& paste_lock,
                                                             std::string_view event_id,
                                                             const PayloadConversions& conversions);

}  // namespace qm
