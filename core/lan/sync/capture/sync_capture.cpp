#include "core/lan/sync/capture/sync_capture.h"

#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/checks/sync_image_check.h"
#include "core/lan/sync/state/sync_media.h"
#include "core/util/hash.h"
#include "core/util/uuid.h"

namespace qm {
namespace {

// Steps 5 to 7 outcome: what the snapshot becomes.
struct CapturedContent {
    bool image = false;
    std::string sha256;
    std::optional<SyncImageInfo> info;
    std::string text;
};

void note_failure(ClipboardSyncState& sync, std::string text, spdlog::logger* log) {
    sync.fields.lock()->last_error = text;
    if (log) {
        log->warn("{} error={}", kSyncCaptureFailedLog, text);
    }
}

bool never_offered(const ClipboardSnapshot& snapshot) {
    return snapshot.excluded || !snapshot.files.empty() || snapshot.action_item.has_value() ||
           snapshot.action_steps.has_value();
}

SyncEvent image_sync_event(std::string origin_device_id, std::uint64_t origin_seq,
                           const CapturedContent& content) {
    SyncEvent event;
    event.type = std::string(kSyncEventType);
    event.version = kSyncEventVersion;
    event.event_id = new_uuid_hyphenated();
    event.origin_device_id = std::move(origin_device_id);
    event.origin_seq = origin_seq;
    event.kind = SyncEventKind::kImage;
    event.sha256 = content.sha256;
    event.image = SyncImage{
        .mime_type = content.info->mime_type,
        .size_bytes = content.info->size_bytes,
        .width = content.info->width,
        .height = content.info->height,
    };
    return event;
}

}  // namespace

void capture_clipboard_for_sync(ClipboardSyncState& sync, std::uint32_t clipboard_sequence,
                                const ClipboardSnapshot& snapshot, spdlog::logger* log) {
    if (!sync.sync_active.load() || snapshot.sync_origin) {
        return;
    }
    std::uint64_t counter = 0;
    std::uint64_t generation = 0;
    {
        auto fields = sync.fields.lock();
        if (!fields->durable.enabled) {
            return;
        }
        if (clipboard_sequence != 0 && fields->last_captured_sequence == clipboard_sequence) {
            return;
        }
        fields->last_captured_sequence =
            clipboard_sequence != 0 ? std::optional(clipboard_sequence) : std::nullopt;
        counter = ++fields->acceptance_counter;
        if (!fields->durable.send_enabled) {
            return;
        }
        generation = fields->generation;
    }

    if (never_offered(snapshot)) {
        return;
    }
    CapturedContent content;
    if (snapshot.image_png) {
        auto info = validate_sync_image(*snapshot.image_png);
        if (!info) {
            note_failure(sync, std::move(info).error(), log);
            return;
        }
        content.image = true;
        content.sha256 = sha256_hex(*snapshot.image_png);
        if (auto stored =
                store_sync_media(sync, content.sha256, info->mime_type, *snapshot.image_png);
            !stored) {
            note_failure(sync, std::move(stored).error(), log);
            return;
        }
        content.info = std::move(*info);
    } else if (snapshot.text) {
        content.text = *snapshot.text;
    } else {
        return;
    }

    // Before the lock, which the sync endpoints take too: the first call may wait for the LAN
    // identity to be made.
    const std::string& desktop_id = sync.desktop_id();
    std::optional<std::string> failure;
    {
        auto fields = sync.fields.lock();
        DurableState& durable = fields->durable;
        if (!durable.enabled || !durable.send_enabled || fields->generation != generation ||
            fields->acceptance_counter != counter) {
            return;
        }
        if (durable.local_sequence == std::numeric_limits<std::uint64_t>::max()) {
            failure = std::string(kSyncSequenceExhaustedMessage);
        } else {
            const std::uint64_t previous = durable.local_sequence;
            const std::uint64_t origin_seq = ++durable.local_sequence;
            SyncEvent event = content.image
                                  ? image_sync_event(desktop_id, origin_seq, content)
                                  : new_text_sync_event(new_uuid_hyphenated(), desktop_id,
                                                        origin_seq, std::move(content.text));
            if (auto valid = validate_sync_event(event); !valid) {
                // The number stays used: the next saved event skips it.
                failure = std::move(valid).error();
            } else if (auto saved = serialize_sync_state(sync.state_path, durable); !saved) {
                durable.local_sequence = previous;
                failure = std::move(saved).error();
            } else {
                // Sent under the lock, so events leave in sequence order; nobody listening drops
                // it.
                (void)sync.event_channel.send(std::move(event));
            }
        }
    }
    if (failure) {
        note_failure(sync, std::move(*failure), log);
    }
}

void install_sync_capture_hook(const ClipboardMonitorState& monitor,
                               std::shared_ptr<ClipboardSyncState> sync,
                               std::shared_ptr<spdlog::logger> log) {
    if (!sync) {
        return;
    }
    monitor.sync_capture_enabled->store(sync->sync_active.load());
    install_snapshot_observer(
        monitor, [sync, log](std::uint32_t sequence, const ClipboardSnapshot& snapshot) {
            capture_clipboard_for_sync(*sync, sequence, snapshot, log.get());
        });
}

}  // namespace qm
