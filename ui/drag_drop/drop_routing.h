#pragma once
// The drop handler and the drag event sink of a window's drop target: an accepted external
// drop is handed to the import worker on the blocking pool, an internal drop (the program's own
// drag token) is applied as a favorites move or copy; a drag entering and leaving the window
// marks and clears the host's incoming drop route. Both run on the UI thread inside the drop
// target's callbacks.

#include <cstdint>
#include <memory>
#include <string>

#include "core/drop/native_drop_record.h"
#include "core/drop/native_interaction_types.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"

namespace qm {

class NativeRuntime;

// What the drop handler holds.
struct NativeDropHandlerContext {
    NativeEventSender events;
    std::shared_ptr<NativeRuntime> runtime;
    NativePageKeyCell page_key;
    HostCore host;
};

// Decides, inside the drop, whether the drop is taken (success) or refused (the text).
Expected<void, std::string> route_native_drop(const NativeDropHandlerContext& context,
                                              NativeDropRequest request);

// What the drag event sink holds.
struct NativeDragEventContext {
    DropRejectionSender rejections;
    NativeEventSender events;
    PendingIncomingRouteCell pending_incoming_route;
    HostCore host;
    NativePageKeyCell page_key;
};

enum class NativeDragEventKind : std::uint8_t { Entered, Left };

// An external drag entered or left the window with the drag's snapshot.
void handle_native_drag_event(const NativeDragEventContext& context, NativeDragEventKind kind,
                              const BindingSnapshot& snapshot);

}  // namespace qm
