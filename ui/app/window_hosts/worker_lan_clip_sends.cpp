#include "ui/app/window_hosts/worker_lan_clip_sends.h"

#include <utility>

#include "core/host/host_core.h"
#include "ui/management/lan/lan_action_worker.h"

namespace qm {

WorkerLanClipSends::WorkerLanClipSends(LanPageHostFor lan_for) : lan_for_(std::move(lan_for)) {}

LanSendReplyReceiver WorkerLanClipSends::submit_lan_clip_items_send(
    const HostCore& host, std::vector<std::string> ids) const {
    std::shared_ptr<const LanPageHost> lan = lan_for_ ? lan_for_(host) : nullptr;
    // The worker of the host's shared state is the one its LAN pages take, so a failed send is
    // listed where they find it.
    return send_clip_items_via_lan_worker(lan ? std::move(lan) : unavailable_lan_page_host(),
                                          host.state, std::move(ids))
        .reply;
}

}  // namespace qm
