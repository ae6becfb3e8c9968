#pragma once
// The phone-sync endpoints' calls into the LAN context's clipboard-sync state (core/lan/sync): the
// credential check and the last-seen mark under the state's lock, pairing, taking, applying and
// finishing events, the cached images and the sending switch.

#include <memory>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "http/lan/sync/endpoints/clipboard_sync_calls.h"

namespace qm::http {

// Sets the paired phone's last-seen time to now, in memory only (the next save writes it); an
// unknown device is ignored.
void touch_sync_client(const LanContext& lan, std::string_view device_id);

// The calls on the LAN context `lan` (a copy of its own).
std::shared_ptr<ClipboardSyncCalls> host_clipboard_sync_calls(const LanContext& lan);

}  // namespace qm::http
