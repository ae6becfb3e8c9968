/*
 * Implements the refusing variant: begin yields an error instead of a sequence number, so clear
 * has no record to remove and ignores its arguments.
 */
#include "ui/content_drag/incoming_drags.h"

namespace qm {

IncomingDrags::~IncomingDrags() = default;

Expected<std::uint64_t, std::string> UnavailableIncomingDrags::begin_incoming_native_drop(
    const DragHost&, std::string_view, WindowHandle) const {
    return std::unexpected(std::string("Incoming drag records are not available in this process."));
}

void UnavailableIncomingDrags::clear_incoming_drop(const DragHost&, std::uint64_t) const {}

}  // namespace qm
