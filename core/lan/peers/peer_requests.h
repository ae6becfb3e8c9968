#pragma once
// What the peer endpoints of the LAN listener do before and around a transfer: who is calling
// (authenticate_peer_request), opening a receive session for a prepare request
// (prepare_lan_receive) and dropping one on the sender's cancel (cancel_lan_receive). The
// router hands over headers and the parsed body and turns the results into replies.
//
// Locks are taken one at a time and never nested: the store lock for the existence check, the
// LAN state lock only to copy what is needed out of it, then the receive-session store's lock.

#include <optional>
#include <string>
#include <string_view>

#include "core/lan/peers/lan_state.h"
#include "core/store/store_connection.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm {

// The device id of an authenticated peer request (the X-Wyndlace-Device value as given), or
// "缺少设备身份。" (no or an empty device header), "设备尚未配对。", "设备令牌无效。". Either
// header may be absent.
Expected<std::string, std::string> authenticate_peer_request(
    Guarded<LanState>& lan, std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization_header);

// The prepare request of the authenticated sender: the body read as a LanPrepareMessageRequest,
// the store asked whether the message is held already (a store failure answers its CoreError
// text, "sqlite: ..." or "io: ..."), then the session opened (open_receive_session).
Expected<Json, std::string> prepare_lan_receive(Guarded<StoreConnection>& store,
                                                Guarded<LanState>& lan,
                                                std::string_view sender_device_id,
                                                const Json& body);

// The sender gave the message up: its session (if any) is dropped with its staged files. Never
// fails; the router answers 204 whatever it found.
void cancel_lan_receive(Guarded<LanState>& lan, std::string_view device_id,
                        std::string_view message_id);

}  // namespace qm
