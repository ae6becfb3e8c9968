#pragma once
// The LAN side of the system as its user interfaces list it: the conversations (computed on each
// call from the paired devices and the stored messages), the messages of one conversation and
// the known devices.

#include "core/lan/context/lan_context.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// lan.conversations.list: "all" ("所有设备") first, then one entry per paired device in the
// order of their lower-cased aliases, then one per other direct conversation found in the stored
// messages (never one with this device itself). Each entry: id, title, kind, lastMessage,
// lastMessageAtUtc, unreadCount, online; a paired device's entry also shortFingerprint,
// address and sameAlias (another paired device has the same display alias, lower-cased).
// Never fails.
Json list_lan_conversations(const LanContext& lan);

// lan.messages.list: params {conversationId (else id, itemId, endId), limit (1..500, 200 when
// absent or not an integer)}: the newest `limit` stored messages of the conversation that parse
// as JSON, oldest first, each as stored. Fails with "endId is required." without a conversation
// id and with the store's text when it cannot be read.
OperationResult<Json> list_lan_messages(const LanContext& lan, const Json& params);

// lan.peers.list: drops the unpaired devices not seen for 35 seconds, then lists the known
// devices. Never fails.
Json list_lan_peers(const LanContext& lan);

}  // namespace qm
