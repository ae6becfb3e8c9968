#pragma once
// The clipboard event that phones and this desktop exchange: SyncEvent with its image descriptor
// SyncImage, read from a parsed JSON value (an upload's body) and written as a JSON object (what
// phones receive), and its payload identity. Reading checks only the JSON forms; whether the
// values are acceptable is decided by the event check of the phone-sync service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

enum class SyncEventKind { kText, kImage };

// "text" or "image".
std::string_view sync_event_kind_word(SyncEventKind kind);

struct SyncImage {
    std::string mime_type;  // "image/png" or "image/jpeg"
    std::uint64_t size_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const SyncImage&) const = default;
};

// Fields in record order: the writer emits them in this order and the array form of the reader
// takes its elements in it.
struct SyncEvent {
    std::string type;  // "clipboard"
    std::uint32_t version = 0;
    std::string event_id;
    std::string origin_device_id;
    std::uint64_t origin_seq = 0;
    SyncEventKind kind = SyncEventKind::kText;
    std::string sha256;  // 64 lower-case hex digits of the content
    std::optional<std::string> text;
    std::optional<SyncImage> image;

    bool operator==(const SyncEvent&) const = default;
};

// Reads an event from an object (members other than the nine keys are ignored; the first
// missing required key in record order is reported) or from an array of 7 to 9 elements in
// record order. Any other JSON type, or a member of the wrong form, is a reading error (its
// text). No partial record is ever returned.
Expected<SyncEvent, std::string> read_sync_event(Json value);
// `image`: null gives none; an object with the four keys, or an array of exactly four elements.
Expected<std::optional<SyncImage>, std::string> read_sync_image(const Json& value);
// `kind`: the string "text" or "image", or an object whose one member is named so with null.
Expected<SyncEventKind, std::string> read_sync_event_kind(const Json& value);

// The event as a JSON object, keys in record order; `text` and `image` only when present (never
// written as null).
Json write_sync_event(const SyncEvent& event);

// The payload identity: sha256_hex of the compact JSON text of write_sync_event. Two events have
// the same hash exactly when all their fields are equal.
std::string sync_event_hash(const SyncEvent& event);

}  // namespace qm
