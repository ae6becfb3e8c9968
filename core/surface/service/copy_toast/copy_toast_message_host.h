#pragma once
// What the copy toast's hover, unhover, idle and contentBounds messages ask of the host besides
// the toast's own context: the monitor it shows on, and the few steps that need the HostState
// lock (the routing read, the configured placement, the show request, the dismissal). The
// toast's lock is taken inside the locked step, which keeps the lock order of the toast's
// context (copy_toast_context.h).

#include <functional>
#include <string>
#include <string_view>

#include "core/commands/service/host_toast.h"
#include "core/input/routing/input_routing_state.h"
#include "core/util/json.h"

namespace qm {

// The host's steps that run while the HostState lock is held (see with_host_locked).
class CopyToastLockedHost {
public:
    virtual ~CopyToastLockedHost();
    // The input routing in force (which surface owns the keyboard route).
    virtual const InputRoutingState& input_routing() const = 0;
    // The placement the settings give the toast.
    virtual const std::string& configured_placement() const = 0;
    // Queues the request that shows the toast at its layout.
    virtual void request_show() = 0;
    // Hides the toast through the host's dismissals, recording `why`; the reply.
    virtual Json dismiss(std::string_view why) = 0;
};

class CopyToastMessageHost {
public:
    virtual ~CopyToastMessageHost();
    // The monitor the toast would show on now (asked with no lock held).
    virtual ToastMonitor find_monitor() const = 0;
    // Runs `step` with the HostState lock held; its reply.
    virtual Json with_host_locked(const std::function<Json(CopyToastLockedHost&)>& step) const = 0;
};

// The pointer rests on the toast: it stays until it leaves.
Json hold_hovered_copy_toast(const CopyToastContext& toast, const CopyToastMessageHost& host);
// The pointer left the toast: a shown toast's hide deadline is armed again.
Json release_hovered_copy_toast(const CopyToastContext& toast, const CopyToastMessageHost& host);
// The toast's window went quiet: deferred while it is hovered or owns the keyboard route, else
// dismissed with "idle".
Json copy_toast_went_idle(const CopyToastContext& toast, const CopyToastMessageHost& host);
// The cards' content has the message's height (and width when it fits the content): the
// toast's layout grows or fits to it and is shown again when it moved.
Json fit_copy_toast_to_content(const CopyToastContext& toast, const CopyToastMessageHost& host,
                               const Json& message);

}  // namespace qm
