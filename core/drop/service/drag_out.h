#pragma once
// Dragging items out of the program: the drag-out operation that reads the dragged records,
// builds the drag's payload for the application the user pastes into and runs it through the
// host handle's drag runner; the MIME formats a payload is offered in; and the drag-and-drop
// service of the loopback API's drag route.

#include <string>
#include <vector>

#include "core/clipboard/clipboard_drags.h"
#include "core/drop/ole_drag_request.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// One format of an outgoing drag: its MIME type and bytes.
struct DragMimeFormat {
    std::string mime_type;
    std::string bytes;

    bool operator==(const DragMimeFormat&) const = default;
};

// The formats a payload is offered in, in offer order; the error text when nothing is offered.
Expected<std::vector<DragMimeFormat>, std::string> build_drag_mime_formats(
    const DragPayload& payload);

// The request {"ids", "sourceKind", "internalDragToken"}: the drag's result value or the text.
Expected<Json, std::string> start_native_drag_out(const HostCore& host, const Json& request);

// The drag route's service over start_native_drag_out.
class HostClipboardDrags final : public ClipboardDrags {
public:
    Expected<Json, ClipboardDragFailure> start_clipboard_ole_drag(
        const HostCore& host, const Json& request) const override;
};

}  // namespace qm
