#pragma once
// LAN messages as they are stored: one row of `lan_message` per message, whose payload is the
// whole message as an ordered JSON object (there is no typed message record: every writer reads
// the stored object, changes the keys it owns and writes the object back, so keys it does not
// know survive). This header holds the words and shapes of the records and the operations on a
// message object that need no host; the stored rows are written by
// core/lan/messages/service/lan_message_store.h.
//
// A message (`LanMessage`), keys in the order written at creation: id, conversationId,
// senderDeviceId, senderAlias, direction ("outgoing" / "incoming"), targetKind ("group" /
// "direct"), text, status, createdAtUtc, receivedAtUtc (incoming only), isRead, attachments,
// deliveries. An attachment object: the five keys of LanProtocolAttachment, then localPath and
// status ("staged" / "received"). A delivery (`LanDelivery`): id ("<messageId>:<deviceId>"),
// targetDeviceId, targetAlias, status, attemptCount, lastError, nextAttemptAtUtc,
// transferredBytes, totalBytes, and deliveredAtUtc once delivered. Times are RFC 3339 UTC texts
// (format_rfc3339_utc); the largest instant (max_instant()) stands for never; a delivered
// delivery has no next attempt (nextAttemptAtUtc null).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// The status words of deliveries, messages and attachments.
namespace lan_status {
inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kSending = "sending";
inline constexpr std::string_view kDelivered = "delivered";
inline constexpr std::string_view kPartial = "partial";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kCanceled = "canceled";
inline constexpr std::string_view kReceived = "received";  // incoming messages and attachments
inline constexpr std::string_view kStaged = "staged";      // outgoing attachments
}  // namespace lan_status

// A delivery or message status word as a value.
enum class LanDeliveryStatus { Queued, Sending, Delivered, Partial, Failed, Canceled, Received };

std::string_view lan_delivery_status_word(LanDeliveryStatus status);
// The status of a word; none for any other text.
std::optional<LanDeliveryStatus> parse_lan_delivery_status(std::string_view word);

// The failure texts the delivery records carry.
inline constexpr std::string_view kLanMessageIdMissing = "LAN message id missing";
inline constexpr std::string_view kLanSendInterrupted = "上次发送被中断，已自动重试";
inline constexpr std::string_view kLanSendCanceled = "已取消";

// The conversation of every paired device.
inline constexpr std::string_view kLanAllConversation = "all";

// An attachment as peers describe it to each other.
struct LanProtocolAttachment {
    std::string id;
    std::string name;
    std::string mime_type = "application/octet-stream";
    std::int64_t size_bytes = 0;
    std::string sha256;  // 64 hex digits; this device writes lower case

    bool operator==(const LanProtocolAttachment&) const = default;
};

// {"id", "name", "mimeType", "sizeBytes", "sha256"} in that order.
Json lan_attachment_to_json(const LanProtocolAttachment& attachment);

// Reads an attachment: an object whose keys are matched exactly (others ignored, a repeated
// key refused; a value parsed by parse_json_strict already refuses one, this rejects it when
// the value was built otherwise), with id, name, sizeBytes and sha256 required, mimeType
// optional, sizeBytes an integer within the signed 64-bit range; or an array of exactly the five
// values in that order. Fails with the reader's text naming the key.
Expected<LanProtocolAttachment, std::string> parse_lan_attachment(const Json& value);

// One device a new outgoing message goes to.
struct LanDeliveryTarget {
    std::string device_id;
    std::string alias;
};

// The initial deliveries of a new message, one per target in order: {id "<messageId>:<deviceId>",
// targetDeviceId, targetAlias, status "queued", attemptCount 0, lastError "", nextAttemptAtUtc
// the creation time, transferredBytes 0, totalBytes}.
Json build_lan_deliveries(std::span<const LanDeliveryTarget> targets, std::string_view message_id,
                          Instant created_at, std::int64_t total_bytes);

// The same for any list of peer records with `device_id` and `alias` members.
template <typename Peers>
requires requires(const Peers& peers) {
    std::string((*std::begin(peers)).device_id);
    std::string((*std::begin(peers)).alias);
}
Json build_lan_deliveries(const Peers& peers, std::string_view message_id, Instant created_at,
                          std::int64_t total_bytes) {
    std::vector<LanDeliveryTarget> targets;
    for (const auto& peer : peers) {
        targets.push_back({std::string(peer.device_id), std::string(peer.alias)});
    }
    return build_lan_deliveries(std::span<const LanDeliveryTarget>(targets), message_id, created_at,
                                total_bytes);
}

// Sets the message's "status" from its deliveries' status words: "delivered" when every one is
// (also when there is none), else "partial" when some is, else "sending", "failed", "canceled"
// by the first of those present, else "queued". Deliveries without a string status are left
// out. A value that is not an object, or has no "deliveries" array, is left as it is.
void derive_lan_message_status(Json& message);

// The delivery id split at its first ":": the message id and the device id; none without ":".
struct LanDeliveryIdParts {
    std::string message_id;
    std::string device_id;
};
std::optional<LanDeliveryIdParts> split_lan_delivery_id(std::string_view delivery_id);

// An attachment of a stored message whose local file is there.
struct LanAttachmentFile {
    LanProtocolAttachment attachment;
    std::string local_path;
    std::filesystem::file_status status;
    std::uintmax_t file_size = 0;
};

// The attachments of a message's "attachments" array that read as attachments, have a string
// "localPath" and whose file the system can describe, in array order; the others are skipped.
std::vector<LanAttachmentFile> lan_attachments_with_local_files(const Json& attachments);

// The first delivery object of the message's "deliveries" array whose "id" is that text; null
// when there is none, the message is no object or has no "deliveries" array.
const Json* find_lan_delivery(const Json& message, std::string_view delivery_id);
Json* find_lan_delivery(Json& message, std::string_view delivery_id);

// The attemptCount of the first delivery object with that id, when it is an integer within the
// signed 64-bit range; none otherwise.
std::optional<std::int64_t> read_lan_delivery_attempt_count(std::string_view delivery_id,
                                                            const Json& message);

// The payloads of "lan.share.changed", one per kind of change:
// {"messageId"}: a message was sent, canceled or retried;
Json lan_message_changed_payload(std::string_view message_id);
// {"messageId", "conversationId"}: a message arrived;
Json lan_message_arrived_payload(std::string_view message_id, std::string_view conversation_id);
// {"deliveryId", "transferred"}: a delivery run's progress;
Json lan_delivery_progress_payload(std::string_view delivery_id, std::int64_t transferred);
// {"deliveryId", "messageId", "conversationId", "message"}: a delivery's stored state changed;
// the conversation is the message's "conversationId" value when it is an object that has the
// key, else "all", and the message null when none was found.
Json lan_delivery_change_payload(std::string_view delivery_id, std::string_view message_id,
                                 std::optional<Json> message);

}  // namespace qm
