#pragma once
// The phone-sync state as the clipboard write of a phone's event sees it (SyncEventLedger), and
// that write on the host: run after apply_sync_event answered "accepted", it puts the event on
// the desktop clipboard (checked right before the write with ensure_sync_event_current) and
// records the final acknowledgement as the event's receipt. The write holds a copy of the
// event's content; its pending entry, looked up by event id under the state's lock, is what
// every check is made on.

#include <memory>
#include <string>
#include <string_view>

#include "core/clipboard/write/sync_origin_write.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/util/expected.h"

namespace qm {

class ClipboardSyncLedger final : public SyncEventLedger {
public:
    explicit ClipboardSyncLedger(std::shared_ptr<ClipboardSyncState> sync);

    // Applied pending events are ready (with their text or stored image and the clipboard number
    // noted at acceptance); pending ones not applied yet are not accepted; finished ones answer
    // their receipt's ack.
    Expected<SyncApplyStart, std::string> begin_apply(std::string_view event_id) override;
    // ensure_sync_event_current on the event's pending entry; superseded once it is gone.
    Expected<void, std::string> still_current(const SyncWriteEvent& event) const override;
    // The acknowledgement `decide` gives becomes the event's receipt (a failed one's error the
    // last error) and the event leaves the pending ones, saved; a failed save puts the durable
    // part back, keeps the event pending and answers the save's text.
    Expected<SyncAck, std::string> finish_apply(
        const SyncWriteEvent& event,
        const std::function<SyncAck(bool still_current)>& decide) override;

private:
    std::shared_ptr<ClipboardSyncState> sync_;
};

// Writes an applied event to the desktop clipboard through the context's host calls under the
// sync-apply lock (so it never runs beside an apply or another event's write) and answers the
// final acknowledgement, or the failure's text.
Expected<SyncAck, std::string> apply_sync_event_to_clipboard(const LanContext& lan,
                                                             std::string_view event_id);

}  // namespace qm
