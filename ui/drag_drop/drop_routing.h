#pragma once
// The drop handler and the drag event sink of a window's drop target: an accepted external
// drop is handed to the import worker on the blocking pool, an internal drop (the program's own
// drag token) is applied as a favorites move or copy through the drag route table; a drag
// entering and leaving the window opens and closes the host's incoming drop. Both run on the UI
// thread inside the drop target's callbacks.
//
// Locks: the HostState lock is held only while the window's currency is checked and its session
// values are read, the drag route table's only while the window's entry is copied, the
// accepted-write registry's only inside begin_accepted_drop_write; never two at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/drop/native_drop_record.h"
#include "core/drop/native_interaction_types.h"
#include "core/drop/service/native_drop_import.h"
#include "core/util/expected.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/drag_drop/drop_host.h"
#include "uikit/window.h"

namespace qm {

class NativeRuntime;

// The refusal of a drop on the history page while it shows a folder.
inline constexpr std::string_view kHistoryDropFolderText =
    "History drops do not accept a favorite directory.";
// The refusal of an internal drop whose gesture another window took or that was cancelled.
inline constexpr std::string_view kInternalDropTakenText =
    "The internal drag was already accepted or cancelled.";

// A folder row or tile a page draws, which takes a drop from another program into its folder:
// the last segment of its element id and the folder's id.
struct FolderDropSpot {
    std::string element;
    std::string folder_id;

    bool operator==(const FolderDropSpot&) const = default;
};

// The folder of the innermost of `elements` (window coordinates, outer before inner) that holds
// `point` (edges included) and is one of `spots`; none when no spot is under the point.
std::optional<std::string> folder_drop_spot_at(std::span<const uikit::InspectedElement> elements,
                                               std::span<const FolderDropSpot> spots,
                                               uikit::Point point);

// The folder of the spot of the window under a drop point (screen pixels), if any.
using FolderAtDropPoint = std::function<std::optional<std::string>(DropPoint)>;

// What the drop handler holds.
struct NativeDropHandlerContext {
    NativeEventSender events;
    std::shared_ptr<NativeRuntime> runtime;
    NativePageKeyCell page_key;
    std::shared_ptr<const DropHost> host;  // never null
    // The drag exchange of the window's App: the route table a drop reads, the system drag's slot.
    std::shared_ptr<const DragExchange> drags = std::make_shared<DragExchange>();
    // The folder row or tile under an external drop on a favorites or panel page (none: the
    // page's own folder takes every drop).
    FolderAtDropPoint folder_at;
};

// Decides, inside the drop, whether the drop is taken (success) or refused (the text). A taken
// external drop holds an accepted-write ticket and is stored by the import worker, which sends
// DropImported; a taken internal drop is applied on the blocking pool, which sends DragApplied.
// An external drop on a favorites or panel page lands in the folder of the spot under the drop
// point, else in the page's folder.
Expected<void, std::string> route_native_drop(const NativeDropHandlerContext& context,
                                              NativeDropRequest request);

// What the drag event sink holds.
struct NativeDragEventContext {
    DropRejectionSender rejections;
    NativeEventSender events;
    PendingIncomingRouteCell pending_incoming_route;
    std::shared_ptr<const DropHost> host;  // never null
    NativePageKeyCell page_key;
};

enum class NativeDragEventKind : std::uint8_t { Entered, Left };

// An external drag entered or left the window with the drag's snapshot: Entered (on a current
// snapshot) opens the host's incoming drop and keeps its sequence in the pending cell (a refusal
// goes to the rejection channel), Left closes the pending one of the same snapshot; then
// DragHover is sent either way.
void handle_native_drag_event(const NativeDragEventContext& context, NativeDragEventKind kind,
                              const BindingSnapshot& snapshot);

// The favorites folder a drop on the page lands in (the id trimmed of Unicode white space; none
// for the history page, the favorites root and the detached-orphans pseudo-folder), or
// kHistoryDropFolderText, or the "root" refusal (kRootParentRefusal).
Expected<std::optional<std::string>, std::string> resolve_drop_target_folder(
    DropRouteKind kind, const std::optional<std::string>& page_id);

}  // namespace qm
