#pragma once
// What the LAN page does to stored messages: send a message's unfinished deliveries again, stop
// them, mark a conversation's incoming messages read, and find the file of an attachment for
// opening or showing it. Each runs on the calling thread; the store lock is taken for one read
// or one read-change-write at a time, the HostState lock only to queue an event.

#include <string>

#include "core/lan/context/lan_context.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// lan.message.retry: the id is "messageId", else the item id ("messageId is required."). Under
// one hold of the store lock: every delivery not "delivered" becomes "queued" with an empty
// lastError, due now; the message "queued". Then the message's cancel flag is lowered,
// lan.share.changed {messageId} queued and the outbox woken. {"ok": true}; fails with the
// store's text (an unknown id too), the JSON reader's, "LAN message id missing" for a payload
// that is not an object with a text id, or the write's text, and then nothing else happens.
OperationResult<Json> retry_lan_message(const LanContext& lan, const Json& params);

// lan.message.cancel: the id as for retry; raises the message's cancel flag, then marks the
// stored message canceled (mark_lan_message_canceled, which queues lan.share.changed).
// {"ok": true}, or the failure of the stored half.
OperationResult<Json> cancel_lan_message(const LanContext& lan, const Json& params);

// lan.conversation.read: the id is "conversationId", else the item id ("conversationId is
// required."). Sets isRead on every stored incoming message of the conversation and writes each
// back on its own; payloads that are not JSON objects, outgoing messages and failed writes are
// passed over. {"ok": true}; fails only when the conversation cannot be listed.
OperationResult<Json> mark_lan_conversation_read(const LanContext& lan, const Json& params);

// The local file of an attachment: a non-empty "path" as sent; else "attachmentId" ("attachmentId
// is required."), looked up in the stored messages in store order. The first attachment with
// that id and a text localPath decides: its path when something exists there, else
// "附件文件不存在。"; "附件记录不存在。" when none has both. Store failures give the store's text.
OperationResult<std::string> resolve_lan_attachment_path(const LanContext& lan, const Json& params);

// Whether the desktop's default opener could run the file instead of showing it, so that a
// received file is shown in its folder rather than opened: a desktop entry (by its name or its
// "[Desktop Entry]" group), a script (a "#!" line or a script's extension), an executable (any
// execute bit, an ELF or PE header, an installer's or a Windows program's extension), anything
// that is neither a regular file nor a folder, and a file that cannot be read. A folder, or a
// readable regular file of none of these kinds, opens.
bool lan_file_runs_when_opened(std::string_view path);

}  // namespace qm
