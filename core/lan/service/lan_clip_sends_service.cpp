/*
 * Runs a clip send on a detached worker thread and hands the caller the receiving end of a
 * one-shot reply at once. The worker owns the sender, so its answer, or its end without one,
 * settles the reply.
 */
#include "core/lan/service/lan_clip_sends_service.h"

#include <utility>

#include "core/host/host_services.h"
#include "core/host/host_threads.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/service/lan_sending.h"

namespace qm {

LanSendReplyReceiver HostLanClipSends::submit_lan_clip_items_send(
    const HostCore& host, std::vector<std::string> ids) const {
    auto [sender, receiver] = make_lan_send_reply();
    Json params = Json::object();
    Json listed = Json::array();
    for (std::string& id : ids) {
        listed.push_back(std::move(id));
    }
    params["ids"] = std::move(listed);
    // The job holds its own copy of the LAN context and never touches `host`, which the detached
    // thread may outlive.
    auto job = [lan = *host.services->lan, params = std::move(params),
                sender = std::move(sender)]() mutable {
        sender.send(with_error_text(send_clip_items_over_lan(lan, params)));
    };
    // A job whose thread cannot start drops its sender: the reply closes without an outcome.
    if (auto started = start_host_thread(std::nullopt, std::move(job))) {
        started->detach();
    }
    return std::move(receiver);
}

}  // namespace qm
