#pragma once
// What a paired PC sends, made into stored history of this PC: the text fast path (a message
// without files in one request), the upload of one attachment of a prepared message, and the
// commit that moves the received files into LanShare/Inbox/<YYYY-MM> and stores the incoming
// message. Every handler runs after the request's sender was authenticated and gets its device
// id; a failure is the text the peer receives (400, or 507 for a text beginning "io:").

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/lan/peers/receive_sessions.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// POST /wyndlace/v1/messages/text: a message without attachments ("文字消息快速通道不接受附件。"
// otherwise), prepared and committed at once; a message already stored is acknowledged again
// without a second copy. Answers {delivered: true, receivedAtUtc}.
Expected<Json, std::string> handle_peer_text_message(const LanContext& lan,
                                                     std::string_view sender_device_id,
                                                     const Json& body);

// PUT /wyndlace/v1/messages/<id>/attachments/<att>: the whole body of one attachment, checked
// against its declaration by size and SHA-256 and staged in the receive session.
Expected<void, std::string> handle_peer_attachment_upload(
    const LanContext& lan, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::string_view bytes, std::uint64_t declared_length);

// The same upload with its body streamed to disk as it arrives: the checks before the body
// (begin, under the session store's lock for that call only), then, once every byte was
// written, the checks after it and the file recorded in the session (finish).
Expected<LanAttachmentReceiver, std::string> begin_peer_attachment_upload(
    const LanContext& lan, std::string_view sender_device_id, std::string_view message_id,
    std::string_view attachment_id, std::uint64_t declared_length);
Expected<void, std::string> finish_peer_attachment_upload(const LanContext& lan,
                                                          LanAttachmentReceiver receiver);

// POST /wyndlace/v1/messages/<id>/commit: takes the complete receive session, moves its files
// into the month folder of the inbox (never replacing a file there) and stores the incoming
// message, then queues lan.share.changed {messageId, conversationId}. A message already stored
// is acknowledged again. Answers {delivered: true, receivedAtUtc}.
Expected<Json, std::string> handle_peer_commit(const LanContext& lan,
                                               std::string_view sender_device_id,
                                               std::string_view message_id);

// The file name an attachment is saved under in the month folder, before collisions: the
// declared name trimmed, its last path component when that is an ordinary name, the characters
// " * / : < > ? \ | made "_", and so are control characters (C0, C1, DEL), line and paragraph
// separators and bidirectional marks, overrides and isolates; "未命名文件" ("Unnamed file" in the
// English UI) for an empty name, "." or "..", cut to 180 bytes of UTF-8 at a character boundary
// in its stem, so that an extension of up to 32 bytes stays.
std::string incoming_attachment_file_name(std::string_view declared_name);

}  // namespace qm
