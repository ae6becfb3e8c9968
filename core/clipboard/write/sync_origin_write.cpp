#include "core/clipboard/write/sync_origin_write.h"

#include <cerrno>
#include <utility>

#include "core/clipboard/write/item_payloads.h"
#include "core/util/atomic_file.h"
#include "core/util/hash.h"
#include "core/util/image/image_format.h"
#include "core/util/image/image_to_png.h"
#include "core/util/json.h"
#include "core/util/path.h"

namespace qm {
namespace {

// The payload of the event, or the text that makes its write fail.
Expected<EncodedClipboardPayload, std::string> build_sync_payload(
    const SyncWriteEvent& event, bool headless, const PayloadConversions& conversions) {
    const std::string marker = sync_origin_marker_json(event);
    if (event.kind == SyncEventKind::kText) {
        // Accepting a text event requires its text; an absent one writes the empty text.
        return build_sync_text_payload(event.text ? *event.text : std::string(), marker, headless);
    }
    return build_sync_image_payload(event, marker, headless, conversions);
}

}  // namespace

SyncEventLedger::~SyncEventLedger() = default;

std::string sync_origin_marker_json(const SyncWriteEvent& event) {
    Json marker = Json::object();
    marker["eventId"] = event.event_id;
    marker["originDeviceId"] = event.origin_device_id;
    marker["originSeq"] = event.origin_seq;
    return dump_json_compact(marker);
}

Expected<EncodedClipboardPayload, std::string> build_sync_text_payload(std::string_view text,
                                                                       std::string_view marker,
                                                                       bool headless) {
    if (headless) {
        return EncodedClipboardPayload{};
    }
    ClipboardPayload payload;
    payload.push_back({std::string(platform::kUnicodeTextFormat), utf16le_nul_bytes(text)});
    push_entry_with_nul(payload, kSyncOriginFormat, marker);
    return encode_clipboard_payload(std::move(payload));
}

Expected<EncodedClipboardPayload, std::string> build_sync_image_payload(
    const SyncWriteEvent& event, std::string_view marker, bool headless,
    const PayloadConversions& conversions) {
    if (!event.media_path) {
        return std::unexpected(std::string(kSyncMediaMissingMessage));
    }
    QM_ASSIGN_OR_RETURN(std::string bytes, read_whole_file(*event.media_path));
    if (sha256_hex(bytes) != event.media_sha256) {
        return std::unexpected(std::string(kSyncMediaChangedMessage));
    }
    if (headless) {
        return EncodedClipboardPayload{};
    }
    ClipboardPayload payload;
    QM_ASSIGN_OR_RETURN(std::string dib, conversions.image_to_dib(bytes));
    payload.push_back({std::string(kDibFormat), std::move(dib)});
    if (bytes.starts_with(kPngSignature)) {
        payload.push_back({std::string(platform::kPngFormat), std::move(bytes)});
    } else if (auto png = png_from_image(bytes)) {
        // Linux programs paste images from PNG: the bitmap is never the image's only form.
        payload.push_back({std::string(platform::kPngFormat), std::move(*png)});
    }
    push_entry_with_nul(payload, kSyncOriginFormat, marker);
    return encode_clipboard_payload(std::move(payload));
}

SyncAckStatus decide_sync_status(bool write_succeeded, bool still_current,
                                 std::optional<std::uint32_t> accepted_sequence,
                                 std::uint32_t current_sequence) {
    if (write_succeeded) {
        return SyncAckStatus::kApplied;
    }
    if (!still_current) {
        return SyncAckStatus::kSuperseded;
    }
    // A local copy after the acceptance replaced the phone's content: the event lost the race
    // rather than failed.
    if (accepted_sequence && *accepted_sequence != current_sequence) {
        return SyncAckStatus::kSuperseded;
    }
    return SyncAckStatus::kFailed;
}

bool sync_origin_entry_matches(const std::map<std::string, std::string>& origin_map,
                               std::string_view key, std::string_view value) {
    const auto entry = origin_map.find(std::string(key));
    return entry != origin_map.end() && entry->second == value;
}

Expected<SyncAck, std::string> apply_sync_event_to_clipboard(
    SyncEventLedger& ledger, const ClipboardWriter& writer, std::mutex& paste_lock,
    std::string_view event_id, const PayloadConversions& conversions) {
    QM_ASSIGN_OR_RETURN(SyncApplyStart start, ledger.begin_apply(event_id));
    switch (start.standing) {
        case SyncEventStanding::kUnknown:
            return std::unexpected(std::string(kUnknownSyncEventMessage));
        case SyncEventStanding::kAnswered:
            if (!start.receipt) {
                return std::unexpected(std::string(kUnknownSyncEventMessage));
            }
            return std::move(*start.receipt);
        case SyncEventStanding::kNotAccepted:
            return std::unexpected(std::string(kSyncEventNotAcceptedMessage));
        case SyncEventStanding::kBeingApplied:
            return build_sync_ack(event_id, SyncAckStatus::kAccepted);
        case SyncEventStanding::kReady:
            break;
    }
    if (!start.event) {
        return std::unexpected(std::string(kUnknownSyncEventMessage));
    }
    const SyncWriteEvent event = std::move(*start.event);

    Expected<void, std::string> written;
    {
        std::lock_guard paste(paste_lock);
        written = ledger.still_current(event);
        if (written) {
            auto payload = build_sync_payload(event, writer.headless, conversions);
            if (!payload) {
                written = std::unexpected(std::move(payload).error());
            } else {
                ClipboardWriteJob job;
                job.payload = std::move(*payload);
                job.sequence_guard = event.accepted_sequence;
                job.write_check = [&ledger, &event] { return ledger.still_current(event); };
                job.written_sequence = std::make_shared<WrittenSequenceCell>();
                written = dispatch_clipboard_write(writer, std::move(job));
            }
        }
    }

    const auto decide = [&](bool still_current) {
        // Without a clipboard nobody can have moved it past the noted number.
        const std::uint32_t current = writer.clipboard ? writer.clipboard->sequence_number()
                                                       : event.accepted_sequence.value_or(0);
        SyncAck ack =
            build_sync_ack(event.event_id, decide_sync_status(written.has_value(), still_current,
                                                              event.accepted_sequence, current));
        if (ack.status == SyncAckStatus::kFailed) {
            ack.error = written.error();
        }
        return ack;
    };
    return ledger.finish_apply(event, decide);
}

}  // namespace qm
