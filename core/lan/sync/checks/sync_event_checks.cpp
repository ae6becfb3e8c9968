#include "core/lan/sync/checks/sync_event_checks.h"

#include <utility>

#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/sync/checks/sync_image_check.h"
#include "core/lan/sync/state/sync_media.h"
#include "core/util/hash.h"

namespace qm {
namespace {

std::unexpected<std::string> refuse(std::string_view message) {
    return std::unexpected(std::string(message));
}

Expected<void, std::string> validate_image_metadata(const SyncEvent& event) {
    if (!event.image) {
        return refuse(kSyncImageMetadataMissingMessage);
    }
    const SyncImage& image = *event.image;
    const bool known_type =
        image.mime_type == kSyncPngMimeType || image.mime_type == kSyncJpegMimeType;
    if (event.text || !known_type || image.size_bytes == 0 ||
        image.size_bytes > kMaxSyncImageBytes || image.width == 0 || image.height == 0 ||
        std::uint64_t{image.width} * image.height > kMaxSyncImagePixels) {
        return refuse(kSyncImagePayloadMessage);
    }
    return {};
}

Expected<void, std::string> validate_text_payload(const SyncEvent& event) {
    if (!event.text) {
        return refuse(kSyncTextMissingMessage);
    }
    const std::string& text = *event.text;
    if (text.size() > kMaxSyncTextBytes || text.find('\0') != std::string::npos) {
        return refuse(kSyncTextPayloadMessage);
    }
    if (event.image || sha256_hex(text) != event.sha256) {
        return refuse(kSyncTextHashMessage);
    }
    return {};
}

}  // namespace

bool is_valid_sync_identifier(std::string_view id) {
    // The same identifier rule as the LAN protocol's.
    return validate_lan_identifier(id).has_value();
}

Expected<void, std::string> validate_sync_event(const SyncEvent& event) {
    if (event.type != kSyncEventType || event.version != kSyncEventVersion) {
        return refuse(kSyncProtocolMessage);
    }
    if (!is_valid_sync_identifier(event.event_id) ||
        !is_valid_sync_identifier(event.origin_device_id)) {
        return refuse(kSyncIdentifierMessage);
    }
    if (event.origin_seq == 0) {
        return refuse(kSyncOriginSeqMessage);
    }
    if (!is_sync_sha256(event.sha256)) {
        return refuse(kSyncSha256Message);
    }
    if (event.kind == SyncEventKind::kImage) {
        return validate_image_metadata(event);
    }
    return validate_text_payload(event);
}

SyncEvent new_text_sync_event(std::string event_id, std::string origin_device_id,
                              std::uint64_t origin_seq, std::string text) {
    SyncEvent event;
    event.type = std::string(kSyncEventType);
    event.version = kSyncEventVersion;
    event.event_id = std::move(event_id);
    event.origin_device_id = std::move(origin_device_id);
    event.origin_seq = origin_seq;
    event.kind = SyncEventKind::kText;
    event.sha256 = sha256_hex(text);
    event.text = std::move(text);
    return event;
}

}  // namespace qm
