#pragma once
// What the phone-sync endpoints do with the event feed of the running listener: short looks
// and changes under the feed's lock (never held across a wait or a call into the clipboard-sync
// state) and its wake-up signal, fired after every new entry or lag notice.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/lan/sync/endpoints/pending_image_uploads.h"
#include "http/lan/sync/endpoints/sync_poll_look.h"
#include "http/lan/sync/endpoints/sync_wake_signal.h"

namespace qm::http {

class SyncFeedView {
public:
    virtual ~SyncFeedView() = default;
    // The sequence number last given out.
    virtual std::uint64_t last_seq() = 0;
    // The look of a long poll (look_at_sync_feed on the entries held).
    virtual SyncPollLook look(const SyncPollQuery& query, std::uint64_t start_cursor) = 0;
    // hold_pending_image_upload on the feed's pending uploads.
    virtual bool hold_pending_upload(const std::string& event_id, std::string_view device_id,
                                     bool replay, std::chrono::steady_clock::time_point now) = 0;
    // A copy of the pending upload of the event, if any.
    virtual std::optional<PendingImageUpload> pending_upload(const std::string& event_id) = 0;
    // The signal the long polls wait on.
    virtual SyncWakeSignal& wake_signal() = 0;
};

}  // namespace qm::http
