/*
 * Answers a drag request with an error alone, reading neither the host nor the request.
 */
#include "core/clipboard/clipboard_drags.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

ClipboardDrags::~ClipboardDrags() = default;

Expected<Json, ClipboardDragFailure> UnavailableClipboardDrags::start_clipboard_outgoing_drag(
    const HostCore&, const Json&) const {
    // Marked internal because a refusal would mean the service exists but cannot serve this
    // request now.
    return std::unexpected(ClipboardDragFailure{
        .internal = true, .message = operation_unavailable_message("Dragging clipboard items")});
}

}  // namespace qm
