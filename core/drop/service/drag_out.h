#pragma once
// Dragging history items and favorites out of the program: the host operations behind a
// window's drag gesture (start_native_drag_out) and behind the loopback API's drag of history
// items by id (begin_outgoing_drag_by_ids, served by HostClipboardDrags). Both read the records,
// keep one outgoing drag at a time in the whole host (HostState::outgoing_drag_active), end the
// menu and no-focus keyboard sessions, build the payload for the remembered paste target's
// application (core/drop/payload/drag_payload.h) and hand it to a runner, which runs the
// desktop's drag on a window's UI thread and returns when the drag has ended. The calling thread
// blocks for the whole drag; no host or store lock is held while the drag runs.

#include <memory>
#include <string>

#include "core/clipboard/clipboard_drags.h"
#include "core/drop/payload/drag_payload.h"
#include "core/drop/outgoing_drag_request.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The drag of a window's gesture: the request {"ids", "sourceKind", "internalDragToken"} read,
// the history records (the first store failure ends it with its display text) or the favorites
// (missing ids, folders and favorites entries skipped) read, and the payload run through the
// handle's runner (HostCore::outgoing_drag_runner). {"ok": true, "started": false} when there is nothing
// to drag; {"ok": true, "started", "count"} after the drag ("started" false when headless
// without a runner); else the error text: "A clipboard drag is already in progress.",
// "Dragged file no longer exists: " and the path, "Favorite not found.", the runner's text, or
// kNoOutgoingDragRunnerText when there is neither a runner nor headless mode.
Expected<Json, std::string> start_native_drag_out(const HostCore& host, const Json& request);

// The loopback API's drag of history items ("ids"; ids of no stored item are left out):
// {"ok": true, "started": false} for none (and when nothing is transferable), else
// {"ok": true, "started", "count"} after the drag through `runner` (none: headless answers
// "started" false, a desktop process refuses with kNoOutgoingDragRunnerText). A store failure is
// internal; the other failures (a drag already running, a missing file, the runner's text) are
// refusals.
Expected<Json, ClipboardDragFailure> begin_outgoing_drag_by_ids(
    const HostCore& host, const Json& body, const std::shared_ptr<OutgoingDragRunner>& runner);

// The drag route's service: begin_outgoing_drag_by_ids with the runner the window layer installed in
// the host's services (HostServices::route_drag_runner; empty in a process without windows).
class HostClipboardDrags final : public ClipboardDrags {
public:
    Expected<Json, ClipboardDragFailure> start_clipboard_outgoing_drag(
        const HostCore& host, const Json& request) const override;
};

}  // namespace qm
