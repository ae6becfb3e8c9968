#pragma once
// Sending history items to the paired LAN devices as the history window asks for it: the job
// goes to the LAN service's own worker and the caller gets at once the waiting end of the job's
// one-shot reply (core/lan/reply/lan_send_reply.h). A process without the LAN service has
// UnavailableLanClipSends, whose reply is at once the failure that says so and what the user can
// do instead (in the UI language).

#include <string>
#include <vector>

#include "core/lan/reply/lan_send_reply.h"

namespace qm {

struct HostCore;

class LanClipSends {
public:
    virtual ~LanClipSends();

    // Queues a job that sends the history items `ids` to every paired LAN device and returns
    // at once with the waiting end of its reply.
    virtual LanSendReplyReceiver submit_lan_clip_items_send(const HostCore& host,
                                                            std::vector<std::string> ids) const = 0;
};

// No LAN service: every job is answered at once with "This version cannot send to other devices
// on the LAN. Copy the item and send it to the other device with another program." (or its
// Chinese form).
class UnavailableLanClipSends final : public LanClipSends {
public:
    LanSendReplyReceiver submit_lan_clip_items_send(const HostCore& host,
                                                    std::vector<std::string> ids) const override;
};

}  // namespace qm
