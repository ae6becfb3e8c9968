#pragma once
// Outgoing drags: an internal drag gesture that leaves its window becomes a drag of the
// desktop, so that the items can be dropped into other programs. The window's record claims
// the gesture and its dispatcher, a preparation thread ("stowlark-ole-prepare", one per drag)
// builds the drag's data (core/drop/service/drag_out.h) and the dispatcher runs the drag on the
// UI thread while the button is still held; the result comes back through the window's poll.
// The loopback API's drag route runs its drags on the UI thread too, from the history window
// (make_route_drag_runner). Every drag carries the payload's own bytes in its MIME formats
// (core/drop/payload/drag_payload.h) and writes nothing to the clipboard; the target may only
// copy.

#include <memory>
#include <string>

#include "core/drop/outgoing_drag_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/drag_routing.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class WindowNativeInteractions;

// The refusal while another gesture's system drag runs (by the UI language).
inline constexpr std::string_view kDragInProgressChineseText = "已有拖动正在进行";
inline constexpr std::string_view kDragInProgressEnglishText = "A drag is already in progress";
// The result of a preparation that failed abnormally.
inline constexpr std::string_view kDragPreparationFailedText = "OLE drag preparation failed.";
// The name of the preparation threads.
inline constexpr std::string_view kDragPrepareThreadName = "stowlark-ole-prepare";

// UI thread. Starts the outgoing drag of the gesture from the window's record: cancels the
// window's hover, claims the process's system drag slot for a copy of the gesture, the
// dispatcher's accepted gesture, and starts the preparation thread, whose PendingGesture and
// DragWorker go into the record. Nothing, or the refusal (every refusal after the slot was
// claimed ends the gesture): kDragInProgress*Text, kDragWindowOwnershipText,
// kNativeDragBusyText, kRetiredPageText, the thread's creation error.
Expected<void, std::string> start_native_item_drag(WindowNativeInteractions& interactions,
                                                   const ContentDrag& drag);

// On the UI thread: runs the desktop's drag of the payload from the window while the checkpoint
// passes (asked before, during and after the drag and before any data is handed over); the
// drag's result value ({"dropped": whether a target took it}; a cancelled drag is no error) or
// the error text: the checkpoint's, "no transferable formats", the desktop's.
Expected<Json, std::string> run_outgoing_drag(uikit::Window& window, const DragPayload& payload,
                                              const DragCheckpoint& checkpoint);

// The runner of the loopback API's drags: posts each to the UI thread and runs it there from
// `window` (the history window) with the always-passing checkpoint, waiting for its end;
// kDragOwnThreadText on the UI thread itself, kDragDispatcherClosedText once the application is
// gone.
std::shared_ptr<OutgoingDragRunner> make_route_drag_runner(uikit::App& app, uikit::AnyWindowHandle window);

// The system drag of the windows' item drags, through their records (a window without one
// answers kSystemItemDragsUnavailableText, and its drag stays inside the program).
class NativeSystemItemDrags final : public SystemItemDrags {
public:
    Expected<SystemDragStart, std::string> start_native_item_drag(
        uikit::Window& window, const ContentDrag& drag) const override;
};

}  // namespace qm
