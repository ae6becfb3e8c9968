#pragma once
// The host side of a drop from another program: opening an incoming drop for a surface (its
// sequence number, recorded on the host until the drag leaves or drops), telling whether a drop
// route still belongs to the live window and page, and storing a decoded drop as one new history
// item or one new favorite, exactly once per route.
//
// Surfaces: "clipboard" and "history" are the history page of the history window, "favorites"
// and "favor" its favorites page, "panel" the favorite panel; the names are matched exactly.
//
// Locks: the HostState lock is held for the whole of check_drag_request_current and of the
// begin / end / currency checks (the panel's lock inside it, as its order asks); the import
// takes it only for short reads and writes, and stores without it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/drop/native_interaction_types.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"

namespace qm {

struct HostState;

inline constexpr std::string_view kUnsupportedDropSourceText = "Unsupported native drop source.";
inline constexpr std::string_view kIncomingSequenceExhaustedText =
    "Incoming drag sequence is exhausted.";
inline constexpr std::string_view kDropAlreadyAcceptedText =
    "This native drop has already been accepted for persistence.";
inline constexpr std::string_view kCannotImportDropText = "Cannot import the native drag format.";
inline constexpr std::string_view kExcludedDropText = "Excluded clipboard data cannot be imported.";
inline constexpr std::string_view kRichDropNotRetainedText =
    "The rich drag format could not be retained; no text-only record was saved.";
inline constexpr std::string_view kImportedImagePathMissingText = "Imported image path is missing.";
inline constexpr std::string_view kDroppedImageNotRetainedText =
    "Could not retain the dragged image in the favorite library: ";

// The drop kind of a surface name; none for any other name (case-sensitive).
std::optional<DropRouteKind> drop_route_kind(std::string_view surface);

// Whether the native window still shows the live page of the kind's window (HostState lock
// held; the panel's lock is taken inside): success, or kRetiredPageText.
Expected<void, std::string> check_drag_request_current(const HostCore& host, const HostState& state,
                                                       DropRouteKind kind, WindowHandle window);

// The two session values the host keeps for the kind's window now (lock held): the history
// window's for history and favorites, the panel's for the panel.
SurfaceSessionValues surface_session_values(const HostState& state, DropRouteKind kind);

// Opens an incoming drop of the surface shown in `window`: checks the window under the host
// lock, issues the next incoming-drop sequence, records {window name, sequence} as the host's
// incoming drop and, for the panel, drops its queued routed keys. Answers the sequence, or
// kUnsupportedDropSourceText, kRetiredPageText, kIncomingSequenceExhaustedText.
Expected<std::uint64_t, std::string> begin_incoming_native_drop(const HostCore& host,
                                                                std::string_view surface,
                                                                WindowHandle window);
// Clears the host's incoming drop when it still carries `sequence` (a newer one stays);
// whether it did.
bool end_incoming_native_drop(const HostCore& host, std::uint64_t sequence);
// The host's incoming drop: the window name ("clipboard" or "panel") and its sequence; none
// while no drop is open.
struct IncomingDropRecord {
    std::string window;
    std::uint64_t sequence = 0;

    bool operator==(const IncomingDropRecord&) const = default;
};
std::optional<IncomingDropRecord> incoming_native_drop(const HostCore& host);

// True while the route belongs to this host, its snapshot is current, the kind's window still
// shows the live page and the window's session values are those the route recorded.
bool is_native_drop_request_current(const HostCore& host, const DropRoute& route);

// Stores the decoded drop through its route: a history item (history) or a favorite in the
// route's folder (favorites, panel). A route is imported at most once: a second import, even
// after a failure, is refused with kDropAlreadyAcceptedText. Answers the created ids, or the
// error text (kRetiredPageText for a route of another host, the refusal texts above, the
// launcher action data's and the store's texts).
Expected<NativeDropImport, std::string> import_native_drop(const HostCore& host,
                                                           const ClipboardSnapshot& snapshot,
                                                           const DropRoute& route);

}  // namespace qm
