#include "core/lan/sync/state/sync_receipts.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qm {

void enqueue_sync_event(ClipboardSyncFields& state, SyncEvent event, SyncAck ack) {
    std::vector<SyncReceipt>& receipts = state.durable.receipts;
    std::erase_if(receipts,
                  [&](const SyncReceipt& receipt) { return receipt.event_id == event.event_id; });
    auto [mark, inserted] =
        state.durable.high_water.try_emplace(event.origin_device_id, event.origin_seq);
    if (!inserted) {
        mark->second = std::max(mark->second, event.origin_seq);
    }
    std::string hash = sync_event_hash(event);
    receipts.push_back(SyncReceipt{.event_id = std::move(event.event_id),
                                   .origin_device_id = std::move(event.origin_device_id),
                                   .origin_seq = event.origin_seq,
                                   .event_hash = std::move(hash),
                                   .ack = std::move(ack)});
    if (receipts.size() > kMaxSyncReceipts) {
        const auto excess = static_cast<std::ptrdiff_t>(receipts.size() - kMaxSyncReceipts);
        receipts.erase(receipts.begin(), receipts.begin() + excess);
    }
}

void release_device_pending_events(ClipboardSyncFields& state, std::string_view device_id) {
    for (SyncReceipt& receipt : state.durable.receipts) {
        if (receipt.origin_device_id == device_id &&
            receipt.ack.status == SyncAckStatus::kAccepted) {
            receipt.ack.status = SyncAckStatus::kSuperseded;
        }
    }
    std::erase_if(state.pending_events, [&](const auto& entry) {
        return entry.second.event.origin_device_id == device_id;
    });
}

}  // namespace qm
