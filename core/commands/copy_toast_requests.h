#pragma once
// What the loopback API's toast route asks of the copy toast's service: one request of the
// toast's client ("idle", "hover", "unhover", "dismiss", "openEdit", "pasteEnter",
// "simulateText", "contentBounds") answered with a JSON object that says "ok" and, when it
// refused, a "reason". The service that owns the toast implements CopyToastRequests; a process
// without it has UnavailableCopyToastRequests.

#include "core/util/json.h"

namespace qm {

struct HostCore;

class CopyToastRequests {
public:
    virtual ~CopyToastRequests();

    // Handles the request (any JSON value); never fails as a call, may queue host events.
    virtual Json handle_copy_toast_request(const HostCore& host, const Json& request) const = 0;
};

// No copy-toast service: every request is answered {"ok": false, "reason": "unavailable",
// "message": "Handling copy toast requests is not available in this process."}, never a
// success.
class UnavailableCopyToastRequests final : public CopyToastRequests {
public:
    Json handle_copy_toast_request(const HostCore& host, const Json& request) const override;
};

}  // namespace qm
