#include "core/lan/sync/service/sync_event_apply.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <utility>

#include "core/config/ui_language/unavailable.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/context/lan_host_calls.h"
#include "core/lan/service/mobile_sync_status.h"
#include "core/lan/sync/checks/sync_acceptance.h"
#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/checks/sync_image_check.h"
#include "core/lan/sync/state/sync_media.h"
#include "core/lan/sync/state/sync_receipts.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/hash.h"
#include "core/util/path.h"

namespace qm {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::unexpected<std::string> refuse_apply(std::string_view message) {
    return std::unexpected(std::string(message));
}

std::string sync_unavailable_message() {
    return operation_unavailable_message("Phone clipboard sync");
}

// The stored ack of a finished event, when it has a receipt.
std::optional<SyncAck> receipt_ack(const ClipboardSyncFields& sync, std::string_view event_id) {
    for (const SyncReceipt& receipt : sync.durable.receipts) {
        if (receipt.event_id == event_id) {
            return receipt.ack;
        }
    }
    return std::nullopt;
}

// The history item of an event: a text clip, or an image clip of the stored file.
ClipRecord sync_clip_record(const PendingSyncEvent& entry,
                            const std::optional<std::filesystem::path>& media) {
    const SyncEvent& event = entry.event;
    ClipRecord record = new_text_clip(
        event.kind == SyncEventKind::kText && event.text ? *event.text : std::string(),
        std::string(kSyncClipSourceProcessName));
    record.id = sync_clip_item_id(event.origin_device_id, event.event_id);
    if (event.kind == SyncEventKind::kImage) {
        record.kind = ClipKind::ImageClipItem;
        record.image_path = media ? path_utf8_text(*media) : std::string();
        record.content_hash = event.sha256;
    }
    return record;
}

// Checks the uploaded bytes against the event and stores them; the stored file, or the text.
Expected<std::filesystem::path, std::string> store_event_image(ClipboardSyncState& sync,
                                                               const SyncEvent& event,
                                                               const std::string& bytes) {
    if (!event.image || sha256_hex(bytes) != event.sha256) {
        return refuse_apply(kSyncImageMismatchMessage);
    }
    QM_ASSIGN_OR_RETURN(const SyncImageInfo info, validate_sync_image(bytes));
    const SyncImage& declared = *event.image;
    if (info.size_bytes != declared.size_bytes || info.width != declared.width ||
        info.height != declared.height || info.mime_type != declared.mime_type) {
        return refuse_apply(kSyncImageMismatchMessage);
    }
    return store_sync_media(sync, event.sha256, info.mime_type, bytes);
}

// Whether switches or the phone's pairing changed since the event was accepted.
bool event_is_stale(const ClipboardSyncFields& sync, const PendingSyncEvent& entry) {
    if (!sync.durable.enabled || !sync.durable.receive_enabled ||
        sync.generation != entry.generation) {
        return true;
    }
    return entry.token_hash &&
           sync_client_token_changed(sync.durable.clients, entry.event.origin_device_id,
                                     *entry.token_hash);
}

// Under the lock: the stale event's superseded receipt, saved. A failed save puts the durable
// part back (the entry stays pending) and answers the save's text.
Expected<SyncAck, std::string> finish_stale_event(const ClipboardSyncState& state,
                                                  ClipboardSyncFields& sync,
                                                  const PendingSyncEvent& entry) {
    SyncAck ack = build_sync_ack(entry.event.event_id, SyncAckStatus::kSuperseded);
    DurableState rollback = rebuild_sync_event_index(sync.durable);
    enqueue_sync_event(sync, entry.event, ack);
    if (auto saved = serialize_sync_state(state.state_path, sync.durable); !saved) {
        sync.durable = std::move(rollback);
        return std::unexpected(std::move(saved).error());
    }
    sync.pending_events.erase(entry.event.event_id);
    return ack;
}

// Under the lock: the item is in the history (found by its id or inserted); false when the store
// skipped it as a repeat of the newest row; the store's text on failure.
Expected<bool, std::string> put_in_history(const SharedStore& store, const ClipRecord& record) {
    if (!store) {
        return std::unexpected(sync_unavailable_message());
    }
    auto connection = store->lock();
    if (select_clip_item_by_id(*connection, record.id)) {
        return true;
    }
    auto inserted = insert_clip_item_row(*connection, record, false);
    if (!inserted) {
        return std::unexpected(display_core_error(inserted.error()));
    }
    return inserted->has_value();
}

}  // namespace

std::string sync_clip_item_id(std::string_view origin_device_id, std::string_view event_id) {
    std::string key(origin_device_id);
    key += ':';
    key += event_id;
    return "sync-" + sha256_hex(key);
}

std::shared_ptr<ClipboardSyncState> host_clipboard_sync_state(const LanContext& lan) {
    return lan.clipboard_sync;
}

Expected<SyncAcceptOutcome, std::string> accept_incoming_sync_event(
    const LanContext& lan, SyncEvent event, std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization) {
    const std::optional<std::uint32_t> clipboard_sequence = lan.host->clipboard_sequence();
    if (auto valid = validate_sync_event(event); !valid) {
        return std::unexpected(std::move(valid).error());
    }
    const std::shared_ptr<ClipboardSyncState> sync = host_clipboard_sync_state(lan);
    if (!sync) {
        return std::unexpected(sync_unavailable_message());
    }
    // Before the lock: the first call may wait for the LAN identity to be made.
    const std::string& desktop_id = sync->desktop_id();
    auto fields = sync->fields.lock();
    return accept_validated_sync_event(desktop_id, *fields, std::move(event), device_header,
                                       authorization, clipboard_sequence, SteadyClock::now());
}

Expected<SyncAck, std::string> apply_sync_event(const LanContext& lan, std::string_view event_id,
                                                std::optional<std::string> image_bytes) {
    const std::shared_ptr<ClipboardSyncState> sync = host_clipboard_sync_state(lan);
    if (!sync || !lan.sync_apply_lock) {
        return std::unexpected(sync_unavailable_message());
    }
    std::lock_guard applying(*lan.sync_apply_lock);

    PendingSyncEvent entry;
    {
        auto fields = sync->fields.lock();
        const auto pending = fields->pending_events.find(std::string(event_id));
        if (pending == fields->pending_events.end()) {
            if (auto ack = receipt_ack(*fields, event_id)) {
                return std::move(*ack);
            }
            return refuse_apply(kSyncUnknownOrExpiredMessage);
        }
        entry = pending->second;
    }
    if (entry.applied) {
        return build_sync_ack(event_id, SyncAckStatus::kAccepted);
    }

    std::optional<std::filesystem::path> media;
    if (entry.event.kind == SyncEventKind::kImage) {
        if (!image_bytes) {
            return refuse_apply(kSyncImageBytesMissingMessage);
        }
        auto stored = store_event_image(*sync, entry.event, *image_bytes);
        if (!stored) {
            sync->fields.lock()->last_error = stored.error();
            announce_mobile_sync_status(lan);
            return std::unexpected(std::move(stored).error());
        }
        media = std::move(*stored);
    } else if (image_bytes) {
        return refuse_apply(kSyncTextWithBytesMessage);
    }

    const ClipRecord record = sync_clip_record(entry, media);
    const SharedStore store = lan.store;
    bool present = false;
    {
        auto fields = sync->fields.lock();
        const auto pending = fields->pending_events.find(std::string(event_id));
        if (pending == fields->pending_events.end()) {
            return refuse_apply(kSyncRevokedMessage);
        }
        if (event_is_stale(*fields, pending->second)) {
            const PendingSyncEvent stale = pending->second;
            return finish_stale_event(*sync, *fields, stale);
        }
        QM_ASSIGN_OR_RETURN(present, put_in_history(store, record));

        const SyncAck ack = build_sync_ack(event_id, SyncAckStatus::kAccepted);
        DurableState rollback = rebuild_sync_event_index(fields->durable);
        const PendingSyncEvent before = pending->second;
        pending->second.applied = true;
        pending->second.media_path = media;
        enqueue_sync_event(*fields, pending->second.event, ack);
        if (auto saved = serialize_sync_state(sync->state_path, fields->durable); !saved) {
            fields->durable = std::move(rollback);
            pending->second = before;
            return std::unexpected(std::move(saved).error());
        }
    }
    if (present) {
        lan.host->clip_added(record);
    }
    return build_sync_ack(event_id, SyncAckStatus::kAccepted);
}

Expected<SyncAck, std::string> finish_sync_event_without_clipboard(const LanContext& lan,
                                                                   std::string_view event_id) {
    const std::shared_ptr<ClipboardSyncState> sync = host_clipboard_sync_state(lan);
    if (!sync) {
        return std::unexpected(sync_unavailable_message());
    }
    auto fields = sync->fields.lock();
    const auto pending = fields->pending_events.find(std::string(event_id));
    if (pending == fields->pending_events.end()) {
        if (auto ack = receipt_ack(*fields, event_id)) {
            return std::move(*ack);
        }
        return refuse_apply(kSyncUnknownEventMessage);
    }
    if (!pending->second.applied) {
        return refuse_apply(kSyncNotAcceptedMessage);
    }
    SyncAck ack = build_sync_ack(event_id, SyncAckStatus::kSuperseded);
    DurableState rollback = rebuild_sync_event_index(fields->durable);
    enqueue_sync_event(*fields, pending->second.event, ack);
    if (auto saved = serialize_sync_state(sync->state_path, fields->durable); !saved) {
        fields->durable = std::move(rollback);
        return std::unexpected(std::move(saved).error());
    }
    fields->pending_events.erase(pending);
    return ack;
}

bool sync_event_is_current(const ClipboardSyncFields& sync, const PendingSyncEvent& entry,
                           std::chrono::steady_clock::time_point now) {
    if (!sync.durable.enabled || !sync.durable.receive_enabled) {
        return false;
    }
    if (sync.generation != entry.generation || sync.acceptance_counter != entry.acceptance_number) {
        return false;
    }
    if (now - entry.accepted_at >= kSyncPendingLifetime) {
        return false;
    }
    if (entry.token_hash) {
        const auto client = sync.durable.clients.find(entry.event.origin_device_id);
        if (client == sync.durable.clients.end() ||
            client->second.token_hash != *entry.token_hash) {
            return false;
        }
    }
    return sync.pending_events.contains(entry.event.event_id);
}

Expected<void, std::string> ensure_sync_event_current(ClipboardSyncState& sync,
                                                      const PendingSyncEvent& entry,
                                                      SteadyClock::time_point now) {
    if (!sync_event_is_current(*sync.fields.lock(), entry, now)) {
        return refuse_apply(kSyncSupersededMessage);
    }
    return {};
}

Expected<void, std::string> ensure_sync_event_current(ClipboardSyncState& sync,
                                                      const PendingSyncEvent& entry) {
    return ensure_sync_event_current(sync, entry, SteadyClock::now());
}

bool sync_client_token_changed(const std::map<std::string, SyncClient>& clients,
                               std::string_view device_id, std::string_view token_hash) {
    const auto client = clients.find(std::string(device_id));
    return client == clients.end() || client->second.token_hash != token_hash;
}

}  // namespace qm
