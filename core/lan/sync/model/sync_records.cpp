/*
 * Reads and writes the stored sync state: switches, a local sequence number, paired clients,
 * per-device marks and receipts with their acknowledgements. `parse_durable_state` parses the
 * text, then hands each top-level member to its own reader, and `durable_state_to_json` builds the
 * same shape again. Top-level members may be absent, whereas the records inside have required
 * keys. The first error ends the whole reading, so a caller gets either a complete state or an
 * error text.
 */
#include "core/lan/sync/model/sync_records.h"

#include <array>
#include <utility>

namespace qm {

namespace {

using RecordError = std::unexpected<std::string>;

// Indexed by the numeric value of SyncAckStatus in one direction and cast back to it in the other,
// so the order must follow the enumerators.
constexpr std::array<std::string_view, 4> kStatusWords = {"accepted", "applied", "superseded",
                                                          "failed"};

RecordError record_type_error(const Json& value, std::string_view expected) {
    return RecordError("invalid type: " + json_type_description(value) + ", expected " +
                       std::string(expected));
}

RecordError record_missing_field(std::string_view key) {
    return RecordError("missing field `" + std::string(key) + "`");
}

// `key` serves only the error message, which names the field that had the wrong type.
Expected<std::string, std::string> read_text(const Json& value, std::string_view key) {
    if (!value.is_string()) {
        return RecordError("invalid type for `" + std::string(key) +
                           "`: " + json_type_description(value) + ", expected a string");
    }
    return value.get<std::string>();
}

Expected<bool, std::string> read_bool(const Json& value, std::string_view key) {
    if (!value.is_boolean()) {
        return RecordError("invalid type for `" + std::string(key) +
                           "`: " + json_type_description(value) + ", expected a boolean");
    }
    return value.get<bool>();
}

// Looks a member up in an object; parsed texts never hold a key twice (the reader refuses it).
const Json* member(const Json& object, std::string_view key) {
    // The pointer refers into `object` and is valid only while that object lives unchanged. Null
    // means the key is absent; a key holding a JSON null still gives a pointer, so callers that
    // accept null test for it separately.
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

Expected<SyncClient, std::string> read_sync_client(const Json& value) {
    if (!value.is_object()) {
        return record_type_error(value, "struct SyncClient");
    }
    SyncClient client;
    constexpr std::array<std::string_view, 3> kRequired = {"deviceId", "name", "tokenHash"};
    // Pairs with `kRequired` by index, so both arrays must keep the same order. Each key is looked
    // up and read in turn, which means a wrong type in `deviceId` is reported before a missing
    // `name`.
    std::array<std::string*, 3> targets = {&client.device_id, &client.name, &client.token_hash};
    for (std::size_t i = 0; i < kRequired.size(); ++i) {
        const Json* field = member(value, kRequired[i]);
        if (!field) {
            return record_missing_field(kRequired[i]);
        }
        QM_ASSIGN_OR_RETURN(*targets[i], read_text(*field, kRequired[i]));
    }
    // An absent key and a null both leave `last_seen` empty; a text that is not a valid RFC 3339
    // time fails the record.
    if (const Json* seen = member(value, "lastSeen"); seen && !seen->is_null()) {
        if (!seen->is_string()) {
            return RecordError("invalid type for `lastSeen`: " + json_type_description(*seen) +
                               ", expected a date-time text or null");
        }
        auto instant = parse_rfc3339(seen->get_ref<const std::string&>());
        if (!instant) {
            return RecordError("invalid `lastSeen`: " + instant.error());
        }
        client.last_seen = *instant;
    }
    return client;
}

Expected<SyncReceipt, std::string> read_one_receipt(const Json& value) {
    if (!value.is_object()) {
        return record_type_error(value, "struct Receipt");
    }
    constexpr std::array<std::string_view, 5> kKeys = {"event_id", "origin_device_id", "origin_seq",
                                                       "event_hash", "ack"};
    // All keys are checked for presence before any value is read. A missing `ack` is therefore
    // reported even if `event_id` has the wrong type, and the lookups below can be dereferenced
    // without a test.
    for (std::string_view key : kKeys) {
        if (!member(value, key)) {
            return record_missing_field(key);
        }
    }
    SyncReceipt receipt;
    QM_ASSIGN_OR_RETURN(receipt.event_id, read_text(*member(value, "event_id"), "event_id"));
    QM_ASSIGN_OR_RETURN(receipt.origin_device_id,
                        read_text(*member(value, "origin_device_id"), "origin_device_id"));
    QM_ASSIGN_OR_RETURN(receipt.origin_seq,
                        read_json_u64(*member(value, "origin_seq"), "origin_seq"));
    QM_ASSIGN_OR_RETURN(receipt.event_hash, read_text(*member(value, "event_hash"), "event_hash"));
    QM_ASSIGN_OR_RETURN(receipt.ack, deserialize_sync_ack(*member(value, "ack")));
    return receipt;
}

// Keys match what `read_sync_client` looks up. `lastSeen` is written even when unset, as null,
// which the reader turns back into an empty value.
Json client_to_json(const SyncClient& client) {
    Json out = Json::object();
    out["deviceId"] = client.device_id;
    out["name"] = client.name;
    out["tokenHash"] = client.token_hash;
    out["lastSeen"] =
        client.last_seen ? Json(format_rfc3339_utc(*client.last_seen)) : Json(nullptr);
    return out;
}

// Receipt keys use underscores, while the nested acknowledgement has `eventId`. Both spellings
// belong to the stored form and have to match the readers.
Json receipt_to_json(const SyncReceipt& receipt) {
    Json out = Json::object();
    out["event_id"] = receipt.event_id;
    out["origin_device_id"] = receipt.origin_device_id;
    out["origin_seq"] = receipt.origin_seq;
    out["event_hash"] = receipt.event_hash;
    out["ack"] = sync_ack_to_json(receipt.ack);
    return out;
}

}  // namespace

// A value outside the table, for instance one cast from the number 4, yields "failed" instead of
// indexing past the end.
std::string_view sync_ack_status_word(SyncAckStatus status) {
    const auto index = static_cast<std::size_t>(status);
    return index < kStatusWords.size() ? kStatusWords[index] : "failed";
}

// The inverse of `sync_ack_status_word`: the position of the matching word becomes the status.
// Unlike that function it has no fallback, so an unknown word is an error.
Expected<SyncAckStatus, std::string> parse_sync_ack_status(std::string_view word) {
    for (std::size_t i = 0; i < kStatusWords.size(); ++i) {
        if (kStatusWords[i] == word) {
            return static_cast<SyncAckStatus>(i);
        }
    }
    return RecordError("unknown variant `" + std::string(word) +
                       "`, expected one of `accepted`, `applied`, `superseded`, `failed`");
}

// Leaves `error` unset, so `sync_ack_to_json` writes no such key unless the caller fills it in
// afterwards.
SyncAck build_sync_ack(std::string_view event_id, SyncAckStatus status) {
    return SyncAck{.type = "ack",
                   .version = 1,
                   .event_id = std::string(event_id),
                   .status = status,
                   .error = std::nullopt};
}

// A number that does not fit and a value that is no number get different messages: -1 is an
// invalid value, "7" an invalid type. `what` names the field, or the device id for a high-water
// mark.
Expected<std::uint64_t, std::string> read_json_u64(const Json& value, std::string_view what) {
    if (const auto number = integer_in_range<std::uint64_t>(value)) {
        return *number;
    }
    if (value.is_number()) {
        return RecordError("invalid value for `" + std::string(what) +
                           "`: " + dump_json_compact(value) +
                           ", expected an integer from 0 to 18446744073709551615");
    }
    return RecordError("invalid type for `" + std::string(what) +
                       "`: " + json_type_description(value) + ", expected u64");
}

Expected<SyncAck, std::string> deserialize_sync_ack(const Json& value) {
    if (!value.is_object()) {
        return record_type_error(value, "struct SyncAck");
    }
    // Presence comes first, as in `read_one_receipt`, so the dereferences below need no null test.
    // `error` is left out of the list because it is optional.
    for (std::string_view key : {"type", "version", "eventId", "status"}) {
        if (!member(value, key)) {
            return record_missing_field(key);
        }
    }
    SyncAck ack;
    QM_ASSIGN_OR_RETURN(ack.type, read_text(*member(value, "type"), "type"));
    const Json& version = *member(value, "version");
    // The version is limited to 32 bits, so 4294967296 is refused. Any number is accepted within
    // that range; it is not compared with the 1 that `build_sync_ack` writes.
    const auto version_number = integer_in_range<std::uint32_t>(version);
    if (!version_number) {
        return RecordError("invalid value for `version`: " + dump_json_compact(version) +
                           ", expected an integer from 0 to 4294967295");
    }
    ack.version = *version_number;
    QM_ASSIGN_OR_RETURN(ack.event_id, read_text(*member(value, "eventId"), "eventId"));
    QM_ASSIGN_OR_RETURN(const std::string status, read_text(*member(value, "status"), "status"));
    QM_ASSIGN_OR_RETURN(ack.status, parse_sync_ack_status(status));
    // Null counts as absent, but another non-string value fails the acknowledgement.
    if (const Json* error = member(value, "error"); error && !error->is_null()) {
        QM_ASSIGN_OR_RETURN(ack.error, read_text(*error, "error"));
    }
    return ack;
}

// Keeps the array's order and any repeated receipts. One malformed element fails the whole list,
// and an empty array gives an empty list.
Expected<std::vector<SyncReceipt>, std::string> parse_sync_receipt(const Json& value) {
    if (!value.is_array()) {
        return record_type_error(value, "a sequence of struct Receipt");
    }
    std::vector<SyncReceipt> receipts;
    receipts.reserve(value.size());
    for (const Json& element : value) {
        QM_ASSIGN_OR_RETURN(SyncReceipt receipt, read_one_receipt(element));
        receipts.push_back(std::move(receipt));
    }
    return receipts;
}

// The object's key becomes the map key, and the record keeps the `deviceId` it carries itself.
Expected<std::map<std::string, SyncClient>, std::string> read_sync_clients(const Json& value) {
    if (!value.is_object()) {
        return record_type_error(value, "a map of struct SyncClient");
    }
    std::map<std::string, SyncClient> clients;
    for (const auto& entry : value.items()) {
        QM_ASSIGN_OR_RETURN(SyncClient client, read_sync_client(entry.value()));
        clients.insert_or_assign(entry.key(), std::move(client));
    }
    return clients;
}

// Passing the device id as the name lets an error tell which entry was wrong.
Expected<std::map<std::string, std::uint64_t>, std::string> read_high_water(const Json& value) {
    if (!value.is_object()) {
        return record_type_error(value, "a map of device ids to u64");
    }
    std::map<std::string, std::uint64_t> marks;
    for (const auto& entry : value.items()) {
        QM_ASSIGN_OR_RETURN(const std::uint64_t mark, read_json_u64(entry.value(), entry.key()));
        marks.insert_or_assign(entry.key(), mark);
    }
    return marks;
}

Expected<DurableState, std::string> parse_durable_state(std::string_view text) {
    // In the two maps a device id given twice keeps the later entry; a field of a record
    // may not repeat.
    auto parsed = parse_json_keeping_last_in(text, [](const std::vector<std::string>& path) {
        // True only for the two maps directly under the root. With {"highWater": {"a": 3, "a": 5}}
        // the mark for `a` is 5. The path of a single client record has two parts, so a `name`
        // repeated in it is still refused.
        return path.size() == 1 && (path[0] == "clients" || path[0] == "highWater");
    });
    if (!parsed) {
        return RecordError(parsed.error().detail);
    }
    const Json& value = *parsed;
    if (!value.is_object()) {
        return record_type_error(value, "struct DurableState");
    }
    // Absent members keep the defaults of DurableState, so the text {} is a valid state. A member
    // that is present must have the right type: null for `enabled` is an error, not a request for
    // the default.
    DurableState durable;
    if (const Json* field = member(value, "enabled")) {
        QM_ASSIGN_OR_RETURN(durable.enabled, read_bool(*field, "enabled"));
    }
    if (const Json* field = member(value, "receiveEnabled")) {
        QM_ASSIGN_OR_RETURN(durable.receive_enabled, read_bool(*field, "receiveEnabled"));
    }
    if (const Json* field = member(value, "sendEnabled")) {
        QM_ASSIGN_OR_RETURN(durable.send_enabled, read_bool(*field, "sendEnabled"));
    }
    if (const Json* field = member(value, "localSequence")) {
        QM_ASSIGN_OR_RETURN(durable.local_sequence, read_json_u64(*field, "localSequence"));
    }
    if (const Json* field = member(value, "clients")) {
        QM_ASSIGN_OR_RETURN(durable.clients, read_sync_clients(*field));
    }
    if (const Json* field = member(value, "highWater")) {
        QM_ASSIGN_OR_RETURN(durable.high_water, read_high_water(*field));
    }
    if (const Json* field = member(value, "receipts")) {
        QM_ASSIGN_OR_RETURN(durable.receipts, parse_sync_receipt(*field));
    }
    return durable;
}

// `error` is omitted when unset, in contrast to a client's `lastSeen`, which is written as null.
Json sync_ack_to_json(const SyncAck& ack) {
    Json out = Json::object();
    out["type"] = ack.type;
    out["version"] = ack.version;
    out["eventId"] = ack.event_id;
    out["status"] = std::string(sync_ack_status_word(ack.status));
    if (ack.error) {
        out["error"] = *ack.error;
    }
    return out;
}

Json write_high_water(const std::map<std::string, std::uint64_t>& high_water) {
    Json out = Json::object();
    for (const auto& [device, mark] : high_water) {
        out[device] = mark;
    }
    return out;
}

// Writes each top-level key that `parse_durable_state` looks up, including empty maps and lists. A
// field added to one function has to be added to the other, or it is lost when the state is stored
// and read again.
Json durable_state_to_json(const DurableState& durable) {
    Json out = Json::object();
    out["enabled"] = durable.enabled;
    out["receiveEnabled"] = durable.receive_enabled;
    out["sendEnabled"] = durable.send_enabled;
    out["localSequence"] = durable.local_sequence;
    // Starting from an explicit object makes an empty client map come out as {}, which
    // `read_sync_clients` accepts; a null would be refused there. The receipts array below is
    // created explicitly for the same reason.
    Json clients = Json::object();
    for (const auto& [device, client] : durable.clients) {
        clients[device] = client_to_json(client);
    }
    out["clients"] = std::move(clients);
    out["highWater"] = write_high_water(durable.high_water);
    Json receipts = Json::array();
    for (const SyncReceipt& receipt : durable.receipts) {
        receipts.push_back(receipt_to_json(receipt));
    }
    out["receipts"] = std::move(receipts);
    return out;
}

}  // namespace qm
