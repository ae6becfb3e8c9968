#pragma once
// The records that pass between a window's native interactions, the drop routing, the drop
// import worker and the outgoing drags: which page a window shows, where an accepted drop
// lands, the events and rejections a window polls each frame, and the entries a window keeps
// for each outgoing drag. Each carries a BindingSnapshot (or a value taken from one) against
// which a result is checked before it reaches the window; a stale result is dropped silently.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/drop/interaction_channels.h"
#include "core/drop/native_binding.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The MIME type of the private drag format that the program's own outgoing drags carry: the
// internal drag token as UTF-8 text.
inline constexpr std::string_view kInternalDragMimeType = "application/x-stowlark-internal-drag-v1";

// Page kinds of NativePageKey::surface.
inline constexpr std::string_view kClipboardPageSurface = "clipboard";
inline constexpr std::string_view kFavoritesPageSurface = "favorites";
inline constexpr std::string_view kPanelPageSurface = "panel";

// The page a window shows.
struct NativePageKey {
    // The favorites folder id of a favorites or panel page; none for the history page.
    std::optional<std::string> page_id;
    // "clipboard" (history page of the main window), "favorites" (its favorites page) or
    // "panel" (the favorite panel window).
    std::string surface;
    std::int32_t scope = -1;

    bool operator==(const NativePageKey&) const = default;
};

// A point in screen pixels.
struct DropPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const DropPoint&) const = default;
};

// Where an accepted external drop is stored.
enum class DropRouteKind : std::uint8_t { History, Favorites, Panel };

// The two values the host keeps for a surface and advances as that surface's input sessions
// change; a drop is stored only while they are still the ones recorded at the drop.
struct SurfaceSessionValues {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    bool operator==(const SurfaceSessionValues&) const = default;
};

// Where an accepted external drop lands: built by the drop routing, handed to the import
// worker, and returned in the DropImported event.
struct DropRoute {
    DropRouteKind kind = DropRouteKind::History;
    // The favorites folder; none for history and for the favorites root.
    std::optional<std::string> target_folder;
    std::int32_t scope = -1;
    WindowHandle window = 0;
    // The validator: the drop's snapshot.
    BindingSnapshot snapshot;
    SurfaceSessionValues session;
    // The window of the program the dropped data comes from (the drag's source, whatever
    // program is in front); 0 when it is not known.
    WindowHandle source_window = 0;
    DropPoint point;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Claimed by the first import of the drop and never given back (import_native_drop).
    std::shared_ptr<std::atomic<bool>> accepted = std::make_shared<std::atomic<bool>>(false);
    // The host the drop belongs to (shared with the routing that built the route).
    std::shared_ptr<const HostCore> host;
};

// The validator of a route: success while its snapshot is current, else kRetiredPageText.
Expected<void, std::string> check_drop_snapshot_current(const DropRoute& route);

// What a stored drop created.
struct NativeDropImport {
    std::vector<std::string> ids;
    std::uint64_t count = 0;

    bool operator==(const NativeDropImport&) const = default;
};

// What the per-frame poll returns (the window decides what each does on screen).
namespace native_events {
// An external drag entered (true) or left (false) the window.
struct DragHover {
    bool entering = false;
    BindingSnapshot snapshot;
};
// An external drop finished its import.
struct DropImported {
    DropRoute route;
    Expected<NativeDropImport, std::string> outcome;
};
// An internal favorites drop finished.
struct DragApplied {
    Expected<void, std::string> outcome;
};
// An outgoing drag ended: the drag's result or the error, and the presentation generation of
// the drag's snapshot.
struct OutgoingDragFinished {
    Expected<Json, std::string> outcome;
    std::uint64_t presentation_generation = 0;
};
// A text to show in the window (a rejected drop, a hover notice).
struct Message {
    std::string text;
};
}  // namespace native_events

using NativeInteractionEvent =
    std::variant<native_events::DragHover, native_events::DropImported, native_events::DragApplied,
                 native_events::OutgoingDragFinished, native_events::Message>;

// The window's event channel: many senders, the window's record receives.
using NativeEventSender = QueueSender<NativeInteractionEvent>;
using NativeEventReceiver = QueueReceiver<NativeInteractionEvent>;

// A rejected drop: the error (none: nothing to show) and the drop's snapshot.
struct DropRejection {
    std::optional<std::string> error;
    BindingSnapshot snapshot;
};
using DropRejectionSender = QueueSender<DropRejection>;
using DropRejectionReceiver = QueueReceiver<DropRejection>;

// The external drag currently over a window and the incoming-drop sequence the host issued
// for it.
struct PendingIncomingRoute {
    BindingSnapshot snapshot;
    std::uint64_t sequence = 0;
};
// Shared between a window's record and its drag event sink (UI thread only).
using PendingIncomingRouteCell = std::shared_ptr<std::optional<PendingIncomingRoute>>;
// The page key a window's callbacks read (UI thread only).
using NativePageKeyCell = std::shared_ptr<NativePageKey>;

// An outgoing drag whose preparation started: the dispatcher snapshot and the internal drag
// gesture id.
struct PendingGesture {
    BindingSnapshot snapshot;
    std::string gesture_id;
};

// The result of an outgoing drag's preparation: the drag-out's value or the error text.
using DragWorkerResult = Expected<Json, std::string>;

// The preparation of an outgoing drag: the dispatcher snapshot and the receiving end of its
// one-result channel.
struct DragWorker {
    BindingSnapshot snapshot;
    OneResultReceiver<DragWorkerResult> result;
};

}  // namespace qm
