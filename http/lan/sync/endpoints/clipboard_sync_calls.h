#pragma once
// What the phone-sync endpoints ask of the clipboard-sync state: the credential check, the
// last-seen mark, pairing, taking an uploaded event, applying it (to the history, then the
// clipboard, or recording it as superseded), the cached images and the status. Every call may
// block (it takes the state's lock, saves its file, writes the clipboard): the endpoints run
// each one on the blocking pool. The host's calls: host_clipboard_sync_calls.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/lan/sync/model/sync_event.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

// A new event the state took and holds as pending.
struct AcceptedSyncEvent {
    std::string event_id;
    SyncEventKind kind = SyncEventKind::kText;
    bool operator==(const AcceptedSyncEvent&) const = default;
};

// What taking an uploaded event gives: the acknowledgement to answer at once (a repeated or
// outdated event), or the new event.
using SyncAcceptAnswer = std::variant<SyncAck, AcceptedSyncEvent>;

// What the history step of applying gives: the acknowledgement and whether it is final (no
// clipboard step follows).
struct SyncApplyAnswer {
    SyncAck ack;
    bool final = false;
    bool operator==(const SyncApplyAnswer&) const = default;
};

class ClipboardSyncCalls {
public:
    virtual ~ClipboardSyncCalls() = default;
    // The phone's credentials (either header may be absent): its device id, or the refusal.
    virtual Expected<std::string, std::string> verify_client(
        std::optional<std::string_view> device_header,
        std::optional<std::string_view> authorization_header) = 0;
    // The phone was seen now (in memory only); an unknown device is ignored.
    virtual void touch_client(std::string_view device_id) = 0;
    // Pairs a phone from its request object, sent from the source address: the reply object
    // ({"version", "desktopId", "token", "capabilities"}) or the refusal.
    virtual Expected<Json, std::string> pair_client(Json request, std::string source) = 0;
    // An uploaded event, taken with the request's credentials (checked again with the event):
    // the answer, or the refusal.
    virtual Expected<SyncAcceptAnswer, std::string> accept_event(
        std::optional<std::string_view> device_header,
        std::optional<std::string_view> authorization_header, SyncEvent event) = 0;
    // The accepted event into the history (with its image bytes, if any).
    virtual Expected<SyncApplyAnswer, std::string> apply_event(
        std::string_view event_id, std::optional<std::string> image_bytes) = 0;
    // The applied event onto the desktop clipboard, with the sync-origin marker.
    virtual Expected<SyncAck, std::string> apply_event_to_clipboard(std::string_view event_id) = 0;
    // The applied event recorded as superseded; the clipboard is left alone.
    virtual Expected<SyncAck, std::string> supersede_event(std::string_view event_id) = 0;
    // The cached image file of a SHA-256 key (PNG before JPEG), or the refusal.
    virtual Expected<std::filesystem::path, std::string> find_media(std::string_view key) = 0;
    // Whether sending to phones is on (the status's `sendEnabled` is the boolean true).
    virtual Expected<bool, std::string> sending_enabled() = 0;
};

}  // namespace qm::http
