#pragma once
// What the loopback API's drag route asks of the drag-and-drop service: start dragging history
// items out of the program ("ids": an array of item ids) as a drag source other applications
// can drop. The service that owns dragging implements ClipboardDrags; a process without it has
// UnavailableClipboardDrags.

#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// Why a drag did not start: refused (the request cannot be served now, such as a drag already
// running) or an internal failure.
struct ClipboardDragFailure {
    bool internal = false;
    std::string message;
};

class ClipboardDrags {
public:
    virtual ~ClipboardDrags();

    // {"ok": true, "started": false} when no id names a stored item, else {"ok": true,
    // "started", "count"}; the failure otherwise.
    virtual Expected<Json, ClipboardDragFailure> start_clipboard_outgoing_drag(
        const HostCore& host, const Json& request) const = 0;
};

// No drag-and-drop service: an internal failure, "Dragging clipboard items is not available in
// this process.".
class UnavailableClipboardDrags final : public ClipboardDrags {
public:
    Expected<Json, ClipboardDragFailure> start_clipboard_outgoing_drag(
        const HostCore& host, const Json& request) const override;
};

}  // namespace qm
