#pragma once
// The history window's LAN send service in the process: each send goes to the LAN operation
// worker of the host it is asked for, and its failures stay listed there for the LAN page's
// retry and discard rows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/host/lan_clip_sends.h"
#include "ui/management/lan/lan_page_host.h"

namespace qm {

// The LAN operations a send uses for the host it is asked for.
using LanPageHostFor = std::function<std::shared_ptr<const LanPageHost>(const HostCore& host)>;

// Runs each send on the operations `lan_for` makes for the send's host (none: the unavailable
// ones). It keeps no host itself, so the host's services may hold it without holding their host.
class WorkerLanClipSends final : public LanClipSends {
public:
    explicit WorkerLanClipSends(LanPageHostFor lan_for);

    LanSendReplyReceiver submit_lan_clip_items_send(const HostCore& host,
                                                    std::vector<std::string> ids) const override;

private:
    LanPageHostFor lan_for_;
};

}  // namespace qm
