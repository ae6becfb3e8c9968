#pragma once
// The one-line summary of a LAN conversation that the LAN sharing page shows per paired device:
// a preview of the newest message, its time and the number of unread incoming messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

struct LanContext;

struct LanConversationSummary {
    std::string last_preview;
    std::optional<Instant> last_message_at;  // UTC
    std::uint32_t unread_count = 0;

    bool operator==(const LanConversationSummary&) const = default;
};

// The preview of one message payload object: its "text" trimmed when that is a non-empty text;
// otherwise from its "attachments" array, in the UI language: one image (a "mimeType" starting
// with "image/" in any letter case) gives "[图片]" ("[Image]"), one other file "[文件] "
// ("[File] ") and its "name", two or more "[<count> 个文件]" ("[<count> files]"); empty without
// either.
std::string lan_message_preview(const Json& message);

// Reads the conversation's stored messages, oldest first, and summarises them: the newest
// message that parses to a JSON object gives the preview and the time ("createdAtUtc", absent
// when it is no RFC 3339 date and time); every incoming message whose "isRead" is the boolean
// false counts as unread. Payloads that are no JSON object are passed over; a store that cannot
// be read gives the summary of an empty conversation.
LanConversationSummary summarize_lan_conversation(const LanContext& lan,
                                                  std::string_view conversation_id);

}  // namespace qm
