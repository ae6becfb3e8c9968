#include "ui/drag_drop/outgoing_drags.h"

namespace qm {

namespace {
constexpr std::string_view kOutgoingNotBuilt =
    "Dragging items to other applications is not built yet.";
}

Expected<void, std::string> start_native_item_drag(WindowNativeInteractions&, const ContentDrag&) {
    return std::unexpected(std::string(kOutgoingNotBuilt));
}

HostCore clone_host_with_ole_runner(const HostCore& host, std::shared_ptr<OleRunner> runner) {
    HostCore copy = host;
    copy.ole_runner = std::make_shared<OleRunnerSlot>(std::move(runner));
    return copy;
}

Expected<Json, std::string> run_ole_drag_drop(uikit::Window&, const DragPayload&,
                                              const DragCheckpoint&) {
    return std::unexpected(std::string(kOutgoingNotBuilt));
}

Expected<SystemDragStart, std::string> NativeSystemItemDrags::start_native_item_drag(
    uikit::Window&, const ContentDrag&) const {
    return std::unexpected(std::string(kOutgoingNotBuilt));
}

}  // namespace qm
