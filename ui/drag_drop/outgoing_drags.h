#pragma once
// Outgoing drags: an internal drag gesture that leaves its window becomes a drag of the
// desktop, so that the items can be dropped into other programs. The window's record claims
// the gesture and its dispatcher, a preparation thread builds the drag's data and the
// dispatcher runs the drag on the UI thread; the result comes back through the window's poll.

#include <memory>
#include <string>

#include "core/drop/ole_drag_request.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/drag_routing.h"
#include "uikit/window.h"

namespace qm {

class WindowNativeInteractions;

// Starts the outgoing drag of the gesture from the window's record: nothing, or the refusal.
Expected<void, std::string> start_native_item_drag(WindowNativeInteractions& interactions,
                                                   const ContentDrag& drag);

// A copy of the host handle whose drag runner slot is a fresh one holding `runner`.
HostCore clone_host_with_ole_runner(const HostCore& host, std::shared_ptr<OleRunner> runner);

// On the UI thread: runs the desktop's drag of the payload from the window while the checkpoint
// passes; the drag's result value or the error text.
Expected<Json, std::string> run_ole_drag_drop(uikit::Window& window, const DragPayload& payload,
                                              const DragCheckpoint& checkpoint);

// The system drag of the windows' item drags, through their records.
class NativeSystemItemDrags final : public SystemItemDrags {
public:
    Expected<SystemDragStart, std::string> start_native_item_drag(
        uikit::Window& window, const ContentDrag& drag) const override;
};

}  // namespace qm
