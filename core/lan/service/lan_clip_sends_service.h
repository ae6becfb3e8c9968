#pragma once
// The history window's LAN share as the LAN service runs it: each job sends the chosen history
// items to every paired device (lan.clipItems.send with the conversation "all") on a worker
// thread of its own, and answers the stored message or the failure text.

#include <string>
#include <vector>

#include "core/host/lan_clip_sends.h"
#include "core/lan/context/lan_context.h"

namespace qm {

class HostLanClipSends final : public LanClipSends {
public:
    LanSendReplyReceiver submit_lan_clip_items_send(const HostCore& host,
                                                    std::vector<std::string> ids) const override;
};

}  // namespace qm
