#pragma once
// The checks every clipboard sync event passes, whether a phone sent it or this desktop made it
// from a local copy: protocol, identifiers, sequence number, hash form, payload limits. Also the
// text event of a local copy.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/lan/sync/model/sync_event.h"
#include "core/util/expected.h"

namespace qm {

// The largest text payload, in UTF-8 bytes.
inline constexpr std::size_t kMaxSyncTextBytes = 1'048'576;

inline constexpr std::string_view kSyncEventType = "clipboard";
inline constexpr std::uint32_t kSyncEventVersion = 1;

inline constexpr std::string_view kSyncProtocolMessage = "Unsupported clipboard sync protocol.";
inline constexpr std::string_view kSyncIdentifierMessage = "Invalid sync identifier.";
inline constexpr std::string_view kSyncOriginSeqMessage = "originSeq must be positive.";
inline constexpr std::string_view kSyncSha256Message = "Invalid SHA-256.";
inline constexpr std::string_view kSyncImageMetadataMissingMessage = "Image metadata missing.";
inline constexpr std::string_view kSyncImagePayloadMessage =
    "Unsupported or oversized image payload.";
inline constexpr std::string_view kSyncTextMissingMessage = "Text payload missing.";
inline constexpr std::string_view kSyncTextPayloadMessage = "Invalid or oversized text payload.";
inline constexpr std::string_view kSyncTextHashMessage = "Text payload hash mismatch.";

// 1 to 128 characters, each an ASCII letter, digit, '_' or '-'.
bool is_valid_sync_identifier(std::string_view id);

// Nothing, or the first failing check's text.
Expected<void, std::string> validate_sync_event(const SyncEvent& event);

// A text event of this desktop: "clipboard", version 1, kind text, the text's SHA-256.
SyncEvent new_text_sync_event(std::string event_id, std::string origin_device_id,
                              std::uint64_t origin_seq, std::string text);

}  // namespace qm
