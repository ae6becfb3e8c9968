/*
 * Turns LAN message records to and from JSON and works on stored message objects in memory.
 * Attachments read from JSON are checked field by field, and the first problem ends the read with
 * a text for the caller. Deliveries start out queued, are later found by an id that joins message
 * and device, and their status words are summed up into the status of the message. Nothing here
 * keeps state between calls, so a changed message object lasts only if the caller stores it.
 */
#include "core/lan/model/lan_message.h"

#include <array>
#include <system_error>
#include <utility>

namespace qm {

namespace {

// The one table behind both directions of the status conversion. A new enumerator needs a row here
// and the array size raised; without a row its word would come out as "queued" and its text would
// not parse.
constexpr std::array<std::pair<LanDeliveryStatus, std::string_view>, 7> kStatusWords{{
    {LanDeliveryStatus::Queued, lan_status::kQueued},
    {LanDeliveryStatus::Sending, lan_status::kSending},
    {LanDeliveryStatus::Delivered, lan_status::kDelivered},
    {LanDeliveryStatus::Partial, lan_status::kPartial},
    {LanDeliveryStatus::Failed, lan_status::kFailed},
    {LanDeliveryStatus::Canceled, lan_status::kCanceled},
    {LanDeliveryStatus::Received, lan_status::kReceived},
}};

std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}

// Gives texts such as "invalid type: <found>, expected a string for `id`", where <found> is the
// description of the JSON value that was met.
std::string wrong_type(std::string_view key, std::string_view expected, const Json& value) {
    return "invalid type: " + json_type_description(value) + ", expected " + std::string(expected) +
           " for `" + std::string(key) + "`";
}

Expected<std::string, std::string> read_text(const Json& value, std::string_view key) {
    if (!value.is_string()) {
        return std::unexpected(wrong_type(key, "a string", value));
    }
    return value.get<std::string>();
}

// Tells two failures apart: a number that does not fit, such as 9223372036854775808, is an
// "invalid value" and is quoted as written out, while a text or an object is an "invalid type".
Expected<std::int64_t, std::string> read_size(const Json& value, std::string_view key) {
    if (const auto size = integer_in_range<std::int64_t>(value)) {
        return *size;
    }
    if (value.is_number()) {
        return std::unexpected("invalid value: " + value.dump() +
                               ", expected a signed 64-bit integer for `" + std::string(key) + "`");
    }
    return std::unexpected(wrong_type(key, "a signed 64-bit integer", value));
}

// The array form has no keys, so position alone gives the meaning and the order of the reads below
// is part of the format. All five values must be there, mimeType included, although the object
// form may leave that one out.
Expected<LanProtocolAttachment, std::string> parse_attachment_array(const Json& value) {
    // Checked before any element is read, so the indexes 0 to 4 below are within the array.
    if (value.size() != 5) {
        return std::unexpected("invalid length " + std::to_string(value.size()) +
                               ", expected an attachment of 5 elements");
    }
    LanProtocolAttachment attachment;
    QM_TRY_ASSIGN(attachment.id, read_text(value[0], "id"));
    QM_TRY_ASSIGN(attachment.name, read_text(value[1], "name"));
    QM_TRY_ASSIGN(attachment.mime_type, read_text(value[2], "mimeType"));
    QM_TRY_ASSIGN(attachment.size_bytes, read_size(value[3], "sizeBytes"));
    QM_TRY_ASSIGN(attachment.sha256, read_text(value[4], "sha256"));
    return attachment;
}

}  // namespace

std::string_view lan_delivery_status_word(LanDeliveryStatus status) {
    for (const auto& [value, word] : kStatusWords) {
        if (value == status) {
            return word;
        }
    }
    // Reached only by a value without a row in the table, for instance one cast from a number.
    return lan_status::kQueued;
}

// The comparison is exact, so "Queued" or "queued " gives none. The word "staged" has no row
// either, as it belongs to attachments only.
std::optional<LanDeliveryStatus> parse_lan_delivery_status(std::string_view word) {
    for (const auto& [value, known] : kStatusWords) {
        if (known == word) {
            return value;
        }
    }
    return std::nullopt;
}

Json lan_attachment_to_json(const LanProtocolAttachment& attachment) {
    Json object = Json::object();
    object["id"] = attachment.id;
    object["name"] = attachment.name;
    object["mimeType"] = attachment.mime_type;
    object["sizeBytes"] = attachment.size_bytes;
    object["sha256"] = attachment.sha256;
    return object;
}

// Chooses the form by JSON type: an array is read by position, an object by key, and anything else
// is refused. The order of the members in an object does not matter.
Expected<LanProtocolAttachment, std::string> parse_lan_attachment(const Json& value) {
    if (value.is_array()) {
        return parse_attachment_array(value);
    }
    if (!value.is_object()) {
        return std::unexpected("invalid type: " + json_type_description(value) +
                               ", expected an attachment object");
    }
    LanProtocolAttachment attachment;
    bool seen_id = false;
    bool seen_name = false;
    bool seen_mime = false;
    bool seen_size = false;
    bool seen_sha = false;
    for (const auto& [key, member] : value.items()) {
        // Points at the marker of the key just met, so the check for a repeated key is written
        // once for all five keys.
        bool* seen = nullptr;
        if (key == "id") {
            seen = &seen_id;
        } else if (key == "name") {
            seen = &seen_name;
        } else if (key == "mimeType") {
            seen = &seen_mime;
        } else if (key == "sizeBytes") {
            seen = &seen_size;
        } else if (key == "sha256") {
            seen = &seen_sha;
        } else {
            // Unknown keys are passed over, which lets a stored attachment with its additional
            // localPath and status be read by the same function.
            continue;
        }
        // Tested before the value is read, so a second "id" is reported as a duplicate even when
        // its value also has the wrong type.
        if (*seen) {
            return std::unexpected(duplicate_field(key));
        }
        *seen = true;
        if (key == "id") {
            QM_TRY_ASSIGN(attachment.id, read_text(member, key));
        } else if (key == "name") {
            QM_TRY_ASSIGN(attachment.name, read_text(member, key));
        } else if (key == "mimeType") {
            QM_TRY_ASSIGN(attachment.mime_type, read_text(member, key));
        } else if (key == "sizeBytes") {
            QM_TRY_ASSIGN(attachment.size_bytes, read_size(member, key));
        } else {
            // Only sha256 can arrive here, because every other key was handled above or skipped by
            // the continue.
            QM_TRY_ASSIGN(attachment.sha256, read_text(member, key));
        }
    }
    // The required keys are checked in a fixed order and the first one missing is named: an empty
    // object reports `id`. A missing mimeType is not an error, since the struct's default
    // "application/octet-stream" then stays in place.
    if (!seen_id) {
        return std::unexpected(missing_field("id"));
    }
    if (!seen_name) {
        return std::unexpected(missing_field("name"));
    }
    if (!seen_size) {
        return std::unexpected(missing_field("sizeBytes"));
    }
    if (!seen_sha) {
        return std::unexpected(missing_field("sha256"));
    }
    return attachment;
}

Json build_lan_deliveries(std::span<const LanDeliveryTarget> targets, std::string_view message_id,
                          Instant created_at, std::int64_t total_bytes) {
    Json deliveries = Json::array();
    // Formatted once, so all deliveries of the message carry the same first attempt time, and that
    // time is the creation time, which makes them due at once.
    const std::string next_attempt = format_rfc3339_utc(created_at);
    for (const auto& target : targets) {
        Json delivery = Json::object();
        // Message "m1" to device "d1" becomes "m1:d1". split_lan_delivery_id cuts at the first
        // colon, so the message id must not contain one, while the device id may.
        delivery["id"] = std::string(message_id) + ":" + target.device_id;
        delivery["targetDeviceId"] = target.device_id;
        delivery["targetAlias"] = target.alias;
        delivery["status"] = std::string(lan_status::kQueued);
        delivery["attemptCount"] = 0;
        delivery["lastError"] = "";
        delivery["nextAttemptAtUtc"] = next_attempt;
        delivery["transferredBytes"] = 0;
        delivery["totalBytes"] = total_bytes;
        deliveries.push_back(std::move(delivery));
    }
    return deliveries;
}

// Goes over the deliveries once to collect which words occur, then picks the status by rank. Call
// it after every change to a delivery's status, otherwise the message keeps the old summary.
void derive_lan_message_status(Json& message) {
    if (!message.is_object()) {
        return;
    }
    const auto deliveries = message.find("deliveries");
    if (deliveries == message.end() || !deliveries->is_array()) {
        return;
    }
    // Starts as true and is only ever cleared, so a message with no deliveries, or none with a
    // readable status, ends as "delivered".
    bool all_delivered = true;
    bool any_delivered = false;
    bool any_sending = false;
    bool any_failed = false;
    bool any_canceled = false;
    for (const auto& delivery : *deliveries) {
        if (!delivery.is_object()) {
            continue;
        }
        const auto status = delivery.find("status");
        if (status == delivery.end() || !status->is_string()) {
            continue;
        }
        const auto& word = status->get_ref<const std::string&>();
        const bool delivered = word == lan_status::kDelivered;
        // Any other word clears this, also one that sets no marker below, such as "queued" or an
        // unknown one.
        all_delivered = all_delivered && delivered;
        any_delivered = any_delivered || delivered;
        any_sending = any_sending || word == lan_status::kSending;
        any_failed = any_failed || word == lan_status::kFailed;
        any_canceled = any_canceled || word == lan_status::kCanceled;
    }
    // The order of the tests is the ranking. One delivered and one failed give "partial"; one
    // sending and one failed give "sending"; one failed and one queued give "failed"; two queued
    // match no test and keep this default.
    std::string_view derived = lan_status::kQueued;
    if (all_delivered) {
        derived = lan_status::kDelivered;
    } else if (any_delivered) {
        derived = lan_status::kPartial;
    } else if (any_sending) {
        derived = lan_status::kSending;
    } else if (any_failed) {
        derived = lan_status::kFailed;
    } else if (any_canceled) {
        derived = lan_status::kCanceled;
    }
    message["status"] = std::string(derived);
}

// "m1:a:b" gives message "m1" and device "a:b". The parts are not checked for being empty, so
// ":d1" gives an empty message id. The results are own copies and do not depend on the text passed
// in.
std::optional<LanDeliveryIdParts> split_lan_delivery_id(std::string_view delivery_id) {
    const auto colon = delivery_id.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return LanDeliveryIdParts{std::string(delivery_id.substr(0, colon)),
                              std::string(delivery_id.substr(colon + 1))};
}

std::vector<LanAttachmentFile> lan_attachments_with_local_files(const Json& attachments) {
    std::vector<LanAttachmentFile> files;
    if (!attachments.is_array()) {
        return files;
    }
    for (const auto& element : attachments) {
        auto attachment = parse_lan_attachment(element);
        // The array form parses as an attachment too but has no keys and so no localPath; it is
        // dropped here before the lookup by key.
        if (!attachment || !element.is_object()) {
            continue;
        }
        const auto local_path = element.find("localPath");
        if (local_path == element.end() || !local_path->is_string()) {
            continue;
        }
        const std::filesystem::path path(local_path->get_ref<const std::string&>());
        // With an error code the file system calls report a failure here instead of throwing, so
        // one unreadable path costs only its own entry and not the whole list.
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (error || !std::filesystem::exists(status)) {
            continue;
        }
        // Something that exists but is not a regular file, such as a directory, is kept with size
        // 0; its status tells the caller what it is.
        std::uintmax_t size = 0;
        if (std::filesystem::is_regular_file(status)) {
            const auto measured = std::filesystem::file_size(path, error);
            // The file can vanish between the status call and this one, in which case the entry is
            // skipped like one that was never there.
            if (error) {
                continue;
            }
            size = measured;
        }
        files.push_back({std::move(*attachment), local_path->get<std::string>(), status, size});
    }
    return files;
}

const Json* find_lan_delivery(const Json& message, std::string_view delivery_id) {
    if (!message.is_object()) {
        return nullptr;
    }
    const auto deliveries = message.find("deliveries");
    if (deliveries == message.end() || !deliveries->is_array()) {
        return nullptr;
    }
    for (const auto& delivery : *deliveries) {
        if (!delivery.is_object()) {
            continue;
        }
        const auto id = delivery.find("id");
        if (id != delivery.end() && id->is_string() &&
            id->get_ref<const std::string&>() == delivery_id) {
            // Points into the caller's message, so it holds only as long as that message lives and
            // its deliveries array is not rebuilt or resized.
            return &delivery;
        }
    }
    return nullptr;
}

Json* find_lan_delivery(Json& message, std::string_view delivery_id) {
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting the const away again is allowed because the message came in as non-const.
    return const_cast<Json*>(find_lan_delivery(std::as_const(message), delivery_id));
}

std::optional<std::int64_t> read_lan_delivery_attempt_count(std::string_view delivery_id,
                                                            const Json& message) {
    const Json* delivery = find_lan_delivery(message, delivery_id);
    if (delivery == nullptr) {
        return std::nullopt;
    }
    const auto count = delivery->find("attemptCount");
    if (count == delivery->end()) {
        return std::nullopt;
    }
    // A count that is present but is no integer in range also gives none, so callers cannot tell
    // it from a missing delivery.
    return integer_in_range<std::int64_t>(*count);
}

Json lan_message_changed_payload(std::string_view message_id) {
    Json payload = Json::object();
    payload["messageId"] = std::string(message_id);
    return payload;
}

Json lan_message_arrived_payload(std::string_view message_id, std::string_view conversation_id) {
    Json payload = Json::object();
    payload["messageId"] = std::string(message_id);
    payload["conversationId"] = std::string(conversation_id);
    return payload;
}

Json lan_delivery_progress_payload(std::string_view delivery_id, std::int64_t transferred) {
    Json payload = Json::object();
    payload["deliveryId"] = std::string(delivery_id);
    payload["transferred"] = transferred;
    return payload;
}

Json lan_delivery_change_payload(std::string_view delivery_id, std::string_view message_id,
                                 std::optional<Json> message) {
    // Held as JSON rather than text, because the message's own value is passed on as it is,
    // whatever its type.
    Json conversation_id = std::string(kLanAllConversation);
    if (message && message->is_object()) {
        if (const auto found = message->find("conversationId"); found != message->end()) {
            // Copied out before the message is moved into the payload below; afterwards there
            // would be nothing left to read it from.
            conversation_id = *found;
        }
    }
    Json payload = Json::object();
    payload["deliveryId"] = std::string(delivery_id);
    payload["messageId"] = std::string(message_id);
    payload["conversationId"] = std::move(conversation_id);
    payload["message"] = message ? std::move(*message) : Json(nullptr);
    return payload;
}

}  // namespace qm
