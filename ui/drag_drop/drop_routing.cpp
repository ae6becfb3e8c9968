#include "ui/drag_drop/drop_routing.h"

namespace qm {

Expected<void, std::string> route_native_drop(const NativeDropHandlerContext&, NativeDropRequest) {
    return std::unexpected(std::string("Routing native drops is not built yet."));
}

// Not built yet: the drag is only reported to the window.
void handle_native_drag_event(const NativeDragEventContext& context, NativeDragEventKind kind,
                              const BindingSnapshot& snapshot) {
    (void)context.events.send(
        native_events::DragHover{kind == NativeDragEventKind::Entered, snapshot});
}

}  // namespace qm
