#include "core/drop/service/drag_out.h"

namespace qm {

namespace {
constexpr std::string_view kDragOutNotBuilt = "Dragging items out is not built yet.";
}

Expected<std::vector<DragMimeFormat>, std::string> build_drag_mime_formats(const DragPayload&) {
    return std::unexpected(std::string(kDragOutNotBuilt));
}

Expected<Json, std::string> start_native_drag_out(const HostCore&, const Json&) {
    return std::unexpected(std::string(kDragOutNotBuilt));
}

Expected<Json, ClipboardDragFailure> HostClipboardDrags::start_clipboard_ole_drag(
    const HostCore&, const Json&) const {
    return std::unexpected(ClipboardDragFailure{true, std::string(kDragOutNotBuilt)});
}

}  // namespace qm
