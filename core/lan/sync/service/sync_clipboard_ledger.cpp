#include "core/lan/sync/service/sync_clipboard_ledger.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "core/config/ui_language/unavailable.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/context/lan_host_calls.h"
#include "core/lan/sync/service/sync_event_apply.h"
#include "core/lan/sync/state/sync_receipts.h"
#include "core/util/path.h"

namespace qm {
namespace {

SyncWriteEvent sync_write_event(const PendingSyncEvent& entry) {
    return SyncWriteEvent{
        .event_id = entry.event.event_id,
        .kind = entry.event.kind,
        .text = entry.event.text,
        .origin_device_id = entry.event.origin_device_id,
        .origin_seq = entry.event.origin_seq,
        .media_path =
            entry.media_path ? std::optional(path_utf8_text(*entry.media_path)) : std::nullopt,
        .media_sha256 = entry.event.sha256,
        .accepted_sequence = entry.clipboard_sequence,
    };
}

// Whether the event's pending entry is still current; false once it is gone.
bool pending_entry_current(const ClipboardSyncFields& fields, std::string_view event_id) {
    const auto pending = fields.pending_events.find(std::string(event_id));
    return pending != fields.pending_events.end() &&
           sync_event_is_current(fields, pending->second, std::chrono::steady_clock::now());
}

}  // namespace

ClipboardSyncLedger::ClipboardSyncLedger(std::shared_ptr<ClipboardSyncState> sync)
    : sync_(std::move(sync)) {}

Expected<SyncApplyStart, std::string> ClipboardSyncLedger::begin_apply(std::string_view event_id) {
    auto fields = sync_->fields.lock();
    const auto pending = fields->pending_events.find(std::string(event_id));
    if (pending != fields->pending_events.end()) {
        if (!pending->second.applied) {
            return SyncApplyStart{.standing = SyncEventStanding::kNotAccepted};
        }
        return SyncApplyStart{.standing = SyncEventStanding::kReady,
                              .event = sync_write_event(pending->second)};
    }
    for (const SyncReceipt& receipt : fields->durable.receipts) {
        if (receipt.event_id == event_id) {
            return SyncApplyStart{.standing = SyncEventStanding::kAnswered, .receipt = receipt.ack};
        }
    }
    return SyncApplyStart{.standing = SyncEventStanding::kUnknown};
}

Expected<void, std::string> ClipboardSyncLedger::still_current(const SyncWriteEvent& event) const {
    if (!pending_entry_current(*sync_->fields.lock(), event.event_id)) {
        return std::unexpected(std::string(kSyncEventSupersededMessage));
    }
    return {};
}

Expected<SyncAck, std::string> ClipboardSyncLedger::finish_apply(
    const SyncWriteEvent& event, const std::function<SyncAck(bool still_current)>& decide) {
    auto fields = sync_->fields.lock();
    const auto pending = fields->pending_events.find(event.event_id);
    if (pending == fields->pending_events.end()) {
        // Finished meanwhile (the phone paired again, or the event was purged): its receipt's
        // answer stands.
        for (const SyncReceipt& receipt : fields->durable.receipts) {
            if (receipt.event_id == event.event_id) {
                return receipt.ack;
            }
        }
        return std::unexpected(std::string(kUnknownSyncEventMessage));
    }
    const PendingSyncEvent entry = pending->second;
    SyncAck ack = decide(sync_event_is_current(*fields, entry, std::chrono::steady_clock::now()));
    DurableState rollback = rebuild_sync_event_index(fields->durable);
    const std::optional<std::string> previous_error = fields->last_error;
    enqueue_sync_event(*fields, entry.event, ack);
    if (ack.status == SyncAckStatus::kFailed && ack.error) {
        fields->last_error = ack.error;
    }
    if (auto saved = serialize_sync_state(sync_->state_path, fields->durable); !saved) {
        fields->durable = std::move(rollback);
        fields->last_error = previous_error;
        return std::unexpected(std::move(saved).error());
    }
    fields->pending_events.erase(entry.event.event_id);
    return ack;
}

Expected<SyncAck, std::string> apply_sync_event_to_clipboard(const LanContext& lan,
                                                             std::string_view event_id) {
    if (!lan.clipboard_sync || !lan.sync_apply_lock) {
        return std::unexpected(operation_unavailable_message("Phone clipboard sync"));
    }
    std::lock_guard applying(*lan.sync_apply_lock);
    return lan.host->write_sync_event_to_clipboard(lan.clipboard_sync, event_id);
}

}  // namespace qm
