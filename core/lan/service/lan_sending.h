#pragma once
// The sending side of LAN sharing: a user's request becomes a stored outgoing message with one
// queued delivery per paired target, each file copied first into the LanShare outbox folder
// (the outbox uploads from those copies, never from the user's paths), and the delivery ids go
// on the outbox queue. No network work happens here. Also the stored half of cancelling a sent
// message.

#include "core/lan/context/lan_context.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// lan.message.send: params {conversationId ("all" or "dm:" + a device id; "all" when absent),
// id (a new one when absent), text (trimmed), filePaths}. Answers the stored message and queues
// lan.share.changed {messageId}. Fails, first match first, with "请先启用局域网互传。",
// "消息正文过长。" (over 1 MiB of text), "附件数量过多。" (over 100 files),
// "请输入消息或选择文件。", the staging's text, "还没有已配对设备。" ("all" without paired
// devices), "目标设备尚未配对。", "附件超过对方设备的接收上限" (a file larger than a target's
// announced maxIncomingFileSizeBytes) or the store's text. Every file is checked (a regular
// file, of any size: a target that announced no limit decides when it is asked) and the targets
// chosen before any file is copied; a file that grows past the size it was checked at while it
// is copied fails the send ("待发送的文件在复制时变大了，请重新发送。"). A failed send stores
// nothing and leaves none of its copies.
OperationResult<Json> send_lan_message(const LanContext& lan, const Json& params);

// lan.clipItems.send: params {ids (the first 100 distinct ones), conversationId}: sends the
// items' texts (joined by a blank line) and files as one new message. Image items send their
// image when it lies in the data's image folders; file items their existing files, folders
// being named in a text part. Fails with "ids is required.", "At least one clip item is
// required.", "Clipboard item <id> was not found." or the failures of send_lan_message.
OperationResult<Json> send_clip_items_over_lan(const LanContext& lan, const Json& params);

// Marks the stored message and every delivery not yet delivered canceled, lets its copies in
// LanShare/Outbox go and queues lan.share.changed {messageId}. Fails with the store's or the JSON
// reader's text, or the text of the write; nothing is queued then.
Expected<void, std::string> mark_lan_message_canceled(const LanContext& lan,
                                                      std::string_view message_id);

}  // namespace qm
