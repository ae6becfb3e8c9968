#include "core/host/service/lan_conversation_summary.h"

#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/context/lan_context.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/util/text.h"

namespace qm {

namespace {

std::string attachments_preview(const Json& attachments) {
    if (attachments.empty()) {
        return {};
    }
    if (attachments.size() > 1) {
        return "[" + process_ui_count_text(attachments.size(), "个文件", "file", "files") + "]";
    }
    const Json& attachment = attachments.front();
    const auto text_member = [&attachment](const char* key) -> std::string {
        if (!attachment.is_object()) {
            return {};
        }
        const auto found = attachment.find(key);
        return found != attachment.end() && found->is_string() ? found->get<std::string>()
                                                               : std::string();
    };
    if (starts_with_ascii_ci(text_member("mimeType"), "image/")) {
        return process_ui_string("[图片]", "[Image]");
    }
    return process_ui_string("[文件] ", "[File] ") + text_member("name");
}

std::vector<std::string> read_conversation_payloads(const LanContext& lan,
                                                    std::string_view conversation_id) {
    auto payloads = select_lan_messages_by_conversation(*lan.store->lock(), conversation_id);
    if (!payloads) {
        return {};
    }
    return std::move(*payloads);
}

}  // namespace

std::string lan_message_preview(const Json& message) {
    if (const auto text = message.find("text"); text != message.end() && text->is_string()) {
        const std::string_view trimmed = trim_unicode(text->get_ref<const std::string&>());
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    if (const auto attachments = message.find("attachments");
        attachments != message.end() && attachments->is_array()) {
        return attachments_preview(*attachments);
    }
    return {};
}

LanConversationSummary summarize_lan_conversation(const LanContext& lan,
                                                  std::string_view conversation_id) {
    LanConversationSummary summary;
    for (const std::string& payload : read_conversation_payloads(lan, conversation_id)) {
        auto parsed = parse_json(payload, DuplicateKeys::KeepLast);
        if (!parsed || !parsed->is_object()) {
            continue;
        }
        const Json& message = *parsed;
        summary.last_preview = lan_message_preview(message);

        summary.last_message_at.reset();
        if (const auto created = message.find("createdAtUtc");
            created != message.end() && created->is_string()) {
            if (auto instant = parse_rfc3339(created->get_ref<const std::string&>())) {
                summary.last_message_at = *instant;
            }
        }

        const auto direction = message.find("direction");
        const auto is_read = message.find("isRead");
        if (direction != message.end() && *direction == "incoming" && is_read != message.end() &&
            is_read->is_boolean() && !is_read->get<bool>()) {
            ++summary.unread_count;
        }
    }
    return summary;
}

}  // namespace qm
