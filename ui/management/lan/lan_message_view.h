#pragma once
// What one message of the LAN page's message list shows, read from the stored message (a JSON
// object) leniently: an absent member or one of another JSON type reads as the empty text, 0 or
// the empty array, and a number counts only when it is a non-negative integer. Texts are compared
// exactly. Pure functions; the row elements built from them are in lan_message_row.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// ----- Lenient member readers

// The member `key` of `object` when it is a string, else "".
std::string lan_json_text(const Json& object, std::string_view key);
// The member `key` when it is a non-negative integer, else 0.
std::uint64_t lan_json_count(const Json& object, std::string_view key);
// The member `key` when it is an array, else an empty array.
const Json& lan_json_array(const Json& object, std::string_view key);
// The member `key` is the boolean true.
bool lan_json_flag(const Json& object, std::string_view key);

// ----- Message status

// The label of a message status in the UI language: "queued" "Queued", "sending" "Sending",
// "delivered" "Delivered", "partial" "Partially delivered", "failed" "Send failed", "canceled"
// "Canceled", "staged" "Staged", "received" "Received"; any other text as it is.
std::string lan_status_label(std::string_view status);

// The progress percentage of a message whose status is "sending": the delivered share of the
// bytes of all deliveries, rounded half up and capped at 100 (sums in saturating 128-bit
// arithmetic). None for another status or when the deliveries hold no bytes.
std::optional<unsigned> lan_delivery_percent(const Json& message);

// The status text of an outgoing message's status line: "✓" when delivered; otherwise the
// label, followed with two or more deliveries by a space and "<delivered>/<deliveries>".
std::string lan_status_line_text(const Json& message);

// The failure tooltip: one line per delivery "<targetAlias>: <lastError>", joined by "\n";
// none when no delivery has a non-empty lastError.
std::optional<std::string> lan_delivery_error_tooltip(const Json& message);

// Retry is offered for an outgoing message that is "canceled", "partial" or "failed"; cancel
// for one that is "sending" or "queued".
bool lan_message_offers_retry(const Json& message);
bool lan_message_offers_cancel(const Json& message);
bool lan_message_is_outgoing(const Json& message);

// Whether an incoming message of the selected conversation shows its sender and time above the
// bubble: the selected conversation (by "id") is found in `conversations` and is a "group".
bool lan_message_has_group_header(const Json& message, std::span<const Json> conversations,
                                  std::string_view selected_conversation_id);

// ----- Time

// An RFC 3339 timestamp in the machine's local time as "MM/DD HH:MM"; "" when `text` is not a
// valid RFC 3339 timestamp.
std::string lan_timestamp_text(std::string_view text);
// The same for the member "createdAtUtc" of a message.
std::string lan_message_time_text(const Json& message);

// ----- Attachments

// An attachment is shown as an image when its "mimeType", lower-cased, begins with "image/" and
// its "name" is an image file name (no "://", not beginning with "data:" or "blob:", ending in
// .png, .jpg, .jpeg, .gif, .bmp or .webp in any letter case).
bool is_image_attachment(const Json& attachment);

// The drawn size of an attachment preview of `width` x `height` pixels: fitted into 280 x 180,
// never enlarged. Zero for an empty image.
struct LanPreviewSize {
    float width = 0;
    float height = 0;
    bool operator==(const LanPreviewSize&) const = default;
};
LanPreviewSize fit_lan_attachment_preview(std::uint32_t width, std::uint32_t height);

}  // namespace qm
