#pragma once
// The receipts of events that came from phones, with the per-phone high-water marks, and the
// release of a phone's unfinished events. Both run on the sync state's fields with the state
// lock held by the caller, who saves the state afterwards (and puts its copy back when the save
// fails). Neither can fail.

#include <string_view>

#include "core/lan/sync/model/sync_event.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/lan/sync/state/clipboard_sync_state.h"

namespace qm {

// Records the event's receipt: an older receipt of the same event id is removed, the phone's
// high-water mark becomes the larger of itself and the event's originSeq, the new receipt goes
// to the end, and the oldest receipts beyond 512 are dropped.
void enqueue_sync_event(ClipboardSyncFields& state, SyncEvent event, SyncAck ack);

// Cuts a phone's unfinished events loose (the phone was paired again or forgotten): its
// receipts still "accepted" become "superseded", and its pending events are removed.
void release_device_pending_events(ClipboardSyncFields& state, std::string_view device_id);

}  // namespace qm
