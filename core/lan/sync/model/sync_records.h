#pragma once
// The saved records of phone clipboard sync and their JSON forms: the acknowledgement of an
// event (SyncAck), a paired phone (SyncClient), the receipt of an event that came from a phone
// (SyncReceipt), the durable part of the sync state (DurableState, the content of
// "state.json"), and an accepted phone event that is not finished yet (PendingSyncEvent, kept in
// memory only). All records are plain values: a copy copies every text and list.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/sync/model/sync_event.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// The acknowledgement states, in their order (0 to 3).
enum class SyncAckStatus : std::uint8_t {
    kAccepted = 0,
    kApplied = 1,
    kSuperseded = 2,
    kFailed = 3,
};

// "accepted", "applied", "superseded", "failed".
std::string_view sync_ack_status_word(SyncAckStatus status);
// One of the four words exactly, else an error that lists them.
Expected<SyncAckStatus, std::string> parse_sync_ack_status(std::string_view word);

// The acknowledgement of one event, fields in their written order.
struct SyncAck {
    std::string type;  // "ack"
    std::uint32_t version = 0;
    std::string event_id;
    SyncAckStatus status = SyncAckStatus::kAccepted;
    std::optional<std::string> error;

    bool operator==(const SyncAck&) const = default;
};

// {type "ack", version 1, the event id, the status, no error}: every acknowledgement of the
// phone sync is made by it.
SyncAck build_sync_ack(std::string_view event_id, SyncAckStatus status);

// One paired phone. The token itself is never stored, only its digest.
struct SyncClient {
    std::string device_id;
    std::string name;
    std::string token_hash;  // lower-case hex SHA-256 of the phone's bearer token
    std::optional<Instant> last_seen;

    bool operator==(const SyncClient&) const = default;
};

// What happened to one event received from a phone. Its keys are written in snake case.
struct SyncReceipt {
    std::string event_id;
    std::string origin_device_id;
    std::uint64_t origin_seq = 0;
    std::string event_hash;  // sync_event_hash of the event
    SyncAck ack;

    bool operator==(const SyncReceipt&) const = default;
};

// At most this many paired phones.
inline constexpr std::size_t kMaxSyncClients = 32;
// At most this many receipts, one per event id, oldest first.
inline constexpr std::size_t kMaxSyncReceipts = 512;

// The persisted part of the sync state, in the order its keys are written.
struct DurableState {
    bool enabled = false;
    bool receive_enabled = true;
    bool send_enabled = true;
    // The last originSeq this desktop gave to a captured event; 0 before the first.
    std::uint64_t local_sequence = 0;
    // Phone device id -> client; the key equals the client's device_id.
    std::map<std::string, SyncClient> clients;
    // Phone device id -> the highest originSeq recorded in a receipt.
    std::map<std::string, std::uint64_t> high_water;
    std::vector<SyncReceipt> receipts;

    bool operator==(const DurableState&) const = default;
};

// An accepted phone event not finished yet; in memory only, never saved.
struct PendingSyncEvent {
    SyncEvent event;
    // The sending phone's token digest at the moment of acceptance.
    std::optional<std::string> token_hash;
    // The stored image file once the bytes have been stored.
    std::optional<std::filesystem::path> media_path;
    // The desktop clipboard's sequence number at acceptance; none in a headless process.
    std::optional<std::uint32_t> clipboard_sequence;
    std::chrono::steady_clock::time_point accepted_at{};
    std::uint64_t generation = 0;
    // The state's acceptance counter after it was raised for this event.
    std::uint64_t acceptance_number = 0;
    bool applied = false;

    bool operator==(const PendingSyncEvent&) const = default;
};

// --- JSON forms (the layout of "state.json") ---
//
// Reading: keys in any order, unknown keys ignored, a field key given twice in one record is an
// error, a missing key takes its default (DurableState) or is an error when the record requires
// it. Numbers are non-negative integers within their width. A value of the wrong JSON type names
// the record it should have been: "struct DurableState", "struct SyncClient", "struct Receipt"
// or "struct SyncAck".

// A non-negative integer within 64 bits; `what` names the field in the error.
Expected<std::uint64_t, std::string> read_json_u64(const Json& value, std::string_view what);
// One `ack` object.
Expected<SyncAck, std::string> deserialize_sync_ack(const Json& value);
// The `receipts` array.
Expected<std::vector<SyncReceipt>, std::string> parse_sync_receipt(const Json& value);
// The `clients` object; a device id given twice keeps the later value.
Expected<std::map<std::string, SyncClient>, std::string> read_sync_clients(const Json& value);
// The `highWater` object; a device id given twice keeps the later value.
Expected<std::map<std::string, std::uint64_t>, std::string> read_high_water(const Json& value);
// The whole file's text: exactly one object (only white space after it).
Expected<DurableState, std::string> parse_durable_state(std::string_view text);

// {type, version, eventId, status, error only when there is one}: the form stored in a receipt
// and the one phones receive.
Json sync_ack_to_json(const SyncAck& ack);
Json write_high_water(const std::map<std::string, std::uint64_t>& high_water);
// The object of "state.json": enabled, receiveEnabled, sendEnabled, localSequence, clients,
// highWater, receipts; a client's lastSeen is null when absent.
Json durable_state_to_json(const DurableState& durable);

}  // namespace qm
